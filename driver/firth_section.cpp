// The section of Firth's penalised fit, asked for by FIRTH=Y: the
// bias-reduced estimates with their standard errors, penalised-likelihood-
// ratio limits and p-values, finite also where the data are separated; and,
// when the maximum-likelihood fit stopped, the save file of its
// probabilities. Reads Observations, the Fit's warnings and RunSettings;
// writes the output file's section (and the save file).
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "driver/classify.h"
#include "driver/infer.h"
#include "driver/numbers.h"
#include "driver/outputs.h"
#include "driver/remedies.h"
#include "driver/report.h"
#include "driver/rows.h"
#include "driver/separation.h"
#include "driver/units.h"
#include "driver/status.h"

namespace {

// A p-value with four decimals, "<0.0001" below 0.0001, "nan" for NaN.
std::string firth_p(double p)
{
    char text[32];
    if (std::isnan(p)) return "nan";
    if (p < 0.0001) return "<0.0001";
    std::snprintf(text, sizeof text, "%.4f", p);
    return text;
}

void firth_table(FILE* out, const FirthFit& f, const Observations* o, const RunSettings* s)
{
    std::fprintf(out, "\tPenalised log-likelihood: %s\n", number_g6(f.loglik_penalised).s);
    std::fprintf(out, "\tNewton steps: %d%s\n\n", f.iterations, f.converged ? "" : " (not converged)");
    std::vector<std::vector<std::string>> rows = {
        {"Variable", "Estimate", "Std. Err.", "P-value", "Lower " + infer_level(s) + "%",
         "Upper " + infer_level(s) + "%", "Odds Ratio", "OR Lower", "OR Upper"},
        {"---------", "--------", "---------", "-------", "---------", "---------", "----------", "--------",
         "--------"}};
    std::string notes;
    for (std::size_t i = 0; i < f.b.size(); ++i) {
        const std::string name = driver_regressor_name(o, s, static_cast<int>(i) + 1);
        rows.push_back({name, number_g6(f.b[i]).s, number_g6(f.se[i]).s,
                        firth_p(f.pvalue[i]) + (f.not_monotone[i] ? " *" : ""), driver_limit_text(f.lower[i], false),
                        driver_limit_text(f.upper[i], false), number_odds(std::exp(f.b[i])).s,
                        driver_limit_text(f.lower[i], true), driver_limit_text(f.upper[i], true)});
        notes += driver_limit_notes(name, f.lower[i], f.upper[i], {"", "", f.lower_why[i], f.upper_why[i]}, 1);
        if (f.not_monotone[i])
            notes += "\t* " + name + ": the penalised profile is not monotone between the estimate and 0: it crosses"
                     " the " + infer_level(s) + "% level and falls back, so the p-value (the profile at 0) and the limits (its first"
                     " crossings) disagree\n";
    }
    number_table(out, rows, {14, 12, 12, 10, 12, 12, 12, 12, 12});
    if (!notes.empty()) std::fprintf(out, "\n%s", notes.c_str());
}

// The save file of the Firth probabilities P_k at its estimates.
DriverStatus firth_save(const Observations* o, const FirthFit& f, const RunSettings* s)
{
    std::vector<double> b(f.b.size() + 1, 0.0);  // b[1..p]
    for (std::size_t i = 0; i < f.b.size(); ++i) b[i + 1] = f.b[i];
    DVector prob = VECTOR(1, o->m);
    for (int k = 1; k <= o->m; ++k) prob[k] = driver_probability(std::exp(driver_eta(b.data(), OBS_ROW(o, k), o->p)));
    FILE* save = std::fopen(output_path(kOutputSave, s).c_str(), "w");
    DriverStatus status;
    if (save == nullptr) status = driver_fail("Can't create Save File: %s\n", s->save_file.c_str());
    else driver_save_observations(save, o, prob);
    FREE_VECTOR(prob, 1, o->m);
    return save == nullptr ? status : driver_close(save, "Save File", s->save_file);
}

// The warnings, each line indented, when the section stands for the fit.
void firth_warnings(FILE* out, const std::string& warnings)
{
    std::fputs("\n\tWarnings\n", out);
    for (std::size_t at = 0; at < warnings.size();) {
        const std::size_t end = warnings.find('\n', at);
        std::fprintf(out, "\t%s\n", warnings.substr(at, end - at).c_str());
        at = end == std::string::npos ? warnings.size() : end + 1;
    }
}

}  // namespace

DriverStatus WRITE_FIRTH(const Observations* o, const Fit* fit, const RunSettings* s, bool save)
{
    FirthFit f;
    // A fit that went its course starts Firth's estimation at its estimates,
    // unless it ran off along a separation: the penalised objective may have
    // other maxima out there, and its maximum lies nearer 0.
    bool diverged = save;
    for (int j = 1; j <= o->p; ++j) diverged = diverged || driver_diverges(fit, j);
    // On columns scaled by powers of two where their sizes would under- or
    // overflow the sums: estimates, standard errors and limits scale back by
    // the same powers exactly, and ln det I(b) by the sum of their logarithms.
    UnitsCopy copy;
    Observations view;
    const Observations* on = driver_scaled_rows(o, &copy, &view);
    std::vector<double> start(static_cast<std::size_t>(o->p) + 1, 0.0);
    for (int j = 1; j <= o->p; ++j)
        start[static_cast<std::size_t>(j)] = fit->b_new[j] / (copy.active ? copy.scale[j] : 1.0);
    const bool found = firth_fit(on->X, on->m, on->p, &f, diverged ? nullptr : start.data(), infer_chi2(s));
    if (copy.active && found) {
        for (int j = 1; j <= o->p; ++j) {
            const double scale = copy.scale[j];
            const std::size_t i = static_cast<std::size_t>(j) - 1;
            f.b[i] *= scale;
            f.se[i] *= scale;
            f.lower[i] *= scale;
            f.upper[i] *= scale;
            f.loglik_penalised -= std::log(scale);
        }
    }
    units_release(&copy);
    FILE* out = nullptr;
    DriverStatus status = report_open(s, "a", &out);
    if (!status.ok) return status;
    std::fprintf(out, "\n\n\nFirth's Penalised Fit (bias-reduced estimates; %s%% limits and p-values by the penalised"
                      " likelihood ratio)%s\n\n", infer_level(s).c_str(), infer_likelihood_words(s).c_str());
    if (found) firth_table(out, f, o, s);
    else std::fprintf(out, "\tNot computed: %s\n", f.why.c_str());
    if (save && found) {
        std::fprintf(out, "\n\tNote: the maximum-likelihood fit stopped; the save file %s holds the predicted"
                     " choice probabilities of this fit (1st col.: ID, 2nd col.: Predicted Choice Prob.)\n",
                     s->save_file.c_str());
        firth_warnings(out, fit->warnings);
    }
    status = report_close(out, s);
    if (status.ok && save && !found) return driver_fail("Firth's penalised fit could not be made: %s\n", f.why.c_str());
    if (status.ok && save) status = firth_save(o, f, s);
    return status;
}
