/*
 * Tests the conversions, companion sorts, swaps and text and file helpers that work across the
 * array families. Small helpers read an array into a std::vector by walking positions 1 through
 * the count, and build arrays from literal lists, so each check compares whole contents at once.
 * Failures are checked through the library's per-thread error code: LibClearError comes first,
 * then the call, then LibGetError. Every handle made is freed at the end by the Free of its own
 * family.
 */
#include "foundation/cont_array_extras.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <random>
#include <vector>

#include "foundation/cont_arrays.h"
#include "foundation/cont_text_arrays.h"
#include "tests/support/temp_folder.h"

namespace {

// Positions run from 1 to the count inclusive, so an empty array gives an empty vector.
std::vector<std::int64_t> Qd(ContHandle h) {
  std::vector<std::int64_t> v;
  for (std::int32_t i = 1; i <= QdArrCount(h); ++i) v.push_back(QdArrGet(h, i));
  return v;
}

std::vector<long double> Ex(ContHandle h) {
  std::vector<long double> v;
  for (std::int32_t i = 1; i <= ExArrCount(h); ++i) v.push_back(ExArrGet(h, i));
  return v;
}

std::vector<std::string> Ss(ContHandle h) {
  std::vector<std::string> v;
  for (std::int32_t i = 1; i <= SsArrCount(h); ++i) v.push_back(SsArrGet(h, i));
  return v;
}

// Appends in order, so the items land at positions 1, 2, ... as listed.
ContHandle NewQd(std::initializer_list<std::int64_t> items) {
  ContHandle h = QdArrNew();
  for (auto v : items) QdArrAdd(h, v);
  return h;
}

ContHandle NewSs(std::initializer_list<const char*> items) {
  ContHandle h = SsArrNew();
  for (auto v : items) SsArrAdd(h, v);
  return h;
}

TEST(ContArrayExtras, ConvertingCopies) {
  // t starts with an old item to show that a copy replaces the target's contents rather than
  // appending to them.
  ContHandle q = NewQd({5, -7}), s = NewSs({"2.5", "3.5", "x"}), e = ExArrNew(), t = SsArrNew();
  SsArrAdd(t, "old");
  QdArrCopyTo(q, t);
  // Numbers become text with a leading space when not negative and a minus sign otherwise, so 5
  // gives " 5" and -7 gives "-7".
  EXPECT_EQ(Ss(t), (std::vector<std::string>{" 5", "-7"}));
  SsArrCopyTo(s, q);  // rounded, halves to even; no number gives 0
  // Traced: 2.5 gives 2 and 3.5 gives 4, each the even neighbour, and "x" gives 0. q's two earlier
  // items are replaced by these three.
  EXPECT_EQ(Qd(q), (std::vector<std::int64_t>{2, 4, 0}));
  SsArrCopyTo(s, e);
  EXPECT_EQ(Ex(e), (std::vector<long double>{2.5L, 3.5L, 0}));
  ExArrSet(e, 1, -2.5L);
  ExArrSet(e, 2, 0.1L);
  ExArrCopyTo(e, q);
  // -2.5 goes to the even -2 and 0.1 to 0. The third item is still the 0 that came from "x".
  EXPECT_EQ(Qd(q), (std::vector<std::int64_t>{-2, 0, 0}));
  ExArrCopyTo(e, t);
  // Extended values follow the same sign rule as integers, so 0.1 reads " 0.1" and 0 reads " 0".
  EXPECT_EQ(Ss(t), (std::vector<std::string>{"-2.5", " 0.1", " 0"}));
  ContHandle big = NewQd({INT64_MAX});
  QdArrCopyTo(big, e);
  EXPECT_EQ(ExArrGet(e, 1), 9223372036854775807.0L);  // exact
  // The copy also shrinks e from three items to the single item of its source.
  EXPECT_EQ(ExArrCount(e), 1);
  // Into itself: nothing changes.
  SsArrCopyTo(s, s);
  EXPECT_EQ(Ss(s), (std::vector<std::string>{"2.5", "3.5", "x"}));
  ContHandle empty = QdArrNew();
  // An empty source empties the target instead of leaving t's earlier items.
  QdArrCopyTo(empty, t);
  EXPECT_EQ(SsArrCount(t), 0);

  // Targets of another kind, or none.
  ContHandle ln = LnArrNew();
  LibClearError();
  QdArrCopyTo(big, ln);
  // An LnArr target is refused and left empty. A zero target, below, gives kContBadHandle instead,
  // so the two codes tell a wrong family from no array at all.
  EXPECT_EQ(LibGetError(), kContBadArg);
  EXPECT_EQ(LnArrCount(ln), 0);
  LibClearError();
  QdArrCopyTo(big, 0);
  EXPECT_EQ(LibGetError(), kContBadHandle);
  LibClearError();
  QdArrCopyTo(s, t);  // the source must be of the named kind
  EXPECT_EQ(LibGetError(), kContBadHandle);
  LnArrFree(ln);
  // Each handle goes back to the Free of its own family.
  for (ContHandle h : {q, big, empty}) QdArrFree(h);
  for (ContHandle h : {s, t}) SsArrFree(h);
  ExArrFree(e);
}

TEST(ContArrayExtras, SortWithAndAlong) {
  ContHandle lead = NewQd({30, 10, 20}), comp = QdArrNew();
  QdArrSortWith(lead, comp);
  EXPECT_EQ(Qd(lead), (std::vector<std::int64_t>{10, 20, 30}));
  // The empty companion is filled with each sorted item's original position: 10 was at 2, 20 at 3
  // and 30 at 1.
  EXPECT_EQ(Qd(comp), (std::vector<std::int64_t>{2, 3, 1}));
  ContHandle lead2 = NewQd({30, 10, 20}), texts = NewSs({"left", "as", "is", "?"});
  QdArrSortWith(lead2, texts);  // another count: reset to the positions
  // Traced: the four texts are thrown away and the positions 2, 3, 1 are written as text, with the
  // leading space used for numbers that are not negative.
  EXPECT_EQ(Ss(texts), (std::vector<std::string>{" 2", " 3", " 1"}));
  ContHandle lead3 = NewQd({3, 1, 2}), same = NewSs({"c", "a", "b"});
  QdArrSortWith(lead3, same);  // the same count: carried along
  // Each text moves with the lead item beside it, so "a", which sat beside 1, comes first.
  EXPECT_EQ(Ss(same), (std::vector<std::string>{"a", "b", "c"}));

  ContHandle along = NewQd({3, 1, 2}), longer = NewQd({30, 10, 20, 99, 98});
  QdArrSortAlong(along, longer);
  // SortAlong permutes only as many items as the lead has, three here, and leaves 99 and 98 where
  // they were.
  EXPECT_EQ(Qd(longer), (std::vector<std::int64_t>{10, 20, 30, 99, 98}));
  ContHandle along2 = NewQd({3, 1, 2}), shorter = NewSs({"c"});
  QdArrSortAlong(along2, shorter);  // grown, never reset
  // The one-item companion is padded with empty texts up to the lead's count of three and then
  // permuted with it, which moves "c" (beside 3) to the end.
  EXPECT_EQ(Ss(shorter), (std::vector<std::string>{"", "", "c"}));

  ContHandle s = NewSs({"1", "2", "0", "0"}), e = ExArrNew();
  SsArrSortWith(s, e);
  EXPECT_EQ(Ss(s), (std::vector<std::string>{"0", "0", "1", "2"}));
  // The companion takes positions in its own type: the last sorted item "2" started at position 2.
  EXPECT_EQ(ExArrGet(e, 4), 2.0L);
  ContHandle nc = NewSs({"b", "B", "a", "A"}), pos = QdArrNew();
  SsArrSetCompare(nc, 1, "");
  // The lead sorts by the compare setting stored on it. The checks allow either case at each end,
  // so they hold whichever of its orders results.
  SsArrSortWith(nc, pos);  // in the lead's own order
  std::vector<std::string> sorted = Ss(nc);
  EXPECT_TRUE(sorted[0] == "a" || sorted[0] == "A");
  EXPECT_TRUE(sorted[3] == "b" || sorted[3] == "B");

  // A lead of one item touches nothing.
  ContHandle one = NewQd({1}), untouched = NewQd({7, 8});
  // With one item nothing moves, so a companion of another count is neither reset nor filled.
  QdArrSortWith(one, untouched);
  EXPECT_EQ(Qd(untouched), (std::vector<std::int64_t>{7, 8}));

  // Kinds: a companion of another kind, a SortAlong lead that is no QdArr.
  ContHandle ln = LnArrNew();
  LibClearError();
  QdArrSortWith(lead, ln);
  EXPECT_EQ(LibGetError(), kContBadArg);
  // s is an SsArr, so it cannot lead a QdArr SortAlong.
  QdArrSortAlong(s, comp);
  EXPECT_EQ(LibGetError(), kContBadArg);
  LibClearError();
  QdArrSortAlong(lead, 0);
  // A zero companion is no array at all and gives kContBadHandle rather than kContBadArg.
  EXPECT_EQ(LibGetError(), kContBadHandle);
  LnArrFree(ln);
  for (ContHandle h : {lead, comp, lead2, lead3, along, longer, along2, one, untouched, pos}) QdArrFree(h);
  for (ContHandle h : {texts, same, shorter, s, nc}) SsArrFree(h);
  ExArrFree(e);
}

TEST(ContArrayExtras, CompanionFollowsEveryMove) {
  // The fixed seed makes the 3000 values, and so any failure, repeatable.
  std::mt19937 rng(99);
  ContHandle lead = ExArrNew(), comp = SsArrNew();
  std::vector<long double> original;
  for (int i = 0; i < 3000; ++i) {
    // Every 97th value is NaN and the rest are whole numbers from -250 to 249, which gives many
    // duplicates with NaNs spread through them.
    long double v = i % 97 == 0 ? NAN : static_cast<long double>(rng() % 500) - 250;
    original.push_back(v);
    ExArrAdd(lead, v);
  }
  ExArrSortWith(lead, comp);
  std::vector<long double> sorted = Ex(lead);
  std::vector<std::string> from = Ss(comp);
  ASSERT_EQ(from.size(), original.size());
  // seen shows that the positions form a permutation: each original position must appear exactly
  // once.
  std::vector<bool> seen(original.size());
  for (std::size_t i = 0; i < sorted.size(); ++i) {
    auto p = static_cast<std::size_t>(std::stol(from[i])) - 1;  // " 17" is position 17
    ASSERT_FALSE(seen[p]);
    seen[p] = true;
    // NaN never equals itself, so a NaN in the sorted lead is matched by checking that the
    // original item was NaN too.
    ASSERT_TRUE(sorted[i] == original[p] || (std::isnan(sorted[i]) && std::isnan(original[p])));
    if (i > 0 && !std::isnan(sorted[i])) {
      ASSERT_FALSE(std::isnan(sorted[i - 1]));  // NaN last
      // Numbers must ascend, and a NaN before any number fails the check above it, so every NaN
      // must come after the numbers.
      ASSERT_LE(sorted[i - 1], sorted[i]);
    }
  }
  ExArrFree(lead);
  SsArrFree(comp);
}

TEST(ContArrayExtras, Swap) {
  ContHandle q = NewQd({1, 2, 3}), s = NewSs({"a", "b"}), ln = LnArrNew();
  // ArrSwap takes arrays of more than one family, QdArr and SsArr here, through its one handle
  // argument.
  ArrSwap(q, 1, 3);
  EXPECT_EQ(Qd(q), (std::vector<std::int64_t>{3, 2, 1}));
  ArrSwap(s, 2, 1);
  EXPECT_EQ(Ss(s), (std::vector<std::string>{"b", "a"}));
  LibClearError();
  ArrSwap(ln, 3, 3);  // a = b: nothing, whatever the array
  // 0 means that no error was recorded.
  EXPECT_EQ(LibGetError(), 0);
  struct Case {
    ContHandle h;
    std::int32_t a, b, code;
  } cases[] = {{q, 0, 1, kContRange}, {q, 1, 4, kContRange}, {ln, 1, 2, kContBadArg}, {0, 1, 2, kContBadHandle}};
  for (const Case& c : cases) {
    LibClearError();
    ArrSwap(c.h, c.a, c.b);
    EXPECT_EQ(LibGetError(), c.code);
  }
  // None of the refused swaps moved an item of q.
  EXPECT_EQ(Qd(q), (std::vector<std::int64_t>{3, 2, 1}));
  QdArrFree(q);
  SsArrFree(s);
  LnArrFree(ln);
}

TEST(ContArrayExtras, TextsLinesAndFiles) {
  ContHandle s = NewSs({"a", "b"});
  // Every item, the last one included, is followed by CR LF.
  EXPECT_EQ(SsArrJoinLines(s), "a\r\nb\r\n");
  EXPECT_EQ(SsArrJoin(s), "ab");
  // CR LF ends each line and a final CR LF adds no empty last item, so the two CR LF in a row give
  // the one empty item in the middle.
  SsArrSplitLines(s, "a\r\n\r\nb\r\n");
  EXPECT_EQ(Ss(s), (std::vector<std::string>{"a", "", "b"}));
  SsArrSplitLines(s, "\r\n");
  EXPECT_EQ(Ss(s), (std::vector<std::string>{""}));
  EXPECT_EQ(SsArrJoin(s), "");
  // An empty text is no lines at all, while "\r\n" above is one empty line.
  SsArrSplitLines(s, "");
  EXPECT_EQ(SsArrCount(s), 0);
  EXPECT_EQ(SsArrJoinLines(s), "");
  // Join and split give back the items.
  ContHandle items = NewSs({"x", "", "y\rz"});
  // The lone CR inside "y\rz" survives a split of text, unlike in the file loads further down.
  SsArrSplitLines(s, SsArrJoinLines(items));
  EXPECT_EQ(Ss(s), Ss(items));

  TempFolder dir;
  // Restoring from a missing file is no error: it gives an empty array and creates the file.
  SsArrFileRestore(s, dir.ansi("missing.bin"));
  EXPECT_EQ(LibGetError(), 0);
  EXPECT_EQ(SsArrCount(s), 0);
  EXPECT_TRUE(std::filesystem::exists(dir.path() / "missing.bin"));
  SsArrFileStore(s, dir.ansi("empty.bin"));
  // An empty array stores as an empty file.
  EXPECT_EQ(dir.get("empty.bin"), "");
  SsArrFileStore(items, dir.ansi("items.bin"));
  // The file holds exactly the SsArrStore image.
  EXPECT_EQ(dir.get("items.bin"), SsArrStore(items));
  SsArrFileRestore(s, dir.ansi("items.bin"));
  EXPECT_EQ(Ss(s), Ss(items));
  // Four bytes that form no valid image make the file restore report kContFile.
  dir.put("bad.bin", std::string("\xFF\xFF\xFF\xFF", 4));
  SsArrFileRestore(s, dir.ansi("bad.bin"));
  EXPECT_EQ(LibGetError(), kContFile);

  SsArrSaveLines(items, dir.ansi("lines.txt"));
  EXPECT_EQ(dir.get("lines.txt"), "x\r\n\r\ny\rz\r\n");
  SsArrLoadLines(s, dir.ansi("lines.txt"));  // a lone CR ends a line in a file
  EXPECT_EQ(Ss(s), (std::vector<std::string>{"x", "", "y", "z"}));
  // The \x1A byte ends the file's text, so the "y" after it is never read.
  dir.put("eof.txt", "x\r\n\x1Ay");
  SsArrLoadLines(s, dir.ansi("eof.txt"));
  EXPECT_EQ(Ss(s), (std::vector<std::string>{"x"}));
  SsArrLoadLines(s, dir.ansi("missing.txt"));
  EXPECT_EQ(LibGetError(), kContFile);
  // A failed load still leaves the array empty.
  EXPECT_EQ(SsArrCount(s), 0);

  // .hidden.txt matches the pattern but, like the folder sub.txt, is not listed.
  for (const char* name : {"one.txt", "two.TXT", ".hidden.txt"}) dir.put(name, "x");
  std::filesystem::create_directory(dir.path() / "sub.txt");
  // The doubled trailing separator is accepted. Names come back in no set order, so they are
  // sorted before comparing, and "two.TXT" shows that the match ignores case. missing.txt is
  // absent because the failed load never created it.
  SsArrFileNames(s, dir.ansi() + "\\\\", "*.txt");
  std::vector<std::string> names = Ss(s);
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"eof.txt", "lines.txt", "one.txt", "two.TXT"}));
  SsArrFilePaths(s, dir.ansi(), "one.*");
  // FilePaths gives each match joined to its folder, while FileNames gives the bare name.
  EXPECT_EQ(Ss(s), (std::vector<std::string>{dir.ansi("one.txt")}));
  LibClearError();
  SsArrFileNames(s, dir.ansi("nowhere"), "*");
  EXPECT_EQ(SsArrCount(s), 0);
  // A folder that does not exist gives an empty list and no error.
  EXPECT_EQ(LibGetError(), 0);
  ContHandle q = QdArrNew();
  // SsArrJoin checks the family, so a QdArr handle gives kContBadHandle.
  SsArrJoin(q);
  EXPECT_EQ(LibGetError(), kContBadHandle);
  QdArrFree(q);
  SsArrFree(s);
  SsArrFree(items);
}

}  // namespace
