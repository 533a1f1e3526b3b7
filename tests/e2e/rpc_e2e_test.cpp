// JSON-RPC and MCP replies of the running program, byte for byte.
#include <gtest/gtest.h>

#include <string>

#include "tests/e2e/rpc_post.h"

using e2e::Call;
using e2e::Client;
using e2e::ClientResponse;
using e2e::Post;
using e2e::Reply;
using e2e::Server;

namespace {

struct Case {
  const char* in;
  const char* out;
};

struct Rpc : ::testing::Test {
  // Tools of the directory switched off, to "ask" and on by the configuration.
  Server server{R"({"featureFlags":{"FileTools::ReadFile":"0","FileTools::WriteFile":"2","MemoryTools::Recall":"1"}})"};
  void SetUp() override {
    server.Start();
    ASSERT_TRUE(server.WaitListening()) << server.Output();
  }
};

}  // namespace

TEST_F(Rpc, InitializeAnswersTheServerAndItsCapabilities) {
  // Whatever version the client asks for; no recipes, so no prompts.
  Reply r = Post(server, R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{)"
                         R"("protocolVersion":"2099-01-01","clientInfo":{"name":"t"}}})");
  EXPECT_NE(r.head.find("HTTP/1.1 200 OK\r\n"), std::string::npos);
  EXPECT_EQ(r.body,
            R"({"id":1,"jsonrpc":"2.0","result":{"capabilities":{"resources":{"get":true,"list":true},)"
            R"("tools":{"call":true,"list":true,"listChanged":true}},"protocolVersion":"2024-10-07",)"
            R"("serverInfo":{"name":"Varkel MCP-Server","version":"1.2"}}})");
}

TEST_F(Rpc, IdsComeBackUnchangedAndMethodsIgnoreCase) {
  Reply list = Post(server, R"({"jsonrpc":"2.0","id":7,"method":"TOOLS/LIST"})");
  EXPECT_EQ(list.body.rfind(R"({"id":7,"jsonrpc":"2.0","result":{"tools":[)", 0), 0u) << list.body;
  EXPECT_EQ(list.body.substr(list.body.size() - 3), "]}}");
  for (const std::string id : {R"("abc-1")", "1.5", "-3"}) {
    EXPECT_EQ(Post(server, Call(id, "vrk_server_assistant", R"({"help_topic":"list_tools"})")).body,
              ClientResponse(id, "COMPLETED",
                             "To see the full, machine-readable list of all tools and their "
                             "parameters, you must call the method named 'tools/list'."));
  }
}

TEST_F(Rpc, ProtocolErrors) {
  const Case cases[] = {
      {R"({"jsonrpc":"2.0","id":5,"method":"resources/list"})",
       R"({"error":{"code":-32601,"data":"resources/list","message":"Method not found"},"id":5,"jsonrpc":"2.0"})"},
      {R"(this is not json)",
       R"({"error":{"code":-32700,"data":"The server could not parse the JSON request.","message":"Parse error"},"id":null,"jsonrpc":"2.0"})"},
      {R"({"jsonrpc":"2.0","id":3})",
       R"({"error":{"code":-32700,"data":"The server could not parse the JSON request.","message":"Parse error"},"id":3,"jsonrpc":"2.0"})"},
      {R"({"jsonrpc":"2.0","id":"x","method":""})",
       R"({"error":{"code":-32700,"data":"The server could not parse the JSON request.","message":"Parse error"},"id":"x","jsonrpc":"2.0"})"},
      {R"({"jsonrpc":"2.0","id":4,"method":12})",
       R"({"error":{"code":-32700,"data":"The server could not parse the JSON request.","message":"Parse error"},"id":4,"jsonrpc":"2.0"})"},
  };
  for (const Case& c : cases) EXPECT_EQ(Post(server, c.in).body, c.out) << c.in;
}

TEST_F(Rpc, NotificationsGetNoBody) {
  for (const char* note : {R"({"jsonrpc":"2.0","method":"notifications/initialized"})",
                           R"({"jsonrpc":"2.0","method":"notifications/cancelled","params":{"requestId":2,"reason":"AbortError"}})",
                           R"({"jsonrpc":"2.0","method":"no/such/notification"})",
                           R"({"jsonrpc":"2.0"})"}) {
    Reply r = Post(server, note);
    EXPECT_NE(r.head.find("HTTP/1.1 200 OK\r\n"), std::string::npos) << note;
    EXPECT_NE(r.head.find("Content-Length: 0\r\n"), std::string::npos) << note;
    EXPECT_EQ(r.body, "") << note;
  }
}

TEST_F(Rpc, ToolsCallChecksBeforeAnythingRuns) {
  EXPECT_EQ(Post(server, R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{}})").body,
            ClientResponse("1", "FAILED", "Missing 'name' in tools/call params."));
  EXPECT_EQ(Post(server, R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":5}})").body,
            ClientResponse("1", "FAILED", "Missing 'name' in tools/call params."));
  EXPECT_EQ(Post(server, Call("2", "FileTools::ReadFile", R"({"file_path":"/etc/hostname"})")).body,
            R"({"id":2,"jsonrpc":"2.0","result":{"content":[{"text":"The function 'filetools::readfile' is currently disabled.","type":"text"}],)"
            R"("error":{"message":"The function 'filetools::readfile' is currently disabled.","type":"DISABLED_BY_ADMIN"},"isError":true,"status":"ERROR"}})");
  // Unattended, the operator's answer is no.
  std::string ask = Post(server, Call("3", "FileTools::WriteFile", R"({"file_path":"/tmp/x","content":"y"})")).body;
  EXPECT_NE(ask.find(R"("type":"CONFIRMATION_DENIED"},"isError":true,"status":"ERROR")"), std::string::npos) << ask;
  EXPECT_NE(ask.find("featureFlags"), std::string::npos) << ask;
}

TEST_F(Rpc, UnknownToolsAreNotFound) {
  EXPECT_EQ(Post(server, Call("1", "golden_rule")).body,
            ClientResponse("1", "FAILED", "Error: Tool 'golden_rule' not found. Did you mean 'golden_rules'?"));
  EXPECT_EQ(Post(server, Call("2", "zzzzzzzzzzzzzzzzzz::qqqqqqqqqqqqqqqqq")).body,
            ClientResponse("2", "FAILED", "Error: Tool 'zzzzzzzzzzzzzzzzzz::qqqqqqqqqqqqqqqqq' not found."));
  // A category that only begins like a known one is no category.
  EXPECT_EQ(Post(server, Call("3", "FileToolsX::ReadFile")).body.find(R"(not found.)") != std::string::npos, true);
  EXPECT_EQ(Post(server, Call("4", "Resources/List")).body,
            ClientResponse("4", "FAILED",
                           "Error: Tool 'resources/list' not found. This is a valid server method, but it "
                           "cannot be used with 'tools/call'. Suggestion: Call the method 'resources/list' directly."));
}

TEST_F(Rpc, AssistantTopics) {
  const Case cases[] = {
      {"{}", R"(VRK Server Assistant Main Menu:\r\n- list_user_defined_tool_scripts\r\n- get_command_info\r\n- get_tool_info (requires tool_name))"},
      {R"({"help_topic":"get_command_info"})", R"(VRK Server Assistant Main Menu:\r\n- list_user_defined_tool_scripts\r\n- get_command_info\r\n- get_tool_info (requires tool_name))"},
      {R"({"help_topic":"list_user_defined_tool_scripts"})", "There are currently no user-defined scripts (recipes) configured on the server."},
      {R"({"help_topic":"get_tool_info"})", "Error: 'get_tool_info' requires a 'tool_name' argument. Please specify which tool you need help with."},
      {R"({"help_topic":"get_tool_info","tool_name":"vrk_server_assistant"})", "Error: Tool 'vrk_server_assistant' is either disabled or does not exist."},
      {R"({"help_topic":"get_tool_info","tool_name":"FileTools::ReadFile"})", "Error: Tool 'FileTools::ReadFile' is either disabled or does not exist."},
      {R"({"help_topic":"get_tool_info","tool_name":"memorytools::recall"})",
       R"(Tool: MemoryTools::Recall\r\nDescription: Retrieves a value by its key.\r\nParameters:\r\n  - key [required]\r\n    The unique key of the data to recall.\r\n)"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Post(server, Call("9", "VRK_Server_Assistant", c.in)).body, ClientResponse("9", "COMPLETED", c.out))
        << c.in;
  }
}
