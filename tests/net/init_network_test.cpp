#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "server/core/entry_paths.h"
#include "server/core/groups.h"
#include "tests/net/net_fixture.h"
#include "tests/support/temp_folder.h"

// The network entry path with the program's table (its network step is the
// socket library's start): 0. It runs in a copy of this test program inside
// a temporary folder, since the start-up makes folders beside the program.
TEST(NetInitWithNetwork, StartsTheSocketLibrary) {
  if (const char* config = std::getenv("VRK_NET_INIT_CHILD")) {
    MCP_GroupTable table;
    table.network_initialize = NW_Initialize;
    MCP_SetGroupTable(table);
    EXPECT_EQ(MCP_InitWithNetwork(INT_Utf8ToWstr(config)), 0);
    EXPECT_EQ(NW_CheckInit(0), 1);
    return;
  }
  TempFolder dir;
  std::error_code ec;
  std::filesystem::copy_file("/proc/self/exe", dir.path() / "net_tests", ec);
  ASSERT_FALSE(ec) << ec.message();
  std::filesystem::permissions(dir.path() / "net_tests", std::filesystem::perms::owner_all);
  const std::string cmd = "cd '" + dir.native() + "' && VRK_NET_INIT_CHILD='" + PLT_Utf16ToAnsi(dir.wide("mcp_config.json")) +
                          "' ./net_tests --gtest_filter=NetInitWithNetwork.StartsTheSocketLibrary >out.txt 2>&1";
  EXPECT_EQ(std::system(cmd.c_str()), 0) << dir.get("out.txt");
}
