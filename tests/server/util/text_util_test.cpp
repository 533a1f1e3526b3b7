#include "server/util/text_util.h"

#include <gtest/gtest.h>

#include "foundation/log.h"

namespace {

// UTF-16 texts reach the log as the code page shows them: "é" stays "é",
// a character outside the code page becomes "?".
TEST(TextUtil, WideLogLinesKeepTheirCharacters) {
  std::int32_t level = MCP_GetLogLevel();
  MCP_StoreLogLevel(2);
  MCP_TakeLogLines();
  INT_LogW(2, u"caf\u00E9 \u4E2D");
  std::vector<std::u16string> lines = MCP_TakeLogLines();
  MCP_StoreLogLevel(level);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find(u"caf\u00E9 ?"), std::u16string::npos);
}

}  // namespace
