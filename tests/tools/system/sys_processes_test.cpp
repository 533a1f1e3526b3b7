// The process list and the host-process identification, with processes the
// test starts under the names it needs.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "platform/services.h"
#include "tests/support/temp_folder.h"
#include "tests/tools/system/sys_tool_call.h"
#include "tools/system/sys_processes_internal.h"
#include "tools/system/system_tools.h"

// environ is passed to posix_spawn, so each child gets the test's environment.
extern char** environ;

using systest::CallSystem;
using systest::ErrorJson;
using systest::Response;
using systest::Wrapped;


namespace {

// A copy of sleep started under the given name; stopped by the destructor.
class Named {
 public:
  // Copies /bin/sleep under the given name so that the process lists under that name, and the
  // argument 30 keeps it alive through the test.
  Named(const TempFolder& dir, const std::string& name) {
    // copy_file fails if the target exists, so each name can be used once per folder.
    std::filesystem::copy_file("/bin/sleep", dir.path() / name);
    std::string path = dir.native(name);
    char arg[] = "30";
    char* argv[] = {path.data(), arg, nullptr};
    EXPECT_EQ(posix_spawn(&pid_, path.c_str(), nullptr, nullptr, argv, environ), 0);
  }
  ~Named() {
    // waitpid reaps the killed child so it does not linger as a zombie.
    kill(pid_, SIGKILL);
    int status;
    waitpid(pid_, &status, 0);
  }
  std::string pid() const { return std::to_string(pid_); }

 private:
  pid_t pid_ = 0;
};

// A trailing .exe or .dll, only the last one, becomes ".*", and so does the end of a filter with
// no extension and no wildcard. A "/I " prefix, quotes and surrounding spaces are dropped, an
// empty filter becomes "*", and a filter with * or ? stays as it is.
TEST(ProcessFilter, TypedFiltersBecomePatterns) {
  struct Case {
    const char* filter;
    const char* pattern;
  } cases[] = {
      {"notepad.exe", "notepad.*"}, {"NOTEPAD.DLL", "NOTEPAD.*"}, {"x.exe.dll", "x.exe.*"}, {"/I NOTEPAD", "NOTEPAD.*"},
      {"\"calc\"", "calc.*"},       {" *host* ", "*host*"},       {"app#", "app#.*"},     {"", "*"},
      {"\"\"", "*"},                {"a?", "a?"},
  };
  for (const Case& c : cases) EXPECT_EQ(SYS_ProcessPattern(c.filter), c.pattern) << c.filter;
  // '#' matches one digit, and ".*" also matches an empty tail, so "app1" with no extension
  // matches.
  EXPECT_TRUE(SYS_ProcessNameMatches("app1.exe", "app#.*"));
  EXPECT_TRUE(SYS_ProcessNameMatches("app1", "app#.*"));
  EXPECT_FALSE(SYS_ProcessNameMatches("appx.exe", "app#.*"));
  // The ".*" tail takes everything after the dot, including more than one extension.
  EXPECT_TRUE(SYS_ProcessNameMatches("svchost.exe.old", "svchost.*"));
}

TEST(ProcessTools, ListAndIdentify) {
  TempFolder dir;
  Named svc(dir, "svchost.exe");
  Named con(dir, "conhost.exe");
  Named other(dir, "vrkapp7");
  // The Named children are spawned by this process, so its pid is the conhost parent expected
  // below.
  const std::string me = std::to_string(getpid());
  // "vrkapp#.exe" becomes "vrkapp#.*", which matches "vrkapp7".
  EXPECT_EQ(CallSystem("ListProcesses", R"({"filter_pattern":"vrkapp#.exe"})"),
            Response("COMPLETED", "Process List:\r\nPID:  " + other.pid() + ", Name: vrkapp7\r\n"));
  // The filter is also taken from "name" (with "/i" and quotes) and from "options".
  EXPECT_EQ(CallSystem("ListProcesses", R"({"name":"/i \"VRKAPP7\""})"),
            Response("COMPLETED", "Process List:\r\nPID:  " + other.pid() + ", Name: vrkapp7\r\n"));
  EXPECT_EQ(CallSystem("ListProcesses", R"({"options":"no-such-program-here"})"),
            Response("COMPLETED", "No processes found matching the criteria."));
  std::string all = CallSystem("ListProcesses", "{}");
  // The answer is JSON, so its CRLF is searched for in escaped form as \\r\\n.
  EXPECT_NE(all.find("PID:  " + svc.pid() + ", Name: svchost.exe\\r\\n"), std::string::npos);

  // The service table says nothing of our svchost: no service for it.
  PLT_SvcUseBackend(1);
  PLT_SvcSetTableFile(dir.native("services.tsv"));
  EXPECT_EQ(CallSystem("IdentifySvchostService", R"({"pid":)" + svc.pid() + "}"),
            Wrapped("No matching service found for PID " + svc.pid() + ".\r\n"));
  // Rows are tab-separated with the pid in the sixth field. The group is reported as "-k" plus the
  // first word after it, so "-k   netsvcs -p" gives "-k netsvcs".
  dir.put("services.tsv", "Other\tOther\t4\t2\t32\t" + svc.pid() + "\tC:\\x.exe\t\t\n"
                          "Dnscache\tDNS Client\t4\t2\t32\t" + svc.pid() +
                          "\tC:\\Windows\\system32\\svchost.exe -k   netsvcs -p\t\t\n");
  // The entry without "svchost.exe -k " is passed over; the name finds the
  // first svchost of the snapshot.
  EXPECT_EQ(CallSystem("IdentifySvchostService", R"({"process_name":"svchost.exe"})"),
            Wrapped("Service 'Dnscache' is running inside svchost.exe (PID " + svc.pid() +
                    ") under group '-k netsvcs'.\r\n"));
  // A given pid wins over process_name and is checked to be a svchost.exe process.
  EXPECT_EQ(CallSystem("IdentifySvchostService", R"({"pid":)" + other.pid() + R"(,"process_name":"svchost.exe"})"),
            Wrapped("Error: Process with PID  " + other.pid() + " is not a svchost.exe process (it's 'vrkapp7').\r\n"));
  EXPECT_EQ(CallSystem("IdentifySvchostService", "{}"),
            ErrorJson("MISSING_PARAMETER", "Either 'pid' or 'process_name' (e.g., 'svchost.exe') must be provided."));
  EXPECT_EQ(CallSystem("IdentifySvchostService", R"({"process_name":"nothing-like-it.exe"})"),
            ErrorJson("PROCESS_NOT_FOUND", "No process found matching name: nothing-like-it.exe"));
  // Both settings are reset so later tests see the default service lookup.
  PLT_SvcUseBackend(0);
  PLT_SvcSetTableFile("");

  // The pid is also accepted as a JSON string, and the parent is named after the test binary,
  // tools_system_tests.
  EXPECT_EQ(CallSystem("IdentifyConhostParent", R"({"pid":")" + con.pid() + "\"}"),
            Wrapped("conhost.exe (PID " + con.pid() + ") is hosted by tools_system_tests (PID " + me + ").\r\n"));
  EXPECT_EQ(CallSystem("IdentifyConhostParent", R"({"pid":)" + svc.pid() + "}"),
            ErrorJson("PARENT_IDENTIFICATION_ERROR",
                      "Error: Process with PID  " + svc.pid() + " is not a conhost.exe process (it's 'svchost.exe').\r\n"));
  // 2147483647 is the largest 32-bit pid and is taken to be free.
  EXPECT_EQ(CallSystem("IdentifyConhostParent", R"({"pid":2147483647})"),
            ErrorJson("PARENT_IDENTIFICATION_ERROR", "Error: Process with PID  2147483647 does not exist.\r\n"));
  EXPECT_EQ(CallSystem("IdentifyConhostParent", "{}"),
            ErrorJson("MISSING_PARAMETER", "The 'pid' parameter (of a conhost.exe process) must be provided."));
}

}  // namespace
