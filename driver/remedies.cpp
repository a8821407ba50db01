// Which coefficients diverge, the profile-likelihood limits of the ordinary
// fit, and the warnings of a stopped fit that Firth's fit replaces
// (remedies.h). Reads Observations, the Fit and RunSettings.
#include "driver/remedies.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "driver/converge.h"
#include "driver/likelihood.h"
#include "driver/numbers.h"
#include "driver/separation.h"
#include "driver/units.h"
#include "driver/warnings.h"

bool driver_diverges(const Fit* fit, int j)
{
    // No coefficient counts as diverging unless the separation check ran and gave an answer; an
    // unchecked or failed check reports none.
    if (!fit->separation_checked || fit->separation_failed) return false;
    const std::vector<int>& d = fit->separation.diverging;
    return std::find(d.begin(), d.end(), j) != d.end();
}

// Returns o itself when units_needed asks for no scaling; otherwise fills copy and view with the
// rescaled rows and returns view, which is valid only while the caller keeps copy and view.
const Observations* driver_scaled_rows(const Observations* o, UnitsCopy* copy, Observations* view)
{
    bool centre = false;
    if (!units_needed(o, &centre)) return o;
    units_make(o, false, copy, view);
    return view;
}

bool driver_profile_limits(const Observations* o, const Fit* fit, double* lower, double* upper, double threshold,
                           std::vector<std::string>* why)
{
    // On columns scaled by powers of two where their sizes would under- or
    // overflow the sums: the coefficients scale by the same powers, exactly,
    // and the log-likelihood does not change.
    UnitsCopy copy;
    Observations view;
    const Observations* on = driver_scaled_rows(o, &copy, &view);
    const int p = o->p;
    // Starts from the starred fit's point when there is one, else from the last estimates; each is
    // divided by its column's scale so that it matches the scaled rows.
    const double* from = fit->star != kStarNone ? fit->b_star : fit->b_new;
    std::vector<double> b(static_cast<std::size_t>(p) + 1, 0.0);
    for (int j = 1; j <= p; ++j) b[static_cast<std::size_t>(j)] = from[j] / (copy.active ? copy.scale[j] : 1.0);
    double top = fit->LL_star;
    // Without a starred point, the log-likelihood is recomputed at b on the scaled rows, so that
    // top and b belong to the same point.
    if (fit->star == kStarNone) {
        const LikelihoodModel model{on->X, on->m, p, false};
        LikelihoodPoint at;
        likelihood_at(model, b, &at);
        top = at.value;
    }
    // The limits come back in scaled units; the loop below multiplies them by the same scales
    // before copy is released.
    const bool found = profile_limits(on->X, on->m, p, b.data(), top, lower, upper, threshold, why);
    for (int j = 1; copy.active && j <= p; ++j) {
        lower[j] *= copy.scale[j];
        upper[j] *= copy.scale[j];
    }
    units_release(&copy);
    return found;
}

std::string driver_limit_text(double limit, bool odds)
{
    if (std::isnan(limit)) return "not found";
    return odds ? number_odds(std::exp(limit)).s : number_g6(limit).s;
}

std::string driver_limit_notes(const std::string& name, double lower, double upper,
                               const std::vector<std::string>& why, int j)
{
    std::string notes;
    // why holds two reasons per coefficient, lower then upper: for j = 3 they are why[6] and
    // why[7]. A missing or empty entry gives the default reason.
    const std::size_t at = 2 * static_cast<std::size_t>(j);
    const char* side[] = {"lower", "upper"};
    const double limit[] = {lower, upper};
    for (int s = 0; s < 2; ++s)
        if (std::isnan(limit[s]))
            notes += "\tThe " + std::string(side[s]) + " limit of " + name + " was not found: " +
                     (at + s < why.size() && !why[at + s].empty() ? why[at + s] : "it could not be certified") + "\n";
    return notes;
}

std::string driver_stop_warnings(const Observations* o, const RunSettings* s, Fit* fit, const std::string& message)
{
    // The separation check runs first because the warnings chosen below read its result.
    fit_check_separation(o, fit, true, false);
    std::string stop = message;
    while (!stop.empty() && stop.back() == '\n') stop.pop_back();
    std::string text = "Warning: the maximum-likelihood estimation stopped: " + stop + "\n";
    // Separation is reported only when the check answered and found some (kind above zero); a
    // check that failed gives its reason instead.
    if (fit->separation_checked && !fit->separation_failed && fit->separation.kind > 0)
        text += warnings_separation_found(o, fit, s);
    else if (fit->separation_failed)
        text += "Warning: the exact check of separation gave no answer: " + fit->separation.why + "\n";
    text += "Warning: the estimates are those of Firth's penalised fit (its section in the output file), and the"
            " save file holds its probabilities\n";
    return text;
}
