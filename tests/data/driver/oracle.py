#!/usr/bin/env python3
"""Independent reference for the logit end-to-end fixtures.

Given a fixture folder holding a program file, this re-does the whole
analysis in plain Python, written separately from the C++ program: its own
program-file reader, its own data reader, the probability as
1 / (1 + exp(-eta)) and the Newton step from a Gauss-Jordan inverse with
partial pivoting (no Cholesky). It writes the screen, output file and save
file texts that the program must produce (with a PLOT statement, its echo
and the note on the chart file; the chart itself is checked by
charts/chart_check.py), and the warnings of a separated fit on standard
error, with separation decided exactly on its own (the extreme rays of the
cone of separating directions, in rational arithmetic; no linear-programming
solver):

    oracle.py FOLDER PROGRAM  ->  FOLDER/expected.screen, .out, .sav, .stderr

The printed digits (4 or 5 decimals) do not depend on last-bit differences
between the two implementations for these data sets; any difference would
show up as a failing test to look into, never be copied from the program.
"""
import itertools
import math
import os
from fractions import Fraction
import re
import sys

BORDER = "+" * 73 + "\n"


def banner(verb):
    return (BORDER + "+ Binary Logit Analysis \n"
            "+     (c) 2026 the logit project authors\n"
            "+     A teaching program with its own numerical toolkit\n"
            "+     Questions and reports: the project's issue tracker\n"
            "+\n"
            "+     This program %s coded to supplement class discussions.\n" % verb +
            "+     Free to use, copy and change for teaching; it comes with no warranty.\n" + BORDER)


def c_int(text):
    """Leading integer as a %d conversion reads it, or None."""
    m = re.match(r"[ \t\n\v\f\r]*([+-]?[0-9]+)", text)
    return int(m.group(1)) if m else None


def line_reads(path):
    """The program file's line reads: as many as it has ";", each a whole
    line (a byte-order mark at the start dropped); empty reads past the
    end."""
    raw = open(path, "rb").read().decode()
    reads = raw.count(";")
    if raw.startswith("\ufeff"):
        raw = raw[1:]
    pieces = raw.splitlines(keepends=True)
    pieces += [""] * max(0, reads - len(pieces))
    return pieces[:reads]


KEYS = {"dat": "DAT", "out": "OUT", "sav": "SAV", "nro": "NRO", "nco": "NCO", "id=": "ID", "cov": "COV",
        "ch=": "CH", "int": "INT", "sel": "SEL", "sta": "STATS", "plo": "PLOT", "hea": "HEADER",
        "nam": "NAMES", "mis": "MISSING", "cat": "CAT", "cut": "CUT"}


def key_of(line):
    """The statement a line's first three characters name, or None."""
    for k, v in KEYS.items():
        if line[:3] in (k, k.upper()):
            return v
    return None


def edits(a, b):
    """Edit distance with swaps of neighbours (optimal string alignment)."""
    d = [[i + j if i * j == 0 else 0 for j in range(len(b) + 1)] for i in range(len(a) + 1)]
    for i in range(1, len(a) + 1):
        for j in range(1, len(b) + 1):
            d[i][j] = min(d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + (a[i - 1] != b[j - 1]))
            if i > 1 and j > 1 and a[i - 1] == b[j - 2] and a[i - 2] == b[j - 1]:
                d[i][j] = min(d[i][j], d[i - 2][j - 2] + 1)
    return d[len(a)][len(b)]


def loss_of(line, reads):
    """What the run goes without when line (a statement that was not read)
    is not read, given the statements read: "" when nothing asked for is
    lost. The statement meant is the one its keyword names in capitals, or
    the nearest by name."""
    text = line.strip(" \t")
    kind = key_of(text.upper())
    if kind is None:
        if "=" not in text:
            return ""
        word = text.split("=")[0].strip(" \t").upper()
        names = list(KEYS.values())
        kind = min(names, key=lambda v: (min(edits(word, v), edits(word[:3], v[:3])), names.index(v)))
    value = ""
    if "=" in text:
        value = text.split("=", 1)[1].split(";")[0].strip(" \t").upper()
    values = [r.split("=", 1)[1].split(";")[0].strip(" \t").upper()
              for r in reads if key_of(r) == kind and "=" in r]
    last = values[-1] if values else None
    if kind == "STATS" and value == "Y" and last != "Y":
        return "the statistics section is not written"
    if kind == "PLOT" and last is None:
        return "no chart file is written"
    if kind == "CUT" and last is None:
        return "the cut-off stays P > 0.5"
    if kind == "SEL" and value != "ALL" and last in (None, "ALL"):
        return "every row of the data file is used"
    if kind == "INT" and value != "Y" and last in (None, "Y"):
        return "the model keeps its intercept"
    if kind == "CAT" and last is None:
        return "no column is read as a category"
    return ""


def with_loss(note, meant, reads):
    """A note with what the run goes without at its end."""
    loss = loss_of(meant, reads)
    return note[:-1] + "; " + loss + "\n" if loss else note


def program_notes(path, missing=None):
    """The warnings on standard error about lines that look like statements
    but are not read as ones; missing names a required statement that was
    reported missing."""
    raw = open(path, "rb").read().decode()
    reads = raw.count(";")
    lines = raw.lstrip("\ufeff").split("\n")
    if lines and lines[-1] == "":
        lines.pop()
    lines = [l[:-1] if l.endswith("\r") else l for l in lines]
    notes = []
    read_lines = lines[:reads]
    for n, line in enumerate(lines, 1):
        if "=" not in line and ";" not in line:
            continue
        head = 'Warning: line %d of the program file, "%s", ' % (n, line)
        if n <= reads:
            if key_of(line) is None:
                word = line.split("=")[0].strip() if "=" in line else line.split(";")[0].strip()
                if line.strip(" \t") != line and key_of(line.strip(" \t")):
                    why = "a statement must begin at the very start of its line"
                elif word.upper() in ("ID", "CH") and "=" in line:
                    why = 'no blank may stand between %s and "=" (write %s=...;)' % (word, word.upper())
                elif key_of(line.upper()):
                    why = "its keyword is in mixed case: write %s in capitals or in small letters" % key_of(line.upper())
                elif "=" not in line:
                    why = 'it holds no "=" (its ";" still counts as one statement line)'
                else:
                    names = list(KEYS.values())
                    best = min(names, key=lambda v: (min(edits(word.upper(), v),
                                                         edits(word.upper()[:3], v[:3])), names.index(v)))
                    why = 'no statement is named "%s" (the nearest is %s)' % (word, best)
                notes.append(with_loss(head + "is not read as a statement: " + why + "\n", line, read_lines))
            elif ";" in line and "=" in line.split(";", 1)[1]:
                notes.append(with_loss(head + 'holds a second statement after its ";", which is not read: give each'
                                              " statement a line of its own\n", line.split(";", 1)[1], read_lines))
            continue
        why = ('is not read: the program file holds %d ";", and one line is read for each, so only its first'
               " %d lines are read" % (reads, reads))
        if ";" not in line:
            why += '; this line has no ";" at its end'
        else:
            idle = [str(i) for i in range(1, reads + 1) if i > len(lines) or key_of(lines[i - 1]) is None]
            if idle:
                why += "; line(s) %s above hold no statement and took a statement's place" % ", ".join(idle)
        notes.append(with_loss(head + why + "\n", line, read_lines))
    if missing:
        for n, line in enumerate(lines, 1):
            named = "=" in line and line.split("=")[0].strip(" \t").upper() == missing
            if named or (key_of(line) or key_of(line.strip(" \t").upper())) == missing:
                notes.append("Note: the %s statement stands on line %d of the program file but was not read"
                             " (see the warning above)\n" % (missing, n))
                break
    return "".join(notes)


def read_program(path):
    s = {"intercept": 1, "select": 0}
    echo = []
    for line in line_reads(path):
        kind = key_of(line)
        if kind is None or kind == "STATS":
            continue
        eq = line.index("=")
        value = line[eq + 1:line.index(";", eq + 1)]
        path_value = value.strip(" \t")
        if kind == "DAT":
            s["dat"] = path_value; echo.append("\tData File: %s\n" % path_value)
        elif kind == "OUT":
            s["out"] = path_value; echo.append("\tOutput File: %s\n" % path_value)
        elif kind == "SAV":
            s["sav"] = path_value; echo.append("\tSave File: %s\n" % path_value)
        elif kind == "PLOT":
            s["plot"] = path_value; echo.append("\tPlot File: %s\n" % path_value)
        elif kind == "CUT":
            if value in ("BEST", "best"):
                s["cut"] = "best"
                echo.append("\tCut-off: BEST (the fitted P with the largest sensitivity + specificity - 1)\n")
            else:
                s["cut"] = float(value)  # the fixtures hold plain decimals from 0 to 1
                echo.append("\tCut-off: P > %.6g predicts 1\n" % s["cut"])
        elif kind == "NRO":
            s["nro"] = c_int(value); echo.append("\tNo. of rows in data file: %d\n" % s["nro"])
        elif kind == "NCO":
            s["nco"] = c_int(value); echo.append("\tNo. of columns in data file: %d\n" % s["nco"])
        elif kind == "ID":
            s["id"] = c_int(value); echo.append("\tID Column in data file: %d\n" % s["id"])
        elif kind == "CH":
            s["ch"] = c_int(value); echo.append("\tChoice observation column: %d\n" % s["ch"])
        elif kind == "COV":
            s["cov"] = [c_int(item) for item in value.split(",")]
            echo.append("\tColumns for covariates except intercept: " +
                        ", ".join("%d" % c for c in s["cov"]) + "\n")
        elif kind == "INT":
            s["intercept"] = 1 if value in ("Y", "y") else 0
            echo.append("\tIntercept included\n" if s["intercept"] else "\tIntercept excluded\n")
        elif kind == "SEL":
            if value in ("all", "All"):
                s["select"] = 0; echo.append("\tAll observations will be used\n")
            else:
                inner = line[line.index("(") + 1:]
                col, val = inner.split(":", 1)
                s["select"], s["scol"], s["sval"] = 1, c_int(col), c_int(val[:val.index(")")])
                echo.append("\tObservations will be used only if Col. No. %d has a value %d\n"
                            % (s["scol"], s["sval"]))
    return s, "".join(echo)


def inverse(a):
    n = len(a)
    m = [row[:] + [1.0 if i == j else 0.0 for j in range(n)] for i, row in enumerate(a)]
    for c in range(n):
        piv = max(range(c, n), key=lambda r: abs(m[r][c]))
        m[c], m[piv] = m[piv], m[c]
        d = m[c][c]
        m[c] = [v / d for v in m[c]]
        for r in range(n):
            if r != c and m[r][c] != 0.0:
                f = m[r][c]
                m[r] = [vr - f * vc for vr, vc in zip(m[r], m[c])]
    return [row[n:] for row in m]


def prob(b, x):
    eta = sum(bi * xi for bi, xi in zip(b, x))
    if eta >= 0:
        return 1.0 / (1.0 + math.exp(-eta))
    e = math.exp(eta)
    return e / (1.0 + e)


def log_prob(b, x, yk):
    """ln P (yk = 1) or ln(1 - P) (yk = 0), never through a rounded P."""
    eta = sum(bi * xi for bi, xi in zip(b, x))
    z = eta if yk else -eta      # ln(1 / (1 + exp(-z)))
    return -math.log1p(math.exp(-z)) if z >= 0 else z - math.log1p(math.exp(z))


def choice_warning(choices):
    """The warning on choices coded otherwise than 0 and 1."""
    other = [v for v in choices if v not in (0.0, 1.0)]
    if not other:
        return ""
    return ("Warning: %d of the %d rows have a choice other than 0 and 1 (the first: %.17g); a choice counts as 1"
            " only where it is exactly 1, every other value counts as 0\n" % (len(other), len(choices), other[0]))


def null_vector(rows, p):
    """The direction (Fractions) that rows (p - 1 of them, each p Fractions)
    leave free, or None when they are not linearly independent."""
    a = [r[:] for r in rows]
    pivots = []
    for col in range(p):
        r = len(pivots)
        piv = next((i for i in range(r, len(a)) if a[i][col] != 0), None)
        if piv is None:
            continue
        a[r], a[piv] = a[piv], a[r]
        a[r] = [v / a[r][col] for v in a[r]]
        for i in range(len(a)):
            if i != r and a[i][col] != 0:
                f = a[i][col]
                a[i] = [vi - f * vr for vi, vr in zip(a[i], a[r])]
        pivots.append(col)
    if len(pivots) != p - 1:
        return None
    free = next(col for col in range(p) if col not in pivots)
    d = [Fraction(0)] * p
    d[free] = Fraction(1)
    for r, col in enumerate(pivots):
        d[col] = -a[r][free]
    return d


def separating_rays(X, y):
    """The extreme rays of the cone of separating directions, {d != 0:
    s_k x_k'd >= 0 for every row} (s_k = +1 for choice 1, -1 for choice 0),
    in exact arithmetic on the decimal data: each lies on p - 1 independent
    rows' boundaries, so every (p - 1)-set of rows is tried with both signs
    of its free direction. Fine for the small fixtures (C(m, p - 1) sets);
    the regressors must be linearly independent (the cone is then pointed
    and its rays generate it)."""
    p = len(X[0])
    A = [[Fraction(repr(v)) * (1 if yk else -1) for v in x] for x, yk in zip(X, y)]
    rays = []
    subsets = itertools.combinations(range(len(A)), p - 1)
    for subset in subsets:
        d = null_vector([A[k] for k in subset], p)
        if d is None:
            continue
        for sign in (1, -1):
            ray = [sign * v for v in d]
            positive = False
            for row in A:
                margin = sum(a * r for a, r in zip(row, ray))
                if margin < 0:
                    break
                positive = positive or margin > 0
            else:
                if positive and ray not in rays:
                    rays.append(ray)
    return rays, A


def exact_separation(X, y):
    """What the exact check finds: (kind, rows classified exactly (0-based),
    [(coefficient index, sign)] of the diverging ones); kind 0 none, 1
    quasi-complete, 2 complete. A row is classified exactly when some ray
    has a positive margin there; a coefficient diverges when some ray moves
    it, with sign +1 or -1 when all such rays agree, 0 otherwise."""
    rays, A = separating_rays(X, y)
    exact = [k for k, row in enumerate(A) if any(sum(a * r for a, r in zip(row, ray)) > 0 for ray in rays)]
    diverging = []
    for j in range(len(X[0])):
        signs = {(r[j] > 0) - (r[j] < 0) for r in rays if r[j] != 0}
        if signs:
            diverging.append((j, signs.pop() if len(signs) == 1 else 0))
    kind = 0 if not exact else 2 if len(exact) == len(A) else 1
    return kind, exact, diverging


def separation_warnings(s, X, y, P, lines_of_rows):
    """The warnings of separation, decided exactly (exact_separation), and
    of covariates that separate on their own (worked out with sorted
    columns)."""
    m = len(y)
    if sum(y) in (0, m):
        return ("Warning: all %d rows have choice %d: a logit model needs rows of both choices, and its"
                " estimates are not meaningful\n" % (m, 1 if sum(y) else 0))
    tiny = 10 * 2.0 ** -52
    saturated = sum(1 for pk in P if pk < tiny or pk > 1.0 - tiny)
    lines = ""
    first = 1 if s["intercept"] else 0
    for j, col in enumerate(s["cov"]):
        pairs = sorted((x[first + j], yk) for x, yk in zip(X, y))
        for low in (0, 1):
            # Every row of choice `low` at or below v, every other row at or above v.
            lows = [v for v, yk in pairs if yk == low]
            highs = [v for v, yk in pairs if yk != low]
            v = max(lows) if s["intercept"] else 0.0
            if max(lows) <= v <= min(highs) and not (min(lows) == v == max(highs)):
                lines += ("Warning: Col. No. %d on its own separates the rows: choice %d only where it is"
                          " <= %g, choice %d only where it is >= %g\n" % (col, low, max(lows), 1 - low, min(highs)))
                break
    kind, exact, diverging = exact_separation(X, y)
    if kind == 0:
        if saturated == 0:
            return lines
        return ("Warning: %d of the %d rows are fitted at probability 0 or 1, but the choices are not separated"
                " (checked exactly): the estimates exist\n" % (saturated, m)) + lines
    labels = (["Intercept"] if s["intercept"] else []) + ["Col. No. %d" % c for c in s["cov"]]

    def names(ways):
        words = [labels[j] + ((" (to +infinity)", " (either way)", " (to -infinity)")[1 - sign] if ways else "")
                 for j, sign in diverging]
        return words[0] if len(words) == 1 else ", ".join(words[:-1]) + " and " + words[-1]

    shown = [lines_of_rows[k] for k in exact[:5]]
    where = ("line " if len(shown) == 1 else "lines ") + ", ".join("%d" % n for n in shown)
    where += ", ..." if len(exact) > len(shown) else ""
    if kind == 2:
        text = "Warning: complete separation: a combination of the regressors classifies every one of the %d rows" % m
    else:
        text = ("Warning: quasi-complete separation: a combination of the regressors classifies %d of the %d rows"
                % (len(exact), m))
    text += (" exactly (%s), so the maximum-likelihood estimates of %s do not exist (they grow without bound)\n"
             % (where, names(True)))
    return text + lines + ("Warning: the reported estimates, standard deviations and Z values of %s are not"
                           " meaningful (see \"Separation\" in the user guide); FIRTH=Y; adds Firth's penalised"
                           " fit, whose estimates are finite\n" % names(False))


def data_lines(s):
    """The data-file line on which each selected row starts."""
    starts = []
    count = 0
    for n, text in enumerate(open(s["dat"]).read().split("\n"), 1):
        for _ in re.split(r"[ \t,;]+", text.strip()) if text.strip() else []:
            if count % s["nco"] == 0:
                starts.append(n)
            count += 1
    data = [r for r in load_rows(s)]
    return [n for n, r in zip(starts, data) if not s["select"] or int(r[s["scol"] - 1]) == s["sval"]]


def best_cut(P, y):
    """CUT=BEST: of the distinct fitted P, the v for which "P > v predicts 1"
    has the largest sensitivity + specificity - 1 (as exact fractions), the
    smallest v on a tie; None without rows of both choices."""
    n1 = sum(y)
    n0 = len(y) - n1
    if n1 == 0 or n0 == 0:
        return None
    scores = [(Fraction(sum(1 for pk, yk in zip(P, y) if yk and pk > v), n1) +
               Fraction(sum(1 for pk, yk in zip(P, y) if not yk and pk <= v), n0), v) for v in set(P)]
    top = max(score for score, _ in scores)
    return min(v for score, v in scores if score == top)


def cut_of(s, P, y):
    """The cut-off used (0.5 without a CUT statement) and whether BEST found it."""
    cut = s.get("cut", 0.5)
    if cut == "best":
        best = best_cut(P, y)
        return (0.5, False) if best is None else (best, True)
    return cut, False


def cut_decimal(v, P):
    """CUT=BEST's printed cut-off: the decimal with the fewest places whose
    value as a double lies at or above the chosen P v and below the next
    larger fitted P (at most 1 when v is the largest), found with exact
    fractions: the smallest multiple of 10^-n at or above v, for n = 0, 1, ..."""
    above = [pk for pk in P if pk > v]
    for n in range(0, 401):
        unit = Fraction(1, 10 ** n)
        d = math.ceil(Fraction(v) / unit) * unit
        text = str(d.numerator * 10 ** n // d.denominator)
        text = text.rjust(n + 1, "0")
        text = (text[:-n] + "." + text[-n:]) if n > 0 else text
        value = float(text)
        if value < v:  # the decimal rounds below v as a double: one unit more
            continue
        if (above and value < min(above)) or (not above and value <= 1.0):
            if "." in text:
                text = text.rstrip("0").rstrip(".")
            return text, value
    return "%.17g" % v, v


def cut_line(s, cut, found, c, P=None):
    """The line after the classification table (with a CUT statement); for
    CUT=BEST, cut is the chosen fitted P and P every fitted P."""
    if "cut" not in s:
        return ""
    if s["cut"] != "best":
        return "\tCut-off used: P > %.6g predicts 1 (CUT=%.6g)\n" % (cut, cut)
    if not found:
        return ("\tCut-off used: P > %.6g predicts 1 (CUT=BEST needs rows of both choices, and probabilities"
                " that are numbers)\n" % cut)
    text, _ = cut_decimal(cut, P)
    return ("\tCut-off used: P > %s predicts 1 (CUT=BEST: the largest sensitivity + specificity - 1 = %.4f +"
            " %.4f - 1 is at the fitted P %.6g, the smallest such P on a tie; %s is the shortest decimal from"
            " that P up to the next larger fitted P, so CUT=%s gives this table)\n"
            % (text, c[1][1] / (c[1][0] + c[1][1]), c[0][0] / (c[0][0] + c[0][1]), cut, text, text))


def digit_warnings(labels, b, V, intercept):
    """A coefficient whose estimate or standard deviation is not 0 but prints
    "%.5f" as 0.00000 or -0.00000."""
    text = ""
    for j, label in enumerate(labels):
        sd = math.sqrt(V[j][j])
        hide = [v != 0 and "%.5f" % v in ("0.00000", "-0.00000") for v in (b[j], sd)]
        if not any(hide):
            continue
        if all(hide):
            text += ("Warning: the estimation table shows the estimate and the standard deviation of %s as %.5f"
                     " and %.5f, but they are %.6g and %.6g;" % (label, b[j], sd, b[j], sd))
        else:
            v = b[j] if hide[0] else sd
            text += ("Warning: the estimation table shows the %s of %s as %.5f, but it is %.6g;"
                     % ("estimate" if hide[0] else "standard deviation", label, v, v))
        text += " STATS=Y; prints 6 significant digits in the statistics section"
        if not (intercept and j == 0):
            text += ", or divide the column by a power of ten (its coefficient grows by the same factor)"
        text += "\n"
    return text


def fit(X, y):
    """Newton-Raphson from b = 0 until the log-likelihood changes by at most
    0.0001: (the logged log-likelihoods, b_rep, V_rep, LL_rep, b_new), with
    b_rep None after 501 iterations without convergence."""
    m, p = len(X), len(X[0])

    def loglik(b):
        return sum(log_prob(b, x, yk) for x, yk in zip(X, y))

    b = [0.0] * p
    LL = m * math.log(0.5)
    logged = []
    for t in range(1, 502):
        grad = [0.0] * p
        info = [[0.0] * p for _ in range(p)]
        for x, yk in zip(X, y):
            P = prob(b, x)
            for i in range(p):
                grad[i] += (yk - P) * x[i]
                for j in range(p):
                    info[i][j] += P * (1.0 - P) * x[i] * x[j]
        V = inverse(info)
        b_new = [b[i] + sum(V[i][j] * grad[j] for j in range(p)) for i in range(p)]
        LL_new = loglik(b_new)
        if abs(LL_new - LL) <= 0.0001:
            return logged, b, V, LL, b_new
        b, LL = b_new, LL_new
        logged.append(LL)
    return logged[:500], None, None, None, None


def percent(count, total):
    return "nan" if total == 0 else "%.2f" % (100.0 * count / total)


def load_rows(s):
    """Every row of the data file (NRO rows of NCO numbers)."""
    items = re.split(r"[ \t,;\n]+", open(s["dat"]).read().strip())
    nco = s["nco"]
    return [[float(v) for v in items[i * nco:(i + 1) * nco]] for i in range(s["nro"])]


def load(s):
    """The selected data rows, their regressors X and their choices y (1 only
    for a choice of exactly 1)."""
    rows = [r for r in load_rows(s) if not s["select"] or int(r[s["scol"] - 1]) == s["sval"]]
    X = [([1.0] if s["intercept"] else []) + [r[c - 1] for c in s["cov"]] for r in rows]
    y = [1 if r[s["ch"] - 1] == 1.0 else 0 for r in rows]
    return rows, X, y


def run(folder, program):
    os.chdir(folder)
    s, echo = read_program(program)
    rows, X, y = load(s)
    ids = [int(r[s["id"] - 1]) for r in rows]
    m, p = len(rows), len(X[0])

    screen = "\n\n\n" + banner("is") + "\n\n\n" + echo
    out = banner("was") + "\n\n\n"
    out += "\tData File : %s \n" % s["dat"]
    out += "\t\tNo. of rows        : %d\n\t\tNo. of columns     : %d\n" % (s["nro"], s["nco"])
    out += "\t\tID                 : Column No. %d\n" % s["id"]
    out += "\t\tChoice observation : Column No. %d\n\n" % s["ch"]
    out += "\t%d Covariates\n" % p
    out += ("\t\tIntercept and Col. No. " if s["intercept"] else "\t\tCol. No. ")
    out += ", ".join(" %d" % c for c in s["cov"]) + "\n\n"
    if s["select"]:
        out += "\tA subset of choice observations is used when Col. No. %d has a value %d\n" % (
            s["scol"], s["sval"])
        out += "\t\t%d observations is used\n" % m
    else:
        out += "\tAll %d observations are used\n" % m
    head = "   Iteration   Log-likelihood\n   ---------   --------------\n"
    screen += "\n\n" + head
    out += "\n\n\n" + head

    logged, b, V, LL, b_new = fit(X, y)
    for t, LL_t in enumerate(logged, 1):
        line = "\t%d\t%.4f\n" % (t, LL_t)
        screen += line
        out += line
    if b is None:
        screen += "Not Converged\n"
        return screen, out, None, ""
    screen += "\n  Convergence Reached\n"
    out += "\n\n\nTotal No. of Iteration: %d\n\n" % len(logged)
    out += "Log-likelihood: %.5f\n\n\n" % LL
    out += "Estimation Result\n\n"
    out += "\tVariable      Estimated Beta    Std. Dev.       Z Value\n"
    out += "\t---------    ----------------   ---------      -----------\n"
    labels = (["Intercept"] if s["intercept"] else []) + ["Col. No. %d" % c for c in s["cov"]]
    for j, label in enumerate(labels):
        sd = math.sqrt(V[j][j])
        out += "\t%s  \t%.5f  \t%.5f  \t%.4f\n" % (label, b[j], sd, b[j] / sd)

    P = [prob(b_new, x) for x in X]
    cut, found = cut_of(s, P, y)
    c = [[0, 0], [0, 0]]
    for pk, yk in zip(P, y):
        c[yk][1 if pk > cut else 0] += 1
    out += "\n\n\nClassification Table\n"
    out += "\t             |         Predicted            Percentage\n"
    out += "\tObserved     |       0             1          correct\n"
    out += "\t---------------------------------------------------------\n"
    out += "\t   0         |      %d             %d           %s\n" % (c[0][0], c[0][1],
                                                                      percent(c[0][0], c[0][0] + c[0][1]))
    out += "\t   1         |      %d             %d           %s\n" % (c[1][0], c[1][1],
                                                                      percent(c[1][1], c[1][0] + c[1][1]))
    out += "\tOverall percentage                             %s\n" % percent(c[0][0] + c[1][1], m)
    out += cut_line(s, cut, found, c, P)
    out += "\n\n\nNote: Predicted choice probabilities are saved in a file %s\n" % s["sav"]
    out += "         In the file, there are two columns.\n"
    out += "              1st col.: ID\n              2nd col.: Predicted Choice Prob.\n"
    if "plot" in s:
        out += "\nNote: Charts of the fitted model are drawn in a file %s\n" % s["plot"]
        out += "         It is an SVG picture of three panels: predicted probabilities\n"
        out += "         by observed class, ROC curve, odds ratios with 95% limits.\n"
    screen += "\n  Analysis Done\n\n\n"
    save = "".join("%d\t%.4f\n" % (i, pk) for i, pk in zip(ids, P))
    # The program file's warnings come first and once more after "Analysis Done".
    notes = program_notes(program)
    warnings = (notes + choice_warning([r[s["ch"] - 1] for r in rows]) +
                separation_warnings(s, X, y, P, data_lines(s)) + digit_warnings(labels, b, V, s["intercept"]) + notes)
    return screen, out, save, warnings


def write_expected(screen, out, save, warnings):
    """The expected files of a run, in the current folder."""
    open("expected.screen", "w").write(screen)
    open("expected.stderr", "w").write(warnings)
    open("expected.out", "w").write(out)
    if save is not None:
        open("expected.sav", "w").write(save)


if __name__ == "__main__":
    folder, program = sys.argv[1], sys.argv[2]
    write_expected(*run(folder, program))
