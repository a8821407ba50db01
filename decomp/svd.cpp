// Singular value decomposition A = U * diag(w) * V^T of a real m x n matrix.
//
// Four stages, shared by every front end: Householder reduction to upper
// bidiagonal form, accumulation of the right-hand transformations (V), of
// the left-hand ones (U), then diagonalisation of the bidiagonal form by the
// implicit-shift QR iteration (Golub-Kahan). dsvdcmp and SVD run them in the
// scaled form (each column and row scaled by its 1-norm first, at most 30
// passes per singular value); SVD_TOL in the unscaled Golub-Reinsch form
// (an absolute threshold below which a Householder step is skipped, a
// relative tolerance of 1e-12). SvdForm below lists every difference.
// Negligibility tests of the form |x| + anorm == anorm are exact comparisons
// of doubles: x is negligible when adding it to anorm changes nothing.
// Every working value is a local; the routines are reentrant.
#include "decomp/decomp.h"

#include <cmath>
#include <cstring>

#include "algebra/algebra.h"
#include "decomp/decomp_private.h"

namespace {

// The two forms of the method. Both run the same four stages; they differ
// only where a stage says so.
//   scaled (dsvdcmp, SVD): each Householder column and row is scaled by its
//     1-norm and skipped when that norm is 0; a value is negligible when
//     adding it to anorm (the largest |w[i]| + |rv1[i]|) changes nothing;
//     divisions by a pivot are made as multiplications by its reciprocal;
//     the shift's square root is HYPOTENUSE; 30 passes per singular value.
//   unscaled (SVD_TOL): no scaling, a Householder step is skipped when its
//     squared norm is below kSvdTolTiny; a value is negligible when it is
//     at most kSvdTolRelative times anorm; plain divisions; a plain square
//     root in the shift; 300 QR sweeps per singular value.
enum class SvdForm { scaled, unscaled };

// Passes allowed per singular value in the scaled form; the pass that finds
// the limit reached stops, so at most 29 QR sweeps are applied.
constexpr int kSvdPassLimit = 30;
// QR sweeps allowed per singular value in the unscaled form. The iteration
// converges in two or three sweeps on finite data; the bound exists so that
// values the sweep cannot bring to convergence (a NaN made by overflow)
// stop the run.
constexpr int kSvdTolSweepLimit = 300;
// Unscaled form: relative convergence tolerance (scaled by anorm).
constexpr double kSvdTolRelative = 1e-12;
// Unscaled form: a Householder step is skipped when the squared norm of its
// column or row part is below this subnormal number (2e12 times 2^-1074).
constexpr double kSvdTolTiny = 9.881312916825e-312;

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

// g = -sign(f) sqrt(s) of a Householder step, sign(f) = +1 for f >= 0 (zero
// included) and -1 for f < 0, so that f - g does not cancel. The forms
// differ only for a NaN f (made by overflow), which the scaled form counts
// as negative.
double svd_householder_g(SvdForm form, double f, double s)
{
    if (form == SvdForm::scaled) return (f >= 0.0 ? -1.0 : 1.0) * std::sqrt(s);
    return f < 0.0 ? std::sqrt(s) : -std::sqrt(s);
}

// Whether the Householder step whose (scaled) squared norm is s is skipped.
// The scaled form has already skipped a zero 1-norm, and never skips here.
bool svd_skip_step(SvdForm form, double s)
{
    return form == SvdForm::unscaled && s < kSvdTolTiny;
}

// Stage 1: Householder reduction of a (m x n) to upper bidiagonal form; the
// diagonal goes to w[1..n], the superdiagonal to rv1[2..n] (rv1[1] = 0), the
// Householder vectors stay in a. Returns anorm = max over i of
// |w[i]| + |rv1[i]|, the scale of the negligibility tests.
double svd_bidiagonalize(SvdForm form, DMatrix a, int m, int n, DVector w, DVector rv1)
{
    const bool scaled = form == SvdForm::scaled;
    double g = 0.0, scale = 0.0, anorm = 0.0;
    for (int i = 1; i <= n; ++i) {
        const int l = i + 1;
        rv1[i] = scale * g;
        g = 0.0;
        double s = 0.0;
        scale = 0.0;
        // Column step: annihilate a[i+1..m][i]. The unscaled form takes
        // scale = 1, which leaves every value as it is.
        if (i <= m) {
            if (scaled) {
                for (int k = i; k <= m; ++k) scale += std::fabs(a[k][i]);
            } else {
                scale = 1.0;
            }
            if (scale != 0.0) {
                for (int k = i; k <= m; ++k) {
                    a[k][i] /= scale;
                    s += a[k][i] * a[k][i];
                }
                if (!svd_skip_step(form, s)) {
                    double f = a[i][i];
                    g = svd_householder_g(form, f, s);
                    const double h = f * g - s;
                    a[i][i] = f - g;
                    for (int j = l; j <= n; ++j) {
                        s = 0.0;
                        for (int k = i; k <= m; ++k) s += a[k][i] * a[k][j];
                        f = s / h;
                        for (int k = i; k <= m; ++k) a[k][j] += f * a[k][i];
                    }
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
            if (scaled) {
                for (int k = l; k <= n; ++k) scale += std::fabs(a[i][k]);
            } else {
                scale = 1.0;
            }
            if (scale != 0.0) {
                for (int k = l; k <= n; ++k) {
                    a[i][k] /= scale;
                    s += a[i][k] * a[i][k];
                }
                if (!svd_skip_step(form, s)) {
                    const double f = a[i][l];
                    g = svd_householder_g(form, f, s);
                    const double h = f * g - s;
                    a[i][l] = f - g;
                    for (int k = l; k <= n; ++k) rv1[k] = a[i][k] / h;
                    for (int j = l; j <= m; ++j) {
                        s = 0.0;
                        for (int k = l; k <= n; ++k) s += a[j][k] * a[i][k];
                        for (int k = l; k <= n; ++k) a[j][k] += s * rv1[k];
                    }
                }
                for (int k = l; k <= n; ++k) a[i][k] *= scale;
            }
        }
        // The two forms keep the larger value by different comparisons,
        // which part ways only when overflow has made a size NaN.
        const double size = std::fabs(w[i]) + std::fabs(rv1[i]);
        if (scaled) anorm = anorm > size ? anorm : size;
        else if (size > anorm) anorm = size;
    }
    return anorm;
}

// Stage 2: V = the product of the right-hand Householder transformations.
// Stage 1 always ends with g = 0 and l = n + 1, where this loop starts.
void svd_accumulate_right(SvdForm form, DMatrix a, int n, DVector rv1, DMatrix v)
{
    double g = 0.0;
    int l = n + 1;
    for (int i = n; i >= 1; --i) {
        if (i < n) {
            if (g != 0.0) {
                // The scaled form divides twice, in this order, against
                // underflow; the unscaled one divides by the product.
                for (int j = l; j <= n; ++j)
                    v[j][i] = form == SvdForm::scaled ? (a[i][j] / a[i][l]) / g : a[i][j] / (a[i][l] * g);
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
void svd_accumulate_left(SvdForm form, DMatrix a, int m, int top, int width, DVector w)
{
    const bool scaled = form == SvdForm::scaled;
    for (int i = top; i >= 1; --i) {
        const int l = i + 1;
        const double g = w[i];
        for (int j = l; j <= width; ++j) a[i][j] = 0.0;
        if (g != 0.0) {
            // The scaled form multiplies by 1/g, the unscaled one divides by g.
            const double ginv = 1.0 / g;
            for (int j = l; j <= width; ++j) {
                double s = 0.0;
                for (int k = l; k <= m; ++k) s += a[k][i] * a[k][j];
                const double f = scaled ? (s / a[i][i]) * ginv : s / (a[i][i] * g);
                for (int k = i; k <= m; ++k) a[k][j] += f * a[k][i];
            }
            for (int j = i; j <= m; ++j) a[j][i] = scaled ? a[j][i] * ginv : a[j][i] / g;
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

// The cosine and sine (g/h, -f/h) or (f/h, g/h) of a rotation: the scaled
// form multiplies by 1/h, the unscaled one divides by h.
void svd_rotation(SvdForm form, double f, double g, double h, double& c, double& s)
{
    if (form == SvdForm::scaled) {
        const double hinv = 1.0 / h;
        c = f * hinv;
        s = g * hinv;
    } else {
        c = f / h;
        s = g / h;
    }
}

// Stage 4: diagonalisation of the bidiagonal form (w, rv1) by implicit-shift
// QR sweeps, rotating the columns of a (m rows) and, when rotate_v, of v (n
// rows). After the k-th outer step, w[k] is final and non-negative. Returns
// false when a singular value has not converged within the form's limit
// (the caller stops the run), true otherwise.
bool svd_diagonalize(SvdForm form, DMatrix a, int m, int n, DVector w, DVector rv1, double anorm, DMatrix v,
                     bool rotate_v)
{
    const bool scaled = form == SvdForm::scaled;
    const int sweep_limit = scaled ? kSvdPassLimit - 1 : kSvdTolSweepLimit;
    const double eps = kSvdTolRelative * anorm;
    // x is negligible beside the bidiagonal form.
    const auto negligible = [scaled, anorm, eps](double x) {
        return scaled ? std::fabs(x) + anorm == anorm : std::fabs(x) <= eps;
    };
    for (int k = n; k >= 1; --k) {
        for (int sweeps = 0;; ++sweeps) {
            // Split test: find the largest l <= k with rv1[l] negligible
            // (then w[l..k] is an unreduced block), or with w[l-1]
            // negligible (then rv1[l] is first cancelled). rv1[1] is 0 by
            // construction, so l = 1 ends the scan without a test: with a NaN
            // anorm no test succeeds, and the scan must not reach w[0].
            bool cancel = false;
            int l = k;
            for (; l >= 1; --l) {
                if (l == 1 || negligible(rv1[l])) break;
                if (negligible(w[l - 1])) {
                    cancel = true;
                    break;
                }
            }
            if (cancel) {
                // w[l-1] is negligible: chase rv1[l] out with rotations of
                // rows l-1 and i of the bidiagonal form.
                const int nm = l - 1;
                double c = 0.0, s = 1.0;
                for (int i = l; i <= k; ++i) {
                    const double f = s * rv1[i];
                    rv1[i] = c * rv1[i];
                    if (negligible(f)) break;
                    const double g = w[i];
                    const double h = HYPOTENUSE(f, g);
                    w[i] = h;
                    svd_rotation(form, g, -f, h, c, s);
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
            if (sweeps == sweep_limit) return false;
            // Shift from the eigenvalues of the bottom 2 x 2 minor; the
            // unscaled form takes a plain square root for sqrt(f^2 + 1).
            double x = w[l];
            const int km = k - 1;
            double y = w[km];
            double g = rv1[km];
            double h = rv1[k];
            double f = ((y - z) * (y + z) + (g - h) * (g + h)) / (2.0 * h * y);
            g = scaled ? HYPOTENUSE(f, 1.0) : std::sqrt(f * f + 1.0);
            f = ((x - z) * (x + z) + h * ((y / (f + decomp_sign(g, f))) - h)) / x;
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
                // z = 0 (f = h = 0) happens on exact data such as a rank-one
                // row; f/z would put NaN into every singular value, so the
                // rotation keeps its c and s.
                if (z != 0.0) svd_rotation(form, f, h, z, c, s);
                f = c * g + s * y;
                x = c * y - s * g;
                svd_rotate(a, m, j, i, c, s);
            }
            rv1[l] = 0.0;
            rv1[k] = f;
            w[k] = x;
        }
    }
    return true;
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
    const double anorm = svd_bidiagonalize(SvdForm::scaled, a, m, n, w, rv1);
    svd_accumulate_right(SvdForm::scaled, a, n, rv1, v);
    svd_accumulate_left(SvdForm::scaled, a, m, m < n ? m : n, n, w);
    const bool converged = svd_diagonalize(SvdForm::scaled, a, m, n, w, rv1, anorm, v, true);
    FREE_VECTOR(rv1, 1, n);
    if (!converged) RUNTIME_ERROR("no convergence in 30 dsvdcmp iterations");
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
    const double anorm = svd_bidiagonalize(SvdForm::scaled, U, m, n, w, rv1);
    if (form_v) svd_accumulate_right(SvdForm::scaled, U, n, rv1, V);
    if (form == UForm::full) svd_full_identity_block(U, m, n);
    if (form != UForm::none) svd_accumulate_left(SvdForm::scaled, U, m, n, form == UForm::full ? m : n, w);
    // Without "Y", V is never read or written: its contents are the caller's.
    const bool converged = svd_diagonalize(SvdForm::scaled, U, m, n, w, rv1, anorm, V, form_v);
    FREE_VECTOR(rv1, 1, n);
    if (!converged) RUNTIME_ERROR("no convergence in 30 dsvdcmp iterations");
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
    const double anorm = svd_bidiagonalize(SvdForm::unscaled, U, m, n, w, e);
    svd_accumulate_right(SvdForm::unscaled, U, n, e, V);
    if (full) svd_full_identity_block(U, m, n);
    svd_accumulate_left(SvdForm::unscaled, U, m, n, full ? m : n, w);
    const bool converged = svd_diagonalize(SvdForm::unscaled, U, m, n, w, e, anorm, V, true);
    FREE_VECTOR(e, 1, n);
    if (!converged) RUNTIME_ERROR("no convergence in 300 SVD_TOL iterations");
}
