// The web tools' tests: an initialised JSON store, a memory store over a
// temporary folder, a thread whose HTTP settings are unset and which trusts
// the run's test authority, the search settings reset, and helpers that
// call a handler and read its answer.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/http_state.h"
#include "foundation/log.h"
#include "json/encoding.h"
#include "json/json.h"
#include "platform/winhttp.h"
#include "server/core/mcp.h"
#include "server/core/settings.h"
#include "tests/support/http_stub.h"
#include "tests/support/temp_folder.h"
#include "tests/support/tls_stub.h"
#include "tools/io/memory.h"

class WebTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { W_JSON_Initialize(); }
  void SetUp() override {
    HTP_Config() = HTP_ThreadConfig{};
    HTP_Result() = HTP_LastResult{};
    PLT_HttpSetCaFile(http_stub::TestCa().CaFile());
    INT_SetWebSearch(u"");
    INT_SetWebSearchEndpoint(std::string(MCP_kDefaultWebSearchEndpoint));
    MCP_SetMemoryFolder(tmp.wide("Memory") + u"\\");
    MCP_MemoryRelease();
    MCP_MemoryPrepare();
    MCP_StoreLogLevel(2);
    MCP_TakeLogLines();
  }
  void TearDown() override {
    MCP_MemoryRelease();
    HTP_Config() = HTP_ThreadConfig{};
    HTP_Result() = HTP_LastResult{};
    INT_SetWebSearch(u"");
    INT_SetWebSearchEndpoint(std::string(MCP_kDefaultWebSearchEndpoint));
  }

  // Runs a handler on a tools/call request with these arguments (JSON text)
  // and gives its answer as compact JSON.
  static std::string Run(std::int32_t (*handler)(std::int32_t), const std::string& name, const std::string& args) {
    const JsonDoc request(W_JSON_ParseString(
        INT_Utf8ToWstr(R"({"params":{"name":")" + name + R"(","arguments":)" + args + "}}")));
    const JsonDoc answer(handler(request.Get()));
    return INT_WstrToUtf8(W_JSON_ToString(answer.Get(), 0, 0));
  }

  // The routed text of a COMPLETED answer ("result_text" of its payload), or
  // the answer itself when it is something else.
  static std::string RoutedText(const std::string& answer) {
    const JsonDoc doc(W_JSON_ParseString(INT_Utf8ToWstr(answer)));
    if (W_JSON_GetStringByPath(doc.Get(), u"status") != u"COMPLETED") return answer;
    const JsonDoc payload(W_JSON_ParseString(W_JSON_GetStringByPath(doc.Get(), u"content[0].text")));
    return INT_WstrToUtf8(W_JSON_GetStringByPath(payload.Get(), u"result_text"));
  }

  static std::string ErrorAnswer(const std::string& code, const std::string& message) {
    return R"({"error_code":")" + code + R"(","error_message":")" + message + R"("})";
  }

  // The log lines' texts since the last call, joined by newlines.
  static std::string Logged() {
    std::string all;
    for (const std::u16string& line : MCP_TakeLogLines()) all += INT_WstrToUtf8(line) + "\n";
    return all;
  }

  TempFolder tmp;
};
