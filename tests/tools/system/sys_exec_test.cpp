// Command execution over real child processes: /bin/sh, the system's
// small utilities and script files of the test's own.
#include <gtest/gtest.h>
#include <re2/re2.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "foundation/log.h"
#include "json/encoding.h"
#include "platform/spawn.h"
#include "tests/support/temp_folder.h"
#include "tests/tools/system/sys_test_util.h"
#include "tools/system/system_tools.h"

using systest::Call;
using systest::Escape;
using systest::ErrorJson;

namespace {

// Sends the arguments to SystemTools::ExecuteCommand through the system dispatcher.
std::string Exec(const std::string& args) { return Call(FM_System_Dispatcher, "SystemTools::ExecuteCommand", args); }

// {"content":[{"text":T,"type":"text"}]}
std::string Text(const std::string& text) {
  // Escape makes the text a valid JSON string, so that CR, LF and quotes compare as they appear in
  // the answer.
  return R"({"content":[{"text":")" + Escape(text) + R"(","type":"text"}]})";
}

// The same for a run that never started: marked as a failure.
std::string Failure(const std::string& text) {
  return R"({"content":[{"text":")" + Escape(text) + R"(","type":"text"}],"isError":true})";
}

// The summary with its process id made 0.
std::string WithoutPid(std::string answer) {
  // Process ids differ on every run, so they are replaced with 0 for an exact comparison; the two
  // spaces after the colon are part of the answer.
  RE2::GlobalReplace(&answer, R"(Process ID:  \d+)", "Process ID:  0");
  return answer;
}

// Lines are joined with CRLF and the process id is written as 0, matching what WithoutPid leaves.
std::string Summary(const std::string& command, const std::string& code, const std::string& out,
                    const std::string& err) {
  return Text("Command Execution Summary:\r\nCommand: " + command + "\r\nProcess ID:  0\r\nExit Code:  " + code +
              "\r\nStandard Output:\r\n" + out + "\r\nStandard Error:\r\n" + err);
}

// more must begin with a comma, since it is spliced in before the closing brace: Cmd("cat",
// R"(,"use_shell":0)") gives {"command":"cat","use_shell":0}.
std::string Cmd(const std::string& command, const std::string& more = "") {
  return R"({"command":")" + Escape(command) + "\"" + more + "}";
}

}  // namespace

// use_shell is accepted as 1, false, "0" or 0, and the default runs through the shell.
TEST(ExecuteCommand, ShellAndDirectRuns) {
  struct Case {
    std::string command, more, code, out, err;
  } cases[] = {
      {"echo hello", "", "0", "hello\n", ""},
      {"echo out; echo err >&2; exit 3", "", "3", "out\n", "err\n"},
      {R"(printf '%s|' "a b" \\)", R"(,"use_shell":1)", "0", R"(a b|\|)", ""},
      // Without a shell: Windows quoting, no shell syntax.
      {R"(printf "%s|" "a b" c\"d ;)", R"(,"use_shell":false)", "0", R"(a b|c"d|;|)", ""},
      {R"(printf "%s|" "a b")", R"(,"use_shell":"0")", "0", "a b|", ""},
      {"cat", R"(,"initial_input":"abc","use_shell":0)", "0", "abc", ""},
      {"printf '\\377x'", "", "0", "\xEF\xBF\xBDx", ""},
      {"kill -9 $$", "", "137", "", ""},
  };
  // The byte 0xFF is not valid UTF-8 and comes back as U+FFFD. The shell killed by signal 9
  // reports 137, which is 128 + 9.
  for (const Case& c : cases)
    EXPECT_EQ(WithoutPid(Exec(Cmd(c.command, c.more))), Summary(c.command, c.code, c.out, c.err)) << c.command;
}

// Runs that never start come back as a Failure (isError) with the code in the text, not as a
// Summary.
TEST(ExecuteCommand, StartFailures) {
  TempFolder tmp;
  tmp.put("plain.txt", "not a program");
  tmp.put("garbage", std::string("\x01\x02\x03\x04garbage", 11));
  // owner_all includes the execute bit, so the garbage file fails on its contents and not on its
  // permissions.
  std::filesystem::permissions(tmp.path() / "garbage", std::filesystem::perms::owner_all);
  struct Case {
    std::string command;
    const char* text;
  } cases[] = {
      {"export A=1", "Error: Start fail, code:  2"},  // a shell built-in
      {"no-such-program-vrk x", "Error: Start fail, code:  2"},
      {tmp.native("plain.txt"), "Error: Start fail, code:  5"},
      {tmp.native("garbage"), "Error: Start fail, code:  193"},
  };
  for (const Case& c : cases) EXPECT_EQ(Exec(Cmd(c.command, R"(,"use_shell":false)")), Failure(c.text)) << c.command;
  // The limit counts the command as given: 1040 bytes run, 1041 do not.
  const std::string at_limit = "echo " + std::string(1035, 'x');
  EXPECT_NE(Exec(Cmd(at_limit)).find("Exit Code:  0"), std::string::npos);
  EXPECT_EQ(Exec(Cmd(at_limit + "x")), Failure("Error: Start fail, code:  111"));
  // A missing command is a MISSING_PARAMETER error object rather than a Failure text.
  EXPECT_EQ(Exec("{}"), ErrorJson("MISSING_PARAMETER", "Required 'command' missing."));
}

// Both the shell run and the direct run must end well before their 60-second sleep finishes.
TEST(ExecuteCommand, TimeOutKillsTheWholeShellGroup) {
  TempFolder tmp;
  const std::string marker = tmp.native("late");
  // The shell's own child must go too: nothing writes the marker later, and
  // the run ends long before the sleep would have (a busy machine may be
  // slow to end it, never that slow).
  constexpr auto kFarBeforeTheSleepEnds = std::chrono::seconds(30);
  const std::string command = "echo begun; sleep 60; touch " + marker;
  auto t0 = std::chrono::steady_clock::now();
  // Output written before the timeout ("begun") is still part of the answer.
  const std::string answer = Exec(Cmd(command, R"(,"timeout_ms":300)"));
  EXPECT_LT(std::chrono::steady_clock::now() - t0, kFarBeforeTheSleepEnds);
  // 4294967295 is 2^32 − 1, the exit code shown for a run ended by the timeout.
  EXPECT_EQ(WithoutPid(answer), Summary(command, "4294967295", "begun\n", ""));
  t0 = std::chrono::steady_clock::now();
  const std::string direct = Exec(Cmd("sleep 60", R"(,"timeout_ms":200,"use_shell":false)"));
  EXPECT_LT(std::chrono::steady_clock::now() - t0, kFarBeforeTheSleepEnds);
  EXPECT_NE(direct.find("Exit Code:  4294967295"), std::string::npos) << direct;
}

// 40000 numbered lines make well over half a megabyte, so the input must be written while the
// output is drained or the two pipes would block each other; timeout_ms is raised to 20000 to give
// the copy time.
TEST(ExecuteCommand, InputIsFedWhileOutputIsRead) {
  // Far more than a pipe holds, both ways at once.
  std::string big;
  for (int i = 0; i < 40000; ++i) big += "line of input " + std::to_string(i) + "\n";
  const std::string answer = Exec(Cmd("cat", R"(,"use_shell":0,"timeout_ms":20000,"initial_input":")" + Escape(big) + "\""));
  // The whole input must reappear right before the Standard Error heading, so nothing was cut off.
  EXPECT_NE(answer.find(Escape(big) + R"(\r\nStandard Error:\r\n")"), std::string::npos);
  // A child that reads nothing ends the input without harm.
  EXPECT_NE(Exec(Cmd("true", R"(,"initial_input":")" + Escape(big) + "\"")).find("Exit Code:  0"), std::string::npos);
}

// The script's CRLF line ends must not disturb the shell, as the exact output and exit code 4
// show.
TEST(RunBatchFile, RunsTheScriptFromAPrivateFileThatGoesAfterwards) {
  const std::string answer =
      Call(FM_System_Dispatcher, "SystemTools::RunBatchFile", R"({"script_content":"echo one\r\necho two >&2\r\nexit 4"})");
  std::string script;
  // In the JSON answer the quotes appear as \" and so the pattern matches a backslash before each
  // one; the path is taken up to the next backslash.
  ASSERT_TRUE(RE2::PartialMatch(answer, R"(Command: /bin/sh \\"([^\\]+)\\")", &script)) << answer;
  EXPECT_EQ(std::filesystem::path(script).filename(), "mcp_bat_script.bat");
  // Both the script file and its folder must be gone once the call returns.
  EXPECT_FALSE(std::filesystem::exists(script));
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(script).parent_path()));
  EXPECT_EQ(WithoutPid(answer), Summary("/bin/sh \"" + script + "\"", "4", "one\n", "two\n"));
  // A missing script and an empty script give the same error.
  for (const char* args : {"{}", R"({"script_content":""})"})
    EXPECT_EQ(Call(FM_System_Dispatcher, "SystemTools::RunBatchFile", args),
              ErrorJson("MISSING_PARAMETER", "The required 'script_content' parameter was not provided."));
}

TEST(RunPowerShell, AnswersClearlyWithoutPowerShell) {
  // The expected text holds only where no pwsh is on the PATH, so the test is skipped otherwise.
  if (PLT_ProgramOnPath("pwsh")) GTEST_SKIP() << "pwsh is installed";
  EXPECT_EQ(Call(FM_System_Dispatcher, "SystemTools::RunPowerShell", R"({"script_content":"Write-Output 1"})"),
            Failure("Error: PowerShell is not installed: no 'pwsh' program was found."));
}

TEST(ExecuteCommand, CommandsAndScriptsAreLoggedByLengthOnly) {
  const std::int32_t level = MCP_GetLogLevel();
  MCP_StoreLogLevel(3);
  MCP_TakeLogLines();
  // The command, its initial_input and the batch script each carry a marker that must not reach
  // the log.
  Exec(Cmd("true pa55word-cmd", R"(,"initial_input":"pa55word-input")"));
  Call(FM_System_Dispatcher, "SystemTools::RunBatchFile", R"({"script_content":"true pa55word-script"})");
  std::string logged;
  for (const std::u16string& line : MCP_TakeLogLines()) logged += INT_WstrToUtf8(line) + "\n";
  MCP_StoreLogLevel(level);
  EXPECT_EQ(logged.find("pa55word"), std::string::npos) << logged;
  // 17 is the length of "true pa55word-cmd".
  EXPECT_NE(logged.find("cmd length: 17"), std::string::npos) << logged;
}
