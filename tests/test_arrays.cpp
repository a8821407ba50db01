// Ranged arrays and the fatal error routine: layout facts, views, release
// with the allocation's bounds, and every failure path.
#include "arrays/arrays.h"
#include "test_support.h"

#include <climits>
#include <cstdio>
#include <string>
#include <vector>

namespace {

TEST(RangedVector, SingleElementAndOtherLowerBounds)
{
    DVector one = VECTOR(1, 1);
    one[1] = 2.5;
    EXPECT_EQ(one[1], 2.5);
    FREE_VECTOR(one, 1, 1);

    // Lower bounds other than 1, negative and far from 0 among them; the
    // elements of each range are consecutive.
    const int ranges[][2] = {{5, 7}, {0, 0}, {-3, 2}, {1000000, 1000004}, {INT_MAX - 2, INT_MAX}, {INT_MIN, INT_MIN + 2}};
    for (const auto& r : ranges) {
        SCOPED_TRACE(std::to_string(r[0]) + ".." + std::to_string(r[1]));
        DVector v = VECTOR(r[0], r[1]);
        IVector iv = IVECTOR(r[0], r[1]);
        CVector cv = CVECTOR(r[0], r[1]);
        LVector lv = LVECTOR(r[0], r[1]);
        FVector fv = FVECTOR(r[0], r[1]);
        LDVector ldv = LDVECTOR(r[0], r[1]);
        for (long long i = r[0]; i <= r[1]; ++i) {
            const int k = static_cast<int>(i);
            v[k] = static_cast<double>(i - r[0]);
            iv[k] = static_cast<int>(i - r[0]);
            cv[k] = static_cast<char>('a' + (i - r[0]));
            lv[k] = static_cast<std::int32_t>(i - r[0]);
            fv[k] = static_cast<float>(i - r[0]);
            ldv[k] = static_cast<double>(i - r[0]);
        }
        EXPECT_EQ(&v[r[1]], &v[r[0]] + (r[1] - r[0]));
        EXPECT_EQ(v[r[1]], static_cast<double>(static_cast<long long>(r[1]) - r[0]));
        EXPECT_EQ(iv[r[1]], static_cast<int>(static_cast<long long>(r[1]) - r[0]));
        EXPECT_EQ(cv[r[0]], 'a');
        EXPECT_EQ(lv[r[1]], iv[r[1]]);
        EXPECT_EQ(fv[r[1]], static_cast<float>(v[r[1]]));
        EXPECT_EQ(ldv[r[1]], v[r[1]]);
        FREE_VECTOR(v, r[0], r[1]);
        FREE_IVECTOR(iv, r[0], r[1]);
        FREE_CVECTOR(cv, r[0], r[1]);
        FREE_LVECTOR(lv, r[0], r[1]);
        FREE_FVECTOR(fv, r[0], r[1]);
        FREE_LDVECTOR(ldv, r[0], r[1]);
    }

    // An empty range holds only the spare slot.
    DVector empty = VECTOR(1, 0);
    FREE_VECTOR(empty, 1, 0);
}

TEST(RangedMatrix, RowMajorAndContiguous)
{
    DMatrix m = MATRIX(1, 3, 1, 4);
    for (int i = 1; i <= 3; ++i)
        for (int j = 1; j <= 4; ++j) m[i][j] = 10 * i + j;
    EXPECT_EQ(&m[2][1], &m[1][4] + 1);
    EXPECT_EQ(&m[3][1], &m[2][4] + 1);
    const double* run = &m[1][1];
    for (int k = 0; k < 12; ++k) EXPECT_EQ(run[k], 10 * (k / 4 + 1) + (k % 4 + 1));
    FREE_MATRIX(m, 1, 3, 1, 4);

    DMatrix single = MATRIX(1, 1, 1, 1);
    single[1][1] = 7.0;
    EXPECT_EQ(single[1][1], 7.0);
    FREE_MATRIX(single, 1, 1, 1, 1);
}

TEST(RangedMatrix, EveryKindWithOtherBounds)
{
    const int rlo = -2, rhi = 1, clo = 3, chi = 5;
    DMatrix d = MATRIX(rlo, rhi, clo, chi);
    LDMatrix ld = LDMATRIX(rlo, rhi, clo, chi);
    FMatrix f = FMATRIX(rlo, rhi, clo, chi);
    IMatrix im = IMATRIX(rlo, rhi, clo, chi);
    LMatrix lm = LMATRIX(rlo, rhi, clo, chi);
    int count = 0;
    for (int i = rlo; i <= rhi; ++i)
        for (int j = clo; j <= chi; ++j, ++count) {
            d[i][j] = count;
            ld[i][j] = count;
            f[i][j] = static_cast<float>(count);
            im[i][j] = count;
            lm[i][j] = count;
        }
    EXPECT_EQ(&d[rlo + 1][clo], &d[rlo][chi] + 1);
    EXPECT_EQ(&im[rhi][clo], &im[rlo][clo] + (rhi - rlo) * (chi - clo + 1));
    EXPECT_EQ(&f[rhi][chi], &f[rlo][clo] + count - 1);
    EXPECT_EQ(ld[rhi][chi], count - 1);
    EXPECT_EQ(lm[0][4], (0 - rlo) * 3 + 1);
    FREE_MATRIX(d, rlo, rhi, clo, chi);
    FREE_LDMATRIX(ld, rlo, rhi, clo, chi);
    FREE_FMATRIX(f, rlo, rhi, clo, chi);
    FREE_IMATRIX(im, rlo, rhi, clo, chi);
    FREE_LMATRIX(lm, rlo, rhi, clo, chi);

    // Rows without elements, and no rows at all, allocate and release.
    DMatrix no_columns = MATRIX(1, 3, 1, 0);
    FREE_MATRIX(no_columns, 1, 3, 1, 0);
    DMatrix no_rows = MATRIX(1, 0, 1, 3);
    FREE_MATRIX(no_rows, 1, 0, 1, 3);
}

TEST(MatrixViews, SubmatrixReadsAndWritesTheViewedMatrix)
{
    DMatrix a = MATRIX(1, 3, 1, 3);
    for (int i = 1; i <= 3; ++i)
        for (int j = 1; j <= 3; ++j) a[i][j] = 10 * i + j;
    DMatrix view = SUBMATRIX(a, 2, 3, 2, 3, 1, 1);
    EXPECT_EQ(view[1][1], 22);
    EXPECT_EQ(view[2][1], 32);
    view[2][2] = -1;
    EXPECT_EQ(a[3][3], -1);
    FREE_SUBMATRIX(view, 1, 2, 1, 2);
    EXPECT_EQ(a[2][2], 22);

    // Re-indexed away from 1: view[5 + k][0 + m] is a[1 + k][2 + m].
    DMatrix shifted = SUBMATRIX(a, 1, 2, 2, 3, 5, 0);
    EXPECT_EQ(shifted[5][0], 12);
    EXPECT_EQ(shifted[6][1], 23);
    FREE_SUBMATRIX(shifted, 5, 6, 0, 1);
    FREE_MATRIX(a, 1, 3, 1, 3);
}

TEST(MatrixViews, ConvertMatrixOverAVector)
{
    DVector run = VECTOR(1, 6);
    for (int i = 1; i <= 6; ++i) run[i] = i;
    DMatrix view = CONVERT_MATRIX(&run[1], 1, 2, 1, 3);
    EXPECT_EQ(view[2][1], 4);
    EXPECT_EQ(view[1][3], 3);
    view[2][3] = 60;
    EXPECT_EQ(run[6], 60);
    FREE_CONVERT_MATRIX(view, 1, 2, 1, 3);

    DMatrix zero_based = CONVERT_MATRIX(&run[1], 0, 1, 0, 2);
    EXPECT_EQ(zero_based[0][0], 1);
    EXPECT_EQ(zero_based[1][0], 4);
    FREE_CONVERT_MATRIX(zero_based, 0, 1, 0, 2);
    FREE_VECTOR(run, 1, 6);
}

TEST(RangedTensor, IndexingAndLayout)
{
    const int rlo = 0, rhi = 2, clo = -1, chi = 1, dlo = 2, dhi = 5;
    D3Tensor t = D3TENSOR(rlo, rhi, clo, chi, dlo, dhi);
    for (int i = rlo; i <= rhi; ++i)
        for (int j = clo; j <= chi; ++j)
            for (int k = dlo; k <= dhi; ++k) t[i][j][k] = 100 * i + 10 * (j + 1) + k;
    // Element (i, j, k) stands at slot ((i - rlo) * ncol + (j - clo)) * ndep + (k - dlo).
    const double* first = &t[rlo][clo][dlo];
    for (int i = rlo; i <= rhi; ++i)
        for (int j = clo; j <= chi; ++j)
            for (int k = dlo; k <= dhi; ++k) {
                const int slot = ((i - rlo) * 3 + (j - clo)) * 4 + (k - dlo);
                ASSERT_EQ(&t[i][j][k], first + slot);
                ASSERT_EQ(t[i][j][k], 100 * i + 10 * (j + 1) + k);
            }
    FREE_D3TENSOR(t, rlo, rhi, clo, chi, dlo, dhi);

    D3Tensor one = D3TENSOR(1, 1, 1, 1, 1, 1);
    one[1][1][1] = 3;
    EXPECT_EQ(one[1][1][1], 3);
    FREE_D3TENSOR(one, 1, 1, 1, 1, 1, 1);
}

// Blocks of 2 MiB and more take another road through the allocator (a
// huge-page boundary, a hint to the kernel). Sizes just below, at and above
// 2 MiB and several huge pages plus a tail, with lower bounds away from 1:
// every element is written and read back while the other blocks are alive
// (an overlap or a short block shows as a wrong value, or to the sanitizer
// as an overflow), the matrix stays one run, and every block is released.
TEST(LargeBlocks, EveryIndexReachableAndReleased)
{
    constexpr int kPage = 1 << 21;  // bytes
    const int lengths[] = {kPage / 8 - 2, kPage / 8 - 1, kPage / 8, 5 * kPage / 8 + 3};  // + spare slot
    std::vector<DVector> vectors;
    for (int n : lengths) vectors.push_back(VECTOR(-3, n - 4));
    CVector bytes = CVECTOR(7, 7 + 3 * kPage);
    for (std::size_t b = 0; b < vectors.size(); ++b)
        for (int i = -3; i <= lengths[b] - 4; ++i) vectors[b][i] = 10.0 * i + static_cast<double>(b);
    for (int i = 7; i <= 7 + 3 * kPage; ++i) bytes[i] = static_cast<char>(i);
    for (std::size_t b = 0; b < vectors.size(); ++b) {
        int wrong = 0;
        for (int i = -3; i <= lengths[b] - 4; ++i) wrong += vectors[b][i] != 10.0 * i + static_cast<double>(b);
        EXPECT_EQ(wrong, 0) << "vector of " << lengths[b];
        EXPECT_EQ(&vectors[b][lengths[b] - 4], &vectors[b][-3] + lengths[b] - 1);
    }
    int wrong_bytes = 0;
    for (int i = 7; i <= 7 + 3 * kPage; ++i) wrong_bytes += bytes[i] != static_cast<char>(i);
    EXPECT_EQ(wrong_bytes, 0);

    // Row table and element block both beyond 2 MiB.
    const int rlo = -1, rhi = 400000, clo = 0, chi = 2;
    IMatrix m = IMATRIX(rlo, rhi, clo, chi);
    for (int i = rlo; i <= rhi; ++i)
        for (int j = clo; j <= chi; ++j) m[i][j] = 3 * i + j;
    EXPECT_EQ(&m[rhi][chi], &m[rlo][clo] + (rhi - rlo + 1) * 3 - 1);
    int wrong_elements = 0;
    for (int i = rlo; i <= rhi; ++i)
        for (int j = clo; j <= chi; ++j) wrong_elements += m[i][j] != 3 * i + j;
    EXPECT_EQ(wrong_elements, 0);

    D3Tensor t = D3TENSOR(1, 2, 1, 300000, 0, 1);
    for (int i = 1; i <= 2; ++i)
        for (int j = 1; j <= 300000; ++j) t[i][j][0] = t[i][j][1] = i * j;
    EXPECT_EQ(&t[2][300000][1], &t[1][1][0] + 2 * 300000 * 2 - 1);
    EXPECT_EQ(t[2][300000][0], 600000);

    FREE_D3TENSOR(t, 1, 2, 1, 300000, 0, 1);
    FREE_IMATRIX(m, rlo, rhi, clo, chi);
    FREE_CVECTOR(bytes, 7, 7 + 3 * kPage);
    for (std::size_t b = 0; b < vectors.size(); ++b) FREE_VECTOR(vectors[b], -3, lengths[b] - 4);
}

// The end of standard error: under AddressSanitizer a refused allocation is
// preceded by the sanitizer's own warning line.
std::string frame_after_refusal(const std::string& message)
{
    return runtime_error_regex(message).substr(1);
}

TEST(AllocationFailure, NamesTheAllocatorAndTheBlock)
{
    // 46341 x INT_MAX doubles (about 800 TB) cannot be obtained.
    EXPECT_EXIT(MATRIX(1, 46341, 1, INT_MAX), ::testing::ExitedWithCode(1),
                frame_after_refusal("allocation failure 2 in MATRIX"));
    // An element count whose byte size overflows must not wrap into a small
    // block: it fails like memory running out.
    EXPECT_EXIT(MATRIX(1, INT_MAX, 1, INT_MAX), ::testing::ExitedWithCode(1),
                frame_after_refusal("allocation failure 2 in MATRIX"));
    EXPECT_EXIT(IMATRIX(INT_MIN, INT_MAX, INT_MIN, INT_MAX), ::testing::ExitedWithCode(1),
                frame_after_refusal("allocation failure 2 in IMATRIX"));
    EXPECT_EXIT(LMATRIX(1, INT_MAX, 1, INT_MAX), ::testing::ExitedWithCode(1),
                frame_after_refusal("allocation failure 2 in LMATRIX"));
    EXPECT_EXIT(FMATRIX(1, INT_MAX, 1, INT_MAX), ::testing::ExitedWithCode(1),
                frame_after_refusal("allocation failure 2 in FMATRIX"));
    EXPECT_EXIT(LDMATRIX(1, INT_MAX, 1, INT_MAX), ::testing::ExitedWithCode(1),
                frame_after_refusal("allocation failure 2 in LDMATRIX"));
    EXPECT_EXIT(D3TENSOR(1, INT_MAX, 1, INT_MAX, 1, 1), ::testing::ExitedWithCode(1),
                frame_after_refusal("allocation failure 2 in D3TENSOR"));
    EXPECT_EXIT(D3TENSOR(1, 1000, 1, 1000, 1, INT_MAX), ::testing::ExitedWithCode(1),
                frame_after_refusal("allocation failure 3 in D3TENSOR()"));
    EXPECT_EXIT(D3TENSOR(1, 1000000, 1, 1000000, 1, INT_MAX), ::testing::ExitedWithCode(1),
                frame_after_refusal("allocation failure 3 in D3TENSOR()"));
}

TEST(AllocationFailure, RangeMoreThanOneBelowItsLowerBound)
{
    EXPECT_EXIT(VECTOR(5, 2), ::testing::ExitedWithCode(1), runtime_error_regex("allocation failure in VECTOR"));
    EXPECT_EXIT(IVECTOR(5, 2), ::testing::ExitedWithCode(1), runtime_error_regex("allocation failure in IVECTOR"));
    EXPECT_EXIT(CVECTOR(5, 2), ::testing::ExitedWithCode(1), runtime_error_regex("allocation failure in CVECTOR"));
    EXPECT_EXIT(LVECTOR(5, 2), ::testing::ExitedWithCode(1), runtime_error_regex("allocation failure in LVECTOR"));
    EXPECT_EXIT(FVECTOR(5, 2), ::testing::ExitedWithCode(1), runtime_error_regex("allocation failure in FVECTOR"));
    EXPECT_EXIT(LDVECTOR(5, 2), ::testing::ExitedWithCode(1), runtime_error_regex("allocation failure in LDVECTOR"));
    EXPECT_EXIT(MATRIX(3, 1, 1, 2), ::testing::ExitedWithCode(1), runtime_error_regex("allocation failure 1 in MATRIX"));
    EXPECT_EXIT(MATRIX(1, 2, 3, 1), ::testing::ExitedWithCode(1), runtime_error_regex("allocation failure 2 in MATRIX"));
    EXPECT_EXIT(D3TENSOR(3, 1, 1, 1, 1, 1), ::testing::ExitedWithCode(1),
                runtime_error_regex("allocation failure 1 in D3TENSOR"));
    DMatrix a = MATRIX(1, 2, 1, 2);
    EXPECT_EXIT(SUBMATRIX(a, 2, 0, 1, 2, 1, 1), ::testing::ExitedWithCode(1),
                runtime_error_regex("allocation failure in SUBMATRIX"));
    EXPECT_EXIT(CONVERT_MATRIX(&a[1][1], 2, 0, 1, 2), ::testing::ExitedWithCode(1),
                runtime_error_regex("allocation failure in CONVERT_MATRIX"));
    FREE_MATRIX(a, 1, 2, 1, 2);
}

TEST(RuntimeError, FrameIsExact)
{
    EXPECT_EXIT(RUNTIME_ERROR("singular matrix in ludcmp"), ::testing::ExitedWithCode(1),
                runtime_error_regex("singular matrix in ludcmp"));
    EXPECT_EXIT(RUNTIME_ERROR(""), ::testing::ExitedWithCode(1), runtime_error_regex(""));
    // The message is copied, not used as a format.
    EXPECT_EXIT(RUNTIME_ERROR("100% of %d and %s"), ::testing::ExitedWithCode(1), runtime_error_regex("100% of %d and %s"));
}

TEST(RuntimeError, OpenFilesAreCompleteOnDisk)
{
    TempDir dir;
    const std::string path = dir.file("report.txt");
    std::string expected;
    for (int i = 0; i < 2000; ++i) expected += "line " + std::to_string(i) + "\n";
    EXPECT_EXIT(
        {
            std::FILE* out = std::fopen(path.c_str(), "w");
            std::fputs(expected.c_str(), out);  // buffered, never closed by the caller
            RUNTIME_ERROR("stop");
        },
        ::testing::ExitedWithCode(1), runtime_error_regex("stop"));
    EXPECT_EQ(read_text(path), expected);
}

}  // namespace
