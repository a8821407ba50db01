// Data files read as tables (HEADER, NAMES or MISSING given): the table is
// read by READ_CSV, the column references of the statements are resolved to
// columns (numbers or names), rows with a missing cell in a used column are
// left out and counted, categories become one 0/1 regressor per level but
// the reference, a text choice counts as 1 at its named level, and the
// observations are built with the regressors' names. Reads RunSettings;
// writes Observations.
#include "driver/table.h"

#include <algorithm>
#include <cctype>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unordered_map>
#include <vector>

#include "driver/infer.h"
#include "driver/program.h"
#include "driver/status.h"
#include "textio/textio.h"

namespace {

// A category may have at most this many levels (more is an ID column given
// by mistake).
constexpr int kMostLevels = 100;
// A COV item of more parts joined by "*" than this makes more than
// kMostRegressors terms (2^14 - 1 = 16383).
constexpr std::size_t kMostStarParts = 13;
// Lines named in the note on rows left out.
constexpr int kFirstLines = 3;

// A category covariate: its column, its levels among the rows used (sorted:
// numbers by value, texts by bytes) and the index of the reference level.
struct Category {
    int column = 0;
    std::string reference;  // the level named in CAT, or empty
    std::vector<std::string> levels;
    std::size_t reference_at = 0;
    // code_level[k]: the index in levels of the column's text level k (its
    // cells' code k, CsvColumn), -1 where levels lacks it; made by
    // table_code_levels once the levels are known.
    std::vector<int> code_level;
};

// One factor of a term: a column, raised to a power (a number column), or
// one of its levels (a category, index into categories + 1).
struct Factor {
    int column = 0;
    int power = 1;
    int category = 0;
};

// A term of COV: the product of its factors; a category factor makes one
// regressor per level but its reference (for several, per combination).
struct Term {
    std::vector<Factor> factors;
    // Per regressor of the term, the level chosen for each category factor
    // (table_choices_of), made once the levels are known.
    std::vector<std::vector<std::size_t>> choices;
};

// The statements' columns resolved against the table.
struct Design {
    int id = 0;  // 0: the row's number among the data rows
    int choice = 0;
    std::string choice_level;  // empty: a choice of 1 counts as 1
    std::vector<Term> terms;   // the covariates' terms, in COV order, each once
    std::vector<Category> categories;
    int select = 0;            // 0: all rows
    std::string select_text;
    std::vector<std::string> names;  // names[c], c = 1..cols: the column's name as shown
    int cluster = 0;                 // SE=CLUSTER: the column of the groups; 0: none
    int weight = 0;                  // WEIGHT: the column of the frequency weights; 0: none
};

std::string lower_case(std::string text)
{
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

bool whole_number(const std::string& text)
{
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// "name (column c)" of column c.
std::string column_text(const Design& d, int c)
{
    return d.names[static_cast<std::size_t>(c)] + " (column " + std::to_string(c) + ")";
}

// The shortest text that reads back to v.
std::string table_number_text(double v)
{
    // A whole number (an ID, a coded level) is its digits.
    if (v == std::trunc(v) && std::fabs(v) < 1e15) return std::to_string(static_cast<long long>(v));
    char text[32];
    for (int digits = 1; digits <= 17; ++digits) {
        std::snprintf(text, sizeof text, "%.*g", digits, v);
        if (std::strtod(text, nullptr) == v) break;
    }
    return text;
}

std::string table_join(const std::vector<std::string>& items)
{
    std::string text;
    for (std::size_t i = 0; i < items.size(); ++i) text += (i > 0 ? ", " : "") + items[i];
    return text;
}

// The cell text of row i, column c of the table: a level's text, or the
// number as the shortest text that reads back to it.
std::string cell_text(const CsvTable& t, int i, int c)
{
    const CsvColumn& column = t.column[static_cast<std::size_t>(c)];
    if (!column.code.empty() && column.code[static_cast<std::size_t>(i)] > 0)
        return column.levels[static_cast<std::size_t>(column.code[static_cast<std::size_t>(i)] - 1)];
    return table_number_text(t.values[i][c]);
}

bool cell_missing(const CsvTable& t, int i, int c)
{
    const CsvColumn& column = t.column[static_cast<std::size_t>(c)];
    if (!column.code.empty()) return column.code[static_cast<std::size_t>(i)] == -1;
    return std::isnan(t.values[i][c]);
}

bool cell_is_text(const CsvTable& t, int i, int c)
{
    const CsvColumn& column = t.column[static_cast<std::size_t>(c)];
    return !column.code.empty() && column.code[static_cast<std::size_t>(i)] > 0;
}

// The index in the category's levels of row i's cell (a missing cell is
// not asked about), or -1 for a level it lacks.
int level_index(const CsvTable& t, const Category& category, int i)
{
    const CsvColumn& column = t.column[static_cast<std::size_t>(category.column)];
    if (!column.code.empty() && column.code[static_cast<std::size_t>(i)] > 0)
        return category.code_level[static_cast<std::size_t>(column.code[static_cast<std::size_t>(i)])];
    const auto at = std::find(category.levels.begin(), category.levels.end(),
                              table_number_text(t.values[i][category.column]));
    return at == category.levels.end() ? -1 : static_cast<int>(at - category.levels.begin());
}

// Each category's code_level, from the table's text levels of its column.
void table_code_levels(const CsvTable& t, std::vector<Category>* categories)
{
    for (Category& category : *categories) {
        const CsvColumn& column = t.column[static_cast<std::size_t>(category.column)];
        category.code_level.assign(column.levels.size() + 1, -1);
        for (std::size_t k = 0; k < column.levels.size(); ++k) {
            const auto at = std::find(category.levels.begin(), category.levels.end(), column.levels[k]);
            if (at != category.levels.end()) category.code_level[k + 1] = static_cast<int>(at - category.levels.begin());
        }
    }
}

// The column names as shown: the header's, NAMES', or "Col. No. c"; an empty
// header name is named by its number.
DriverStatus table_names(const RunSettings* s, const CsvTable& t, Design* d)
{
    d->names.assign(static_cast<std::size_t>(t.cols) + 1, "");
    if (!s->names.empty() && static_cast<int>(s->names.size()) != t.cols)
        return driver_fail("NAMES gives %d names, but %s has %d columns\n", static_cast<int>(s->names.size()),
                           s->data_file.c_str(), t.cols);
    for (int c = 1; c <= t.cols; ++c) {
        std::string name = s->header ? t.column[static_cast<std::size_t>(c)].name
                                     : !s->names.empty() ? s->names[static_cast<std::size_t>(c - 1)] : "";
        d->names[static_cast<std::size_t>(c)] = name.empty() ? "Col. No. " + std::to_string(c) : name;
    }
    return {};
}

// How far a name is from the reference, without regard to case: its edit
// distance, or one more than the distance to its nearest piece of the
// reference's length ("klass" is near "passengerClass").
std::size_t table_nearness(const std::string& ref, const std::string& name)
{
    const std::string a = lower_case(ref), b = lower_case(name);
    std::size_t near = program_distance(a, b);
    for (std::size_t at = 0; at + a.size() <= b.size(); ++at)
        near = std::min(near, program_distance(a, b.substr(at, a.size())) + 1);
    return near;
}

// The column a reference names: a whole number is a column number, any
// other text a name compared without regard to case. what names the
// statement in messages.
DriverStatus table_column(const RunSettings* s, const Design& d, const std::string& ref, const char* what, int* c)
{
    const int cols = static_cast<int>(d.names.size()) - 1;
    int named = 0;
    for (int k = 1; k <= cols && s->named; ++k)
        if (lower_case(d.names[static_cast<std::size_t>(k)]) == lower_case(ref)) named = k;
    if (whole_number(ref)) {
        const long number = ref.size() > 9 ? 0 : std::strtol(ref.c_str(), nullptr, 10);
        if (number < 1 || number > cols)
            return driver_fail("%s column %s is outside the data file's columns 1..%d\n", what, ref.c_str(), cols);
        if (named != 0 && named != number)
            return driver_fail("%s names \"%s\", which is column %ld by number but the name of column %d: write the"
                               " name of the column you mean\n", what, ref.c_str(), number, named);
        *c = static_cast<int>(number);
        return {};
    }
    if (named != 0) {
        *c = named;
        return {};
    }
    std::string list;
    std::size_t best = 1;
    for (int k = 1; k <= cols; ++k) {
        list += (k > 1 ? ", " : "") + d.names[static_cast<std::size_t>(k)];
        if (table_nearness(ref, d.names[static_cast<std::size_t>(k)]) < table_nearness(ref, d.names[best]))
            best = static_cast<std::size_t>(k);
    }
    return driver_fail("%s names the column \"%s\", which %s does not have; did you mean %s? Its columns: %s\n", what,
                       ref.c_str(), s->data_file.c_str(), d.names[best].c_str(), list.c_str());
}

// The hint that follows a stop of the table reader.
std::string table_read_hint(const RunSettings* s, const CsvError& error)
{
    if (error.line == 0) return "";
    std::string hint = "Hint: look at line " + std::to_string(error.line) + " of " + s->data_file;
    if (error.column != 0) hint += ", column " + std::to_string(error.column);
    if (!error.text.empty()) hint += ", which holds \"" + error.text + "\"";
    return hint + " (the header is line 1, as an editor counts lines)\n";
}

// How the statements ask a table to be read: HEADER, the missing cells and
// codes of MISSING.
CsvOptions table_options(const RunSettings* s)
{
    CsvOptions options;
    options.header = s->header != 0;
    options.missing = true;
    options.codes = s->missing;
    return options;
}

// s->data_file read as a table; a stop carries the reader's message and a
// hint.
DriverStatus table_read(const RunSettings* s, const CsvOptions& options, CsvTable* t)
{
    CsvError error;
    if (READ_CSV(s->data_file.c_str(), &options, t, &error)) return {};
    DriverStatus status = driver_fail("%s", error.message.c_str());
    status.hint = table_read_hint(s, error);
    return status;
}

// Does the design hold the term already (the same columns and powers)?
bool table_has_term(const Design& d, const Term& term)
{
    auto key = [](const Term& t) {
        std::vector<std::pair<int, int>> k;
        for (const Factor& f : t.factors) k.emplace_back(f.column, f.power);
        std::sort(k.begin(), k.end());
        return k;
    };
    for (const Term& other : d.terms)
        if (key(other) == key(term)) return true;
    return false;
}

// The terms of one COV item, as formulas write them: "age" a column,
// "age^2" a power, "age:male" a product, "age*male" the columns and their
// product ("a*b*c": a, b, c, a:b, a:c, b:c, a:b:c). A term already in the
// list is not added again.
DriverStatus table_terms(const RunSettings* s, Design* d, const std::string& item)
{
    std::vector<std::vector<Factor>> parts;  // the parts joined by "*"
    std::size_t from = 0;
    while (from <= item.size()) {
        std::size_t star = item.find('*', from);
        if (star == std::string::npos) star = item.size();
        std::vector<Factor> factors;
        std::size_t at = from;
        while (at <= star) {
            std::size_t colon = item.find(':', at);
            if (colon == std::string::npos || colon > star) colon = star;
            std::string ref = item.substr(at, colon - at);
            Factor f;
            const std::size_t caret = ref.find('^');
            if (caret != std::string::npos) {
                const std::string power = ref.substr(caret + 1);
                if (!whole_number(power) || power.size() > 1 || power == "0")
                    return driver_fail("Bad power in COV: %s (a whole number from 1 to 9 after \"^\")\n", item.c_str());
                f.power = power[0] - '0';
                ref = ref.substr(0, caret);
            }
            while (!ref.empty() && (ref.back() == ' ' || ref.back() == '\t')) ref.pop_back();
            ref.erase(0, ref.find_first_not_of(" \t") == std::string::npos ? ref.size() : ref.find_first_not_of(" \t"));
            if (ref.empty()) return driver_fail("Bad numeric item for COV\n");
            DriverStatus status = table_column(s, *d, ref, "Covariate", &f.column);
            if (!status.ok) return status;
            factors.push_back(f);
            at = colon + 1;
        }
        parts.push_back(factors);
        from = star + 1;
    }
    // Every non-empty set of the parts, smaller sets first, each in the
    // order of its parts: 2^n - 1 terms, bounded before one is made (so that
    // no mask below is wider than its parts).
    const std::size_t n = parts.size();
    if (n > kMostStarParts)
        return driver_fail("The COV item %s joins %d parts by \"*\": that makes %.0f terms, more than %d"
                           " regressors; join by \":\" the products that are wanted\n", item.c_str(),
                           static_cast<int>(n), std::ldexp(1.0, static_cast<int>(n)) - 1.0, kMostRegressors);
    const unsigned sets = 1u << n;
    for (std::size_t size = 1; size <= n; ++size)
        for (unsigned mask = 1; mask < sets; ++mask) {
            if (static_cast<std::size_t>(__builtin_popcount(mask)) != size) continue;
            Term term;
            for (std::size_t k = 0; k < n; ++k)
                if (mask & (1u << k)) term.factors.insert(term.factors.end(), parts[k].begin(), parts[k].end());
            if (!table_has_term(*d, term)) d->terms.push_back(term);
        }
    return {};
}

// The category of CAT (index into d.categories) at column c, the last that
// names it, or -1.
int table_category_at(const Design& d, int c)
{
    int at = -1;
    for (std::size_t k = 0; k < d.categories.size(); ++k)
        if (d.categories[k].column == c) at = static_cast<int>(k);
    return at;
}

// The statements' references resolved: ID, choice, covariates (with the
// categories of CAT), selection.
DriverStatus table_design(const RunSettings* s, const CsvTable& t, Design* d, bool predicting = false)
{
    DriverStatus status = table_names(s, t, d);
    auto resolve = [&](const std::string& ref, const char* what, int* c) {
        if (status.ok) status = table_column(s, *d, ref, what, c);
    };
    const auto number = [](int c) { return std::to_string(c); };
    if (!s->named || !s->id_ref.empty()) resolve(s->named ? s->id_ref : number(s->id_col), "ID", &d->id);
    // The rows to predict hold a choice column when they are validated (VALIDATE=Y).
    if (!predicting || s->validate) resolve(s->named ? s->choice_ref : number(s->choice_col), "Choice", &d->choice);
    d->choice_level = s->choice_level;
    for (int j = 1; j <= s->n_cov && status.ok; ++j) {
        const bool written = s->named || s->terms;
        status = table_terms(s, d, written ? s->cov_refs[static_cast<std::size_t>(j - 1)] : number(s->cov[j]));
    }
    if (!s->cluster_ref.empty() && !predicting) resolve(s->cluster_ref, "SE=CLUSTER", &d->cluster);
    if (s->weight && !predicting) resolve(s->weight_ref, "WEIGHT", &d->weight);
    if (s->select && !predicting) {
        resolve(s->named ? s->select_ref : number(s->select_col), "Selection", &d->select);
        d->select_text = s->named ? s->select_text : number(s->select_value);
    }
    for (const std::string& item : s->categories) {
        Category category;
        const std::size_t open = item.find('(');
        std::string ref = item;
        if (open != std::string::npos && item.back() == ')') {
            ref = item.substr(0, open);
            while (!ref.empty() && (ref.back() == ' ' || ref.back() == '\t')) ref.pop_back();
            category.reference = item.substr(open + 1, item.size() - open - 2);
        }
        resolve(ref, "Category", &category.column);
        d->categories.push_back(category);
    }
    for (Term& term : d->terms)
        for (Factor& f : term.factors) {
            f.category = table_category_at(*d, f.column) + 1;
            if (status.ok && f.category != 0 && f.power != 1)
                status = driver_fail("COV raises %s to a power, but it is a category\n",
                                     d->names[static_cast<std::size_t>(f.column)].c_str());
        }
    return status;
}

// The columns the analysis uses, each once.
std::vector<int> table_used(const Design& d)
{
    std::vector<int> used;
    for (const Term& term : d.terms)
        for (const Factor& f : term.factors) used.push_back(f.column);
    used.push_back(d.choice);
    if (d.id != 0) used.push_back(d.id);
    if (d.select != 0) used.push_back(d.select);
    if (d.cluster != 0) used.push_back(d.cluster);
    if (d.weight != 0) used.push_back(d.weight);
    std::sort(used.begin(), used.end());
    used.erase(std::unique(used.begin(), used.end()), used.end());
    return used;
}

// Is row i selected? A text cell is compared as text; a number is
// truncated toward zero and compared with the value read as an integer.
bool table_selected(const CsvTable& t, const Design& d, int i)
{
    if (d.select == 0) return true;
    if (cell_is_text(t, i, d.select)) return cell_text(t, i, d.select) == d.select_text;
    char* end = nullptr;
    const long value = std::strtol(d.select_text.c_str(), &end, 10);
    if (end == d.select_text.c_str() || *end != '\0') return false;
    return std::trunc(t.values[i][d.select]) == static_cast<double>(value);
}

// The data-file stop at row i, column c, with its hint on standard error.
DriverStatus table_stop(const RunSettings* s, const CsvTable& t, const Design& d, int i, int c, const std::string& why,
                        const std::string& todo)
{
    DriverStatus status = driver_fail("Line %d of %s, %s: %s\n", t.line_of(i), s->data_file.c_str(),
                                      column_text(d, c).c_str(), why.c_str());
    status.hint = "Hint: " + todo + "\n";
    return status;
}

// The first column of a number factor that holds text in row i, or 0.
int table_text_column(const CsvTable& t, const Design& d, int i)
{
    for (const Term& term : d.terms)
        for (const Factor& f : term.factors)
            if (f.category == 0 && cell_is_text(t, i, f.column)) return f.column;
    return 0;
}

// The rows that take part, in file order, after the checks of every used
// cell; *left_out counts the selected rows left out for a missing cell and
// *first_lines holds the lines of the first few.
DriverStatus table_rows(const RunSettings* s, const CsvTable& t, const Design& d, std::vector<int>* kept,
                        int* left_out, std::vector<int>* first_lines)
{
    const std::vector<int> used = table_used(d);
    for (int i = 1; i <= t.rows; ++i) {
        int missing = 0;
        for (int c : used)
            if (cell_missing(t, i, c) && missing == 0) missing = c;
        if (missing != 0 && s->missing_stop)
            return table_stop(s, t, d, i, missing, "the cell is missing",
                              "MISSING=STOP; makes a missing cell a stop; without it, rows with a missing cell in a"
                              " used column are left out");
        if (missing != 0 && (d.select == 0 || missing == d.select || table_selected(t, d, i))) {
            if (++*left_out <= kFirstLines) first_lines->push_back(t.line_of(i));
            continue;
        }
        if (missing != 0 || !table_selected(t, d, i)) continue;
        // The first faulty number factor in the order of the terms.
        for (const Term& term : d.terms)
            for (const Factor& f : term.factors) {
                const int c = f.column;
                if (f.category == 0 && cell_is_text(t, i, c))
                    return table_stop(s, t, d, i, c, "\"" + cell_text(t, i, c) + "\" is text, not a number",
                                      "a column of text enters the model as a category: add CAT=" +
                                          d.names[static_cast<std::size_t>(c)] + "; to the program file");
                if (f.category == 0 && !std::isfinite(t.values[i][c]))
                    return table_stop(s, t, d, i, c, "the value is not a finite number", "write a number there");
            }
        kept->push_back(i);
    }
    return {};
}

// The levels of each category among the rows kept, sorted (numbers by
// value, texts by bytes), and the index of its reference level.
DriverStatus table_levels(const CsvTable& t, Design* d, const std::vector<int>& kept)
{
    for (Category& category : d->categories) {
        // The column's text levels are known to the reader: only which of
        // them the rows kept hold is looked for.
        const CsvColumn& column = t.column[static_cast<std::size_t>(category.column)];
        std::vector<char> held(column.levels.size() + 1, 0);
        std::vector<double> numbers;
        for (int i : kept) {
            // A missing cell (possible in a CAT column the model does not
            // use) is no level: a NaN would print "nan" and upset the sort.
            if (cell_missing(t, i, category.column)) continue;
            if (cell_is_text(t, i, category.column)) held[static_cast<std::size_t>(column.code[static_cast<std::size_t>(i)])] = 1;
            else numbers.push_back(t.values[i][category.column]);
        }
        std::vector<std::string> texts;
        for (std::size_t k = 1; k < held.size(); ++k)
            if (held[k]) texts.push_back(column.levels[k - 1]);
        std::sort(numbers.begin(), numbers.end());
        numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
        std::sort(texts.begin(), texts.end());
        category.levels.clear();
        for (double v : numbers) category.levels.push_back(table_number_text(v));
        for (const std::string& text : texts) category.levels.push_back(text);
        const std::string name = d->names[static_cast<std::size_t>(category.column)];
        const int count = static_cast<int>(category.levels.size());
        if (count > kMostLevels)
            return driver_fail("The category %s has %d levels among the rows used, more than %d: is it an ID"
                               " column?\n", name.c_str(), count, kMostLevels);
        bool in_model = false;
        for (const Term& term : d->terms)
            for (const Factor& f : term.factors) in_model = in_model || f.column == category.column;
        if (in_model && count < 2)
            return driver_fail("The category %s has one level (%s) among the rows used: it cannot tell rows"
                               " apart; drop it from COV\n", name.c_str(), count == 1 ? category.levels[0].c_str() : "");
        category.reference_at = 0;
        if (category.reference.empty()) continue;
        const auto at = std::find(category.levels.begin(), category.levels.end(), category.reference);
        if (at == category.levels.end())
            return driver_fail("CAT names the reference level \"%s\" of %s, which no row used holds; its levels: %s\n",
                               category.reference.c_str(), name.c_str(), table_join(category.levels).c_str());
        category.reference_at = static_cast<std::size_t>(at - category.levels.begin());
    }
    return {};
}

// Row i's choice: 1 or 0 at the named level, else the value as it stands
// (1 counts as 1). A text choice needs its level.
DriverStatus table_choices(const RunSettings* s, const CsvTable& t, const Design& d, const std::vector<int>& kept,
                           std::vector<double>* y)
{
    const CsvColumn& column = t.column[static_cast<std::size_t>(d.choice)];
    for (int i : kept) {
        if (!d.choice_level.empty()) {
            y->push_back(cell_text(t, i, d.choice) == d.choice_level ? 1.0 : 0.0);
            continue;
        }
        if (cell_is_text(t, i, d.choice)) {
            const std::string name = d.names[static_cast<std::size_t>(d.choice)];
            DriverStatus status = driver_fail("The choice column %s holds text (%s): name the level that counts as"
                                              " 1, as in CH=%s(%s);\n", column_text(d, d.choice).c_str(),
                                              table_join(column.levels).c_str(), name.c_str(),
                                              column.levels.back().c_str());
            status.hint = "Hint: line " + std::to_string(t.line_of(i)) + " of " + s->data_file + " holds \"" +
                          cell_text(t, i, d.choice) + "\" in the choice column\n";
            return status;
        }
        y->push_back(t.values[i][d.choice]);
    }
    if (!d.choice_level.empty() && std::find(y->begin(), y->end(), 1.0) == y->end() &&
        std::find(column.levels.begin(), column.levels.end(), d.choice_level) == column.levels.end())
        return driver_fail("CH names the level \"%s\", which the choice column %s does not hold; its levels: %s\n",
                           d.choice_level.c_str(), column_text(d, d.choice).c_str(), table_join(column.levels).c_str());
    return {};
}

// The regressors of a term: for each, the level index chosen for each of
// its category factors (in factor order); one empty choice when it has
// none. Every combination of levels but the references, the first factor's
// levels changing slowest.
std::vector<std::vector<std::size_t>> table_choices_of(const Design& d, const Term& term)
{
    std::vector<std::vector<std::size_t>> sets = {{}};
    for (const Factor& f : term.factors) {
        if (f.category == 0) continue;
        const Category& category = d.categories[static_cast<std::size_t>(f.category - 1)];
        std::vector<std::vector<std::size_t>> longer;
        for (const std::vector<std::size_t>& set : sets)
            for (std::size_t l = 0; l < category.levels.size(); ++l) {
                if (l == category.reference_at) continue;
                longer.push_back(set);
                longer.back().push_back(l);
            }
        sets = longer;
    }
    return sets;
}

// The regressors' labels: "Intercept", then per term and level choice its
// factors joined by ":": a column's name, "name^k", or "name=level".
std::vector<std::string> table_labels(const RunSettings* s, const Design& d)
{
    std::vector<std::string> labels = {""};
    if (s->intercept) labels.push_back("Intercept");
    for (const Term& term : d.terms)
        for (const std::vector<std::size_t>& choice : term.choices) {
            std::string label;
            std::size_t next = 0;
            for (const Factor& f : term.factors) {
                const std::string& name = d.names[static_cast<std::size_t>(f.column)];
                if (!label.empty()) label += ":";
                if (f.category != 0)
                    label += name + "=" + d.categories[static_cast<std::size_t>(f.category - 1)].levels[choice[next++]];
                else
                    label += f.power == 1 ? name : name + "^" + std::to_string(f.power);
            }
            labels.push_back(label);
        }
    return labels;
}

// The covariates as the data hold them, each column of the terms once, and
// the regressors (numbered as the labels) that involve each; their base
// values (a number column's value, or a category's indicator of each level
// but the reference) and each regressor as the product of base values.
void table_bases(const RunSettings* s, const Design& d, Observations* o)
{
    std::vector<int> columns;
    int regressor = s->intercept ? 1 : 0;
    for (const Term& term : d.terms) {
        const std::size_t count = term.choices.size();
        for (const Factor& f : term.factors) {
            auto at = std::find(columns.begin(), columns.end(), f.column);
            if (at == columns.end()) {
                columns.push_back(f.column);
                o->base_names.push_back(d.names[static_cast<std::size_t>(f.column)]);
                o->base_columns.push_back(f.column);
                o->base_regressors.emplace_back();
                at = columns.end() - 1;
            }
            std::vector<int>& involved = o->base_regressors[static_cast<std::size_t>(at - columns.begin())];
            for (std::size_t r = 1; r <= count; ++r)
                if (involved.empty() || involved.back() < regressor + static_cast<int>(r))
                    involved.push_back(regressor + static_cast<int>(r));
        }
        regressor += static_cast<int>(count);
    }
    // Base values: first_slot[j] is the first of covariate j's.
    std::vector<int> first_slot;
    o->slot_base.assign(1, -1);
    o->slot_level.assign(1, "");
    for (std::size_t j = 0; j < columns.size(); ++j) {
        first_slot.push_back(static_cast<int>(o->slot_base.size()));
        const int k = table_category_at(d, columns[j]);
        const Category* category = k < 0 ? nullptr : &d.categories[static_cast<std::size_t>(k)];
        for (std::size_t l = 0; l < (category ? category->levels.size() : 1); ++l) {
            if (category && l == category->reference_at) continue;
            o->slot_base.push_back(static_cast<int>(j));
            o->slot_level.push_back(category ? category->levels[l] : "");
        }
    }
    o->regressor_slots.assign(1, {});
    if (s->intercept) o->regressor_slots.emplace_back();
    for (const Term& term : d.terms)
        for (const std::vector<std::size_t>& choice : term.choices) {
            std::vector<int> slots;
            std::size_t next = 0;
            for (const Factor& f : term.factors) {
                const std::size_t j = static_cast<std::size_t>(std::find(columns.begin(), columns.end(), f.column) -
                                                               columns.begin());
                if (f.category == 0) {
                    slots.insert(slots.end(), static_cast<std::size_t>(f.power), first_slot[j]);
                    continue;
                }
                // The levels but the reference, in order, are the slots from first_slot[j].
                const std::size_t level = choice[next++];
                const std::size_t reference = d.categories[static_cast<std::size_t>(f.category - 1)].reference_at;
                slots.push_back(first_slot[j] + static_cast<int>(level) - (level > reference ? 1 : 0));
            }
            o->regressor_slots.push_back(slots);
        }
    const std::size_t n = o->slot_base.size() - 1;
    o->slot_regressor.assign(n + 1, 0);
    for (std::size_t i = 1; i < o->regressor_slots.size(); ++i)
        if (o->regressor_slots[i].size() == 1) o->slot_regressor[static_cast<std::size_t>(o->regressor_slots[i][0])] =
            static_cast<int>(i);
    for (const Category& category : d.categories) {
        o->category_columns.push_back(category.column);
        o->category_levels.push_back(category.levels);
        o->category_reference.push_back(category.reference_at);
    }
}

// Row i's base values (table_bases) at v[1..n].
void table_slot_values(const CsvTable& t, const Observations* o, int i, double* v)
{
    const int n = static_cast<int>(o->slot_base.size()) - 1;
    std::string text;  // the cell of the category at column text_of
    int text_of = 0;
    for (int slot = 1; slot <= n; ++slot) {
        const int c = o->base_columns[static_cast<std::size_t>(o->slot_base[static_cast<std::size_t>(slot)])];
        const std::string& level = o->slot_level[static_cast<std::size_t>(slot)];
        if (level.empty()) {
            v[slot] = t.values[i][c];
            continue;
        }
        if (text_of != c) text = cell_text(t, i, c);
        text_of = c;
        v[slot] = text == level ? 1.0 : 0.0;
    }
}

// Observation row k from data row i: ID, regressors, choice. A power is a
// product of the value with itself, in order. Returns the first regressor
// (1..p) whose product over- or underflowed: its factors are finite and
// none is 0, but it is not finite, or below the least normal double in
// size; 0 when none did.
int table_row(const RunSettings* s, const CsvTable& t, const Design& d, int i, double choice, double* row)
{
    int at = 1, out_of_range = 0;
    row[at++] = d.id == 0 ? i : cell_is_text(t, i, d.id) ? 0.0 : t.values[i][d.id];
    if (s->intercept) row[at++] = 1.0;
    for (const Term& term : d.terms)
        for (const std::vector<std::size_t>& chosen : term.choices) {
            double value = 1.0;
            bool first = true, product = false, zero = false;
            std::size_t next = 0;
            for (const Factor& f : term.factors) {
                const int c = f.column;
                double factor;
                if (f.category != 0) {
                    const Category& category = d.categories[static_cast<std::size_t>(f.category - 1)];
                    factor = level_index(t, category, i) == static_cast<int>(chosen[next++]) ? 1.0 : 0.0;
                } else {
                    factor = t.values[i][c];
                    for (int k = 2; k <= f.power; ++k) factor = factor * t.values[i][c];
                    product = product || f.power > 1;
                }
                zero = zero || (f.category != 0 ? factor == 0.0 : t.values[i][c] == 0.0);
                product = product || !first;
                value = first ? factor : value * factor;
                first = false;
            }
            const bool lost = !std::isfinite(value) || (value == 0.0 ? !zero : std::fabs(value) < DBL_MIN);
            if (product && lost && out_of_range == 0) out_of_range = at - 1;
            row[at++] = value;
        }
    row[at] = choice;
    return out_of_range;
}

}  // namespace

DriverStatus driver_regressor_count(double p, int m)
{
    if (p > kMostRegressors)
        return driver_fail("The model has %.0f regressors, more than %d: drop covariates or terms from COV\n", p,
                           kMostRegressors);
    if (m > 0 && p > m)
        return driver_fail("The model has %.0f regressors, more than the %d rows used: its estimates cannot all be"
                           " determined; drop covariates or terms from COV\n", p, m);
    return {};
}

namespace {

// Regressors of the terms: p = the intercept and, per term, the product of
// (levels - 1) over its category factors; counted without making them.
DriverStatus table_count(const RunSettings* s, const Design& d, int m)
{
    double p = s->intercept;
    for (const Term& term : d.terms) {
        double count = 1.0;
        for (const Factor& f : term.factors)
            if (f.category != 0)
                count *= static_cast<double>(d.categories[static_cast<std::size_t>(f.category - 1)].levels.size()) - 1;
        p += count;
    }
    return driver_regressor_count(p, m);
}

// The observations of the rows kept: the matrix, the IDs (as text when the
// ID column holds text), the labels.
DriverStatus table_observations(const RunSettings* s, const CsvTable& t, const Design& d, const std::vector<int>& kept,
                                const std::vector<double>& y, Observations* o)
{
    *o = Observations{};
    o->labels = table_labels(s, d);
    o->p = static_cast<int>(o->labels.size()) - 1;
    table_bases(s, d, o);
    o->m = static_cast<int>(kept.size());
    o->intercept = s->intercept;
    o->rows = t.rows;
    o->cols = t.cols;
    o->X = MATRIX(1, o->m, 1, o->p + 2);
    o->block_rows = o->m;
    o->block_cols = o->p + 2;
    const bool text_ids = d.id != 0 && !t.column[static_cast<std::size_t>(d.id)].code.empty();
    if (text_ids) o->ids.push_back("");
    o->lines.assign(1, 0);
    std::unordered_map<std::string, int> groups;
    if (d.cluster != 0) o->cluster.assign(1, -1);
    const std::size_t n = o->slot_base.size() - 1;
    const bool gathered = std::find(o->slot_regressor.begin() + 1, o->slot_regressor.end(), 0) == o->slot_regressor.end();
    if (s->margins && !gathered) o->slot_values.assign(static_cast<std::size_t>(o->m) * n + 1, 0.0);
    for (int k = 1; k <= o->m; ++k) {
        const int i = kept[static_cast<std::size_t>(k - 1)];
        if (const int j = table_row(s, t, d, i, y[static_cast<std::size_t>(k - 1)], o->X[k]))
            return driver_fail("The term %s is %s to be formed in line %d of %s: rescale its columns\n",
                               o->labels[static_cast<std::size_t>(j)].c_str(),
                               std::fabs(o->X[k][j + 1]) < 1.0 ? "too small (below 2.2e-308)"
                                                               : "too large (beyond 1.8e308)",
                               t.line_of(i), s->data_file.c_str());
        if (text_ids) o->ids.push_back(cell_text(t, i, d.id));
        if (d.cluster != 0) {
            // The groups numbered in the order of their first row.
            const std::string key = (cell_is_text(t, i, d.cluster) ? "t" : "n") + cell_text(t, i, d.cluster);
            const auto found = groups.emplace(key, static_cast<int>(groups.size()));
            o->cluster.push_back(found.first->second);
        }
        o->lines.push_back(t.line_of(i));
        if (d.weight != 0) {
            if (o->weights.empty()) o->weights.push_back(0.0);
            const double w = cell_is_text(t, i, d.weight) ? -1.0 : t.values[i][d.weight];
            if (!driver_whole_weight(w))
                return driver_fail("WEIGHT in line %d of %s is %s: a frequency weight is a whole number, 0 or more\n",
                                   t.line_of(i), s->data_file.c_str(), cell_text(t, i, d.weight).c_str());
            o->weights.push_back(w);
        }
        if (!o->slot_values.empty()) table_slot_values(t, o, i, &o->slot_values[static_cast<std::size_t>(k - 1) * n]);
        const double id = std::trunc(o->X[k][1]);
        if (!text_ids && !(id >= -2147483648.0 && id <= 2147483647.0))
            return driver_fail("ID in line %d of %s is outside the int range\n", t.line_of(i), s->data_file.c_str());
    }
    o->clusters = static_cast<int>(groups.size());
    if (d.cluster != 0 && o->clusters < 2)
        return driver_fail("SE=CLUSTER: %s holds one value in every row used; clustered standard errors need two"
                           " groups or more\n", column_text(d, d.cluster).c_str());
    return {};
}

// The description of the columns for the output file and the notes that
// follow the count of the rows used.
void table_describe(const Design& d, int left_out, const std::vector<int>& first_lines, Observations* o)
{
    o->id_text = d.id == 0 ? "the row's number among the data rows" : column_text(d, d.id);
    o->choice_text = column_text(d, d.choice) + (d.choice_level.empty() ? "" : ", 1 where it is " + d.choice_level);
    std::vector<std::string> regressors(o->labels.begin() + 1, o->labels.end());
    o->covariates_text = table_join(regressors);
    if (d.select != 0)
        o->select_text = d.names[static_cast<std::size_t>(d.select)] + " has a value " + d.select_text;
    o->notes.clear();
    if (left_out > 0) {
        std::string lines;
        for (std::size_t k = 0; k < first_lines.size(); ++k) lines += (k > 0 ? ", " : "") + std::to_string(first_lines[k]);
        o->notes += "\tRows left out for a missing cell: " + std::to_string(left_out) + " (the first: line" +
                    (first_lines.size() > 1 ? "s " : " ") + lines + ")\n";
    }
    std::string references;
    std::vector<int> named;
    for (const Term& term : d.terms)
        for (const Factor& f : term.factors) {
            if (f.category == 0 || std::find(named.begin(), named.end(), f.category) != named.end()) continue;
            named.push_back(f.category);
            const Category& category = d.categories[static_cast<std::size_t>(f.category - 1)];
            references += (references.empty() ? "" : ", ") + d.names[static_cast<std::size_t>(category.column)] + "=" +
                          category.levels[category.reference_at];
        }
    if (!references.empty()) o->notes += "\tReference levels: " + references + "\n";
}

// Every item of every TEST statement must name a covariate, by name or by
// column number.
DriverStatus table_tests(const RunSettings* s, const Observations* o)
{
    for (const std::string& value : s->tests) {
        if (value == "EACH" || value == "each") continue;
        for (const std::string& item : program_items(value)) {
            std::vector<int> regressors;
            if (!table_test_regressors(o, item, &regressors) && item.find_first_of(":^=[") != std::string::npos)
                return driver_fail("TEST names %s, which is no covariate, term or coefficient label of the model"
                                   " (its covariates: %s; its labels: %s)\n", item.c_str(),
                                   table_join(o->base_names).c_str(),
                                   table_join(std::vector<std::string>(o->labels.begin() + 1, o->labels.end())).c_str());
            if (regressors.empty())
                return driver_fail("TEST names %s, which is no covariate of COV (its covariates: %s)\n", item.c_str(),
                                   table_join(o->base_names).c_str());
        }
    }
    return {};
}

// The prediction data file's layout against the data file's: with NAMES
// and one column fewer than names, the choice column is left out (ps->names
// drops its name); without names, the columns are the data file's (cols,
// 0 when not yet known).
DriverStatus table_prediction_layout(const RunSettings* s, RunSettings* ps, const CsvTable& t, int cols)
{
    if (!s->header && !s->names.empty() && t.cols + 1 == static_cast<int>(s->names.size())) {
        std::size_t choice = s->names.size();
        for (std::size_t k = 0; k < s->names.size(); ++k)
            if (lower_case(s->names[k]) == lower_case(s->choice_ref) || std::to_string(k + 1) == s->choice_ref)
                choice = k;
        if (choice < s->names.size()) ps->names.erase(ps->names.begin() + static_cast<std::ptrdiff_t>(choice));
    }
    if (!s->named && cols != 0 && t.cols != cols)
        return driver_fail("%s has %d columns, where the data file %s has %d: without names, the rows to predict"
                           " are read by column number, laid out like the data file\n", ps->data_file.c_str(), t.cols,
                           s->data_file.c_str(), cols);
    return {};
}

// Every number covariate of the prediction data file holds numbers (or
// missing cells).
DriverStatus table_prediction_cells(const RunSettings* ps, const CsvTable& t, const Design& d)
{
    for (int i = 1; i <= t.rows; ++i)
        if (const int c = table_text_column(t, d, i))
            return table_stop(ps, t, d, i, c, "\"" + cell_text(t, i, c) + "\" is text, not a number",
                              "the rows to predict hold numbers where the data file does, and the categories of CAT"
                              " as text or numbers");
    return {};
}

// Can row i be predicted? Not with a missing cell or a value that is not a
// finite number in a covariate (counted in missing), nor with a category
// level the fit has not seen (counted in unseen; the first is described).
bool table_prediction_usable(const CsvTable& t, const Design& d, int i, PredictionCounts* counts)
{
    for (const Term& term : d.terms)
        for (const Factor& f : term.factors)
            if (cell_missing(t, i, f.column) || (f.category == 0 && !std::isfinite(t.values[i][f.column]))) {
                ++counts->missing;
                return false;
            }
    for (const Term& term : d.terms)
        for (const Factor& f : term.factors) {
            if (f.category == 0) continue;
            if (level_index(t, d.categories[static_cast<std::size_t>(f.category - 1)], i) >= 0) continue;
            if (counts->unseen++ == 0)
                counts->first_unseen = d.names[static_cast<std::size_t>(f.column)] + "=" + cell_text(t, i, f.column) +
                                       " in line " + std::to_string(t.line_of(i));
            return false;
        }
    return true;
}

// Each row to predict, with the fit's category levels, handed to each.
void table_prediction_each(const RunSettings* ps, const CsvTable& t, const Observations* o, Design* d,
                           const PredictionRow& each, PredictionCounts* counts)
{
    for (std::size_t c = 0; c < d->categories.size() && c < o->category_levels.size(); ++c) {
        d->categories[c].levels = o->category_levels[c];
        d->categories[c].reference_at = o->category_reference[c];
    }
    for (Term& term : d->terms) term.choices = table_choices_of(*d, term);
    table_code_levels(t, &d->categories);
    std::vector<double> row(static_cast<std::size_t>(o->p) + 3);
    std::string id;
    for (int i = 1; i <= t.rows; ++i) {
        id = d->id == 0 ? std::to_string(i) : cell_missing(t, i, d->id) ? "NA" : cell_text(t, i, d->id);
        if (!table_prediction_usable(t, *d, i, counts)) {
            each(id, nullptr);
            continue;
        }
        // With a choice column (VALIDATE=Y), x[p + 1] is the row's choice:
        // 1 or 0 at the named level, else the number; NaN when it is missing.
        double choice = 0.0;
        if (d->choice != 0 && cell_missing(t, i, d->choice)) choice = std::nan("");
        else if (d->choice != 0 && !d->choice_level.empty())
            choice = cell_text(t, i, d->choice) == d->choice_level ? 1.0 : 0.0;
        else if (d->choice != 0) choice = cell_is_text(t, i, d->choice) ? std::nan("") : t.values[i][d->choice];
        table_row(ps, t, *d, i, choice, row.data());
        each(id, row.data() + 1);  // x[1..p] = row[2..p + 1], x[p + 1] the choice
    }
}

}  // namespace

bool table_test_regressors(const Observations* o, const std::string& item, std::vector<int>* regressors)
{
    for (std::size_t j = 0; j < o->base_names.size(); ++j) {
        const bool by_name = lower_case(o->base_names[j]) == lower_case(item);
        const bool by_number = whole_number(item) && std::to_string(o->base_columns[j]) == item;
        if (!by_name && !by_number) continue;
        regressors->insert(regressors->end(), o->base_regressors[j].begin(), o->base_regressors[j].end());
        return true;
    }
    // "[name]", a term ("a:b", "a^2") or a regressor's label (infer.h).
    return infer_test_regressors(o, item, regressors);
}

DriverStatus table_prepare(const RunSettings* s, Observations* o)
{
    CsvOptions options = table_options(s);
    options.expect_rows = (s->given & kGivenNro) != 0 ? s->rows : 0;
    options.expect_cols = (s->given & kGivenNco) != 0 ? s->cols : 0;
    CsvTable t;
    DriverStatus status = table_read(s, options, &t);
    if (!status.ok) return status;
    Design d;
    std::vector<int> kept, first_lines;
    std::vector<double> y;
    int left_out = 0;
    status = table_design(s, t, &d);
    if (status.ok) status = table_rows(s, t, d, &kept, &left_out, &first_lines);
    if (status.ok && kept.empty())
        status = s->select != 0 && left_out == 0
                     ? driver_fail("No observation has the value %s in %s\n", d.select_text.c_str(),
                                   column_text(d, d.select).c_str())
                     : driver_fail("Every row of %s has a missing cell in a column the analysis uses\n",
                                   s->data_file.c_str());
    if (status.ok) status = table_levels(t, &d, kept);
    if (status.ok) status = table_count(s, d, static_cast<int>(kept.size()));
    if (status.ok) {
        for (Term& term : d.terms) term.choices = table_choices_of(d, term);
        table_code_levels(t, &d.categories);
    }
    if (status.ok) status = table_choices(s, t, d, kept, &y);
    if (status.ok) status = table_observations(s, t, d, kept, y, o);
    if (status.ok) table_describe(d, left_out, first_lines, o);
    if (status.ok) status = table_tests(s, o);
    FREE_CSV(&t);
    return status;
}

namespace {

// Do the statements name columns the data file has? A look at its names
// and first row; false also when it cannot be read (the data file's own
// reading then says why).
bool table_data_names_fit(const RunSettings* s)
{
    CsvOptions options = table_options(s);
    options.most_rows = 1;
    CsvTable t;
    if (!table_read(s, options, &t).ok) return false;
    Design d;
    const bool fit = table_design(s, t, &d).ok;
    FREE_CSV(&t);
    return fit;
}

}  // namespace

DriverStatus table_prediction_rows(const RunSettings* s, const Observations* o, const PredictionRow& each,
                                   PredictionCounts* counts)
{
    // Before the data are read, a column name mistyped in the statements is
    // left to the data file's reading to report, against the data file.
    if (o == nullptr && !table_data_names_fit(s)) return {};
    // The statements read against the prediction data file: a copy that owns
    // nothing (its covariate list is the caller's) and is never released.
    RunSettings ps = *s;
    ps.data_file = s->predict_data;
    CsvOptions options = table_options(s);
    options.most_rows = o == nullptr ? 1 : 0;
    CsvTable t;
    DriverStatus status = table_read(&ps, options, &t);
    if (!status.ok) return status;
    const int cols = o != nullptr ? o->cols : (s->given & kGivenNco) != 0 ? s->cols : 0;
    status = table_prediction_layout(s, &ps, t, cols);
    Design d;
    if (status.ok) status = table_design(&ps, t, &d, true);
    if (status.ok) status = table_prediction_cells(&ps, t, d);
    if (status.ok && o != nullptr) table_prediction_each(&ps, t, o, &d, each, counts);
    FREE_CSV(&t);
    return status;
}
