// Ranged vectors, matrices and three-index arrays, and the toolkit's fatal
// error routine.
//
// A ranged array is indexed directly by the range it was allocated with:
// v[i] for lo <= i <= hi, m[i][j] for rlo <= i <= rhi and clo <= j <= chi.
// Storage layout, which the views, the release routines and the callers rely
// on:
//   vector  - one element block: a spare slot, then elements lo..hi;
//   matrix  - a row table (spare slot, then the addresses of rows rlo..rhi)
//             and one element block (spare slot, then all elements row by
//             row), so that row i + 1 starts right after the last element of
//             row i and the whole matrix is one contiguous run;
//   tensor  - a first-level table, a second-level table (j fastest) and one
//             element block (k fastest, then j, then i), each with a spare
//             slot first.
// The caller owns every handle an allocator returns and releases it once,
// with the release routine of its kind and the lower bounds it was allocated
// with. Elements are left unset by the allocators.
//
// When a block cannot be obtained (memory exhausted, or an element count too
// large to represent), the allocator stops the program through RUNTIME_ERROR
// with a message naming the allocator and the block.
#ifndef ARRAYS_ARRAYS_H
#define ARRAYS_ARRAYS_H

#include <cstdint>

using IVector = int*;
using CVector = char*;
using LVector = std::int32_t*;
using FVector = float*;
using DVector = double*;
using LDVector = double*;  // "long double" kind: 64-bit, the same as double
using DMatrix = double**;
using LDMatrix = double**;
using FMatrix = float**;
using IMatrix = int**;
using LMatrix = std::int32_t**;
using D3Tensor = double***;

// RUNTIME_ERROR - stop the program on a state the toolkit cannot go on from.
//   message (in): one line of text without a trailing newline, copied as it
//                 stands ("%" is not interpreted).
// Writes "Run-time error...\n", the message and "\n", then
// "...now exiting to system...\n" on standard error, and ends the program
// with exit status 1 through the ordinary exit path (open files are flushed
// and closed). Never returns.
[[noreturn]] void RUNTIME_ERROR(const char* message);

// Vector allocators: elements lo..hi (hi = lo - 1 gives an empty vector).
// Stops: "allocation failure in IVECTOR" (CVECTOR, LVECTOR, FVECTOR, VECTOR,
// LDVECTOR), also when hi < lo - 1.
IVector IVECTOR(int lo, int hi);
CVector CVECTOR(int lo, int hi);
LVector LVECTOR(int lo, int hi);
FVector FVECTOR(int lo, int hi);
DVector VECTOR(int lo, int hi);
LDVector LDVECTOR(int lo, int hi);

// Matrix allocators: rows rlo..rhi, columns clo..chi (chi = clo - 1 gives
// rows with no element). Stops: "allocation failure 1 in MATRIX" when the
// row table cannot be obtained, "allocation failure 2 in MATRIX" when the
// element block cannot (likewise LDMATRIX, FMATRIX, IMATRIX, LMATRIX).
DMatrix MATRIX(int rlo, int rhi, int clo, int chi);
LDMatrix LDMATRIX(int rlo, int rhi, int clo, int chi);
FMatrix FMATRIX(int rlo, int rhi, int clo, int chi);
IMatrix IMATRIX(int rlo, int rhi, int clo, int chi);
LMatrix LMATRIX(int rlo, int rhi, int clo, int chi);

// SUBMATRIX - view of rows oldrl..oldrh of a, re-indexed so that
// view[newrl + k][newcl + m] is a[oldrl + k][oldcl + m]. Owns only its row
// table; oldch is accepted and not used. Release with FREE_SUBMATRIX before a
// is released. Stops: "allocation failure in SUBMATRIX".
DMatrix SUBMATRIX(DMatrix a, int oldrl, int oldrh, int oldcl, int oldch, int newrl, int newcl);

// CONVERT_MATRIX - matrix view nrl..nrh by ncl..nch over the contiguous run
// of doubles starting at first (read row by row). Owns only its row table.
// Stops: "allocation failure in CONVERT_MATRIX".
DMatrix CONVERT_MATRIX(double* first, int nrl, int nrh, int ncl, int nch);

// D3TENSOR - t[i][j][k] for i in rlo..rhi, j in clo..chi, k in dlo..dhi.
// Stops: "allocation failure 1 in D3TENSOR" (first-level table),
// "allocation failure 2 in D3TENSOR" (second-level table),
// "allocation failure 3 in D3TENSOR()" (element block).
D3Tensor D3TENSOR(int rlo, int rhi, int clo, int chi, int dlo, int dhi);

// Release routines: the lower bounds must be those of the allocation; the
// upper bounds are accepted and not used. No checks, no messages.
void FREE_IVECTOR(IVector v, int lo, int hi);
void FREE_CVECTOR(CVector v, int lo, int hi);
void FREE_LVECTOR(LVector v, int lo, int hi);
void FREE_FVECTOR(FVector v, int lo, int hi);
void FREE_VECTOR(DVector v, int lo, int hi);
void FREE_LDVECTOR(LDVector v, int lo, int hi);
void FREE_MATRIX(DMatrix m, int rlo, int rhi, int clo, int chi);
void FREE_LDMATRIX(LDMatrix m, int rlo, int rhi, int clo, int chi);
void FREE_FMATRIX(FMatrix m, int rlo, int rhi, int clo, int chi);
void FREE_IMATRIX(IMatrix m, int rlo, int rhi, int clo, int chi);
void FREE_LMATRIX(LMatrix m, int rlo, int rhi, int clo, int chi);
// The view's own lower row bound (newrl); the other bounds are not used.
void FREE_SUBMATRIX(DMatrix view, int nrl, int nrh, int ncl, int nch);
void FREE_CONVERT_MATRIX(DMatrix view, int nrl, int nrh, int ncl, int nch);
void FREE_D3TENSOR(D3Tensor t, int rlo, int rhi, int clo, int chi, int dlo, int dhi);

#endif  // ARRAYS_ARRAYS_H
