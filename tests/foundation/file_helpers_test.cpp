#include "foundation/file_helpers.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/file.h"
#include "tests/support/temp_folder.h"

namespace fs = std::filesystem;

namespace {

TEST(FileHelpers, WholeFileReadAndWrite) {
  TempFolder dir;
  std::string content = "stale";
  EXPECT_EQ(F_EE(dir.ansi("missing"), content), 0);
  EXPECT_EQ(content, "");
  content = "stale";
  EXPECT_EQ(F_EE(dir.ansi(), content), 0);  // a folder
  EXPECT_EQ(content, "");
  dir.put("empty", "");
  EXPECT_EQ(F_EE(dir.ansi("empty"), content), 1);
  EXPECT_EQ(content, "");

  std::string bytes("a\0b\r\n\xFF", 6);
  EXPECT_EQ(F_BJ(dir.ansi("f.bin"), bytes), 1);
  EXPECT_EQ(F_EE(dir.ansi("f.bin"), content), 1);
  EXPECT_EQ(content, bytes);
  // Over a longer file, and over a read-only one.
  dir.put("long", std::string(100, 'x'));
  fs::permissions(dir.path() / "long", fs::perms::owner_read | fs::perms::group_read);
  EXPECT_EQ(F_BJ(dir.ansi("long"), "short"), 1);
  EXPECT_EQ(dir.get("long"), "short");
  EXPECT_NE(fs::status(dir.path() / "long").permissions() & fs::perms::owner_write, fs::perms::none);
  EXPECT_EQ(F_BJ(dir.ansi("nodir\\x"), "x"), 0);

  // A file another holds without sharing cannot be read or written.
  PLT_File holder;
  ASSERT_EQ(holder.Open(dir.wide("f.bin"), PLT_kOpenWrite | PLT_kOpenLockExclusive), 0u);
  EXPECT_EQ(F_EE(dir.ansi("f.bin"), content), 0);
  EXPECT_EQ(content, "");
  EXPECT_EQ(F_BJ(dir.ansi("f.bin"), "x"), 0);
  EXPECT_EQ(F_AppendText(dir.ansi("f.bin"), "x"), 0);
}

TEST(FileHelpers, AppendText) {
  TempFolder dir;
  EXPECT_EQ(F_AppendText(dir.ansi("log.txt"), "one\r\n"), 1);
  EXPECT_EQ(F_AppendText(dir.ansi("log.txt"), "two"), 1);
  EXPECT_EQ(dir.get("log.txt"), "one\r\ntwo");
  EXPECT_EQ(F_AppendText(dir.ansi("no\\such\\log.txt"), "x"), 0);
}

TEST(FileHelpers, ExistsCanOpenAndSizes) {
  TempFolder dir;
  dir.put("a.txt", "12345");
  dir.put("a*b", "wild");  // a real file whose name holds a wildcard
  EXPECT_EQ(F_Exists(dir.ansi("a.txt")), 1);
  EXPECT_EQ(F_Exists(dir.ansi("a.txt") + "  \\"), 1);
  EXPECT_EQ(F_Exists(dir.ansi()), 1);
  EXPECT_EQ(F_Exists(dir.ansi("b.txt")), 0);
  EXPECT_EQ(F_Exists(dir.ansi("*.txt")), 0);
  EXPECT_EQ(F_Exists(dir.ansi("a?txt")), 0);
  EXPECT_EQ(F_Exists(dir.ansi("a*b")), 0);
  EXPECT_EQ(F_Exists(" \\ "), 0);
  EXPECT_EQ(F_Exists("D:\\x"), 0);

  EXPECT_EQ(F_CanOpen(dir.ansi("a.txt")), 1);
  EXPECT_EQ(F_CanOpen(dir.ansi()), 2);
  EXPECT_EQ(F_CanOpen(dir.ansi("missing")), 0);

  EXPECT_EQ(F_Size(dir.ansi("a.txt")), 5);
  EXPECT_EQ(F_Size(dir.ansi("missing")), -1);
  EXPECT_EQ(F_Size(dir.ansi("a.*")), -1);
  EXPECT_EQ(F_SizeQ(dir.ansi("a.txt")), 5);
  EXPECT_EQ(F_SizeQ(dir.ansi("missing")), 0);
  EXPECT_EQ(F_SizeQ(""), 0);
}

TEST(FileHelpers, WriteTime) {
  TempFolder dir;
  dir.put("t", "x");
  // 2021-03-04 05:06:07 UTC; the local time of that moment is what comes back.
  auto when = std::chrono::file_clock::from_sys(std::chrono::sys_seconds(std::chrono::seconds(1614834367)));
  fs::last_write_time(dir.path() / "t", when);
  PLT_LocalTime t{};
  ASSERT_EQ(F_WriteTime(dir.ansi("t"), t), 1);
  PLT_LocalTime expect = PLT_LocalTimeOf(1614834367, 0);
  EXPECT_EQ(t.year, 2021);
  EXPECT_EQ(t.month, expect.month);
  EXPECT_EQ(t.day, expect.day);
  EXPECT_EQ(t.hour, expect.hour);
  EXPECT_EQ(t.minute, 6);
  EXPECT_EQ(t.second, 7);
  PLT_LocalTime untouched{1, 2, 3, 4, 5, 6, 7, 0};
  EXPECT_EQ(F_WriteTime(dir.ansi("missing"), untouched), 0);
  EXPECT_EQ(untouched.year, 1);
  EXPECT_EQ(untouched.msec, 7);
}

TEST(FileHelpers, MakeDirs) {
  TempFolder dir;
  F_MakeDirs(" " + dir.ansi("a\\b\\c") + "\\\\ \t");
  EXPECT_TRUE(fs::is_directory(dir.path() / "a" / "b" / "c"));
  F_MakeDirs(dir.ansi("a\\b\\c"));  // already there: nothing changes
  EXPECT_TRUE(fs::is_directory(dir.path() / "a" / "b" / "c"));
  // A level blocked by a file fails; the path is not created.
  dir.put("file", "x");
  F_MakeDirs(dir.ansi("file\\sub"));
  EXPECT_FALSE(fs::exists(dir.path() / "file" / "sub"));
  // Without a drive letter nothing is made.
  fs::path cwd = fs::current_path();
  fs::current_path(dir.path());
  F_MakeDirs("rel\\x");
  fs::current_path(cwd);
  EXPECT_FALSE(fs::exists(dir.path() / "rel"));
}

}  // namespace
