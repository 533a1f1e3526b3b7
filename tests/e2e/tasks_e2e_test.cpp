// Script tasks over HTTP: recipes from user_recipes.txt as UserTools, the
// TaskTools runs and result checks, texts compared byte for byte.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "tests/e2e/server_process.h"

using e2e::Client;
using e2e::Server;

namespace {

std::string Post(const Server& s, const std::string& body) {
  Client c(s.port);
  EXPECT_TRUE(c.Send("POST /mcp HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(s.port) +
                     "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
                     "\r\n\r\n" + body));
  const std::string r = c.ReadResponse(15000);
  const std::size_t end = r.find("\r\n\r\n");
  return end == std::string::npos ? r : r.substr(end + 4);
}

std::string Call(const std::string& name, const std::string& args = "{}") {
  return R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":")" + name + R"(","arguments":)" +
         args + "}}";
}

// The JSON-RPC envelope of a result.
std::string Result(const std::string& result) { return R"({"id":1,"jsonrpc":"2.0","result":)" + result + "}"; }

std::string ClientResponse(const std::string& status, const std::string& text) {
  return Result(R"({"content":[{"text":")" + text + R"(","type":"text"}],"status":")" + status + R"("})");
}

constexpr const char* kRecipes =
    "<recipe>\r\n<recipe_name>Get Weather!</recipe_name>\r\n<description>Weather for a city</description>\r\n"
    "<param>city,string,The city</param>\r\n<param>days, integer</param>\r\n"
    "<script_code>\r\nIEF.$$FIL\r\nMBX.<city>\r\n</script_code>\r\n</recipe>\r\n";

struct Recipes : ::testing::Test {
  Server server{R"({"featureFlags":{"UserTools::*":"1","TaskTools::*":"1"}})"};
  void SetUp() override {
    std::ofstream(server.dir / "user_recipes.txt", std::ios::binary) << kRecipes;
    server.Start();
    ASSERT_TRUE(server.WaitListening()) << server.Output();
  }
};

}  // namespace

TEST_F(Recipes, RecipesAreListedAndAnnounced) {
  const std::string list = Post(server, R"({"jsonrpc":"2.0","id":1,"method":"tools/list"})");
  EXPECT_NE(list.find(R"({"description":"Weather for a city","inputSchema":{"properties":{"city":{"description":)"
                      R"("The city","type":"string"},"days":{"description":"","type":"integer"}},"required":)"
                      R"(["city","days"],"type":"object"},"name":"UserTools::get_weather","title":"Get Weather!"})"),
            std::string::npos)
      << list;
  EXPECT_EQ(Post(server, Call("vrk_server_assistant", R"({"help_topic":"list_user_defined_tool_scripts"})")),
            ClientResponse("COMPLETED",
                           "The following user-defined scripts (recipes) are available to be run with "
                           "'TaskTools::RunScriptSync':\\r\\n- Get Weather!: Weather for a city\\r\\n"));
  const std::string init = Post(server, R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{}})");
  EXPECT_NE(init.find(R"("capabilities":{"prompts":{"list":true},)"), std::string::npos) << init;
}
