// The warnings of a fit (warnings.h): reads Observations, the Fit's
// probabilities and counts, and RunSettings (the covariates' names); writes
// the Fit's warnings.
#include "driver/warnings.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

#include "driver/report.h"
#include "driver/status.h"
#include "driver/sums.h"

namespace {

// A fitted probability within this many machine epsilons of 0 or 1 counts as
// numerically 0 or 1. Real data sets without separation reach |eta| of about
// 21 at their maximum (P within 1e-9 of 0 or 1), so a looser limit would
// warn about data that are fine.
constexpr double kSaturated = 10 * std::numeric_limits<double>::epsilon();

// Append printf's text of format to text, whatever its length.
void say(std::string* text, const char* format, ...) __attribute__((format(printf, 2, 3)));
void say(std::string* text, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    text->append(driver_format_v(format, args));
    va_end(args);
}

// The smallest and largest value of each covariate among the rows of each
// choice.
struct Extremes {
    double min0 = HUGE_VAL, max0 = -HUGE_VAL, min1 = HUGE_VAL, max1 = -HUGE_VAL;
};

// The extremes of every regressor but the intercept by choice, in one pass
// over the rows: e[j] for regressor first + j - 1, j = 1..n. Each block of
// rows is taken on the sums' threads, and the blocks' extremes combined in
// block order.
// "x <= min" and "x >= max" keep the later of two equal values (+0 and -0)
// and pass over a value that is not a number, as fmin and fmax do; the
// blocks combined in order keep the same one.
std::vector<Extremes> warnings_extremes(const Observations* o, int first, int n)
{
    // Per block and choice c, the running extremes of every column side by
    // side, so that the inner loop is the same for every row: lows of
    // choice 0, highs of choice 0, lows of choice 1, highs of choice 1.
    const std::size_t size = static_cast<std::size_t>(n) + 1;
    const std::size_t stride = 4 * size;
    const int blocks = sums_block_count(o->m);
    std::vector<double> start(stride);  // no row seen yet
    for (std::size_t at = 0; at < stride; at += 2 * size) {
        std::fill_n(&start[at], size, HUGE_VAL);
        std::fill_n(&start[at + size], size, -HUGE_VAL);
    }
    std::vector<double> running(stride * static_cast<std::size_t>(blocks));
    std::vector<double> all = start;
    // One block's extremes into the extremes of all.
    auto fold = [n, size](const double* lows, const double* highs, double* low) {
        double* high = low + size;
        for (int j = 1; j <= n; ++j) {
            low[j] = lows[j] <= low[j] ? lows[j] : low[j];
            high[j] = highs[j] >= high[j] ? highs[j] : high[j];
        }
    };
    sums_each_block(o->m, [&](int block, int from, int to) {
        // The block's extremes in arrays of its own, which no row aliases.
        std::vector<double> own = start;
        for (int k = from; k <= to; ++k) {
            double* low = &own[OBS_Y(o, k) ? 2 * size : 0];
            double* high = low + size;
            const double* row = OBS_ROW(o, k) + first - 1;
            for (int j = 1; j <= n; ++j) {
                const double x = row[j];
                low[j] = x <= low[j] ? x : low[j];
                high[j] = x >= high[j] ? x : high[j];
            }
        }
        std::copy(own.begin(), own.end(), running.begin() + static_cast<std::ptrdiff_t>(stride * block));
    });
    for (int block = 0; block < blocks; ++block)
        for (std::size_t c = 0; c < 4; c += 2) {
            const double* low = &running[stride * static_cast<std::size_t>(block) + c * size];
            fold(low, low + size, &all[c * size]);
        }
    std::vector<Extremes> e(size);
    for (std::size_t j = 1; j < size; ++j) e[j] = {all[j], all[size + j], all[2 * size + j], all[3 * size + j]};
    return e;
}

// Does a covariate with extremes e on its own separate the choices (both of
// which have rows)? Every row with choice 1 on one side of a value v, every
// row with choice 0 on the other side or on it, and not every row on v.
// Without an intercept only v = 0 is a separation of the model. On success
// *low_side_choice is the choice on the low side, *low_max_out the largest
// value on that side and *high_min_out the smallest on the other.
bool warnings_separates(const Extremes& e, bool intercept, int* low_side_choice, double* low_max_out,
                        double* high_min_out)
{
    // Choice 0 below (max0 <= v <= min1), or choice 1 below (max1 <= v <= min0).
    for (int low = 0; low <= 1; ++low) {
        const double low_max = low == 0 ? e.max0 : e.max1, high_min = low == 0 ? e.min1 : e.min0;
        const double low_min = low == 0 ? e.min0 : e.min1, high_max = low == 0 ? e.max1 : e.max0;
        if (!(low_max <= high_min)) continue;
        const double at = intercept ? low_max : 0.0;
        if (!(low_max <= at && at <= high_min)) continue;
        if (low_min == at && high_max == at) continue;  // every row on v
        *low_side_choice = low;
        *low_max_out = low_max;
        *high_min_out = high_min;
        return true;
    }
    return false;
}

// v with the fewest significant digits that read back as v exactly.
void warnings_exact(double v, char* text, std::size_t room)
{
    for (int digits = 6; digits <= 17; ++digits) {
        std::snprintf(text, room, "%.*g", digits, v);
        if (std::strtod(text, nullptr) == v) return;
    }
}

// The lines of the covariates that on their own separate the choices.
std::string warnings_covariates(const Observations* o, const RunSettings* s)
{
    std::string lines;
    const int first = o->intercept ? 2 : 1;  // the first regressor that is no intercept
    const int n = o->p - first + 1;
    const std::vector<Extremes> extremes = warnings_extremes(o, first, n);
    for (int j = 1; j <= n; ++j) {
        int low = 0;
        double low_max = 0.0, high_min = 0.0;
        if (!warnings_separates(extremes[static_cast<std::size_t>(j)], s->intercept != 0, &low, &low_max,
                                &high_min))
            continue;
        // Six significant digits; where they would print two different bounds
        // alike (a covariate far from its origin: 999999.9 and 1000000.1),
        // the shortest digits that give each bound back exactly.
        char a[40], b[40];
        std::snprintf(a, sizeof a, "%g", low_max);
        std::snprintf(b, sizeof b, "%g", high_min);
        if (low_max != high_min && std::strcmp(a, b) == 0) {
            warnings_exact(low_max, a, sizeof a);
            warnings_exact(high_min, b, sizeof b);
        }
        say(&lines,
            "Warning: %s on its own separates the rows: choice %d only where it is <= %s,"
            " choice %d only where it is >= %s\n",
            driver_regressor_name(o, s, first + j - 1).c_str(), low, a, 1 - low, b);
    }
    return lines;
}

// The names of the diverging coefficients, each with the way it goes
// where every separating direction agrees: "Intercept (to -infinity),
// Col. No. 3 (to +infinity)"; without the ways when ways is false.
std::string warnings_diverging(const Observations* o, const Fit* fit, const RunSettings* s, bool ways)
{
    const SeparationReport& r = fit->separation;
    std::string names;
    for (std::size_t i = 0; i < r.diverging.size(); ++i) {
        if (i > 0) names += i + 1 == r.diverging.size() ? " and " : ", ";
        names += driver_regressor_name(o, s, r.diverging[i]);
        if (ways) names += r.sign[i] > 0 ? " (to +infinity)" : r.sign[i] < 0 ? " (to -infinity)" : " (either way)";
    }
    return names;
}

// The data-file lines of the first rows a separating direction classifies
// exactly: "lines 3, 8, 9" (", ..." when there are more).
std::string warnings_lines(const Observations* o, const Fit* fit)
{
    const SeparationReport& r = fit->separation;
    std::string text = r.first_rows.size() == 1 ? "line " : "lines ";
    for (std::size_t i = 0; i < r.first_rows.size(); ++i)
        text += (i > 0 ? ", " : "") + std::to_string(driver_data_line(o, r.first_rows[i]));
    if (static_cast<int>(r.first_rows.size()) < r.rows_exact) text += ", ...";
    return text;
}

// Does v, not zero, print as 0.00000 or -0.00000 in the estimation table?
bool warnings_hidden(double v)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.5f", v);
    return v != 0.0 && (std::strcmp(text, "0.00000") == 0 || std::strcmp(text, "-0.00000") == 0);
}

}  // namespace

std::string warnings_separation_found(const Observations* o, const Fit* fit, const RunSettings* s)
{
    const SeparationReport& r = fit->separation;
    std::string text;
    if (r.kind == 2)
        say(&text, "Warning: complete separation: a combination of the regressors classifies every one of the %d"
            " rows exactly (%s), so the maximum-likelihood estimates of %s do not exist (they grow without"
            " bound)\n", o->m, warnings_lines(o, fit).c_str(), warnings_diverging(o, fit, s, true).c_str());
    else
        say(&text, "Warning: quasi-complete separation: a combination of the regressors classifies %d of the %d"
            " rows exactly (%s), so the maximum-likelihood estimates of %s do not exist (they grow without"
            " bound)\n", r.rows_exact, o->m, warnings_lines(o, fit).c_str(),
            warnings_diverging(o, fit, s, true).c_str());
    return text;
}

namespace {

// The warnings of separation as the exact check found it: what kind, which
// coefficients diverge, which rows are classified exactly; the covariates
// that separate on their own; which reported numbers are not meaningful.
std::string warnings_exact(const Observations* o, const Fit* fit, const RunSettings* s, int saturated,
                           const std::string& lines)
{
    std::string text;
    if (fit->separation.kind == 0) {
        if (saturated > 0)
            say(&text, "Warning: %d of the %d rows are fitted at probability 0 or 1, but the choices are not"
                " separated (checked exactly): the estimates exist\n", saturated, o->m);
        return text + lines;
    }
    text = warnings_separation_found(o, fit, s) + lines;
    say(&text, "Warning: the reported estimates, standard deviations and Z values of %s are not meaningful (see"
        " \"Separation\" in the user guide); %s\n", warnings_diverging(o, fit, s, false).c_str(),
        s->firth ? "the section of Firth's penalised fit gives finite ones"
                 : "FIRTH=Y; adds Firth's penalised fit, whose estimates are finite");
    return text;
}

}  // namespace

std::string warnings_separating_covariates(const Observations* o, const RunSettings* s)
{
    return warnings_covariates(o, s);
}

std::string fit_digit_warnings(const Observations* o, const Fit* fit, const RunSettings* s)
{
    std::string text;
    for (int j = 1; j <= fit->p; ++j) {
        const double b = fit->b_rep[j], sd = FIT_SD(fit, fit->V_rep, j);
        const bool hide_b = warnings_hidden(b), hide_sd = warnings_hidden(sd);
        if (!hide_b && !hide_sd) continue;
        const std::string name = driver_regressor_name(o, s, j);
        if (hide_b && hide_sd)
            say(&text, "Warning: the estimation table shows the estimate and the standard deviation of %s as %.5f"
                " and %.5f, but they are %.6g and %.6g;", name.c_str(), b, sd, b, sd);
        else
            say(&text, "Warning: the estimation table shows the %s of %s as %.5f, but it is %.6g;",
                hide_b ? "estimate" : "standard deviation", name.c_str(), hide_b ? b : sd, hide_b ? b : sd);
        text += " STATS=Y; prints 6 significant digits in the statistics section";
        if (!(s->intercept && j == 1))
            text += ", or divide the column by a power of ten (its coefficient grows by the same factor)";
        text += "\n";
    }
    return text;
}

std::string fit_warnings(const Observations* o, const Fit* fit, const RunSettings* s)
{
    return fit_warnings_with(o, fit, s, warnings_covariates(o, s));
}

std::string fit_warnings_with(const Observations* o, const Fit* fit, const RunSettings* s, const std::string& lines)
{
    const Classification* c = &fit->counts;
    const int m = o->m;
    std::string text;
    // A choice coded otherwise than 0 and 1 (1 and 2, say) counts as 0
    // wherever it is not exactly 1: said first, as it may explain the rest.
    if (c->other > 0)
        say(&text, "Warning: %d of the %d rows have a choice other than 0 and 1 (the first: %.17g); a choice counts"
            " as 1 only where it is exactly 1, every other value counts as 0\n", c->other, m, c->first_other);
    if (fit->n1 == 0 || fit->n1 == m) {
        say(&text, "Warning: all %d rows have choice %d: a logit model needs rows of both choices, and its"
            " estimates are not meaningful\n", m, fit->n1 == 0 ? 0 : 1);
        return text;
    }
    int saturated = 0;
    for (int k = 1; k <= m; ++k)
        if (fit->prob[k] < kSaturated || fit->prob[k] > 1.0 - kSaturated) ++saturated;
    const bool complete = c->c12 == 0 && c->c21 == 0;
    if (fit->separation_checked && !fit->separation_failed)
        return text + warnings_exact(o, fit, s, saturated, lines);
    if (fit->separation_failed)
        say(&text, "Warning: the exact check of separation gave no answer: %s\n", fit->separation.why.c_str());
    if (!complete && saturated == 0 && lines.empty()) return text;

    if (complete)
        say(&text, "Warning: complete separation: the model classifies every one of the %d rows correctly, so"
            " the maximum-likelihood estimates do not exist (they grow without bound); %d rows are fitted at"
            " probability 0 or 1\n", m, saturated);
    else
        say(&text, "Warning: quasi-complete separation: some maximum-likelihood estimates do not exist (they"
            " grow without bound); %d of the %d rows are fitted at probability 0 or 1\n", saturated, m);
    text += lines;
    text += "Warning: the reported estimates, standard deviations and Z values of a separated model are not"
            " meaningful (see \"Separation\" in the user guide)\n";
    return text;
}
