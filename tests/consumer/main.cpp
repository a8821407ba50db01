// Uses the installed toolkit: a ranged matrix and a view over it.
#include "arrays/arrays.h"

#include <cstdio>

int main()
{
    DMatrix a = MATRIX(1, 2, 1, 3);
    for (int i = 1; i <= 2; ++i)
        for (int j = 1; j <= 3; ++j) a[i][j] = 10 * i + j;
    DMatrix view = SUBMATRIX(a, 2, 2, 2, 3, 1, 1);
    const double seen = view[1][2];
    FREE_SUBMATRIX(view, 1, 1, 1, 2);
    FREE_MATRIX(a, 1, 2, 1, 3);
    std::printf("%g\n", seen);
    return seen == 23 ? 0 : 1;
}
