// SystemTools of the running program over HTTP for the host: services on the
// service table beside the program, the registry key store beside it,
// processes and host-process identification; answers compared byte for byte.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "tests/e2e/rpc_post.h"

// Passed to posix_spawn so each spawned copy inherits the test's environment.
extern char** environ;

using e2e::Response;
using e2e::Server;
using e2e::ToolCall;

namespace {

// The service table the program reads, one tab-separated line per service. The expected answers
// below read Spooler's fields as name, display name, status, start type, service type, running
// PID, binary path, start name and description. They show 4 and 2 as Running and Auto, 1 and 3 as
// Stopped and Manual, and 16 as Win32 Own Process. W32Time leaves its last three fields empty.
constexpr const char* kServices =
    "Spooler\tPrint Spooler\t4\t2\t16\t812\tC:\\Windows\\System32\\spoolsv.exe\tLocalSystem\tQueues print jobs\n"
    "W32Time\tWindows Time\t1\t3\t32\t0\t\t\t\n";

// The bare content envelope that GetServiceDetails and the control tools answer with. The text is
// spliced in unescaped, so callers pass it already JSON-escaped, as the raw strings with literal
// \r\n do.
std::string Text(const std::string& text) { return R"({"content":[{"text":")" + text + R"(","type":"text"}]})"; }
std::string Error(const std::string& code, const std::string& message) { return e2e::ToolError(code, message); }

// Every SystemTools function is enabled through the wildcard flag.
struct SystemHostE2e : ::testing::Test {
  Server server{R"({"featureFlags":{"SystemTools::*":"1"}})"};
  // Writes the table but does not start the server, so a test can change ownership and run_as
  // before calling Start.
  void SetUp() override {
    // No service manager on a bus: the table beside the program answers.
    setenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/vrk-e2e-bus", 1);
    // Binary mode keeps each line end a single "\n" byte.
    std::ofstream(server.dir / "services.tsv", std::ios::binary) << kServices;
  }
  // Cleared so the unreachable bus address does not leak into later fixtures in the same process.
  void TearDown() override { unsetenv("DBUS_SYSTEM_BUS_ADDRESS"); }
  void Start() {
    server.Start();
    ASSERT_TRUE(server.WaitListening()) << server.Output();
  }
  // Prefixes the category, and sends "{}" when a tool takes no arguments.
  std::string Tool(const std::string& name, const std::string& args = "{}") {
    return ToolCall(server, "SystemTools::" + name, args);
  }
};

// A copy of sleep under a chosen name, stopped at the end.
struct Named {
  // Stays 0 until posix_spawn fills it in.
  pid_t pid = 0;
  // The program sees the copy under the file name given here, for example "svchost.exe", which is
  // what the host-identification tools inspect. copy_file throws if that name already exists in
  // dir, so each name can be used once per directory.
  Named(const std::filesystem::path& dir, const std::string& name) {
    std::filesystem::copy_file("/bin/sleep", dir / name);
    std::string path = (dir / name).string();
    // 30 seconds outlives any one test; the destructor ends the process sooner.
    char arg[] = "30";
    // posix_spawn takes non-const char* arguments, hence the local array and path.data().
    char* argv[] = {path.data(), arg, nullptr};
    EXPECT_EQ(posix_spawn(&pid, path.c_str(), nullptr, nullptr, argv, environ), 0);
  }
  // SIGKILL, then waitpid to reap the child so no zombie stays in the process table.
  ~Named() {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  }
  // The pid as text, ready to splice into JSON arguments and expected answers.
  std::string id() const { return std::to_string(pid); }
};

}  // namespace

TEST_F(SystemHostE2e, ServicesOnTheTable) {
  Start();
  // Both table rows, in table order, with the numeric status and start type turned into words and
  // \r\n line ends.
  EXPECT_EQ(Tool("ListServices"),
            Response("COMPLETED",
                     R"(Service List:\r\nName: Spooler, DisplayName: Print Spooler, Status: Running, StartType: Auto\r\n)"
                     R"(Name: W32Time, DisplayName: Windows Time, Status: Stopped, StartType: Manual\r\n)"));
  // The upper-case "*TIME*" still matches "W32Time", so the filter ignores case. Spooler is left
  // out.
  EXPECT_EQ(Tool("ListServices", R"({"filter_pattern":"*TIME*"})"),
            Response("COMPLETED",
                     R"(Service List:\r\nName: W32Time, DisplayName: Windows Time, Status: Stopped, StartType: Manual\r\n)"));
  // Every table field shows up here. The path's backslashes are doubled once for JSON.
  EXPECT_EQ(Tool("GetServiceDetails", R"({"service_name":"Spooler"})"),
            Text(R"(Service Details for 'Spooler':\r\n\r\nDisplay Name: Print Spooler\r\nDescription: Queues print jobs\r\n)"
                 R"(Status: Running\r\nService Type: Win32 Own Process\r\nStart Type: Auto\r\nRunning PID: 812\r\n)"
                 R"(Start Name: LocalSystem\r\nBinary Path: C:\\Windows\\System32\\spoolsv.exe\r\n)"));
  // A name absent from the table gets an error envelope, not a text.
  EXPECT_EQ(Tool("GetServiceDetails", R"({"service_name":"NoSuch"})"),
            Error("SERVICE_QUERY_ERROR", "Failed to query details for service: NoSuch"));
  // Everything above still counts when the rest is skipped.
  if (geteuid() != 0) GTEST_SKIP() << "controlling services needs root";
  // A failure to open is still answered as plain text content.
  EXPECT_EQ(Tool("StartService", R"({"service_name":"NoSuch"})"), Text("Failed to open service 'NoSuch'. Error: 424"));
  // The lower-case name finds W32Time, and the answer echoes the caller's spelling.
  EXPECT_EQ(Tool("StartService", R"({"service_name":"w32time"})"),
            Text("Service 'w32time' started successfully. Service started successfully."));
  EXPECT_EQ(Tool("StopService", R"({"service_name":"Spooler"})"),
            Text("Service 'Spooler' was stopped successfully. Service stopped successfully."));
  EXPECT_EQ(Tool("RestartService", R"({"service_name":"W32Time"})"),
            Text("Service 'W32Time' restarted successfully. Service started successfully."));
  // Spooler now lists as Stopped, so StopService wrote the new state back to the table. The "name"
  // argument also narrows the listing, and "spooler" finds "Spooler".
  EXPECT_EQ(Tool("ListServices", R"({"name":"spooler"})"),
            Response("COMPLETED",
                     R"(Service List:\r\nName: Spooler, DisplayName: Print Spooler, Status: Stopped, StartType: Auto\r\n)"));
}

TEST_F(SystemHostE2e, ControlNeedsElevation) {
  // Root is needed to chown the files, and setpriv is needed to start the program as uid 65534.
  if (geteuid() != 0 || access("/usr/bin/setpriv", X_OK) != 0) GTEST_SKIP() << "needs root and setpriv";
  std::filesystem::path dir = server.dir;
  // Gives the unprivileged program ownership of everything it reads and writes under its
  // directory. The return values of chown are not checked.
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir)) chown(entry.path().c_str(), 65534, 65534);
  chown(dir.c_str(), 65534, 65534);
  // The program is started as uid 65534, which has no administrator rights.
  server.run_as = "65534";
  Start();
  // Each of the three control tools is refused with the same text.
  for (const char* tool : {"StartService", "StopService", "RestartService"})
    EXPECT_EQ(Tool(tool, R"({"service_name":"Spooler"})"),
              Text("Error: Administrator privileges required to control services."))
        << tool;
  // Reading is still allowed, and Spooler is still Running, so the refusals changed nothing.
  EXPECT_NE(Tool("GetServiceDetails", R"({"service_name":"Spooler"})").find("Status: Running"), std::string::npos);
}

TEST_F(SystemHostE2e, Registry) {
  Start();
  // Spliced inside braces by each call. The doubled backslash is JSON, so the key sent is
  // Software\Vrk.
  const std::string key = R"("root_key":"HKCU","subkey_path":"Software\\Vrk")";
  // Creating the same key twice succeeds both times. Only the wording tells whether the key is
  // new.
  EXPECT_EQ(Tool("CreateRegistryKey", "{" + key + "}"),
            Response("COMPLETED", R"(Registry key created successfully: Software\\Vrk)"));
  EXPECT_EQ(Tool("CreateRegistryKey", "{" + key + "}"),
            Response("COMPLETED", R"(Registry key already existed, opened: Software\\Vrk)"));
  // The order here is both the write order and the expected listing order.
  const char* types[] = {"REG_SZ",    "REG_EXPAND_SZ", "REG_BINARY", "REG_DWORD", "REG_DWORD_LITTLE_ENDIAN",
                         "REG_DWORD_BIG_ENDIAN", "REG_LINK", "REG_MULTI_SZ", "REG_QWORD", "REG_QWORD_LITTLE_ENDIAN"};
  std::string listing = R"(Registry Value List:\r\n)";
  for (const char* type : types) {
    std::string name = std::string("v_") + type;
    // Each value is named after its type and holds "10".
    EXPECT_EQ(Tool("WriteRegistryValue", "{" + key + R"(,"value_name":")" + name + R"(","data":"10","data_type":")" +
                                             type + "\"}"),
              Response("COMPLETED", "Registry value '" + name + R"(' written successfully to key: Software\\Vrk)"));
    // The little-endian aliases are listed under their plain names. For example,
    // v_REG_QWORD_LITTLE_ENDIAN lists as Type: REG_QWORD.
    std::string shown = type;
    if (shown == "REG_DWORD_LITTLE_ENDIAN") shown = "REG_DWORD";
    if (shown == "REG_QWORD_LITTLE_ENDIAN") shown = "REG_QWORD";
    listing += "Name: " + name + ", Type: " + shown + R"(\r\n)";
  }
  EXPECT_EQ(Tool("ListRegistryValues", "{" + key + "}"), Response("COMPLETED", listing));
  // The filter is matched against value names, and only v_REG_LINK contains REG_LINK.
  EXPECT_EQ(Tool("ListRegistryValues", "{" + key + R"(,"filter":"*REG_LINK*"})"),
            Response("COMPLETED", R"(Registry Value List:\r\nName: v_REG_LINK, Type: REG_LINK\r\n)"));
  // Only the subkey's own name is listed, not its path.
  EXPECT_EQ(Tool("ListRegistrySubKeys", R"({"root_key":"HKCU","subkey_path":"Software"})"),
            Response("COMPLETED", R"(Registry Subkey List:\r\nVrk\r\n)"));
  EXPECT_EQ(Tool("DeleteRegistryValue", "{" + key + R"(,"value_name":"missing"})"),
            Error("REGISTRY_ERROR", R"(Registry value 'missing' not found in key: Software\\Vrk)"));
  // Root keys match case-sensitively, so "hkcu" is refused where "HKCU" works. The answer uses the
  // ERROR status, not an error envelope.
  EXPECT_EQ(Tool("ListRegistrySubKeys", R"({"root_key":"hkcu"})"), Response("ERROR", "Invalid root key: hkcu"));
  EXPECT_EQ(Tool("WriteRegistryValue", "{" + key + R"(,"value_name":"x","data":"1","data_type":"REG_NONE"})"),
            Response("ERROR",
                     "Error: Invalid data type 'REG_NONE'. Valid options: REG_SZ, REG_EXPAND_SZ, REG_BINARY, "
                     "REG_DWORD, REG_DWORD_LITTLE_ENDIAN, REG_DWORD_BIG_ENDIAN, REG_LINK, REG_MULTI_SZ, REG_QWORD, "
                     "REG_QWORD_LITTLE_ENDIAN."));
  // The store is a file per root, named in full, so HKCU lives in HKEY_CURRENT_USER.reg.
  EXPECT_TRUE(std::filesystem::exists(server.dir / "Registry" / "HKEY_CURRENT_USER.reg"));
}

TEST_F(SystemHostE2e, ProcessesAndHostIdentification) {
  Start();
  // The copies are started after the server, from the test process, which is therefore their
  // parent.
  Named svc(server.dir, "svchost.exe");
  Named con(server.dir, "conhost.exe");
  Named app(server.dir, "vrke2eapp3");
  // "vrke2eapp#" matches "vrke2eapp3", and the answer has that process alone. Note the two spaces
  // after "PID:".
  EXPECT_EQ(Tool("ListProcesses", R"({"filter_pattern":"vrke2eapp#"})"),
            Response("COMPLETED", R"(Process List:\r\nPID:  )" + app.id() + R"(, Name: vrke2eapp3\r\n)"));
  // An empty result is a sentence, not an empty list.
  EXPECT_EQ(Tool("ListProcesses", R"({"filter_pattern":"*no-such-vrk-program*"})"),
            Response("COMPLETED", "No processes found matching the criteria."));
  // The name is right, but no table row carries this pid.
  EXPECT_EQ(Tool("IdentifySvchostService", R"({"pid":)" + svc.id() + "}"),
            Text("No matching service found for PID " + svc.id() + R"(.\r\n)"));
  // A process with the wrong name is refused, and the answer names what it really is, still as
  // text content.
  EXPECT_EQ(Tool("IdentifySvchostService", R"({"pid":)" + app.id() + "}"),
            Text("Error: Process with PID  " + app.id() + R"( is not a svchost.exe process (it's 'vrke2eapp3').\r\n)"));
  // The reported host is this test binary and its own pid, because posix_spawn ran from it.
  EXPECT_EQ(Tool("IdentifyConhostParent", R"({"pid":)" + con.id() + "}"),
            Text("conhost.exe (PID " + con.id() + ") is hosted by e2e_tests (PID " + std::to_string(getpid()) +
                 R"().\r\n)"));
  // The same kind of refusal comes from IdentifyConhostParent as an error envelope, unlike
  // IdentifySvchostService's text.
  EXPECT_EQ(Tool("IdentifyConhostParent", R"({"pid":)" + svc.id() + "}"),
            Error("PARENT_IDENTIFICATION_ERROR",
                  "Error: Process with PID  " + svc.id() + R"( is not a conhost.exe process (it's 'svchost.exe').\r\n)"));
}
