// Fresh job and command tables with the start-up defaults, level-3 logging
// and the lines logged meanwhile.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "foundation/log.h"
#include "json/encoding.h"
#include "tasks/tasks.h"

class TaskTablesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    MCP_PrepareTaskTables();
    MCP_ApplyScriptDefaults();
    MCP_StoreLogLevel(3);
    MCP_TakeLogLines();
  }
  void TearDown() override {
    MCP_PrepareTaskTables();
    MCP_StoreLogLevel(2);
  }

  // Every line logged since the last call, one per line.
  static std::string Logged() {
    std::string all;
    for (const std::u16string& line : MCP_TakeLogLines()) all += INT_WstrToUtf8(line) + "\n";
    return all;
  }
};
