#include "platform/proc_list.h"

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "tests/support/temp_folder.h"

extern char** environ;

namespace {

// A copy of sleep under a name of our choosing, so the snapshot must report
// the name the process was started as (long names are cut to 15 bytes by
// the kernel and must come back whole).
pid_t StartAs(const TempFolder& dir, const std::string& name) {
  std::filesystem::copy_file("/bin/sleep", dir.path() / name);
  std::string path = dir.native(name);
  char arg[] = "30";
  char* argv[] = {path.data(), arg, nullptr};
  pid_t pid = 0;
  EXPECT_EQ(posix_spawn(&pid, path.c_str(), nullptr, nullptr, argv, environ), 0);
  // The parent may run on before the kernel has given the child its new
  // name: wait (at most a minute, for a busy machine) until the snapshot can
  // see it.
  PLT_ProcEntry e;
  for (int i = 0; i < 6000; ++i) {
    if (PLT_ProcFind(static_cast<std::uint32_t>(pid), e) && e.name == name) break;
    usleep(10000);
  }
  return pid;
}

void Stop(pid_t pid) {
  kill(pid, SIGKILL);
  int status;
  waitpid(pid, &status, 0);
}

TEST(ProcList, SnapshotFindsChildrenWithTheirNamesAndParent) {
  TempFolder dir;
  pid_t a = StartAs(dir, "svchost.exe");
  pid_t b = StartAs(dir, "a_rather_long_program_name");
  std::vector<PLT_ProcEntry> all;
  ASSERT_TRUE(PLT_ProcSnapshot(all));
  EXPECT_TRUE(std::is_sorted(all.begin(), all.end(), [](auto& x, auto& y) { return x.pid < y.pid; }));
  auto find = [&](pid_t pid) { return std::find_if(all.begin(), all.end(), [&](auto& e) { return e.pid == static_cast<std::uint32_t>(pid); }); };
  ASSERT_NE(find(a), all.end());
  EXPECT_EQ(find(a)->name, "svchost.exe");
  EXPECT_EQ(find(a)->ppid, static_cast<std::uint32_t>(getpid()));
  ASSERT_NE(find(b), all.end());
  EXPECT_EQ(find(b)->name, "a_rather_long_program_name");
  PLT_ProcEntry e;
  ASSERT_TRUE(PLT_ProcFind(static_cast<std::uint32_t>(a), e));
  EXPECT_EQ(e.session, static_cast<std::uint32_t>(getsid(0)));
  std::vector<PLT_ProcEntry> two;
  ASSERT_TRUE(PLT_ProcSnapshot(two, 2));
  EXPECT_EQ(two.size(), 2u);
  Stop(a);
  Stop(b);
  EXPECT_FALSE(PLT_ProcFind(static_cast<std::uint32_t>(a), e));
  EXPECT_FALSE(PLT_ProcFind(0, e));
}

TEST(ProcList, ServiceUnitIsTheLastServiceOfTheGroupPath) {
  struct Case {
    const char* cgroup;
    const char* unit;
  } cases[] = {
      {"0::/system.slice/ssh.service\n", "ssh"},
      {"0::/system.slice/getty@tty1.service", "getty@tty1"},
      {"0::/user.slice/user-0.slice/session-3.scope\n", ""},
      {"0::/\n", ""},
      {"12:pids:/system.slice/cron.service\n1:name=systemd:/system.slice/cron.service\n0::/system.slice/a.service/b\n", "a"},
      {"0::/system.slice/.service\n", ""},
      {"garbage", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(PLT_ProcUnitOfCgroup(c.cgroup), c.unit) << c.cgroup;
  EXPECT_EQ(PLT_ProcServiceUnit(0), "");
}

}  // namespace
