// Vector and matrix algebra, the Cholesky and LU families.
#include "algebra/algebra.h"
#include "test_support.h"

namespace {

TEST(Smoke, CholInv)
{
    DMatrix A = MATRIX(1, 2, 1, 2);
    A[1][1] = 4; A[1][2] = 2; A[2][1] = 2; A[2][2] = 3;
    DMatrix B = MATRIX(1, 2, 1, 2);
    CHOL_INV(A, 2, B);
    expect_rel(B[1][1], 0.375, kTol1);
    expect_rel(B[1][2], -0.25, kTol1);
    EXPECT_EQ(B[1][2], B[2][1]);
    expect_rel(B[2][2], 0.5, kTol1);
    FREE_MATRIX(B, 1, 2, 1, 2);
    FREE_MATRIX(A, 1, 2, 1, 2);
}

}  // namespace
