// Exact detection of separation by linear programming (see separation.h for
// the method). The programs are solved by COIN-OR CLP, loaded at the first
// need and called through its C interface (solver.h), in the form with p
// rows: one column w_k per data row k, holding z_k = s_k x_k / scale, and a
// pair of columns u_j, v_j per row j for |sum_k w_k z_kj| = u_j + v_j:
//   min sum_j (u_j + v_j)   s.t.   sum_k z_kj w_k - u_j + v_j = -c_j,
//   w_k >= lower_k,  u, v >= 0.
// Its dual is  max c'd + sum_k lower_k z_k'd  over z_k'd >= 0, -1 <= d <= 1,
// and d is minus the row prices (reduced cost of w_k: -z_k'(row prices)).
// c = 0 with lower_k = 1 asks for the largest total margin; c = +-e_j with
// every lower_k = 0 for the largest +-d_j.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <memory>

#include "driver/separation.h"
#include "driver/solver.h"

namespace {

// A margin z_k'd in [-kMargin, kMargin] counts as 0 (columns scaled to a
// largest absolute value of 1, |d_j| <= 1).
constexpr double kMargin = 1e-7;
// Primal and dual feasibility tolerances of the solver, well inside kMargin.
constexpr double kSolverTolerance = 1e-9;
// A Cholesky pivot of the scaled X'X at or below this share of its diagonal
// element marks the regressor as a combination of the ones before it.
constexpr double kAliased = 1e-10;
// Sample of the first program: at least this many rows, or this many per
// coefficient.
constexpr int kSampleLeast = 300;
constexpr int kSamplePerCoefficient = 25;
// Rows listed in SeparationReport::first_rows.
constexpr int kRowsShown = 5;

bool choice_one(DMatrix X, int k, int p)
{
    return X[k][p + 2] == 1.0;
}

// The frame the programs work in: regressor j (1..p) of row k as
//   z_kj = (x_kj - shift_j x_k1) / scale_j   (shift_1 = 0),
// an invertible linear map of the rows, so that it keeps every separation
// and its rows. Where regressor 1 is the same number c in every row looked
// at (an intercept), shift_j is the mean of x_j / c over them: each
// covariate is centred, and a covariate at 1e8 of its spread from its
// origin loses no more digits than one at 0. scale_j is the largest |z_kj|
// before the division (1 for a column that is then 0 in every row), so a
// separation found does not depend on the units of the columns either.
struct Frame {
    std::vector<double> shift, scale;
    bool centred = false;
};

// The entry x_kj in the frame, without s_k.
double frame_entry(DMatrix X, int k, int j, const Frame& f)
{
    const double* x = X[k] + 1;
    return (j == 1 || !f.centred ? x[j] : x[j] - f.shift[j] * x[1]) / f.scale[j];
}

Frame frame_make(DMatrix X, const std::vector<int>& rows, int p)
{
    Frame f;
    f.shift.assign(p + 1, 0.0);
    f.scale.assign(p + 1, 1.0);
    const double c = X[rows.front()][2];
    f.centred = p > 1 && c != 0.0 && std::isfinite(c);
    for (int k : rows) f.centred = f.centred && X[k][2] == c;
    for (int j = 2; j <= p && f.centred; ++j) {
        double sum = 0.0;
        for (int k : rows) sum += X[k][j + 1];
        f.shift[j] = sum / static_cast<double>(rows.size()) / c;
    }
    std::vector<double> largest(p + 1, 0.0);
    for (int k : rows)
        for (int j = 1; j <= p; ++j) largest[j] = std::fmax(largest[j], std::fabs(frame_entry(X, k, j, f)));
    for (int j = 1; j <= p; ++j) f.scale[j] = largest[j] == 0.0 ? 1.0 : largest[j];
    return f;
}

// The component of a direction d (1..p, in the frame) along coefficient j
// of the columns as given: d_j / scale_j, and for the first, with centring,
// d_1 / scale_1 - sum_i shift_i d_i / scale_i. As weights c (1..p) of d,
// the largest |c_i| being 1.
std::vector<double> frame_component(const Frame& f, int j, int p)
{
    std::vector<double> c(p + 1, 0.0);
    c[j] = 1.0 / f.scale[j];
    for (int i = 2; i <= p && j == 1 && f.centred; ++i) c[i] = -f.shift[i] / f.scale[i];
    double largest = 0.0;
    for (int i = 1; i <= p; ++i) largest = std::fmax(largest, std::fabs(c[i]));
    for (int i = 1; i <= p; ++i) c[i] /= largest;
    return c;
}

// z_kj with its sign s_k.
double scaled_entry(DMatrix X, int k, int j, int p, const Frame& f)
{
    const double z = frame_entry(X, k, j, f);
    return choice_one(X, k, p) ? z : -z;
}

// The margin z_k'd of row k for a direction d (1..p) in the frame.
double row_margin(DMatrix X, int k, int p, const Frame& f, const std::vector<double>& d)
{
    double sum = 0.0;
    for (int j = 1; j <= p; ++j) sum += frame_entry(X, k, j, f) * d[j];
    return choice_one(X, k, p) ? sum : -sum;
}

// Which regressors are (nearly) linear combinations of the ones before them
// among the rows: Cholesky of Z'Z in the frame, in column order, a column whose
// pivot is at or below kAliased of its diagonal element being left out of
// the factor (flag 1), as a rank-revealing fit leaves an aliased column.
std::vector<char> aliased_columns(DMatrix X, const std::vector<int>& rows, int p, const Frame& f)
{
    std::vector<double> G((p + 1) * (p + 1), 0.0);  // G[i * (p + 1) + j], j <= i
    std::vector<double> z(p + 1);
    for (int k : rows) {
        for (int j = 1; j <= p; ++j) z[j] = frame_entry(X, k, j, f);
        for (int i = 1; i <= p; ++i)
            for (int j = 1; j <= i; ++j) G[i * (p + 1) + j] += z[i] * z[j];
    }
    std::vector<char> aliased(p + 1, 0);
    std::vector<double> L((p + 1) * (p + 1), 0.0);
    for (int i = 1; i <= p; ++i) {
        const double diagonal = G[i * (p + 1) + i];
        double pivot = diagonal;
        for (int t = 1; t < i; ++t) pivot -= L[i * (p + 1) + t] * L[i * (p + 1) + t];
        if (!(pivot > kAliased * diagonal && diagonal > 0.0)) {
            aliased[i] = 1;
            continue;
        }
        const double root = std::sqrt(pivot);
        L[i * (p + 1) + i] = root;
        for (int r = i + 1; r <= p; ++r) {
            double sum = G[r * (p + 1) + i];
            for (int t = 1; t < i; ++t) sum -= L[r * (p + 1) + t] * L[i * (p + 1) + t];
            L[r * (p + 1) + i] = sum / root;
        }
    }
    return aliased;
}

// The program over a list of data rows (see the head of the file). Changed
// bounds are passed to the solver, all at once, by the next solve, which
// starts from the basis of the one before.
class DirectionProgram {
public:
    DirectionProgram(const LpSolver* lp, DMatrix X, int p, const std::vector<int>& rows, const Frame& f);
    ~DirectionProgram() { lp_->delete_model(model_); }
    DirectionProgram(const DirectionProgram&) = delete;
    DirectionProgram& operator=(const DirectionProgram&) = delete;
    void set_lower(int column, double value)
    {
        column_lower_[static_cast<std::size_t>(column)] = value;
        columns_changed_ = true;
    }
    void set_rhs(int j, double value) { set_row(j, value, value); }
    void free_row(int j) { set_row(j, -DBL_MAX, DBL_MAX); }
    bool row_free(int j) const { return row_lower_[static_cast<std::size_t>(j - 1)] == -DBL_MAX; }
    // Solve by the primal simplex (first, or after rows were freed) or the
    // dual simplex (after bounds or right-hand sides changed).
    bool solve(bool primal, std::string* why);
    // d (1..p): minus the row prices.
    std::vector<double> direction() const;
    // The weights w (one per listed row, in order).
    const double* weights() const { return lp_->primal_column_solution(model_); }

private:
    void set_row(int j, double lower, double upper)
    {
        row_lower_[static_cast<std::size_t>(j - 1)] = lower;
        row_upper_[static_cast<std::size_t>(j - 1)] = upper;
        rows_changed_ = true;
    }
    const LpSolver* lp_;
    Clp_Simplex* model_;
    int p_;
    std::vector<double> column_lower_, row_lower_, row_upper_;
    bool columns_changed_ = false, rows_changed_ = false;
};

DirectionProgram::DirectionProgram(const LpSolver* lp, DMatrix X, int p, const std::vector<int>& rows,
                                   const Frame& f)
    : lp_(lp), model_(lp->new_model()), p_(p)
{
    const int n = static_cast<int>(rows.size());
    const int columns = n + 2 * p;
    std::vector<CoinBigIndex> start(columns + 1);
    std::vector<int> index;
    std::vector<double> value;
    index.reserve(static_cast<std::size_t>(n) * p + 2 * p);
    value.reserve(static_cast<std::size_t>(n) * p + 2 * p);
    for (int i = 0; i < n; ++i) {
        start[i] = static_cast<CoinBigIndex>(index.size());
        for (int j = 1; j <= p; ++j) {
            const double z = scaled_entry(X, rows[i], j, p, f);
            if (z == 0.0) continue;
            index.push_back(j - 1);
            value.push_back(z);
        }
    }
    for (int c = 0; c < 2 * p; ++c) {  // u_j, then v_j
        start[n + c] = static_cast<CoinBigIndex>(index.size());
        index.push_back(c % p);
        value.push_back(c < p ? -1.0 : 1.0);
    }
    start[columns] = static_cast<CoinBigIndex>(index.size());
    column_lower_.assign(columns, 0.0);
    std::vector<double> upper(columns, DBL_MAX), cost(columns, 0.0);
    row_lower_.assign(p, 0.0);
    row_upper_.assign(p, 0.0);
    for (int i = 0; i < n; ++i) column_lower_[i] = 1.0;
    for (int c = n; c < columns; ++c) cost[c] = 1.0;
    lp_->set_log_level(model_, 0);
    lp_->load_problem(model_, columns, p, start.data(), index.data(), value.data(), column_lower_.data(),
                      upper.data(), cost.data(), row_lower_.data(), row_upper_.data());
    lp_->set_primal_tolerance(model_, kSolverTolerance);
    lp_->set_dual_tolerance(model_, kSolverTolerance);
}

bool DirectionProgram::solve(bool primal, std::string* why)
{
    try {
        if (columns_changed_) lp_->change_column_lower(model_, column_lower_.data());
        if (rows_changed_) {
            lp_->change_row_lower(model_, row_lower_.data());
            lp_->change_row_upper(model_, row_upper_.data());
        }
        columns_changed_ = rows_changed_ = false;
        if (primal) lp_->primal(model_, 0);
        else lp_->dual(model_, 0);
    } catch (...) {  // the solver's own exceptions (CoinError) and std::bad_alloc
        *why = "the linear-programming solver failed";
        return false;
    }
    const int status = lp_->status(model_);
    if (status == 0) return true;
    char text[160];
    std::snprintf(text, sizeof text,
                  "the linear-programming solver ended without an optimum (status %d, secondary status %d)",
                  status, lp_->secondary_status(model_));
    *why = text;
    return false;
}

std::vector<double> DirectionProgram::direction() const
{
    std::vector<double> d(p_ + 1, 0.0);
    const double* price = lp_->dual_row_solution(model_);
    for (int j = 1; j <= p_; ++j) d[j] = -price[j - 1];
    return d;
}

// A sample of up to `size` rows without a pass over all of them: from
// candidates spread evenly through the rows (up to 4 size of them), up to
// size / 2 of each choice (more of one where the other has too few), evenly
// spaced within each choice; all rows when there are no more than size.
std::vector<int> sample_rows(DMatrix X, int m, int p, int size)
{
    std::vector<int> rows;
    if (m <= size) {
        for (int k = 1; k <= m; ++k) rows.push_back(k);
        return rows;
    }
    const int n = std::min(m, 4 * size);
    std::vector<int> by_choice[2];
    // Candidate i lies in the i-th of n equal blocks of rows, at an offset
    // within the block from a fixed sequence (Weyl's, by the golden ratio),
    // so that a periodic pattern in the rows is not sampled at one phase.
    for (int i = 0; i < n; ++i) {
        const double offset = std::fmod(0.6180339887498949 * (i + 1), 1.0);
        const int k = 1 + static_cast<int>((i + offset) * m / n);
        by_choice[choice_one(X, k, p)].push_back(std::min(k, m));
    }
    const int ones = static_cast<int>(by_choice[1].size()), zeros = n - ones;
    const int take1 = std::min(ones, std::max(size / 2, size - zeros));
    const int take[2] = {std::min(zeros, size - take1), take1};
    for (int c = 0; c < 2; ++c) {
        const int count = static_cast<int>(by_choice[c].size());
        for (int t = 0; t < take[c]; ++t)
            rows.push_back(by_choice[c][static_cast<std::size_t>(static_cast<long long>(t) * count / take[c])]);
    }
    std::sort(rows.begin(), rows.end());
    return rows;
}

// Does the first program, over a sample of full rank, prove that no row can
// be separated? Its weights w >= 1 bound the largest margin of any direction
// in the box with no negative margin in the sample by |sum_i w_i z_i|_1 /
// min w; that bound must be within kMargin.
bool sample_proves_none(const LpSolver* lp, DMatrix X, int m, int p, int size)
{
    const std::vector<int> rows = sample_rows(X, m, p, size);
    const Frame f = frame_make(X, rows, p);
    const std::vector<char> aliased = aliased_columns(X, rows, p, f);
    for (int j = 1; j <= p; ++j)
        if (aliased[j]) return false;
    DirectionProgram program(lp, X, p, rows, f);
    std::string why;
    if (!program.solve(true, &why)) return false;  // the program over all rows decides
    const double* w = program.weights();
    std::vector<double> residual(p + 1, 0.0);
    double least = HUGE_VAL;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        least = std::fmin(least, w[i]);
        for (int j = 1; j <= p; ++j) residual[j] += w[i] * scaled_entry(X, rows[i], j, p, f);
    }
    double bound = 0.0;
    for (int j = 1; j <= p; ++j) bound += std::fabs(residual[j]);
    return least > 0.0 && bound / least <= kMargin;
}

// The margins of every row for direction d; false (with why) when one is
// below -kMargin, which no separating direction allows.
bool all_margins(DMatrix X, int m, int p, const Frame& f, const std::vector<double>& d, std::vector<double>* margin,
                 std::string* why)
{
    margin->assign(m + 1, 0.0);
    for (int k = 1; k <= m; ++k) {
        (*margin)[k] = row_margin(X, k, p, f, d);
        if ((*margin)[k] >= -kMargin) continue;
        char text[160];
        std::snprintf(text, sizeof text,
                      "the linear-programming solver gave a direction that puts row %d on the wrong side"
                      " (margin %.3g)", k, (*margin)[k]);
        *why = text;
        return false;
    }
    return true;
}

// The state of the analysis over all rows.
struct Analysis {
    DMatrix X;
    int m, p;
    Frame frame;
    std::vector<char> exact;   // 1..m: row classified exactly by some direction
    std::vector<double> sum;   // d*, the sum of the directions found
    std::unique_ptr<DirectionProgram> program;
};

// Adds the rows that direction d classifies exactly; returns how many were
// new, or -1 (why) when d is no separating direction.
int analysis_take(Analysis* a, const std::vector<double>& d, std::string* why)
{
    std::vector<double> margin;
    if (!all_margins(a->X, a->m, a->p, a->frame, d, &margin, why)) return -1;
    int added = 0;
    for (int k = 1; k <= a->m; ++k) {
        if (a->exact[k] || margin[k] <= kMargin) continue;
        a->exact[k] = 1;
        a->program->set_lower(k - 1, 0.0);
        ++added;
    }
    if (added > 0)
        for (int j = 1; j <= a->p; ++j) a->sum[j] += d[j];
    return added;
}

// Every row that some separating direction classifies exactly: from the
// direction of the first program (solved again first when resolve is set),
// repeat the program with w_k >= 1 only on the rows not yet found. Returns
// false (why) on a failure of the solver.
bool analysis_exact_rows(Analysis* a, bool resolve, std::string* why)
{
    if (resolve && !a->program->solve(true, why)) return false;
    for (;;) {
        const int added = analysis_take(a, a->program->direction(), why);
        if (added < 0) return false;
        if (added == 0) return true;
        if (!a->program->solve(false, why)) return false;
    }
}

// Coefficient j of the columns as given: can it move in a separating
// direction (returns 1), and which way (*sign)? 0 when it cannot, -1 (why)
// on a failure. Its component along d is c'd (frame_component).
int analysis_coefficient(Analysis* a, int j, int* sign, std::string* why)
{
    std::vector<double> c = frame_component(a->frame, j, a->p);
    // An aliased coefficient is held at 0 (its row stays free).
    for (int i = 1; i <= a->p; ++i)
        if (a->program->row_free(i)) c[i] = 0.0;
    auto along = [&](const std::vector<double>& d) {
        double sum = 0.0;
        for (int i = 1; i <= a->p; ++i) sum += c[i] * d[i];
        return sum;
    };
    const double star = along(a->sum);
    const int direction = star > kMargin ? 1 : (star < -kMargin ? -1 : 0);
    // Ask for the largest c'd (rhs -c) unless d* already has c'd > 0.
    const int asked = direction > 0 ? -1 : 1;
    for (int i = 1; i <= a->p; ++i)
        if (c[i] != 0.0) a->program->set_rhs(i, -asked * c[i]);
    const bool solved = a->program->solve(false, why);
    for (int i = 1; i <= a->p; ++i)
        if (c[i] != 0.0) a->program->set_rhs(i, 0.0);
    if (!solved) return -1;
    const std::vector<double> d = a->program->direction();
    std::vector<double> margin;
    if (!all_margins(a->X, a->m, a->p, a->frame, d, &margin, why)) return -1;
    const bool reaches = asked * along(d) > kMargin;  // the other way, or (d*_j = 0) up
    if (direction == 0) {
        *sign = 0;
        return reaches ? 1 : 0;
    }
    *sign = reaches ? 0 : direction;
    return 1;
}

bool analysis_run(const LpSolver* lp, DMatrix X, int m, int p, SeparationReport* report)
{
    Analysis a{X, m, p, {}, std::vector<char>(m + 1, 0), std::vector<double>(p + 1, 0.0), nullptr};
    std::vector<int> rows(m);
    for (int k = 1; k <= m; ++k) rows[k - 1] = k;
    a.frame = frame_make(X, rows, p);
    a.program = std::make_unique<DirectionProgram>(lp, X, p, rows, a.frame);
    if (!a.program->solve(true, &report->why)) return false;
    std::vector<double> margin;
    if (!all_margins(X, m, p, a.frame, a.program->direction(), &margin, &report->why)) return false;
    bool separated = false;
    for (int k = 1; k <= m && !separated; ++k) separated = margin[k] > kMargin;
    if (!separated) return true;

    // Aliased regressors are held at 0: their rows of the program are free.
    const std::vector<char> aliased = aliased_columns(X, rows, p, a.frame);
    bool any_aliased = false;
    for (int j = 1; j <= p; ++j) {
        if (!aliased[j]) continue;
        a.program->free_row(j);
        any_aliased = true;
    }
    if (!analysis_exact_rows(&a, any_aliased, &report->why)) return false;

    for (int k = 1; k <= m; ++k) {
        a.program->set_lower(k - 1, 0.0);
        if (!a.exact[k]) continue;
        ++report->rows_exact;
        if (static_cast<int>(report->first_rows.size()) < kRowsShown) report->first_rows.push_back(k);
    }
    report->kind = report->rows_exact == 0 ? 0 : (report->rows_exact == m ? 2 : 1);
    for (int j = 1; j <= p; ++j) {
        if (aliased[j]) continue;
        int sign = 0;
        const int moves = analysis_coefficient(&a, j, &sign, &report->why);
        if (moves < 0) return false;
        if (moves == 0) continue;
        report->diverging.push_back(j);
        report->sign.push_back(sign);
    }
    return true;
}

void report_none(SeparationReport* report)
{
    report->kind = 0;
    report->diverging.clear();
    report->sign.clear();
    report->rows_exact = 0;
    report->first_rows.clear();
}

}  // namespace

bool separation_detect(DMatrix X, int m, int p, SeparationReport* report)
{
    report_none(report);
    report->why.clear();
    if (m < 1 || p < 1) {
        report->why = "there are no rows or no regressors";
        return false;
    }
    const LpSolver* lp = lp_solver(&report->why);
    if (lp == nullptr) return false;
    // A sample, then one eight times larger, before all rows.
    const int size = std::max(kSampleLeast, kSamplePerCoefficient * p);
    if (sample_proves_none(lp, X, m, p, size)) return true;
    if (m > 8 * size && sample_proves_none(lp, X, m, p, 8 * size)) return true;
    if (analysis_run(lp, X, m, p, report)) return true;
    report_none(report);
    return false;
}
