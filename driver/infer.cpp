// Inference of the added sections: the level of the limits, the covariance
// and correlation matrices of the estimates, and linear combinations of the
// coefficients with their standard errors (sqrt(g'Vg)), Z values, p-values,
// limits and odds ratios. Every number stands on the point the added
// sections read (converge.h). Reads Observations, Fit and RunSettings;
// writes the output file's section.
#include "driver/infer.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "driver/classes.h"
#include "driver/converge.h"
#include "driver/course.h"
#include "driver/likelihood.h"
#include "driver/numbers.h"
#include "driver/program.h"
#include "driver/report.h"
#include "driver/status.h"
#include "special/special.h"

// Level exactly 95 takes driver_wald_z(); any other level goes through the inverse error function.
// For example, 90 gives sqrt(2) · erfinv(0.90) ≈ 1.41421 · 1.16309 ≈ 1.6449.
double infer_z(const RunSettings* s)
{
    if (s->level == 95.0) return driver_wald_z();
    return std::sqrt(2.0) * ERFINV(s->level / 100.0);
}

double infer_chi2(const RunSettings* s)
{
    // Level 95 takes the constant kChiSquare95. Any other level squares infer_z, so 90 gives
    // 1.6449² ≈ 2.7055. With one degree of freedom the chi-square point is the square of the
    // two-sided normal point.
    if (s->level == 95.0) return kChiSquare95;
    const double z = infer_z(s);
    return z * z;
}

std::string infer_level(const RunSettings* s)
{
    char text[32];
    // %.15g drops trailing zeros, so a level of 90.0 prints as "90" and 99.5 as "99.5". Both the
    // headings and the prediction file's column names use this form.
    std::snprintf(text, sizeof text, "%.15g", s->level);
    return text;
}

std::string infer_predict_head(const RunSettings* s)
{
    // The limit columns carry the level only when a LEVEL statement set level_given. Otherwise the
    // plain names are kept, whatever s->level holds.
    if (!s->level_given) return "id,p,lower,upper\n";
    const std::string level = infer_level(s);
    return "id,p,lower_" + level + ",upper_" + level + "\n";
}

namespace {

std::string infer_trim(const std::string& text)
{
    // Only blanks and tabs are trimmed, not other whitespace. Text made only of them gives "".
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return "";
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// The factors of a label, split at ":" and sorted, so that a product
// matches in either order.
std::vector<std::string> infer_factors(const std::string& label)
{
    std::vector<std::string> factors;
    std::size_t at = 0;
    // Each ":" closes one factor, and the text after the last colon is pushed after the loop. So
    // "a:b" gives {"a","b"}, "a" gives {"a"}, and a trailing colon leaves an empty factor.
    for (std::size_t colon; (colon = label.find(':', at)) != std::string::npos; at = colon + 1)
        factors.push_back(label.substr(at, colon - at));
    factors.push_back(label.substr(at));
    std::sort(factors.begin(), factors.end());
    return factors;
}

// On a numeric file without names, a label of column numbers ("3", "3:4",
// "3^2") as the report prints it ("Col. No. 3", "Col. No. 3:Col. No. 4",
// "Col. No. 3^2"); any other text as it is.
std::string infer_column_label(const RunSettings* s, const std::string& label)
{
    // Named files and empty labels are returned unchanged. Only an unnamed numeric file rewrites
    // column numbers.
    if (s->named || label.empty()) return label;
    // Any character other than a digit, ":" or "^" means the label is not a column reference, and
    // it is kept as written.
    for (char c : label)
        if (!std::isdigit(static_cast<unsigned char>(c)) && c != ':' && c != '^') return label;
    std::string text;
    std::size_t at = 0;
    for (std::size_t colon;; at = colon + 1) {
        colon = label.find(':', at);
        const std::string factor = label.substr(at, colon == std::string::npos ? std::string::npos : colon - at);
        // Every factor must be non-empty and start with a digit, otherwise the label is returned
        // untouched. So "3::4" and ":3" stay as typed, while "3:4^2" becomes "Col. No. 3:Col. No.
        // 4^2".
        if (factor.empty() || !std::isdigit(static_cast<unsigned char>(factor[0]))) return label;
        text += (text.empty() ? "" : ":") + std::string("Col. No. ") + factor;
        if (colon == std::string::npos) break;
    }
    return text;
}

// The regressor whose label is label (a product's factors in any order), 0
// when none is.
int infer_find(const Observations* o, const RunSettings* s, const std::string& label)
{
    // An exact match of the rewritten label is tried first over regressors 1..p. Only then are
    // sorted factor lists compared, so "b:a" finds "a:b". A single-factor label matches only
    // exactly, and the first matching regressor wins.
    const std::string wanted = infer_column_label(s, label);
    for (int j = 1; j <= o->p; ++j)
        if (driver_regressor_name(o, s, j) == wanted) return j;
    const std::vector<std::string> factors = infer_factors(wanted);
    if (factors.size() < 2) return 0;
    for (int j = 1; j <= o->p; ++j)
        if (infer_factors(driver_regressor_name(o, s, j)) == factors) return j;
    return 0;
}

// The (up to three) labels nearest to label, joined by ", ".
std::string infer_nearest(const Observations* o, const RunSettings* s, const std::string& label)
{
    // Each regressor is paired with program_distance from the label to its name. The pairs are
    // ordered by that value.
    std::vector<std::pair<std::size_t, int>> by_distance;
    for (int j = 1; j <= o->p; ++j)
        by_distance.push_back({program_distance(label, driver_regressor_name(o, s, j)), j});
    // stable_sort keeps ties in regressor order, so equal distances list lower-numbered regressors
    // first. At most three names are joined, and the result is empty when p is 0.
    std::stable_sort(by_distance.begin(), by_distance.end(),
                     [](const std::pair<std::size_t, int>& a, const std::pair<std::size_t, int>& b) {
                         return a.first < b.first;
                     });
    std::string text;
    for (std::size_t i = 0; i < by_distance.size() && i < 3; ++i)
        text += (i > 0 ? ", " : "") + driver_regressor_name(o, s, by_distance[i].second);
    return text;
}

// The terms of text with their signs: split at " + " and " - " outside
// double quotes; a sign at the very start belongs to the first term.
bool infer_split(const std::string& text, std::vector<std::pair<double, std::string>>* pieces)
{
    // A leading "+" or "-" is taken off before the scan and becomes the first term's sign. For
    // example, "-a + b" gives {(-1,"a"), (1,"b")}.
    double sign = 1.0;
    std::size_t start = 0;
    const std::string t = infer_trim(text);
    if (!t.empty() && (t[0] == '-' || t[0] == '+')) {
        sign = t[0] == '-' ? -1.0 : 1.0;
        start = 1;
    }
    bool quoted = false;
    std::string piece;
    for (std::size_t i = start; i < t.size(); ++i) {
        const char c = t[i];
        // Quotes toggle the state and are still copied into the piece. They are stripped later by
        // infer_lincom_parse, and separators between them are not split.
        if (c == '"') quoted = !quoted;
        // A separator is exactly blank, sign, blank, so "a+b" or "a -b" stays one term. The i += 2
        // plus the loop's ++i skips all three characters. "a - 2*b" gives {(1,"a"), (-1,"2*b")}.
        if (!quoted && c == ' ' && i + 2 < t.size() && (t[i + 1] == '+' || t[i + 1] == '-') && t[i + 2] == ' ') {
            pieces->push_back({sign, infer_trim(piece)});
            sign = t[i + 1] == '-' ? -1.0 : 1.0;
            piece.clear();
            i += 2;
            continue;
        }
        piece.push_back(c);
    }
    // A sign at the very end leaves its term empty.
    const bool dangling = !quoted && piece.size() >= 2 && (piece.back() == '+' || piece.back() == '-') &&
                          piece[piece.size() - 2] == ' ';
    // Since t was trimmed, a trailing " +" or " -" is still in the piece. It is cut off here, and
    // the empty term pushed next makes infer_lincom_parse report a term without a label.
    if (dangling) piece.erase(piece.size() - 2);
    pieces->push_back({sign, infer_trim(piece)});
    if (dangling) pieces->push_back({1.0, ""});
    // The pieces are filled even when a quote stays open. The caller tells that case apart only by
    // the false result.
    return !quoted;
}

}  // namespace

bool infer_lincom_parse(const Observations* o, const RunSettings* s, const std::string& text,
                        std::vector<LincomTerm>* terms, std::string* why)
{
    // Terms are cleared first. On a false return they may hold the terms read before the failing
    // one.
    terms->clear();
    std::vector<std::pair<double, std::string>> pieces;
    // Every message starts with "LINCOM=<text>: " so the user sees which statement failed.
    const std::string head = "LINCOM=" + text + ": ";
    if (!infer_split(text, &pieces)) {
        *why = head + "a double quote is not closed\n";
        return false;
    }
    for (const auto& piece : pieces) {
        std::string label = piece.second;
        double factor = 1.0;
        // [number*]label: a number before the first "*" outside quotes.
        const std::size_t star = label.find('*');
        // A term starting with a quote keeps any "*" as part of its label. Otherwise the text
        // before the first "*" is tried as a number: "0.5*age" gives factor 0.5, and "a + -2*b"
        // gives sign +1 times factor -2.
        if (!label.empty() && label[0] != '"' && star != std::string::npos) {
            const std::string number = infer_trim(label.substr(0, star));
            char* end = nullptr;
            const double value = std::strtod(number.c_str(), &end);
            // The empty check is needed because strtod on "" leaves end at the terminator, which
            // would read "*b" as factor 0. Text that is not a whole finite number, as in "a*b",
            // leaves the label whole, star included.
            if (!number.empty() && *end == '\0' && std::isfinite(value)) {
                factor = value;
                label = infer_trim(label.substr(star + 1));
            }
        }
        // Outer quotes are removed only when both ends are quotes. A lone quote character stays in
        // the label.
        if (label.size() >= 2 && label.front() == '"' && label.back() == '"') label = label.substr(1, label.size() - 2);
        if (label.empty()) {
            *why = head + "a term has no label (terms are [number*]label joined by \" + \" or \" - \", a blank on"
                          " each side of the sign)\n";
            return false;
        }
        const int j = infer_find(o, s, label);
        if (j == 0) {
            *why = head + "no coefficient is labelled \"" + label + "\"; the nearest labels: " +
                   infer_nearest(o, s, label) + " (a label that holds \" + \", \" - \" or \"*\" is written in double"
                   " quotes)\n";
            return false;
        }
        // A regressor named again adds its signed factor to its earlier term. "a + a - 0.5*a"
        // gives one term with factor 1.5, and a sum of 0 is still kept as a term.
        auto same = std::find_if(terms->begin(), terms->end(), [j](const LincomTerm& term) { return term.j == j; });
        if (same != terms->end()) same->factor += piece.first * factor;
        else terms->push_back({j, piece.first * factor});
    }
    return true;
}

namespace {

std::string infer_lower(std::string text)
{
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// The covariates (indices into base_names) of a term written with names,
// "a:b", "a^2", "a:b^2", sorted, one once per power; empty when a factor is
// no covariate's name.
std::vector<int> infer_term_bases(const Observations* o, const std::string& term)
{
    std::vector<int> bases;
    std::size_t at = 0;
    for (;;) {
        const std::size_t colon = term.find(':', at);
        std::string factor = infer_trim(term.substr(at, colon == std::string::npos ? std::string::npos : colon - at));
        int power = 1;
        const std::size_t caret = factor.find('^');
        if (caret != std::string::npos) {
            char* end = nullptr;
            const std::string exponent = factor.substr(caret + 1);
            const long k = std::strtol(exponent.c_str(), &end, 10);
            // The exponent must be a whole number from 1 to 16. "a^", "a^x" or "a^0" make the
            // whole term unknown and return empty.
            if (exponent.empty() || *end != '\0' || k < 1 || k > 16) return {};
            power = static_cast<int>(k);
            factor = infer_trim(factor.substr(0, caret));
        }
        std::size_t j = 0;
        while (j < o->base_names.size() && infer_lower(o->base_names[j]) != infer_lower(factor)) ++j;
        if (j == o->base_names.size()) return {};
        // A power repeats the covariate's index, so "a:b^2" with a at 0 and b at 1 gives {0,1,1}.
        // Sorting then makes the factor order irrelevant.
        for (int k = 0; k < power; ++k) bases.push_back(static_cast<int>(j));
        if (colon == std::string::npos) break;
        at = colon + 1;
    }
    std::sort(bases.begin(), bases.end());
    return bases;
}

}  // namespace

bool infer_test_regressors(const Observations* o, const std::string& item, std::vector<int>* regressors)
{
    // With no regressor slots, neither term nor label lookup is tried and the item is refused.
    if (o->regressor_slots.empty()) return false;
    std::string term = infer_trim(item);
    // The size > 2 test keeps "[]" from being read as an empty bracketed name.
    const bool bracket = term.size() > 2 && term.front() == '[' && term.back() == ']';
    if (bracket) term = term.substr(1, term.size() - 2);
    if (bracket || term.find_first_of(":^") != std::string::npos) {
        const std::vector<int> bases = infer_term_bases(o, term);
        if (!bases.empty()) {
            std::size_t found = 0;
            // Regressor 0 is skipped. Each regressor's slots are mapped to their covariates,
            // sorted, and compared with the term's list, so several regressors can match one term.
            // Each match is appended.
            for (std::size_t i = 1; i < o->regressor_slots.size(); ++i) {
                std::vector<int> of;
                for (int v : o->regressor_slots[i]) of.push_back(o->slot_base[static_cast<std::size_t>(v)]);
                std::sort(of.begin(), of.end());
                if (of != bases) continue;
                regressors->push_back(static_cast<int>(i));
                ++found;
            }
            if (found > 0) return true;
        }
        // A bracketed item that matches no term is refused outright. An unbracketed "a:b" or "a^2"
        // falls through to the label match below.
        if (bracket) return false;
    }
    // A regressor's label, a product's factors in either order.
    const std::vector<std::string> factors = infer_factors(term);
    // Only the first regressor whose label equals the item, or whose factors match when there are
    // at least two, is appended.
    for (std::size_t i = 1; i < o->labels.size(); ++i)
        if (o->labels[i] == term || (factors.size() > 1 && infer_factors(o->labels[i]) == factors)) {
            regressors->push_back(static_cast<int>(i));
            return true;
        }
    return false;
}

DriverStatus CHECK_LINCOMS(const Observations* o, const RunSettings* s)
{
    for (const std::string& text : s->lincoms) {
        std::vector<LincomTerm> terms;
        std::string why;
        // The message goes through "%s", so a "%" in the user's text is printed, not read as a
        // format. The first failing statement ends the check.
        if (!infer_lincom_parse(o, s, text, &terms, &why)) return driver_fail("%s", why.c_str());
    }
    return {};
}

bool infer_at_parse(const Observations* o, const RunSettings* s, const std::string& text, AtColumn* at,
                    std::string* why)
{
    *at = AtColumn{};
    std::string ref = text;
    std::vector<std::string> listed;
    bool list = false;
    const std::size_t open = text.find('(');
    if (open != std::string::npos) {
        // A "(" anywhere makes the value a list, and the text must then end with ")".
        if (text.back() != ')') {
            *why = "AT=" + text + ": the list of values is not closed by \")\"\n";
            return false;
        }
        list = true;
        ref = text.substr(0, open);
        std::string item;
        const std::string inside = text.substr(open + 1, text.size() - open - 2);
        // The loop runs to i == size so that the last item is flushed. For example, "age( 30, 40
        // )" gives ref "age" and items {"30","40"}. "age()" or "age(1,,2)" leave an empty item and
        // are refused.
        for (std::size_t i = 0; i <= inside.size(); ++i) {
            if (i < inside.size() && inside[i] != ',') {
                item += inside[i];
                continue;
            }
            while (!item.empty() && std::isspace(static_cast<unsigned char>(item.back()))) item.pop_back();
            std::size_t first = 0;
            while (first < item.size() && std::isspace(static_cast<unsigned char>(item[first]))) ++first;
            listed.push_back(item.substr(first));
            item.clear();
        }
        for (const std::string& v : listed)
            if (v.empty()) {
                *why = "AT=" + text + ": the list holds an empty value\n";
                return false;
            }
    }
    while (!ref.empty() && std::isspace(static_cast<unsigned char>(ref.back()))) ref.pop_back();
    const auto lower = [](std::string w) {
        for (char& c : w) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return w;
    };
    // An all-digit reference can name a covariate by its column number.
    const bool number = !ref.empty() && std::all_of(ref.begin(), ref.end(), [](char c) { return c >= '0' && c <= '9'; });
    std::string covariates;
    bool category = false;
    std::vector<std::string> levels;
    if (o->regressor_slots.empty()) {
        // A numeric file: the covariates are the COV columns, by number.
        at->base = 0;
        // On a numeric file the covariates are COV's columns 1..n_cov. base becomes the position
        // in that list of the first column equal to ref, and that position is also the only slot.
        // A name never matches here.
        for (int j = 1; j <= s->n_cov; ++j) {
            covariates += (j > 1 ? ", " : "") + std::to_string(s->cov[j]);
            if (number && std::to_string(s->cov[j]) == ref && at->base == 0) at->base = j;
        }
        if (at->base != 0) {
            at->name = "Col. No. " + ref;
            at->slots = {at->base};
        }
    } else {
        // The value -1 marks "not found" because 0 is a valid index into base_names. If several
        // covariates match by name or column, the last one wins.
        at->base = -1;
        for (std::size_t b = 0; b < o->base_names.size(); ++b) {
            covariates += (b > 0 ? ", " : "") + o->base_names[b];
            if (lower(o->base_names[b]) == lower(ref) || (number && std::to_string(o->base_columns[b]) == ref))
                at->base = static_cast<int>(b);
        }
        if (at->base >= 0) {
            at->name = o->base_names[static_cast<std::size_t>(at->base)];
            // All slots from 1 on that belong to the covariate are collected. The covariate is a
            // category if any slot carries a level or its column appears among the category
            // columns.
            for (std::size_t v = 1; v < o->slot_base.size(); ++v)
                if (o->slot_base[v] == at->base) {
                    at->slots.push_back(static_cast<int>(v));
                    category = category || !o->slot_level[v].empty();
                }
            const int column = o->base_columns[static_cast<std::size_t>(at->base)];
            for (std::size_t c = 0; c < o->category_columns.size(); ++c)
                if (o->category_columns[c] == column) {
                    category = true;
                    levels = o->category_levels[c];
                }
        }
    }
    // This covers both a reference that matches no covariate and a covariate that has no slots.
    if (at->slots.empty()) {
        *why = "AT names " + ref + ", which is no covariate of COV (its covariates: " + covariates + ")\n";
        return false;
    }
    // A number column has no levels to default to, so its values must be listed. Each value must
    // parse wholly as a finite number and gives a one-value setting.
    if (!category) {
        if (!list) {
            *why = "AT=" + text + ": " + at->name + " is a number column: list its values, as AT=" + ref +
                   "(v1,v2,...)\n";
            return false;
        }
        for (const std::string& v : listed) {
            char* end = nullptr;
            const double value = std::strtod(v.c_str(), &end);
            if (*end != '\0' || !std::isfinite(value)) {
                *why = "AT=" + text + ": \"" + v + "\" is not a number\n";
                return false;
            }
            at->settings.push_back({value});
            at->values.push_back(v);
        }
        return true;
    }
    // Without a list, a category takes all its levels in the stored order. Levels are compared
    // case-sensitively, unlike covariate names.
    if (!list) listed = levels;
    for (const std::string& v : listed) {
        if (std::find(levels.begin(), levels.end(), v) == levels.end()) {
            std::string all;
            for (std::size_t l = 0; l < levels.size(); ++l) all += (l > 0 ? ", " : "") + levels[l];
            *why = "AT=" + text + ": \"" + v + "\" is no level of " + at->name + " among the rows used (its levels: " +
                   all + ")\n";
            return false;
        }
        std::vector<double> setting;
        // Each slot gets 1 where its level equals the value and 0 otherwise. With slots for levels
        // "b" and "c", value "c" gives {0,1}, and a level that no slot carries gives {0,0}.
        for (int slot : at->slots) setting.push_back(o->slot_level[static_cast<std::size_t>(slot)] == v ? 1.0 : 0.0);
        at->settings.push_back(setting);
        at->values.push_back(v);
    }
    return true;
}

DriverStatus CHECK_AT(const Observations* o, const RunSettings* s)
{
    for (const std::string& text : s->at) {
        AtColumn at;
        std::string why;
        // As with LINCOM, the first AT statement that fails stops the run, and its message is
        // passed through "%s".
        if (!infer_at_parse(o, s, text, &at, &why)) return driver_fail("%s", why.c_str());
    }
    return {};
}

namespace {

// The point the section stands on, as its headings say it.
const char* infer_point_words(const Fit* fit)
{
    return fit->star == kStarConverged ? "converged estimates" : "final coefficients";
}

void infer_vcov(FILE* out, const Observations* o, const Fit* fit, const RunSettings* s)
{
    const int p = fit->p;
    const FitPoint point = fit_point(fit);
    const DMatrix V = point.V;
    // se_robust 2 means clustered, any other non-zero value means robust, and 0 means the
    // information inverse alone. Only the heading depends on it here; the entries come from
    // point.V.
    if (s->se_robust == 2)
        std::fprintf(out, "\n\n\nCovariance Matrix of the Estimates (%s; clustered by %s: the sandwich V B V times"
                          " G/(G - 1), V the inverse of the information matrix, B the sum over the %d groups of the"
                          " products of their score sums)\n\n",
                     infer_point_words(fit), s->cluster_ref.c_str(), o->clusters);
    else if (s->se_robust)
        std::fprintf(out, "\n\n\nCovariance Matrix of the Estimates (%s; robust: the sandwich V B V times n/(n - 1), V"
                          " the inverse of the information matrix, B the sum of the rows' score products)\n\n",
                     infer_point_words(fit));
    else
        std::fprintf(out, "\n\n\nCovariance Matrix of the Estimates (%s; the inverse of the information matrix)\n\n",
                     infer_point_words(fit));
    // The first two rows of each table are the names and their dashes. The first column is 14 wide
    // and each of the p others is 12 wide.
    std::vector<std::vector<std::string>> cov(2), cor(2);
    std::vector<int> width(static_cast<std::size_t>(p) + 1, 12);
    width[0] = 14;
    for (auto* rows : {&cov, &cor}) {
        (*rows)[0].push_back("Variable");
        (*rows)[1].push_back("---------");
        for (int j = 1; j <= p; ++j) {
            const std::string name = driver_regressor_name(o, s, j);
            (*rows)[0].push_back(name);
            (*rows)[1].push_back(std::string(name.size(), '-'));
        }
    }
    for (int i = 1; i <= p; ++i) {
        std::vector<std::string> a = {driver_regressor_name(o, s, i)}, r = a;
        for (int j = 1; j <= p; ++j) {
            const double c = FIT_COV(fit, V, i, j);
            a.push_back(number_g6(c).s);
            // Free of the units where no centred intercept is involved.
            const bool plain = fit->shift.empty() || (i != 1 && j != 1);
            // With a shift, any entry involving regressor 1 uses the FIT_COV value over the FIT_SD
            // product, so the correlation matches the printed covariance. The diagonal gives 1
            // either way.
            r.push_back(number_g6(plain ? V[i][j] / std::sqrt(V[i][i] * V[j][j])
                                        : c / (FIT_SD(fit, V, i) * FIT_SD(fit, V, j))).s);
        }
        cov.push_back(a);
        cor.push_back(r);
    }
    number_table(out, cov, width);
    std::fprintf(out, "\n\n\nCorrelation Matrix of the Estimates%s\n\n",
                 s->se_robust == 2 ? " (clustered)" : s->se_robust ? " (robust)" : "");
    number_table(out, cor, width);
}

void infer_lincoms(FILE* out, const Observations* o, const Fit* fit, const RunSettings* s)
{
    const int p = fit->p;
    const FitPoint point = fit_point(fit);
    const double z = infer_z(s);
    const std::string level = infer_level(s);
    std::fprintf(out, "\n\n\nLinear Combinations of the Coefficients (%s; %s%% limits: estimate -+ %.6f Std. Err.%s)"
                      "\n\n", infer_point_words(fit), level.c_str(), z, infer_se_words(s).c_str());
    std::vector<std::vector<std::string>> rows = {
        {"Combination", "Estimate", "Std. Err.", "Z Value", "P-value", "Lower " + level + "%", "Upper " + level + "%",
         "Odds Ratio", "OR Lower", "OR Upper"},
        {"-----------", "--------", "---------", "-------", "-------", "---------", "---------", "----------",
         "--------", "--------"}};
    // g is indexed 1..p like V, and slot 0 is unused. It is refilled for each statement.
    std::vector<double> g(static_cast<std::size_t>(p) + 1);
    for (const std::string& text : s->lincoms) {
        std::vector<LincomTerm> terms;
        std::string why;
        infer_lincom_parse(o, s, text, &terms, &why);  // checked when the data file was read
        std::fill(g.begin(), g.end(), 0.0);
        double estimate = 0.0;
        for (const LincomTerm& term : terms) {
            // Plain assignment is enough because infer_lincom_parse already merged repeated
            // regressors into one term.
            g[static_cast<std::size_t>(term.j)] = term.factor;
            estimate += term.factor * point.b[term.j];
        }
        // g is moved in place into V's units and columns, as the row scores are in infer_robust,
        // before g'Vg is summed.
        FIT_IN_UNITS(fit, g.data(), g.data());
        double variance = 0.0;
        for (int i = 1; i <= p; ++i)
            for (int j = 1; j <= p; ++j) variance += g[static_cast<std::size_t>(i)] * point.V[i][j] *
                                                     g[static_cast<std::size_t>(j)];
        // For example, estimate 0.8 with se 0.4 gives Z = 2.0, 95% limits 0.8 ∓ 1.96·0.4 = 0.016
        // and 1.584, and an odds ratio of exp(0.8) ≈ 2.2255.
        const double se = std::sqrt(variance);
        const double Z = estimate / se;
        const double lower = estimate - z * se, upper = estimate + z * se;
        char zt[40], pt[40];
        // A NaN Z, for example from a zero or negative variance, is printed as "nan" rather than
        // by "%.4f".
        if (std::isnan(Z)) std::snprintf(zt, sizeof zt, "nan");
        else std::snprintf(zt, sizeof zt, "%.4f", Z);
        const double pvalue = course_normal_p(Z);
        // Small p-values are shown as "<0.0001" instead of being rounded to 0.0000.
        if (std::isnan(pvalue)) std::snprintf(pt, sizeof pt, "nan");
        else if (pvalue < 0.0001) std::snprintf(pt, sizeof pt, "<0.0001");
        else std::snprintf(pt, sizeof pt, "%.4f", pvalue);
        // The odds-ratio limits are exp of the coefficient-scale limits, so they are not symmetric
        // about the odds ratio.
        rows.push_back({text, number_g6(estimate).s, number_g6(se).s, zt, pt, number_g6(lower).s, number_g6(upper).s,
                        number_odds(std::exp(estimate)).s, number_odds(std::exp(lower)).s,
                        number_odds(std::exp(upper)).s});
    }
    number_table(out, rows, {14, 12, 12, 10, 10, 12, 12, 12, 12, 12});
}

}  // namespace

DriverStatus WRITE_INFERENCE(const Observations* o, const Fit* fit, const RunSettings* s)
{
    FILE* out = nullptr;
    // Append mode puts these sections after what the report already holds. A failed open is
    // returned before anything is written.
    DriverStatus status = report_open(s, "a", &out);
    if (!status.ok) return status;
    // The covariance and correlation matrices always come before the linear combinations. The
    // close's status is the result.
    if (s->vcov) infer_vcov(out, o, fit, s);
    if (!s->lincoms.empty()) infer_lincoms(out, o, fit, s);
    return report_close(out, s);
}

void infer_robust(const Observations* o, Fit* fit)
{
    const int p = fit->p, m = fit->m;
    const FitPoint point = fit_point(fit);
    const double* prob = point.prob;
    const DMatrix V = point.V;
    // B is p×p, row-major and 0-based, while V is 1-based. sk sums the scores of the current unit:
    // one row, or one group under clustering.
    std::vector<double> B(static_cast<std::size_t>(p) * p, 0.0), sk(static_cast<std::size_t>(p));
    std::vector<double> score(static_cast<std::size_t>(p) + 1), in_units(static_cast<std::size_t>(p) + 1);
    // SE=CLUSTER: the rows taken group by group (a counting sort of their
    // groups), the scores summed within each group, each group's sum then a
    // unit of B.
    const bool clustered = !o->cluster.empty();
    const int units = clustered ? o->clusters : m;
    std::vector<int> order;
    if (clustered) {
        // This is a counting sort. Counts land in start[id+1], and the prefix sums give each
        // group's first position, so group ids must lie in 0..clusters-1. For example, ids
        // {1,0,1,0} for rows 1..4 give start {0,2,4} and order {2,4,1,3}.
        std::vector<int> start(static_cast<std::size_t>(units) + 1, 0);
        for (int k = 1; k <= m; ++k) ++start[static_cast<std::size_t>(o->cluster[static_cast<std::size_t>(k)]) + 1];
        for (int g = 0; g < units; ++g) start[static_cast<std::size_t>(g) + 1] += start[static_cast<std::size_t>(g)];
        order.resize(static_cast<std::size_t>(m));
        for (int k = 1; k <= m; ++k)
            order[static_cast<std::size_t>(start[static_cast<std::size_t>(o->cluster[static_cast<std::size_t>(k)])]++)] = k;
    }
    // Only the lower triangle, j ≤ i, of s s' is accumulated. The upper half is copied from it
    // after the loop.
    auto add = [&](const double* s) {
        for (int i = 0; i < p; ++i) {
            const double si = s[i];
            double* row = &B[static_cast<std::size_t>(i) * p];
            for (int j = 0; j <= i; ++j) row[j] += si * s[j];
        }
    };
    for (int r = 1; r <= m; ++r) {
        const int k = clustered ? order[static_cast<std::size_t>(r - 1)] : r;
        const double* x = OBS_ROW(o, k);
        // The residual is y - P, with the outcome taken as 1 or 0 and P the fitted probability at
        // the point.
        const double res = (OBS_Y(o, k) ? 1.0 : 0.0) - prob[k];
        // The row's score in the units and columns of V (FIT_IN_UNITS).
        for (int i = 1; i <= p; ++i) score[static_cast<std::size_t>(i)] = res * x[i];
        FIT_IN_UNITS(fit, score.data(), in_units.data());
        for (int i = 0; i < p; ++i) sk[static_cast<std::size_t>(i)] += in_units[static_cast<std::size_t>(i) + 1];
        // A unit ends after every row when unclustered. When clustered, it ends when the next row
        // in group order (order[r], r being 1-based) is in another group, or at the last row. Then
        // the sum enters B and is reset.
        const bool last = !clustered || r == m ||
                          o->cluster[static_cast<std::size_t>(order[static_cast<std::size_t>(r)])] !=
                              o->cluster[static_cast<std::size_t>(k)];
        if (!last) continue;
        add(sk.data());
        std::fill(sk.begin(), sk.end(), 0.0);
    }
    for (int i = 0; i < p; ++i)
        for (int j = i + 1; j < p; ++j) B[static_cast<std::size_t>(i) * p + j] = B[static_cast<std::size_t>(j) * p + i];
    // VB, then (VB)V, times m / (m - 1).
    std::vector<double> VB(static_cast<std::size_t>(p) * p, 0.0);
    // VB = V·B is summed in i-l-j order, with V read 1-based and B read 0-based.
    for (int i = 1; i <= p; ++i)
        for (int l = 1; l <= p; ++l) {
            const double v = V[i][l];
            const double* b = &B[static_cast<std::size_t>(l - 1) * p];
            double* out = &VB[static_cast<std::size_t>(i - 1) * p];
            for (int j = 0; j < p; ++j) out[j] += v * b[j];
        }
    // With a single unit the scale is NaN, so every entry of V_robust is NaN rather than the
    // result of dividing by zero.
    const double scale = units > 1 ? static_cast<double>(units) / (units - 1) : NAN;
    fit->V_robust = MATRIX(1, p, 1, p);
    for (int i = 1; i <= p; ++i)
        for (int j = 1; j <= p; ++j) {
            double sum = 0.0;
            // Each entry of (VB)V is summed over l and multiplied by units/(units - 1).
            for (int l = 1; l <= p; ++l) sum += VB[static_cast<std::size_t>(i - 1) * p + l - 1] * V[l][j];
            fit->V_robust[i][j] = sum * scale;
        }
}

std::string infer_se_words(const RunSettings* s)
{
    // The cluster reference is named in the text. The factor is G/(G - 1) here and n/(n - 1) for
    // SE=ROBUST.
    if (s->se_robust == 2)
        return "; standard errors clustered by " + s->cluster_ref + ": sandwich, times G/(G - 1)";
    return s->se_robust ? "; robust standard errors: sandwich, times n/(n - 1)" : "";
}

std::string infer_likelihood_words(const RunSettings* s)
{
    // This is for sections that stay on the likelihood. It states which SE option does not apply,
    // and is "" when neither is set.
    if (s->se_robust == 2) return " (likelihood-based: SE=CLUSTER does not apply)";
    return s->se_robust ? " (likelihood-based: SE=ROBUST does not apply)" : "";
}
