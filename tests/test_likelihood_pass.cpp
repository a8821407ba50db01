// The passes of the likelihood engine (driver/likelihood_pass.h) against
// plain loops over the rows, every number compared as bits: up to one block
// the sums are those of one loop in row order (the log-likelihood, the
// score, the information, then the leverage terms continuing the score);
// above it those of the blocks' loops combined in the fixed tree, the same
// on one thread and on two, and with other points in the same passes. Regressors span six orders of magnitude and a
// few rows lie far out (|eta| > 708), so any other order of the additions,
// or any other form of a row's terms, moves last bits.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "driver/likelihood_pass.h"
#include "driver/sums.h"
#include "test_support.h"

namespace {

struct Data {
    int m, p;
    DMatrix X;
    std::vector<double> b, inverse;  // b 1..p; inverse: a lower triangle by columns, as the pass reads it
    Data(int m_, int p_, std::uint32_t seed) : m(m_), p(p_), X(MATRIX(1, m_, 1, p_ + 2)), b(p_ + 1)
    {
        TestRandom random(seed);
        for (int i = 1; i <= p; ++i) b[i] = random.uniform(-0.5, 0.5);
        for (int k = 1; k <= m; ++k) {
            X[k][1] = k;
            for (int i = 1; i <= p; ++i)
                X[k][i + 1] = random.uniform(-2.0, 2.0) * std::pow(10.0, static_cast<int>(random.raw() % 7) - 3);
            if (k % 101 == 0) X[k][2] = k % 2 ? 3e3 : -3e3;  // eta far out
            X[k][p + 2] = random.raw() % 9 < 4 ? 1.0 : (k % 13 == 0 ? 2.0 : 0.0);
        }
        inverse.assign(static_cast<std::size_t>(p + 1) * (p + 1), 0.0);
        for (int t = 1; t <= p; ++t)
            for (int i = t; i <= p; ++i) inverse[static_cast<std::size_t>(t) * (p + 1) + i] = random.uniform(-1.0, 1.0);
    }
    ~Data() { FREE_MATRIX(X, 1, m, 1, p + 2); }
    Data(const Data&) = delete;
    Data& operator=(const Data&) = delete;
};

// [0] the log-likelihood, [1..p] the score, then I's lower triangle row
// after row.
using Sums = std::vector<double>;

// The plain loop over rows first..last, the row terms written out as one
// loop forms them.
Sums plain_loop(const Data& d, int first, int last)
{
    const int p = d.p;
    Sums s(1 + p + p * (p + 1) / 2, 0.0);
    for (int k = first; k <= last; ++k) {
        const double* x = d.X[k] + 1;
        double eta = 0.0;
        for (int i = 1; i <= p; ++i) eta += d.b[i] * x[i];
        const bool y = x[p + 1] == 1.0;
        const double a = std::exp(-std::fabs(eta));
        const double larger = 1.0 / (1.0 + a), smaller = a < 2.2250738585072014e-308 ? 0.0 : a / (1.0 + a);
        const double P = eta >= 0.0 ? larger : smaller, Q = eta >= 0.0 ? smaller : larger;
        const double z = y ? eta : -eta;
        s[0] += z >= 0.0 ? -std::log1p(a) : z - std::log1p(a);
        const double residual = y ? Q : -P, w = P * Q;
        for (int i = 1, e = p + 1; i <= p; ++i) {
            s[i] += residual * x[i];
            for (int j = 1; j <= i; ++j, ++e) s[e] += (w * x[i]) * x[j];
        }
    }
    return s;
}

// The leverage terms of rows first..last added to score[1..p] in row order.
void leverage_loop(const Data& d, int first, int last, double* score)
{
    const int p = d.p;
    for (int k = first; k <= last; ++k) {
        const double* x = d.X[k] + 1;
        double eta = 0.0;
        for (int i = 1; i <= p; ++i) eta += d.b[i] * x[i];
        const double a = std::exp(-std::fabs(eta));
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
void tree_reference(const Data& d, Sums* first_pass, std::vector<double>* score)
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
void passes(const Data& d, int threads, bool shared, Sums* first_pass, std::vector<double>* score)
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

void expect_same_bits(const std::vector<double>& got, const std::vector<double>& want, const char* what)
{
    ASSERT_EQ(got.size(), want.size()) << what;
    for (std::size_t e = 0; e < want.size(); ++e)
        EXPECT_EQ(0, std::memcmp(&got[e], &want[e], sizeof(double))) << what << " [" << e << "] " << got[e]
                                                                      << " != " << want[e];
}

}  // namespace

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
    const Case cases[] = {{1, 1}, {7, 3}, {259, 5}, {1001, 13}, {kSumBlockRows, 4}, {4 * kSumBlockRows + 1234, 11}};
    for (const Case& c : cases) {
        SCOPED_TRACE("m = " + std::to_string(c.m) + ", p = " + std::to_string(c.p));
        const Data d(c.m, c.p, 17u * c.m + c.p);
        Sums want_first;
        std::vector<double> want_score;
        tree_reference(d, &want_first, &want_score);
        if (c.m <= kSumBlockRows) {
            expect_same_bits(want_first, plain_loop(d, 1, c.m), "one loop");
            std::vector<double> score(want_first.begin(), want_first.begin() + c.p + 1);
            score[0] = 0.0;
            leverage_loop(d, 1, c.m, score.data());
            expect_same_bits(want_score, score, "one loop's leverages");
        }
        for (int run = 0; run < 3; ++run) {
            const int threads = run == 0 ? 1 : 2;
            const char* how[] = {"one thread", "two threads", "two threads, a second point"};
            SCOPED_TRACE(how[run]);
            Sums first_pass;
            std::vector<double> score;
            passes(d, threads, run == 2, &first_pass, &score);
            expect_same_bits(first_pass, want_first, "first pass");
            expect_same_bits(score, want_score, "leverages");
            double largest = 0.0;
            for (int k = 1; k <= d.m; ++k) {
                double eta = 0.0;
                for (int i = 1; i <= d.p; ++i) eta += d.b[i] * d.X[k][i + 1];
                largest = std::fmax(largest, std::fabs(eta));
            }
            EXPECT_EQ(likelihood_pass_largest_change(threads, {d.X, d.m, d.p, true}, d.b), largest);
        }
    }
}
