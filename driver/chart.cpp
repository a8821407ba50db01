// The chart file, asked for by PLOT=FILE: one SVG 1.1 picture of the fitted
// model in three panels side by side, 300 user units each:
//   1 the predicted probabilities at the converged point by observed class, with the
//     cut-off of the classification table (0.5 unless a CUT statement sets
//     it; a jittered dot per row, or a histogram per class);
//   2 the ROC curve, with the diagonal and the point of that cut-off;
//   3 the odds ratios of the covariates with their 95% limits on a log axis.
// The numbers are those of the report: the fit's probabilities split by
// class and sorted, the counts of the classification table, the area under
// the curve and the Wald limits of the helpers the statistics section uses.
// Reads the Fit and RunSettings; writes the chart file.
//
// The document is built in memory and written in one piece. Every number is
// printed with fixed precision ("%.2f", and the C locale that the program
// never leaves), so the same input gives the same bytes. Fonts are named by
// generic family only; there is no script, no image and no reference to
// anything outside the file. The two colours of the classes differ in
// lightness as well as in hue, and the classes differ in shape too, so that
// the picture also reads in grey.
#include "driver/driver.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

#include "driver/classes.h"
#include "driver/converge.h"
#include "driver/diag.h"
#include "driver/infer.h"
#include "driver/numbers.h"
#include "driver/outputs.h"
#include "driver/report.h"
#include "driver/status.h"

namespace {

constexpr double kWidth = 900.0;
constexpr double kHeight = 300.0;
constexpr double kPanel = 300.0;  // width of one panel
// Up to this many rows the first panel draws one dot per row, above it a
// histogram of kBins bins per class (2000 dots keep the file near 100 KB).
constexpr int kDotLimit = 2000;
constexpr int kBins = 50;
// A ROC vertex is drawn only when it lies at least this far (as a share of
// the axis) from the last one drawn in one of the two directions: both rates
// only fall along the walk, so at most 2 / kRocStep + 2 vertices are drawn,
// and no vertex of a fixture with fewer than 500 rows per class is left out.
constexpr double kRocStep = 1.0 / 500.0;
// The odds-ratio axis spans whole decades, at most 10^-4 .. 10^4.
constexpr int kLowestDecade = -4;
constexpr int kHighestDecade = 4;

const char kDark[] = "#1f4e79";   // choice 0, the ROC curve, the limits (dark in grey)
const char kLight[] = "#f4a43a";  // choice 1, the cut-off point (light in grey)
const char kGuide[] = "#8c8c8c";  // the diagonal, the line at 1

// The rectangle of a panel's plot area, in user units.
struct Area {
    double left, top, width, height;
    double x(double share) const { return left + share * width; }
    double y(double share) const { return top + height - share * height; }
    double right() const { return left + width; }
    double bottom() const { return top + height; }
};

// Append printf's text to the document. Each call writes one short element
// (a few hundred characters at most).
void put(std::string* svg, const char* format, ...) __attribute__((format(printf, 2, 3)));
void put(std::string* svg, const char* format, ...)
{
    char line[512];
    va_list args;
    va_start(args, format);
    const int length = std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    if (length > 0) svg->append(line, static_cast<std::size_t>(length) < sizeof line ? length : sizeof line - 1);
}

// A name as XML text: the characters that mark up escaped.
std::string xml_text(const std::string& name)
{
    std::string text;
    for (char c : name) {
        if (c == '&') text += "&amp;";
        else if (c == '<') text += "&lt;";
        else if (c == '>') text += "&gt;";
        else if (c == '"') text += "&quot;";
        else text.push_back(c);
    }
    return text;
}

// A share of an axis kept within [0, 1] (a rate of an empty class, or a
// value beyond the axis, never leaves the plot area).
double clamp01(double v)
{
    return v < 0.0 ? 0.0 : v > 1.0 ? 1.0 : v;
}

void text(std::string* svg, double x, double y, const char* anchor, const char* words)
{
    put(svg, "<text x=\"%.2f\" y=\"%.2f\" text-anchor=\"%s\">%s</text>\n", x, y, anchor, words);
}

// Title, frame and caption of panel `id`; the frame is the plot area.
void panel_open(std::string* svg, const char* id, const Area& a, double origin, const char* title,
                const char* caption)
{
    put(svg, "<g id=\"%s\">\n", id);
    put(svg, "<text x=\"%.2f\" y=\"20\" text-anchor=\"middle\" font-size=\"12\" font-weight=\"bold\">%s</text>\n",
        origin + kPanel / 2.0, title);
    put(svg, "<text x=\"%.2f\" y=\"292\" text-anchor=\"middle\" font-size=\"9\">%s</text>\n",
        origin + kPanel / 2.0, caption);
    put(svg, "<rect class=\"frame\" x=\"%.2f\" y=\"%.2f\" width=\"%.2f\" height=\"%.2f\" fill=\"none\" "
             "stroke=\"#000000\"/>\n",
        a.left, a.top, a.width, a.height);
}

// Label of the x axis below the ticks, and of the y axis turned upright.
void axis_labels(std::string* svg, const Area& a, double origin, const char* x_label, const char* y_label)
{
    text(svg, a.left + a.width / 2.0, a.bottom() + 30.0, "middle", x_label);
    if (y_label != nullptr)
        put(svg, "<text x=\"%.2f\" y=\"%.2f\" text-anchor=\"middle\" transform=\"rotate(-90 %.2f %.2f)\">%s</text>\n",
            origin + 16.0, a.top + a.height / 2.0, origin + 16.0, a.top + a.height / 2.0, y_label);
}

// Ticks at 0, 0.2, ..., 1 along the x axis (and the y axis when y_too).
void rate_ticks(std::string* svg, const Area& a, bool y_too)
{
    static const char* const labels[] = {"0", "0.2", "0.4", "0.6", "0.8", "1"};
    for (int i = 0; i <= 5; ++i) {
        const double share = i / 5.0;
        put(svg, "<line x1=\"%.2f\" y1=\"%.2f\" x2=\"%.2f\" y2=\"%.2f\" stroke=\"#000000\"/>\n", a.x(share),
            a.bottom(), a.x(share), a.bottom() + 4.0);
        text(svg, a.x(share), a.bottom() + 14.0, "middle", labels[i]);
        if (!y_too) continue;
        put(svg, "<line x1=\"%.2f\" y1=\"%.2f\" x2=\"%.2f\" y2=\"%.2f\" stroke=\"#000000\"/>\n", a.left - 4.0,
            a.y(share), a.left, a.y(share));
        text(svg, a.left - 6.0, a.y(share) + 3.5, "end", labels[i]);
    }
}

// A message in the middle of a plot area that has nothing to show.
void area_note(std::string* svg, const Area& a, const char* words)
{
    put(svg, "<text class=\"note\" x=\"%.2f\" y=\"%.2f\" text-anchor=\"middle\">%s</text>\n",
        a.left + a.width / 2.0, a.top + a.height / 2.0, words);
}

// A number in [0, 1) that depends on i alone: the jitter of the i-th dot
// (Knuth's multiplicative hash, so that neighbours in rank do not line up).
double jitter(int i)
{
    const unsigned long long h = (static_cast<unsigned long long>(i) * 2654435761ULL) & 0xffffffffULL;
    return static_cast<double>(h) / 4294967296.0;
}

// ------------------------------------------------------------ panel 1

// One dot per row, jittered within its class's row (centre[y], the row
// band high).
void probability_dots(std::string* svg, const Fit* c, const Area& a, const double centre[2], double band)
{
    for (int y = 0; y <= 1; ++y) {
        const DVector P = y == 1 ? c->ones : c->zeros;
        const int n = y == 1 ? c->n1 : c->n0;
        if (y == 1)
            put(svg, "<g id=\"dots-choice1\" fill=\"%s\" stroke=\"#000000\" stroke-width=\"0.6\">\n", kLight);
        else
            put(svg, "<g id=\"dots-choice0\" fill=\"%s\">\n", kDark);
        for (int i = 1; i <= n; ++i)
            put(svg, "<circle cx=\"%.2f\" cy=\"%.2f\" r=\"2.5\"/>\n", a.x(clamp01(P[i])),
                centre[y] + (jitter(i) - 0.5) * 0.7 * band);
        svg->append("</g>\n");
    }
}

// A histogram per class: bin floor(50 P) + 1 (P = 1 in the last), one
// height scale for both.
void probability_bars(std::string* svg, const Fit* c, const Area& a, const double centre[2], double band)
{
    int count[2][kBins] = {{0}};
    int tallest = 1;
    for (int y = 0; y <= 1; ++y) {
        const DVector P = y == 1 ? c->ones : c->zeros;
        const int n = y == 1 ? c->n1 : c->n0;
        for (int i = 1; i <= n; ++i) {
            int bin = static_cast<int>(std::floor(clamp01(P[i]) * kBins));
            if (bin >= kBins) bin = kBins - 1;
            ++count[y][bin];
        }
        for (int bin = 0; bin < kBins; ++bin)
            if (count[y][bin] > tallest) tallest = count[y][bin];
    }
    for (int y = 0; y <= 1; ++y) {
        put(svg, "<g id=\"bars-choice%d\" fill=\"%s\" stroke=\"#000000\" stroke-width=\"0.4\">\n", y,
            y == 1 ? kLight : kDark);
        const double base = centre[y] + 0.42 * band;
        for (int bin = 0; bin < kBins; ++bin) {
            if (count[y][bin] == 0) continue;
            const double height = 0.84 * band * count[y][bin] / tallest;
            put(svg, "<rect x=\"%.2f\" y=\"%.2f\" width=\"%.2f\" height=\"%.2f\"/>\n",
                a.x(static_cast<double>(bin) / kBins), base - height, a.width / kBins, height);
        }
        svg->append("</g>\n");
    }
}

void panel_probabilities(std::string* svg, const Fit* c)
{
    const double origin = 0.0;
    const Area a = {origin + 45.0, 40.0, 235.0, 190.0};
    const int m = c->n1 + c->n0;
    const bool dots = m <= kDotLimit;
    const std::string cut = driver_cut_text(c);
    char caption[160];
    if (dots)
        std::snprintf(caption, sizeof caption, "one dot per row (%d), jittered; P > %s predicts 1", m, cut.c_str());
    else
        std::snprintf(caption, sizeof caption, "%d rows, %d bins per class; P > %s predicts 1", m, kBins, cut.c_str());
    panel_open(svg, "probabilities", a, origin, "Predicted probabilities by class", caption);
    rate_ticks(svg, a, false);
    axis_labels(svg, a, origin, "predicted probability P", "observed choice");
    // Two rows: choice 1 in the upper half, choice 0 in the lower half.
    const double band = a.height / 2.0;
    const double centre[2] = {a.top + 1.5 * band, a.top + 0.5 * band};
    for (int y = 0; y <= 1; ++y) {
        put(svg, "<line x1=\"%.2f\" y1=\"%.2f\" x2=\"%.2f\" y2=\"%.2f\" stroke=\"#000000\"/>\n", a.left - 4.0,
            centre[y], a.left, centre[y]);
        text(svg, a.left - 6.0, centre[y] + 3.5, "end", y == 1 ? "1" : "0");
    }
    put(svg, "<line x1=\"%.2f\" y1=\"%.2f\" x2=\"%.2f\" y2=\"%.2f\" stroke=\"%s\" stroke-dasharray=\"2 2\"/>\n",
        a.left, a.top + band, a.right(), a.top + band, kGuide);
    if (!c->all_numbers) area_note(svg, a, "not drawn: a probability is not a number");
    else if (dots) probability_dots(svg, c, a, centre, band);
    else probability_bars(svg, c, a, centre, band);
    put(svg, "<line id=\"cut-line\" x1=\"%.2f\" y1=\"%.2f\" x2=\"%.2f\" y2=\"%.2f\" stroke=\"#000000\" "
             "stroke-width=\"1.2\" stroke-dasharray=\"5 3\"/>\n",
        a.x(clamp01(c->cut)), a.top, a.x(clamp01(c->cut)), a.bottom());
    svg->append("</g>\n");
}

// ------------------------------------------------------------ panel 2

void panel_roc(std::string* svg, const Fit* c)
{
    const double origin = kPanel;
    const Area a = {origin + 75.0, 40.0, 190.0, 190.0};
    const int n1 = c->n1, n0 = c->n0;
    const bool drawn = c->all_numbers && n1 > 0 && n0 > 0;
    const std::string cut = driver_cut_text(c);
    char title[96], caption[160];
    if (drawn)
        std::snprintf(title, sizeof title, "ROC curve (AUC %.4f)", driver_auc(c));
    else
        std::snprintf(title, sizeof title, "ROC curve");
    const Classification& t = c->counts;
    const double fpr = n0 > 0 ? static_cast<double>(t.c12) / n0 : 0.0;
    const double tpr = n1 > 0 ? static_cast<double>(t.c22) / n1 : 0.0;
    if (drawn)
        std::snprintf(caption, sizeof caption, "dot: cut-off %s (sensitivity %.4f, specificity %.4f)", cut.c_str(),
                      tpr, 1.0 - fpr);
    else
        std::snprintf(caption, sizeof caption, "a ROC curve needs rows of both choices");
    panel_open(svg, "roc", a, origin, title, caption);
    rate_ticks(svg, a, true);
    axis_labels(svg, a, origin, "false-positive rate (1 - specificity)", "true-positive rate (sensitivity)");
    put(svg, "<line x1=\"%.2f\" y1=\"%.2f\" x2=\"%.2f\" y2=\"%.2f\" stroke=\"%s\" stroke-dasharray=\"4 3\"/>\n",
        a.x(0.0), a.y(0.0), a.x(1.0), a.y(1.0), kGuide);
    if (!drawn) {
        area_note(svg, a, c->all_numbers ? "no curve: a class has no rows" : "no curve: a probability is not a number");
        svg->append("</g>\n");
        return;
    }

    // The cut-off "P > v" for each distinct v in ascending order leaves the
    // rows above v predicted 1; the walk starts below every P at (1, 1) and
    // ends at (0, 0).
    put(svg, "<polyline id=\"roc-curve\" fill=\"none\" stroke=\"%s\" stroke-width=\"2\" points=\"", kDark);
    put(svg, "%.2f,%.2f", a.x(1.0), a.y(1.0));
    double kept_x = 1.0, kept_y = 1.0;
    int seen0 = 0, seen1 = 0;
    ProbabilityWalk w = driver_walk(c);
    double P = 0.0;
    int y = 0;
    bool more = driver_walk_next(&w, &P, &y);
    while (more) {
        const double v = P;
        while (more && P == v) {
            ++(y == 1 ? seen1 : seen0);
            more = driver_walk_next(&w, &P, &y);
        }
        const double x_rate = static_cast<double>(n0 - seen0) / n0;
        const double y_rate = static_cast<double>(n1 - seen1) / n1;
        if (!more || kept_x - x_rate >= kRocStep || kept_y - y_rate >= kRocStep) {
            put(svg, " %.2f,%.2f", a.x(x_rate), a.y(y_rate));
            kept_x = x_rate;
            kept_y = y_rate;
        }
    }
    svg->append("\"/>\n");
    put(svg, "<circle id=\"roc-cut\" cx=\"%.2f\" cy=\"%.2f\" r=\"4.5\" fill=\"%s\" stroke=\"#000000\"/>\n",
        a.x(fpr), a.y(tpr), kLight);
    text(svg, a.x(fpr) + 7.0, a.y(tpr) + 12.0, "start", cut.c_str());
    svg->append("</g>\n");
}

// ------------------------------------------------------------ panel 3

// One covariate's odds ratio and limits.
struct OddsRow {
    std::string name;  // as XML text
    double lower, ratio, upper;
    bool numbers;
};

// The tick label of 10^d.
void decade_label(int d, double factor, char* label, std::size_t room)
{
    const double v = factor * std::pow(10.0, d);
    if (d >= 0) std::snprintf(label, room, "%.0f", v);
    else std::snprintf(label, room, "%.*f", -d, v);
}

// The odds-ratio rows of the covariates (not the intercept) at the
// converged point (converge.h), and
// the whole decades d_low..d_high of the axis that hold 1 and every value:
// at least one decade either side of 1, so that the line at 1 stands inside
// the plot area.
std::vector<OddsRow> odds_rows(const Observations* o, const Fit* fit, const RunSettings* s, double z, int* d_low,
                               int* d_high)
{
    const int first = s->intercept ? 2 : 1;
    double low = 1.0, high = 1.0;
    const FitPoint point = fit_point(fit);
    std::vector<OddsRow> row(static_cast<std::size_t>(fit->p - first + 1));
    for (int j = first; j <= fit->p; ++j) {
        OddsRow& r = row[static_cast<std::size_t>(j - first)];
        r.name = xml_text(driver_regressor_name(o, s, j));
        const double b = point.b[j], sd = FIT_SD(fit, point.V, j);
        r.ratio = std::exp(b);
        r.lower = std::exp(b - z * sd);
        r.upper = std::exp(b + z * sd);
        r.numbers = !std::isnan(r.lower) && !std::isnan(r.ratio) && !std::isnan(r.upper);
        if (!r.numbers) continue;
        for (double v : {r.lower, r.ratio, r.upper})
            if (v > 0.0 && std::isfinite(v)) {
                low = std::fmin(low, v);
                high = std::fmax(high, v);
            }
    }
    *d_low = static_cast<int>(std::fmax(kLowestDecade, std::fmin(-1.0, std::floor(std::log10(low)))));
    *d_high = static_cast<int>(std::fmin(kHighestDecade, std::fmax(1.0, std::ceil(std::log10(high)))));
    return row;
}

// The logarithmic axis of the decades d_low..d_high.
struct OddsAxis {
    Area a;
    int d_low, d_high;
    double decades() const { return d_high - d_low; }
    // Share of the axis of v > 0, kept within the axis.
    double share(double v) const { return clamp01((std::log10(v) - d_low) / decades()); }
    bool beyond_low(double v) const { return !(std::log10(v) >= d_low); }  // also 0
    bool beyond_high(double v) const { return std::log10(v) > d_high; }
};

// Ticks: every decade, and 2 and 5 times each when the axis is short; the
// dashed line at 1.
void odds_ticks(std::string* svg, const OddsAxis& x)
{
    const Area& a = x.a;
    const double decades = x.decades();
    for (int d = x.d_low; d <= x.d_high; ++d)
        for (double factor : {1.0, 2.0, 5.0}) {
            if (factor != 1.0 && (decades > 2 || d == x.d_high)) continue;
            const double at = a.x(x.share(factor * std::pow(10.0, d)));
            put(svg, "<line x1=\"%.2f\" y1=\"%.2f\" x2=\"%.2f\" y2=\"%.2f\" stroke=\"#000000\"/>\n", at,
                a.bottom(), at, a.bottom() + 4.0);
            // On a long axis every other decade is labelled (1 always is).
            if (decades > 4 && (d - x.d_low) % 2 != 0 && d != 0) continue;
            char label[32];
            decade_label(d, factor, label, sizeof label);
            put(svg, "<text class=\"tick\" x=\"%.2f\" y=\"%.2f\" text-anchor=\"middle\">%s</text>\n", at,
                a.bottom() + 14.0, label);
        }
    put(svg, "<line id=\"odds-one\" x1=\"%.2f\" y1=\"%.2f\" x2=\"%.2f\" y2=\"%.2f\" stroke=\"%s\" "
             "stroke-dasharray=\"4 3\"/>\n",
        a.x(x.share(1.0)), a.top, a.x(x.share(1.0)), a.bottom(), kGuide);
}

// One covariate's row centred at yc: its name, the limits with arrow heads
// where they run off the axis, and the odds ratio.
void odds_row(std::string* svg, const OddsAxis& x, const OddsRow& r, double yc, double font)
{
    const Area& a = x.a;
    put(svg, "<g class=\"odds-row\">\n");
    put(svg, "<text x=\"%.2f\" y=\"%.2f\" text-anchor=\"end\" font-size=\"%.2f\">%s</text>\n", a.left - 5.0,
        yc + font * 0.35, font, r.name.c_str());
    if (!r.numbers) {
        put(svg, "<text class=\"note\" x=\"%.2f\" y=\"%.2f\" text-anchor=\"middle\">not available</text>\n",
            a.left + a.width / 2.0, yc + 3.5);
        svg->append("</g>\n");
        return;
    }
    const double xl = a.x(x.share(r.lower)), xu = a.x(x.share(r.upper));
    put(svg, "<line class=\"limits\" x1=\"%.2f\" y1=\"%.2f\" x2=\"%.2f\" y2=\"%.2f\" stroke=\"%s\" "
             "stroke-width=\"2\"/>\n",
        xl, yc, xu, yc, kDark);
    // A limit beyond the axis: an arrow head at that end, pointing out.
    if (x.beyond_low(r.lower))
        put(svg, "<polygon class=\"arrow\" points=\"%.2f,%.2f %.2f,%.2f %.2f,%.2f\" fill=\"%s\"/>\n", xl, yc,
            xl + 7.0, yc - 4.0, xl + 7.0, yc + 4.0, kDark);
    if (x.beyond_high(r.upper))
        put(svg, "<polygon class=\"arrow\" points=\"%.2f,%.2f %.2f,%.2f %.2f,%.2f\" fill=\"%s\"/>\n", xu, yc,
            xu - 7.0, yc - 4.0, xu - 7.0, yc + 4.0, kDark);
    // The odds ratio: a square, or an open arrow head when it is beyond.
    const double xe = a.x(x.share(r.ratio));
    if (x.beyond_low(r.ratio) || x.beyond_high(r.ratio)) {
        const double tip = x.beyond_low(r.ratio) ? -1.0 : 1.0;
        put(svg, "<polygon class=\"estimate-beyond\" points=\"%.2f,%.2f %.2f,%.2f %.2f,%.2f\" fill=\"#ffffff\" "
                 "stroke=\"#000000\"/>\n",
            xe, yc, xe - tip * 9.0, yc - 5.0, xe - tip * 9.0, yc + 5.0);
    } else {
        put(svg, "<rect class=\"estimate\" x=\"%.2f\" y=\"%.2f\" width=\"7\" height=\"7\" fill=\"#000000\"/>\n",
            xe - 3.5, yc - 3.5);
    }
    svg->append("</g>\n");
}

void panel_odds(std::string* svg, const Observations* o, const Fit* fit, const RunSettings* s)
{
    const double origin = 2.0 * kPanel;
    const Area a = {origin + 75.0, 40.0, 205.0, 190.0};
    const double z = infer_z(s);
    char caption[160];
    std::snprintf(caption, sizeof caption, "exp(b -+ %.6f %s); arrows: off the axis", z,
                  s->se_robust == 2 ? "clustered Std. Err." : s->se_robust ? "robust Std. Err." : "Std. Err.");
    const std::string title = "Odds ratios with " + infer_level(s) + "% limits";
    panel_open(svg, "odds", a, origin, title.c_str(), caption);
    axis_labels(svg, a, origin, "odds ratio (log scale)", nullptr);
    OddsAxis x{a, 0, 0};
    const std::vector<OddsRow> row = odds_rows(o, fit, s, z, &x.d_low, &x.d_high);
    odds_ticks(svg, x);
    const int rows = static_cast<int>(row.size());
    const double step = a.height / rows;
    const double font = step < 10.0 ? step : 10.0;
    for (int i = 0; i < rows; ++i) odds_row(svg, x, row[static_cast<std::size_t>(i)], a.top + (i + 0.5) * step, font);
    svg->append("</g>\n");
}

// ------------------------------------------------------------ panel 4

// With DIAG=FILE: the observed share of choice 1 against the mean P in the
// Hosmer-Lemeshow groups of the statistics section, each with its Wilson
// limits at the level of the limits (LEVEL), and the diagonal of perfect calibration.
void panel_calibration(std::string* svg, const Fit* c, const RunSettings* s)
{
    const double origin = 3.0 * kPanel;
    const Area a = {origin + 45.0, 40.0, 235.0, 190.0};
    const std::vector<DiagGroup> groups =
        c->all_numbers ? diag_groups_sorted(c->ones, c->n1, c->zeros, c->n0) : std::vector<DiagGroup>();
    char caption[160];
    std::snprintf(caption, sizeof caption, "%d groups at the deciles of P; %s%% Wilson limits",
                  static_cast<int>(groups.size()), infer_level(s).c_str());
    panel_open(svg, "calibration", a, origin, "Calibration", caption);
    rate_ticks(svg, a, true);
    axis_labels(svg, a, origin, "mean predicted probability P", "observed share of choice 1");
    put(svg, "<line class=\"diagonal\" x1=\"%.2f\" y1=\"%.2f\" x2=\"%.2f\" y2=\"%.2f\" stroke=\"%s\" "
             "stroke-dasharray=\"4 3\"/>\n",
        a.x(0.0), a.y(0.0), a.x(1.0), a.y(1.0), kGuide);
    if (!c->all_numbers) {
        area_note(svg, a, "not drawn: a probability is not a number");
        svg->append("</g>\n");
        return;
    }
    const double z = infer_z(s);
    put(svg, "<g id=\"calibration-groups\" stroke=\"%s\" fill=\"%s\">\n", kDark, kDark);
    for (const DiagGroup& g : groups) {
        if (g.rows == 0) continue;
        double lower = 0.0, upper = 0.0;
        diag_wilson(g.ones, g.rows, z, &lower, &upper);
        const double x = a.x(clamp01(g.expected / g.rows));
        put(svg, "<line class=\"limits\" x1=\"%.2f\" y1=\"%.2f\" x2=\"%.2f\" y2=\"%.2f\" stroke-width=\"1.5\"/>\n",
            x, a.y(lower), x, a.y(upper));
        put(svg, "<circle class=\"group\" cx=\"%.2f\" cy=\"%.2f\" r=\"3\"/>\n", x,
            a.y(static_cast<double>(g.ones) / g.rows));
    }
    svg->append("</g>\n</g>\n");
}

// The document's width: three panels, four with the calibration panel.
double chart_width(const RunSettings* s)
{
    return s->diag ? kWidth + kPanel : kWidth;
}

}  // namespace

DriverStatus WRITE_CHARTS(const Observations* o, Fit* fit, const RunSettings* s)
{
    // The probabilities at the converged point; the counts and the cut-off
    // are the classification table's.
    const Fit star = fit_star_view(o, fit);
    const int m = fit->m;
    std::string svg;
    svg.reserve(m <= kDotLimit ? 32768 + 48 * static_cast<std::size_t>(m) : 65536);
    svg.append("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n");
    put(&svg, "<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\" width=\"%.0f\" height=\"%.0f\" "
              "viewBox=\"0 0 %.0f %.0f\" font-family=\"sans-serif\" font-size=\"10\">\n",
        chart_width(s), kHeight, chart_width(s), kHeight);
    svg.append("<title>Charts of the fitted logit model</title>\n");
    svg.append("<desc>Predicted probabilities by observed class; ROC curve; odds ratios with " + infer_level(s) +
               "% limits</desc>\n");
    put(&svg, "<rect x=\"0\" y=\"0\" width=\"%.0f\" height=\"%.0f\" fill=\"#ffffff\"/>\n", chart_width(s), kHeight);
    panel_probabilities(&svg, &star);
    panel_roc(&svg, &star);
    panel_odds(&svg, o, fit, s);
    if (s->diag) panel_calibration(&svg, &star, s);
    svg.append("</svg>\n");

    FILE* file = std::fopen(output_path(kOutputPlot, s).c_str(), "w");
    if (file == nullptr) return driver_fail("Can't create Plot File: %s\n", s->plot_file.c_str());
    std::fwrite(svg.data(), 1, svg.size(), file);
    return driver_close(file, "Plot File", s->plot_file);
}
