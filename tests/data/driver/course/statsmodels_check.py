"""A second, independent check of the marginal effects of course_oracle.txt:
statsmodels' get_margeff (at='overall' and at='mean', dummy=True) on the
grades and mtcars fits, against R's "glm" lines (both at the maximum of the
likelihood). Run from this folder: /usr/bin/python3 statsmodels_check.py (Debian's
python3-statsmodels)
It prints each effect and standard error from both and fails when they
differ by more than 1e-5 relative, the tolerance of the test (R's are
central differences; the two agree within 4e-6)."""
import re
import sys

import numpy as np
import statsmodels.api as sm


def r_values():
    values = {}
    pattern = re.compile(r"(\w+) glm margins (\w+) binary=\d AME (\S+) (\S+) MEM (\S+) (\S+)")
    with open("course_oracle.txt") as f:
        for line in f:
            m = pattern.match(line)
            if m:
                values[(m.group(1), m.group(2))] = [float(v) for v in m.groups()[2:]]
    return values


def grades():
    data = np.loadtxt("../../../../examples/grades/grades.dat")
    return data[:, 1:4], data[:, 4], ["GPA", "TUCE", "PSI"]


def mtcars():
    data = np.loadtxt("mtcars.dat")
    return data[:, 1:4], data[:, 4], ["mpg", "wt", "am"]


def main():
    r = r_values()
    worst = 0.0
    for name, load in (("grades", grades), ("mtcars", mtcars)):
        Z, y, names = load()
        fit = sm.Logit(y, sm.add_constant(Z)).fit(disp=0, tol=1e-14, maxiter=100)
        ame = fit.get_margeff(at="overall", dummy=True)
        mem = fit.get_margeff(at="mean", dummy=True)
        for j, covariate in enumerate(names):
            ours = [ame.margeff[j], ame.margeff_se[j], mem.margeff[j], mem.margeff_se[j]]
            theirs = r[(name, covariate)]
            rel = max(abs(a - b) / abs(b) for a, b in zip(ours, theirs))
            worst = max(worst, rel)
            print(f"{name} {covariate}: statsmodels {ours} R {theirs} relative difference {rel:.2e}")
    if worst > 1e-5:
        sys.exit(f"statsmodels and R differ by {worst:.2e}")


main()
