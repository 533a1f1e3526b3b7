// Captured runs at their bounds, and the private file of one run.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "platform/spawn.h"

namespace {

// Runs the script as /bin/sh -c with no environment entries and own_group set; a non-zero return
// fails the test, but r is still returned.
PLT_RunResult RunSh(const std::string& script, std::int32_t timeout_ms = 0) {
  PLT_RunOptions options;
  options.timeout_ms = timeout_ms;
  options.own_group = true;
  PLT_RunResult r;
  EXPECT_EQ(PLT_RunCaptured({"/bin/sh", "-c", script}, {}, options, r), 0u);
  return r;
}

}  // namespace

TEST(RunCaptured, OutputIsKeptUpToItsLimitAndTheChildNeverBlocks) {
  // 17825792 bytes is 17 MiB. The run must end with exit code 0 and stderr intact, so output past
  // PLT_kCapturedStreamLimit is read and dropped instead of being left to fill the pipe.
  const PLT_RunResult r = RunSh("head -c 17825792 /dev/zero; echo done >&2");
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out.size(), PLT_kCapturedStreamLimit);
  EXPECT_EQ(r.err, "done\n");
}

TEST(RunCaptured, PipesHeldByALeftoverProgramEndTheRunSoonAfterTheExit) {
  const auto t0 = std::chrono::steady_clock::now();
  // The backgrounded sleep inherits the pipes, which stay open after sh exits; the run must end on
  // the drain time after exit, not on end of file.
  const PLT_RunResult r = RunSh("sleep 30 & echo started");
  const auto took = std::chrono::steady_clock::now() - t0;
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out, "started\n");
  EXPECT_GE(took, std::chrono::milliseconds(PLT_kDrainAfterExitMs - 50));
  // Long before the leftover ends, however slow a busy machine is.
  EXPECT_LT(took, std::chrono::seconds(15));
}

TEST(PrivateTempFile, OwnerOnlyAndGoneAfterwards) {
  std::string file, folder;
  {
    PLT_PrivateTempFile script;
    // Create returns 0 on success; its arguments are a name prefix, a file name and the contents.
    ASSERT_EQ(script.Create("vrk-test-", "s.sh", "echo hi\n"), 0u);
    file = script.native();
    folder = std::filesystem::path(file).parent_path().string();
    struct stat st;
    ASSERT_EQ(stat(folder.c_str(), &st), 0);
    // The folder is open to its owner only (0700), and the file is read-write for its owner only
    // (0600).
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    ASSERT_EQ(stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // A second Create on the same object is refused with 87.
    EXPECT_EQ(script.Create("vrk-test-", "again", ""), 87u) << "one file per object";
  }
  // Leaving the scope removes both the file and its folder.
  EXPECT_FALSE(std::filesystem::exists(file));
  EXPECT_FALSE(std::filesystem::exists(folder));
}
