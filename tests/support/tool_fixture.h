// A freshly registered tool directory with the default lists, and the log
// lines written meanwhile.
#pragma once

#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "foundation/cont_arrays.h"
#include "foundation/log.h"
#include "json/encoding.h"
#include "server/tools/tool_directory.h"
#include "server/tools/tool_registration.h"
#include "server/tools/tool_states.h"
#include "server/tools/tools_list_cache.h"
#include "server/tools/user_recipes.h"

class ToolDirectoryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    MCP_StoreLogLevel(3);
    MCP_SetUserRecipes({});
    MCP_ResetSecurityLists();
    INT_RegisterAllTools();
    MCP_MarkToolCacheDirty();
    MCP_TakeLogLines();
  }

  void TearDown() override {
    MCP_SetUserRecipes({});
    MCP_StoreLogLevel(2);
  }

  // The texts (after the time stamp and level tag) of the lines logged since
  // the last call.
  static std::vector<std::string> LogTexts() {
    std::vector<std::string> out;
    for (const std::u16string& line : MCP_TakeLogLines()) {
      // "[hh:mm:ss.mmm] " and an 8-character level tag come first.
      const std::string text = INT_WstrToUtf8(line);
      out.push_back(text.size() >= 23 ? text.substr(23) : text);
    }
    return out;
  }

  static bool Logged(const std::vector<std::string>& lines, std::string_view needle) {
    for (const std::string& l : lines) {
      if (l.find(needle) != std::string::npos) return true;
    }
    return false;
  }

  // Position of the record with this exact name, 0 when none.
  static std::int32_t Find(std::string_view name) {
    for (std::int32_t i = 1; i <= MCP_ToolDirectoryUBound(); ++i) {
      if (MCP_ToolNameAt(i) == name) return i;
    }
    return 0;
  }

  static std::int32_t StateOf(std::string_view name) {
    ToolFullDef rec{};
    return MCP_ToolRecordGet(Find(name), rec) ? rec.state : -1;
  }
};
