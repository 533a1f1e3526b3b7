#include "server/util/utl_number.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

// Every reader of a leading number rounds halves to the even neighbour and
// keeps what follows the number out of it.
TEST(LeadingNumber, RoundsHalvesToEvenAndStopsAtTheFirstForeignCharacter) {
  struct Case {
    std::string text;
    bool radix;
    std::int64_t value;
    std::int32_t value32;
  } cases[] = {
      {"2.5", true, 2, 2},
      {"3.5", true, 4, 4},
      {"-2.5", true, -2, -2},
      {" \t12abc", true, 12, 12},
      {"1e3x", true, 1000, 1000},
      {"&H10", true, 16, 16},
      {"&H10", false, 0, 0},
      {"-&H10", false, 0, 0},
      {"abc", true, 0, 0},
      {"", true, 0, 0},
      {"1e400", false, INT64_MIN, INT32_MAX},
      {"-1e400", false, INT64_MIN, INT32_MIN},
      {"3000000000", false, 3000000000LL, INT32_MAX},
  };
  for (const Case& k : cases) {
    EXPECT_EQ(UTL_LeadingNumber(k.text, k.radix), k.value) << k.text;
    EXPECT_EQ(UTL_LeadingInt32(k.text, k.radix), k.value32) << k.text;
  }
}
