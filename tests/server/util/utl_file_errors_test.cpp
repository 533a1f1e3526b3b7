#include "server/util/utl_file_errors.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Every Windows code that has its own file error number, and a few of those
// that fall to 75. (The texts reach the tools' answers: see the FileTools
// writer tests.)
TEST(UtlFileErrors, WindowsCodesMapToFileErrorNumbers) {
  const struct {
    std::uint32_t codes[10];
    std::int32_t number;
  } groups[] = {
      {{1, 16, 37, 40, 80, 123, 161, 183, 1117, 4390}, 75},
      {{2, 18}, 53},
      {{3}, 76},
      {{4}, 67},
      {{5, 19, 32, 33, 36}, 70},
      {{6}, 57},
      {{7, 9, 10}, 241},
      {{8, 14}, 7},
      {{11, 12, 13, 22, 24}, 51},
      {{15, 20}, 68},
      {{17}, 74},
      {{21}, 71},
      {{23, 25, 26, 27, 28, 29, 30, 31, 34, 35}, 72},
      {{38}, 62},
      {{39, 112}, 61},
      {{87}, 5},
  };
  for (const auto& g : groups) {
    for (const std::uint32_t code : g.codes) {
      if (code == 0) continue;
      EXPECT_EQ(UTL_FileErrorFromWinError(code), g.number) << code;
    }
  }
  EXPECT_EQ(UTL_FileErrorFromWinError(0), 0);
}

}  // namespace
