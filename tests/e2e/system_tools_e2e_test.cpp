// SystemTools of the running program over HTTP: environment variables and
// command execution, answers compared byte for byte (process ids made 0).
#include <gtest/gtest.h>
#include <re2/re2.h>

#include <chrono>
#include <cstdlib>
#include <string>

#include "tests/e2e/rpc_post.h"

using e2e::Call;
using e2e::ClientResponse;
using e2e::Post;
using e2e::Server;

namespace {

// Every SystemTools function is enabled, and the server runs before each test body.
struct SystemToolsE2e : ::testing::Test {
  Server server{R"({"featureFlags":{"SystemTools::*":"1"}})"};
  void SetUp() override {
    // The value holds the UTF-8 bytes of "ä". It is set before the server starts so the server
    // inherits it.
    setenv("VRK_E2E_SET", "v\xC3\xA4lue", 1);
    unsetenv("VRK_E2E_UNSET");
    server.Start();
    ASSERT_TRUE(server.WaitListening()) << server.Output();
  }
  std::string Tool(const std::string& name, const std::string& args) {
    std::string body = Post(server, Call("1", name, args)).body;
    // Process ids change from run to run. They become 0 so whole answers compare byte for byte,
    // matching Summary's "Process ID:  0".
    RE2::GlobalReplace(&body, R"(Process ID:  \d+)", "Process ID:  0");
    return body;
  }
  // The content-wrapped summary of a run.
  static std::string Summary(const std::string& command, const std::string& code, const std::string& out,
                             const std::string& err = "") {
    return Text(R"(Command Execution Summary:\r\nCommand: )" + command + R"(\r\nProcess ID:  0\r\nExit Code:  )" +
                code + R"(\r\nStandard Output:\r\n)" + out + R"(\r\nStandard Error:\r\n)" + err);
  }
  static std::string Text(const std::string& text) {
    // The id is the number 1, although Call was given "1".
    return R"({"id":1,"jsonrpc":"2.0","result":{"content":[{"text":")" + text + R"(","type":"text"}]}})";
  }
  // A run that never started: its text, marked as a failure.
  static std::string Failed(const std::string& text) {
    return R"({"id":1,"jsonrpc":"2.0","result":{"content":[{"text":")" + text + R"(","type":"text"}],"isError":true}})";
  }
};

}  // namespace

TEST_F(SystemToolsE2e, EnvironmentVariables) {
  EXPECT_EQ(Tool("SystemTools::GetEnvironmentVariable", R"({"variable_name":" VRK_E2E_SET "})"),
            ClientResponse("1", "COMPLETED", R"(v\u00E4lue)"));
  // An unset variable is an empty success, not an error.
  EXPECT_EQ(Tool("SystemTools::GetEnvironmentVariable", R"({"variable_name":"VRK_E2E_UNSET"})"),
            ClientResponse("1", "COMPLETED", ""));
  // The unknown function is named in lower case in the refusal.
  EXPECT_EQ(Tool("SystemTools::GetCommandResult", "{}"),
            R"({"id":1,"jsonrpc":"2.0","result":)" +
                e2e::ToolError("UNKNOWN_FUNCTION",
                               "The function 'getcommandresult' is not a valid function in the 'SystemTools' category.") +
                "}");
}

TEST_F(SystemToolsE2e, ExecuteCommand) {
  EXPECT_EQ(Tool("SystemTools::ExecuteCommand", R"({"command":"echo hello"})"), Summary("echo hello", "0", R"(hello\n)"));
  // Without a shell, the quoted "a b" still reaches printf as one argument.
  EXPECT_EQ(Tool("SystemTools::ExecuteCommand", R"({"command":"printf \"%s,\" \"a b\" c","use_shell":false})"),
            Summary(R"(printf \"%s,\" \"a b\" c)", "0", "a b,c,"));
  // initial_input is fed to the command's standard input.
  EXPECT_EQ(Tool("SystemTools::ExecuteCommand", R"({"command":"tr a-z A-Z","initial_input":"abc\n"})"),
            Summary("tr a-z A-Z", "0", R"(ABC\n)"));
  // Only the exit code is checked, since ls's error text is not fixed.
  EXPECT_EQ(Tool("SystemTools::ExecuteCommand", R"({"command":"ls /no-such-dir-vrk"})").find(R"(Exit Code:  2\r\n)") !=
                std::string::npos,
            true);
  // A 1041-character command is refused before any process starts.
  EXPECT_EQ(Tool("SystemTools::ExecuteCommand", R"({"command":")" + std::string(1041, 'x') + "\"}"),
            Failed("Error: Start fail, code:  111"));
  // Closed at its time-out, long before the sleep would have ended (a busy
  // machine may be slow to end it, never that slow).
  const auto t0 = std::chrono::steady_clock::now();
  // 4294967295 is 2^32 − 1, the exit code that a run ended at its time-out shows. Its output is
  // empty.
  EXPECT_EQ(Tool("SystemTools::ExecuteCommand", R"({"command":"sleep 60","timeout_ms":1000})"),
            Summary("sleep 60", "4294967295", ""));
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(30));
}

TEST_F(SystemToolsE2e, RunBatchFile) {
  const std::string answer =
      Tool("SystemTools::RunBatchFile", R"({"script_content":"A=batch\r\necho \"$A\" run\r\necho oops >&2"})");
  std::string command;
  // The script's temporary path differs from run to run, so the command is taken from the answer
  // and reused in the expectation.
  ASSERT_TRUE(RE2::PartialMatch(answer, R"(Command: (/bin/sh \\\"[^\\]+\\\"))", &command)) << answer;
  // The CRLF lines still run in order. A variable set on one line is seen by the next, and
  // standard error is reported separately.
  EXPECT_EQ(answer, Summary(command, "0", R"(batch run\n)", R"(oops\n)"));
}
