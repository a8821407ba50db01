// Eigenvalues of a real n x n matrix.
//
// Symmetric path: Householder reduction to tridiagonal form, then the QL
// iteration with implicit shifts (at most 30 sweeps per eigenvalue).
// General path: balancing by powers of 2, reduction to upper Hessenberg form
// by stabilised elementary similarity transformations, then the Francis
// double-shift QR iteration (at most 1000 sweeps per deflation), which yields
// complex conjugate pairs at adjacent positions.
// Tests of the form u + s == s are exact comparisons of doubles.
#include "decomp/decomp.h"

#include <cmath>
#include <cstring>

#include "algebra/algebra.h"
#include "decomp/decomp_private.h"

namespace {

// Sweeps allowed for one eigenvalue of the tridiagonal QL iteration.
constexpr int kTqliSweepLimit = 30;
// Sweeps allowed on one bottom block of the Hessenberg QR iteration.
constexpr int kHqrSweepLimit = 1000;
// The radix of the balancing scale factors, and its square.
constexpr double kRadix = 2.0;
constexpr double kRadixSquared = kRadix * kRadix;
// A row/column pair is rescaled only when its norm falls below this fraction.
constexpr double kBalanceGain = 0.95;

void eigen_swap(double& a, double& b)
{
    const double t = a;
    a = b;
    b = t;
}

}  // namespace

void BALANCE(DMatrix a, int n)
{
    bool done = false;
    while (!done) {
        done = true;
        for (int i = 1; i <= n; ++i) {
            double c = 0.0, r = 0.0;
            for (int j = 1; j <= n; ++j) {
                if (j != i) {
                    c += std::fabs(a[j][i]);
                    r += std::fabs(a[i][j]);
                }
            }
            // With c or r infinite the loops below scaling c by 4 could never
            // meet their bounds; a NaN would be carried into every norm.
            if (!std::isfinite(c) || !std::isfinite(r)) RUNTIME_ERROR("Error: BALANCE; non-finite entry in the matrix");
            if (c != 0.0 && r != 0.0) {
                // f = the power of 2 that brings c within a factor 2 of r.
                double g = r / kRadix;
                double f = 1.0;
                const double s = c + r;
                while (c < g) {
                    f *= kRadix;
                    c *= kRadixSquared;
                }
                g = r * kRadix;
                while (c > g) {
                    f /= kRadix;
                    c /= kRadixSquared;
                }
                if ((c + r) / f < kBalanceGain * s) {
                    done = false;
                    g = 1.0 / f;
                    for (int j = 1; j <= n; ++j) a[i][j] *= g;
                    for (int j = 1; j <= n; ++j) a[j][i] *= f;
                }
            }
        }
    }
}

void HESSENBERG(DMatrix a, int n)
{
    for (int m = 2; m < n; ++m) {
        // Pivot: the first entry of largest magnitude in column m-1, rows m..n.
        double x = 0.0;
        int i = m;
        for (int j = m; j <= n; ++j) {
            if (std::fabs(a[j][m - 1]) > std::fabs(x)) {
                x = a[j][m - 1];
                i = j;
            }
        }
        if (i != m) {
            for (int j = m - 1; j <= n; ++j) eigen_swap(a[i][j], a[m][j]);
            for (int j = 1; j <= n; ++j) eigen_swap(a[j][i], a[j][m]);
        }
        if (x != 0.0) {
            for (i = m + 1; i <= n; ++i) {
                double y = a[i][m - 1];
                if (y != 0.0) {
                    y /= x;
                    a[i][m - 1] = y;
                    for (int j = m; j <= n; ++j) a[i][j] -= y * a[m][j];
                    for (int j = 1; j <= n; ++j) a[j][m] += y * a[j][i];
                }
            }
        }
    }
}

void HQR(DMatrix a, int n, DVector wr, DVector wi)
{
    if (n < 1) return;  // no eigenvalue; a[1][1] below does not exist
    // Norm for the split test when both neighbouring diagonal entries are 0.
    double anorm = std::fabs(a[1][1]);
    for (int i = 2; i <= n; ++i)
        for (int j = i - 1; j <= n; ++j) anorm += std::fabs(a[i][j]);

    int nn = n;
    double t = 0.0;  // accumulated exceptional shift
    double p = 0.0, q = 0.0, r = 0.0;
    while (nn >= 1) {
        int its = 0;  // sweeps since the last deflation
        int l;
        do {
            // Split test: l = the top of the unreduced bottom block.
            for (l = nn; l >= 2; --l) {
                double s = std::fabs(a[l - 1][l - 1]) + std::fabs(a[l][l]);
                if (s == 0.0) s = anorm;
                if (std::fabs(a[l][l - 1]) + s == s) break;
            }
            double x = a[nn][nn];
            if (l == nn) {
                // One root found.
                wr[nn] = x + t;
                wi[nn] = 0.0;
                nn -= 1;
                continue;
            }
            double y = a[nn - 1][nn - 1];
            double w = a[nn][nn - 1] * a[nn - 1][nn];
            if (l == nn - 1) {
                // Two roots found: the eigenvalues of the bottom 2 x 2 block.
                p = 0.5 * (y - x);
                q = p * p + w;
                double z = std::sqrt(std::fabs(q));
                x += t;
                if (q >= 0.0) {
                    z = p + decomp_sign(z, p);
                    wr[nn - 1] = wr[nn] = x + z;
                    if (z != 0.0) wr[nn] = x - w / z;
                    wi[nn - 1] = wi[nn] = 0.0;
                } else {
                    wr[nn - 1] = wr[nn] = x + p;
                    wi[nn] = z;
                    wi[nn - 1] = -z;
                }
                nn -= 2;
                continue;
            }
            // No root yet: a double-shift sweep on rows and columns l..nn.
            if (its == kHqrSweepLimit) RUNTIME_ERROR("Too Many iterations in HQR()");
            if (its == 10 || its == 20) {
                // Exceptional shift, against cycling.
                t += x;
                for (int i = 1; i <= nn; ++i) a[i][i] -= x;
                const double s = std::fabs(a[nn][nn - 1]) + std::fabs(a[nn - 1][nn - 2]);
                x = y = 0.75 * s;
                w = -0.4375 * s * s;
            }
            ++its;
            // Find m >= l where two consecutive subdiagonal entries are
            // small enough for the sweep to start there.
            int m;
            double z = 0.0;
            for (m = nn - 2; m >= l; --m) {
                z = a[m][m];
                r = x - z;
                double s = y - z;
                p = (r * s - w) / a[m + 1][m] + a[m][m + 1];
                q = a[m + 1][m + 1] - z - r - s;
                r = a[m + 2][m + 1];
                s = std::fabs(p) + std::fabs(q) + std::fabs(r);
                p /= s;
                q /= s;
                r /= s;
                if (m == l) break;
                const double u = std::fabs(a[m][m - 1]) * (std::fabs(q) + std::fabs(r));
                const double v = std::fabs(p) * (std::fabs(a[m - 1][m - 1]) + std::fabs(z) + std::fabs(a[m + 1][m + 1]));
                if (u + v == v) break;
            }
            for (int i = m + 2; i <= nn; ++i) {
                a[i][i - 2] = 0.0;
                if (i != m + 2) a[i][i - 3] = 0.0;
            }
            // Double-step QR sweep: Householder reflections of order 3 chase
            // the bulge from row m down to nn.
            for (int k = m; k <= nn - 1; ++k) {
                if (k != m) {
                    p = a[k][k - 1];
                    q = a[k + 1][k - 1];
                    r = 0.0;
                    if (k != nn - 1) r = a[k + 2][k - 1];
                    x = std::fabs(p) + std::fabs(q) + std::fabs(r);
                    if (x != 0.0) {
                        p /= x;
                        q /= x;
                        r /= x;
                    }
                }
                const double s = decomp_sign(std::sqrt(p * p + q * q + r * r), p);
                if (s != 0.0) {
                    if (k == m) {
                        if (l != m) a[k][k - 1] = -a[k][k - 1];
                    } else {
                        a[k][k - 1] = -s * x;
                    }
                    p += s;
                    x = p / s;
                    y = q / s;
                    z = r / s;
                    q /= p;
                    r /= p;
                    for (int j = k; j <= nn; ++j) {
                        p = a[k][j] + q * a[k + 1][j];
                        if (k != nn - 1) {
                            p += r * a[k + 2][j];
                            a[k + 2][j] -= p * z;
                        }
                        a[k + 1][j] -= p * y;
                        a[k][j] -= p * x;
                    }
                    const int last = nn < k + 3 ? nn : k + 3;
                    for (int i = l; i <= last; ++i) {
                        p = x * a[i][k] + y * a[i][k + 1];
                        if (k != nn - 1) {
                            p += z * a[i][k + 2];
                            a[i][k + 2] -= p * r;
                        }
                        a[i][k + 1] -= p * q;
                        a[i][k] -= p;
                    }
                }
            }
        } while (l < nn - 1);
    }
}

void TRIDIAGONALIZE(DMatrix a, int n, DVector d, DVector e)
{
    if (n < 1) return;  // d[1] and e[1] below do not exist
    for (int i = n; i >= 2; --i) {
        const int l = i - 1;
        double h = 0.0, scale = 0.0;
        if (l > 1) {
            for (int k = 1; k <= l; ++k) scale += std::fabs(a[i][k]);
            if (scale == 0.0) {
                e[i] = a[i][l];  // row already reduced: skip the transformation
            } else {
                for (int k = 1; k <= l; ++k) {
                    a[i][k] /= scale;
                    h += a[i][k] * a[i][k];
                }
                double f = a[i][l];
                double g = f >= 0.0 ? -std::sqrt(h) : std::sqrt(h);
                e[i] = scale * g;
                h -= f * g;
                a[i][l] = f - g;
                f = 0.0;
                for (int j = 1; j <= l; ++j) {
                    // u/H in the upper triangle, for the accumulation below.
                    a[j][i] = a[i][j] / h;
                    g = 0.0;
                    for (int k = 1; k <= j; ++k) g += a[j][k] * a[i][k];
                    for (int k = j + 1; k <= l; ++k) g += a[k][j] * a[i][k];
                    e[j] = g / h;
                    f += e[j] * a[i][j];
                }
                const double hh = f / (h + h);
                for (int j = 1; j <= l; ++j) {
                    f = a[i][j];
                    g = e[j] - hh * f;
                    e[j] = g;
                    for (int k = 1; k <= j; ++k) a[j][k] -= (f * e[k] + g * a[i][k]);
                }
            }
        } else {
            e[i] = a[i][l];
        }
        d[i] = h;
    }
    d[1] = 0.0;
    e[1] = 0.0;
    // Accumulate the transformations; d[i] != 0 marks a row that had one.
    for (int i = 1; i <= n; ++i) {
        const int l = i - 1;
        if (d[i] != 0.0) {
            for (int j = 1; j <= l; ++j) {
                double g = 0.0;
                for (int k = 1; k <= l; ++k) g += a[i][k] * a[k][j];
                for (int k = 1; k <= l; ++k) a[k][j] -= g * a[k][i];
            }
        }
        d[i] = a[i][i];
        a[i][i] = 1.0;
        for (int j = 1; j <= l; ++j) a[j][i] = a[i][j] = 0.0;
    }
}

void TQLI(DVector d, DVector e, int n, DMatrix z)
{
    if (n < 1) return;  // e[n] below would be e[0]
    // Renumber the subdiagonal to e[1..n-1].
    for (int i = 2; i <= n; ++i) e[i - 1] = e[i];
    e[n] = 0.0;
    for (int l = 1; l <= n; ++l) {
        int iter = 0;
        int m;
        do {
            // Split test: m = the end of the unreduced block starting at l.
            for (m = l; m <= n - 1; ++m) {
                const double dd = std::fabs(d[m]) + std::fabs(d[m + 1]);
                if (std::fabs(e[m]) + dd == dd) break;
            }
            if (m == l) break;
            if (iter == kTqliSweepLimit) RUNTIME_ERROR("Too Many Iterations in TQLI()");
            ++iter;
            // Wilkinson-type shift from the leading 2 x 2 block.
            double g = (d[l + 1] - d[l]) / (2.0 * e[l]);
            double r = HYPOTENUSE(g, 1.0);
            g = d[m] - d[l] + e[l] / (g + decomp_sign(r, g));
            double s = 1.0, c = 1.0, p = 0.0;
            bool underflow = false;
            for (int i = m - 1; i >= l; --i) {
                const double f = s * e[i];
                const double b = c * e[i];
                r = HYPOTENUSE(f, g);
                e[i + 1] = r;
                if (r == 0.0) {
                    // Recover from underflow: the block splits here.
                    d[i + 1] -= p;
                    e[m] = 0.0;
                    underflow = true;
                    break;
                }
                s = f / r;
                c = g / r;
                g = d[i + 1] - p;
                r = (d[i] - g) * s + 2.0 * c * b;
                p = s * r;
                d[i + 1] = g + p;
                g = c * r - b;
                for (int k = 1; k <= n; ++k) {
                    const double t = z[k][i + 1];
                    z[k][i + 1] = s * z[k][i] + c * t;
                    z[k][i] = c * z[k][i] - s * t;
                }
            }
            if (underflow) continue;
            d[l] -= p;
            e[l] = g;
            e[m] = 0.0;
        } while (true);
    }
}

void EIGENVALUES(DMatrix A, int n, const char* opt, DVector wr, DVector wi)
{
    if (n == 0) return;
    DVector e = VECTOR(1, n);
    DMatrix z = MATRIX(1, n, 1, n);
    COPYM(A, n, n, z);
    if (std::strcmp(opt, "R") == 0) {
        TRIDIAGONALIZE(z, n, wr, e);
        TQLI(wr, e, n, z);
    } else {
        BALANCE(z, n);
        HESSENBERG(z, n);
        HQR(z, n, wr, wi);
    }
    FREE_VECTOR(e, 1, n);
    FREE_MATRIX(z, 1, n, 1, n);
}
