// Calling a tool handler the way the router does: a request document in,
// the result document's compact JSON text out (UTF-8).
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "json/encoding.h"
#include "json/json.h"

namespace systest {

inline std::string Escape(const std::string& utf8) { return INT_JsonEscapeUtf8(utf8); }

// {"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":NAME,"arguments":ARGS}}
inline std::string Call(std::int32_t (*dispatcher)(std::int32_t), const std::string& name,
                        const std::string& args = "{}") {
  // The JSON layer is initialized on every call before the request is parsed.
  W_JSON_Initialize();
  const std::string text = R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":")" + Escape(name) +
                           R"(","arguments":)" + args + "}}";
  // The text is built in UTF-8 and parsed as wide text; a zero handle means the request didn't
  // parse.
  const std::int32_t request = W_JSON_ParseString(INT_Utf8ToWstr(text));
  EXPECT_NE(request, 0) << text;
  const std::int32_t result = dispatcher(request);
  // A dispatcher that returns 0 yields "<no document>", which no expected text equals. Otherwise
  // the result is serialized compactly before both handles are freed.
  std::string out = result ? INT_WstrToUtf8(W_JSON_ToString(result, 0, 0)) : std::string("<no document>");
  if (result) W_JSON_FreeHandle(result);
  W_JSON_FreeHandle(request);
  return out;
}

// {"content":[{"text":TEXT,"type":"text"}],"status":STATUS} with TEXT escaped.
inline std::string Response(const std::string& status, const std::string& text) {
  // Comparisons are on exact text, so the keys appear in the order the serialized results show
  // them: content before status.
  return R"({"content":[{"text":")" + Escape(text) + R"(","type":"text"}],"status":")" + status + R"("})";
}

inline std::string ErrorJson(const std::string& code, const std::string& message) {
  // Only the message is escaped; the codes are plain identifiers.
  return R"({"error_code":")" + code + R"(","error_message":")" + Escape(message) + R"("})";
}

}  // namespace systest
