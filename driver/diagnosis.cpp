// The exact check of separation in a run (warnings.h): when it is made,
// and the data-file lines of the rows it names. Reads Observations, the
// Fit's probabilities and counts; writes the Fit's
// separation report.
#include <string>

#include "driver/certificate.h"
#include "driver/separation.h"
#include "driver/warnings.h"

namespace {

// Up to this many rows the check is always made: its cost is then a few
// per cent of the fit at most (a sample of the rows settles clean data).
constexpr int kAlwaysCheckedRows = 100000;
// Above that, a fitted probability this close to 0 or 1 is a sign of
// separation worth the check.
constexpr double kNearlyCertain = 1e-6;

SeparationCheck g_when = SeparationCheck::kAsUsual;

// Does the fit show a sign of separation: a probability within
// kNearlyCertain of 0 or 1, or every row classified right?
bool diagnosis_sign(const Observations* o, const Fit* fit)
{
    for (int k = 1; k <= o->m; ++k)
        if (fit->prob[k] < kNearlyCertain || fit->prob[k] > 1.0 - kNearlyCertain) return true;
    const Classification* c = &fit->counts;
    return c->c12 == 0 && c->c21 == 0;
}

}  // namespace

void fit_check_separation(const Observations* o, Fit* fit, bool stopped, bool covariate_sign)
{
    fit->separation_checked = false;
    fit->separation_failed = false;
    fit->separation = SeparationReport{};
    // A converged fit has counted the choices as it classified the rows.
    int n1 = fit->n1;
    if (stopped) {
        n1 = 0;
        for (int k = 1; k <= o->m; ++k) n1 += OBS_Y(o, k) ? 1 : 0;
    }
    if (n1 == 0 || n1 == o->m) return;  // one choice only: said by its own warning
    if (g_when == SeparationCheck::kNever) return;
    if (g_when == SeparationCheck::kAsUsual && !stopped && o->m > kAlwaysCheckedRows && !covariate_sign &&
        !diagnosis_sign(o, fit))
        return;
    fit->separation_checked = true;
    // A converged fit can prove the rows free of separation in one pass.
    if (!stopped && separation_excluded(o, fit)) return;
    fit->separation_failed = !separation_detect(o->X, o->m, o->p, &fit->separation);
}

void fit_check_separation_when(SeparationCheck when)
{
    g_when = when;
}

int driver_data_line(const Observations* o, int k)
{
    if (!o->lines.empty()) return o->lines[static_cast<std::size_t>(k)];
    if (o->selected == nullptr) return k;
    for (int line = 1, seen = 0; line <= o->rows; ++line)
        if (o->selected[line] != 0 && ++seen == k) return line;
    return k;
}
