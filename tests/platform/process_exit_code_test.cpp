#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <thread>

#include "platform/process.h"

extern char** environ;

namespace {

// A child that ends with `code` and stays uncollected until the test reaps it.
pid_t spawn_exit(int code) {
  std::string script = "exit " + std::to_string(code);
  char sh[] = "/bin/sh", dash_c[] = "-c";
  char* argv[] = {sh, dash_c, script.data(), nullptr};
  pid_t pid = 0;
  EXPECT_EQ(posix_spawn(&pid, sh, nullptr, nullptr, argv, environ), 0);
  return pid;
}

TEST(ProcessExitCode, RunningEndedAndMissing) {
  std::int32_t code = -1;
  EXPECT_TRUE(PLT_ProcessExitCode(1, code));
  EXPECT_EQ(code, 259);
  pid_t pid = spawn_exit(3);
  // Until the child has ended it reads as running; then its status shows.
  for (int i = 0; i < 6000 && PLT_ProcessExitCode(static_cast<std::uint32_t>(pid), code) && code == 259; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(code, 3);
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_FALSE(PLT_ProcessExitCode(static_cast<std::uint32_t>(pid), code));
  EXPECT_EQ(code, 0);
  EXPECT_FALSE(PLT_ProcessExitCode(0, code));
}

}  // namespace
