/*
 * Checks the byte images that arrays store and restore, both in memory and through files. Number
 * arrays write their items back to back in little-endian order with no count in front. Text arrays
 * write a 4-byte count, then a 4-byte byte length and the units for each text. Restore replaces
 * the whole content, and a malformed image sets the shared error together with the counts checked
 * below. The file calls write the same bytes that Store returns, to paths given in Windows form.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <random>

#include "cont_test_util.h"
#include "foundation/containers.h"
#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;

TEST(ContStore, NumberArrayImages) {
  ContHandle ln = LnArrNew();
  EXPECT_EQ(LnArrStore(ln), "");
  LnArrAdd(ln, 1);
  LnArrAdd(ln, -1);
  // 1 and -1 are written as 4-byte little-endian two's complement, with no count before them.
  EXPECT_EQ(LnArrStore(ln), Bytes({1, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}));
  LnArrRestore(ln, Bytes({1, 0, 0, 0, 2, 0, 0, 0, 9, 9}));  // a trailing rest is ignored
  EXPECT_EQ(LnArrCount(ln), 2);
  // Positions start at 1, so position 2 is the second item.
  EXPECT_EQ(LnArrGet(ln, 2), 2);
  // Three bytes hold no whole 4-byte item, so the restored array is empty.
  LnArrRestore(ln, Bytes({1, 2, 3}));
  EXPECT_EQ(LnArrCount(ln), 0);
  LnArrFree(ln);

  ContHandle qd = QdArrNew();
  QdArrAdd(qd, -2);
  EXPECT_EQ(QdArrStore(qd), Bytes({0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
  QdArrFree(qd);

  // 80-bit x87 layout: 64-bit significand with its explicit integer bit,
  // then sign and exponent (bias 16383).
  ContHandle ex = ExArrNew();
  ExArrAdd(ex, 1.0L);
  ExArrAdd(ex, -2.5L);
  // Worked: 1.0 has significand 0x8000000000000000 and exponent field 0x3FFF; -2.5 is -1.25 times
  // 2, so its significand is 0xA000000000000000 and its field is 0x4000 plus the sign bit, giving
  // 0xC000.
  EXPECT_EQ(ExArrStore(ex), Bytes({0, 0, 0, 0, 0, 0, 0, 0x80, 0xFF, 0x3F,  //
                                   0, 0, 0, 0, 0, 0, 0, 0xA0, 0x00, 0xC0}));
  ExArrFree(ex);
}

TEST(ContStore, NumberImagesRoundTripByteExact) {
  std::mt19937_64 rng(1);
  std::string image(10 * 64, '\0');
  for (std::size_t i = 0; i < image.size(); i += 10) {
    // Setting the top bit sets the explicit integer bit, which normal numbers need.
    std::uint64_t significand = rng() | (1ULL << 63);  // normal numbers
    std::uint16_t sign_exp = static_cast<std::uint16_t>(rng() & 0xFFFF);
    // The XOR moves an exponent field of all zeros or all ones off those values, so every item is
    // a normal number.
    if ((sign_exp & 0x7FFF) == 0 || (sign_exp & 0x7FFF) == 0x7FFF) sign_exp ^= 0x1234;
    for (int k = 0; k < 8; ++k) image[i + k] = static_cast<char>(significand >> (8 * k));
    image[i + 8] = static_cast<char>(sign_exp & 0xFF);
    image[i + 9] = static_cast<char>(sign_exp >> 8);
  }
  ContHandle ex = ExArrNew(), ln = LnArrNew(), qd = QdArrNew();
  ExArrRestore(ex, image);
  EXPECT_EQ(ExArrCount(ex), 64);
  EXPECT_EQ(ExArrStore(ex), image);
  ContHandle clone = ExArrClone(ex);
  EXPECT_EQ(ExArrStore(clone), image);
  // The same 640 bytes, read as 160 four-byte or 80 eight-byte integers, must also come back
  // unchanged.
  LnArrRestore(ln, image);
  EXPECT_EQ(LnArrStore(ln), image);
  QdArrRestore(qd, image);
  EXPECT_EQ(QdArrStore(qd), image);
  for (ContHandle h : {ex, clone}) ExArrFree(h);
  LnArrFree(ln);
  QdArrFree(qd);
}

TEST(ContStore, TextArrayImages) {
  ContHandle s = SsArrNew();
  EXPECT_EQ(SsArrStore(s), "");
  SsArrAdd(s, "ab");
  SsArrAdd(s, "");
  // The image is count 2, then length 2 with 'a' and 'b', then length 0 with no bytes after it.
  const std::string image = Bytes({2, 0, 0, 0, 2, 0, 0, 0, 'a', 'b', 0, 0, 0, 0});
  EXPECT_EQ(SsArrStore(s), image);

  ContHandle w = WsArrNew();
  WsArrAdd(w, u"old");
  // Lengths count bytes: 2 bytes give one unit, 0xE9, and 6 bytes give three units. The old text
  // is replaced.
  WsArrRestore(w, Bytes({2, 0, 0, 0, 2, 0, 0, 0, 0xE9, 0, 6, 0, 0, 0, 'x', 0, 'y', 0, 'z', 0}));
  ASSERT_EQ(WsArrCount(w), 2);
  EXPECT_EQ(WsArrGet(w, 1), u"\u00e9");
  EXPECT_EQ(WsArrGet(w, 2), u"xyz");
  WsArrAdd(w, std::u16string(u"\0\uffff", 2));

  // Store, restore into a new array, store again: the same bytes.
  ContHandle s2 = SsArrNew(), w2 = WsArrNew();
  SsArrRestore(s2, SsArrStore(s));
  WsArrRestore(w2, WsArrStore(w));
  EXPECT_EQ(SsArrStore(s2), image);
  EXPECT_EQ(WsArrStore(w2), WsArrStore(w));
  for (ContHandle h : {s, s2}) SsArrFree(h);
  for (ContHandle h : {w, w2}) WsArrFree(h);
}

TEST(ContStore, MalformedTextImagesNeverReadPastTheEnd) {
  ContHandle s = SsArrNew();
  struct {
    std::string image;
    std::int32_t code;
    std::int32_t count;
  } cases[] = {
      {Bytes({0xFF, 0xFF, 0xFF, 0xFF}), kContBadArg, 0},                    // negative count
      {Bytes({2, 0}), kContInternal, 0},                                    // no whole count
      {Bytes({0, 0, 0, 0x10, 1, 0, 0, 0}), kContInternal, 0},               // count beyond the image
      {Bytes({2, 0, 0, 0, 1, 0, 0, 0, 'a', 9, 0, 0, 0, 'b'}), kContInternal, 2},  // length past the end
      {Bytes({2, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 1, 0, 0, 0, 'c'}), 0, 2}, // L <= 0: empty slot
  };
  // Each case first adds a text, so a count of 0 shows that the restore emptied the array.
  for (auto& c : cases) {
    SsArrAdd(s, "previous");
    LibClearError();
    SsArrRestore(s, c.image);
    EXPECT_EQ(LibGetError(), c.code);
    EXPECT_EQ(SsArrCount(s), c.count);
  }
  // The last case leaves this: the negative length gives an empty text, and reading goes on with
  // the next length, 1, for 'c'.
  EXPECT_EQ(SsArrGet(s, 1), "");
  EXPECT_EQ(SsArrGet(s, 2), "c");
  SsArrFree(s);
}

class ContStoreFiles : public ::testing::Test {
 protected:
  // The path as the program writes it: "C:\...\name".
  std::string Path(const std::string& name) const { return dir_.ansi(name); }
  std::string Read(const std::string& name) const { return dir_.get(name); }
  TempFolder dir_;
};

TEST_F(ContStoreFiles, StoreAndRestoreThroughFiles) {
  ContHandle a = LnArrNew();
  for (int i = 0; i < 1000; ++i) LnArrAdd(a, i * 7919);
  LibClearError();
  LnArrFileStore(a, Path("a.bin"));
  EXPECT_EQ(LibGetError(), 0);
  // The file holds exactly the bytes that Store returns.
  EXPECT_EQ(Read("a.bin"), LnArrStore(a));
  ContHandle b = LnArrNew();
  LnArrFileRestore(b, Path("a.bin"));
  EXPECT_EQ(LnArrStore(b), LnArrStore(a));

  // An empty array leaves an empty file, which restores an empty array.
  LnArrClear(a);
  LnArrFileStore(a, Path("a.bin"));
  EXPECT_EQ(fs::file_size(dir_.path() / "a.bin"), 0u);
  LnArrFileRestore(b, Path("a.bin"));
  EXPECT_EQ(LnArrCount(b), 0);

  // A missing file is created empty and empties the array, without error.
  LnArrAdd(b, 5);
  LibClearError();
  LnArrFileRestore(b, Path("missing.bin"));
  EXPECT_EQ(LibGetError(), 0);
  EXPECT_TRUE(fs::exists(dir_.path() / "missing.bin"));
  EXPECT_EQ(LnArrCount(b), 0);
  LnArrFree(a);
  LnArrFree(b);
}

TEST_F(ContStoreFiles, ReadOnlyFileRefusesStoreButRestores) {
  ContHandle a = ExArrNew();
  ExArrAdd(a, 3.25L);
  ExArrFileStore(a, Path("ro.bin"));
  const std::string before = Read("ro.bin");
  fs::permissions(dir_.path() / "ro.bin", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  ExArrAdd(a, 4.5L);
  LibClearError();
  // Storing into the read-only file fails with kContFile and leaves its bytes as they were.
  ExArrFileStore(a, Path("ro.bin"));
  EXPECT_EQ(LibGetError(), kContFile);
  EXPECT_EQ(Read("ro.bin"), before);
  LibClearError();
  // Restoring only reads, so it succeeds and replaces the two items in memory with the one stored.
  ExArrFileRestore(a, Path("ro.bin"));
  EXPECT_EQ(LibGetError(), 0);
  ASSERT_EQ(ExArrCount(a), 1);
  EXPECT_EQ(ExArrGet(a, 1), 3.25L);
  ExArrFree(a);
}

TEST_F(ContStoreFiles, UnreachablePathsGive154) {
  ContHandle a = LnArrNew();
  LnArrAdd(a, 1);
  // These are three unreachable paths: another drive, a folder that does not exist and an empty
  // file name. Both calls must report kContFile for each.
  for (std::string path : {std::string("D:\\x.bin"), Path("no_such_dir\\x.bin"), Path("")}) {
    LibClearError();
    LnArrFileStore(a, path);
    EXPECT_EQ(LibGetError(), kContFile) << path;
    LibClearError();
    LnArrFileRestore(a, path);
    EXPECT_EQ(LibGetError(), kContFile) << path;
  }
  // The failed restores left the array's one item in place.
  EXPECT_EQ(LnArrCount(a), 1);
  LibClearError();
  // The handle is refused before any file is opened, so no file is created.
  LnArrFileStore(0, Path("x.bin"));
  EXPECT_EQ(LibGetError(), kContBadHandle);
  EXPECT_FALSE(fs::exists(dir_.path() / "x.bin"));
  LnArrFree(a);
}

}  // namespace
