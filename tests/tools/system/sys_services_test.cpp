// The service tools on a service table in a temporary folder, and the same
// list, details, start and stop cases through the bus backend against a
// stand-in service manager.
#include <gtest/gtest.h>
#include <unistd.h>

#include "foundation/log.h"
#include "platform/services.h"
#include "tests/support/env_guard.h"
#include "tests/support/logged_lines.h"
#include "tests/support/private_daemon.h"
#include "tests/support/service_manager_standin.h"
#include "tests/support/temp_folder.h"
#include "tests/tools/system/sys_tool_call.h"
#include "tools/system/sys_services_internal.h"
#include "tools/system/system_tools.h"

using systest::CallSystem;
using systest::ErrorJson;
using systest::Response;
using systest::Wrapped;


namespace {

// Rows are tab-separated: name, display name, three numeric codes, PID, binary path, start name
// and description. The expectations below show how the codes read. In the third column, 4 is
// Running, 1 Stopped, 7 Paused and 2 Start Pending. In the fourth, 2 is Auto, 3 Manual, 4
// Disabled, and 9 has no word. In the fifth, 16 is Win32 Own Process and 1 is Kernel Driver. Empty
// trailing fields print as N/A in the details.
constexpr const char* kTable =
    "Spooler\tPrint Spooler\t4\t2\t16\t812\tC:\\Windows\\System32\\spoolsv.exe\tLocalSystem\tQueues print jobs\n"
    "W32Time\tWindows Time\t1\t3\t32\t0\t\t\t\n"
    "Paused\tPaused One\t7\t4\t16\t0\t\t\t\n"
    "Starting\tStarting One\t2\t9\t1\t0\t\t\t\n";

// Each test gets backend 1 reading services.tsv from its own folder. TearDown sets the backend
// back to 0, the table path to empty and the poll interval to 0, so tests outside this fixture
// don't inherit them.
class ServiceTools : public ::testing::Test {
 protected:
  void SetUp() override {
    PLT_SvcUseBackend(1);
    PLT_SvcSetTableFile(dir.native("services.tsv"));
    dir.put("services.tsv", kTable);
    SYS_SetServicePollMs(20);
  }
  void TearDown() override {
    PLT_SvcUseBackend(0);
    PLT_SvcSetTableFile("");
    SYS_SetServicePollMs(0);
  }
  // dir is built before SetUp runs, so its path is ready for the table file. Tests rewrite the
  // file through it to change what the tools read.
  TempFolder dir;
};

TEST_F(ServiceTools, ListFiltersByNameOrDisplayName) {
  // With "{}" every row is listed in table order, one CRLF-ended line each, with the status and
  // start type codes given as words.
  EXPECT_EQ(CallSystem("ListServices", "{}"),
            Response("COMPLETED",
                     "Service List:\r\n"
                     "Name: Spooler, DisplayName: Print Spooler, Status: Running, StartType: Auto\r\n"
                     "Name: W32Time, DisplayName: Windows Time, Status: Stopped, StartType: Manual\r\n"
                     "Name: Paused, DisplayName: Paused One, Status: Paused, StartType: Disabled\r\n"
                     "Name: Starting, DisplayName: Starting One, Status: Start Pending, StartType: Unknown\r\n"));
  // Each case names the service expected first in the list, or nullptr when the answer must be the
  // no-match text.
  struct Case {
    const char* args;
    const char* first_name;  // nullptr: no match
  } cases[] = {
      {R"({"filter_pattern":"*time*"})", "W32Time"},
      {R"({"filter_pattern":"","name":"print spooler"})", "Spooler"},  // by display name
      {R"({"options":"w##time"})", "W32Time"},
      {R"({"filter_pattern":"spool"})", nullptr},  // no wildcard: the whole name
  };
  // "*time*" matches W32Time without regard to case. The "name" argument matches the display name
  // when filter_pattern is empty. A pattern given under "options" filters too. A pattern without a
  // wildcard must equal a whole name.
  for (const Case& c : cases) {
    std::string out = CallSystem("ListServices", c.args);
    // out is the answer's JSON text, so the CRLF after the heading appears escaped, which is why
    // the searched string holds \\r\\n.
    if (c.first_name)
      EXPECT_NE(out.find(std::string("Service List:\\r\\nName: ") + c.first_name), std::string::npos) << out;
    else
      EXPECT_EQ(out, Response("COMPLETED", "No services found matching the criteria.")) << c.args;
  }
  // A file that doesn't parse as a table gives the same COMPLETED no-match answer, not an error.
  dir.put("services.tsv", "not a table\n");
  EXPECT_EQ(CallSystem("ListServices", "{}"), Response("COMPLETED", "No services found matching the criteria."));
}

TEST_F(ServiceTools, Details) {
  // The lookup ignores case: "spooler" finds the Spooler row, while the heading echoes the name as
  // the caller wrote it.
  EXPECT_EQ(CallSystem("GetServiceDetails", R"({"service_name":"spooler"})"),
            Wrapped("Service Details for 'spooler':\r\n\r\nDisplay Name: Print Spooler\r\n"
                    "Description: Queues print jobs\r\nStatus: Running\r\nService Type: Win32 Own Process\r\n"
                    "Start Type: Auto\r\nRunning PID: 812\r\nStart Name: LocalSystem\r\n"
                    "Binary Path: C:\\Windows\\System32\\spoolsv.exe\r\n"));
  // Starting's empty path, account and description each print as N/A. Its start type 9 has no
  // word, so it prints as "Unknown ( 9)" with a space before the number.
  EXPECT_EQ(CallSystem("GetServiceDetails", R"({"service_name":"Starting"})"),
            Wrapped("Service Details for 'Starting':\r\n\r\nDisplay Name: Starting One\r\nDescription: N/A\r\n"
                    "Status: Start Pending\r\nService Type: Kernel Driver\r\nStart Type: Unknown ( 9)\r\n"
                    "Running PID: 0\r\nStart Name: N/A\r\nBinary Path: N/A\r\n"));
  // A name of only spaces counts as missing. Both failures here come back as
  // error_code/error_message JSON rather than as wrapped text.
  EXPECT_EQ(CallSystem("GetServiceDetails", R"({"service_name":"  "})"),
            ErrorJson("MISSING_PARAMETER", "The required 'service_name' parameter was not provided."));
  EXPECT_EQ(CallSystem("GetServiceDetails", R"({"service_name":"Nope"})"),
            ErrorJson("SERVICE_QUERY_ERROR", "Failed to query details for service: Nope"));
}

TEST_F(ServiceTools, ControlReports) {
  // Without root the handlers answer only that administrator privileges are required, as the
  // logging test below shows.
  if (geteuid() != 0) GTEST_SKIP() << "controlling services needs elevation";
  // The cases run in order and share the table's state. The third case starts W32Time, so the
  // fourth stops it and the fifth finds it already stopped. StartService refuses Paused (state 7),
  // while RestartService brings it up. A whitespace-only name fails to open here instead of
  // counting as missing. stop_timeout_ms 0 makes restarting Starting fail in its stop step.
  struct Case {
    const char* tool;
    const char* args;
    const char* text;
  } cases[] = {
      {"StartService", R"({"service_name":"Spooler"})",
       "Service 'Spooler' started successfully. Service is already running."},
      {"StartService", R"({"service_name":"Paused"})",
       "Failed to start service 'Paused'. Service is in state  7 and cannot be started."},
      {"StartService", R"({"service_name":"w32time"})", "Service 'w32time' started successfully. Service started successfully."},
      {"StopService", R"({"service_name":"W32Time"})", "Service 'W32Time' was stopped successfully. Service stopped successfully."},
      {"StopService", R"({"service_name":"W32Time"})", "Service 'W32Time' was stopped successfully. Service is already stopped."},
      // A pending service gets no stop; the first check sees it still starting.
      {"StopService", R"({"service_name":"Starting"})", "Failed to stop service 'Starting'. Unexpected state during stop:  2"},
      {"StartService", R"({"service_name":"Nope"})", "Failed to open service 'Nope'. Error: 424"},
      {"StopService", R"({"service_name":"  "})", "Failed to open service '  '. Error: 424"},
      {"RestartService", R"({"service_name":"Spooler"})",
       "Service 'Spooler' restarted successfully. Service started successfully."},
      {"RestartService", R"({"service_name":"Paused"})",
       "Service 'Paused' restarted successfully. Service started successfully."},
      {"RestartService", R"({"service_name":"Starting","stop_timeout_ms":0})",
       "Failed to stop service 'Starting' during restart. Unexpected state during stop:  2"},
  };
  for (const Case& c : cases) EXPECT_EQ(CallSystem(c.tool, c.args), Wrapped(c.text)) << c.tool << " " << c.args;
  // With no service_name at all, StartService answers with error JSON whose message differs from
  // the details tool's.
  EXPECT_EQ(CallSystem("StartService", "{}"), ErrorJson("MISSING_PARAMETER", "The 'service_name' parameter is required."));
}

// The start and restart handlers log each step under their names, handles
// in hexadecimal; the stop handler logs none of them.
TEST_F(ServiceTools, StartAndRestartLogTheirSteps) {
  // Level 3 lets the handlers' step lines through; the test sets level 2 again at its end.
  MCP_StoreLogLevel(3);
  // Drains lines logged earlier, so TakeLoggedLines sees only this test's.
  MCP_TakeLogLines();
  // The test runs with or without root; only the first line and the result text differ between the
  // two.
  const bool elevated = geteuid() == 0;
  for (const char* who : {"StartService", "RestartService"}) {
    const std::string answer = CallSystem(who, R"({"service_name":"Spooler"})");
    const std::string text = elevated ? std::string(who) == "StartService"
                                            ? "Service 'Spooler' started successfully. Service is already running."
                                            : "Service 'Spooler' restarted successfully. Service started successfully."
                                      : "Error: Administrator privileges required to control services.";
    EXPECT_EQ(answer, Wrapped(text));
    const std::string me = std::string("FM_System_") + who + ": ";
    // Each handler logs these six lines in this order, every one prefixed with its own name. The
    // lines that report handles end at "&H" in the expected list.
    const std::vector<std::string> expected = {
        me + (elevated ? "Executed helper" : "Not elevated") + ". W_ExecutionResult set to: '" + text + "'",
        me + "About to call UTL_BuildTextResultJson with W_ExecutionResult: '" + text + "'",
        me + "UTL_BuildTextResultJson returned handle: &H",
        me + "About to call MCP_WrapToolResultAsContentText with hTextPayload: &H",
        me + "MCP_WrapToolResultAsContentText returned handle: &H",
        me + "Returning final handle: &H",
    };
    EXPECT_EQ(TakeLoggedLines(me), expected) << who;
  }
  // The stop call's answer isn't checked; it is made only to show that the stop handler logs
  // nothing under its prefix.
  CallSystem("StopService", R"({"service_name":"Spooler"})");
  EXPECT_TRUE(TakeLoggedLines("FM_System_StopService: ").empty());
  MCP_StoreLogLevel(2);
}

TEST(ServiceBusTools, ListDetailsStartStopThroughTheStandIn) {
  // The private bus and the ServiceManagerStandIn on it serve backend 2. The test skips without a
  // dbus-daemon or without root.
  PrivateBus bus;
  if (!bus.ok()) GTEST_SKIP() << "no dbus-daemon";
  if (geteuid() != 0) GTEST_SKIP() << "controlling services needs elevation";
  // The details below show that cron's empty user field reads as Start Name root, and that its
  // argument list is joined to the executable path with a space.
  ServiceManagerStandIn manager(
      bus.address(), {{"cron.service", "Regular background program processing daemon", "active", "enabled", 321,
                       "/usr/sbin/cron", {"-f"}, "", false},
                      {"slow.service", "Slow starter", "inactive", "disabled", 0, "/bin/slow", {}, "nobody", true}});
  ASSERT_TRUE(manager.ok());
  EnvGuard env;
  // EnvGuard restores DBUS_SYSTEM_BUS_ADDRESS when the test ends, so only this test's calls are
  // pointed at the private bus.
  env.Set("DBUS_SYSTEM_BUS_ADDRESS", &bus.address());
  PLT_SvcUseBackend(2);
  SYS_SetServicePollMs(20);
  // Units are listed without their .service suffix. active with enabled reads as Running and Auto;
  // inactive with disabled reads as Stopped and Manual.
  EXPECT_EQ(CallSystem("ListServices", "{}"),
            Response("COMPLETED",
                     "Service List:\r\n"
                     "Name: cron, DisplayName: Regular background program processing daemon, Status: Running, "
                     "StartType: Auto\r\n"
                     "Name: slow, DisplayName: Slow starter, Status: Stopped, StartType: Manual\r\n"));
  // "CRON" in capitals finds cron.service, and the Description repeats the unit's description
  // text.
  EXPECT_EQ(CallSystem("GetServiceDetails", R"({"service_name":"CRON"})"),
            Wrapped("Service Details for 'CRON':\r\n\r\nDisplay Name: Regular background program processing daemon\r\n"
                    "Description: Regular background program processing daemon\r\nStatus: Running\r\n"
                    "Service Type: Win32 Own Process\r\nStart Type: Auto\r\nRunning PID: 321\r\n"
                    "Start Name: root\r\nBinary Path: /usr/sbin/cron -f\r\n"));
  EXPECT_EQ(CallSystem("StopService", R"({"service_name":"cron"})"),
            Wrapped("Service 'cron' was stopped successfully. Service stopped successfully."));
  // Checks the manager's own state, so the stop is shown to have reached it and not only to have
  // produced text.
  EXPECT_EQ(manager.ActiveState("cron.service"), "inactive");
  EXPECT_EQ(CallSystem("StartService", R"({"service_name":"cron"})"),
            Wrapped("Service 'cron' started successfully. Service started successfully."));
  // With timeout_ms 0 the slow unit is not up when the wait ends, and the message gives the
  // timeout as " 0 ms".
  EXPECT_EQ(CallSystem("StartService", R"({"service_name":"slow","timeout_ms":0})"),
            Wrapped("Failed to start service 'slow'. Timeout after  0 ms."));
  // An unknown unit fails like an unknown table row: open error 424 for control,
  // SERVICE_QUERY_ERROR for details.
  EXPECT_EQ(CallSystem("StartService", R"({"service_name":"gone"})"), Wrapped("Failed to open service 'gone'. Error: 424"));
  EXPECT_EQ(CallSystem("GetServiceDetails", R"({"service_name":"gone"})"),
            ErrorJson("SERVICE_QUERY_ERROR", "Failed to query details for service: gone"));
  // This plain TEST has no TearDown, so the backend and poll interval are put back by hand.
  PLT_SvcUseBackend(0);
  SYS_SetServicePollMs(0);
}

}  // namespace
