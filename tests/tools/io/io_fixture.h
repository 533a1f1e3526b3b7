// A memory store over a temporary memory folder, an initialised JSON store,
// and small helpers to build requests and read tool answers.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "json/encoding.h"
#include "json/json.h"
#include "server/core/groups.h"
#include "server/core/mcp.h"
#include "tests/support/temp_folder.h"
#include "tools/io/memory.h"

// The program's group table holds these groups while it lives; an empty
// table after.
class ScopedGroupTable {
 public:
  template <std::size_t N>
  explicit ScopedGroupTable(const MCP_ToolGroup (&groups)[N]) {
    MCP_GroupTable table;
    table.groups = groups;
    table.group_count = N;
    MCP_SetGroupTable(table);
  }
  ~ScopedGroupTable() { MCP_SetGroupTable({}); }
  ScopedGroupTable(const ScopedGroupTable&) = delete;
  ScopedGroupTable& operator=(const ScopedGroupTable&) = delete;
};

class IoTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { W_JSON_Initialize(); }
  void SetUp() override {
    MCP_SetMemoryFolder(tmp.wide("Memory") + u"\\");
    MCP_MemoryRelease();
    MCP_MemoryPrepare();
  }
  void TearDown() override {
    MCP_MemoryRelease();
    for (int d : docs) W_JSON_FreeHandle(d);
  }

  // A tools/call request document with these arguments (JSON text).
  int Request(const std::string& name, const std::string& args) {
    int d = W_JSON_ParseString(INT_Utf8ToWstr(R"({"params":{"name":")" + name + R"(","arguments":)" + args + "}}"));
    docs.push_back(d);
    return d;
  }
  // Compact JSON of a result document (released afterwards).
  static std::string Json(int doc) {
    std::string s = INT_WstrToUtf8(W_JSON_ToString(doc, 0, 0));
    W_JSON_FreeHandle(doc);
    return s;
  }
  // The status and text of a client response (released afterwards).
  static std::pair<std::string, std::string> Answer(int doc) {
    std::string status = INT_WstrToUtf8(W_JSON_GetStringByPath(doc, u"status"));
    std::string text = INT_WstrToUtf8(W_JSON_GetStringByPath(doc, u"content[0].text"));
    W_JSON_FreeHandle(doc);
    return {status, text};
  }
  static std::string Recall(const std::string& key) { return INT_WstrToUtf8(MCP_MemoryRecall(INT_Utf8ToWstr(key))); }
  static int Store(const std::string& key, const std::string& value, int persist = kMemTemp, int ttl = 0) {
    return MCP_MemoryStore(INT_Utf8ToWstr(key), INT_Utf8ToWstr(value), persist, ttl);
  }

  TempFolder tmp;
  std::vector<int> docs;
};
