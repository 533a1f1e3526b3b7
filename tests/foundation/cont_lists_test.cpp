/*
 * Tests the linked lists of 32-bit, 64-bit, extended and text items: insertion and deletion, node
 * handles, stack, queue and deque views, binary images, files, line splitting and folder listings.
 * A list and each of its nodes have separate handles. A walk goes from First through Next until it
 * reaches 0, and a node's handle lasts until that node is deleted or its list is freed. Errors
 * come through the per-thread code cleared with LibClearError, PLT_HeapFailAfter injects heap
 * failures, and Bytes builds the expected binary images.
 */
#include "foundation/cont_lists.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <thread>
#include <vector>

#include "cont_test_util.h"
#include "tests/support/temp_folder.h"
#include "platform/handles.h"
#include "platform/heap.h"

namespace {

// Walks by node handle, so it also hands out a handle for each node it visits.
std::vector<std::int32_t> Walk(ContHandle list) {
  std::vector<std::int32_t> out;
  for (ContHandle n = LnLstFirst(list); n; n = LnLstNext(n)) out.push_back(LnLstGet(n));
  return out;
}

std::vector<std::string> WalkSs(ContHandle list) {
  std::vector<std::string> out;
  for (ContHandle n = SsLstFirst(list); n; n = SsLstNext(n)) out.push_back(SsLstGet(n));
  return out;
}

TEST(ContLists, InsertionsAndViews) {
  ContHandle l = LnLstNew();
  EXPECT_EQ(LnLstCount(l), 0);
  EXPECT_EQ(LnLstFirst(l), 0u);
  for (int v : {1, 2, 3}) LnLstAdd(l, v);
  // Ins puts the value at the front and Add puts it at the end.
  LnLstIns(l, 0);
  EXPECT_EQ(Walk(l), (std::vector<std::int32_t>{0, 1, 2, 3}));
  // DqPopLast takes 3 off the end, and QuePop then takes 0 off the front.
  EXPECT_EQ(LnLstDqPopLast(l), 3);
  EXPECT_EQ(LnLstQuePop(l), 0);
  EXPECT_EQ(Walk(l), (std::vector<std::int32_t>{1, 2}));

  // Next to a node: at the ends they are Ins and Add.
  LnLstInsBefore(l, LnLstFirst(l), -1);
  LnLstInsAfter(l, LnLstLast(l), 9);
  LnLstInsAfter(l, LnLstFirst(l), 5);
  LnLstInsBefore(l, LnLstLast(l), 7);
  // Traced: -1 goes before 1, 9 after 2, 5 after -1, and 7 before 9.
  EXPECT_EQ(Walk(l), (std::vector<std::int32_t>{-1, 5, 1, 2, 7, 9}));
  EXPECT_EQ(LnLstPrev(LnLstFirst(l)), 0u);
  EXPECT_EQ(LnLstNext(LnLstLast(l)), 0u);

  // No neighbour: nothing happens and nothing is reported.
  LibClearError();
  LnLstDelPrev(l, LnLstFirst(l));
  LnLstDelNext(l, LnLstLast(l));
  EXPECT_EQ(LibGetError(), 0);
  // With neighbours present, these delete 5 and 7.
  LnLstDelNext(l, LnLstFirst(l));
  LnLstDelPrev(l, LnLstLast(l));
  EXPECT_EQ(Walk(l), (std::vector<std::int32_t>{-1, 1, 2, 9}));
  // The stack end is the last node and the queue end is the first.
  EXPECT_EQ(LnLstStkPeek(l), 9);
  EXPECT_EQ(LnLstQuePeek(l), -1);
  EXPECT_EQ(LnLstDqPeekFirst(l), -1);
  LnLstDqPushFirst(l, 100);
  LnLstStkPush(l, 200);
  EXPECT_EQ(LnLstStkPop(l), 200);
  EXPECT_EQ(LnLstDqPopFirst(l), 100);
  LnLstClear(l);
  EXPECT_EQ(LnLstCount(l), 0);
  EXPECT_EQ(LnLstLast(l), 0u);
  EXPECT_EQ(LnLstFree(l), 0u);
}

TEST(ContLists, EmptyViewsAndBadHandles) {
  ContHandle l = LnLstNew();
  LnLstAdd(l, 0);
  LibError("x", kContRange);
  EXPECT_EQ(LnLstStkPop(l), 0);  // a stored 0 ...
  EXPECT_EQ(LnLstStkPop(l), 0);  // ... looks like an empty list
  EXPECT_EQ(LnLstQuePeek(l), 0);
  EXPECT_EQ(LnLstDqPopFirst(l), 0);
  EXPECT_EQ(LibGetError(), kContRange);  // untouched
  ContHandle s = SsLstNew();
  // An empty text list's views return an empty text.
  EXPECT_EQ(SsLstQuePop(s), "");
  SsLstFree(s);

  LibClearError();
  EXPECT_EQ(LnLstFree(0), 0u);
  EXPECT_EQ(LibGetError(), 0);
  // Count on handle 0 is refused, unlike Free.
  EXPECT_EQ(LnLstCount(0), 0);
  EXPECT_EQ(LibGetError(), kContBadHandle);

  EXPECT_EQ(LnLstValidate(l), kLnLstMagic);
  LnLstAdd(l, 4);
  ContHandle node = LnLstFirst(l);
  // A node handle fails the list validate, and so do 0 and 0x7FFFFFF0.
  EXPECT_EQ(LnLstValidate(node), 0u);
  EXPECT_EQ(LnLstValidate(0), 0u);
  EXPECT_EQ(LnLstValidate(0x7FFFFFF0u), 0u);
  // A node is no list, a list no node, and a list of another family neither.
  LibClearError();
  LnLstAdd(node, 1);
  EXPECT_EQ(LibGetError(), kContBadHandle);
  LibClearError();
  // Get needs a node, so a list handle is refused.
  EXPECT_EQ(LnLstGet(l), 0);
  EXPECT_EQ(LibGetError(), kContBadHandle);
  ContHandle q = QdLstNew();
  LibClearError();
  LnLstAdd(q, 1);
  EXPECT_EQ(LibGetError(), kContBadHandle);
  LibClearError();
  // Freeing through the wrong family fails and leaves the list whole.
  EXPECT_EQ(QdLstFree(l), 0u);
  EXPECT_EQ(LibGetError(), kContBadHandle);
  EXPECT_EQ(LnLstCount(l), 1);
  QdLstFree(q);
  LnLstFree(l);
  // A freed list and its nodes are gone.
  LibClearError();
  // node belonged to l, so freeing l ended its handle.
  EXPECT_EQ(LnLstGet(node), 0);
  EXPECT_EQ(LibGetError(), kContBadHandle);
}

TEST(ContLists, NodeHandlesSurviveOtherChanges) {
  ContHandle a = LnLstNew(), b = LnLstNew();
  for (int v = 1; v <= 5; ++v) LnLstAdd(a, v);
  // three is the node holding 3, taken before the list changes around it.
  ContHandle three = LnLstNext(LnLstNext(LnLstFirst(a)));
  LnLstIns(a, 0);
  LnLstDel(a, LnLstFirst(a));
  LnLstDel(a, LnLstLast(a));
  LnLstInsAfter(a, three, 33);
  // Inserting and deleting other nodes, and inserting after three, leave three's handle on the
  // same node.
  EXPECT_EQ(LnLstGet(three), 3);
  LnLstSet(three, 30);
  EXPECT_EQ(Walk(a), (std::vector<std::int32_t>{1, 2, 30, 33, 4}));

  // A node of another list is refused and both lists stay whole.
  LnLstAdd(b, 7);
  LibClearError();
  // b has no node three: Del and InsBefore both check that the node belongs to the list they are
  // given.
  LnLstDel(b, three);
  EXPECT_EQ(LibGetError(), kContBadHandle);
  LnLstInsBefore(b, three, 8);
  EXPECT_EQ(LibGetError(), kContBadHandle);
  EXPECT_EQ(Walk(b), (std::vector<std::int32_t>{7}));

  LnLstDel(a, three);
  LibClearError();
  EXPECT_EQ(LnLstGet(three), 0);  // a deleted node's handle is dead
  EXPECT_EQ(LibGetError(), kContBadHandle);
  EXPECT_EQ(Walk(a), (std::vector<std::int32_t>{1, 2, 33, 4}));
  while (LnLstCount(a) > 0) LnLstDel(a, LnLstFirst(a));
  EXPECT_EQ(LnLstFirst(a), 0u);
  EXPECT_EQ(LnLstLast(a), 0u);
  LnLstFree(a);
  LnLstFree(b);
}

// A node gets its handle when it is first handed out: the same on every
// walk, from any thread, and gone with the node. Values reads a list without
// making node handles.
TEST(ContLists, NodeHandlesComeWithTheFirstHandOutAndGoWithTheNode) {
  // Live handles are counted first, so the list adds one and each node handed out adds one more.
  std::uint32_t live = PLT_HandleLiveCount();
  ContHandle l = LnLstNew();
  for (int v = 0; v < 1000; ++v) LnLstAdd(l, v);
  std::vector<std::int32_t> values{-1};
  // Values appends all 1000 items after the -1 already there and makes no node handles, so only
  // the list's handle is new.
  LnLstValues(l, values);
  ASSERT_EQ(values.size(), 1001u);
  EXPECT_EQ(values[0], -1);  // appended after what was there
  EXPECT_EQ(values[1000], 999);
  EXPECT_EQ(PLT_HandleLiveCount(), live + 1);

  std::vector<std::vector<ContHandle>> seen(8);
  std::vector<std::thread> threads;
  // Eight threads walk the list at once and must all get the same handles, showing that a node's
  // handle is made once and then reused.
  for (auto& handles : seen)
    threads.emplace_back([&l, &handles] {
      for (ContHandle n = LnLstFirst(l); n; n = LnLstNext(n)) handles.push_back(n);
    });
  for (auto& t : threads) t.join();
  for (const auto& handles : seen) EXPECT_EQ(handles, seen[0]);
  ASSERT_EQ(seen[0].size(), 1000u);
  // 1000 node handles plus the list's own.
  EXPECT_EQ(PLT_HandleLiveCount(), live + 1001);

  ContHandle second = seen[0][1];
  // Deleting the second node drops its handle and links the first node straight to the third.
  LnLstDel(l, second);
  LibClearError();
  EXPECT_EQ(LnLstGet(second), 0);
  EXPECT_EQ(LibGetError(), kContBadHandle);
  EXPECT_EQ(LnLstNext(LnLstFirst(l)), seen[0][2]);
  LnLstAdd(l, 1000);  // never handed out
  LnLstFree(l);
  // Freeing the list drops its own handle and the 999 node handles still alive, back to the
  // starting count.
  EXPECT_EQ(PLT_HandleLiveCount(), live);
  LibClearError();
  values.clear();
  // Values on a freed list reports a bad handle and appends nothing.
  LnLstValues(l, values);
  EXPECT_EQ(LibGetError(), kContBadHandle);
  EXPECT_TRUE(values.empty());
  // The first node's handle ended with its list.
  EXPECT_EQ(LnLstGet(seen[0][0]), 0);
}

TEST(ContLists, NumberImages) {
  ContHandle l = LnLstNew();
  // An empty list stores as an empty image.
  EXPECT_EQ(LnLstStore(l), "");
  LnLstAdd(l, 1);
  LnLstAdd(l, -2);
  std::string image = LnLstStore(l);
  // Each item takes four bytes, low byte first: -2 is FE FF FF FF.
  EXPECT_EQ(image, Bytes({1, 0, 0, 0, 0xFE, 0xFF, 0xFF, 0xFF}));
  ContHandle other = LnLstNew();
  LnLstAdd(other, 42);
  // Restore replaces the 42 with the items of the image.
  LnLstRestore(other, image);
  EXPECT_EQ(Walk(other), (std::vector<std::int32_t>{1, -2}));
  LnLstRestore(other, image.substr(0, 7));  // the last 3 bytes are not read
  EXPECT_EQ(Walk(other), (std::vector<std::int32_t>{1}));
  LnLstRestore(other, "");
  EXPECT_EQ(LnLstCount(other), 0);

  ContHandle q = QdLstNew();
  QdLstAdd(q, -1);
  QdLstAdd(q, 0x0102030405060708LL);
  // 64-bit items take eight bytes each, also low byte first.
  EXPECT_EQ(QdLstStore(q), Bytes({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 8, 7, 6, 5, 4, 3, 2, 1}));
  ContHandle q2 = QdLstClone(q);
  // The clone keeps the order, so its last item is the second one added.
  EXPECT_EQ(QdLstDqPeekLast(q2), 0x0102030405060708LL);

  ContHandle x = ExLstNew();
  const long double third = 1.0L / 3.0L;
  ExLstAdd(x, third);
  ExLstAdd(x, -0.0L);
  std::string ex_image = ExLstStore(x);
  // Two extended values take 20 bytes, 10 each.
  ASSERT_EQ(ex_image.size(), 20u);
  ContHandle x2 = ExLstNew();
  ExLstRestore(x2, ex_image + "123456789");  // 9 stray bytes are no value
  ASSERT_EQ(ExLstCount(x2), 2);
  EXPECT_EQ(ExLstQuePop(x2), third);  // all 64 significand bits
  // -0.0 keeps its sign through the image.
  EXPECT_TRUE(std::signbit(ExLstQuePop(x2)));
  for (ContHandle h : {l, other}) LnLstFree(h);
  for (ContHandle h : {q, q2}) QdLstFree(h);
  for (ContHandle h : {x, x2}) ExLstFree(h);
}

TEST(ContLists, TextImages) {
  ContHandle s = SsLstNew();
  SsLstAdd(s, "ab");
  SsLstAdd(s, "");
  std::string image = SsLstStore(s);
  // A text image starts with the item count, followed by each text's byte length and its bytes: 2
  // items, "ab" with length 2, then "" with length 0.
  EXPECT_EQ(image, Bytes({2, 0, 0, 0, 2, 0, 0, 0, 'a', 'b', 0, 0, 0, 0}));
  ContHandle r = SsLstNew();
  SsLstAdd(r, "old");
  // Restore drops "old".
  SsLstRestore(r, image);
  EXPECT_EQ(WalkSs(r), (std::vector<std::string>{"ab", ""}));

  ContHandle w = WsLstNew();
  WsLstAdd(w, u"A");
  // Wide texts record their length in bytes, 2 for one unit.
  EXPECT_EQ(WsLstStore(w), Bytes({1, 0, 0, 0, 2, 0, 0, 0, 0x41, 0}));
  // A long text (kept outside the node) and a text with zero units.
  std::u16string long_text(1000, u'x');
  // A zero unit inside the text must survive the round trip.
  long_text[500] = u'\0';
  WsLstAdd(w, long_text);
  ContHandle w2 = WsLstNew();
  WsLstRestore(w2, WsLstStore(w));
  // The restored list stores to the same image as the original.
  EXPECT_EQ(WsLstStore(w2), WsLstStore(w));
  EXPECT_EQ(WsLstDqPeekLast(w2), long_text);

  // Malformed images restore nothing and give 164.
  for (std::string bad :
       {image.substr(0, image.size() - 1), image.substr(0, 3), Bytes({1, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}),
        Bytes({0xFF, 0xFF, 0xFF, 0xFF}), Bytes({0xFF, 0xFF, 0xFF, 0x7F, 0, 0, 0, 0})}) {
    // "keep?" is added each round, so an empty result shows that a failed restore still clears the
    // list.
    SsLstAdd(r, "keep?");
    SsLstRestore(r, bad);
    EXPECT_EQ(LibGetError(), kContInternal);
    EXPECT_EQ(SsLstCount(r), 0);
  }
  WsLstRestore(w2, Bytes({1, 0, 0, 0, 3, 0, 0, 0, 0x41, 0, 0x42}));  // half a unit
  EXPECT_EQ(LibGetError(), kContInternal);
  WsLstRestore(w2, "");
  // An empty image is a valid empty list, and the code reads 0 with no LibClearError in between.
  EXPECT_EQ(LibGetError(), 0);
  EXPECT_EQ(WsLstCount(w2), 0);
  for (ContHandle h : {s, r}) SsLstFree(h);
  for (ContHandle h : {w, w2}) WsLstFree(h);
}

TEST(ContLists, TextItems) {
  ContHandle w = WsLstNew();
  WsLstAdd(w, u"b");
  // Ins puts "a" in front of "b".
  WsLstIns(w, u"a");
  WsLstAdd(w, u"c");
  ContHandle b = WsLstNext(WsLstFirst(w));
  WsLstSet(b, u"a much longer text than fits in place");
  EXPECT_EQ(WsLstGet(b), u"a much longer text than fits in place");
  // Setting a longer text keeps the same node handle in place.
  EXPECT_EQ(WsLstNext(WsLstFirst(w)), b);
  WsLstSet(b, u"B");
  EXPECT_EQ(WsLstJoin(w), u"aBc");
  // Unlike the number lists, a missing neighbour is refused.
  LibClearError();
  WsLstDelPrev(w, WsLstFirst(w));
  EXPECT_EQ(LibGetError(), kContBadHandle);
  EXPECT_EQ(WsLstCount(w), 3);
  // DelNext on b removes "c", the node after it.
  WsLstDelNext(w, b);
  EXPECT_EQ(WsLstJoin(w), u"aB");
  // StkPop takes the last item.
  EXPECT_EQ(WsLstStkPop(w), u"B");
  ContHandle copy = WsLstClone(w);
  WsLstSet(WsLstFirst(w), u"changed");
  // The clone copies the texts, so changing the original leaves the copy at "a".
  EXPECT_EQ(WsLstJoin(copy), u"a");
  EXPECT_EQ(WsLstJoin(w), u"changed");
  WsLstClear(copy);
  EXPECT_EQ(WsLstJoin(copy), u"");
  // Text-list nodes are not number-list nodes, though they share the magic.
  LibClearError();
  EXPECT_EQ(LnLstGet(WsLstFirst(w)), 0);
  EXPECT_EQ(LibGetError(), kContBadHandle);
  WsLstFree(w);
  WsLstFree(copy);
}

TEST(ContLists, OutOfMemoryLeavesTheListAsItWas) {
  ContHandle l = LnLstNew();
  LnLstAdd(l, 1);
  PLT_HeapFailAfter(1);
  LnLstAdd(l, 2);
  // The failed Add leaves 1 alone. The next Add works and leaves the code at 0.
  EXPECT_EQ(LibGetError(), kContNoMemory);
  LnLstAdd(l, 3);
  EXPECT_EQ(LibGetError(), 0);
  EXPECT_EQ(Walk(l), (std::vector<std::int32_t>{1, 3}));
  PLT_HeapFailAfter(2);  // the copy's header, then its first node fails
  EXPECT_EQ(LnLstClone(l), 0u);
  EXPECT_EQ(LibGetError(), kContNoMemory);
  PLT_HeapFailAfter(1);
  // Even making a new list's header can fail.
  EXPECT_EQ(LnLstNew(), 0u);
  EXPECT_EQ(LibGetError(), kContNoMemory);

  ContHandle s = SsLstNew();
  SsLstAdd(s, "x");
  PLT_HeapFailAfter(2);  // the long text's buffer is granted, the next node is not
  SsLstSet(SsLstFirst(s), std::string(100, 'y'));
  // SsLstSet gets the first request and succeeds, and the Add fails on the second.
  SsLstAdd(s, std::string(100, 'z'));
  EXPECT_EQ(LibGetError(), kContNoMemory);
  PLT_HeapFailAfter(0);
  EXPECT_EQ(WalkSs(s), (std::vector<std::string>{std::string(100, 'y')}));
  PLT_HeapFailAfter(2);  // the second node fails
  SsLstRestore(s, Bytes({2, 0, 0, 0, 1, 0, 0, 0, 'p', 1, 0, 0, 0, 'q'}));
  EXPECT_EQ(LibGetError(), kContNoMemory);
  EXPECT_EQ(WalkSs(s), (std::vector<std::string>{"p"}));  // what was appended stays
  PLT_HeapFailAfter(0);
  LnLstFree(l);
  SsLstFree(s);
}

TEST(ContLists, Files) {
  TempFolder dir;
  ContHandle l = LnLstNew();
  LnLstAdd(l, 5);
  // A missing file is created empty and restores an empty list.
  LnLstFileRestore(l, dir.ansi("new.bin"));
  EXPECT_EQ(LibGetError(), 0);
  EXPECT_EQ(LnLstCount(l), 0);
  EXPECT_TRUE(std::filesystem::exists(dir.path() / "new.bin"));
  // Storing an empty list writes an empty file over new.bin.
  LnLstFileStore(l, dir.ansi("new.bin"));
  EXPECT_EQ(dir.get("new.bin"), "");
  LnLstAdd(l, 1);
  LnLstAdd(l, -2);
  LnLstFileStore(l, dir.ansi("l.bin"));
  EXPECT_EQ(LibGetError(), 0);
  // The file holds the same image that LnLstStore gives.
  EXPECT_EQ(dir.get("l.bin"), Bytes({1, 0, 0, 0, 0xFE, 0xFF, 0xFF, 0xFF}));
  ContHandle back = LnLstNew();
  LnLstFileRestore(back, dir.ansi("l.bin"));
  EXPECT_EQ(Walk(back), (std::vector<std::int32_t>{1, -2}));
  // A read-only file is not written, but still restores.
  std::filesystem::permissions(
      dir.path() / "l.bin",
      std::filesystem::perms::owner_write | std::filesystem::perms::group_write | std::filesystem::perms::others_write,
      std::filesystem::perm_options::remove);
  LnLstAdd(l, 3);
  LnLstFileStore(l, dir.ansi("l.bin"));
  EXPECT_EQ(LibGetError(), kContFile);
  // The failed store leaves the 8-byte file as it was.
  EXPECT_EQ(dir.get("l.bin").size(), 8u);
  LnLstFileRestore(back, dir.ansi("l.bin"));
  EXPECT_EQ(LibGetError(), 0);
  EXPECT_EQ(LnLstCount(back), 2);
  // A path through folders that do not exist also gives kContFile.
  LnLstFileStore(l, dir.ansi("no\\such\\folder"));
  EXPECT_EQ(LibGetError(), kContFile);
  // A text list keeps the restore's own code.
  dir.put("bad.bin", Bytes({5, 0, 0, 0}));
  ContHandle s = SsLstNew();
  SsLstFileRestore(s, dir.ansi("bad.bin"));
  EXPECT_EQ(LibGetError(), kContInternal);
  SsLstFree(s);
  LnLstFree(l);
  LnLstFree(back);
}

TEST(ContLists, Lines) {
  ContHandle s = SsLstNew();
  SsLstSplitLines(s, "a\r\n\r\nb\r\n");
  EXPECT_EQ(WalkSs(s), (std::vector<std::string>{"a", "", "b"}));
  SsLstSplitLines(s, "x\ry\nz");  // a lone CR or LF stays inside
  EXPECT_EQ(WalkSs(s), (std::vector<std::string>{"x\ry\nz"}));
  SsLstSplitLines(s, "\r\n");
  EXPECT_EQ(WalkSs(s), (std::vector<std::string>{""}));
  SsLstSplitLines(s, "");
  EXPECT_EQ(SsLstCount(s), 0);
  SsLstAdd(s, "a");
  SsLstAdd(s, "b");
  // Every line, the last one included, ends in CR LF.
  EXPECT_EQ(SsLstJoinLines(s), "a\r\nb\r\n");
  EXPECT_EQ(SsLstJoin(s), "ab");
  ContHandle empty = SsLstNew();
  EXPECT_EQ(SsLstJoinLines(empty), "");
  SsLstFree(empty);

  TempFolder dir;
  SsLstSaveLines(s, dir.ansi("out.txt"));
  EXPECT_EQ(LibGetError(), 0);
  EXPECT_EQ(dir.get("out.txt"), "a\r\nb\r\n");

  struct Case {
    std::string bytes;
    std::vector<std::string> lines;
  } cases[] = {
      {"x\r\ny", {"x", "y"}}, {"x\r\n\x1Ay\r\n", {"x"}}, {"x\ry\n\r\nz\r", {"x", "y\n", "z"}}, {"\r\n", {""}}, {"", {}},
  };
  for (const Case& c : cases) {
    dir.put("in.txt", c.bytes);
    LibClearError();
    SsLstLoadLines(s, dir.ansi("in.txt"));
    EXPECT_EQ(LibGetError(), 0);
    EXPECT_EQ(WalkSs(s), c.lines) << c.bytes;
  }
  SsLstLoadLines(s, dir.ansi("missing.txt"));
  EXPECT_EQ(LibGetError(), kContFile);
  // A missing file fails but still empties the list.
  EXPECT_EQ(SsLstCount(s), 0);
  SsLstFree(s);
}

TEST(ContLists, FolderListings) {
  TempFolder dir;
  for (const char* name : {"a.txt", "B.TXT", "noext", ".hidden", "c.log"}) dir.put(name, "x");
  std::filesystem::create_directory(dir.path() / "sub.txt");
  auto sorted = [](ContHandle list) {
    std::vector<std::string> v = WalkSs(list);
    std::sort(v.begin(), v.end());
    return v;
  };
  ContHandle s = SsLstNew();
  SsLstFileNames(s, dir.ansi(), "*.txt");  // case ignored; folders and hidden files never listed
  EXPECT_EQ(sorted(s), (std::vector<std::string>{"B.TXT", "a.txt"}));
  SsLstFileNames(s, dir.ansi() + "\\\\", "*.*");  // "*.*" also takes names without a dot
  EXPECT_EQ(sorted(s), (std::vector<std::string>{"B.TXT", "a.txt", "c.log", "noext"}));
  // ? matches one character, and the match ignores case.
  SsLstFileNames(s, dir.ansi(), "?.LOG");
  EXPECT_EQ(sorted(s), (std::vector<std::string>{"c.log"}));
  // A single trailing separator is also accepted, and FilePaths gives the full path.
  SsLstFilePaths(s, dir.ansi() + "\\", "noext");
  EXPECT_EQ(sorted(s), (std::vector<std::string>{dir.ansi("noext")}));
  LibClearError();
  SsLstFileNames(s, dir.ansi("nowhere"), "*");
  // A missing folder, or a wildcard in the folder part, gives an empty list and no error.
  SsLstFileNames(s, dir.ansi("*"), "*");
  EXPECT_EQ(SsLstCount(s), 0);
  EXPECT_EQ(LibGetError(), 0);
  SsLstFree(s);
}

}  // namespace
