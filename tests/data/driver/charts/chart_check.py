#!/usr/bin/env python3
"""Checks of a chart file written by logit (PLOT=FILE), against an
independent fit and against the picture as rendered.

    chart_check.py FOLDER PROGRAM SVG PNG

FOLDER holds the program file, its data file and the files the run wrote;
PNG is rsvg-convert's rendering of SVG. The probabilities, counts, area under
the ROC curve and odds ratios expected here are computed in plain Python by
the independent references (stats_oracle.py's reader and converged point,
oracle.py's Newton-Raphson fit), not taken from the program: the panels
stand on the converged point, the classification counts and the cut-off on
the table's probabilities (b_new). Checked:

- the document: an svg element of SVG 1.1, 900 x 300 user units, no script,
  no image, no reference to anything outside the file (no href, no url()),
  no number that is not finite; fonts by generic family only;
- the rendering: a PNG of 900 x 300 pixels (decoded here with zlib), in
  which each panel's plot area has pixels that differ from the background;
- panel 1: with up to 2000 rows, every row's dot at its probability, in its
  class's row; above that, each class's bar heights in proportion to the
  counts of bins floor(50 P) + 1;
- panel 2: the ROC polyline, read back as counts of rows above each
  cut-off, is the staircase of the exact probabilities (every vertex when no
  class has 500 rows or more; otherwise every drawn vertex lies on it), its
  trapezoid area is the area under the curve within the thinning's bound, the
  title shows that area as the statistics section prints it, and the marked
  point is (c12 / n0, c22 / n1) of the classification counts at the
  cut-off (0.5, CUT=c, or the decimal CUT=BEST prints), which the line of
  panel 1, the captions and the mark's label show;
- panel 3: each covariate's odds ratio and 95% limits, read back from the
  log axis, are exp(b) and exp(b -+ 1.959964 sd) of the fit, or are beyond
  the axis where an arrow is drawn.
Prints what fails and exits with status 1, or exits 0.
"""
import bisect
import math
import os
import re
import statistics
import struct
import sys
import xml.etree.ElementTree as ET
import zlib

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
import oracle  # noqa: E402
import stats_oracle  # noqa: E402

NS = "{http://www.w3.org/2000/svg}"
failures = []


def check(ok, what):
    if not ok:
        failures.append(what)
    return ok


def fit(folder, program):
    s = stats_oracle.settings(os.path.join(folder, program))
    items = re.split(r"[ \t,;\n]+", open(os.path.join(folder, s["dat"])).read().strip())
    nco = s["nco"]
    data = [[float(v) for v in items[i * nco:(i + 1) * nco]] for i in range(s["nro"])]
    rows = [r for r in data if not s["select"] or int(r[s["scol"] - 1]) == s["sval"]]
    X = [([1.0] if s["intercept"] else []) + [r[c - 1] for c in s["cov"]] for r in rows]
    y = [1 if r[s["ch"] - 1] == 1.0 else 0 for r in rows]
    _, _, _, _, b_new = oracle.fit(X, y)
    # The charts' point: the converged one (stats_oracle.maximum); the
    # classification table's probabilities stay at b_new.
    b, V, _, _ = stats_oracle.maximum(X, y, b_new)
    var = [V[j][j] for j in range(len(b))]
    P = [oracle.prob(b_new, x) for x in X]
    P_star = [oracle.prob(b, x) for x in X]
    return s, b, var, P, P_star, y


# ------------------------------------------------------------------ PNG

def png_pixels(path):
    """(width, height, rows of RGB tuples) of an 8-bit RGB or RGBA PNG."""
    raw = open(path, "rb").read()
    assert raw[:8] == b"\x89PNG\r\n\x1a\n", "not a PNG"
    at, idat, head = 8, b"", None
    while at < len(raw):
        length, kind = struct.unpack(">I4s", raw[at:at + 8])
        body = raw[at + 8:at + 8 + length]
        if kind == b"IHDR":
            head = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat += body
        at += 12 + length
    width, height, depth, colour, _, _, interlace = head
    assert depth == 8 and colour in (2, 6) and interlace == 0, "unexpected PNG kind %r" % (head,)
    bpp = 4 if colour == 6 else 3
    data = zlib.decompress(idat)
    stride = width * bpp
    rows, previous, at = [], bytearray(stride), 0
    for _ in range(height):
        kind, line = data[at], bytearray(data[at + 1:at + 1 + stride])
        at += 1 + stride
        for i in range(stride):
            a = line[i - bpp] if i >= bpp else 0
            b = previous[i]
            c = previous[i - bpp] if i >= bpp else 0
            if kind == 1:
                line[i] = (line[i] + a) & 255
            elif kind == 2:
                line[i] = (line[i] + b) & 255
            elif kind == 3:
                line[i] = (line[i] + (a + b) // 2) & 255
            elif kind == 4:
                pa, pb, pc = abs(b - c), abs(a - c), abs(a + b - 2 * c)
                pred = a if pa <= pb and pa <= pc else (b if pb <= pc else c)
                line[i] = (line[i] + pred) & 255
        rows.append([tuple(line[i:i + 3]) for i in range(0, stride, bpp)])
        previous = line
    return width, height, rows


# ------------------------------------------------------------------ SVG

def number(text):
    v = float(text)
    check(math.isfinite(v), "a number that is not finite: %r" % text)
    return v


def frame(panel):
    r = panel.find(NS + "rect[@class='frame']")
    return tuple(number(r.get(k)) for k in ("x", "y", "width", "height"))


def check_document(root, text):
    check(root.tag == NS + "svg", "the root is not an svg element")
    check(root.get("version") == "1.1", "not SVG 1.1")
    check((root.get("width"), root.get("height"), root.get("viewBox")) == ("900", "300", "0 0 900 300"),
          "not 900 x 300 user units")
    check(root.get("font-family") in ("sans-serif", "serif", "monospace"), "font not by generic family")
    for element in root.iter():
        check(element.tag.split("}")[-1] not in ("script", "image", "foreignObject", "style"),
              "forbidden element " + element.tag)
        for key, value in element.attrib.items():
            check("href" not in key and "url(" not in value and not key.startswith("on"),
                  "external reference or handler: %s=%s" % (key, value))
    check(re.search(r"\bnan\b|\binf\b", text, re.I) is None, "nan or inf in the file")
    check(len(text.encode()) < 200 * 1024, "file of %d bytes" % len(text.encode()))


def check_rendering(png, panels):
    width, height, rows = png_pixels(png)
    check((width, height) == (900, 300), "PNG of %d x %d" % (width, height))
    background = rows[5][5]
    check(background == (255, 255, 255), "background %r" % (background,))
    for name, panel in panels.items():
        x, y, w, h = frame(panel)
        differ = sum(1 for j in range(int(y) + 2, int(y + h) - 1, 2) for i in range(int(x) + 2, int(x + w) - 1, 2)
                     if rows[j][i] != background)
        check(differ >= 5, "panel %s is blank (%d sampled pixels differ)" % (name, differ))


def check_probabilities(panel, P, y):
    x0, top, w, h = frame(panel)
    band = h / 2
    m = len(P)
    if m <= 2000:
        for cls in (0, 1):
            dots = panel.findall(".//" + NS + "g[@id='dots-choice%d']/" % cls + NS + "circle")
            drawn = sorted((number(c.get("cx")) - x0) / w for c in dots)
            expected = sorted(min(1.0, max(0.0, pk)) for pk, yk in zip(P, y) if yk == cls)
            check(len(drawn) == len(expected), "class %d: %d dots for %d rows" % (cls, len(drawn), len(expected)))
            check(all(abs(a - b) <= 3e-5 for a, b in zip(drawn, expected)), "class %d: dots off their P" % cls)
            centre = top + (1.5 if cls == 0 else 0.5) * band
            check(all(abs(number(c.get("cy")) - centre) <= 0.35 * band + 0.01 for c in dots),
                  "class %d: a dot outside its row" % cls)
        return
    counts = [[0] * 50 for _ in (0, 1)]
    for pk, yk in zip(P, y):
        counts[yk][min(49, int(math.floor(pk * 50)))] += 1
    tallest_count = max(max(c) for c in counts)
    bars = {cls: panel.findall(".//" + NS + "g[@id='bars-choice%d']/" % cls + NS + "rect") for cls in (0, 1)}
    tallest_bar = max(number(r.get("height")) for cls in (0, 1) for r in bars[cls])
    for cls in (0, 1):
        heights = {}
        for r in bars[cls]:
            heights[int(round((number(r.get("x")) - x0) / (w / 50)))] = number(r.get("height"))
        for i in range(50):
            expected = counts[cls][i] / tallest_count
            drawn = heights.get(i, 0.0) / tallest_bar
            check(abs(drawn - expected) <= 2e-4, "class %d bin %d: bar %.5f, count share %.5f"
                  % (cls, i + 1, drawn, expected))


def exact_roc(P, y):
    """Vertices (rows of choice 0 above v, of choice 1 above v) of every cut-off P > v, from all rows."""
    above = [len(y) - sum(y), sum(y)]
    vertices = [tuple(above)]
    rows = sorted(zip(P, y))
    for i, (pk, yk) in enumerate(rows):
        above[yk] -= 1
        if i + 1 == len(rows) or rows[i + 1][0] != pk:
            vertices.append(tuple(above))
    return vertices


def check_cut(panels, cut, label, y):
    """The cut-off of the classification (0.5, CUT=c, or the one CUT=BEST
    finds): the dashed line of panel 1 stands at it, and the captions and
    the ROC mark's label name it."""
    panel = panels["probabilities"]
    x0, _, w, _ = frame(panel)
    line = panel.find(NS + "line[@id='cut-line']")
    check(abs((number(line.get("x1")) - x0) / w - cut) <= 3e-5, "cut line at %s, cut-off %.6g" % (line.get("x1"), cut))
    texts = [t.text for p in panels.values() for t in p.iter(NS + "text")]
    check(any(t.endswith("P > %s predicts 1" % label) for t in texts), "no caption \"P > %s predicts 1\"" % label)
    if 0 < sum(y) < len(y):
        check(any(t.startswith("dot: cut-off %s (" % label) for t in texts), "no ROC caption of cut-off %s" % label)
        check(label in texts, "the ROC mark is not labelled %s" % label)


def check_roc(panel, P, P_table, y, out_text, cut):
    n1 = sum(y)
    n0 = len(y) - n1
    title = panel.find(NS + "text").text
    curve = panel.find(NS + "polyline[@id='roc-curve']")
    if n1 == 0 or n0 == 0:
        check(curve is None, "a ROC curve without rows of both choices")
        return
    # Every (choice 1, choice 0) pair, a tie counting one half (sorted zeros
    # and bisection keep this fast for a few thousand rows).
    zeros = sorted(pk for pk, yk in zip(P, y) if yk == 0)
    pairs = sum(bisect.bisect_left(zeros, a) + 0.5 * (bisect.bisect_right(zeros, a) - bisect.bisect_left(zeros, a))
                for a, ya in zip(P, y) if ya)
    auc = pairs / (n1 * n0)
    check(title == "ROC curve (AUC %.4f)" % auc, "title %r, AUC %.4f" % (title, auc))
    if out_text is not None:
        line = re.search(r"\tArea under the ROC curve: (\S+)\n", out_text)
        check(line is not None and title == "ROC curve (AUC %s)" % line.group(1),
              "title %r against the statistics section" % title)
    x0, top, w, h = frame(panel)
    drawn = []
    for point in curve.get("points").split():
        px, py = (number(v) for v in point.split(","))
        fpr, tpr = (px - x0) / w, (top + h - py) / h
        c0, c1 = fpr * n0, tpr * n1
        # Coordinates carry two decimals: half a hundredth of a unit, in rows.
        check(abs(c0 - round(c0)) <= 0.0051 * n0 / w + 1e-9 and abs(c1 - round(c1)) <= 0.0051 * n1 / h + 1e-9,
              "vertex %s is not a count" % point)
        drawn.append((int(round(c0)), int(round(c1))))
    exact = exact_roc(P, y)
    if n0 < 500 and n1 < 500:
        check(drawn == exact, "ROC vertices %r, expected %r" % (drawn, exact))
    else:
        on_curve = set(exact)
        check(all(v in on_curve for v in drawn), "a drawn vertex is not on the ROC staircase")
        check(drawn[0] == exact[0] and drawn[-1] == exact[-1], "the curve does not run from (1, 1) to (0, 0)")
        check(len(drawn) <= 1002, "%d vertices drawn" % len(drawn))
    area = sum((a[0] - b[0]) / n0 * (a[1] + b[1]) / (2 * n1) for a, b in zip(drawn, drawn[1:]))
    check(abs(area - auc) <= (1e-9 if drawn == exact else 2 / 500), "trapezoid area %.6f, AUC %.6f" % (area, auc))
    c01 = sum(1 for pk, yk in zip(P_table, y) if yk == 0 and pk > cut)
    c11 = sum(1 for pk, yk in zip(P_table, y) if yk == 1 and pk > cut)
    cut = panel.find(NS + "circle[@id='roc-cut']")
    fpr, tpr = (number(cut.get("cx")) - x0) / w, (top + h - number(cut.get("cy"))) / h
    check(abs(fpr - c01 / n0) < 3e-5 and abs(tpr - c11 / n1) < 3e-5,
          "cut point (%.5f, %.5f), expected (%d / %d, %d / %d)" % (fpr, tpr, c01, n0, c11, n1))


def check_odds(panel, s, b, var):
    x0, top, w, h = frame(panel)
    ticks = [(number(t.get("x")), float(t.text)) for t in panel.findall(NS + "text[@class='tick']")]
    (xa, va), (xb, vb) = ticks[0], ticks[-1]
    low, high = math.log10(va), math.log10(vb)

    def value(x):
        return 10 ** (low + (x - xa) / (xb - xa) * (high - low))

    z = statistics.NormalDist().inv_cdf(0.975)
    first = 1 if s["intercept"] else 0
    rows = panel.findall(NS + "g[@class='odds-row']")
    check(len(rows) == len(s["cov"]), "%d odds rows for %d covariates" % (len(rows), len(s["cov"])))
    for row, j, column in zip(rows, range(first, len(b)), s["cov"]):
        name = row.find(NS + "text").text
        check(name == "Col. No. %d" % column, "row %r for Col. No. %d" % (name, column))
        if row.find(NS + "text[@class='note']") is not None:
            check(not var[j] >= 0, "%s: marked not available" % name)
            continue
        sd = math.sqrt(var[j])
        expected = [b[j] - z * sd, b[j], b[j] + z * sd]  # natural logs of lower, odds ratio, upper
        beyond = [e < low * math.log(10) for e in expected], [e > high * math.log(10) for e in expected]
        estimate = row.find(NS + "rect[@class='estimate']")
        if estimate is not None:
            drawn = math.log(value(number(estimate.get("x")) + 3.5))
            check(abs(drawn - b[j]) < 2e-3, "%s: odds ratio exp(%.5f), expected exp(%.5f)" % (name, drawn, b[j]))
        else:
            check(beyond[0][1] or beyond[1][1], "%s: odds ratio drawn beyond the axis" % name)
        limits = row.find(NS + "line[@class='limits']")
        arrows = len(row.findall(NS + "polygon[@class='arrow']"))
        check(arrows == beyond[0][0] + beyond[1][2], "%s: %d arrows" % (name, arrows))
        for x, e, out in ((number(limits.get("x1")), expected[0], beyond[0][0]),
                          (number(limits.get("x2")), expected[2], beyond[1][2])):
            if out:
                check(abs(x - x0) < 0.01 or abs(x - x0 - w) < 0.01, "%s: arrow not at the axis end" % name)
            else:
                check(abs(math.log(value(x)) - e) < 2e-3, "%s: limit exp(%.5f), expected exp(%.5f)"
                      % (name, math.log(value(x)), e))


def main():
    folder, program, svg_path, png_path = sys.argv[1:5]
    s, b, var, P_table, P, y = fit(folder, program)
    text = open(svg_path).read()
    root = ET.fromstring(text)
    check_document(root, text)
    panels = {g.get("id"): g for g in root.findall(NS + "g")}
    check(sorted(panels) == ["odds", "probabilities", "roc"], "panels %r" % sorted(panels))
    check_rendering(png_path, panels)
    check_probabilities(panels["probabilities"], P, y)
    out_path = os.path.join(folder, s["out"])
    out_text = open(out_path).read() if s["stats"] else None
    cut, found = oracle.cut_of(s, P_table, y)
    label = "%.6g" % cut
    if s.get("cut") == "best" and found:
        label, cut = oracle.cut_decimal(cut, P_table)
    check_cut(panels, cut, label, y)
    check_roc(panels["roc"], P, P_table, y, out_text, cut)
    check_odds(panels["odds"], s, b, var)
    for f in failures:
        print(f)
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
