/*
 * Tests the service layer's two backends, chosen with PLT_SvcUseBackend. Backend 1 is a
 * tab-separated table file, which the fixture places in a fresh temporary folder. The bus backend
 * talks over D-Bus to a manager object served on a private bus. Passing 0 lets the front door
 * choose, and PLT_SvcBackend then reports 2 when the manager answers on the bus and 1 otherwise.
 */
#include "platform/services.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/env_guard.h"
#include "tests/support/private_daemon.h"
#include "tests/support/service_manager_standin.h"
#include "tests/support/temp_folder.h"

namespace {

class ServiceTable : public ::testing::Test {
 protected:
  void SetUp() override {
    PLT_SvcUseBackend(1);
    PLT_SvcSetTableFile(dir.native("services.tsv"));
  }
  void TearDown() override {
    PLT_SvcUseBackend(0);
    PLT_SvcSetTableFile("");
  }
  TempFolder dir;
};

TEST_F(ServiceTable, InterruptedRewritesLeaveNothingAfterTheCleanUp) {
  // Only the lowercase suffix counts as an interrupted rewrite; the uppercase one is left in
  // place.
  dir.put("services.tsv.00ff00ff00ff.tmp", "partial");
  dir.put("services.tsv.00FF00FF00FF.tmp", "not ours");
  const std::vector<std::u16string> removed = PLT_SvcRemoveInterruptedWrites();
  ASSERT_EQ(removed.size(), 1u);
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "services.tsv.00ff00ff00ff.tmp"));
  EXPECT_TRUE(std::filesystem::exists(dir.path() / "services.tsv.00FF00FF00FF.tmp"));
}

// A description's trailing CR was taken for part of the line end when the
// table was read back after a rewrite, and lost.
TEST_F(ServiceTable, ARewriteKeepsEveryFieldByte) {
  // Fields are split by tabs: name, display name, state, start type, a further number, pid,
  // program path, account and description. The first description ends in a CR before the CRLF line
  // end.
  dir.put("services.tsv", "svc\tShown\t1\t3\t16\t0\t/bin/x\tLocalSystem\tends with CR\r\r\n"
                          "two\tT\t1\t3\t16\t0\t\t\tcrlf line\r\n");
  // Starting the service rewrites the table, so the query reads the rewritten file. Only the final
  // CRLF is the line end, and the lone CR stays in the description.
  ASSERT_EQ(PLT_SvcStart("svc"), 0u);
  PLT_SvcInfo s;
  ASSERT_EQ(PLT_SvcQuery("svc", true, s), 0u);
  EXPECT_EQ(s.description, "ends with CR\r");
  EXPECT_EQ(s.state, 4u);
  ASSERT_EQ(PLT_SvcQuery("two", true, s), 0u);
  EXPECT_EQ(s.description, "crlf line");
}

TEST_F(ServiceTable, ParsesFormatsAndRefusesBadLines) {
  std::vector<PLT_SvcInfo> in(2);
  in[0].name = "Alpha";
  in[0].display_name = "Alpha Service";
  in[0].state = 4;
  in[0].pid = 77;
  in[0].binary_path = "C:\\bin\\alpha.exe -k x";
  in[1].name = "beta";
  std::vector<PLT_SvcInfo> out;
  ASSERT_TRUE(PLT_SvcParseTable(PLT_SvcFormatTable(in), out));
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0].binary_path, in[0].binary_path);
  EXPECT_EQ(out[0].pid, 77u);
  EXPECT_EQ(out[1].description, "");
  // Refused lines: too few fields, a non-numeric state, an empty name, one field too many, and a
  // sixth field too large for its value.
  for (const char* bad : {"a\tb\n", "a\tb\tx\t3\t16\t0\t\t\t\n", "\tb\t1\t3\t16\t0\t\t\t\n",
                          "a\tb\t1\t3\t16\t0\t\t\t\t\n", "a\tb\t1\t3\t16\t99999999999\t\t\t\n"})
    EXPECT_FALSE(PLT_SvcParseTable(bad, out)) << bad;
  // Comment lines and blank lines, even a lone CR, give an empty list.
  EXPECT_TRUE(PLT_SvcParseTable("# comment\n\r\n", out));
  EXPECT_TRUE(out.empty());
}

TEST_F(ServiceTable, StartStopAndQueryIgnoreCase) {
  std::vector<PLT_SvcInfo> none;
  EXPECT_EQ(PLT_SvcList(none), 0u);  // no file: no services
  EXPECT_TRUE(none.empty());
  dir.put("services.tsv",
          "Spooler\tPrint Spooler\t1\t2\t16\t0\tC:\\spool.exe\tLocalSystem\tQueues jobs\n"
          "Busy\tBusy One\t2\t3\t32\t5\t\t\t\n");
  PLT_SvcInfo s;
  ASSERT_EQ(PLT_SvcQuery("SPOOLER", true, s), 0u);
  EXPECT_EQ(s.name, "Spooler");
  EXPECT_EQ(s.start_type, 2u);
  // An unknown name gives 1060, stopping a service that is not running gives 1062, and starting
  // one that is running or pending gives 1056.
  EXPECT_EQ(PLT_SvcQuery("nope", false, s), 1060u);
  EXPECT_EQ(PLT_SvcStop("spooler"), 1062u);
  EXPECT_EQ(PLT_SvcStart("spooler"), 0u);
  EXPECT_EQ(PLT_SvcStart("spooler"), 1056u);
  ASSERT_EQ(PLT_SvcQuery("Spooler", false, s), 0u);
  EXPECT_EQ(s.state, PLT_kSvcRunning);
  EXPECT_EQ(PLT_SvcStart("busy"), 1056u);  // pending: not started again
  EXPECT_EQ(PLT_SvcStop("busy"), 1062u);
  EXPECT_EQ(PLT_SvcStop("Spooler"), 0u);
  std::vector<PLT_SvcInfo> all;
  ASSERT_EQ(PLT_SvcList(all), 0u);
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[0].state, PLT_kSvcStopped);
  EXPECT_EQ(all[0].description, "Queues jobs");
  EXPECT_EQ(PLT_SvcStart("nope"), 1060u);
  dir.put("services.tsv", "broken line\n");
  // One table line that does not parse fails the whole list with 13.
  EXPECT_EQ(PLT_SvcList(all), 13u);
}

TEST(ServiceBus, ListQueryStartStopAgainstTheStandIn) {
  PrivateBus bus;
  if (!bus.ok()) GTEST_SKIP() << "no dbus-daemon";
  // An enabled unit lists with start type 2 and a masked one with 4. An empty user reads back as
  // root.
  ServiceManagerStandIn::Unit cron{"cron.service", "Regular background program processing daemon", "active",
                                   "enabled", 321, "/usr/sbin/cron", {"-f"}, ""};
  ServiceManagerStandIn::Unit web{"Web.service", "Web server", "inactive", "masked", 0, "", {}, "www"};
  ServiceManagerStandIn::Unit tmp{"tmp.mount", "Temporary Directory", "active", "static", 0, "", {}, ""};
  ServiceManagerStandIn manager(bus.address(), {cron, web, tmp});
  ASSERT_TRUE(manager.ok());
  EnvGuard env;
  env.Set("DBUS_SYSTEM_BUS_ADDRESS", &bus.address());
  EXPECT_EQ(PLT_SvcBusProbe(), 0u);

  std::vector<PLT_SvcInfo> all;
  // Only the .service units are listed, and their names come without the suffix.
  ASSERT_EQ(PLT_SvcBusList(all), 0u);
  ASSERT_EQ(all.size(), 2u);  // only services
  EXPECT_EQ(all[0].name, "cron");
  EXPECT_EQ(all[0].state, PLT_kSvcRunning);
  EXPECT_EQ(all[0].start_type, 2u);
  EXPECT_EQ(all[1].name, "Web");
  EXPECT_EQ(all[1].start_type, 4u);

  PLT_SvcInfo s;
  ASSERT_EQ(PLT_SvcBusQuery("CRON", true, s), 0u);  // found through another spelling
  EXPECT_EQ(s.name, "cron");
  EXPECT_EQ(s.pid, 321u);
  // The program and its arguments are joined with a space.
  EXPECT_EQ(s.binary_path, "/usr/sbin/cron -f");
  EXPECT_EQ(s.start_name, "root");
  // A name that carries the .service suffix is found too.
  ASSERT_EQ(PLT_SvcBusQuery("web.service", true, s), 0u);
  EXPECT_EQ(s.start_name, "www");
  EXPECT_EQ(PLT_SvcBusQuery("nope", false, s), 1060u);

  // Starting the active unit gives 1056, while starting the inactive one changes its state in the
  // manager, as ActiveState shows.
  EXPECT_EQ(PLT_SvcBusStart("cron"), 1056u);
  EXPECT_EQ(PLT_SvcBusStart("web"), 0u);
  EXPECT_EQ(manager.ActiveState("Web.service"), "active");
  EXPECT_EQ(PLT_SvcBusStop("Web"), 0u);
  EXPECT_EQ(manager.ActiveState("Web.service"), "inactive");
  EXPECT_EQ(PLT_SvcBusStop("web"), 1062u);
  EXPECT_EQ(PLT_SvcBusStart("nope"), 1060u);

  // The front door picks the bus when the manager answers on it.
  PLT_SvcUseBackend(0);
  // Backend 2 is chosen because the manager answers on the bus. Setting 0 again afterwards leaves
  // the choice open for later tests.
  EXPECT_EQ(PLT_SvcBackend(), 2);
  PLT_SvcUseBackend(0);
}

TEST(ServiceBus, NoBusMeansTheTable) {
  std::string nowhere = "unix:path=/nonexistent/vrk-bus";
  EnvGuard env;
  env.Set("DBUS_SYSTEM_BUS_ADDRESS", &nowhere);
  // With no bus at that address, the probe and the listing fail with 1722, and the front door
  // falls back to the table, backend 1.
  EXPECT_EQ(PLT_SvcBusProbe(), 1722u);
  std::vector<PLT_SvcInfo> all;
  EXPECT_EQ(PLT_SvcBusList(all), 1722u);
  PLT_SvcUseBackend(0);
  EXPECT_EQ(PLT_SvcBackend(), 1);
  PLT_SvcUseBackend(0);
}

}  // namespace
