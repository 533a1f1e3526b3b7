/*
 * Tests single text objects, both UTF-16 and byte, and the callbacks that compare them in binary,
 * ignore-case and table order. Texts keep embedded zero units in their length. A null, freed or
 * wrong-kind handle gives an empty result with kContBadHandle. Each compare callback takes two
 * text handles and a table handle. ContTextOrder holds a callback with its own table text, chosen
 * by OrderSet after OrderInit. A failed allocation leaves the old text or order in place.
 */
#include "foundation/cont_text.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/heap.h"

namespace {

// Compares two texts through fresh text objects with the given callback.
template <class Fn, class S>
std::int32_t CmpWith(Fn fn, const S& a, const S& b, ContHandle table = 0) {
  ContHandle ha, hb;
  if constexpr (std::is_same_v<S, std::u16string>) {
    ha = WsStrNewFrom(a);
    hb = WsStrNewFrom(b);
  } else {
    ha = SsStrNewFrom(a);
    hb = SsStrNewFrom(b);
  }
  // The table stays 0 unless a test passes one.
  std::int32_t r = fn(ha, hb, table);
  if constexpr (std::is_same_v<S, std::u16string>) {
    WsStrFree(ha);
    WsStrFree(hb);
  } else {
    SsStrFree(ha);
    SsStrFree(hb);
  }
  return r;
}

// Maps any value to -1, 0 or 1.
int Sign(std::int32_t v) { return (v > 0) - (v < 0); }

TEST(ContText, SetGetKeepsZeroUnitsAndEmptyFreesBuffer) {
  ContHandle w = WsStrNew();
  ASSERT_NE(w, 0u);
  EXPECT_EQ(WsStrGet(w), u"");
  std::u16string text(u"a\0b\0", 4);
  WsStrSet(w, text);
  EXPECT_EQ(WsStrLen(w), 4);
  EXPECT_EQ(WsStrGet(w), text);
  WsStrSet(w, u"");
  EXPECT_EQ(WsStrLen(w), 0);
  EXPECT_EQ(WsStrGet(w), u"");
  EXPECT_EQ(WsStrFree(w), 0u);

  ContHandle s = SsStrNewFrom(std::string("x\0y", 3));
  EXPECT_EQ(SsStrLen(s), 3);
  EXPECT_EQ(SsStrGet(s), std::string("x\0y", 3));
  SsStrClear(s);
  EXPECT_EQ(SsStrGet(s), "");
  SsStrFree(s);
}

TEST(ContText, BadAndStaleHandlesGive155) {
  ContHandle w = WsStrNewFrom(u"abc");
  ContHandle s = SsStrNewFrom("abc");
  WsStrFree(w);
  // The freed UTF-16 text and the live byte text are both refused, just like handle 0.
  for (ContHandle bad : {ContHandle{0}, w, s}) {
    LibClearError();
    EXPECT_EQ(WsStrLen(bad), 0);
    EXPECT_EQ(LibGetError(), kContBadHandle);
    LibClearError();
    EXPECT_EQ(WsStrGet(bad), u"");
    EXPECT_EQ(LibGetError(), kContBadHandle);
    LibClearError();
    WsStrSet(bad, u"x");
    EXPECT_EQ(LibGetError(), kContBadHandle);
    EXPECT_EQ(WsStrValidate(bad), 0u);
  }
  LibClearError();
  // Freeing handle 0 does nothing and sets no error.
  EXPECT_EQ(WsStrFree(0), 0u);
  EXPECT_EQ(LibGetError(), 0);
  EXPECT_EQ(WsStrFree(s), 0u);  // a byte text is no UTF-16 text: nothing freed
  EXPECT_EQ(LibGetError(), kContBadHandle);
  EXPECT_EQ(SsStrValidate(s), kSsStrMagic);
  LibClearError();
  // The wrong kind of handle compares as 0 and sets the error.
  EXPECT_EQ(WsStrCompare(s, s, 0), 0);
  EXPECT_EQ(LibGetError(), kContBadHandle);
  SsStrFree(s);
}

TEST(ContText, FailedCopyKeepsOldText) {
  ContHandle w = WsStrNewFrom(u"old");
  LibClearError();
  // The one allocation, for the longer copy, fails, so the old text stays.
  PLT_HeapFailAfter(1);
  WsStrSet(w, u"a much longer text");
  PLT_HeapFailAfter(0);
  EXPECT_EQ(LibGetError(), kContNoMemory);
  EXPECT_EQ(WsStrGet(w), u"old");
  WsStrFree(w);

  PLT_HeapFailAfter(1);
  LibClearError();
  EXPECT_EQ(SsStrNew(), 0u);
  EXPECT_EQ(LibGetError(), kContNoMemory);
  PLT_HeapFailAfter(2);  // the object is made, its copy fails: an empty object
  ContHandle s = SsStrNewFrom("abc");
  PLT_HeapFailAfter(0);
  ASSERT_NE(s, 0u);
  EXPECT_EQ(SsStrLen(s), 0);
  SsStrFree(s);
}

TEST(ContText, BinaryOrder) {
  using S = std::string;
  using W = std::u16string;
  EXPECT_LT(CmpWith(SsStrCompare, S(), S("a")), 0);
  EXPECT_LT(CmpWith(SsStrCompare, S("ab"), S("abc")), 0);
  // Worked: the first unequal bytes give 'c' - 'd' = -1.
  EXPECT_EQ(CmpWith(SsStrCompare, S("abc"), S("abd")), -1);
  // 'B' is 66 and 'a' is 97, so binary order puts capitals first.
  EXPECT_LT(CmpWith(SsStrCompare, S("B"), S("a")), 0);
  EXPECT_GT(CmpWith(SsStrCompare, S("\xe9"), S("z")), 0);  // bytes are unsigned
  // The UTF-16 compare returns the difference of the first unequal units, 0xE9 - 0x7A.
  EXPECT_EQ(CmpWith(WsStrCompare, W(u"\u00e9"), W(u"z")), 233 - 122);
  EXPECT_EQ(CmpWith(WsStrCompare, W(u"\uffff"), W(u"a")), 0xffff - 97);
  EXPECT_EQ(CmpWith(WsStrCompare, W(u"same"), W(u"same")), 0);
}

TEST(ContText, IgnoreCaseOrders) {
  using S = std::string;
  using W = std::u16string;
  EXPECT_EQ(CmpWith(SsStrCompareNoCase, S("abc"), S("ABC")), 0);
  // Worked: 'a' folds to 'A' (65) and is compared with '[' (91), giving -26. Folding to lower case
  // instead would give 97 - 91, which is positive.
  EXPECT_EQ(CmpWith(SsStrCompareNoCase, S("a"), S("[")), 65 - 91);
  // The byte compare does not fold 0xE9 and 0xC9 together, while the UTF-16 compare does fold
  // U+00E9 and U+00C9.
  EXPECT_NE(CmpWith(SsStrCompareNoCase, S("\xe9"), S("\xc9")), 0);
  EXPECT_EQ(CmpWith(WsStrCompareNoCase, W(u"abc"), W(u"ABC")), 0);
  EXPECT_EQ(CmpWith(WsStrCompareNoCase, W(u"a"), W(u"B")), -1);
  EXPECT_EQ(CmpWith(WsStrCompareNoCase, W(u"\u00e9"), W(u"\u00c9")), 0);
  // The result is 1 here rather than 'Z' - 'A' = 25, so for this compare only the sign is checked.
  EXPECT_EQ(CmpWith(WsStrCompareNoCase, W(u"zz"), W(u"a")), 1);
}

TEST(ContText, TableOrder) {
  ContHandle zero = SsStrNewFrom(std::string(256, '\0'));
  // With every byte weighing the same, texts of equal length compare equal and the shorter text
  // comes first.
  EXPECT_EQ(CmpWith(SsStrCompareTable, std::string("abc"), std::string("xyz"), zero), 0);
  EXPECT_LT(CmpWith(SsStrCompareTable, std::string("zz"), std::string("aaa"), zero), 0);
  std::string reversed(256, '\0');
  // Weight 255 - i gives 'a' more weight than 'b', so "a" now sorts after "b".
  for (int i = 0; i < 256; ++i) reversed[i] = static_cast<char>(255 - i);
  SsStrSet(zero, reversed);
  EXPECT_GT(CmpWith(SsStrCompareTable, std::string("a"), std::string("b"), zero), 0);
  LibClearError();
  // A null table handle gives 0 and kContBadHandle.
  EXPECT_EQ(CmpWith(SsStrCompareTable, std::string("a"), std::string("b"), 0), 0);
  EXPECT_EQ(LibGetError(), kContBadHandle);
  SsStrFree(zero);

  // A UTF-16 table has 65536 entries, one for each code unit.
  std::u16string wide(65536, u'\0');
  ContHandle wt = WsStrNewFrom(wide);
  EXPECT_EQ(CmpWith(WsStrCompareTable, std::u16string(u"ab"), std::u16string(u"\u4e2d\u00e9"), wt), 0);
  WsStrFree(wt);
}

// A container's order as SetCompare leaves it.
struct OrderFixture : ::testing::Test {
  ContTextOrder ws, ss;
  void SetUp() override {
    // Init must succeed for both orders before a test runs.
    ASSERT_TRUE(WsStrOrderInit(ws));
    ASSERT_TRUE(SsStrOrderInit(ss));
  }
  void TearDown() override {
    WsStrOrderFinal(ws);
    SsStrOrderFinal(ss);
  }
};

TEST_F(OrderFixture, SetCompareRule) {
  EXPECT_EQ(ss.compare, &SsStrCompare);
  std::string table(256, '\0');
  LibClearError();
  SsStrOrderSet(ss, 1, table);  // a table wins over ignore-case
  EXPECT_EQ(LibGetError(), 0);
  EXPECT_EQ(ss.compare, &SsStrCompareTable);
  // The table is copied into the order, all 256 bytes of it.
  EXPECT_EQ(SsStrLen(ss.table), 256);

  // A 255-byte table is refused with kContTableLength, which sets binary order and an empty table.
  SsStrOrderSet(ss, 1, std::string(255, 'x'));
  EXPECT_EQ(LibGetError(), kContTableLength);
  EXPECT_EQ(ss.compare, &SsStrCompare);
  EXPECT_EQ(SsStrLen(ss.table), 0);

  // Without a table, the flag picks ignore-case (1) or binary (0).
  SsStrOrderSet(ss, 1, "");
  EXPECT_EQ(ss.compare, &SsStrCompareNoCase);
  SsStrOrderSet(ss, 0, "");
  EXPECT_EQ(ss.compare, &SsStrCompare);

  LibClearError();
  // 65535 entries, one short of 65536, is refused the same way.
  WsStrOrderSet(ws, 1, std::u16string(65535, u'a'));
  EXPECT_EQ(LibGetError(), kContTableLength);
  EXPECT_EQ(ws.compare, &WsStrCompare);
  WsStrOrderSet(ws, 1, std::u16string(65536, u'a'));
  EXPECT_EQ(ws.compare, &WsStrCompareTable);
  ContHandle a = WsStrNewFrom(u"abc"), b = WsStrNewFrom(u"xyz");
  // ContTextCompare goes through the order's callback, and the all-'a' table makes "abc" and "xyz"
  // equal.
  EXPECT_EQ(ContTextCompare(ws, a, b), 0);
  WsStrOrderSet(ws, 1, u"");
  EXPECT_EQ(Sign(ContTextCompare(ws, a, b)), -1);
  WsStrFree(a);
  WsStrFree(b);
}

TEST_F(OrderFixture, TableCopyWithoutMemoryStaysBinary) {
  LibClearError();
  PLT_HeapFailAfter(1);
  SsStrOrderSet(ss, 1, std::string(256, 'a'));
  PLT_HeapFailAfter(0);
  EXPECT_EQ(LibGetError(), kContNoMemory);
  // The failed table copy leaves binary order and no table.
  EXPECT_EQ(ss.compare, &SsStrCompare);
  EXPECT_EQ(SsStrLen(ss.table), 0);
}

}  // namespace
