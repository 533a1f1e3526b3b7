// The running program's tool groups under abusive calls: names that hide
// a tool from its flag, and calls past the bounds of one call's memory and
// work. Every refusal is a clear answer, and the program answers on.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "tests/e2e/rpc_post.h"

using e2e::Call;
using e2e::Post;
using e2e::Server;
using e2e::ToolCall;

namespace {

namespace fs = std::filesystem;

struct ToolAbuse : ::testing::Test {
  // AppendToFile off, ExecuteCommand on ask (no operator: denied), and
  // functional memory open to the client.
  Server server{R"({"featureFlags":{"FileTools::AppendToFile":"0","FileTools::GetInfo":"1",)"
                R"("SystemTools::ExecuteCommand":"2","FunctionalMemoryTools::Execute":"1"}})"};
  fs::path data;
  void SetUp() override {
    server.Start();
    ASSERT_TRUE(server.WaitListening()) << server.Output();
    data = server.dir / "data";
    fs::create_directory(data);
  }
  static bool NotFound(const std::string& result) {
    return result.find("not found.") != std::string::npos &&
           result.find(R"("isError":true,"status":"FAILED")") != std::string::npos;
  }
};

}  // namespace

TEST_F(ToolAbuse, HiddenFlagFormsAreRefusedOverHttp) {
  const std::string target = (data / "target.txt").string();
  const std::string marker = (data / "marker").string();
  std::ofstream(data / "target.txt", std::ios::binary) << "kept";
  const std::string append = R"({"path":")" + target + R"(","content":"added"})";
  const std::string command = R"({"command":"touch )" + marker + R"("})";
  struct Case {
    std::string name;
    std::string args;
  } cases[] = {
      {"SystemTools::ExecuteCommand::a", command},
      {"SystemTools::ExecuteCommand::", command},
      {"FileTool\\u017F::AppendToFile", append},  // long s, escaped
      {"FileTool\xC5\xBF::AppendToFile", append},  // long s, raw UTF-8
      {"F\xC4\xB1leTools::AppendToFile", append},  // dotless i
      {"FileTools::AppendToFile::x", append},
  };
  for (const Case& c : cases) {
    EXPECT_TRUE(NotFound(ToolCall(server, c.name, c.args))) << c.name;
    // The same names as functional memory keys.
    const std::string via = R"({"function_key":")" + c.name + R"(","parameters":)" + c.args + "}";
    EXPECT_TRUE(NotFound(ToolCall(server, "FunctionalMemoryTools::Execute", via))) << c.name;
  }
  EXPECT_EQ(e2e::ReadFile(data / "target.txt"), "kept");
  EXPECT_FALSE(fs::exists(marker));
  // The plain names are judged by their flags, and the program answers on.
  EXPECT_NE(ToolCall(server, "FileTools::AppendToFile", append).find("DISABLED_BY_ADMIN"), std::string::npos);
  EXPECT_NE(ToolCall(server, "SystemTools::ExecuteCommand", command).find("CONFIRMATION_DENIED"), std::string::npos);
  EXPECT_NE(ToolCall(server, "FileTools::GetInfo", R"({"path":")" + target + R"("})").find("Size (bytes): 4"),
            std::string::npos);
  EXPECT_EQ(e2e::ReadFile(data / "target.txt"), "kept");
  EXPECT_FALSE(fs::exists(marker));
}
