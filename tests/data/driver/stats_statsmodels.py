#!/usr/bin/python3
"""The grades fit by statsmodels' Logit at its maximum, printed as the C++
initialisers of the statistics test (tests/test_stats.cpp):

    /usr/bin/python3 tests/data/driver/stats_statsmodels.py

Needs Debian's python3-statsmodels (hence /usr/bin/python3); run by hand, its output is checked in.
"""
import os

import numpy as np
import statsmodels.api as sm

data = np.loadtxt(os.path.join(os.path.dirname(os.path.abspath(__file__)), "grades", "grades.dat"))
X = sm.add_constant(data[:, 1:4])
fit = sm.Logit(data[:, 4], X).fit(method="newton", tol=1e-12, maxiter=100, disp=0)
ci = fit.conf_int(0.05)


def row(name, values):
    print("const double %s[] = {0, %s};" % (name, ", ".join("%.10g" % v for v in values)))


row("sm_b", fit.params)
row("sm_se", fit.bse)
row("sm_p", fit.pvalues)
row("sm_lower", ci[:, 0])
row("sm_upper", ci[:, 1])
cov = fit.cov_params()
print("const double sm_cov[5][5] = {{0}, %s};" % ", ".join(
    "{0, %s}" % ", ".join("%.10g" % v for v in r) for r in cov))
print("const double sm_LL = %.10g, sm_LL0 = %.10g, sm_LR = %.10g, sm_LR_p = %.10g;" % (
    fit.llf, fit.llnull, fit.llr, fit.llr_pvalue))
print("const double sm_aic = %.10g, sm_bic = %.10g, sm_mcfadden = %.10g;" % (fit.aic, fit.bic, fit.prsquared))
