// The row sums of the estimation (see sums.h).
//
// The information kernel: the regressors of a panel of rows are copied into
// bands of eight columns (band B, row r: x[8B + 1 .. 8B + 8], zeros past
// column p), each band's rows one after the other. The lower triangle is cut
// into tiles of 4 x 8 elements (rows i = 4a + 1 .. 4a + 4 of strip a,
// columns j of band B, B <= a / 2); a tile is held in registers while all
// rows of the panel are added to it, each element in row order, so the
// panel's rows cost one load and one store of each element instead of one
// per row, and each row of the tile reads two sequential streams. Elements
// of a tile above the diagonal and columns past p are summed too and
// dropped. Every kernel forms each term as (x_i * x_j) * w and adds it to
// the element's running sum: multiplications and additions stay separate
// (no fused multiply-add), so the kernels give the same bits.
#include "driver/sums.h"

#include <immintrin.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <system_error>
#include <thread>
#include <vector>

#include "driver/rows.h"

namespace {

constexpr int kStrip = 4;                // rows i of a tile
constexpr int kBand = 8;                 // columns j of a tile and of a band
constexpr int kTile = kStrip * kBand;    // elements of a tile
constexpr int kPanelDoubles = 32768;     // about the size of a panel (256 KiB)

// A panel of rows, the running sums of the gradient and the tiles of the
// lower triangle.
struct Panel {
    int p, bands, strips, rows;
    std::vector<double> x;        // band B, row r, column c: x[(B * rows + r) * 8 + c]
    std::vector<double> w;        // w[r]: the weight P / (e + 1) of row r
    std::vector<double> minus_P;  // -P of row r
    std::vector<unsigned char> y; // 1 when row r's choice is 1, else 0
    std::vector<double> g;        // g[i - 1]: the gradient sum of x_i (zeros past p)
    std::vector<double> tiles;    // tile (a, B) at tile_index(a, B)
};

// Tiles come strip after strip, strip a holding a / 2 + 1 of them; element
// (i, j) is tiles[tile_index((i - 1) / 4, (j - 1) / 8) + 8 ((i - 1) % 4) + (j - 1) % 8].
int tile_index(int a, int B)
{
    const int h = a / 2;
    return (a + h * (h - 1 + a % 2) + B) * kTile;
}

// The rows of strip a in the panel (row stride 8), and those of band B.
const double* strip_rows(const Panel* panel, int a)
{
    return &panel->x[(static_cast<std::size_t>(a / 2) * panel->rows) * kBand + a % 2 * kStrip];
}

const double* band_rows(const Panel* panel, int B)
{
    return &panel->x[(static_cast<std::size_t>(B) * panel->rows) * kBand];
}

void panel_make(Panel* panel, int p)
{
    panel->p = p;
    panel->bands = (p + kBand - 1) / kBand;
    panel->strips = (p + kStrip - 1) / kStrip;
    panel->rows = std::clamp(kPanelDoubles / (panel->bands * kBand), 16, 256);
    panel->x.assign(static_cast<std::size_t>(panel->bands) * panel->rows * kBand, 0.0);
    panel->w.assign(panel->rows, 0.0);
    panel->minus_P.assign(panel->rows, 0.0);
    panel->y.assign(panel->rows, 0);
    panel->g.assign(static_cast<std::size_t>(panel->bands) * kBand, 0.0);
    panel->tiles.assign(tile_index(panel->strips, 0), 0.0);
}

// Copy the regressors and choices of rows k .. k + n - 1 of a view (keep)
// into the panel.
void panel_copy_view(Panel* panel, DMatrix X, int k, int n, const int* keep)
{
    const int p = panel->p;
    for (int r = 0; r < n; ++r) {
        const double* x = X[k + r] + 1;
        panel->y[r] = x[keep[p + 1]] == 1.0;
        for (int B = 0; B < panel->bands; ++B) {
            double* to = &panel->x[(static_cast<std::size_t>(B) * panel->rows + r) * kBand];
            for (int c = 0; c < kBand; ++c) to[c] = B * kBand + c < p ? x[keep[B * kBand + c + 1]] : 0.0;
        }
    }
}

// Copy the regressors and choices of rows k .. k + n - 1 into the panel.
void panel_copy(Panel* panel, DMatrix X, int k, int n, const int* keep)
{
    const int p = panel->p;
    const int full = p / kBand;  // bands without padding
    if (keep != nullptr) {
        panel_copy_view(panel, X, k, n, keep);
        return;
    }
    for (int r = 0; r < n; ++r) {
        const double* x = X[k + r] + 1;
        panel->y[r] = x[p + 1] == 1.0;
        for (int B = 0; B < full; ++B)
            std::memcpy(&panel->x[(static_cast<std::size_t>(B) * panel->rows + r) * kBand], x + B * kBand + 1,
                        kBand * sizeof(double));
        if (full < panel->bands) {
            double* to = &panel->x[(static_cast<std::size_t>(full) * panel->rows + r) * kBand];
            for (int c = 0; c < kBand; ++c) to[c] = full * kBand + c < p ? x[full * kBand + c + 1] : 0.0;
        }
    }
}

// Copy rows k .. k + n - 1 into the panel with their choices and weights.
void panel_fill(Panel* panel, DMatrix X, int k, int n, const double* e_at_b, const int* keep)
{
    for (int r = 0; r < n; ++r) {
        const double e = e_at_b[k + r];
        const double P = driver_probability(e);
        panel->w[r] = P / (e + 1.0);  // 0 when e overflowed
        panel->minus_P[r] = -P;
    }
    panel_copy(panel, X, k, n, keep);
}

// Add the gradient terms of rows 0 .. n - 1 of the panel, -P x_i and then
// x_i when y = 1, to the gradient sums in row order.
void gradient_portable(Panel* panel, int n)
{
    const double* minus_P = panel->minus_P.data();
    for (int B = 0; B < panel->bands; ++B) {
        double sum[kBand];
        std::memcpy(sum, &panel->g[B * kBand], sizeof sum);
        const double* x = band_rows(panel, B);
        for (int r = 0; r < n; ++r) {
            const double* xr = x + r * kBand;
            if (panel->y[r]) {
                for (int c = 0; c < kBand; ++c) sum[c] += minus_P[r] * xr[c] + xr[c];
            } else {
                for (int c = 0; c < kBand; ++c) sum[c] += minus_P[r] * xr[c];
            }
        }
        std::memcpy(&panel->g[B * kBand], sum, sizeof sum);
    }
}

// The same with the choice as a lane mask: x_i is added to -P x_i only in
// the lanes of a row with y = 1.
__attribute__((target("avx2"))) void gradient_avx2(Panel* panel, int n)
{
    const double* minus_P = panel->minus_P.data();
    for (int B = 0; B < panel->bands; ++B) {
        __m256d s0 = _mm256_loadu_pd(&panel->g[B * kBand]), s1 = _mm256_loadu_pd(&panel->g[B * kBand + 4]);
        const double* x = band_rows(panel, B);
        for (int r = 0; r < n; ++r) {
            const __m256d x0 = _mm256_loadu_pd(x + r * kBand), x1 = _mm256_loadu_pd(x + r * kBand + 4);
            const __m256d mp = _mm256_broadcast_sd(minus_P + r);
            const __m256d y = _mm256_castsi256_pd(_mm256_set1_epi64x(-static_cast<long long>(panel->y[r])));
            const __m256d t0 = _mm256_mul_pd(mp, x0), t1 = _mm256_mul_pd(mp, x1);
            s0 = _mm256_add_pd(s0, _mm256_blendv_pd(t0, _mm256_add_pd(t0, x0), y));
            s1 = _mm256_add_pd(s1, _mm256_blendv_pd(t1, _mm256_add_pd(t1, x1), y));
        }
        _mm256_storeu_pd(&panel->g[B * kBand], s0);
        _mm256_storeu_pd(&panel->g[B * kBand + 4], s1);
    }
}

__attribute__((target("avx512f"))) void gradient_avx512(Panel* panel, int n)
{
    const double* minus_P = panel->minus_P.data();
    for (int B = 0; B < panel->bands; ++B) {
        __m512d sum = _mm512_loadu_pd(&panel->g[B * kBand]);
        const double* x = band_rows(panel, B);
        for (int r = 0; r < n; ++r) {
            const __m512d xr = _mm512_loadu_pd(x + r * kBand);
            const __m512d term = _mm512_mul_pd(_mm512_set1_pd(minus_P[r]), xr);
            const __mmask8 y = static_cast<__mmask8>(0u - panel->y[r]);
            sum = _mm512_add_pd(sum, _mm512_mask_add_pd(term, y, term, xr));
        }
        _mm512_storeu_pd(&panel->g[B * kBand], sum);
    }
}

// Half a tile (4 x 4 elements, rows of t 8 apart) += sum over rows r < n of
// (u_r v_r') w_r, the rows of u and v 8 apart; with weight_first, element
// (i, j) adds (w_r u_ri) v_rj instead.
template <bool weight_first>
void half_tile_portable(const double* u, const double* v, const double* w, int n, double* t)
{
    double sum[kStrip][kStrip];
    for (int i = 0; i < kStrip; ++i)
        for (int j = 0; j < kStrip; ++j) sum[i][j] = t[i * kBand + j];
    for (int r = 0; r < n; ++r) {
        const double* ur = u + r * kBand;
        const double* vr = v + r * kBand;
        for (int i = 0; i < kStrip; ++i)
            for (int j = 0; j < kStrip; ++j)
                sum[i][j] += weight_first ? (w[r] * ur[i]) * vr[j] : (ur[i] * vr[j]) * w[r];
    }
    for (int i = 0; i < kStrip; ++i)
        for (int j = 0; j < kStrip; ++j) t[i * kBand + j] = sum[i][j];
}

template <bool weight_first>
void tile_portable(const double* u, const double* v, const double* w, int n, double* t)
{
    half_tile_portable<weight_first>(u, v, w, n, t);
    half_tile_portable<weight_first>(u, v + kStrip, w, n, t + kStrip);
}

// The AVX2 kernel: row i of a tile is two registers of four lanes.
#define LOGIT_SUMS_ADD_ROW(i)                                                                \
    do {                                                                                     \
        if (weight_first) {                                                                  \
            const __m256d xi = _mm256_set1_pd(w[r] * ur[i]);                                 \
            s##i = _mm256_add_pd(s##i, _mm256_mul_pd(xi, v0));                               \
            d##i = _mm256_add_pd(d##i, _mm256_mul_pd(xi, v1));                               \
        } else {                                                                             \
            const __m256d xi = _mm256_broadcast_sd(ur + (i));                                \
            s##i = _mm256_add_pd(s##i, _mm256_mul_pd(_mm256_mul_pd(xi, v0), wr));            \
            d##i = _mm256_add_pd(d##i, _mm256_mul_pd(_mm256_mul_pd(xi, v1), wr));            \
        }                                                                                    \
    } while (0)

template <bool weight_first>
__attribute__((target("avx2"))) void tile_avx2(const double* u, const double* v, const double* w, int n,
                                               double* t)
{
    __m256d s0 = _mm256_loadu_pd(t), d0 = _mm256_loadu_pd(t + 4);
    __m256d s1 = _mm256_loadu_pd(t + 8), d1 = _mm256_loadu_pd(t + 12);
    __m256d s2 = _mm256_loadu_pd(t + 16), d2 = _mm256_loadu_pd(t + 20);
    __m256d s3 = _mm256_loadu_pd(t + 24), d3 = _mm256_loadu_pd(t + 28);
    for (int r = 0; r < n; ++r) {
        const __m256d v0 = _mm256_loadu_pd(v + r * kBand);
        const __m256d v1 = _mm256_loadu_pd(v + r * kBand + 4);
        const __m256d wr = _mm256_broadcast_sd(w + r);
        const double* ur = u + r * kBand;
        LOGIT_SUMS_ADD_ROW(0);
        LOGIT_SUMS_ADD_ROW(1);
        LOGIT_SUMS_ADD_ROW(2);
        LOGIT_SUMS_ADD_ROW(3);
    }
    _mm256_storeu_pd(t, s0);
    _mm256_storeu_pd(t + 4, d0);
    _mm256_storeu_pd(t + 8, s1);
    _mm256_storeu_pd(t + 12, d1);
    _mm256_storeu_pd(t + 16, s2);
    _mm256_storeu_pd(t + 20, d2);
    _mm256_storeu_pd(t + 24, s3);
    _mm256_storeu_pd(t + 28, d3);
}

#undef LOGIT_SUMS_ADD_ROW

// The AVX-512 kernel: row i of a tile is one register of eight lanes.
template <bool weight_first>
__attribute__((target("avx512f"))) void tile_avx512(const double* u, const double* v, const double* w, int n,
                                                    double* t)
{
    __m512d s0 = _mm512_loadu_pd(t), s1 = _mm512_loadu_pd(t + 8);
    __m512d s2 = _mm512_loadu_pd(t + 16), s3 = _mm512_loadu_pd(t + 24);
    for (int r = 0; r < n; ++r) {
        const __m512d vr = _mm512_loadu_pd(v + r * kBand);
        const double* ur = u + r * kBand;
        if (weight_first) {
            s0 = _mm512_add_pd(s0, _mm512_mul_pd(_mm512_set1_pd(w[r] * ur[0]), vr));
            s1 = _mm512_add_pd(s1, _mm512_mul_pd(_mm512_set1_pd(w[r] * ur[1]), vr));
            s2 = _mm512_add_pd(s2, _mm512_mul_pd(_mm512_set1_pd(w[r] * ur[2]), vr));
            s3 = _mm512_add_pd(s3, _mm512_mul_pd(_mm512_set1_pd(w[r] * ur[3]), vr));
        } else {
            const __m512d wr = _mm512_set1_pd(w[r]);
            s0 = _mm512_add_pd(s0, _mm512_mul_pd(_mm512_mul_pd(_mm512_set1_pd(ur[0]), vr), wr));
            s1 = _mm512_add_pd(s1, _mm512_mul_pd(_mm512_mul_pd(_mm512_set1_pd(ur[1]), vr), wr));
            s2 = _mm512_add_pd(s2, _mm512_mul_pd(_mm512_mul_pd(_mm512_set1_pd(ur[2]), vr), wr));
            s3 = _mm512_add_pd(s3, _mm512_mul_pd(_mm512_mul_pd(_mm512_set1_pd(ur[3]), vr), wr));
        }
    }
    _mm512_storeu_pd(t, s0);
    _mm512_storeu_pd(t + 8, s1);
    _mm512_storeu_pd(t + 16, s2);
    _mm512_storeu_pd(t + 24, s3);
}

// Add rows 0 .. n - 1 of the panel to the gradient and to every tile with
// the given kernel: each element (i, j) adds (x_i x_j) w of a row, or with
// weights_first (w[r] of row r) (w x_i) x_j and not the gradient.
// Only the strips strips_from .. strips_to - 1 (-1: the last) when given,
// and the gradient only when with_gradient.
template <void (*gradient)(Panel*, int), void (*tile)(const double*, const double*, const double*, int, double*),
          void (*tile_first)(const double*, const double*, const double*, int, double*)>
void panel_add(Panel* panel, int n, const double* weights_first = nullptr, int strips_from = 0, int strips_to = -1,
               bool with_gradient = true)
{
    if (weights_first == nullptr && with_gradient) gradient(panel, n);
    const int to = strips_to < 0 ? panel->strips : strips_to;
    for (int a = strips_from; a < to; ++a) {
        const double* u = strip_rows(panel, a);
        for (int B = 0; B <= a / 2; ++B) {
            double* t = &panel->tiles[tile_index(a, B)];
            if (weights_first != nullptr) tile_first(u, band_rows(panel, B), weights_first, n, t);
            else tile(u, band_rows(panel, B), panel->w.data(), n, t);
        }
    }
}

// The packed lower triangle h[0 .. p (p + 1) / 2 - 1] from the panel's tiles,
// or (into_tiles) into them.
void panel_packed(Panel* panel, double* h, bool into_tiles = false)
{
    for (int i = 1; i <= panel->p; ++i) {
        double* row = h + i * (i - 1) / 2;  // row[j - 1]: element (i, j)
        const int a = (i - 1) / kStrip, in_tile = (i - 1) % kStrip * kBand;
        for (int j = 1; j <= i; ++j) {
            double& element = panel->tiles[tile_index(a, (j - 1) / kBand) + in_tile + (j - 1) % kBand];
            if (into_tiles) element = row[j - 1];
            else row[j - 1] = element;
        }
    }
}

// panel_add with the given kernel.
void panel_add_with(SumsKernel kernel, Panel* panel, int n, const double* weights_first = nullptr,
                    int strips_from = 0, int strips_to = -1, bool with_gradient = true)
{
    if (kernel == SumsKernel::avx512)
        panel_add<gradient_avx512, tile_avx512<false>, tile_avx512<true>>(panel, n, weights_first, strips_from,
                                                                          strips_to, with_gradient);
    else if (kernel == SumsKernel::avx2)
        panel_add<gradient_avx2, tile_avx2<false>, tile_avx2<true>>(panel, n, weights_first, strips_from, strips_to,
                                                                    with_gradient);
    else
        panel_add<gradient_portable, tile_portable<false>, tile_portable<true>>(panel, n, weights_first, strips_from,
                                                                                strips_to, with_gradient);
}

// The sums of rows first..last, each from 0, into panel (made here): of
// the tiles of strips strips_from .. strips_to - 1 (-1: the last), and the
// gradient when with_gradient.
void panel_sums(SumsKernel kernel, DMatrix X, int first, int last, int p, const double* e_at_b, const int* keep,
                Panel* panel, int strips_from = 0, int strips_to = -1, bool with_gradient = true)
{
    panel_make(panel, p);
    for (int k = first; k <= last; k += panel->rows) {
        const int n = std::min(panel->rows, last - k + 1);
        panel_fill(panel, X, k, n, e_at_b, keep);
        panel_add_with(kernel, panel, n, nullptr, strips_from, strips_to, with_gradient);
    }
}

// The sums of rows first..last, each from 0: the gradient into g[0 .. p - 1],
// the packed lower triangle into h[0 .. p (p + 1) / 2 - 1].
void block_sums(SumsKernel kernel, DMatrix X, int first, int last, int p, const double* e_at_b, double* g,
                double* h, const int* keep)
{
    Panel panel;
    panel_sums(kernel, X, first, last, p, e_at_b, keep, &panel);
    std::copy(panel.g.begin(), panel.g.begin() + p, g);
    panel_packed(&panel, h);
}

// Strips from which one block's tiles are shared between two threads.
constexpr int kSharedStrips = 8;

// block_sums on two threads, each taking the strips of about half the
// tiles through every row: each element is still summed over the rows in
// row order, so the sums are those of block_sums, bit for bit.
void block_sums_shared(SumsKernel kernel, DMatrix X, int first, int last, int p, const double* e_at_b, double* g,
                       double* h, const int* keep)
{
    Panel low, high;
    panel_make(&low, p);
    const int strips = low.strips;
    int middle = strips;  // strips 0 .. middle - 1 hold about half the tiles
    while (middle > 0 && tile_index(middle - 1, 0) >= tile_index(strips, 0) / 2) --middle;
    sums_beside(
        2, [&] { panel_sums(kernel, X, first, last, p, e_at_b, keep, &high, middle, strips, false); },
        [&] { panel_sums(kernel, X, first, last, p, e_at_b, keep, &low, 0, middle, true); });
    // Strip after strip: the later strips' tiles are one range.
    std::copy(high.tiles.begin() + tile_index(middle, 0), high.tiles.end(), low.tiles.begin() + tile_index(middle, 0));
    std::copy(low.g.begin(), low.g.begin() + p, g);
    panel_packed(&low, h);
}

}  // namespace

SumsKernel sums_best_kernel()
{
    static const SumsKernel kernel = sums_have_kernel(SumsKernel::avx512) ? SumsKernel::avx512
                                     : sums_have_kernel(SumsKernel::avx2)  ? SumsKernel::avx2
                                                                           : SumsKernel::portable;
    return kernel;
}

void sums_beside(int threads, const std::function<void()>& other, const std::function<void()>& here)
{
    std::exception_ptr failed;
    std::thread second;
    if (threads > 1) {
        try {
            second = std::thread([&] {
                try {
                    other();
                } catch (...) {
                    failed = std::current_exception();
                }
            });
        } catch (const std::system_error&) {
            // No second thread: this one runs both.
        }
    }
    try {
        here();
    } catch (...) {
        if (second.joinable()) second.join();
        throw;
    }
    if (second.joinable()) second.join();
    else other();
    if (failed) std::rethrow_exception(failed);
}

namespace {

// Run work(block) for blocks 0 .. blocks - 1, on two threads when threads > 1
// and there is more than one block (on one when no thread can be started);
// each thread takes the next block not yet taken. An exception of either
// thread (no memory) stops the blocks not yet taken and is thrown here once
// both threads are done.
template <typename Work>
void share_blocks(int threads, int blocks, Work work)
{
    std::atomic<int> next{0};
    auto worker = [&next, blocks, &work] {
        try {
            for (int block = next++; block < blocks; block = next++) work(block);
        } catch (...) {
            next = blocks;  // the other thread takes no more blocks
            throw;
        }
    };
    if (threads < 2 || blocks < 2) worker();
    else sums_beside(threads, worker, worker);
}

}  // namespace

int sums_block_count(int m)
{
    return (m + kSumBlockRows - 1) / kSumBlockRows;
}

void sums_each_block(int m, const std::function<void(int block, int first, int last)>& work)
{
    sums_each_block_on(sums_thread_count(), m, work);
}

void sums_each_block_on(int threads, int m, const std::function<void(int block, int first, int last)>& work)
{
    share_blocks(threads, sums_block_count(m), [m, &work](int block) {
        const int first = block * kSumBlockRows + 1;
        work(block, first, std::min(m, first + kSumBlockRows - 1));
    });
}

bool sums_have_kernel(SumsKernel kernel)
{
    if (kernel == SumsKernel::avx512) return __builtin_cpu_supports("avx512f");
    if (kernel == SumsKernel::avx2) return __builtin_cpu_supports("avx2");
    return true;
}

int sums_thread_count()
{
    static const int threads = [] {
        const char* forced = std::getenv("LOGIT_THREADS");
        if (forced != nullptr && std::strcmp(forced, "1") == 0) return 1;
        return std::thread::hardware_concurrency() >= 2 ? 2 : 1;
    }();
    return threads;
}

void sums_combine_blocks(double* sums, int blocks, int size)
{
    const std::size_t n = static_cast<std::size_t>(size);
    for (int count = blocks; count > 1; count = (count + 1) / 2) {
        for (int pair = 0; pair < count / 2; ++pair) {
            double* to = sums + pair * n;
            const double* left = sums + 2 * pair * n;
            const double* right = left + n;
            for (std::size_t e = 0; e < n; ++e) to[e] = left[e] + right[e];
        }
        if (count % 2 == 1) std::memmove(sums + count / 2 * n, sums + (count - 1) * n, n * sizeof(double));
    }
}

void sums_block_gradient_information(SumsKernel kernel, DMatrix X, int first, int last, int p,
                                     const double* e_at_b, double* g, double* h)
{
    block_sums(kernel, X, first, last, p, e_at_b, g + 1, h + 1, nullptr);
}

void sums_gradient_information_on(int threads, DMatrix X, int m, int p, const double* e_at_b, double* g_sum,
                                  double* h_sum, const int* keep)
{
    const int blocks = sums_block_count(m);
    const int packed = p * (p + 1) / 2;
    const std::size_t size = static_cast<std::size_t>(p) + packed;
    std::vector<double> sums(size * blocks);  // block b: g at b * size, h after it
    const SumsKernel kernel = sums_best_kernel();
    // One block of a wide model: its tiles shared between the threads.
    if (threads > 1 && blocks == 1 && (p + kStrip - 1) / kStrip >= kSharedStrips)
        block_sums_shared(kernel, X, 1, m, p, e_at_b, sums.data(), sums.data() + p, keep);
    else sums_each_block_on(threads, m, [&](int block, int first, int last) {
        double* g = &sums[block * size];
        block_sums(kernel, X, first, last, p, e_at_b, g, g + p, keep);
    });
    if (blocks == 0) return;
    sums_combine_blocks(sums.data(), blocks, static_cast<int>(size));
    for (int i = 1; i <= p; ++i) g_sum[i] += sums[i - 1];
    for (int e = 1; e <= packed; ++e) h_sum[e] += sums[p + e - 1];
}

// The terms are driver_log_term's, ln P or ln(1 - P) of the rounded P: any
// other form (eta - ln(1 + e), a vector logarithm) takes the logarithm of
// another number or rounds it otherwise, and would move the last bits; the
// pass gains its speed from the two threads only.
double sums_log_likelihood_on(int threads, DMatrix X, int m, int p, const double* b, double* e_out,
                              const int* keep)
{
    const int blocks = sums_block_count(m);
    std::vector<double> sums(blocks);
    sums_each_block_on(threads, m, [&](int block, int first, int last) {
        double LL = 0.0;
        for (int k = first; k <= last; ++k) {
            const double* x = X[k] + 1;
            double eta = 0.0;  // summed as driver_eta sums it
            if (keep == nullptr) eta = driver_eta(b, x, p);
            else
                for (int i = 1; i <= p; ++i) eta += b[i] * x[keep[i]];
            const double e = std::exp(eta);
            LL += driver_log_term(eta, e, driver_probability(e), x[keep == nullptr ? p + 1 : keep[p + 1]] == 1.0);
            e_out[k] = e;
        }
        sums[block] = LL;
    });
    if (blocks == 0) return 0.0;
    sums_combine_blocks(sums.data(), blocks, 1);
    return sums[0];
}

void sums_gradient_information(DMatrix X, int m, int p, const double* e_at_b, double* g_sum, double* h_sum,
                               const int* keep)
{
    sums_gradient_information_on(sums_thread_count(), X, m, p, e_at_b, g_sum, h_sum, keep);
}

double sums_log_likelihood(DMatrix X, int m, int p, const double* b, double* e_out, const int* keep)
{
    return sums_log_likelihood_on(sums_thread_count(), X, m, p, b, e_out, keep);
}

// Each row's regressors are copied into the panel once for all the points;
// each point's tiles start from its h and are swapped into the panel for
// its turn, its scales the weights that multiply x_i first.
void sums_block_scaled_products(SumsKernel kernel, DMatrix X, int first, int last, int p, int count,
                                const double* const* scales, double* const* hs)
{
    Panel panel;
    panel_make(&panel, p);
    std::vector<std::vector<double>> tiles(count, panel.tiles);
    for (int q = 0; q < count; ++q) {
        panel.tiles.swap(tiles[q]);
        panel_packed(&panel, hs[q] + 1, true);
        panel.tiles.swap(tiles[q]);
    }
    for (int k = first; k <= last; k += panel.rows) {
        const int n = std::min(panel.rows, last - k + 1);
        panel_copy(&panel, X, k, n, nullptr);
        for (int q = 0; q < count; ++q) {
            panel.tiles.swap(tiles[q]);
            panel_add_with(kernel, &panel, n, scales[q] + (k - first));
            panel.tiles.swap(tiles[q]);
        }
    }
    for (int q = 0; q < count; ++q) {
        panel.tiles.swap(tiles[q]);
        panel_packed(&panel, hs[q] + 1);
        panel.tiles.swap(tiles[q]);
    }
}
