#include "foundation/cont_trees.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <map>
#include <random>
#include <vector>

#include "cont_test_util.h"
#include "tests/support/temp_folder.h"
#include "foundation/cont_lists.h"
#include "platform/handles.h"
#include "platform/heap.h"

namespace {

std::vector<std::u16string> Keys(ContHandle t) {
  std::vector<std::u16string> out;
  for (ContHandle n = WsLnTreFirst(t); n; n = WsLnTreNext(n)) out.push_back(WsLnTreKey(n));
  return out;
}

std::u16string Key(int i) {
  std::string s = std::to_string(i);
  return std::u16string(s.begin(), s.end());
}

// A balanced height for n nodes: at most 1.44 log2(n + 2).
int AvlBound(int n) { return static_cast<int>(1.4405 * std::log2(n + 2.0)); }

TEST(ContTrees, RandomInsertAndDeleteKeepBalanceAndOrder) {
  std::mt19937 rng(12345);
  std::map<std::u16string, std::int32_t> model;
  ContHandle t = WsLnTreNew();
  std::vector<std::u16string> keys;
  while (keys.size() < 1000) {
    std::u16string k = Key(static_cast<int>(rng() % 100000));
    if (model.emplace(k, static_cast<std::int32_t>(rng())).second) keys.push_back(k);
  }
  for (const auto& k : keys) WsLnTreSet(t, k, model[k], 0);
  ASSERT_EQ(WsLnTreCount(t), 1000);
  int height = ContTreeVerify(t);
  EXPECT_GE(height, 10);
  EXPECT_LE(height, AvlBound(1000));
  std::shuffle(keys.begin(), keys.end(), rng);
  for (std::size_t i = 0; i < keys.size(); ++i) {
    if (i % 2 == 0) {
      WsLnTreDel(t, keys[i]);
      model.erase(keys[i]);
    }
    if (i % 50 == 0) {
      ASSERT_GE(ContTreeVerify(t), 0);
      EXPECT_LE(ContTreeVerify(t), AvlBound(static_cast<int>(model.size())));
      std::vector<std::u16string> expected;
      for (const auto& [k, v] : model) expected.push_back(k);
      ASSERT_EQ(Keys(t), expected);
    }
  }
  for (const auto& [k, v] : model) ASSERT_EQ(WsLnTreGet(t, k), v);
  std::uint32_t live = PLT_HandleLiveCount();
  for (const auto& k : keys) WsLnTreDel(t, k);
  EXPECT_EQ(WsLnTreCount(t), 0);
  EXPECT_EQ(WsLnTreFirst(t), 0u);
  EXPECT_EQ(ContTreeVerify(t), 0);
  EXPECT_EQ(live - PLT_HandleLiveCount(), 500u);  // every node released
  WsLnTreFree(t);
}

TEST(ContTrees, AscendingKeysAndClear) {
  ContHandle t = WsLnTreNew();
  char16_t k[4] = {};
  for (int i = 0; i < 1000; ++i) {
    k[0] = static_cast<char16_t>(u'0' + i / 100);
    k[1] = static_cast<char16_t>(u'0' + i / 10 % 10);
    k[2] = static_cast<char16_t>(u'0' + i % 10);
    WsLnTreSet(t, std::u16string_view(k, 3), i, 0);
  }
  EXPECT_EQ(ContTreeVerify(t), 10);  // a perfect 1000-node AVL shape from ascending keys
  std::vector<std::u16string> keys = Keys(t);
  ASSERT_EQ(keys.size(), 1000u);
  EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end()));
  for (int i = 0; i < 1000; i += 2) WsLnTreDel(t, keys[static_cast<std::size_t>(i)]);
  EXPECT_GE(ContTreeVerify(t), 0);
  EXPECT_EQ(WsLnTreKey(WsLnTreFirst(t)), u"001");
  EXPECT_EQ(WsLnTreKey(WsLnTreLast(t)), u"999");
  std::uint32_t live = PLT_HandleLiveCount();
  LibClearError();
  WsLnTreClear(t);
  EXPECT_EQ(LibGetError(), 0);
  EXPECT_EQ(live - PLT_HandleLiveCount(), 500u);
  EXPECT_EQ(WsLnTreCount(t), 0);
  WsLnTreSet(t, u"again", 1, 0);
  EXPECT_EQ(WsLnTreCount(t), 1);
  WsLnTreFree(t);
}

TEST(ContTrees, NodeHandlesAcrossDeletion) {
  ContHandle t = WsLnTreNew();
  WsLnTreSet(t, u"b", 2, 0);
  WsLnTreSet(t, u"a", 1, 0);
  WsLnTreSet(t, u"c", 3, 0);
  ContHandle a = WsLnTreGot(t, u"a"), b = WsLnTreGot(t, u"b"), c = WsLnTreGot(t, u"c");
  // Adding and replacing keeps every entry in its node.
  WsLnTreSet(t, u"d", 4, 0);
  WsLnTreSet(t, u"e", 5, 0);  // rotates
  WsLnTreSet(t, u"a", 10, 0);
  EXPECT_EQ(WsLnTreKey(a), u"a");
  EXPECT_EQ(WsLnTreVal(a), 10);
  EXPECT_EQ(WsLnTreKey(c), u"c");
  // "b" (the root) has a higher right side: its in-order successor's entry
  // moves into b's node and the successor's node goes.
  WsLnTreDel(t, u"b");
  EXPECT_EQ(WsLnTreKey(b), u"c");
  EXPECT_EQ(WsLnTreVal(b), 3);
  LibClearError();
  EXPECT_EQ(WsLnTreKey(c), u"");
  EXPECT_EQ(LibGetError(), kContBadHandle);
  EXPECT_EQ(WsLnTreGot(t, u"c"), b);
  EXPECT_EQ(WsLnTreKey(a), u"a");
  EXPECT_EQ(Keys(t), (std::vector<std::u16string>{u"a", u"c", u"d", u"e"}));
  // Deleting the only entry empties the tree; an absent key changes nothing.
  ContHandle one = WsLnTreNew();
  WsLnTreSet(one, u"x", 1, 0);
  LibClearError();
  WsLnTreDel(one, u"y");
  WsLnTreDel(one, u"x");
  EXPECT_EQ(LibGetError(), 0);
  EXPECT_EQ(WsLnTreCount(one), 0);
  EXPECT_EQ(WsLnTreFirst(one), 0u);
  WsLnTreFree(one);
  WsLnTreFree(t);
  LibClearError();
  EXPECT_EQ(WsLnTreVal(a), 0);  // Free releases every node
  EXPECT_EQ(LibGetError(), kContBadHandle);
}

// A node gets its handle when it is first handed out and keeps it until it
// is released; Values reads the tree in key order without making any.
TEST(ContTrees, NodeHandlesComeWithTheFirstHandOut) {
  std::uint32_t live = PLT_HandleLiveCount();
  ContHandle t = WsLnTreNew();
  for (int i = 0; i < 300; ++i) WsLnTreSet(t, Key(i), i, 0);
  std::vector<std::int32_t> values;
  WsLnTreValues(t, values);
  ASSERT_EQ(values.size(), 300u);
  EXPECT_EQ(values[0], 0);
  EXPECT_EQ(values[1], 1);
  EXPECT_EQ(values[2], 10);  // "0", "1", "10", ...: key order
  EXPECT_EQ(PLT_HandleLiveCount(), live + 1);
  ContHandle k7 = WsLnTreGot(t, u"7");
  EXPECT_EQ(WsLnTreGot(t, u"7"), k7);
  EXPECT_EQ(WsLnTreNext(WsLnTreGot(t, u"69")), k7);
  EXPECT_EQ(PLT_HandleLiveCount(), live + 3);  // the tree, "7" and "69"
  EXPECT_EQ(Keys(t).size(), 300u);
  EXPECT_EQ(PLT_HandleLiveCount(), live + 301);
  WsLnTreClear(t);
  EXPECT_EQ(PLT_HandleLiveCount(), live + 1);
  LibClearError();
  EXPECT_EQ(WsLnTreVal(k7), 0);
  EXPECT_EQ(LibGetError(), kContBadHandle);
  WsLnTreSet(t, u"x", 1, 0);
  WsLnTreFree(t);
  EXPECT_EQ(PLT_HandleLiveCount(), live);
  values.clear();
  WsLnTreValues(t, values);
  EXPECT_EQ(LibGetError(), kContBadHandle);
  EXPECT_TRUE(values.empty());
}

TEST(ContTrees, GetGotSetAndBadHandles) {
  ContHandle t = WsLnTreNew();
  WsLnTreSet(t, u"zero", 0, 0);
  WsLnTreSet(t, u"", 7, 0);  // the empty key is a key, and the first one
  EXPECT_EQ(WsLnTreGet(t, u"zero"), 0);
  EXPECT_EQ(WsLnTreGet(t, u"absent"), 0);
  EXPECT_NE(WsLnTreGot(t, u"zero"), 0u);
  EXPECT_EQ(WsLnTreGot(t, u"absent"), 0u);
  WsLnTreSet(t, u"zero", 5, 1);
  EXPECT_EQ(WsLnTreGet(t, u"zero"), 0);
  ContHandle first = WsLnTreFirst(t);
  EXPECT_EQ(WsLnTreKey(first), u"");
  WsLnTreSetVal(first, 8);
  EXPECT_EQ(WsLnTreGet(t, u""), 8);
  EXPECT_EQ(WsLnTrePrev(first), 0u);
  EXPECT_EQ(WsLnTreNext(WsLnTreLast(t)), 0u);

  LibClearError();
  EXPECT_EQ(WsLnTreCount(0), 0);
  EXPECT_EQ(WsLnTreFree(0), 0u);
  EXPECT_EQ(WsLnTreNext(0), 0u);
  EXPECT_EQ(LibGetError(), 0);
  EXPECT_EQ(WsLnTreGet(0, u"x"), 0);
  EXPECT_EQ(LibGetError(), kContBadHandle);
  LibClearError();
  EXPECT_EQ(WsLnTreNext(t), 0u);  // a tree is no node
  EXPECT_EQ(LibGetError(), kContBadHandle);
  // A list that shares the tree's magic passes its validate test, and no more.
  ContHandle list = WsLstNew();
  EXPECT_EQ(WsLnTreValidate(list), kWsLnTreMagic);
  EXPECT_EQ(WsLstValidate(t), kWsLstMagic);
  LibClearError();
  WsLnTreSet(list, u"k", 1, 0);
  EXPECT_EQ(LibGetError(), kContBadHandle);
  EXPECT_EQ(WsLnTreCount(list), 0);
  LibClearError();
  EXPECT_EQ(WsLnTreFree(list), 0u);
  EXPECT_EQ(LibGetError(), kContBadHandle);
  EXPECT_EQ(WsLstValidate(list), kWsLstMagic);  // not freed
  WsLstFree(list);
  // The byte-key and integer-key trees sharing magics do not mix either.
  ContHandle ss = SsLnTreNew();
  SsLnTreSet(ss, "k", 1, 0);
  LibClearError();
  EXPECT_EQ(LnSsTreKey(SsLnTreFirst(ss)), 0);
  EXPECT_EQ(LibGetError(), kContBadHandle);
  SsLnTreFree(ss);
  WsLnTreFree(t);
}

TEST(ContTrees, CompareOrders) {
  ContHandle t = WsLnTreNew();
  for (auto k : {u"b", u"a", u"B", u"ab", u"\u00E9", u"z"}) WsLnTreSet(t, k, 1, 0);
  EXPECT_EQ(Keys(t), (std::vector<std::u16string>{u"B", u"a", u"ab", u"b", u"z", u"\u00E9"}));
  WsLnTreFree(t);

  t = WsLnTreNew();
  WsLnTreSetCompare(t, 1, u"");
  WsLnTreSet(t, u"Key", 1, 0);
  WsLnTreSet(t, u"KEY", 2, 1);
  EXPECT_EQ(WsLnTreGet(t, u"key"), 1);
  WsLnTreSet(t, u"KEY", 2, 0);
  EXPECT_EQ(WsLnTreCount(t), 1);
  EXPECT_EQ(Keys(t), (std::vector<std::u16string>{u"Key"}));
  EXPECT_EQ(WsLnTreGet(t, u"kEy"), 2);
  // A clone is in binary order whatever the source's.
  ContHandle clone = WsLnTreClone(t);
  WsLnTreSet(clone, u"KEY", 3, 0);
  EXPECT_EQ(WsLnTreCount(clone), 2);
  WsLnTreFree(clone);

  LibClearError();
  WsLnTreSetCompare(t, 1, std::u16string(65535, u'\0'));
  EXPECT_EQ(LibGetError(), kContTableLength);
  WsLnTreClear(t);
  WsLnTreSet(t, u"a", 1, 0);
  WsLnTreSet(t, u"A", 1, 0);
  EXPECT_EQ(WsLnTreCount(t), 2);  // binary again
  // A table takes precedence over ignoreCase: all weights 0 makes texts of
  // one length equal.
  WsLnTreClear(t);
  LibClearError();
  WsLnTreSetCompare(t, 1, std::u16string(65536, u'\0'));
  EXPECT_EQ(LibGetError(), 0);
  WsLnTreSet(t, u"xy", 1, 0);
  WsLnTreSet(t, u"QQ", 2, 0);
  WsLnTreSet(t, u"a", 3, 0);
  EXPECT_EQ(Keys(t), (std::vector<std::u16string>{u"a", u"xy"}));
  EXPECT_EQ(WsLnTreGet(t, u"zz"), 2);
  WsLnTreFree(t);

  ContHandle s = SsLnTreNew();
  SsLnTreSetCompare(s, 1, "");
  SsLnTreSet(s, "abc", 1, 0);
  SsLnTreSet(s, "ABC", 2, 0);
  SsLnTreSet(s, "\xE4", 3, 0);
  SsLnTreSet(s, "\xC4", 4, 0);
  EXPECT_EQ(SsLnTreCount(s), 3);  // only "a" to "z" fold
  EXPECT_EQ(SsLnTreGet(s, "aBc"), 2);
  SsLnTreClear(s);
  LibClearError();
  SsLnTreSetCompare(s, 1, std::string(255, 'x'));
  EXPECT_EQ(LibGetError(), kContTableLength);
  SsLnTreSet(s, "a", 1, 0);
  SsLnTreSet(s, "A", 1, 0);
  EXPECT_EQ(SsLnTreCount(s), 2);
  SsLnTreFree(s);
}

TEST(ContTrees, IntegerKeys) {
  ContHandle t = LnLnTreNew();
  for (std::int32_t k : {1, -1, 0, INT_MIN, INT_MAX}) LnLnTreSet(t, k, k / 2, 0);
  std::vector<std::int32_t> keys;
  for (ContHandle n = LnLnTreFirst(t); n; n = LnLnTreNext(n)) keys.push_back(LnLnTreKey(n));
  EXPECT_EQ(keys, (std::vector<std::int32_t>{INT_MIN, -1, 0, 1, INT_MAX}));
  LnLnTreSet(t, 1, 9, 1);
  EXPECT_EQ(LnLnTreGet(t, 1), 0);
  EXPECT_EQ(LnLnTreCount(t), 5);
  LnLnTreClear(t);
  for (std::int32_t k = 1; k <= 1000; ++k) LnLnTreSet(t, k, k, 0);
  EXPECT_EQ(ContTreeVerify(t), 10);
  for (std::int32_t k = 1; k <= 1000; k += 3) LnLnTreDel(t, k);
  EXPECT_GE(ContTreeVerify(t), 0);
  EXPECT_EQ(LnLnTreKey(LnLnTreFirst(t)), 2);
  LnLnTreFree(t);

  ContHandle w = LnWsTreNew();
  LnWsTreSet(w, 5, u"five", 0);
  LnWsTreSet(w, 5, u"FIVE and a longer text", 0);
  ContHandle five = LnWsTreGot(w, 5);
  EXPECT_EQ(LnWsTreVal(five), u"FIVE and a longer text");
  LnWsTreSetVal(five, u"");
  EXPECT_EQ(LnWsTreGet(w, 5), u"");
  EXPECT_EQ(LnWsTreGet(w, 6), u"");
  EXPECT_EQ(LnWsTreGot(w, 6), 0u);
  LnWsTreFree(w);
  LibClearError();
  EXPECT_EQ(LnSsTreCount(0), 0);
  EXPECT_EQ(LibGetError(), 0);
  EXPECT_EQ(LnSsTreGet(0, 1), "");
  EXPECT_EQ(LibGetError(), kContBadHandle);
}

TEST(ContTrees, TextValuesStayWithTheirKeysAcrossDeletion) {
  ContHandle t = WsWsTreNew();
  for (int i = 0; i < 200; ++i) WsWsTreSet(t, Key(i), u"value of " + Key(i) + std::u16string(i % 20, u'+'), 0);
  ContHandle held = WsWsTreGot(t, Key(151));
  WsWsTreSet(t, Key(151), u"replaced in place", 0);
  EXPECT_EQ(WsWsTreVal(held), u"replaced in place");
  for (int i = 0; i < 200; i += 3) WsWsTreDel(t, Key(i));
  for (int i = 0; i < 200; ++i) {
    if (i == 151 || i % 3 == 0) continue;
    ASSERT_EQ(WsWsTreGet(t, Key(i)), u"value of " + Key(i) + std::u16string(i % 20, u'+'));
  }
  EXPECT_EQ(WsWsTreGet(t, Key(151)), u"replaced in place");
  EXPECT_GE(ContTreeVerify(t), 0);
  WsWsTreFree(t);
}

TEST(ContTrees, OutOfMemoryLeavesTheTreeAsItWas) {
  ContHandle t = WsLnTreNew();
  WsLnTreSet(t, u"a", 1, 0);
  PLT_HeapFailAfter(1);
  WsLnTreSet(t, u"b", 2, 0);
  EXPECT_EQ(LibGetError(), kContNoMemory);
  PLT_HeapFailAfter(2);  // the node is granted, its long key's buffer not
  WsLnTreSet(t, std::u16string(40, u'k'), 3, 0);
  EXPECT_EQ(LibGetError(), kContNoMemory);
  PLT_HeapFailAfter(0);
  EXPECT_EQ(Keys(t), (std::vector<std::u16string>{u"a"}));
  EXPECT_EQ(ContTreeVerify(t), 1);
  WsLnTreSet(t, u"b", 2, 0);
  PLT_HeapFailAfter(3);  // the copy's header and first node, then its second node
  EXPECT_EQ(WsLnTreClone(t), 0u);
  EXPECT_EQ(LibGetError(), kContNoMemory);
  PLT_HeapFailAfter(0);

  ContHandle s = SsSsTreNew();
  SsSsTreSet(s, "k", "short", 0);
  PLT_HeapFailAfter(1);
  SsSsTreSet(s, "k", std::string(100, 'v'), 0);
  EXPECT_EQ(LibGetError(), kContNoMemory);
  EXPECT_EQ(SsSsTreGet(s, "k"), "short");
  PLT_HeapFailAfter(0);
  SsSsTreFree(s);
  WsLnTreFree(t);
}

// ---- store images ----

TEST(ContTrees, ImagesOfTheFamilies) {
  ContHandle wl = WsLnTreNew();
  EXPECT_EQ(WsLnTreStore(wl), "");
  WsLnTreSet(wl, u"bc", -1, 0);
  WsLnTreSet(wl, u"a", 1, 0);
  const std::string wl_image = Bytes({2, 0, 0, 0,    0x12, 0,    0, 0, 2, 0, 0, 0, 2, 0, 0, 0,    0x61, 0,    4,
                                      0, 0, 0, 0x62, 0,    0x63, 0, 8, 0, 0, 0, 1, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF});
  EXPECT_EQ(WsLnTreStore(wl), wl_image);

  ContHandle sl = SsLnTreNew();
  SsLnTreSet(sl, "a", 1, 0);
  EXPECT_EQ(SsLnTreStore(sl), Bytes({2, 0, 0, 0, 9, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0x61, 4, 0, 0, 0, 1, 0, 0, 0}));

  ContHandle ww = WsWsTreNew();
  WsWsTreSet(ww, u"k", u"v", 0);
  const std::string ww_image = Bytes(
      {2, 0, 0, 0, 0x0A, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 0x6B, 0, 0x0A, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 0x76, 0});
  EXPECT_EQ(WsWsTreStore(ww), ww_image);

  ContHandle sq = SsQdTreNew();
  SsQdTreSet(sq, "a", -1, 0);
  SsQdTreSet(sq, "b", 1, 0);
  std::string sq_image = SsQdTreStore(sq);
  EXPECT_EQ(sq_image.substr(sq_image.size() - 20),
            Bytes({16, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 1, 0, 0, 0, 0, 0, 0, 0}));

  ContHandle sx = SsExTreNew();
  const long double tenth = 0.1L;
  SsExTreSet(sx, "x", tenth, 0);
  SsExTreSet(sx, "y", -INFINITY, 0);
  std::string sx_image = SsExTreStore(sx);
  EXPECT_EQ(sx_image.substr(sx_image.size() - 24, 4), Bytes({20, 0, 0, 0}));

  ContHandle ll = LnLnTreNew();
  LnLnTreSet(ll, 2, -2, 0);
  LnLnTreSet(ll, INT_MIN, 7, 0);
  EXPECT_EQ(LnLnTreStore(ll),
            Bytes({2, 0, 0, 0, 8, 0, 0, 0, 0, 0, 0, 0x80, 2, 0, 0, 0, 8, 0, 0, 0, 7, 0, 0, 0, 0xFE, 0xFF, 0xFF, 0xFF}));
  ContHandle ls = LnSsTreNew();
  LnSsTreSet(ls, 3, "", 0);
  LnSsTreSet(ls, 1, "one", 0);
  ContHandle lw = LnWsTreNew();
  LnWsTreSet(lw, 3, u"three", 0);
  ContHandle ss = SsSsTreNew();
  SsSsTreSet(ss, "k", std::string("v\0w", 3), 0);

  // Every family restores its own image and stores it again byte for byte.
  auto round_trip = [](auto store, auto restore, auto make, auto free, auto count, ContHandle from) {
    std::string image = store(from);
    ContHandle to = make();
    restore(to, image);
    EXPECT_EQ(LibGetError(), 0);
    EXPECT_EQ(count(to), count(from));
    EXPECT_EQ(store(to), image);
    free(to);
  };
#define ROUND_TRIP(P, h) round_trip(P##Store, P##Restore, P##New, P##Free, P##Count, h)
  ROUND_TRIP(WsLnTre, wl);
  ROUND_TRIP(WsWsTre, ww);
  ROUND_TRIP(SsLnTre, sl);
  ROUND_TRIP(SsSsTre, ss);
  ROUND_TRIP(SsQdTre, sq);
  ROUND_TRIP(SsExTre, sx);
  ROUND_TRIP(LnLnTre, ll);
  ROUND_TRIP(LnSsTre, ls);
  ROUND_TRIP(LnWsTre, lw);
#undef ROUND_TRIP
  ContHandle back = SsExTreNew();
  SsExTreRestore(back, sx_image);
  EXPECT_EQ(SsExTreGet(back, "x"), tenth);  // all 80 bits
  EXPECT_EQ(SsExTreGet(back, "y"), -INFINITY);
  SsExTreFree(back);
  EXPECT_EQ(LnSsTreGet(ls, 1), "one");

  for (ContHandle h : {wl}) WsLnTreFree(h);
  WsWsTreFree(ww);
  SsLnTreFree(sl);
  SsSsTreFree(ss);
  SsQdTreFree(sq);
  SsExTreFree(sx);
  LnLnTreFree(ll);
  LnSsTreFree(ls);
  LnWsTreFree(lw);
}

TEST(ContTrees, MalformedImagesLeaveTheTreeEmpty) {
  const std::string good = Bytes({2, 0, 0, 0,    0x12, 0,    0, 0, 2, 0, 0, 0, 2, 0, 0, 0,    0x61, 0,    4,
                                  0, 0, 0, 0x62, 0,    0x63, 0, 8, 0, 0, 0, 1, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF});
  ContHandle t = WsLnTreNew();
  WsLnTreRestore(t, good);
  EXPECT_EQ(LibGetError(), 0);
  EXPECT_EQ(Keys(t), (std::vector<std::u16string>{u"a", u"bc"}));
  // The outer list with a third item, the values one short, and every cut.
  ContHandle outer = SsLstNew();
  for (std::string item : {std::string("k"), std::string("v"), std::string("w")}) SsLstAdd(outer, item);
  std::vector<std::string> bad = {SsLstStore(outer), Bytes({0, 0, 0, 0})};
  std::string short_values = good;
  short_values[30] = 4;
  bad.push_back(short_values.substr(0, 34));
  for (std::size_t cut = 1; cut < good.size(); ++cut) bad.push_back(good.substr(0, cut));
  for (const std::string& image : bad) {
    WsLnTreSet(t, u"stale", 1, 0);
    WsLnTreRestore(t, image);
    ASSERT_EQ(LibGetError(), kContInternal) << image.size();
    ASSERT_EQ(WsLnTreCount(t), 0);
  }
  WsLnTreSet(t, u"stale", 1, 0);
  WsLnTreRestore(t, "");
  EXPECT_EQ(LibGetError(), 0);
  EXPECT_EQ(WsLnTreCount(t), 0);
  // A repeated key keeps the value that comes last.
  ContHandle keys = WsLstNew(), values = LnLstNew();
  WsLstAdd(keys, u"k");
  WsLstAdd(keys, u"k");
  LnLstAdd(values, 1);
  LnLstAdd(values, 2);
  SsLstClear(outer);
  SsLstAdd(outer, WsLstStore(keys));
  SsLstAdd(outer, LnLstStore(values));
  WsLnTreRestore(t, SsLstStore(outer));
  EXPECT_EQ(WsLnTreCount(t), 1);
  EXPECT_EQ(WsLnTreGet(t, u"k"), 2);
  SsLstFree(outer);
  WsLstFree(keys);
  LnLstFree(values);
  WsLnTreFree(t);
}

TEST(ContTrees, Files) {
  TempFolder dir;
  ContHandle t = SsSsTreNew();
  SsSsTreSet(t, "old", "entry", 0);
  SsSsTreFileRestore(t, dir.ansi("missing.bin"));  // created empty: an empty tree
  EXPECT_EQ(LibGetError(), 0);
  EXPECT_EQ(SsSsTreCount(t), 0);
  EXPECT_EQ(dir.get("missing.bin"), "");
  for (int i = 0; i < 50; ++i) SsSsTreSet(t, "k" + std::to_string(i), std::string(static_cast<std::size_t>(i), 'v'), 0);
  SsSsTreFileStore(t, dir.ansi("t.bin"));
  EXPECT_EQ(LibGetError(), 0);
  EXPECT_EQ(dir.get("t.bin"), SsSsTreStore(t));
  ContHandle back = SsSsTreNew();
  SsSsTreFileRestore(back, dir.ansi("t.bin"));
  EXPECT_EQ(LibGetError(), 0);
  EXPECT_EQ(SsSsTreStore(back), SsSsTreStore(t));
  // Content that does not restore is a file failure for the trees.
  dir.put("bad.bin", dir.get("t.bin").substr(0, 30));
  SsSsTreFileRestore(back, dir.ansi("bad.bin"));
  EXPECT_EQ(LibGetError(), kContFile);
  EXPECT_EQ(SsSsTreCount(back), 0);
  SsSsTreFileStore(t, dir.ansi("nowhere\\t.bin"));
  EXPECT_EQ(LibGetError(), kContFile);
  SsSsTreFree(t);
  SsSsTreFree(back);
}

}  // namespace
