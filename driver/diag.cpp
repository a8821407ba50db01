// The diagnostics file and the Diagnostics section (DIAG=FILE), diag.h.
// Reads Observations, Fit and RunSettings; writes the diagnostics file and
// the output file's section.
#include "driver/diag.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "driver/classes.h"
#include "driver/converge.h"
#include "driver/infer.h"
#include "driver/likelihood.h"
#include "driver/numbers.h"
#include "driver/outputs.h"
#include "driver/report.h"
#include "driver/status.h"

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr int kTop = 5;      // rows listed for each measure
constexpr int kGroups = 10;  // groups of P in the calibration


}  // namespace

void diag_row(const double* x, bool y, int p, const double* b, const DMatrix V, const Fit* fit, DiagRow* r,
              double* dfbeta, double* work)
{
    double eta = 0.0;
    for (int j = 1; j <= p; ++j) eta += b[j] * x[j];
    // P and 1 - P from h = exp(-|eta| / 2) and e = h^2 = exp(-|eta|).
    const double half = std::exp(-0.5 * std::fabs(eta)), e = half * half;
    const double small = e / (1.0 + e), large = 1.0 / (1.0 + e);
    const bool up = eta >= 0.0;
    const double P = up ? large : small, Q = up ? small : large;
    const double w = P * Q;
    // u = V xu with xu = x in the units (and columns) of V, each element a
    // dot product of V's row, summed in four parts (four independent chains
    // of additions).
    double* xu = work + p + 1;
    double* u = work;
    FIT_IN_UNITS(fit, x, xu);
    for (int i = 1; i <= p; ++i) {
        const double* row = V[i];
        double s0 = 0.0, s1 = 0.0, s2 = 0.0, s3 = 0.0;
        int j = 1;
        for (; j + 3 <= p; j += 4) {
            s0 += row[j] * xu[j];
            s1 += row[j + 1] * xu[j + 1];
            s2 += row[j + 2] * xu[j + 2];
            s3 += row[j + 3] * xu[j + 3];
        }
        for (; j <= p; ++j) s0 += row[j] * xu[j];
        u[i] = (s0 + s1) + (s2 + s3);
    }
    double q = 0.0;
    for (int i = 1; i <= p; ++i) q += xu[i] * u[i];
    const double h = w * q;
    // (y - P) / sqrt(P (1 - P)) is exp(-eta / 2) for y = 1 and -exp(eta / 2)
    // for y = 0; the deviance residual is sqrt(2 ln(1 + exp(-eta))) for y = 1
    // and -sqrt(2 ln(1 + exp(eta))) for y = 0.
    const double pearson = y ? (up ? half : 1.0 / half) : (up ? -1.0 / half : -half);
    const double log_term = std::log1p(e) + ((y != up) ? std::fabs(eta) : 0.0);
    const double deviance = y ? std::sqrt(2.0 * log_term) : -std::sqrt(2.0 * log_term);
    const double root = std::sqrt(1.0 - h);
    r->eta = eta;
    r->P = P;
    r->leverage = h;
    r->pearson = pearson;
    r->std_pearson = pearson / root;
    r->deviance = deviance;
    r->std_deviance = deviance / root;
    r->cook = pearson * pearson * h / (p * (1.0 - h) * (1.0 - h));
    // R's dfbeta of a glm: the one-step change with the deviance residual in
    // place of the Pearson residual, sqrt(w) d V x / (1 - h).
    if (dfbeta != nullptr) {
        const double scale = std::sqrt(w) * deviance / (1.0 - h);
        // V x in the columns as given: u mapped back (scaled, and the
        // intercept's share of centred columns taken out).
        for (int i = 1; i <= p; ++i) dfbeta[i] = fit->unit[i] * u[i] * scale;
        if (!fit->shift.empty())
            for (int i = 2; i <= p; ++i) dfbeta[1] -= fit->shift[i] * fit->unit[i] * u[i] * scale;
    }
}

namespace {

// ln det of the symmetric matrix a (n x n, row-major, full) by Cholesky; NaN
// when it is not positive definite.
double diag_log_det(std::vector<double> a, int n)
{
    double sum = 0.0;
    for (int j = 0; j < n; ++j) {
        double d = a[j * n + j];
        for (int k = 0; k < j; ++k) d -= a[j * n + k] * a[j * n + k];
        if (!(d > 0.0)) return kNaN;
        const double l = std::sqrt(d);
        a[j * n + j] = l;
        sum += 2.0 * std::log(l);
        for (int i = j + 1; i < n; ++i) {
            double s = a[i * n + j];
            for (int k = 0; k < j; ++k) s -= a[i * n + k] * a[j * n + k];
            a[i * n + j] = s / l;
        }
    }
    return sum;
}

double diag_v(const DMatrix V, int i, int j)
{
    return i >= j ? V[i][j] : V[j][i];
}

// The correlation matrix of the coefficients in `which`, row-major.
std::vector<double> diag_correlation(const DMatrix V, const std::vector<int>& which)
{
    const int n = static_cast<int>(which.size());
    std::vector<double> c(static_cast<std::size_t>(n) * n);
    for (int a = 0; a < n; ++a)
        for (int b = 0; b < n; ++b) {
            const int i = which[a], j = which[b];
            c[a * n + b] = a == b ? 1.0 : diag_v(V, i, j) / std::sqrt(V[i][i] * V[j][j]);
        }
    return c;
}

}  // namespace

std::vector<double> diag_gvif(const DMatrix V, int p, int left_out, const std::vector<std::vector<int>>& groups)
{
    std::vector<int> all;
    for (int j = 1; j <= p; ++j)
        if (j != left_out) all.push_back(j);
    const double whole = diag_log_det(diag_correlation(V, all), static_cast<int>(all.size()));
    std::vector<double> gvif;
    for (const std::vector<int>& group : groups) {
        std::vector<int> rest;
        for (int j : all)
            if (std::find(group.begin(), group.end(), j) == group.end()) rest.push_back(j);
        if (rest.empty()) {
            gvif.push_back(kNaN);
            continue;
        }
        const double in = diag_log_det(diag_correlation(V, group), static_cast<int>(group.size()));
        const double out = diag_log_det(diag_correlation(V, rest), static_cast<int>(rest.size()));
        gvif.push_back(std::exp(in + out - whole));
    }
    return gvif;
}

AucDeLong diag_auc_delong(const double* ones, int n1, const double* zeros, int n0)
{
    if (n1 == 0 || n0 == 0) return {kNaN, kNaN};
    // Placements of the choice-1 P among the choice-0 P: below counts those
    // smaller, upto those not larger; both only grow along ascending P.
    double sum10 = 0.0, sq10 = 0.0;
    {
        int below = 0, upto = 0;
        for (int i = 1; i <= n1; ++i) {
            const double P = ones[i];
            while (below < n0 && zeros[below + 1] < P) ++below;
            if (upto < below) upto = below;
            while (upto < n0 && zeros[upto + 1] <= P) ++upto;
            const double v = (below + 0.5 * (upto - below)) / n0;
            sum10 += v;
            sq10 += v * v;
        }
    }
    double sum01 = 0.0, sq01 = 0.0;
    {
        // For each choice-0 P: the choice-1 P above it, ties one half.
        int below = 0, upto = 0;
        for (int j = 1; j <= n0; ++j) {
            const double P = zeros[j];
            while (below < n1 && ones[below + 1] < P) ++below;
            if (upto < below) upto = below;
            while (upto < n1 && ones[upto + 1] <= P) ++upto;
            const double v = ((n1 - upto) + 0.5 * (upto - below)) / n1;
            sum01 += v;
            sq01 += v * v;
        }
    }
    const double auc = sum10 / n1;
    if (n1 < 2 || n0 < 2) return {auc, kNaN};
    // Sums of squares about the means, from the sums (the placements lie in [0, 1]).
    const double mean01 = sum01 / n0;
    const double s10 = std::max(0.0, sq10 - n1 * auc * auc) / (n1 - 1);
    const double s01 = std::max(0.0, sq01 - n0 * mean01 * mean01) / (n0 - 1);
    return {auc, std::sqrt(s10 / n1 + s01 / n0)};
}

std::vector<DiagGroup> diag_groups_sorted(const double* ones, int n1, const double* zeros, int n0)
{
    const int m = n1 + n0;
    std::vector<DiagGroup> groups;
    if (m == 0) return groups;
    const ProbabilityWalk start{const_cast<double*>(ones), n1, const_cast<double*>(zeros), n0, 1, 1};
    // The breaks: the distinct type 7 quantiles of P at i / 10.
    const std::vector<double> breaks = driver_decile_breaks(start, m);
    double P = 0.0;
    int y = 0;
    const int n_groups = breaks.size() > 1 ? static_cast<int>(breaks.size()) - 1 : 1;
    groups.assign(static_cast<std::size_t>(n_groups), DiagGroup{0, 0, 0.0});
    ProbabilityWalk w = start;
    for (int g = 0; driver_walk_next(&w, &P, &y);) {
        while (g < n_groups - 1 && P > breaks[static_cast<std::size_t>(g) + 1]) ++g;
        DiagGroup& group = groups[static_cast<std::size_t>(g)];
        ++group.rows;
        group.ones += y;
        group.expected += P;
    }
    return groups;
}

std::vector<DiagGroup> diag_groups(const double* P, const char* y, int m)
{
    std::vector<double> ones(1), zeros(1);
    for (int k = 1; k <= m; ++k) (y[k] ? ones : zeros).push_back(P[k]);
    std::sort(ones.begin() + 1, ones.end());
    std::sort(zeros.begin() + 1, zeros.end());
    return diag_groups_sorted(ones.data(), static_cast<int>(ones.size()) - 1, zeros.data(),
                              static_cast<int>(zeros.size()) - 1);
}

void diag_wilson(int k, int n, double z, double* lower, double* upper)
{
    if (n <= 0) {
        *lower = *upper = kNaN;
        return;
    }
    const double phat = static_cast<double>(k) / n, z2 = z * z;
    const double centre = (phat + z2 / (2.0 * n)) / (1.0 + z2 / n);
    const double half = z / (1.0 + z2 / n) * std::sqrt(phat * (1.0 - phat) / n + z2 / (4.0 * n * n));
    *lower = std::max(0.0, centre - half);
    *upper = std::min(1.0, centre + half);
}

namespace {

// The shortest text that reads back as v.
void diag_put(std::string* text, double v)
{
    if (std::isnan(v)) {
        *text += "NA";
        return;
    }
    char buffer[32];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, v).ptr;
    text->append(buffer, end);
}

// A cell of a comma-separated file: as it stands, or quoted with its
// quotes doubled where it holds a comma, a quote or a line end.
void diag_cell(std::string* text, const std::string& cell)
{
    if (cell.find_first_of(",\"\r\n") == std::string::npos) {
        *text += cell;
        return;
    }
    *text += '"';
    for (char c : cell) *text += c == '"' ? std::string("\"\"") : std::string(1, c);
    *text += '"';
}

// Row k's ID as the save file names it: its text, or the integer.
std::string diag_id(const Observations* o, int k)
{
    if (!o->ids.empty()) return o->ids[static_cast<std::size_t>(k)];
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%d", static_cast<int>(std::trunc(OBS_ID(o, k))));
    return buffer;
}

// The data file's line of every row (1..m).
std::vector<int> diag_lines(const Observations* o)
{
    std::vector<int> lines(static_cast<std::size_t>(o->m) + 1);
    if (!o->lines.empty()) {
        for (int k = 1; k <= o->m; ++k) lines[k] = o->lines[static_cast<std::size_t>(k)];
        return lines;
    }
    int k = 0;
    for (int i = 1; k < o->m; ++i)
        if (o->selected == nullptr || o->selected[i]) lines[++k] = i;
    return lines;
}

// The rows of the largest values of one measure, largest first; the first
// row on a tie; values that are not numbers are left out.
struct Top {
    double value[kTop];
    int row[kTop];
    int n = 0;
    void offer(double v, int k)
    {
        if (std::isnan(v) || (n == kTop && !(v > value[n - 1]))) return;
        int at = n < kTop ? n++ : kTop - 1;
        while (at > 0 && v > value[at - 1]) {
            value[at] = value[at - 1];
            row[at] = row[at - 1];
            --at;
        }
        value[at] = v;
        row[at] = k;
    }
};

struct Summary {
    Top cook, residual;
    double leverage = -1.0;
    int leverage_row = 0;
    int above2 = 0, above3 = 0;
    int cook_above1 = 0;
    // The rows' P at the point by class ([0] unused), for the AUC.
    std::vector<double> ones{0.0}, zeros{0.0};
    bool all_numbers = true;
};

DriverStatus diag_write_file(const Observations* o, const Fit* fit, const RunSettings* s, const double* b,
                             const DMatrix V, const std::vector<int>& lines, Summary* sum)
{
    const int p = fit->p, m = o->m;
    const std::string path = output_path(kOutputDiag, s);
    FILE* out = std::fopen(path.c_str(), "w");
    if (out == nullptr) {
        DriverStatus failed = driver_fail("Can't create Diagnostics File: %s\n", s->diag_file.c_str());
        failed.write_failed = true;
        return failed;
    }
    std::string text = "id,line,y,p,eta,leverage,pearson,std_pearson,deviance,std_deviance,cooks_distance";
    for (int j = 1; j <= p; ++j) {
        text += ',';
        diag_cell(&text, "dfbeta_" + driver_regressor_name(o, s, j));
    }
    text += '\n';
    std::vector<double> dfbeta(static_cast<std::size_t>(p) + 1), work(2 * static_cast<std::size_t>(p) + 2);
    // V with both triangles, from its lower one.
    DMatrix full = MATRIX(1, p, 1, p);
    for (int i = 1; i <= p; ++i)
        for (int j = 1; j <= i; ++j) full[i][j] = full[j][i] = V[i][j];
    sum->ones.reserve(static_cast<std::size_t>(m) + 1);
    sum->zeros.reserve(static_cast<std::size_t>(m) + 1);
    const double two = 2.0 * p / m, three = 3.0 * p / m;
    for (int k = 1; k <= m; ++k) {
        DiagRow r;
        const bool y = OBS_Y(o, k);
        diag_row(OBS_ROW(o, k), y, p, b, full, fit, &r, dfbeta.data(), work.data());
        diag_cell(&text, diag_id(o, k));
        text += ',';
        text += std::to_string(lines[k]);
        text += y ? ",1," : ",0,";
        const double values[] = {r.P, r.eta, r.leverage, r.pearson, r.std_pearson, r.deviance, r.std_deviance, r.cook};
        for (double v : values) {
            diag_put(&text, v);
            text += ',';
        }
        for (int j = 1; j <= p; ++j) {
            diag_put(&text, dfbeta[j]);
            text += j < p ? ',' : '\n';
        }
        sum->cook.offer(r.cook, k);
        sum->residual.offer(std::fabs(r.std_deviance), k);
        if (r.leverage > sum->leverage) {
            sum->leverage = r.leverage;
            sum->leverage_row = k;
        }
        sum->above2 += r.leverage > two;
        sum->above3 += r.leverage > three;
        sum->cook_above1 += r.cook > 1.0;
        (y ? sum->ones : sum->zeros).push_back(r.P);
        sum->all_numbers = sum->all_numbers && !std::isnan(r.P);
        if (text.size() < (1u << 16)) continue;
        std::fwrite(text.data(), 1, text.size(), out);
        text.clear();
    }
    std::fwrite(text.data(), 1, text.size(), out);
    FREE_MATRIX(full, 1, p, 1, p);
    DriverStatus status = driver_close(out, "Diagnostics File", s->diag_file);
    status.write_failed = !status.ok;
    return status;
}

// The covariate terms of the model, as groups of coefficients: with a
// table, the regressors made of the same columns (a category's levels
// together, a power apart from its column); otherwise each regressor.
void diag_terms(const Observations* o, const RunSettings* s, std::vector<std::vector<int>>* groups,
                std::vector<std::string>* names)
{
    const int first = o->intercept ? 2 : 1;
    if (o->regressor_slots.empty()) {
        for (int j = first; j <= o->p; ++j) {
            groups->push_back({j});
            names->push_back(driver_regressor_name(o, s, j));
        }
        return;
    }
    std::vector<std::vector<int>> keys;
    for (int j = first; j <= o->p; ++j) {
        std::vector<int> key;
        for (int v : o->regressor_slots[static_cast<std::size_t>(j)]) key.push_back(o->slot_base[v]);
        std::sort(key.begin(), key.end());
        const auto found = std::find(keys.begin(), keys.end(), key);
        if (found != keys.end()) {
            (*groups)[static_cast<std::size_t>(found - keys.begin())].push_back(j);
            continue;
        }
        keys.push_back(key);
        groups->push_back({j});
        std::string name;
        for (std::size_t i = 0; i < key.size();) {
            std::size_t n = 1;
            while (i + n < key.size() && key[i + n] == key[i]) ++n;
            if (!name.empty()) name += ':';
            name += o->base_names[static_cast<std::size_t>(key[i])];
            if (n > 1) name += "^" + std::to_string(n);
            i += n;
        }
        names->push_back(name);
    }
}

std::string diag_g6(double v)
{
    return number_g6(v).s;
}

// The rows of one list: ID, line, choice, P at b and the value.
void diag_top_table(FILE* out, const Observations* o, const Top& top, const std::vector<int>& lines,
                    const double* b, const Fit* fit, const char* heading)
{
    std::vector<std::vector<std::string>> rows = {{"ID", "Line", "y", "P", heading}, {"--", "----", "-", "-", ""}};
    rows[1][4] = std::string(std::string(heading).size(), '-');
    for (int i = 0; i < top.n; ++i) {
        const int k = top.row[i];
        const double eta = [&] {
            double sum = 0.0;
            const double* x = OBS_ROW(o, k);
            for (int j = 1; j <= fit->p; ++j) sum += b[j] * x[j];
            return sum;
        }();
        rows.push_back({diag_id(o, k), std::to_string(lines[k]), OBS_Y(o, k) ? "1" : "0",
                        diag_g6(1.0 / (1.0 + std::exp(-eta))), diag_g6(top.value[i])});
    }
    number_table(out, rows, std::vector<int>(rows[0].size(), 0));
}

}  // namespace

DriverStatus WRITE_DIAGNOSTICS(const Observations* o, Fit* fit, const RunSettings* s)
{
    const FitPoint point = fit_point(fit);
    const double* b = point.b;
    const DMatrix V = point.V;
    const int p = fit->p, m = o->m;
    const std::vector<int> lines = diag_lines(o);
    Summary sum;
    DriverStatus status = diag_write_file(o, fit, s, b, V, lines, &sum);
    if (!status.ok) return status;

    // The P of each class sorted: formed by one formula in every row, equal
    // rows have equal P, and ties count as ties.
    AucDeLong auc = {kNaN, kNaN};
    if (sum.all_numbers) {
        std::sort(sum.ones.begin() + 1, sum.ones.end());
        std::sort(sum.zeros.begin() + 1, sum.zeros.end());
        auc = diag_auc_delong(sum.ones.data(), static_cast<int>(sum.ones.size()) - 1, sum.zeros.data(),
                              static_cast<int>(sum.zeros.size()) - 1);
    }
    std::vector<std::vector<int>> groups;
    std::vector<std::string> names;
    diag_terms(o, s, &groups, &names);
    const std::vector<double> gvif = diag_gvif(V, p, o->intercept ? 1 : 0, groups);

    FILE* out = nullptr;
    status = report_open(s, "a", &out);
    if (!status.ok) return status;
    std::fprintf(out, "\n\n\nDiagnostics (at the maximum-likelihood estimates; leverage, Cook's distance, DFBETA and"
                      " VIF are model-based, from the inverse information matrix; %s%% limits)\n\n",
                 infer_level(s).c_str());
    std::fprintf(out, "\tOne line per row used in the diagnostics file: %s\n", s->diag_file.c_str());
    std::fputs("\n\tLargest Cook's distance:\n", out);
    diag_top_table(out, o, sum.cook, lines, b, fit, "Cook's D");
    std::fputs("\n\tLargest |standardised deviance residual|:\n", out);
    diag_top_table(out, o, sum.residual, lines, b, fit, "|Std. dev. res.|");
    const double two = 2.0 * p / m, three = 3.0 * p / m;
    if (sum.leverage_row > 0)
        std::fprintf(out, "\n\tLargest leverage: %s (ID %s, line %d); 2p/n = %s, 3p/n = %s; rows above 2p/n: %d,"
                          " above 3p/n: %d\n", diag_g6(sum.leverage).c_str(), diag_id(o, sum.leverage_row).c_str(),
                     lines[sum.leverage_row], diag_g6(two).c_str(), diag_g6(three).c_str(), sum.above2, sum.above3);
    std::fputs("\n\tVariance inflation (generalised VIF of each covariate term, from the correlations of the"
               " coefficients without the intercept):\n", out);
    std::vector<std::string> notes;
    if (groups.size() < 2) {
        std::fputs("\tnot computed: the model has fewer than two covariate terms\n", out);
    } else {
        std::vector<std::vector<std::string>> rows = {{"Term", "df", "GVIF", "GVIF^(1/(2 df))"},
                                                     {"----", "--", "----", "---------------"}};
        for (std::size_t g = 0; g < groups.size(); ++g) {
            const int df = static_cast<int>(groups[g].size());
            const double root = std::pow(gvif[g], 1.0 / (2.0 * df));
            rows.push_back({names[g], std::to_string(df), diag_g6(gvif[g]), diag_g6(root)});
            if (root > std::sqrt(10.0))
                notes.push_back("Note: " + names[g] + " has GVIF^(1/(2 df)) = " + diag_g6(root) +
                                ", above sqrt(10) = 3.16: it is nearly a linear combination of the other terms, and"
                                " the standard errors of its coefficients are inflated by that factor. A power or"
                                " product of a column correlates with the column itself; centring the column"
                                " before squaring lowers that; otherwise drop or combine terms.");
        }
        number_table(out, rows, std::vector<int>(rows[0].size(), 0));
        if (!o->intercept) std::fputs("\t(the model has no intercept: the VIFs may not be sensible)\n", out);
    }
    const double z = infer_z(s);
    const double lower = std::max(0.0, auc.auc - z * auc.se), upper = std::min(1.0, auc.auc + z * auc.se);
    std::fprintf(out, "\n\tArea under the ROC curve: %s (DeLong's Std. Err. %s; %s%% limits %s to %s)\n",
                 number_g6(auc.auc).s, number_g6(auc.se).s, infer_level(s).c_str(), number_g6(lower).s, number_g6(upper).s);
    if (sum.cook_above1 > 0) {
        const int k = sum.cook.row[0];
        const char* rows = sum.cook_above1 > 1 ? " rows have" : " row has";
        notes.push_back("Note: " + std::to_string(sum.cook_above1) + rows + " a Cook's distance above 1 (the largest: ID " + diag_id(o, k) + ", line " +
                        std::to_string(lines[k]) + ", " + diag_g6(sum.cook.value[0]) +
                        "): such a row moves the estimates much on its own. Check it for an error in the data, and"
                        " compare the fit without it (SEL); do not drop it only because it is influential.");
    }
    if (!notes.empty()) std::fputs("\n", out);
    for (const std::string& note : notes) std::fprintf(out, "\t%s\n", note.c_str());
    return report_close(out, s);
}
