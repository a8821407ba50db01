// Singular value decomposition A = U * diag(w) * V^T of a real m x n matrix.
//
// dsvdcmp and SVD: Householder reduction to upper bidiagonal form (each
// column and row scaled by its 1-norm first), accumulation of the right- and
// left-hand transformations, then the implicit-shift QR iteration on the
// bidiagonal form (Golub-Kahan), at most 30 passes per singular value.
// SVD_TOL: the unscaled Golub-Reinsch form, with an absolute threshold below
// which a Householder step is skipped and a relative tolerance of 1e-12.
// Negligibility tests of the form |x| + anorm == anorm are exact comparisons
// of doubles: x is negligible when adding it to anorm changes nothing.
// Every working value is a local; the routines are reentrant.
#include "decomp/decomp.h"

#include <cmath>
#include <cstring>

#include "algebra/algebra.h"
#include "decomp/decomp_private.h"

namespace {

// Passes allowed per singular value in dsvdcmp and SVD; the pass that finds
// the limit reached stops, so at most 29 QR sweeps are applied.
constexpr int kSvdPassLimit = 30;
// QR sweeps allowed per singular value in SVD_TOL. The iteration converges
// in two or three sweeps on finite data; the bound exists so that values the
// sweep cannot bring to convergence (a NaN made by overflow) stop the run.
constexpr int kSvdTolSweepLimit = 300;
// SVD_TOL: relative convergence tolerance (scaled by the largest
// |w[i]| + |e[i]| of the bidiagonal form).
constexpr double kSvdTolRelative = 1e-12;
// SVD_TOL: a Householder step is skipped when the squared norm of its column
// or row part is below this subnormal number (2e12 times 2^-1074).
constexpr double kSvdTolTiny = 9.881312916825e-312;

// sign(f) of the method: +1 for f >= 0 (zero included), -1 for f < 0.
double svd_sign(double f)
{
    return f >= 0.0 ? 1.0 : -1.0;
}

// x squared, exactly 0 when x is 0.
double svd_square(double x)
{
    return x == 0.0 ? 0.0 : x * x;
}

bool svd_all_finite(DMatrix a, int m, int n)
{
    for (int i = 1; i <= m; ++i)
        for (int j = 1; j <= n; ++j)
            if (!std::isfinite(a[i][j])) return false;
    return true;
}

// Stage 1: Householder reduction of a (m x n) to upper bidiagonal form; the
// diagonal goes to w[1..n], the superdiagonal to rv1[2..n] (rv1[1] = 0), the
// Householder vectors stay in a. Returns anorm = max over i of
// |w[i]| + |rv1[i]|, the scale of the negligibility tests.
double svd_bidiagonalize(DMatrix a, int m, int n, DVector w, DVector rv1)
{
    double g = 0.0, scale = 0.0, anorm = 0.0;
    for (int i = 1; i <= n; ++i) {
        const int l = i + 1;
        rv1[i] = scale * g;
        g = 0.0;
        double s = 0.0;
        scale = 0.0;
        // Column step: annihilate a[i+1..m][i].
        if (i <= m) {
            for (int k = i; k <= m; ++k) scale += std::fabs(a[k][i]);
            if (scale != 0.0) {
                for (int k = i; k <= m; ++k) {
                    a[k][i] /= scale;
                    s += a[k][i] * a[k][i];
                }
                double f = a[i][i];
                g = -svd_sign(f) * std::sqrt(s);
                const double h = f * g - s;
                a[i][i] = f - g;
                for (int j = l; j <= n; ++j) {
                    s = 0.0;
                    for (int k = i; k <= m; ++k) s += a[k][i] * a[k][j];
                    f = s / h;
                    for (int k = i; k <= m; ++k) a[k][j] += f * a[k][i];
                }
                for (int k = i; k <= m; ++k) a[k][i] *= scale;
            }
        }
        w[i] = scale * g;
        g = 0.0;
        s = 0.0;
        scale = 0.0;
        // Row step: annihilate a[i][i+2..n].
        if (i <= m && i != n) {
            for (int k = l; k <= n; ++k) scale += std::fabs(a[i][k]);
            if (scale != 0.0) {
                for (int k = l; k <= n; ++k) {
                    a[i][k] /= scale;
                    s += a[i][k] * a[i][k];
                }
                const double f = a[i][l];
                g = -svd_sign(f) * std::sqrt(s);
                const double h = f * g - s;
                a[i][l] = f - g;
                for (int k = l; k <= n; ++k) rv1[k] = a[i][k] / h;
                for (int j = l; j <= m; ++j) {
                    s = 0.0;
                    for (int k = l; k <= n; ++k) s += a[j][k] * a[i][k];
                    for (int k = l; k <= n; ++k) a[j][k] += s * rv1[k];
                }
                for (int k = l; k <= n; ++k) a[i][k] *= scale;
            }
        }
        const double size = std::fabs(w[i]) + std::fabs(rv1[i]);
        anorm = anorm > size ? anorm : size;
    }
    return anorm;
}

// Stage 2: V = the product of the right-hand Householder transformations.
// Stage 1 always ends with g = 0 and l = n + 1, where this loop starts.
void svd_accumulate_right(DMatrix a, int n, DVector rv1, DMatrix v)
{
    double g = 0.0;
    int l = n + 1;
    for (int i = n; i >= 1; --i) {
        if (i < n) {
            if (g != 0.0) {
                // Two divisions, in this order, against underflow.
                for (int j = l; j <= n; ++j) v[j][i] = (a[i][j] / a[i][l]) / g;
                for (int j = l; j <= n; ++j) {
                    double s = 0.0;
                    for (int k = l; k <= n; ++k) s += a[i][k] * v[k][j];
                    for (int k = l; k <= n; ++k) v[k][j] += s * v[k][i];
                }
            }
            for (int j = l; j <= n; ++j) v[i][j] = v[j][i] = 0.0;
        }
        v[i][i] = 1.0;
        g = rv1[i];
        l = i;
    }
}

// Stage 3: U = the product of the left-hand Householder transformations,
// built in a over columns 1..width (n for the reduced U, m for the full one),
// for i = top down to 1.
void svd_accumulate_left(DMatrix a, int m, int top, int width, DVector w)
{
    for (int i = top; i >= 1; --i) {
        const int l = i + 1;
        double g = w[i];
        for (int j = l; j <= width; ++j) a[i][j] = 0.0;
        if (g != 0.0) {
            g = 1.0 / g;
            for (int j = l; j <= width; ++j) {
                double s = 0.0;
                for (int k = l; k <= m; ++k) s += a[k][i] * a[k][j];
                const double f = (s / a[i][i]) * g;
                for (int k = i; k <= m; ++k) a[k][j] += f * a[k][i];
            }
            for (int j = i; j <= m; ++j) a[j][i] *= g;
        } else {
            for (int j = i; j <= m; ++j) a[j][i] = 0.0;
        }
        a[i][i] += 1.0;
    }
}

// The rows n+1..m, columns n+1..m of a full U start as the identity block;
// stage 3 over the widened columns then completes the orthonormal basis.
void svd_full_identity_block(DMatrix a, int m, int n)
{
    for (int i = n + 1; i <= m; ++i) {
        for (int j = n + 1; j <= m; ++j) a[i][j] = 0.0;
        a[i][i] = 1.0;
    }
}

// Columns j and i of x over rows 1..rows become (x_j c + x_i s, x_i c - x_j s).
void svd_rotate(DMatrix x, int rows, int j, int i, double c, double s)
{
    for (int r = 1; r <= rows; ++r) {
        const double y = x[r][j];
        const double z = x[r][i];
        x[r][j] = y * c + z * s;
        x[r][i] = z * c - y * s;
    }
}

// Stage 4: diagonalisation of the bidiagonal form (w, rv1) by implicit-shift
// QR sweeps, rotating the columns of a (m rows) and, when rotate_v, of v (n
// rows). After the k-th outer step, w[k] is final and non-negative.
void svd_diagonalize(DMatrix a, int m, int n, DVector w, DVector rv1, double anorm, DMatrix v, bool rotate_v)
{
    for (int k = n; k >= 1; --k) {
        for (int its = 1; its <= kSvdPassLimit; ++its) {
            // Split test: find the largest l <= k with rv1[l] negligible
            // (then w[l..k] is an unreduced block), or with w[l-1]
            // negligible (then rv1[l] is first cancelled). rv1[1] is 0 by
            // construction, so l = 1 ends the scan without a test: with a NaN
            // anorm no test succeeds, and the scan must not reach w[0].
            bool cancel = true;
            int l = k;
            for (; l >= 1; --l) {
                if (l == 1 || std::fabs(rv1[l]) + anorm == anorm) {
                    cancel = false;
                    break;
                }
                if (std::fabs(w[l - 1]) + anorm == anorm) break;
            }
            const int nm = l - 1;
            if (cancel) {
                // w[nm] is negligible: chase rv1[l] out with rotations of rows
                // nm and i of the bidiagonal form.
                double c = 0.0, s = 1.0;
                for (int i = l; i <= k; ++i) {
                    const double f = s * rv1[i];
                    rv1[i] = c * rv1[i];
                    if (std::fabs(f) + anorm == anorm) break;
                    const double g = w[i];
                    double h = HYPOTENUSE(f, g);
                    w[i] = h;
                    h = 1.0 / h;
                    c = g * h;
                    s = -f * h;
                    svd_rotate(a, m, nm, i, c, s);
                }
            }
            double z = w[k];
            if (l == k) {
                // Converged: make the singular value non-negative.
                if (z < 0.0) {
                    w[k] = -z;
                    if (rotate_v)
                        for (int j = 1; j <= n; ++j) v[j][k] = -v[j][k];
                }
                break;
            }
            if (its == kSvdPassLimit) RUNTIME_ERROR("no convergence in 30 dsvdcmp iterations");
            // Shift from the eigenvalues of the bottom 2 x 2 minor.
            double x = w[l];
            const int km = k - 1;
            double y = w[km];
            double g = rv1[km];
            double h = rv1[k];
            double f = ((y - z) * (y + z) + (g - h) * (g + h)) / (2.0 * h * y);
            g = HYPOTENUSE(f, 1.0);
            f = ((x - z) * (x + z) + h * ((y / (f + svd_sign(f) * std::fabs(g))) - h)) / x;
            // QR sweep: Givens rotations chase the bulge down the band.
            double c = 1.0, s = 1.0;
            for (int j = l; j <= km; ++j) {
                const int i = j + 1;
                g = rv1[i];
                y = w[i];
                h = s * g;
                g = c * g;
                z = HYPOTENUSE(f, h);
                rv1[j] = z;
                c = f / z;
                s = h / z;
                f = x * c + g * s;
                g = g * c - x * s;
                h = y * s;
                y = y * c;
                if (rotate_v) svd_rotate(v, n, j, i, c, s);
                z = HYPOTENUSE(f, h);
                w[j] = z;
                if (z != 0.0) {
                    z = 1.0 / z;
                    c = f * z;
                    s = h * z;
                }
                f = c * g + s * y;
                x = c * y - s * g;
                svd_rotate(a, m, j, i, c, s);
            }
            rv1[l] = 0.0;
            rv1[k] = f;
            w[k] = x;
        }
    }
}

enum class UForm { reduced, full, none };

}  // namespace

double HYPOTENUSE(double a, double b)
{
    const double p = std::fabs(a);
    const double q = std::fabs(b);
    if (p > q) return p * std::sqrt(1.0 + svd_square(q / p));
    if (q == 0.0) return 0.0;
    return q * std::sqrt(1.0 + svd_square(p / q));
}

void dsvdcmp(DMatrix a, int m, int n, DVector w, DMatrix v)
{
    // A NaN or an infinity would make every negligibility test fail and the
    // iteration run on values it cannot reduce.
    if (!svd_all_finite(a, m, n)) RUNTIME_ERROR("Error: dsvdcmp; non-finite entry in the matrix");
    DVector rv1 = VECTOR(1, n);
    const double anorm = svd_bidiagonalize(a, m, n, w, rv1);
    svd_accumulate_right(a, n, rv1, v);
    svd_accumulate_left(a, m, m < n ? m : n, n, w);
    svd_diagonalize(a, m, n, w, rv1, anorm, v, true);
    FREE_VECTOR(rv1, 1, n);
}

void SVD(const char* optU, const char* optV, DMatrix A, int m, int n, DMatrix U, DVector w, DMatrix V)
{
    UForm form;
    if (std::strcmp(optU, "R") == 0) form = UForm::reduced;
    else if (std::strcmp(optU, "F") == 0) form = UForm::full;
    else if (std::strcmp(optU, "N") == 0) form = UForm::none;
    else RUNTIME_ERROR("Error: Invalid option in SVD");
    bool form_v;
    if (std::strcmp(optV, "Y") == 0) form_v = true;
    else if (std::strcmp(optV, "N") == 0) form_v = false;
    else RUNTIME_ERROR("Error: Invalid option in SVD");
    // The left-hand accumulation runs over n columns of U: rows 1..n must exist.
    if (m < n) RUNTIME_ERROR("Error: SVD; fewer rows than columns");
    if (!svd_all_finite(A, m, n)) RUNTIME_ERROR("Error: SVD; non-finite entry in the matrix");

    COPYM(A, m, n, U);
    DVector rv1 = VECTOR(1, n);
    const double anorm = svd_bidiagonalize(U, m, n, w, rv1);
    if (form_v) svd_accumulate_right(U, n, rv1, V);
    if (form == UForm::reduced) {
        svd_accumulate_left(U, m, n, n, w);
    } else if (form == UForm::full) {
        svd_full_identity_block(U, m, n);
        svd_accumulate_left(U, m, n, m, w);
    }
    // Without "Y", V is never read or written: its contents are the caller's.
    svd_diagonalize(U, m, n, w, rv1, anorm, V, form_v);
    FREE_VECTOR(rv1, 1, n);
}

void SVD_TOL(const char* optU, DMatrix A, int m, int n, DMatrix U, DVector w, DMatrix V)
{
    bool full;
    if (std::strcmp(optU, "R") == 0) full = false;
    else if (std::strcmp(optU, "F") == 0) full = true;
    else RUNTIME_ERROR("Error: Invalid option in SVD");
    if (m < n) RUNTIME_ERROR("Error: SVD_TOL; fewer rows than columns");
    if (!svd_all_finite(A, m, n)) RUNTIME_ERROR("Error: SVD_TOL; non-finite entry in the matrix");

    COPYM(A, m, n, U);
    DVector e = VECTOR(1, n);

    // Householder reduction to bidiagonal form, without scaling; a step whose
    // squared norm is below kSvdTolTiny is skipped (g = 0).
    double g = 0.0, x = 0.0;
    int l = 1;
    for (int i = 1; i <= n; ++i) {
        e[i] = g;
        l = i + 1;
        double s = 0.0;
        for (int j = i; j <= m; ++j) s += U[j][i] * U[j][i];
        if (s < kSvdTolTiny) {
            g = 0.0;
        } else {
            double f = U[i][i];
            g = f < 0.0 ? std::sqrt(s) : -std::sqrt(s);
            const double h = f * g - s;
            U[i][i] = f - g;
            for (int j = l; j <= n; ++j) {
                s = 0.0;
                for (int k = i; k <= m; ++k) s += U[k][i] * U[k][j];
                f = s / h;
                for (int k = i; k <= m; ++k) U[k][j] += f * U[k][i];
            }
        }
        w[i] = g;
        s = 0.0;
        for (int j = l; j <= n; ++j) s += U[i][j] * U[i][j];
        if (s < kSvdTolTiny) {
            g = 0.0;  // always so for i = n, whose row part is empty
        } else {
            const double f = U[i][i + 1];
            g = f < 0.0 ? std::sqrt(s) : -std::sqrt(s);
            const double h = f * g - s;
            U[i][i + 1] = f - g;
            for (int j = l; j <= n; ++j) e[j] = U[i][j] / h;
            for (int j = l; j <= m; ++j) {
                s = 0.0;
                for (int k = l; k <= n; ++k) s += U[j][k] * U[i][k];
                for (int k = l; k <= n; ++k) U[j][k] += s * e[k];
            }
        }
        const double y = std::fabs(w[i]) + std::fabs(e[i]);
        if (y > x) x = y;
    }

    // Accumulation of the right-hand transformations (g and l carry over).
    for (int i = n; i >= 1; --i) {
        if (g != 0.0) {
            const double h = U[i][i + 1] * g;
            for (int j = l; j <= n; ++j) V[j][i] = U[i][j] / h;
            for (int j = l; j <= n; ++j) {
                double s = 0.0;
                for (int k = l; k <= n; ++k) s += U[i][k] * V[k][j];
                for (int k = l; k <= n; ++k) V[k][j] += s * V[k][i];
            }
        }
        for (int j = l; j <= n; ++j) V[i][j] = V[j][i] = 0.0;
        V[i][i] = 1.0;
        g = e[i];
        l = i;
    }

    // Accumulation of the left-hand transformations.
    const int width = full ? m : n;
    if (full) svd_full_identity_block(U, m, n);
    for (int i = n; i >= 1; --i) {
        l = i + 1;
        g = w[i];
        for (int j = l; j <= width; ++j) U[i][j] = 0.0;
        if (g != 0.0) {
            const double h = U[i][i] * g;
            for (int j = l; j <= width; ++j) {
                double s = 0.0;
                for (int k = l; k <= m; ++k) s += U[k][i] * U[k][j];
                const double f = s / h;
                for (int k = i; k <= m; ++k) U[k][j] += f * U[k][i];
            }
            for (int j = i; j <= m; ++j) U[j][i] = U[j][i] / g;
        } else {
            for (int j = i; j <= m; ++j) U[j][i] = 0.0;
        }
        U[i][i] += 1.0;
    }

    // Diagonalisation of the bidiagonal form; eps becomes absolute.
    const double eps = kSvdTolRelative * x;
    for (int k = n; k >= 1; --k) {
        for (int sweeps = 0;; ++sweeps) {
            // Split test. e[1] = 0 by construction, so l = 1 goes straight to
            // the convergence test (with a NaN eps no comparison holds, and
            // w[0] must not be read).
            bool cancel = false;
            for (l = k; l >= 1; --l) {
                if (l == 1 || std::fabs(e[l]) <= eps) break;
                if (std::fabs(w[l - 1]) <= eps) {
                    cancel = true;
                    break;
                }
            }
            if (cancel) {
                double c = 0.0, s = 1.0;
                const int l1 = l - 1;
                for (int i = l; i <= k; ++i) {
                    const double f = s * e[i];
                    e[i] = c * e[i];
                    if (std::fabs(f) <= eps) break;
                    g = w[i];
                    const double h = HYPOTENUSE(f, g);
                    w[i] = h;
                    c = g / h;
                    s = -f / h;
                    svd_rotate(U, m, l1, i, c, s);
                }
            }
            double z = w[k];
            if (l == k) {
                if (z < 0.0) {
                    w[k] = -z;
                    for (int j = 1; j <= n; ++j) V[j][k] = -V[j][k];
                }
                break;
            }
            if (sweeps == kSvdTolSweepLimit) {
                FREE_VECTOR(e, 1, n);
                RUNTIME_ERROR("no convergence in 300 SVD_TOL iterations");
            }
            // Shift from the bottom 2 x 2 minor (plain square root).
            x = w[l];
            double y = w[k - 1];
            g = e[k - 1];
            double h = e[k];
            double f = ((y - z) * (y + z) + (g - h) * (g + h)) / (2.0 * h * y);
            g = std::sqrt(f * f + 1.0);
            const double q = f < 0.0 ? f - g : f + g;
            f = ((x - z) * (x + z) + h * (y / q - h)) / x;
            // QR sweep.
            double c = 1.0, s = 1.0;
            for (int i = l + 1; i <= k; ++i) {
                g = e[i];
                y = w[i];
                h = s * g;
                g = c * g;
                z = HYPOTENUSE(f, h);
                e[i - 1] = z;
                c = f / z;
                s = h / z;
                f = x * c + g * s;
                g = g * c - x * s;
                h = y * s;
                y = y * c;
                svd_rotate(V, n, i - 1, i, c, s);
                z = HYPOTENUSE(f, h);
                w[i - 1] = z;
                // z = 0 (f = h = 0) happens on exact data such as a rank-one
                // row; f/z would put NaN into every singular value, so the
                // rotation keeps its c and s, as in dsvdcmp.
                if (z != 0.0) {
                    c = f / z;
                    s = h / z;
                }
                f = c * g + s * y;
                x = c * y - s * g;
                svd_rotate(U, m, i - 1, i, c, s);
            }
            e[l] = 0.0;
            e[k] = f;
            w[k] = x;
        }
    }
    FREE_VECTOR(e, 1, n);
}
