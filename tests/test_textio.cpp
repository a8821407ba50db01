// Numeric text files: checkers, readers, writers and console printers.
#include "textio/textio.h"

#include "test_support.h"

TEST(Readers, LoadsSmallMatrix)
{
    TempDir dir;
    const std::string path = dir.file("m.txt");
    write_text(path, "1 2 3\n4 5 6\n");
    DMatrix a = MATRIX(1, 2, 1, 3);
    READM_DOUBLE(a, 2, 3, path.c_str());
    EXPECT_EQ(a[1][1], 1.0);
    EXPECT_EQ(a[2][3], 6.0);
    FREE_MATRIX(a, 1, 2, 1, 3);
}
