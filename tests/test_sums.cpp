// The row sums of the estimation (driver/sums.h) and the passes of the
// likelihood engine (driver/likelihood_pass.h) against plain loops over the
// rows: every element compared as bits. Up to one block of rows the sums must
// be those of a single loop in row order; above it, those of the blocks
// combined pairwise by block index, the same for one thread and two. The
// regressors span six orders of magnitude, so that any other order of the
// additions would change the last bits of many sums.
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <thread>
#include <vector>

#include "driver/likelihood_pass.h"
#include "driver/row_math.h"
#include "driver/rows.h"
#include "driver/sums.h"
#include "test_support.h"

namespace {

constexpr int kOrdersP[] = {1, 2, 3, 5, 8, 13, 40};

// Observation rows 1..m (ID, x[1..p], choice) and e[k] = exp(x_k'b) for a
// random b, with a few rows whose e overflows or underflows, choices 1, 0
// and 2 (2 counts as 0).
struct Data {
    int m, p;
    DMatrix X;
    std::vector<double> b, e;  // 1-based
    Data(int m_, int p_, std::uint32_t seed) : m(m_), p(p_), X(MATRIX(1, m_, 1, p_ + 2)), b(p_ + 1), e(m_ + 1)
    {
        TestRandom random(seed);
        for (int i = 1; i <= p; ++i) b[i] = random.uniform(-0.5, 0.5);
        for (int k = 1; k <= m; ++k) {
            X[k][1] = k;
            for (int i = 1; i <= p; ++i)
                X[k][i + 1] = random.uniform(-2.0, 2.0) * std::pow(10.0, static_cast<int>(random.raw() % 7) - 3);
            const std::uint32_t c = random.raw() % 9;
            X[k][p + 2] = c < 4 ? 1.0 : (c == 8 ? 2.0 : 0.0);
            e[k] = std::exp(driver_eta(b.data(), X[k] + 1, p));
            if (k % 97 == 0) e[k] = k % 2 ? HUGE_VAL : 0.0;
        }
    }
    ~Data() { FREE_MATRIX(X, 1, m, 1, p + 2); }
    Data(const Data&) = delete;
    Data& operator=(const Data&) = delete;
};

// Gradient (p values) then packed lower triangle.
using Sums = std::vector<double>;

// The terms of rows first..last added in row order from 0, as written.
Sums reference_sums(const Data& d, int first, int last)
{
    const int p = d.p;
    Sums s(p + p * (p + 1) / 2, 0.0);
    for (int k = first; k <= last; ++k) {
        const double* x = d.X[k] + 1;
        const double e = d.e[k];
        const double P = driver_probability(e);
        const double weight = P / (e + 1.0);
        for (int i = 1; i <= p; ++i) {
            double gi = -P * x[i];
            if (x[p + 1] == 1.0) gi = gi + x[i];
            s[i - 1] += gi;
        }
        for (int i = 1, at = p; i <= p; ++i)
            for (int j = 1; j <= i; ++j) s[at++] += (x[i] * x[j]) * weight;
    }
    return s;
}

double reference_log_likelihood(const Data& d, int first, int last, std::vector<double>* e_out)
{
    double LL = 0.0;
    for (int k = first; k <= last; ++k) {
        const double* x = d.X[k] + 1;
        const double eta = driver_eta(d.b.data(), x, d.p);
        const double e = std::exp(eta);
        (*e_out)[k] = e;
        LL += driver_log_term(eta, e, driver_probability(e), x[d.p + 1] == 1.0);
    }
    return LL;
}

// Block sums combined level by level: (0 + 1), (2 + 3), ..., an odd last one
// carried up as it is.
std::vector<double> reference_tree(std::vector<std::vector<double>> level)
{
    while (level.size() > 1) {
        std::vector<std::vector<double>> up;
        for (std::size_t i = 0; i + 1 < level.size(); i += 2) {
            std::vector<double> sum(level[i].size());
            for (std::size_t e = 0; e < sum.size(); ++e) sum[e] = level[i][e] + level[i + 1][e];
            up.push_back(sum);
        }
        if (level.size() % 2 == 1) up.push_back(level.back());
        level = up;
    }
    return level[0];
}

std::vector<std::pair<int, int>> block_ranges(int m)
{
    std::vector<std::pair<int, int>> ranges;
    for (int first = 1; first <= m; first += kSumBlockRows) ranges.push_back({first, std::min(m, first + kSumBlockRows - 1)});
    return ranges;
}

Sums tree_reference_sums(const Data& d)
{
    std::vector<std::vector<double>> blocks;
    for (auto [first, last] : block_ranges(d.m)) blocks.push_back(reference_sums(d, first, last));
    return reference_tree(blocks);
}

double tree_reference_log_likelihood(const Data& d, std::vector<double>* e_out)
{
    std::vector<std::vector<double>> blocks;
    for (auto [first, last] : block_ranges(d.m))
        blocks.push_back({reference_log_likelihood(d, first, last, e_out)});
    return reference_tree(blocks)[0];
}

std::uint64_t bits(double v)
{
    std::uint64_t u;
    std::memcpy(&u, &v, sizeof u);
    return u;
}

void expect_same_bits(const Sums& actual, const Sums& expected)
{
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t e = 0; e < actual.size(); ++e)
        ASSERT_EQ(bits(actual[e]), bits(expected[e])) << "element " << e << ": " << actual[e] << " against "
                                                      << expected[e];
}

// sums_gradient_information_on with g_sum and h_sum starting from start.
Sums sums_of(const Data& d, int threads, double start = 0.0)
{
    const int p = d.p;
    std::vector<double> g(p + 1, start), h(p * (p + 1) / 2 + 1, start);
    sums_gradient_information_on(threads, d.X, d.m, p, d.e.data(), g.data(), h.data());
    Sums s(g.begin() + 1, g.end());
    s.insert(s.end(), h.begin() + 1, h.end());
    return s;
}

Sums block_of(const Data& d, SumsKernel kernel)
{
    const int p = d.p;
    std::vector<double> g(p + 1, -1.0), h(p * (p + 1) / 2 + 1, -1.0);
    sums_block_gradient_information(kernel, d.X, 1, d.m, p, d.e.data(), g.data(), h.data());
    Sums s(g.begin() + 1, g.end());
    s.insert(s.end(), h.begin() + 1, h.end());
    return s;
}


// The data of the likelihood passes: Data's rows with a few far out
// (|eta| > 708 at b), and a random lower triangle for the leverages.
struct PassData : Data {
    std::vector<double> inverse;  // by columns, as the leverage pass reads it
    PassData(int m_, int p_, std::uint32_t seed) : Data(m_, p_, seed)
    {
        for (int k = 101; k <= m; k += 101) X[k][2] = k % 2 ? 3e3 : -3e3;
        TestRandom random(seed + 1);
        inverse.assign(static_cast<std::size_t>(p + 1) * (p + 1), 0.0);
        for (int t = 1; t <= p; ++t)
            for (int i = t; i <= p; ++i) inverse[static_cast<std::size_t>(t) * (p + 1) + i] = random.uniform(-1.0, 1.0);
    }
};

// [0] the log-likelihood, [1..p] the score, then I's lower triangle row
// after row.
using PassSums = std::vector<double>;

// The plain loop over rows first..last, the row terms written out as one
// loop forms them.
Sums plain_loop(const PassData& d, int first, int last)
{
    const int p = d.p;
    Sums s(1 + p + p * (p + 1) / 2, 0.0);
    for (int k = first; k <= last; ++k) {
        const double* x = d.X[k] + 1;
        double eta = 0.0;
        for (int i = 1; i <= p; ++i) eta += d.b[i] * x[i];
        const bool y = x[p + 1] == 1.0;
        const double a = row_exp_nonpositive(-std::fabs(eta));
        const double larger = 1.0 / (1.0 + a), smaller = a < 2.2250738585072014e-308 ? 0.0 : a / (1.0 + a);
        const double P = eta >= 0.0 ? larger : smaller, Q = eta >= 0.0 ? smaller : larger;
        const double z = y ? eta : -eta;
        s[0] += z >= 0.0 ? -row_log1p_unit(a) : z - row_log1p_unit(a);
        const double residual = y ? Q : -P, w = P * Q;
        for (int i = 1, e = p + 1; i <= p; ++i) {
            s[i] += residual * x[i];
            for (int j = 1; j <= i; ++j, ++e) s[e] += (w * x[i]) * x[j];
        }
    }
    return s;
}

// The leverage terms of rows first..last added to score[1..p] in row order.
void leverage_loop(const PassData& d, int first, int last, double* score)
{
    const int p = d.p;
    for (int k = first; k <= last; ++k) {
        const double* x = d.X[k] + 1;
        double eta = 0.0;
        for (int i = 1; i <= p; ++i) eta += d.b[i] * x[i];
        const double a = row_exp_nonpositive(-std::fabs(eta));
        const double larger = 1.0 / (1.0 + a), smaller = a < 2.2250738585072014e-308 ? 0.0 : a / (1.0 + a);
        const double P = eta >= 0.0 ? larger : smaller, Q = eta >= 0.0 ? smaller : larger;
        std::vector<double> v(p + 1, 0.0);
        for (int t = 1; t <= p; ++t)
            for (int i = t; i <= p; ++i) v[i] += d.inverse[static_cast<std::size_t>(t) * (p + 1) + i] * x[t];
        double norm = 0.0;
        for (int i = 1; i <= p; ++i) norm += v[i] * v[i];
        const double h = P * Q * norm;
        for (int i = 1; i <= p; ++i) score[i] += h * (0.5 - P) * x[i];
    }
}

// The plain loops of the blocks combined in the tree: the first pass's
// sums, and the score after the leverage terms (block 0 continuing from
// the first pass's score, the others from 0).
void tree_reference(const PassData& d, Sums* first_pass, std::vector<double>* score)
{
    const int blocks = sums_block_count(d.m), size = 1 + d.p + d.p * (d.p + 1) / 2;
    std::vector<double> all, leverage(static_cast<std::size_t>(blocks) * (d.p + 1), 0.0);
    for (int block = 0; block < blocks; ++block) {
        const int first = block * kSumBlockRows + 1, last = std::min(d.m, first + kSumBlockRows - 1);
        const Sums s = plain_loop(d, first, last);
        all.insert(all.end(), s.begin(), s.end());
    }
    sums_combine_blocks(all.data(), blocks, size);
    first_pass->assign(all.begin(), all.begin() + size);
    for (int i = 1; i <= d.p; ++i) leverage[i] = all[i];
    for (int block = 0; block < blocks; ++block) {
        const int first = block * kSumBlockRows + 1, last = std::min(d.m, first + kSumBlockRows - 1);
        leverage_loop(d, first, last, &leverage[static_cast<std::size_t>(block) * (d.p + 1)]);
    }
    sums_combine_blocks(leverage.data(), blocks, d.p + 1);
    score->assign(leverage.begin(), leverage.begin() + d.p + 1);
}

// The passes on `threads` threads at d.b, in the layout of Sums, and the
// score after the leverage pass; with a second point (d.b halved) sharing
// the passes.
void passes(const PassData& d, int threads, bool shared, Sums* first_pass, std::vector<double>* score)
{
    const LikelihoodModel model{d.X, d.m, d.p, true};
    std::vector<double> half = d.b;
    for (double& b : half) b *= 0.5;
    std::vector<const std::vector<double>*> bs = {&d.b}, inverses = {&d.inverse};
    if (shared) {
        bs.insert(bs.begin(), &half);
        inverses.push_back(&d.inverse);
    }
    std::vector<LikelihoodPoint> points;
    likelihood_pass_plain(threads, model, bs, &points);
    const LikelihoodPoint& point = points[shared ? 1 : 0];
    first_pass->assign(1, point.value);
    for (int i = 1; i <= d.p; ++i) first_pass->push_back(point.score[i]);
    for (int i = 1; i <= d.p; ++i)
        for (int j = 1; j <= i; ++j) {
            first_pass->push_back(point.info[static_cast<std::size_t>(i) * (d.p + 1) + j]);
            EXPECT_EQ(point.info[static_cast<std::size_t>(j) * (d.p + 1) + i], first_pass->back());
        }
    std::vector<LikelihoodPoint*> at;
    for (LikelihoodPoint& p : points) at.push_back(&p);
    likelihood_pass_leverage(threads, model, bs, inverses, &at);
    *score = point.score;
}

}  // namespace

// Up to one block: the sums are those of the plain loop, for orders that
// fill tiles partly and row counts that end panels partly; the sums are
// added to what g_sum and h_sum hold.
TEST(Sums, OneBlockIsThePlainLoop)
{
    // From p = 29 two threads share one block's tiles (p = 40 and 120).
    std::vector<int> orders(std::begin(kOrdersP), std::end(kOrdersP));
    orders.push_back(120);
    for (int p : orders) {
        for (int m : {1, 3, 258, 1001}) {
            SCOPED_TRACE("p = " + std::to_string(p) + ", m = " + std::to_string(m));
            const Data d(m, p, 100u * p + m);
            expect_same_bits(sums_of(d, 2), reference_sums(d, 1, m));
            Sums shifted = reference_sums(d, 1, m);
            for (double& v : shifted) v = 0.5 + v;
            expect_same_bits(sums_of(d, 1, 0.5), shifted);

            std::vector<double> e_out(m + 1), e_ref(m + 1);
            const double LL = sums_log_likelihood_on(2, d.X, m, p, d.b.data(), e_out.data());
            EXPECT_EQ(bits(LL), bits(reference_log_likelihood(d, 1, m, &e_ref)));
            expect_same_bits(e_out, e_ref);
        }
    }
}

// A whole block, the largest data summed as one loop.
TEST(Sums, FullBlockIsThePlainLoop)
{
    const Data d(kSumBlockRows, 5, 7u);
    expect_same_bits(sums_of(d, 2), reference_sums(d, 1, d.m));
    std::vector<double> e_out(d.m + 1), e_ref(d.m + 1);
    const double LL = sums_log_likelihood_on(2, d.X, d.m, d.p, d.b.data(), e_out.data());
    EXPECT_EQ(bits(LL), bits(reference_log_likelihood(d, 1, d.m, &e_ref)));
}

// Above one block: one thread and two give the same bits, those of the
// blocks' plain loops combined in the tree. Five blocks, the last one short:
// the tree carries an odd block up twice.
TEST(Sums, BlocksCombineInTheFixedTree)
{
    for (int p : {2, 13}) {
        SCOPED_TRACE("p = " + std::to_string(p));
        const Data d(4 * kSumBlockRows + 1234, p, 31u * p);
        const Sums expected = tree_reference_sums(d);
        expect_same_bits(sums_of(d, 1), expected);
        expect_same_bits(sums_of(d, 2), expected);
        // The tree differs from one loop over every row.
        EXPECT_NE(expected, reference_sums(d, 1, d.m));

        std::vector<double> e1(d.m + 1), e2(d.m + 1), e_ref(d.m + 1);
        const double LL_expected = tree_reference_log_likelihood(d, &e_ref);
        EXPECT_EQ(bits(sums_log_likelihood_on(1, d.X, d.m, p, d.b.data(), e1.data())), bits(LL_expected));
        EXPECT_EQ(bits(sums_log_likelihood_on(2, d.X, d.m, p, d.b.data(), e2.data())), bits(LL_expected));
        expect_same_bits(e1, e_ref);
        expect_same_bits(e2, e_ref);
    }
}

// Every kernel the CPU can run gives the portable kernel's bits (and the
// plain loop's).
TEST(Sums, KernelsAgreeBitForBit)
{
    for (SumsKernel kernel : {SumsKernel::avx2, SumsKernel::avx512}) {
        if (!sums_have_kernel(kernel)) {
            std::printf("kernel %d: not on this CPU\n", static_cast<int>(kernel));
            continue;
        }
        for (int p : kOrdersP) {
            SCOPED_TRACE("kernel " + std::to_string(static_cast<int>(kernel)) + ", p = " + std::to_string(p));
            const Data d(517, p, 7u * p);
            const Sums portable = block_of(d, SumsKernel::portable);
            expect_same_bits(block_of(d, kernel), portable);
            expect_same_bits(portable, reference_sums(d, 1, d.m));
        }
    }
}

// The products (s_k x_ki) x_kj of two points sharing the rows, each added
// in row order to what the triangles held, with every kernel: those of the
// plain loop.
TEST(Sums, ScaledProductsAreThePlainLoopWithEveryKernel)
{
    for (SumsKernel kernel : {SumsKernel::portable, SumsKernel::avx2, SumsKernel::avx512}) {
        if (!sums_have_kernel(kernel)) continue;
        for (int p : kOrdersP) {
            SCOPED_TRACE("kernel " + std::to_string(static_cast<int>(kernel)) + ", p = " + std::to_string(p));
            const Data d(517, p, 11u * p);
            const std::size_t size = static_cast<std::size_t>(p) * (p + 1) / 2;
            std::vector<std::vector<double>> scales(2, std::vector<double>(d.m)), got(2), want(2);
            TestRandom random(3u * p);
            for (int q = 0; q < 2; ++q) {
                for (double& s : scales[q]) s = random.uniform(0.0, 0.25);
                got[q].assign(size + 1, 0.0);
                for (std::size_t e = 1; e <= size; ++e) got[q][e] = random.uniform(-1.0, 1.0);
                want[q] = got[q];
                for (int k = 1; k <= d.m; ++k) {
                    const double* x = d.X[k] + 1;
                    for (int i = 1, e = 1; i <= p; ++i)
                        for (int j = 1; j <= i; ++j, ++e) want[q][e] += (scales[q][k - 1] * x[i]) * x[j];
                }
            }
            const double* s[] = {scales[0].data(), scales[1].data()};
            double* h[] = {got[0].data(), got[1].data()};
            sums_block_scaled_products(kernel, d.X, 1, d.m, p, 2, s, h);
            expect_same_bits(got[0], want[0]);
            expect_same_bits(got[1], want[1]);
        }
    }
}

TEST(Sums, CombineBlocksByIndexPairs)
{
    // Blocks 0..4 of two elements: ((b0 + b1) + (b2 + b3)) + b4.
    double sums[10] = {1e16, 1, 1, 2, -1e16, 3, 1, 4, 5, 5};
    sums_combine_blocks(sums, 5, 2);
    EXPECT_EQ(sums[0], ((1e16 + 1.0) + (-1e16 + 1.0)) + 5.0);
    EXPECT_EQ(sums[1], ((1.0 + 2.0) + (3.0 + 4.0)) + 5.0);
}

// LOGIT_THREADS=1 forces one thread; otherwise two where the hardware has
// them. The count is read once per process: each case runs in a fresh one.
TEST(SumsDeathTest, ThreadCountFromTheEnvironment)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            setenv("LOGIT_THREADS", "1", 1);
            std::exit(sums_thread_count());
        },
        ::testing::ExitedWithCode(1), "");
    const int hardware = std::thread::hardware_concurrency() >= 2 ? 2 : 1;
    EXPECT_EXIT(
        {
            unsetenv("LOGIT_THREADS");
            std::exit(sums_thread_count());
        },
        ::testing::ExitedWithCode(hardware), "");
}

// A block's work that throws (no memory) on either thread: the exception
// reaches the caller, where the run's allocation stop takes it, instead of
// ending the process. Each thread's first block waits (2 s at most) until
// the other thread has taken a block too, so that both take part.
TEST(Sums, ExceptionOfEitherThreadReachesTheCaller)
{
    const std::thread::id caller = std::this_thread::get_id();
    for (bool on_caller : {false, true}) {
        SCOPED_TRACE(on_caller ? "thrown on the calling thread" : "thrown on the second thread");
        std::atomic<bool> took[2] = {{false}, {false}};  // [1]: the calling thread
        EXPECT_THROW(sums_each_block_on(2, 8 * kSumBlockRows,
                                        [&](int, int, int) {
                                            const bool here = std::this_thread::get_id() == caller;
                                            took[here] = true;
                                            for (int wait = 0; wait < 2000 && !took[!here]; ++wait)
                                                std::this_thread::sleep_for(std::chrono::milliseconds(1));
                                            if (here == on_caller) throw std::bad_alloc();
                                        }),
                     std::bad_alloc);
    }
}

// Up to one block (orders that fill the tiles and the eight-row groups of
// the leverages partly, a whole block), and above it (five blocks, the last
// short): the passes give the plain loops' bits combined in the tree, on
// one thread and on two, alone and sharing the passes with another point;
// the largest change along b is the largest |x'b|.
TEST(LikelihoodPass, RowsSummedAsPlainLoopsInTheFixedTree)
{
    struct Case {
        int m, p;
    };
    // From 8 to 16 regressors the score's sums stay in vectors (8, 11, 13, 16).
    const Case cases[] = {{1, 1},   {7, 3},  {259, 5},  {1001, 13}, {kSumBlockRows, 4}, {4 * kSumBlockRows + 1234, 11},
                          {300, 8}, {9, 16}, {300, 17}};
    auto same = [](const char* what, const Sums& got, const Sums& want) {
        SCOPED_TRACE(what);
        expect_same_bits(got, want);
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("m = " + std::to_string(c.m) + ", p = " + std::to_string(c.p));
        const PassData d(c.m, c.p, 17u * c.m + c.p);
        Sums want_first, want_score;
        tree_reference(d, &want_first, &want_score);
        if (c.m <= kSumBlockRows) {
            same("one loop", want_first, plain_loop(d, 1, c.m));
            Sums score(want_first.begin(), want_first.begin() + c.p + 1);
            score[0] = 0.0;
            leverage_loop(d, 1, c.m, score.data());
            same("one loop's leverages", want_score, score);
        }
        for (int run = 0; run < 3; ++run) {
            const int threads = run == 0 ? 1 : 2;
            const char* how[] = {"one thread", "two threads", "two threads, a second point"};
            SCOPED_TRACE(how[run]);
            Sums first_pass, score;
            passes(d, threads, run == 2, &first_pass, &score);
            same("first pass", first_pass, want_first);
            same("leverages", score, want_score);
            double largest = 0.0;
            for (int k = 1; k <= d.m; ++k) largest = std::fmax(largest, std::fabs(driver_eta(d.b.data(), d.X[k] + 1, d.p)));
            EXPECT_EQ(likelihood_pass_largest_change(threads, {d.X, d.m, d.p, true}, d.b), largest);
        }
    }
}

// Points evaluated together, more than one shared pass takes at once (120
// coefficients: 59 points a pass), have each the bits of the point alone.
TEST(LikelihoodPass, SharedPointsAreThePointsAlone)
{
    const PassData d(300, 120, 5u);
    const LikelihoodModel model{d.X, d.m, d.p, true};
    std::vector<std::vector<double>> b(70, d.b);
    std::vector<const std::vector<double>*> bs;
    for (std::size_t q = 0; q < b.size(); ++q) {
        for (int i = 1; i <= d.p; ++i) b[q][i] *= 0.001 * static_cast<double>(q % 7);
        bs.push_back(&b[q]);
    }
    std::size_t visited = 0;
    likelihood_at_each(model, bs, [&](std::size_t q, LikelihoodPoint& point) {
        SCOPED_TRACE("point " + std::to_string(q));
        EXPECT_EQ(q, visited++);
        LikelihoodPoint alone;
        likelihood_at(model, b[q], &alone);
        ASSERT_TRUE(std::isfinite(alone.value));
        EXPECT_EQ(bits(point.value), bits(alone.value));
        expect_same_bits(point.score, alone.score);
        expect_same_bits(point.info, alone.info);
    });
    EXPECT_EQ(visited, b.size());
}

namespace {

// |got - want| in units in the last place of want rounded to double.
double ulps_from(double got, long double want)
{
    const double rounded = static_cast<double>(want);
    const double unit = rounded == 0.0 ? std::numeric_limits<double>::denorm_min()
                                       : std::nextafter(std::fabs(rounded), HUGE_VAL) - std::fabs(rounded);
    return static_cast<double>(fabsl(static_cast<long double>(got) - want)) / unit;
}

}  // namespace

// The row terms' exp and log1p against the long double functions: random
// arguments over the whole range used and near the ends (small, near the
// edge of the normal range, the switch of log1p at sqrt(2) - 1), and the
// special values exactly.
TEST(RowMath, WithinAUnitAndAQuarterInTheLastPlace)
{
    TestRandom random(7u);
    double worst_exp = 0.0, worst_log = 0.0;
    for (int i = 0; i < 400000; ++i) {
        double x = 0.0, a = 0.0;
        switch (i % 4) {
        case 0: x = -random.uniform(0.0, 745.0); a = random.uniform(); break;
        case 1: x = -random.uniform(); a = random.uniform(0.41, 0.42); break;
        case 2: x = -std::ldexp(random.uniform(1.0, 2.0), -static_cast<int>(random.uniform(0.0, 60.0)));
                a = std::ldexp(random.uniform(1.0, 2.0), -static_cast<int>(random.uniform(1.0, 1070.0))); break;
        default: x = -random.uniform(700.0, 745.0); a = row_exp_nonpositive(x); break;
        }
        worst_exp = std::fmax(worst_exp, ulps_from(row_exp_nonpositive(x), expl(static_cast<long double>(x))));
        worst_log = std::fmax(worst_log, ulps_from(row_log1p_unit(a), log1pl(static_cast<long double>(a))));
    }
    EXPECT_LE(worst_exp, 1.25);
    EXPECT_LE(worst_log, 1.25);
    EXPECT_EQ(row_exp_nonpositive(0.0), 1.0);
    EXPECT_EQ(row_exp_nonpositive(-0.0), 1.0);
    EXPECT_EQ(row_exp_nonpositive(-745.2), 0.0);
    EXPECT_EQ(row_exp_nonpositive(-1e300), 0.0);
    EXPECT_EQ(row_exp_nonpositive(-HUGE_VAL), 0.0);
    EXPECT_TRUE(std::isnan(row_exp_nonpositive(std::nan(""))));
    EXPECT_EQ(row_log1p_unit(0.0), 0.0);
    EXPECT_EQ(row_log1p_unit(4.9e-324), 4.9e-324);
    EXPECT_EQ(row_log1p_unit(1e-300), 1e-300);
    EXPECT_TRUE(std::isnan(row_log1p_unit(std::nan(""))));
}
