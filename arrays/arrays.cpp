// Ranged vectors, matrices and three-index arrays.
//
// Each block begins with one spare slot; the handle is positioned so that
// indexing it by the allocated range lands on the block's second slot
// onwards. For a lower bound other than 1 that position lies outside the
// block, so the handles are formed by integer address arithmetic (shift
// below) instead of pointer arithmetic, which the language defines only
// inside an object: unsigned arithmetic on std::uintptr_t wraps by
// definition, and the handle is only ever indexed back into the block.
//
// Element counts are computed in 64 bits and checked before anything is
// obtained, so that a count whose byte size cannot be represented is
// reported as a failure of the block it belongs to instead of wrapping into
// a small allocation.
//
// Large blocks (2 MiB and more) are placed on a 2 MiB boundary and, on
// Linux, the kernel is asked to back them with transparent huge pages. A
// million-row data matrix is some 100 MB, and its first touch costs one page
// fault per 4 KiB page (some 25,000 faults): with 2 MiB pages the same memory
// takes about fifty. The block is still obtained once, by posix_memalign (or
// malloc), and released once, by free, which takes either. Where the request
// fails or the system has no such advice, the block is an ordinary
// allocation; the advice itself is only a hint, and its failure changes
// nothing but the speed.
#include "arrays/arrays.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>

#if defined(__linux__)
#include <sys/mman.h>
#endif

void RUNTIME_ERROR(const char* message)
{
    std::fprintf(stderr, "Run-time error...\n");
    std::fprintf(stderr, "%s\n", message);
    std::fprintf(stderr, "...now exiting to system...\n");
    std::exit(1);
}

namespace {

using Count = std::int64_t;

// p moved by `by` elements of T, through integer addresses.
template <class T>
T* shift(T* p, Count by)
{
    const std::uintptr_t address = reinterpret_cast<std::uintptr_t>(p);
    const std::uintptr_t step = static_cast<std::uintptr_t>(by) * sizeof(T);
    return reinterpret_cast<T*>(address + step);
}

// Number of indices in lo..hi (negative when hi < lo - 1).
Count range_count(int lo, int hi)
{
    return static_cast<Count>(hi) - static_cast<Count>(lo) + 1;
}

// a * b, or -1 when either is negative or the product exceeds what a block
// may hold.
Count product_or_fail(Count a, Count b)
{
    if (a < 0 || b < 0) return -1;
    if (a != 0 && b > std::numeric_limits<Count>::max() / a) return -1;
    return a * b;
}

// Byte size of a block of `count` slots of T plus the spare slot, or 0 when
// it cannot be represented.
template <class T>
std::size_t block_bytes(Count count)
{
    constexpr Count max_bytes = std::numeric_limits<std::ptrdiff_t>::max();
    if (count < 0 || count > max_bytes / static_cast<Count>(sizeof(T)) - 1) return 0;
    return static_cast<std::size_t>(count + 1) * sizeof(T);
}

// Size and alignment of a huge page; blocks of at least this size ask for
// them.
constexpr std::size_t kHugePage = std::size_t{1} << 21;

// `bytes` of memory that free releases, or nullptr. A large block starts on
// a huge-page boundary and is advised as huge pages. The part after its last
// boundary (the tail) could only be a huge page if the block reached to the
// next boundary; otherwise it is faulted in 4 KiB at a time, up to 512
// faults. So the block is made to reach the next boundary when the slack
// that adds is at most 1/16 of the block (a huge page counts whole in the
// memory in use once touched); else only the whole huge pages inside it are
// advised, and the tail keeps small pages.
void* obtain_memory(std::size_t bytes)
{
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    if (bytes >= kHugePage) {
        const std::size_t tail = bytes % kHugePage;
        const std::size_t slack = tail == 0 ? 0 : kHugePage - tail;
        const std::size_t size = slack <= bytes / 16 ? bytes + slack : bytes;
        void* block = nullptr;
        if (posix_memalign(&block, kHugePage, size) == 0) {
            madvise(block, size - size % kHugePage, MADV_HUGEPAGE);
            return block;
        }
    }
#endif
    return std::malloc(bytes);
}

// A block of `bytes` bytes; stops with `message` when it cannot be obtained
// (bytes = 0 marks a size that cannot be represented).
template <class T>
T* obtain_block(std::size_t bytes, const char* message)
{
    void* block = bytes == 0 ? nullptr : obtain_memory(bytes);
    if (block == nullptr) RUNTIME_ERROR(message);
    return static_cast<T*>(block);
}

template <class T>
T* make_vector(int lo, int hi, const char* message)
{
    T* block = obtain_block<T>(block_bytes<T>(range_count(lo, hi)), message);
    return shift(block, 1 - static_cast<Count>(lo));
}

template <class T>
void release_vector(T* v, int lo)
{
    std::free(shift(v, static_cast<Count>(lo) - 1));
}

// A row table always has room for the address of row rlo, even for an empty
// row range, so that the release routine can find the element block.
Count table_slots(Count entries)
{
    return entries == 0 ? 1 : entries;
}

template <class T>
T** make_matrix(int rlo, int rhi, int clo, int chi, const char* message1, const char* message2)
{
    const Count nrow = range_count(rlo, rhi);
    const Count ncol = range_count(clo, chi);
    const std::size_t table_size = block_bytes<T*>(nrow < 0 ? -1 : table_slots(nrow));
    if (table_size == 0) RUNTIME_ERROR(message1);
    const std::size_t element_size = block_bytes<T>(product_or_fail(nrow, ncol));
    if (element_size == 0) RUNTIME_ERROR(message2);

    T** m = shift(obtain_block<T*>(table_size, message1), 1 - static_cast<Count>(rlo));
    m[rlo] = shift(obtain_block<T>(element_size, message2), 1 - static_cast<Count>(clo));
    for (Count i = static_cast<Count>(rlo) + 1; i <= rhi; ++i) m[i] = shift(m[i - 1], ncol);
    return m;
}

template <class T>
void release_matrix(T** m, int rlo, int clo)
{
    std::free(shift(m[rlo], static_cast<Count>(clo) - 1));
    std::free(shift(m, static_cast<Count>(rlo) - 1));
}

// Row table of a view: nrow addresses after the spare slot.
double** make_view_table(Count nrow, int newrl, const char* message)
{
    double** table = obtain_block<double*>(block_bytes<double*>(nrow), message);
    return shift(table, 1 - static_cast<Count>(newrl));
}

}  // namespace

IVector IVECTOR(int lo, int hi) { return make_vector<int>(lo, hi, "allocation failure in IVECTOR"); }
CVector CVECTOR(int lo, int hi) { return make_vector<char>(lo, hi, "allocation failure in CVECTOR"); }
LVector LVECTOR(int lo, int hi) { return make_vector<std::int32_t>(lo, hi, "allocation failure in LVECTOR"); }
FVector FVECTOR(int lo, int hi) { return make_vector<float>(lo, hi, "allocation failure in FVECTOR"); }
DVector VECTOR(int lo, int hi) { return make_vector<double>(lo, hi, "allocation failure in VECTOR"); }
LDVector LDVECTOR(int lo, int hi) { return make_vector<double>(lo, hi, "allocation failure in LDVECTOR"); }

DMatrix MATRIX(int rlo, int rhi, int clo, int chi)
{
    return make_matrix<double>(rlo, rhi, clo, chi, "allocation failure 1 in MATRIX",
                               "allocation failure 2 in MATRIX");
}

LDMatrix LDMATRIX(int rlo, int rhi, int clo, int chi)
{
    return make_matrix<double>(rlo, rhi, clo, chi, "allocation failure 1 in LDMATRIX",
                               "allocation failure 2 in LDMATRIX");
}

FMatrix FMATRIX(int rlo, int rhi, int clo, int chi)
{
    return make_matrix<float>(rlo, rhi, clo, chi, "allocation failure 1 in FMATRIX",
                              "allocation failure 2 in FMATRIX");
}

IMatrix IMATRIX(int rlo, int rhi, int clo, int chi)
{
    return make_matrix<int>(rlo, rhi, clo, chi, "allocation failure 1 in IMATRIX",
                            "allocation failure 2 in IMATRIX");
}

LMatrix LMATRIX(int rlo, int rhi, int clo, int chi)
{
    return make_matrix<std::int32_t>(rlo, rhi, clo, chi, "allocation failure 1 in LMATRIX",
                                     "allocation failure 2 in LMATRIX");
}

DMatrix SUBMATRIX(DMatrix a, int oldrl, int oldrh, int oldcl, int /*oldch*/, int newrl, int newcl)
{
    const Count nrow = range_count(oldrl, oldrh);
    DMatrix view = make_view_table(nrow, newrl, "allocation failure in SUBMATRIX");
    const Count offset = static_cast<Count>(oldcl) - newcl;
    for (Count k = 0; k < nrow; ++k) view[newrl + k] = shift(a[oldrl + k], offset);
    return view;
}

DMatrix CONVERT_MATRIX(double* first, int nrl, int nrh, int ncl, int nch)
{
    const Count nrow = range_count(nrl, nrh);
    const Count ncol = range_count(ncl, nch);
    DMatrix view = make_view_table(nrow, nrl, "allocation failure in CONVERT_MATRIX");
    if (nrow > 0) view[nrl] = shift(first, -static_cast<Count>(ncl));
    for (Count i = static_cast<Count>(nrl) + 1; i <= nrh; ++i) view[i] = shift(view[i - 1], ncol);
    return view;
}

D3Tensor D3TENSOR(int rlo, int rhi, int clo, int chi, int dlo, int dhi)
{
    const Count nrow = range_count(rlo, rhi);
    const Count ncol = range_count(clo, chi);
    const Count ndep = range_count(dlo, dhi);
    const char* message1 = "allocation failure 1 in D3TENSOR";
    const char* message2 = "allocation failure 2 in D3TENSOR";
    const char* message3 = "allocation failure 3 in D3TENSOR()";
    const Count pairs = product_or_fail(nrow, ncol);
    const std::size_t size1 = block_bytes<double**>(nrow < 0 ? -1 : table_slots(nrow));
    if (size1 == 0) RUNTIME_ERROR(message1);
    const std::size_t size2 = block_bytes<double*>(pairs < 0 ? -1 : table_slots(pairs));
    if (size2 == 0) RUNTIME_ERROR(message2);
    const std::size_t size3 = block_bytes<double>(product_or_fail(pairs, ndep));
    if (size3 == 0) RUNTIME_ERROR(message3);

    D3Tensor t = shift(obtain_block<double**>(size1, message1), 1 - static_cast<Count>(rlo));
    t[rlo] = shift(obtain_block<double*>(size2, message2), 1 - static_cast<Count>(clo));
    t[rlo][clo] = shift(obtain_block<double>(size3, message3), 1 - static_cast<Count>(dlo));
    for (Count j = static_cast<Count>(clo) + 1; j <= chi; ++j) t[rlo][j] = shift(t[rlo][j - 1], ndep);
    for (Count i = static_cast<Count>(rlo) + 1; i <= rhi; ++i) {
        t[i] = shift(t[i - 1], ncol);
        t[i][clo] = shift(t[i - 1][clo], ncol * ndep);
        for (Count j = static_cast<Count>(clo) + 1; j <= chi; ++j) t[i][j] = shift(t[i][j - 1], ndep);
    }
    return t;
}

void FREE_IVECTOR(IVector v, int lo, int) { release_vector(v, lo); }
void FREE_CVECTOR(CVector v, int lo, int) { release_vector(v, lo); }
void FREE_LVECTOR(LVector v, int lo, int) { release_vector(v, lo); }
void FREE_FVECTOR(FVector v, int lo, int) { release_vector(v, lo); }
void FREE_VECTOR(DVector v, int lo, int) { release_vector(v, lo); }
void FREE_LDVECTOR(LDVector v, int lo, int) { release_vector(v, lo); }

void FREE_MATRIX(DMatrix m, int rlo, int, int clo, int) { release_matrix(m, rlo, clo); }
void FREE_LDMATRIX(LDMatrix m, int rlo, int, int clo, int) { release_matrix(m, rlo, clo); }
void FREE_FMATRIX(FMatrix m, int rlo, int, int clo, int) { release_matrix(m, rlo, clo); }
void FREE_IMATRIX(IMatrix m, int rlo, int, int clo, int) { release_matrix(m, rlo, clo); }
void FREE_LMATRIX(LMatrix m, int rlo, int, int clo, int) { release_matrix(m, rlo, clo); }

void FREE_SUBMATRIX(DMatrix view, int nrl, int, int, int) { release_vector(view, nrl); }
void FREE_CONVERT_MATRIX(DMatrix view, int nrl, int, int, int) { release_vector(view, nrl); }

void FREE_D3TENSOR(D3Tensor t, int rlo, int, int clo, int, int dlo, int)
{
    std::free(shift(t[rlo][clo], static_cast<Count>(dlo) - 1));
    std::free(shift(t[rlo], static_cast<Count>(clo) - 1));
    std::free(shift(t, static_cast<Count>(rlo) - 1));
}
