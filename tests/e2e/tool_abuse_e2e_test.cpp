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
  Server server{R"({"featureFlags":{"FileTools::*":"1","MemoryTools::*":"1","DataTools::*":"1",)"
                R"("FileTools::AppendToFile":"0","SystemTools::ExecuteCommand":"2",)"
                R"("FunctionalMemoryTools::Execute":"1"}})"};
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

// The bounds of one call, met over HTTP: each is a clear refusal, nothing is
// made past it, and the program answers the next call.
TEST_F(ToolAbuse, SizeBoundsAreRefusedOverHttp) {
  // A sparse file past the source bound: no reader takes it.
  std::ofstream(data / "big.bin", std::ios::binary).flush();
  fs::resize_file(data / "big.bin", (256u << 20) + 1);
  const std::string big = (data / "big.bin").string();
  const std::string large = "File Too Large: The file at 'C:" + big + "' holds 268435457 bytes";
  auto has = [](const std::string& reply, const std::string& what) {
    const bool found = reply.find(what) != std::string::npos;
    if (!found) ADD_FAILURE() << reply.substr(0, 400);
    return found;
  };
  std::string win_large = large;
  for (std::size_t at = 0; (at = win_large.find('/', at)) != std::string::npos; at += 2) win_large.replace(at, 1, "\\\\");
  EXPECT_TRUE(has(ToolCall(server, "FileTools::GetLines", R"({"path":")" + big + R"(","start_line":1})"), win_large));
  EXPECT_TRUE(has(ToolCall(server, "DataTools::GetLines", R"({"file_path":")" + big + R"(","start_line":1})"),
                  win_large));
  EXPECT_TRUE(has(ToolCall(server, "MemoryTools::FromFile",
                           R"({"source_path":")" + big + R"(","destination_memory_key":"f"})"),
                  win_large));
  // A replacement that would make 70 MB of a 700 kB text.
  EXPECT_TRUE(has(ToolCall(server, "DataTools::Replace",
                           R"({"text":")" + std::string(700000, 'a') + R"(","find":"a","replace_with":")" +
                               std::string(100, 'b') + R"("})"),
                  "RESULT_TOO_LARGE"));
  // JSON_Escape doubles a value of quotes: about 4, 8, 16, 32 Mi characters,
  // then the store refuses the fifth.
  ASSERT_TRUE(has(ToolCall(server, "MemoryTools::Store", R"({"key":"q","value":")" +
                                                             [] {
                                                               std::string v;
                                                               for (int i = 0; i < (4 << 20); ++i) v += "\\\"";
                                                               return v;
                                                             }() + R"("})"),
                  "stored successfully"));
  for (int i = 0; i < 3; ++i)
    EXPECT_TRUE(has(ToolCall(server, "MemoryTools::JSON_Escape", R"({"key":"q"})"), "stored successfully")) << i;
  EXPECT_TRUE(has(ToolCall(server, "MemoryTools::JSON_Escape", R"({"key":"q"})"),
                  "characters; at most 33554432 are stored."));
  // A text of more items than one answer is built of.
  std::string items;
  for (int i = 0; i < 1000001; ++i) items += "a,";
  EXPECT_TRUE(has(ToolCall(server, "DataTools::Split", R"({"text":")" + items + R"(","delimiter":","})"),
                  "TOO_MANY_ITEMS"));
  EXPECT_TRUE(has(ToolCall(server, "FileTools::GetInfo", R"({"path":")" + big + R"("})"), "Size (bytes): 268435457"));
}

// kill -9 in the middle of a write leaves its temporary file; the next start
// removes those of the memory folder, the registry store and the service
// table, and none is ever listed as a memory key.
TEST(ToolAbuseRestart, InterruptedWritesAreCleanedAtStart) {
  Server server{R"({"featureFlags":{"MemoryTools::*":"1"}})"};
  fs::create_directories(server.dir / "Memory");
  fs::create_directories(server.dir / "Registry");
  const fs::path left[] = {server.dir / "Memory" / "~31234.5675678.tmp",
                           server.dir / "Registry" / "HKEY_CURRENT_USER.reg.0123456789ab.tmp",
                           server.dir / "services.tsv.fedcba987654.tmp"};
  for (const fs::path& p : left) std::ofstream(p, std::ios::binary) << "partial";
  std::ofstream(server.dir / "Memory" / "kept", std::ios::binary) << std::string("v\0", 2);
  server.Start();
  ASSERT_TRUE(server.WaitListening()) << server.Output();
  for (const fs::path& p : left) EXPECT_FALSE(fs::exists(p)) << p;
  // BaseDir is the program's own key.
  EXPECT_EQ(ToolCall(server, "MemoryTools::ListKeys", R"({"persistence":"PERMANENT"})"),
            e2e::Response("COMPLETED", R"([\"BaseDir\",\"kept\"])"));
}
