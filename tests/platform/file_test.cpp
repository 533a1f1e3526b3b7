/*
 * Checks file opening, reading, writing and locking in a temporary folder named per test. It also
 * checks folder creation, renames and deletes. Failures are returned as Windows error codes, and
 * PLT_FileFailAfter makes a chosen operation fail once with a given code.
 */
#include "platform/file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>

#include "platform/vdrive.h"

namespace fs = std::filesystem;

namespace {

class PlatformFile : public ::testing::Test {
 protected:
  void SetUp() override {
    // A random suffix keeps parallel or leftover runs from sharing a folder.
    dir_ = fs::temp_directory_path() / ("vrk_file_" + std::to_string(std::random_device{}()));
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  // The program's form of a name in the test folder.
  std::u16string P(const std::string& name) const { return PLT_PathFromNative((dir_ / name).string()); }
  void Put(const std::string& name, const std::string& bytes) {
    // The temporary stream flushes and closes at the end of the statement, so the file is complete
    // before the next line.
    std::ofstream(dir_ / name, std::ios::binary) << bytes;
  }
  fs::path dir_;
};

TEST_F(PlatformFile, OpenFailuresCarryTheWindowsCodes) {
  PLT_File f;
  // 2 means file not found, 3 path not found, 5 access denied (here a folder) and 183 already
  // exists. D: has no mapping and gives 3.
  EXPECT_EQ(f.Open(P("missing"), PLT_kOpenRead), 2u);
  EXPECT_EQ(f.Open(P("nodir\\x"), PLT_kOpenRead), 3u);
  EXPECT_EQ(f.Open(P("nodir\\x"), PLT_kOpenWrite | PLT_kOpenCreate), 3u);
  EXPECT_EQ(f.Open(P(""), PLT_kOpenRead), 5u);  // a folder is no file
  EXPECT_EQ(f.Open(u"D:\\x", PLT_kOpenRead), 3u);
  Put("a", "x");
  EXPECT_EQ(f.Open(P("a"), PLT_kOpenWrite | PLT_kOpenNew), 183u);
  EXPECT_FALSE(f.IsOpen());
}

TEST_F(PlatformFile, WriteReadSizeTruncate) {
  PLT_File f;
  ASSERT_EQ(f.Open(P("a"), PLT_kOpenRead | PLT_kOpenWrite | PLT_kOpenNew), 0u);
  // A newly created file is expected to get owner read and write permission only.
  EXPECT_EQ(fs::status(dir_ / "a").permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
  ASSERT_EQ(f.Write("hello world", 11), 0u);
  ASSERT_EQ(f.Seek(5), 0u);
  // Truncating at position 5 leaves "hello", and reading from 1 then gives "ello".
  ASSERT_EQ(f.TruncateHere(), 0u);
  std::uint64_t size = 0;
  ASSERT_EQ(f.Size(size), 0u);
  EXPECT_EQ(size, 5u);
  ASSERT_EQ(f.Seek(1), 0u);
  char buf[16];
  std::size_t got = 0;
  ASSERT_EQ(f.Read(buf, sizeof buf, got), 0u);
  EXPECT_EQ(std::string(buf, got), "ello");
  f.Close();
  Put("b", "old content");
  ASSERT_EQ(f.Open(P("b"), PLT_kOpenWrite | PLT_kOpenTruncate | PLT_kOpenLockExclusive), 0u);
  f.Close();
  EXPECT_EQ(fs::file_size(dir_ / "b"), 0u);
}

TEST_F(PlatformFile, ReadersShareWritersLockOut) {
  Put("a", "x");
  PLT_File r1, r2, w;
  ASSERT_EQ(r1.Open(P("a"), PLT_kOpenRead | PLT_kOpenLockShared), 0u);
  EXPECT_EQ(r2.Open(P("a"), PLT_kOpenRead | PLT_kOpenLockShared), 0u);
  // A writer may not empty a file under a reader.
  EXPECT_EQ(w.Open(P("a"), PLT_kOpenWrite | PLT_kOpenTruncate | PLT_kOpenLockExclusive), 32u);
  EXPECT_EQ(fs::file_size(dir_ / "a"), 1u);
  r1.Close();
  r2.Close();
  ASSERT_EQ(w.Open(P("a"), PLT_kOpenWrite | PLT_kOpenLockExclusive), 0u);
  EXPECT_EQ(r1.Open(P("a"), PLT_kOpenRead | PLT_kOpenLockShared), 32u);
  // The lock only shuts out other locking opens. A plain read open still succeeds.
  EXPECT_EQ(r1.Open(P("a"), PLT_kOpenRead), 0u);  // an open without a lock is not shut out
}

TEST_F(PlatformFile, FoldersRenamesDeletesAndSeams) {
  EXPECT_EQ(PLT_PathKindOf(P("")), PLT_PathKind::Folder);
  EXPECT_EQ(PLT_MakeFolder(P("sub")), 0u);
  EXPECT_EQ(PLT_MakeFolder(P("sub")), 183u);
  EXPECT_EQ(PLT_MakeFolder(P("no\\sub")), 3u);
  Put("a", "1");
  Put("b", "2");
  EXPECT_EQ(PLT_PathKindOf(P("a")), PLT_PathKind::File);
  EXPECT_EQ(PLT_RenameFile(P("a"), P("b")), 0u);
  EXPECT_EQ(PLT_PathKindOf(P("a")), PLT_PathKind::None);
  EXPECT_EQ(PLT_RenameFile(P("a"), P("c")), 2u);
  EXPECT_EQ(PLT_RenameFile(P("b"), P("no\\c")), 3u);
  // As used here, the given operation fails with the code on its nth call. Rename fails at once,
  // write on its second call, and the next call succeeds again.
  PLT_FileFailAfter(PLT_FileOp::Rename, 1, 5);
  EXPECT_EQ(PLT_RenameFile(P("b"), P("c")), 5u);
  EXPECT_EQ(PLT_RenameFile(P("b"), P("c")), 0u);
  PLT_File f;
  ASSERT_EQ(f.Open(P("c"), PLT_kOpenWrite), 0u);
  PLT_FileFailAfter(PLT_FileOp::Write, 2, 112);
  EXPECT_EQ(f.Write("x", 1), 0u);
  EXPECT_EQ(f.Write("x", 1), 112u);
  f.Close();
  EXPECT_EQ(PLT_DeleteFile(P("c")), 0u);
  EXPECT_EQ(PLT_DeleteFile(P("c")), 2u);
  // Deleting a folder through the file delete gives 5.
  EXPECT_EQ(PLT_DeleteFile(P("sub")), 5u);
}

}  // namespace
