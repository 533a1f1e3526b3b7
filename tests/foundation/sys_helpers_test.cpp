/*
 * Tests the system helpers: debug printing to standard error with its filter, length cap and close
 * command; the error box that writes to standard error and to the log; special folder lookup from
 * HOME, the XDG variables and user-dirs.dirs; and process checks on real children. Printed
 * captures standard error around a single X_DebugPrint call. SpawnSleeper starts /bin/sleep, which
 * the process tests then check, close and reap.
 */
#include "foundation/sys_helpers.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdlib>

#include "foundation/log.h"
#include "platform/codepage.h"
#include "tests/support/env_guard.h"
#include "tests/support/temp_folder.h"

// The environment handed to posix_spawn, so the child sees the same variables.
extern char** environ;

namespace {

std::string Printed(std::string_view message, std::string_view filter) {
  testing::internal::CaptureStderr();
  X_DebugPrint(message, filter);
  return testing::internal::GetCapturedStderr();
}

TEST(DebugPrint, FilterLengthCapAndClose) {
  // An empty filter prints everything and adds CR LF.
  EXPECT_EQ(Printed("plain", ""), "plain\r\n");
  // The filter matches a part of the message regardless of case, and the last case also treats
  // bytes 0xC9 and 0xE9 as the same letter.
  EXPECT_EQ(Printed("Job FAILED at step \xC9", "failed"), "Job FAILED at step \xC9\r\n");
  EXPECT_EQ(Printed("accented \xC9T\xC9", "\xE9t\xE9"), "accented \xC9T\xC9\r\n");
  EXPECT_EQ(Printed("all fine", "failed"), "");
  // Output stops at the embedded NUL, and this cut message gets no CR LF.
  EXPECT_EQ(Printed(std::string("cut\0here", 8), ""), "cut");
  // "$CON:CLOSE" prints nothing, and the next message prints again.
  EXPECT_EQ(Printed("$CON:CLOSE", ""), "");
  EXPECT_EQ(Printed("after close", ""), "after close\r\n");

  std::string big(5000, 'x');
  big[0] = 'A';
  std::string out = Printed(big, "");
  // A 5000-character message is prefixed with "[Len=5000]" and cut to 4095 characters with no CR
  // LF.
  EXPECT_EQ(out.size(), 4095u);
  EXPECT_EQ(out.substr(0, 11), "[Len=5000]A");
  EXPECT_EQ(out.find('\r'), std::string::npos);
  // The length prefix is also what the filter sees.
  EXPECT_EQ(Printed(big, "len=5000").size(), 4095u);
}

TEST(ErrorBox, GoesToStandardErrorAndTheLog) {
  MCP_StoreLogLevel(2);
  MCP_DiscardLogLines();
  testing::internal::CaptureStderr();
  X_ErrorBox("disk full");
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("An Error happened:\r\ndisk full\r\n"), std::string::npos) << err;
  auto lines = MCP_TakeLogLines();
  ASSERT_EQ(lines.size(), 1u);
  // The log line carries the same text on one line at the error level.
  EXPECT_EQ(PLT_Utf16ToAnsi(lines[0]).substr(15), "[ERROR] An Error happened: disk full");
}

TEST(SpecialFolders, XdgFoldersByCsidl) {
  TempFolder home;
  std::string data = home.native("data");
  EnvGuard env;
  std::string h = home.native();
  // HOME without the trailing slash that home.native() ends with; it is also the expected folder
  // for the empty entry below.
  h.pop_back();  // no trailing slash, as HOME usually is
  env.Set("HOME", &h);
  env.Set("XDG_CONFIG_HOME", nullptr);
  env.Set("XDG_DATA_HOME", &data);
  env.Set("XDG_CACHE_HOME", nullptr);
  std::filesystem::create_directories(home.path() / ".config");
  // Entries may use $HOME or an absolute path, and the trailing slash of the music folder is
  // dropped in the expected result.
  home.put(".config/user-dirs.dirs",
           "# written by the user\nXDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\nXDG_MUSIC_DIR=\"/srv/music/\"\n");

  struct Case {
    std::int32_t csidl;
    std::string below;  // below the home folder, or absolute with a leading '/'
  };
  const Case cases[] = {
      {0, "Schreibtisch"}, {0x10, "Schreibtisch"}, {5, "Documents"},  {0x0D, "/srv/music"},
      {0x28, ""},          {0x1A, ".config"},      {7, ".config/autostart"}, {0x1C, "data"},
      {0x14, "data/fonts"}, {0x20, ".cache"},
  };
  for (const auto& c : cases) {
    std::string native = c.below.empty() ? h : c.below[0] == '/' ? c.below : home.native(c.below);
    // Every result is converted to the platform path form and ends with a backslash.
    EXPECT_EQ(X_AC(c.csidl), PLT_Utf16ToAnsi(PLT_PathFromNative(native)) + "\\") << c.csidl;
  }
  // Numbers without a folder here: a lone backslash.
  for (std::int32_t csidl : {36, 37, 38, 9, -1, 0x8000}) EXPECT_EQ(X_AC(csidl), "\\") << csidl;
  // With no argument, X_AC gives the same folder as 0.
  EXPECT_EQ(X_AC(), X_AC(0));
}

pid_t SpawnSleeper(const char* seconds) {
  pid_t pid = 0;
  char prog[] = "/bin/sleep";
  std::string secs = seconds;
  // posix_spawn takes non-const char pointers, hence the writable copies of the program name and
  // the argument.
  char* argv[] = {prog, secs.data(), nullptr};
  EXPECT_EQ(posix_spawn(&pid, prog, nullptr, nullptr, argv, environ), 0);
  return pid;
}

TEST(Processes, CloseEndsAChildWithoutAWindowAtOnce) {
  pid_t pid = SpawnSleeper("30");
  ASSERT_GT(pid, 0);
  auto id = static_cast<std::uint32_t>(pid);
  EXPECT_EQ(X_ProcessAlive(id), 1);
  EXPECT_EQ(X_FindProcessWindow(id), 0u);
  // With no window to ask, X_CloseProcess ends the child at once with SIGKILL and returns 1.
  EXPECT_EQ(X_CloseProcess(id, 0), 1);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), SIGKILL);
  EXPECT_EQ(X_ProcessAlive(id), 0);
  // After the child is reaped there is nothing to close, so the result is 0.
  EXPECT_EQ(X_CloseProcess(id, 100), 0);  // nothing left to close
}

TEST(Processes, AnEndedProcessIsNotAliveAndCountsAsClosed) {
  pid_t pid = SpawnSleeper("0");
  ASSERT_GT(pid, 0);
  siginfo_t info{};
  // Wait for the end but leave the process unreaped.
  ASSERT_EQ(waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT), 0);
  auto id = static_cast<std::uint32_t>(pid);
  EXPECT_EQ(X_ProcessAlive(id), 0);
  // An exited but unreaped child is not alive, yet closing it counts as done.
  EXPECT_EQ(X_CloseProcess(id, 0), 1);
  // Reaps the zombie so no child is left behind.
  ASSERT_EQ(waitpid(pid, nullptr, 0), pid);
}

TEST(Processes, IdZeroAndOthersProcesses) {
  EXPECT_EQ(X_ProcessAlive(0), 0);
  EXPECT_EQ(X_CloseProcess(0, 1), 0);
  // The init process exists; unprivileged we may not touch it, and it is
  // alive all the same.
  EXPECT_EQ(X_ProcessAlive(1), 1);
  // An id far beyond any running process is not alive.
  EXPECT_EQ(X_ProcessAlive(0x7FFFFFF0u), 0);
}

}  // namespace
