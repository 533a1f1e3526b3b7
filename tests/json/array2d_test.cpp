/*
 * Checks that RedimPreserve2DLong changes the second upper bound of a two-dimensional long array.
 * Existing cells must keep their values, new cells must read zero, and a bound of zero must be
 * refused with error code 4.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "json/json.h"
#include "json/json_internal.h"
#include "json/store_internal.h"
#include "json_test_util.h"

namespace {

using Array2DTest = JsonTest;

TEST_F(Array2DTest, ResizeKeepsColumnsAndFillsNewOnesWithZeros) {
  JsonLong2D a{1, 2, 1, 3, {}};
  a.values.resize(6);
  for (int j = 1; j <= 3; ++j)
    for (int i = 1; i <= 2; ++i) a.At(i, j) = i * 10 + j;
  JsonLong2D b = a;
  // Shrinking the three columns of two rows to two columns leaves 2 × 2 = 4 values, and At(2, 2)
  // still reads 22.
  EXPECT_EQ(RedimPreserve2DLong(b, 2), 1);
  EXPECT_EQ(b.ub2, 2);
  EXPECT_EQ(b.At(2, 2), 22);
  EXPECT_EQ(b.values.size(), 4u);
  EXPECT_EQ(RedimPreserve2DLong(a, 5), 1);
  EXPECT_EQ(a.At(2, 3), 23);
  EXPECT_EQ(a.At(1, 5), 0);
  EXPECT_EQ(RedimPreserve2DLong(a, 0), 0);
  EXPECT_EQ(W_JSON_GetLastError(), 4);
}

}  // namespace
