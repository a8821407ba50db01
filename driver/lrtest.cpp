// The likelihood-ratio tests, one per TEST statement (TEST=EACH: one per
// covariate): the model is fitted again without every regressor that
// involves the named covariates, by the estimation's Newton-Raphson
// iterations from b = 0 on a view of the same observation rows, and
//   LR = 2 (LL - LL_without)
// is referred to the chi-square distribution with as many degrees of
// freedom as regressors were dropped. Both log-likelihoods are taken at the
// converged point of their fit (converge.h: LL_star for the model, and the
// refit continued the same way). Reads Observations,
// Fit and RunSettings; writes the output file's section.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "driver/converge.h"
#include "driver/course.h"
#include "driver/estimate.h"
#include "driver/infer.h"
#include "driver/program.h"
#include "driver/report.h"
#include "driver/table.h"

namespace {

// One test: the covariates it drops (named[1..n] = 1); with a table, the
// regressors it drops and their covariates' names.
struct Test {
    std::vector<char> named;
    std::vector<int> dropped;
    std::string names;
};

// The tests of a run whose data file was read as a table: the covariates
// by name, each with every regressor that involves it.
std::vector<Test> tests_of_table(const Observations* o, const RunSettings* s)
{
    std::vector<Test> list;
    for (const std::string& value : s->tests) {
        const bool each = test_each(value);
        Test test;
        for (const std::string& item : each ? o->base_names : program_items(value)) {
            if (each) test = Test{};
            table_test_regressors(o, item, &test.dropped);  // checked when the data file was read
            test.names += (test.names.empty() ? "" : ", ") + item;
            if (each) list.push_back(test);
        }
        if (!each) list.push_back(test);
    }
    return list;
}

// The tests of the TEST statements, in order; EACH gives one per covariate.
std::vector<Test> tests_list(const RunSettings* s)
{
    std::vector<Test> list;
    for (const std::string& value : s->tests) {
        if (!test_each(value)) {
            Test test;
            test_covariates(s, value, &test.named);  // checked when the program file was read
            list.push_back(test);
            continue;
        }
        for (int j = 1; j <= s->n_cov; ++j) {
            Test test;
            test.named.assign(static_cast<std::size_t>(s->n_cov) + 1, 0);
            test.named[static_cast<std::size_t>(j)] = 1;
            list.push_back(test);
        }
    }
    return list;
}

// The row of one test: refit without the regressors that involve its
// covariates.
void tests_row(FILE* out, const Observations* o, const Fit* fit, const RunSettings* s, const Test& test)
{
    const RegressorTerms t = regressor_terms(o, s);
    std::vector<int> keep(1);
    std::string names = test.names;
    const bool table = !o->base_names.empty();
    for (int j = 1; j <= t.n && !table; ++j)
        if (test.named[static_cast<std::size_t>(j)])
            names += (names.empty() ? "" : ", ") + driver_regressor_name(o, s, t.intercept + j);
    for (int i = 1; i <= o->p; ++i) {
        bool dropped = false;
        if (table)
            dropped = std::find(test.dropped.begin(), test.dropped.end(), i) != test.dropped.end();
        for (int j = 1; j <= t.n && !table; ++j)
            dropped = dropped || (test.named[static_cast<std::size_t>(j)] && regressor_involves(&t, i, j));
        if (!dropped) keep.push_back(i);
    }
    const int q = static_cast<int>(keep.size()) - 1;
    const double LL = fit_point(fit).LL;
    const Refit refit = estimate_refit(o, s, keep.data(), q);
    if (!refit.ok) {
        std::fprintf(out, "\t%12.5f %12s  refit failed: %s  (without %s)\n", LL, "-", refit.failure.c_str(),
                     names.c_str());
        return;
    }
    const int df = o->p - q;
    const double LR = 2.0 * (LL - refit.LL);
    const double pvalue = course_chi2_p(LR, df);
    char ptext[32];
    if (pvalue < 0.0001) std::snprintf(ptext, sizeof ptext, "<0.0001");
    else std::snprintf(ptext, sizeof ptext, "%.4f", pvalue);
    std::fprintf(out, "\t%12.5f %12.5f %13.5f %4d %9s  %s%s\n", LL, refit.LL, LR, df, ptext, names.c_str(),
                 refit.converged ? "" : "  (refit at its final coefficients: Newton's steps did not settle)");
}

}  // namespace

DriverStatus WRITE_TESTS(const Observations* o, const Fit* fit, const RunSettings* s)
{
    const std::vector<Test> list = o->base_names.empty() ? tests_list(s) : tests_of_table(o, s);
    FILE* out = nullptr;
    DriverStatus status = report_open(s, "a", &out);
    if (!status.ok) return status;
    std::fprintf(out, "\n\n\nLikelihood-Ratio Tests (the model fitted again without the covariates named)%s\n\n",
                 infer_likelihood_words(s).c_str());
    const char* head = "\t%12s %12s %13s %4s %9s  %s\n";
    std::fprintf(out, head, "LL (model)", "LL (without)", "LR chi-square", "df", "P-value", "Without");
    std::fprintf(out, head, "----------", "------------", "-------------", "--", "-------", "-------");
    for (const Test& test : list) tests_row(out, o, fit, s, test);
    return report_close(out, s);
}
