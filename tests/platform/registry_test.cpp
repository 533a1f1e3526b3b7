/*
 * Tests the file-backed registry, which keeps each root as its own file in a folder set by
 * PLT_RegSetFolder. The fixture points that folder into a fresh temporary folder before each test
 * and clears it afterwards. Keys are backslash paths compared without case, and calls return 0 on
 * success and 2 when a key or value is absent. The tests cover the 32-bit and 64-bit views of
 * SOFTWARE, size limits, refusing files the store did not write, the start-up removal of leftover
 * temporary files, and a writer killed in mid-write.
 */
#include "platform/registry.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <thread>

#include "tests/support/temp_folder.h"

namespace {

using R = PLT_RegRoot;

class Registry : public ::testing::Test {
 protected:
  void SetUp() override { PLT_RegSetFolder(dir.native("Registry")); }
  void TearDown() override { PLT_RegSetFolder(""); }
  TempFolder dir;
};

// A rewrite cut short by kill -9 leaves its temporary file; the start-up
// removes exactly those of the root files, nothing else in the folder.
TEST_F(Registry, InterruptedWritesLeaveNothingAfterTheCleanUp) {
  std::filesystem::create_directories(dir.path() / "Registry");
  // Only a root's file name followed by a twelve-character suffix counts as an interrupted write.
  // The suffix xyz and the non-root name notes stay.
  for (const char* name : {"HKEY_CURRENT_USER.reg.0123456789ab.tmp", "HKEY_LOCAL_MACHINE.reg.a1b2c3d4e5f6.tmp",
                           "HKEY_CURRENT_USER.reg.xyz.tmp", "notes.0123456789ab.tmp"})
    dir.put(std::string("Registry/") + name, "partial");
  bool created = false;
  // Creating a key first gives the folder a live root file, which the clean-up must leave alone
  // together with its key.
  ASSERT_EQ(PLT_RegCreateKey(R::kCurrentUser, "Software\\Kept", 0, created), 0u);
  EXPECT_EQ(PLT_RegRemoveInterruptedWrites().size(), 2u);
  std::vector<std::string> left;
  for (const auto& e : std::filesystem::directory_iterator(dir.path() / "Registry"))
    left.push_back(e.path().filename().string());
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{".lock", "HKEY_CURRENT_USER.reg", "HKEY_CURRENT_USER.reg.xyz.tmp",
                                            "notes.0123456789ab.tmp"}));
  EXPECT_EQ(PLT_RegKeyExists(R::kCurrentUser, "Software\\Kept", 0), 0u);
}

TEST_F(Registry, KeysAndValuesIgnoreCaseAndKeepTheirSpelling) {
  bool created = false;
  ASSERT_EQ(PLT_RegCreateKey(R::kCurrentUser, "Software\\Vrk\\Sub", 0, created), 0u);
  EXPECT_TRUE(created);
  // Other case and a trailing backslash name the same key, so nothing new is created.
  ASSERT_EQ(PLT_RegCreateKey(R::kCurrentUser, "SOFTWARE\\vrk\\sub\\", 0, created), 0u);
  EXPECT_FALSE(created);
  ASSERT_EQ(PLT_RegCreateKey(R::kCurrentUser, "software\\VRK\\alpha", 0, created), 0u);
  std::vector<std::string> names;
  ASSERT_EQ(PLT_RegEnumKeys(R::kCurrentUser, "SOFTWARE\\VRK", 0, names), 0u);
  // Enumeration sorts without regard to case, so alpha comes before Sub, and each name keeps its
  // first spelling.
  EXPECT_EQ(names, (std::vector<std::string>{"alpha", "Sub"}));

  ASSERT_EQ(PLT_RegSetValue(R::kCurrentUser, "software\\vrk", 0, "Zeta", 1, std::string("z\0", 2)), 0u);
  ASSERT_EQ(PLT_RegSetValue(R::kCurrentUser, "software\\vrk", 0, "Line %1\n\\x", 3, std::string("\0\xff", 2)), 0u);
  // ZETA replaces the data and type of Zeta but keeps the stored spelling and its place before the
  // later value.
  ASSERT_EQ(PLT_RegSetValue(R::kCurrentUser, "software\\vrk", 0, "ZETA", 4, "abcd"), 0u);  // replaces Zeta
  std::vector<PLT_RegValue> values;
  ASSERT_EQ(PLT_RegEnumValues(R::kCurrentUser, "Software\\Vrk", 0, values), 0u);
  ASSERT_EQ(values.size(), 2u);
  EXPECT_EQ(values[0].name, "Zeta");
  EXPECT_EQ(values[0].type, 4u);
  EXPECT_EQ(values[0].data, "abcd");
  // Names and data keep newlines, percent signs, backslashes and zero bytes through the file round
  // trip.
  EXPECT_EQ(values[1].name, "Line %1\n\\x");
  EXPECT_EQ(values[1].data, std::string("\0\xff", 2));

  // A value under a missing key cannot be set; the call returns 2, just as a missing value does.
  EXPECT_EQ(PLT_RegSetValue(R::kCurrentUser, "Software\\Missing", 0, "v", 1, ""), 2u);
  EXPECT_EQ(PLT_RegDeleteValue(R::kCurrentUser, "Software\\Vrk", 0, "nope"), 2u);
  EXPECT_EQ(PLT_RegDeleteValue(R::kCurrentUser, "Software\\Vrk", 0, "zeta"), 0u);
  EXPECT_EQ(PLT_RegKeyExists(R::kCurrentUser, "Software\\Nope", 0), 2u);
  // Roots are separate stores.
  EXPECT_EQ(PLT_RegKeyExists(R::kUsers, "Software\\Vrk", 0), 2u);
  EXPECT_TRUE(std::filesystem::exists(dir.path() / "Registry" / "HKEY_CURRENT_USER.reg"));
}

TEST_F(Registry, SoftwareHasA32BitAndA64BitView) {
  bool created = false;
  // Without a view flag, a SOFTWARE key lands in the 32-bit view, which the 64-bit view sees under
  // SOFTWARE\WOW6432Node.
  ASSERT_EQ(PLT_RegCreateKey(R::kLocalMachine, "SOFTWARE\\App", 0, created), 0u);  // default: 32-bit
  EXPECT_EQ(PLT_RegKeyExists(R::kLocalMachine, "SOFTWARE\\App", PLT_kRegView32), 0u);
  EXPECT_EQ(PLT_RegKeyExists(R::kLocalMachine, "SOFTWARE\\App", PLT_kRegView64), 2u);
  EXPECT_EQ(PLT_RegKeyExists(R::kLocalMachine, "Software\\WOW6432Node\\App", PLT_kRegView64), 0u);
  ASSERT_EQ(PLT_RegCreateKey(R::kLocalMachine, "SOFTWARE\\App64", PLT_kRegView64, created), 0u);
  EXPECT_EQ(PLT_RegKeyExists(R::kLocalMachine, "SOFTWARE\\App64", 0), 2u);
  // Keys outside SOFTWARE are shared by both views.
  ASSERT_EQ(PLT_RegCreateKey(R::kLocalMachine, "SYSTEM\\X", PLT_kRegView64, created), 0u);
  EXPECT_EQ(PLT_RegKeyExists(R::kLocalMachine, "SYSTEM\\X", PLT_kRegView32), 0u);
  // A tree delete decides the parent by the view.
  EXPECT_EQ(PLT_RegDeleteTree(R::kLocalMachine, "SOFTWARE", PLT_kRegView64, "App"), 2u);
  // The 64-bit view had no App to delete; the default view finds it, matching app without regard
  // to case.
  EXPECT_EQ(PLT_RegDeleteTree(R::kLocalMachine, "SOFTWARE", 0, "app"), 0u);
  EXPECT_EQ(PLT_RegKeyExists(R::kLocalMachine, "SOFTWARE\\App", 0), 2u);
}

TEST_F(Registry, DeleteTreeWithAnEmptyNameClearsTheKey) {
  bool created = false;
  ASSERT_EQ(PLT_RegCreateKey(R::kCurrentUser, "A\\B\\C", 0, created), 0u);
  ASSERT_EQ(PLT_RegSetValue(R::kCurrentUser, "A", 0, "v", 1, "x"), 0u);
  // With an empty subkey name, the tree delete removes the subkeys and values of A but keeps A
  // itself.
  EXPECT_EQ(PLT_RegDeleteTree(R::kCurrentUser, "A", 0, ""), 0u);
  EXPECT_EQ(PLT_RegKeyExists(R::kCurrentUser, "A", 0), 0u);
  EXPECT_EQ(PLT_RegKeyExists(R::kCurrentUser, "A\\B", 0), 2u);
  std::vector<PLT_RegValue> values;
  EXPECT_EQ(PLT_RegEnumValues(R::kCurrentUser, "A", 0, values), 0u);
  EXPECT_TRUE(values.empty());
  // Deleting A from the root works once; the second call finds nothing and returns 2.
  EXPECT_EQ(PLT_RegDeleteTree(R::kCurrentUser, "", 0, "A"), 0u);
  EXPECT_EQ(PLT_RegDeleteTree(R::kCurrentUser, "", 0, "A"), 2u);
}

TEST_F(Registry, BoundsAndAForeignFile) {
  bool created = false;
  // A 256-character path is refused with 87 while 255 characters are accepted. Data one byte over
  // PLT_kRegMaxData is refused the same way.
  EXPECT_EQ(PLT_RegCreateKey(R::kCurrentUser, std::string(256, 'k'), 0, created), 87u);
  ASSERT_EQ(PLT_RegCreateKey(R::kCurrentUser, std::string(255, 'k'), 0, created), 0u);
  EXPECT_EQ(PLT_RegSetValue(R::kCurrentUser, "", 0, "big", 3, std::string(PLT_kRegMaxData + 1, 'x')), 87u);
  // A file the store did not write is refused, not overwritten.
  dir.put("Registry/HKEY_USERS.reg", "not a registry\n");
  // A root file the store cannot parse fails the call with 1015.
  EXPECT_EQ(PLT_RegCreateKey(R::kUsers, "X", 0, created), 1015u);
  EXPECT_EQ(dir.get("Registry/HKEY_USERS.reg"), "not a registry\n");
  // Among the refused files are a value before any key, hex data of odd length, a broken percent
  // escape, and two values whose names match without regard to case.
  for (std::string bad : {"VRKREG 1", "VRKREG 1\nV 1 a 00\n", "VRKREG 1\nK \nV 1 a 0\n", "VRKREG 1\nK %4\n",
                          "VRKREG 1\nK a\\\nX\n", "VRKREG 1\nK \nV 1 a 00\nV 1 A 00\n"})
    EXPECT_FALSE(PLT_RegCheckFile(bad)) << bad;
  EXPECT_TRUE(PLT_RegCheckFile("VRKREG 1\nK \nK a\\b\nV 4 n%20m 2a000000\n"));
}

// A writer killed at any moment leaves the old or the new file: never a torn
// one, so every later read parses and finds one whole value.
TEST_F(Registry, SurvivesAKillDuringAWrite) {
  bool created = false;
  ASSERT_EQ(PLT_RegCreateKey(R::kCurrentUser, "K", 0, created), 0u);
  for (int round = 0; round < 8; ++round) {
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // The child rewrites the value forever, changing length and letter on each pass, until the
      // parent kills it after a delay that grows by 7 ms each round.
      for (unsigned i = 0;; ++i) {
        std::string data(200000 + (i % 7) * 1000, static_cast<char>('a' + i % 26));
        PLT_RegSetValue(R::kCurrentUser, "K", 0, "v", 3, data);
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5 + round * 7));
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    PLT_RegValue v;
    std::uint32_t code = PLT_RegGetValue(R::kCurrentUser, "K", 0, "v", v);
    // Code 2 means the kill came before the first write landed. Otherwise the value must be one
    // whole write: at least 200000 bytes, all the same letter.
    ASSERT_TRUE(code == 0 || code == 2) << code;
    if (code == 0) {
      ASSERT_GE(v.data.size(), 200000u);
      EXPECT_EQ(v.data.find_first_not_of(v.data[0]), std::string::npos);
    }
  }
}

}  // namespace
