// JSON-RPC over HTTP to a running copy of the program: one POST per
// connection (the server closes it after the answer), and the texts of
// tools/call requests and client responses.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "tests/e2e/server_process.h"

namespace e2e {

struct Reply {
  std::string head;
  std::string body;
};

inline Reply Post(const Server& s, const std::string& body, int ms = kWaitCapMs) {
  Client c(s.port);
  EXPECT_TRUE(c.Send("POST /mcp HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(s.port) +
                     "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
                     "\r\n\r\n" + body));
  std::string r = c.ReadResponse(ms);
  std::size_t end = r.find("\r\n\r\n");
  if (end == std::string::npos) return {r, ""};
  return {r.substr(0, end + 4), r.substr(end + 4)};
}

inline std::string Call(const std::string& id, const std::string& name, const std::string& args = "{}") {
  return R"({"jsonrpc":"2.0","id":)" + id + R"(,"method":"tools/call","params":{"name":")" + name +
         R"(","arguments":)" + args + "}}";
}

// {"id":ID,"jsonrpc":"2.0","result":{"content":[{"text":TEXT,"type":"text"}],"status":STATUS}}
inline std::string ClientResponse(const std::string& id, const std::string& status, const std::string& text) {
  // A failure is marked for MCP clients beside the system's own status.
  const std::string marked = status == "FAILED" || status == "ERROR" ? R"("isError":true,)" : "";
  return R"({"id":)" + id + R"(,"jsonrpc":"2.0","result":{"content":[{"text":")" + text +
         R"(","type":"text"}],)" + marked + R"("status":")" + status + R"("}})";
}

// The "result" of a tools/call with these arguments (JSON text), as the
// JSON-RPC answer carries it.
inline std::string ToolCall(const Server& s, const std::string& name, const std::string& args = "{}",
                            int ms = kWaitCapMs) {
  const std::string body = Post(s, Call("1", name, args), ms).body;
  const std::string head = R"({"id":1,"jsonrpc":"2.0","result":)";
  if (body.compare(0, head.size(), head) != 0 || body.back() != '}') return body;
  return body.substr(head.size(), body.size() - head.size() - 1);
}

// A tool error object {"error_code":CODE,"error_message":MESSAGE} as tools/call
// answers it: its message as content, marked as a failure. MESSAGE as JSON text.
inline std::string ToolError(const std::string& code, const std::string& message) {
  return R"({"content":[{"text":")" + message + R"(","type":"text"}],"error_code":")" + code +
         R"(","error_message":")" + message + R"(","isError":true})";
}

// {"content":[{"text":TEXT,"type":"text"}],"isError":true,"status":STATUS}: a
// failure whose status is the tool's own word for it. TEXT as JSON text.
inline std::string MarkedResponse(const std::string& status, const std::string& text) {
  return R"({"content":[{"text":")" + text + R"(","type":"text"}],"isError":true,"status":")" + status + R"("})";
}

// {"content":[{"text":TEXT,"type":"text"}],"status":STATUS}, TEXT as JSON text.
inline std::string Response(const std::string& status, const std::string& text) {
  const std::string marked = status == "FAILED" || status == "ERROR" ? R"("isError":true,)" : "";
  return R"({"content":[{"text":")" + text + R"(","type":"text"}],)" + marked + R"("status":")" + status + R"("})";
}

}  // namespace e2e
