#!/usr/bin/env python3
"""Independent reference for the statistics section (STATS=Y).

    stats_oracle.py FOLDER PROGRAM  ->  FOLDER/expected.screen, .out, .sav

The texts of the sections before it (with the CUT statement, its echo and
the line after the classification table), and the warnings of the fit, come
from oracle.py (its reader skips the STATS statement); this script adds the
STATS echo line to the screen, and the statistics section, whose last block
repeats those warnings, and the section of cut-offs to the output file,
computed here in plain Python, separately from the C++ program:

- its own data reader; the program-file reads, the Newton-Raphson fit
  (probability 1 / (1 + exp(-eta)), step from a Gauss-Jordan inverse) and
  the cut-off (CUT=BEST by exact fractions over every distinct P) are
  oracle.py's;
- p-values from math.erfc, the 97.5% normal point from
  statistics.NormalDist().inv_cdf (not the inverse error function);
- chi-square upper tails from the closed forms for whole degrees of freedom
  (a finite sum for even df; erfc plus a finite sum for odd df), not from an
  incomplete gamma function;
- the area under the ROC curve by comparing every (choice 1, choice 0) pair,
  not by sorting;
- the Hosmer-Lemeshow groups of R's hoslem.test(g = 10) from Python's
  sorted(): the type 7 quantiles at i * 0.1 as R forms them, kept once each,
  a row in the first interval (a, b] (the first [a, b]) that holds it; a
  cell of expected count 0 and an empty group add nothing and are said;
- the cut-off table by counting the rows at each cut-off;
- the point of every number but those that restate the classification
  table: the maximum of the likelihood, Newton's steps from b_new until
  each is below 1e-13 of its standard deviation (the program stops at
  1e-8 and takes that last step).

Numbers print with 4 or 5 decimals, or 6 significant digits (odds ratios
with the digits that tell them from 1), in columns that widen to their
widest cell. The printed digits do not depend on last-bit differences for
these data sets; a difference would show up as a failing test to look into.
tests/data/driver/stats/check.R checks these numbers against R, and
stats/remake.sh re-makes the fixtures' expected files.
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


def g6(v):
    return num("%.6g", v)


def odds(v):
    """An odds ratio: 6 significant digits, more (at most 17) while a value
    other than 1 would print as 1."""
    text = g6(v)
    digits = 7
    while math.isfinite(v) and v != 1.0 and float(text) == 1.0 and digits <= 17:
        text = "%.*g" % (digits, v)
        digits += 1
    return text


def table(rows, widths):
    """Each column as wide as its widest cell, at least widths[c]; the first
    left aligned, the others right aligned, one blank between."""
    # The last cell of a short row is a note: printed after one blank, and
    # no measure of its column's width.
    def note(r, c):
        return 0 < c == len(r) - 1 and len(r) < len(widths)
    widths = [max([w] + [len(r[c]) for r in rows if c < len(r) and not note(r, c)]) for c, w in enumerate(widths)]
    return "".join("\t" + r[0].ljust(widths[0]) + "".join(" " + (r[c] if note(r, c) else r[c].rjust(widths[c]))
                                                           for c in range(1, len(r)))
                   + "\n" for r in rows)


def exp(v):
    try:
        return math.exp(v)
    except OverflowError:
        return math.inf


def newton_step(X, y, b):
    """The inverse information at b and Newton's step from b."""
    p = len(b)
    grad = [0.0] * p
    info = [[0.0] * p for _ in range(p)]
    for x, yk in zip(X, y):
        P = oracle.prob(b, x)
        for i in range(p):
            grad[i] += (yk - P) * x[i]
            for j in range(p):
                info[i][j] += P * (1.0 - P) * x[i] * x[j]
    V = oracle.inverse(info)
    return V, [sum(V[i][j] * grad[j] for j in range(p)) for i in range(p)]


def maximum(X, y, b_new):
    """The point of the added sections: where Newton's steps from b_new fall
    below 1e-8 of their standard deviations within five steps, the maximum of
    the likelihood (steps continued until below 1e-13), its inverse
    information and log-likelihood, and True; otherwise b_new with its own,
    and False."""
    p = len(b_new)
    b = b_new
    for t in range(6):
        V, step = newton_step(X, y, b)
        if t == 0:
            V_new = V
        if all(abs(step[i]) <= 1e-8 * math.sqrt(V[i][i]) for i in range(p)):
            break
        b = [b[i] + step[i] for i in range(p)]
    else:
        return b_new, V_new, sum(oracle.log_prob(b_new, x, yk) for x, yk in zip(X, y)), False
    for _ in range(50):
        grad = [0.0] * p
        info = [[0.0] * p for _ in range(p)]
        for x, yk in zip(X, y):
            P = oracle.prob(b, x)
            for i in range(p):
                grad[i] += (yk - P) * x[i]
                for j in range(p):
                    info[i][j] += P * (1.0 - P) * x[i] * x[j]
        V = oracle.inverse(info)
        step = [sum(V[i][j] * grad[j] for j in range(p)) for i in range(p)]
        b = [b[i] + step[i] for i in range(p)]
        if all(abs(step[i]) <= 1e-13 * math.sqrt(V[i][i]) for i in range(p)):
            return b, V, sum(oracle.log_prob(b, x, yk) for x, yk in zip(X, y)), True
    return b, V, sum(oracle.log_prob(b, x, yk) for x, yk in zip(X, y)), True  # settled to rounding


def section(s, X, y, warnings):
    m, p = len(X), len(X[0])
    _, b_rep, _, _, b_new = oracle.fit(X, y)
    # Every number but the classification table's restatement is at the
    # maximum of the likelihood.
    b, V, LL, converged = maximum(X, y, b_new)
    var = [V[j][j] for j in range(p)]
    z = statistics.NormalDist().inv_cdf(0.975)
    labels = (["Intercept"] if s["intercept"] else []) + ["Col. No. %d" % c for c in s["cov"]]
    distance = max(abs(b_rep[j] - b[j]) / math.sqrt(var[j]) for j in range(p))
    if converged:
        t = ("\n\n\nEvery number below is at the converged estimates (Newton's steps continued until each is"
             " below 1e-8 Std. Err.; the estimation table's estimates lie up to %s Std. Err. from them), except"
             " the classification measures that restate the classification table\n" % g6(distance))
    else:
        t = ("\n\n\nEvery number below is at the final coefficients: Newton's steps past them did not fall"
             " below 1e-8 Std. Err. within 5 more; the estimation table's estimates lie up to %s Std. Err. from"
             " them\n" % g6(distance))
    t += "\n\n\nCoefficients (95%% limits: estimate -+ %.6f Std. Err.)\n\n" % z
    rows = [["Variable", "Estimate", "Std. Err.", "Z Value", "P-value", "Lower 95%", "Upper 95%",
             "Odds Ratio", "OR Lower", "OR Upper"],
            ["---------", "--------", "---------", "-------", "-------", "---------", "---------",
             "----------", "--------", "--------"]]
    one_choice = sum(y) in (0, m)  # the coefficients run off: nothing to test or bound
    for j, label in enumerate(labels):
        sd = math.sqrt(var[j])
        Z = b[j] / sd
        lo, hi = b[j] - z * sd, b[j] + z * sd
        if one_choice:
            rows.append([label, g6(b[j]), g6(sd), num("%.4f", Z), "not estimable: every row has the same choice"])
            continue
        rows.append([label, g6(b[j]), g6(sd), num("%.4f", Z), pval(math.erfc(abs(Z) / math.sqrt(2.0))),
                     g6(lo), g6(hi), odds(exp(b[j])), odds(exp(lo)), odds(exp(hi))])
    t += table(rows, [14, 12, 12, 10, 10, 12, 12, 12, 12, 12])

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
    P_star = [oracle.prob(b, x) for x in X]
    cut, found = oracle.cut_of(s, P, y)
    cut_text = oracle.cut_decimal(cut, P)[0] if s.get("cut") == "best" and found else g6(cut)
    c = [[0, 0], [0, 0]]
    for pk, yk in zip(P, y):
        c[yk][1 if pk > cut else 0] += 1
    pairs = sum(1.0 if a > d else (0.5 if a == d else 0.0)
                for a, yk in zip(P_star, y) if yk for d, yd in zip(P_star, y) if not yd)
    brier = sum((pk - yk) ** 2 for pk, yk in zip(P_star, y)) / m
    t += ("\n\n\nClassification Measures (cut-off %s; sensitivity to accuracy restate the classification table,"
          " at the final coefficients)\n\n" % cut_text)
    t += "\tSensitivity: %s\n" % num("%.4f", ratio(c[1][1], c[1][0] + c[1][1]))
    t += "\tSpecificity: %s\n" % num("%.4f", ratio(c[0][0], c[0][0] + c[0][1]))
    t += "\tPositive predictive value: %s\n" % num("%.4f", ratio(c[1][1], c[0][1] + c[1][1]))
    t += "\tNegative predictive value: %s\n" % num("%.4f", ratio(c[0][0], c[0][0] + c[1][0]))
    t += "\tAccuracy: %s\n" % num("%.4f", ratio(c[0][0] + c[1][1], m))
    t += "\tArea under the ROC curve: %s\n" % num("%.4f", ratio(pairs, n1 * n0))
    t += "\tBrier score: %s\n" % num("%.4f", brier)
    t += hosmer_lemeshow(P_star, y)
    t += "\n\n\nWarnings\n\n"
    t += "".join("\t" + line + "\n" for line in warnings.splitlines()) if warnings else "\tnone\n"
    return t + cutoffs(P, y, cut, cut_text)


def quantile7(ordered, prob):
    """The type 7 quantile of the sorted values at prob, formed as R forms
    it: index 1 + (n - 1) prob, then x[lo], or (1 - h) x[lo] + h x[hi]."""
    index = 1 + (len(ordered) - 1) * prob
    lo, hi = math.floor(index), math.ceil(index)
    q = ordered[lo - 1]
    if index > lo and ordered[hi - 1] != q:
        h = index - lo
        q = (1 - h) * q + h * ordered[hi - 1]
    return q


def hosmer_lemeshow(P, y):
    """Groups cut at the distinct deciles of P (probs i * 0.1 as seq(0, 1,
    0.1) makes them), each (a, b] and the first [a, b]; 8 degrees of
    freedom whatever the number of groups; a cell of expected count 0, and a
    group without rows, add nothing and are said."""
    t = ("\n\n\nHosmer-Lemeshow Test (10 groups at the distinct deciles of P, quantile type 7;"
         " groups (a, b], the first [a, b]; df = 10 - 2)\n\n")
    if any(math.isnan(pk) for pk in P):
        return t + "\tNot computed: a predicted probability is not a number\n"
    ordered = sorted(P)
    breaks = []
    for i in range(11):
        q = quantile7(ordered, i * 0.1)
        if q not in breaks:
            breaks.append(q)
    G = max(1, len(breaks) - 1)
    groups = [[0, 0, 0.0, 0.0] for _ in range(G)]
    for pk, yk in zip(P, y):
        g = 0 if G == 1 else next(i for i in range(G) if pk <= breaks[i + 1])
        groups[g][0] += 1
        groups[g][1] += yk
        groups[g][2] += pk
        groups[g][3] += 1 - pk
    rows = [["Group", "Rows", "Observed 1", "Expected 1", "Observed 0", "Expected 0"],
            ["-----", "----", "----------", "----------", "----------", "----------"]]
    notes, hl = "", 0.0
    for g, (n, o1, e1, e0) in enumerate(groups, 1):
        rows.append([str(g), str(n), str(o1), g6(e1), str(n - o1), g6(e0)])
        if n == 0:
            notes += "\tGroup %d holds no rows; it adds nothing\n" % g
            continue
        for choice, o, e in ((1, o1, e1), (0, n - o1, e0)):
            if e == 0:
                notes += ("\tGroup %d: the expected count of choice %d is 0 (observed %d); the cell adds nothing\n"
                          % (g, choice, o))
            else:
                hl += (o - e) ** 2 / e
    t += table(rows, [5, 10, 11, 11, 11, 11]) + "\n"
    if G < 10:
        t += ("\tTied deciles leave %d group%s of the 10 asked for; the degrees of freedom stay 8\n"
              % (G, "" if G == 1 else "s"))
    t += notes
    t += "\tChi-square: %s\n" % num("%.5f", hl)
    t += "\tDegrees of freedom: 8\n"
    t += "\tP-value: %s\n" % pval(chi2_upper(hl, 8))
    return t


def cutoffs(P, y, cut, cut_text):
    """The section of cut-offs 0.1 .. 0.9 and the one used, counted row by row."""
    t = "\n\n\nCut-offs (P > cut-off predicts 1, final coefficients; the last row is the cut-off used)\n\n"
    if any(math.isnan(pk) for pk in P):
        return t + "\tNot computed: a predicted probability is not a number\n"
    m, n1 = len(y), sum(y)
    n0 = m - n1

    def share(a, b):
        return "nan" if b == 0 else "%.4f" % (a / b)

    larger = share(max(n1, n0), m)
    rows = [["Cut-off", "Sensitivity", "Specificity", "Accuracy", "Larger class"],
            ["-------", "-----------", "-----------", "--------", "------------"]]
    for v, label in [(i / 10, "%.6g" % (i / 10)) for i in range(1, 10)] + [(cut, cut_text + " (used)")]:
        r1 = sum(1 for pk, yk in zip(P, y) if yk and pk > v)
        r0 = sum(1 for pk, yk in zip(P, y) if not yk and pk <= v)
        rows.append([label, share(r1, n1), share(r0, n0), share(r1 + r0, m), larger])
    t += table(rows, [7, 11, 11, 8, 12]) + "\n"
    if n1 == n0:
        t += ("\tLarger class: neither (%d rows of each choice); always predicting one choice is right for %s of"
              " the rows\n" % (n1, larger))
    else:
        t += ("\tLarger class: choice %d (%d of %d rows); always predicting it is right for %s of the rows, the"
              " accuracy to beat\n" % (1 if n1 > n0 else 0, max(n1, n0), m, larger))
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
