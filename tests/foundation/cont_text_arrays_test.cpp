/*
 * Tests arrays of UTF-16 texts and of byte texts, where each slot holds its own text object that
 * counts as a live platform handle. The fixture compares the live handle count before and after
 * each test, so TearDown catches any object an operation leaves behind. Positions run from 1 to
 * Count, and the Texts and Bytes helpers read an array back through Get over that range. The tests
 * cover positional edits, ReDim, a slot whose object could not be made, orders set by SetCompare,
 * cloning, the stack, queue and deque views, and bad or foreign handles.
 */
#include "foundation/cont_text_arrays.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "foundation/cont_arrays.h"
#include "platform/handles.h"
#include "platform/heap.h"

namespace {

std::vector<std::u16string> Texts(ContHandle h) {
  std::vector<std::u16string> v;
  for (std::int32_t p = 1; p <= WsArrCount(h); ++p) v.push_back(WsArrGet(h, p));
  return v;
}

std::vector<std::string> Bytes(ContHandle h) {
  std::vector<std::string> v;
  for (std::int32_t p = 1; p <= SsArrCount(h); ++p) v.push_back(SsArrGet(h, p));
  return v;
}

ContHandle WsOf(std::initializer_list<std::u16string_view> texts) {
  ContHandle h = WsArrNew();
  for (auto t : texts) WsArrAdd(h, t);
  return h;
}

using W = std::vector<std::u16string>;
using S = std::vector<std::string>;

// Every text object the arrays make is a live handle; none may outlive them.
struct TextArrays : ::testing::Test {
  std::uint32_t live_before = 0;
  void SetUp() override { live_before = PLT_HandleLiveCount(); }
  void TearDown() override { EXPECT_EQ(PLT_HandleLiveCount(), live_before); }
};

TEST_F(TextArrays, PositionalOperations) {
  ContHandle h = WsOf({u"b", u"d"});
  WsArrIns(h, 2, u"c");
  // Worked: b, d becomes b, c, d after Ins at 2, then a, b, c, d after Ins at 1.
  WsArrIns(h, 1, u"a");
  WsArrSet(h, 4, std::u16string(u"d\0d", 3));
  EXPECT_EQ(Texts(h), (W{u"a", u"b", u"c", std::u16string(u"d\0d", 3)}));
  for (std::int32_t bad : {0, 5}) {
    LibClearError();
    EXPECT_EQ(WsArrGet(h, bad), u"");
    EXPECT_EQ(LibGetError(), kContRange);
  }
  LibClearError();
  WsArrIns(h, 6, u"x");
  EXPECT_EQ(LibGetError(), kContRange);
  WsArrDel(h, 2);
  WsArrReverse(h);
  // Del(2) leaves a, c, d\0d. Reversed, that is d\0d, c, a, which Join runs together with nothing
  // between them into 5 units.
  EXPECT_EQ(WsArrJoin(h), std::u16string(u"d\0dca", 5));
  EXPECT_EQ(WsArrFree(h), 0u);
}

TEST_F(TextArrays, ReDimMakesAndFreesObjects) {
  ContHandle h = WsArrNew();
  std::uint32_t live = PLT_HandleLiveCount();
  WsArrReDim(h, 3);
  EXPECT_EQ(Texts(h), (W{u"", u"", u""}));
  // Each new slot gets its own object, so three more handles are live; shrinking to one slot frees
  // two of them.
  EXPECT_EQ(PLT_HandleLiveCount(), live + 3);
  WsArrReDim(h, 1);
  EXPECT_EQ(PLT_HandleLiveCount(), live + 1);
  LibClearError();
  WsArrReDim(h, -1);
  EXPECT_EQ(LibGetError(), kContBadArg);
  EXPECT_EQ(WsArrCount(h), 1);
  WsArrDel(h, 1);
  WsArrAdd(h, u"again");
  EXPECT_EQ(Texts(h), (W{u"again"}));
  WsArrFree(h);
}

TEST_F(TextArrays, SlotWithoutObjectAfterFailedCreation) {
  ContHandle h = WsOf({u"a"});
  LibClearError();
  PLT_HeapFailAfter(1);  // the text object's block
  WsArrAdd(h, u"b");
  PLT_HeapFailAfter(0);
  EXPECT_EQ(LibGetError(), kContNoMemory);
  // The slot is still added even though its object was not made.
  ASSERT_EQ(WsArrCount(h), 2);
  LibClearError();
  EXPECT_EQ(WsArrGet(h, 2), u"");
  EXPECT_EQ(LibGetError(), kContNoText);
  LibClearError();
  WsArrSet(h, 2, u"x");
  EXPECT_EQ(LibGetError(), kContBadHandle);
  // Join skips the slot without an object, and Store writes that slot as length 0: count 2, length
  // 2 with 'a', then length 0.
  EXPECT_EQ(WsArrJoin(h), u"a");
  EXPECT_EQ(WsArrStore(h), std::string("\2\0\0\0\2\0\0\0a\0\0\0\0\0", 14));
  WsArrFree(h);
}

TEST_F(TextArrays, OrderAndSetCompare) {
  ContHandle h = WsOf({u"b", u"A", u"a"});
  WsArrSort(h);
  EXPECT_EQ(Texts(h), (W{u"A", u"a", u"b"}));
  WsArrSetCompare(h, 1, u"");
  WsArrAdd(h, u"B");
  // After the sort and the add, the array is A, a, b, B. Ignoring case, A equals a and b equals B,
  // so two texts stay: A and b.
  WsArrUnique(h);
  ASSERT_EQ(WsArrCount(h), 2);
  EXPECT_EQ(WsArrBinSearch(h, u"A"), 1);
  EXPECT_EQ(WsArrBinSearch(h, u"b"), 2);
  // A text that is not found gives 0.
  EXPECT_EQ(WsArrBinSearch(h, u"c"), 0);
  // Ignoring case, "AB" falls between "A" and "b", so it goes in at position 2.
  WsArrInsSorted(h, u"AB");
  EXPECT_EQ(WsArrGet(h, 2), u"AB");
  LibClearError();
  WsArrSetCompare(h, 1, std::u16string(10, u'x'));
  EXPECT_EQ(LibGetError(), kContTableLength);
  WsArrSort(h);  // binary again: code units, as std::u16string orders them
  W sorted = Texts(h);
  EXPECT_TRUE(std::is_sorted(sorted.begin(), sorted.end()));
  WsArrFree(h);

  // Unique keeps the first of a run and frees the others.
  ContHandle s = SsArrNew();
  // The six texts hold three distinct values, so three remain after Unique.
  for (const char* t : {"x", "y", "x", "x", "z", "y"}) SsArrAdd(s, t);
  SsArrUnique(s);
  EXPECT_EQ(Bytes(s), (S{"x", "y", "z"}));
  std::string table(256, '\0');  // every byte weighs the same
  // A 256-byte table is used even with the ignore-case flag at 0. With every byte weighing the
  // same, all texts are equal, so one remains.
  SsArrSetCompare(s, 0, table);
  SsArrUnique(s);
  EXPECT_EQ(SsArrCount(s), 1);
  SsArrFree(s);
}

TEST_F(TextArrays, CloneHasBinaryOrderAndOwnTexts) {
  ContHandle h = WsOf({u"b", u"B"});
  WsArrSetCompare(h, 1, u"");
  ContHandle c = WsArrClone(h);
  ASSERT_NE(c, 0u);
  WsArrSet(h, 1, u"changed");
  // The clone's texts are its own objects, so changing the original leaves them as they were.
  EXPECT_EQ(Texts(c), (W{u"b", u"B"}));
  WsArrUnique(c);
  EXPECT_EQ(WsArrCount(c), 2);  // binary: "b" and "B" differ
  WsArrFree(c);
  LibClearError();
  PLT_HeapFailAfter(5);  // header, inner array, table, data block, then a slot's object
  // The clone fails partway and returns 0, and it must release what it made, as TearDown checks.
  EXPECT_EQ(WsArrClone(h), 0u);
  PLT_HeapFailAfter(0);
  EXPECT_EQ(LibGetError(), kContNoMemory);
  WsArrFree(h);
}

TEST_F(TextArrays, ViewsAndSetGrow) {
  ContHandle s = SsArrNew();
  LibClearError();
  // Popping or peeking an empty array, even through handle 0, gives an empty text without setting
  // an error.
  EXPECT_EQ(SsArrStkPop(s), "");
  EXPECT_EQ(SsArrQuePop(s), "");
  EXPECT_EQ(SsArrDqPeekFirst(0), "");
  EXPECT_EQ(LibGetError(), 0);
  // SetGrow to position 5 fills positions 1 to 4 with empty texts.
  SsArrSetGrow(s, 5, "x");
  EXPECT_EQ(Bytes(s), (S{"", "", "", "", "x"}));
  SsArrDqPushFirst(s, "first");
  SsArrStkPush(s, "last");
  // DqPushFirst adds at the front and StkPush adds at the end; QuePop takes from the front and
  // StkPop takes from the end.
  EXPECT_EQ(SsArrQuePop(s), "first");
  EXPECT_EQ(SsArrStkPop(s), "last");
  EXPECT_EQ(SsArrDqPeekLast(s), "x");
  LibClearError();
  SsArrSetGrow(s, 0, "y");
  EXPECT_EQ(LibGetError(), kContRange);
  SsArrFree(s);
}

TEST_F(TextArrays, BadAndForeignHandles) {
  ContHandle w = WsArrNew(), s = SsArrNew();
  ContHandle stale = WsArrNew();
  WsArrFree(stale);
  // A null handle, a byte-text array and a freed handle must each be refused by all three calls.
  for (ContHandle bad : {ContHandle{0}, s, stale}) {
    LibClearError();
    WsArrAdd(bad, u"x");
    EXPECT_EQ(LibGetError(), kContBadHandle);
    LibClearError();
    EXPECT_EQ(WsArrJoin(bad), u"");
    EXPECT_EQ(LibGetError(), kContBadHandle);
    LibClearError();
    EXPECT_EQ(WsArrBinSearch(bad, u"x"), 0);
    EXPECT_EQ(LibGetError(), kContBadHandle);
  }
  EXPECT_EQ(SsArrValidate(s), kSsArrMagic);
  // Validate returns the magic when it matches and 0 otherwise.
  EXPECT_EQ(SsArrValidate(w), 0u);
  EXPECT_EQ(SsArrItems(w), 0u);
  EXPECT_NE(SsArrItems(s), 0u);
  ASSERT_NE(SsArrOrder(s), nullptr);
  // A new array starts with the binary byte compare.
  EXPECT_EQ(SsArrOrder(s)->compare, &SsStrCompare);
  WsArrFree(w);
  SsArrFree(s);
}

}  // namespace
