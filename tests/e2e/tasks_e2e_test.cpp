// Script tasks over HTTP: recipes from user_recipes.txt as UserTools, the
// TaskTools runs and result checks, texts compared byte for byte.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "tests/e2e/rpc_post.h"

using e2e::Server;

namespace {

// The body of one POST; script runs may take a while.
std::string Body(const Server& s, const std::string& body) { return e2e::Post(s, body, 15000).body; }

std::string Call(const std::string& name, const std::string& args = "{}") { return e2e::Call("1", name, args); }

std::string ClientResponse(const std::string& status, const std::string& text) {
  return e2e::ClientResponse("1", status, text);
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
  const std::string list = Body(server, R"({"jsonrpc":"2.0","id":1,"method":"tools/list"})");
  EXPECT_NE(list.find(R"({"description":"Weather for a city","inputSchema":{"properties":{"city":{"description":)"
                      R"("The city","type":"string"},"days":{"description":"","type":"integer"}},"required":)"
                      R"(["city","days"],"type":"object"},"name":"UserTools::get_weather","title":"Get Weather!"})"),
            std::string::npos)
      << list;
  EXPECT_EQ(Body(server, Call("vrk_server_assistant", R"({"help_topic":"list_user_defined_tool_scripts"})")),
            ClientResponse("COMPLETED",
                           "The following user-defined scripts (recipes) are available to be run with "
                           "'TaskTools::RunScriptSync':\\r\\n- Get Weather!: Weather for a city\\r\\n"));
  const std::string init = Body(server, R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{}})");
  EXPECT_NE(init.find(R"("capabilities":{"prompts":{"list":true},)"), std::string::npos) << init;
}
