#!/usr/bin/env python3
"""Independent reference for the statistics section (STATS=Y).

    stats_oracle.py FOLDER PROGRAM  ->  FOLDER/expected.screen, .out, .sav

The texts of the sections before it, and the warnings of a separated fit,
come from oracle.py (its reader skips the STATS statement); this script adds
the STATS echo line to the screen and the statistics section, whose last
block repeats those warnings, to the output file, computed here in plain
Python, separately from the C++ program:

- its own data reader; the program-file reads and the Newton-Raphson fit
  (probability 1 / (1 + exp(-eta)), step from a Gauss-Jordan inverse) are
  oracle.py's;
- p-values from math.erfc, the 97.5% normal point from
  statistics.NormalDist().inv_cdf (not the inverse error function);
- chi-square upper tails from the closed forms for whole degrees of freedom
  (a finite sum for even df; erfc plus a finite sum for odd df), not from an
  incomplete gamma function;
- the area under the ROC curve by comparing every (choice 1, choice 0) pair,
  not by sorting;
- the Hosmer-Lemeshow groups from Python's sorted() and the rule of the user
  guide: cut points at the ceil(g m / 10)-th smallest probability, a row in
  the first group whose cut point it does not exceed.

The printed digits (4 or 5 decimals) do not depend on last-bit differences for
these data sets; a difference would show up as a failing test to look into.
"""
import math
import os
import re
import statistics
import sys

import oracle


def settings(path):
    """oracle.py's settings of the program file, with "stats": 1 for STATS=Y,
    0 for another value, None without the statement (the last one holds)."""
    s, _ = oracle.read_program(path)
    s["stats"] = None
    for line in oracle.line_reads(path):
        if line[:3] in ("sta", "STA"):
            eq = line.index("=")
            s["stats"] = 1 if line[eq + 1:line.index(";", eq + 1)] in ("Y", "y") else 0
    return s


def chi2_upper(x, df):
    """P(chi-square with df degrees of freedom > x), closed forms."""
    if math.isnan(x):
        return math.nan
    if x <= 0:
        return 1.0
    h = x / 2.0
    if df % 2 == 0:
        return math.exp(-h) * sum(h ** k / math.factorial(k) for k in range(df // 2))
    return math.erfc(math.sqrt(h)) + math.exp(-h) * sum(
        h ** (k - 0.5) / math.gamma(k + 0.5) for k in range(1, (df - 1) // 2 + 1))


def num(fmt, v):
    return "nan" if math.isnan(v) else fmt % v


def pval(v):
    return "nan" if math.isnan(v) else ("<0.0001" if v < 0.0001 else "%.4f" % v)


def ratio(a, b):
    return math.nan if b == 0 else a / b


def section(s, X, y, warnings):
    m, p = len(X), len(X[0])
    _, b, V, LL, b_new = oracle.fit(X, y)
    var = [V[j][j] for j in range(p)]
    z = statistics.NormalDist().inv_cdf(0.975)
    labels = (["Intercept"] if s["intercept"] else []) + ["Col. No. %d" % c for c in s["cov"]]
    row = "\t%-14s %11s %11s %10s %10s %11s %11s %12s %11s %11s\n"
    t = "\n\n\nCoefficients at the reported estimates (95%% limits: estimate -+ %.5f Std. Dev.)\n\n" % z
    t += row % ("Variable", "Estimate", "Std. Dev.", "Z Value", "P-value", "Lower 95%", "Upper 95%",
                "Odds Ratio", "OR Lower", "OR Upper")
    t += row % ("---------", "--------", "---------", "-------", "-------", "---------", "---------",
                "----------", "--------", "--------")
    for j, label in enumerate(labels):
        sd = math.sqrt(var[j])
        Z = b[j] / sd
        lo, hi = b[j] - z * sd, b[j] + z * sd
        t += row % (label, num("%.5f", b[j]), num("%.5f", sd), num("%.4f", Z),
                    pval(math.erfc(abs(Z) / math.sqrt(2.0))), num("%.5f", lo), num("%.5f", hi),
                    num("%.5g", math.exp(b[j])), num("%.5g", math.exp(lo)), num("%.5g", math.exp(hi)))

    n1 = sum(y)
    n0 = m - n1
    if s["intercept"]:
        LL0 = sum(n * math.log(n / m) for n in (n1, n0) if n > 0)
    else:
        LL0 = m * math.log(0.5)
    df = p - 1 if s["intercept"] else p
    chi2 = 2.0 * (LL - LL0)
    cs = 1.0 - math.exp(-chi2 / m)
    t += "\n\n\nModel\n\n"
    t += "\tObservations used: %d\n\tRows with choice 1: %d\n\tRows with choice 0: %d\n" % (m, n1, n0)
    t += "\tLog-likelihood: %s\n" % num("%.5f", LL)
    t += ("\tLog-likelihood, intercept only: %s\n" if s["intercept"]
          else "\tLog-likelihood, all coefficients 0: %s\n") % num("%.5f", LL0)
    t += "\t-2 Log-likelihood: %s\n" % num("%.5f", -2 * LL)
    t += "\tLR chi-square: %s\n" % num("%.5f", chi2)
    t += "\tLR degrees of freedom: %d\n" % df
    t += "\tLR p-value: %s\n" % pval(chi2_upper(chi2, df))
    t += "\tMcFadden R-squared: %s\n" % num("%.4f", 1.0 - ratio(LL, LL0))
    t += "\tCox-Snell R-squared: %s\n" % num("%.4f", cs)
    t += "\tNagelkerke R-squared: %s\n" % num("%.4f", ratio(cs, 1.0 - math.exp(2.0 * LL0 / m)))
    t += "\tAIC: %s\n" % num("%.5f", -2 * LL + 2 * p)
    t += "\tBIC: %s\n" % num("%.5f", -2 * LL + p * math.log(m))

    P = [oracle.prob(b_new, x) for x in X]
    c = [[0, 0], [0, 0]]
    for pk, yk in zip(P, y):
        c[yk][1 if pk > 0.5 else 0] += 1
    pairs = sum(1.0 if a > d else (0.5 if a == d else 0.0)
                for a, yk in zip(P, y) if yk for d, yd in zip(P, y) if not yd)
    brier = sum((pk - yk) ** 2 for pk, yk in zip(P, y)) / m
    t += "\n\n\nClassification Measures (cut-off 0.5, final coefficients)\n\n"
    t += "\tSensitivity: %s\n" % num("%.4f", ratio(c[1][1], c[1][0] + c[1][1]))
    t += "\tSpecificity: %s\n" % num("%.4f", ratio(c[0][0], c[0][0] + c[0][1]))
    t += "\tPositive predictive value: %s\n" % num("%.4f", ratio(c[1][1], c[0][1] + c[1][1]))
    t += "\tNegative predictive value: %s\n" % num("%.4f", ratio(c[0][0], c[0][0] + c[1][0]))
    t += "\tAccuracy: %s\n" % num("%.4f", ratio(c[0][0] + c[1][1], m))
    t += "\tArea under the ROC curve: %s\n" % num("%.4f", ratio(pairs, n1 * n0))
    t += "\tBrier score: %s\n" % num("%.4f", brier)

    t += "\n\n\nHosmer-Lemeshow Test (groups by deciles of the predicted probability)\n\n"
    ordered = sorted(P)
    distinct = len(set(P))
    if distinct < 10:
        t += "\tNot computed: fewer than 10 distinct predicted probabilities (%d)\n" % distinct
    else:
        cuts = [ordered[-(-g * m // 10) - 1] for g in range(1, 10)]
        groups = [[0, 0, 0.0] for _ in range(10)]
        for pk, yk in zip(P, y):
            g = next((i for i, q in enumerate(cuts) if pk <= q), 9)
            groups[g][0] += 1
            groups[g][1] += yk
            groups[g][2] += pk
        kept = [g for g in groups if g[0] > 0]
        if len(kept) < 3:
            t += "\tNot computed: the probabilities form fewer than 3 groups (%d)\n" % len(kept)
        else:
            head = "\t%-5s %10s %11s %11s %11s %11s\n"
            t += head % ("Group", "Rows", "Observed 1", "Expected 1", "Observed 0", "Expected 0")
            t += head % ("-----", "----", "----------", "----------", "----------", "----------")
            hl = 0.0
            for number, (rows, o1, e1) in enumerate(kept, 1):
                o0, e0 = rows - o1, rows - e1
                hl += ratio((o1 - e1) ** 2, e1) + ratio((o0 - e0) ** 2, e0)
                t += "\t%-5d %10d %11d %11s %11d %11s\n" % (number, rows, o1, num("%.4f", e1), o0,
                                                           num("%.4f", e0))
            t += "\n\tChi-square: %s\n" % num("%.5f", hl)
            t += "\tDegrees of freedom: %d\n" % (len(kept) - 2)
            t += "\tP-value: %s\n" % pval(chi2_upper(hl, len(kept) - 2))

    t += "\n\n\nWarnings\n\n"
    t += "".join("\t" + line + "\n" for line in warnings.splitlines()) if warnings else "\tnone\n"
    return t


def run(folder, program):
    folder = os.path.abspath(folder)
    result = oracle.run(folder, program)  # changes into folder
    screen, out, save = result[:3]
    warnings = result[3] if len(result) > 3 else ""
    s = settings(program)
    if s["stats"] is not None:
        echo = "\tStatistics section %s\n" % ("requested" if s["stats"] else "not requested")
        at = screen.index("\n\n   Iteration   Log-likelihood\n")
        screen = screen[:at] + echo + screen[at:]
    if s["stats"] and save is not None:
        _, X, y = oracle.load(s)
        out += section(s, X, y, warnings)
    return screen, out, save, warnings


if __name__ == "__main__":
    sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
    folder, program = sys.argv[1], sys.argv[2]
    oracle.write_expected(*run(folder, program))
