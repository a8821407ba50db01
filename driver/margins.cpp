// The marginal effects section, asked for by MARGINS=Y: the average
// marginal effect (AME) and the marginal effect at the means (MEM) of every
// covariate on P(y = 1), with delta-method standard errors.
//
// At one point z of the base values (course.h), with x = x(z), P = P(x'b)
// and w = P (1 - P), the effect of base value j and its gradient with
// respect to b are
//   a 0/1 covariate: P(x1'b) - P(x0'b), x1 and x0 the regressors of z with
//                    z_j = 1 and 0;  gradient w1 x1 - w0 x0;
//   a category's level: the same, with z0 the category at its reference
//                    (every indicator of its levels 0) and z1 at level j;
//   any other:       w b'd, d = dx/dz_j (through every product that holds
//                    z_j);  gradient w d + (b'd) w (1 - 2P) x.
// The MEM is that at the means of the base values (a category at the
// shares of its levels; products made from the means), the AME the mean of
// it over the rows; the standard error of either is sqrt(g'Vg). For a
// continuous covariate whose derivative d is the same in every row, the AME
// and its gradient come from two sums shared by all such covariates, sum w
// and sum w (1 - 2P) x, made in one pass over the rows.
//
// The coefficients, their covariance and the rows' P are those of the
// converged point (converge.h: b_star, V_star and the P there). Reads
// Observations, Fit and RunSettings; writes the output file's section.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "driver/classes.h"
#include "driver/converge.h"
#include "driver/course.h"
#include "driver/infer.h"
#include "driver/report.h"
#include "driver/rows.h"

namespace {

using Doubles = std::vector<double>;

// Work space of one covariate at one point: z (1..n), x, x0, d (1..p).
struct Point {
    Doubles z, x, x0, d;
};

// One row of the section: the base value it changes (slot), the base
// values set to 0 before a discrete change (the slot itself, or every level
// of its category), and how it is labelled.
struct Effect {
    int slot = 0;
    bool discrete = false;
    std::vector<int> group;
    std::string name, change;
};

// P and w = P (1 - P) at eta.
double margins_probability_at(double eta, double* w)
{
    const double P = driver_probability(std::exp(eta));
    *w = P * (1.0 - P);
    return P;
}

// P and w = P (1 - P) at regressors x.
double margins_probability(const double* b, const double* x, int p, double* w)
{
    return margins_probability_at(driver_eta(b, x, p), w);
}

// The derivative of P with respect to base value j at the base values z,
// where the regressors are x and P their probability; its gradient is
// added to g[1..p] with weight 1.
double margins_slope_at(const RegressorTerms* t, const double* b, const double* z, const double* x, double P, int j,
                        Point* pt, double* g)
{
    const int p = t->p;
    const double w = P * (1.0 - P);
    regressors_slope(t, z, j, pt->d.data());
    const double bd = driver_eta(b, pt->d.data(), p);
    const double curve = bd * w * (1.0 - 2.0 * P);
    for (int i = 1; i <= p; ++i) g[i] += w * pt->d[i] + curve * x[i];
    return w * bd;
}

// The effect e at the base values z[1..n]; its gradient is added to
// g[1..p] with weight 1.
double margins_at(const RegressorTerms* t, const double* b, const double* z, const Effect& e, Point* pt, double* g)
{
    const int p = t->p, j = e.slot;
    for (int i = 1; i <= t->n; ++i) pt->z[i] = z[i];
    double w = 0.0;
    if (e.discrete) {
        double w0 = 0.0;
        for (int k : e.group) pt->z[k] = 0.0;
        regressors_make(t, pt->z.data(), pt->x0.data());
        pt->z[j] = 1.0;
        regressors_make(t, pt->z.data(), pt->x.data());
        const double P1 = margins_probability(b, pt->x.data(), p, &w);
        const double P0 = margins_probability(b, pt->x0.data(), p, &w0);
        for (int i = 1; i <= p; ++i) g[i] += w * pt->x[i] - w0 * pt->x0[i];
        return P1 - P0;
    }
    regressors_make(t, pt->z.data(), pt->x.data());
    const double P = margins_probability(b, pt->x.data(), p, &w);
    return margins_slope_at(t, b, pt->z.data(), pt->x.data(), P, j, pt, g);
}

// What one pass over the rows gathers: the means of the covariates, which
// are 0/1 only, sum w and sum w (1 - 2P) x.
struct RowSums {
    Doubles mean;         // 1..n
    std::vector<char> binary;  // 1..n
    double w = 0.0;
    Doubles curve;        // 1..p
    const double* prob = nullptr;  // the fit's P of each row (1..m)
};

void margins_row_sums(const Observations* o, const Fit* fit, const RegressorTerms* t, RowSums* r)
{
    const int m = o->m, n = t->n, p = t->p;
    r->mean.assign(n + 1, 0.0);
    r->binary.assign(n + 1, 1);
    r->curve.assign(p + 1, 0.0);
    r->prob = fit_point(fit).prob;
    Doubles buffer;
    for (int k = 1; k <= m; ++k) {
        const double* z = regressors_base(o, k, &buffer);
        const double* x = OBS_ROW(o, k);
        for (int j = 1; j <= n; ++j) {
            r->mean[j] += z[j];
            if (z[j] != 0.0 && z[j] != 1.0) r->binary[j] = 0;
        }
        const double P = r->prob[k];
        const double w = P * (1.0 - P);
        r->w += w;
        const double c = w * (1.0 - 2.0 * P);
        for (int i = 1; i <= p; ++i) r->curve[i] += c * x[i];
    }
    for (int j = 1; j <= n; ++j) r->mean[j] /= m;
}

// The AME of a 0/1 covariate j whose regressors are linear in it (slope d
// fixed): with x the row's regressors, x1 = x + (1 - z_j) d and x0 = x - z_j
// d, so one of P1, P0 is the row's own P (the fit's prob[k]) and only the
// other is formed. The
// gradient w1 x1 - w0 x0 is (w1 - w0) x + (w1 (1 - z_j) + w0 z_j) d, summed
// as a vector and a number. g[1..p] is set here.
double margins_average_switch(const Observations* o, const RegressorTerms* t, const double* b, const double* prob,
                              int j, Point* pt, double* g)
{
    const int m = o->m, p = t->p;
    std::vector<double> buffer;
    regressors_slope(t, regressors_base(o, 1, &buffer), j, pt->d.data());
    const double bd = driver_eta(b, pt->d.data(), p);
    double sum = 0.0, along = 0.0;
    for (int k = 1; k <= m; ++k) {
        const double* x = OBS_ROW(o, k);
        const double zj = regressors_base(o, k, &buffer)[j];
        const double eta = driver_eta(b, x, p);
        const bool one = zj == 1.0;
        double w_other = 0.0;
        const double P_other = margins_probability_at(one ? eta - bd : eta + bd, &w_other);
        const double P = prob[k];  // the row's own P, at eta
        const double w = P * (1.0 - P);
        const double w1 = one ? w : w_other, w0 = one ? w_other : w;
        sum += one ? P - P_other : P_other - P;
        const double dw = w1 - w0;
        for (int i = 1; i <= p; ++i) g[i] += dw * x[i];
        along += w1 * (1.0 - zj) + w0 * zj;
    }
    for (int i = 1; i <= p; ++i) g[i] = (g[i] + along * pt->d[i]) / m;
    return sum / m;
}

// The AME of a category level's change (e.slot from its reference) where
// each level's indicator is a regressor of its own and in no product: with
// x the row's regressors, x0 is x with the category's regressors at 0 and
// x1 is x0 with e's regressor at 1, so x'b changes by sums of coefficients
// only. The gradient w1 x1 - w0 x0 is (w1 - w0) x0 + w1 at e's regressor.
// g[1..p] is set here.
double margins_average_levels(const Observations* o, const RegressorTerms* t, const double* b, const Effect& e,
                              double* g)
{
    const int m = o->m, p = t->p;
    std::vector<int> own;  // the regressors of the category's levels
    for (int v : e.group) own.push_back(o->slot_regressor[static_cast<std::size_t>(v)]);
    const int level = o->slot_regressor[static_cast<std::size_t>(e.slot)];
    Doubles taken(own.size(), 0.0);  // sum (w1 - w0) x_i over the rows, i in own
    double sum = 0.0, along = 0.0;
    for (int k = 1; k <= m; ++k) {
        const double* x = OBS_ROW(o, k);
        double eta0 = driver_eta(b, x, p);
        for (int i : own) eta0 -= b[i] * x[i];
        double w0 = 0.0, w1 = 0.0;
        const double P0 = margins_probability_at(eta0, &w0);
        const double P1 = margins_probability_at(eta0 + b[level], &w1);
        sum += P1 - P0;
        const double dw = w1 - w0;
        for (int i = 1; i <= p; ++i) g[i] += dw * x[i];
        for (std::size_t r = 0; r < own.size(); ++r) taken[r] += dw * x[own[r]];
        along += w1;
    }
    for (std::size_t r = 0; r < own.size(); ++r) g[own[r]] -= taken[r];
    g[level] += along;
    for (int i = 1; i <= p; ++i) g[i] /= m;
    return sum / m;
}

// The AME of effect e and its gradient g[1..p] (set here).
double margins_average(const Observations* o, const RegressorTerms* t, const double* b, const RowSums* r,
                       const Effect& e, Point* pt, double* g)
{
    const int m = o->m, p = t->p, j = e.slot;
    for (int i = 1; i <= p; ++i) g[i] = 0.0;
    const bool fixed = regressors_slope_fixed(t, j);
    if (!e.discrete && fixed) {
        regressors_slope(t, r->mean.data(), j, pt->d.data());
        const double bd = driver_eta(b, pt->d.data(), p);
        for (int i = 1; i <= p; ++i) g[i] = (r->w * pt->d[i] + bd * r->curve[i]) / m;
        return r->w * bd / m;
    }
    if (e.discrete && fixed && e.group.size() == 1) return margins_average_switch(o, t, b, r->prob, j, pt, g);
    const bool levels_fixed = std::all_of(e.group.begin(), e.group.end(),
                                          [&](int v) { return regressors_slope_fixed(t, v); });
    if (e.discrete && t->slots != nullptr && levels_fixed) return margins_average_levels(o, t, b, e, g);
    double sum = 0.0;
    std::vector<double> buffer;
    if (e.discrete) {
        for (int k = 1; k <= m; ++k) sum += margins_at(t, b, regressors_base(o, k, &buffer), e, pt, g);
    } else {
        // The derivative at the row's own point: its regressors and the
        // fit's P are at hand.
        for (int k = 1; k <= m; ++k)
            sum += margins_slope_at(t, b, regressors_base(o, k, &buffer), OBS_ROW(o, k), r->prob[k], j, pt, g);
    }
    for (int i = 1; i <= p; ++i) g[i] /= m;
    return sum / m;
}

// The rows of the section: one per covariate of numeric data; with a
// table, one per number column and one per level but the reference of a
// category.
std::vector<Effect> margins_effects(const Observations* o, const RunSettings* s, const RegressorTerms* t,
                                    const RowSums* r)
{
    std::vector<Effect> effects;
    for (int j = 1; j <= t->n; ++j) {
        Effect e;
        e.slot = j;
        e.discrete = r->binary[j] != 0;
        e.group = {j};
        e.change = e.discrete ? "0 to 1" : "derivative";
        if (t->slots == nullptr) {
            e.name = driver_regressor_name(o, s, t->intercept + j);
            effects.push_back(e);
            continue;
        }
        const int base = o->slot_base[static_cast<std::size_t>(j)];
        e.name = o->base_names[static_cast<std::size_t>(base)];
        const std::string& level = o->slot_level[static_cast<std::size_t>(j)];
        if (!level.empty()) {
            e.discrete = true;
            e.group.clear();
            for (int k = 1; k <= t->n; ++k)
                if (o->slot_base[static_cast<std::size_t>(k)] == base) e.group.push_back(k);
            const int column = o->base_columns[static_cast<std::size_t>(base)];
            for (std::size_t c = 0; c < o->category_columns.size(); ++c)
                if (o->category_columns[c] == column)
                    e.change = "from " + o->category_levels[c][o->category_reference[c]];
            e.name += "=" + level;
        }
        effects.push_back(e);
    }
    return effects;
}

// sqrt(g'Vg).
double margins_se(const double* g, const DMatrix V, int p)
{
    // g'Vg is formed for g / 2^e, 2^e the power of two of the largest |g_i|,
    // so that an effect of a column in units of 1e-200 or 1e200 (its square
    // out of range) keeps a standard error.
    double largest = 0.0;
    for (int i = 1; i <= p; ++i) largest = std::fmax(largest, std::fabs(g[i]));
    const double power = largest > 0.0 && std::isfinite(largest) ? std::ldexp(1.0, std::ilogb(largest)) : 1.0;
    std::vector<double> h(g, g + p + 1);
    for (int i = 1; i <= p; ++i) h[static_cast<std::size_t>(i)] /= power;
    double q = 0.0;
    for (int i = 1; i <= p; ++i) q += h[static_cast<std::size_t>(i)] * driver_eta(V[i], h.data(), p);
    return power * std::sqrt(q);
}

// The widths of the name and change columns: at least 14 and 10.
struct Widths {
    int name = 14, change = 10;
};

// A p-value right-aligned in 12 columns: four decimals, "<0.0001" below,
// "nan" for NaN.
std::string margins_p(double p)
{
    char text[32];
    if (std::isnan(p)) std::snprintf(text, sizeof text, "%12s", "nan");
    else if (p < 0.0001) std::snprintf(text, sizeof text, "%12s", "<0.0001");
    else std::snprintf(text, sizeof text, "%12.4f", p);
    return text;
}

void margins_row(FILE* out, const Widths& width, const Effect& e, double effect, double se, double z)
{
    const double Z = effect / se;
    const double pvalue = course_normal_p(Z);
    std::fprintf(out, "\t%-*s %-*s %s %s %s %s %s %s\n", width.name, e.name.c_str(), width.change, e.change.c_str(),
                 course_number(effect, 12).s, course_number(se, 12).s, course_number(Z, 10).s,
                 margins_p(pvalue).c_str(),
                 course_number(effect - z * se, 12).s, course_number(effect + z * se, 12).s);
}

void margins_head(FILE* out, const Widths& width, const char* title, const std::string& level)
{
    const char* head = "\t%-*s %-*s %12s %12s %10s %12s %12s %12s\n";
    std::fprintf(out, "\n\t%s\n\n", title);
    std::fprintf(out, head, width.name, "Variable", width.change, "Change", "Effect", "Std. Err.", "Z Value",
                 "P-value", ("Lower " + level + "%").c_str(), ("Upper " + level + "%").c_str());
    std::fprintf(out, head, width.name, "---------", width.change, "------", "------", "---------", "-------",
                 "-------", "---------", "---------");
}

// The AMEs of the effects (each g set here, at the point's scale) with the
// base values at.slots set to setting in every row: one pass over the rows.
// The derivatives whose d is the same in every row share two sums, sum w
// and sum w (1 - 2P) x, made from each row's regressors and P once; the
// other effects are worked out row by row.
void margins_at_value(const Observations* o, const RegressorTerms* t, const double* b, const std::vector<Effect>& effects,
                      const AtColumn& at, const std::vector<double>& setting, Point* pt, Doubles* ame,
                      std::vector<Doubles>* g)
{
    const int m = o->m, n = t->n, p = t->p;
    ame->assign(effects.size(), 0.0);
    g->assign(effects.size(), Doubles(static_cast<std::size_t>(p) + 1, 0.0));
    std::vector<char> shared(effects.size());
    for (std::size_t e = 0; e < effects.size(); ++e)
        shared[e] = !effects[e].discrete && regressors_slope_fixed(t, effects[e].slot);
    Doubles buffer, z(static_cast<std::size_t>(n) + 1), x(static_cast<std::size_t>(p) + 1);
    Doubles curve(static_cast<std::size_t>(p) + 1, 0.0);
    double sum_w = 0.0;
    for (int k = 1; k <= m; ++k) {
        const double* base = regressors_base(o, k, &buffer);
        std::copy(base, base + n + 1, z.begin());
        for (std::size_t s = 0; s < at.slots.size(); ++s) z[static_cast<std::size_t>(at.slots[s])] = setting[s];
        regressors_make(t, z.data(), x.data());
        double w = 0.0;
        const double P = margins_probability(b, x.data(), p, &w);
        sum_w += w;
        const double c = w * (1.0 - 2.0 * P);
        for (int i = 1; i <= p; ++i) curve[static_cast<std::size_t>(i)] += c * x[static_cast<std::size_t>(i)];
        for (std::size_t e = 0; e < effects.size(); ++e)
            if (!shared[e]) (*ame)[e] += margins_at(t, b, z.data(), effects[e], pt, (*g)[e].data());
    }
    for (std::size_t e = 0; e < effects.size(); ++e) {
        Doubles& ge = (*g)[e];
        if (shared[e]) {
            regressors_slope(t, z.data(), effects[e].slot, pt->d.data());
            const double bd = driver_eta(b, pt->d.data(), p);
            (*ame)[e] = sum_w * bd;
            for (int i = 1; i <= p; ++i)
                ge[static_cast<std::size_t>(i)] = sum_w * pt->d[static_cast<std::size_t>(i)] +
                                                  bd * curve[static_cast<std::size_t>(i)];
        }
        (*ame)[e] /= m;
        for (int i = 1; i <= p; ++i) ge[static_cast<std::size_t>(i)] /= m;
    }
}

}  // namespace

DriverStatus WRITE_MARGINS(const Observations* o, const Fit* fit, const RunSettings* s)
{
    const RegressorTerms t = regressor_terms(o, s);
    const int p = t.p, n = t.n;
    const FitPoint point = fit_point(fit);
    const double* b = point.b;
    RowSums r;
    margins_row_sums(o, fit, &t, &r);
    const std::vector<Effect> effects = margins_effects(o, s, &t, &r);
    Point pt{Doubles(n + 1), Doubles(p + 1), Doubles(p + 1), Doubles(p + 1)};
    Doubles g(p + 1);
    const std::size_t rows = effects.size();
    Doubles ame(rows), ame_se(rows), mem(rows), mem_se(rows);
    Widths width;
    for (std::size_t e = 0; e < rows; ++e) {
        ame[e] = margins_average(o, &t, b, &r, effects[e], &pt, g.data());
        FIT_IN_UNITS(fit, g.data(), g.data());
        ame_se[e] = margins_se(g.data(), point.V, p);
        for (int i = 1; i <= p; ++i) g[i] = 0.0;
        mem[e] = margins_at(&t, b, r.mean.data(), effects[e], &pt, g.data());
        FIT_IN_UNITS(fit, g.data(), g.data());
        mem_se[e] = margins_se(g.data(), point.V, p);
        width.name = std::max(width.name, static_cast<int>(effects[e].name.size()));
        width.change = std::max(width.change, static_cast<int>(effects[e].change.size()));
    }

    FILE* out = nullptr;
    DriverStatus status = report_open(s, "a", &out);
    if (!status.ok) return status;
    const double z = infer_z(s);
    const std::string level = infer_level(s);
    std::fprintf(out, "\n\n\nMarginal Effects on P(choice = 1) (converged estimates; %s%% limits: effect -+ %.6f"
                      " Std. Err.%s)\n", level.c_str(), z, infer_se_words(s).c_str());
    margins_head(out, width, "Average marginal effects (AME): the mean over the rows", level);
    for (std::size_t e = 0; e < rows; ++e) margins_row(out, width, effects[e], ame[e], ame_se[e], z);
    margins_head(out, width, "Marginal effects at the means of the covariates (MEM)", level);
    const bool category = std::any_of(o->slot_level.begin(), o->slot_level.end(),
                                      [](const std::string& level) { return !level.empty(); });
    if (t.slots != nullptr && category)
        std::fputs("\t(each number covariate at its mean, each category at the shares of its levels, and the"
                   " terms made of these)\n", out);
    else if (t.slots != nullptr)
        std::fputs("\t(each covariate at its mean, and the terms made of these)\n", out);
    for (std::size_t e = 0; e < rows; ++e) margins_row(out, width, effects[e], mem[e], mem_se[e], z);
    // AT: the AMEs again with a column set to each of its values in every
    // row; the column's own effects are left out.
    for (const std::string& text : s->at) {
        AtColumn at;
        std::string why;
        infer_at_parse(o, s, text, &at, &why);  // checked when the data file was read
        std::vector<Effect> kept;
        for (const Effect& e : effects)
            if (std::find(at.slots.begin(), at.slots.end(), e.slot) == at.slots.end()) kept.push_back(e);
        Doubles at_ame;
        std::vector<Doubles> at_g;
        for (std::size_t v = 0; v < at.values.size(); ++v) {
            margins_at_value(o, &t, b, kept, at, at.settings[v], &pt, &at_ame, &at_g);
            const std::string title = "Average marginal effects (AME) at " + at.name + " = " + at.values[v] +
                                      ": the mean over the rows, each with " + at.name + " set to " + at.values[v];
            margins_head(out, width, title.c_str(), level);
            for (std::size_t e = 0; e < kept.size(); ++e) {
                FIT_IN_UNITS(fit, at_g[e].data(), at_g[e].data());
                margins_row(out, width, kept[e], at_ame[e], margins_se(at_g[e].data(), point.V, p), z);
            }
        }
    }
    return report_close(out, s);
}
