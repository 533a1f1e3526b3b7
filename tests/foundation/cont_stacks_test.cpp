/*
 * Exercises the stack and queue containers through their public calls: push, pop, peek, count,
 * clear and free for plain numbers, wide numbers and byte texts. Items are kept in blocks of 500;
 * a block is taken when the first item that needs it arrives, and it is released by the pop that
 * empties it, which ContStkQueBlocks lets the tests watch. Failures go through one shared
 * last-error value, so each check clears or preloads it first, and PLT_HeapFailAfter makes a
 * chosen allocation fail.
 */
#include "foundation/cont_stacks.h"

#include <gtest/gtest.h>

#include <cfloat>

#include "foundation/cont_arrays.h"
#include "platform/heap.h"

namespace {

TEST(ContStacks, StackBlocksOf500) {
  ContHandle s = LnStkNew();
  // Preloading an error shows that popping or peeking an empty stack returns 0 and leaves the
  // error as it was.
  LibError("x", kContRange);
  EXPECT_EQ(LnStkPop(s), 0);
  EXPECT_EQ(LnStkPeek(s), 0);
  EXPECT_EQ(LibGetError(), kContRange);  // empty is no failure
  EXPECT_EQ(ContStkQueBlocks(s), 0);
  for (int i = 1; i <= 500; ++i) LnStkPush(s, i);
  EXPECT_EQ(ContStkQueBlocks(s), 1);
  // Item 501 does not fit the first 500-item block, so a second block is taken.
  LnStkPush(s, 501);
  EXPECT_EQ(ContStkQueBlocks(s), 2);
  EXPECT_EQ(LnStkCount(s), 501);
  EXPECT_EQ(LnStkPeek(s), 501);
  EXPECT_EQ(LnStkPop(s), 501);
  EXPECT_EQ(ContStkQueBlocks(s), 1);  // the item that empties a block releases it
  for (int i = 500; i >= 1; --i) ASSERT_EQ(LnStkPop(s), i);
  EXPECT_EQ(ContStkQueBlocks(s), 0);
  EXPECT_EQ(LnStkCount(s), 0);
  // 1200 items span three blocks (500, 500 and 200), and Clear must release all of them.
  for (int i = 0; i < 1200; ++i) LnStkPush(s, i);
  LnStkClear(s);
  EXPECT_EQ(ContStkQueBlocks(s), 0);
  EXPECT_EQ(LnStkCount(s), 0);
  LnStkPush(s, 7);
  EXPECT_EQ(LnStkPop(s), 7);
  EXPECT_EQ(LnStkFree(s), 0u);
}

TEST(ContStacks, QueueBlocksOf500) {
  ContHandle q = LnQueNew();
  for (int i = 1; i <= 3; ++i) LnQueAdd(q, i);
  EXPECT_EQ(LnQuePeek(q), 1);
  for (int i = 1; i <= 3; ++i) ASSERT_EQ(LnQuePop(q), i);
  EXPECT_EQ(ContStkQueBlocks(q), 0);  // a block goes with its last written item
  LnQueAdd(q, 9);
  EXPECT_EQ(ContStkQueBlocks(q), 1);
  EXPECT_EQ(LnQuePop(q), 9);
  for (int i = 1; i <= 501; ++i) LnQueAdd(q, i);
  EXPECT_EQ(ContStkQueBlocks(q), 2);
  for (int i = 1; i <= 500; ++i) ASSERT_EQ(LnQuePop(q), i);
  EXPECT_EQ(ContStkQueBlocks(q), 1);
  EXPECT_EQ(LnQuePop(q), 501);
  EXPECT_EQ(ContStkQueBlocks(q), 0);
  EXPECT_EQ(LnQuePop(q), 0);
  // Items added while older blocks drain keep their order.
  for (int i = 0; i < 2000; ++i) {
    LnQueAdd(q, i);
    if (i % 3 == 0) {
      // Pops happen at i = 0, 3, 6 and so on, so the k-th pop comes at i = 3k and returns item k,
      // which is i / 3; 667 such pops leave 1333 items.
      ASSERT_EQ(LnQuePop(q), i / 3);
    }
  }
  EXPECT_EQ(LnQueCount(q), 2000 - 667);
  LnQueFree(q);
}

TEST(ContStacks, WideNumbersAndTexts) {
  // Going by the values pushed, the Ex containers hold long double values and the Qd ones hold
  // 64-bit integers.
  ContHandle x = ExStkNew(), xq = ExQueNew(), d = QdStkNew(), dq = QdQueNew();
  const long double tiny = LDBL_MIN / 3;  // needs all 80 bits
  ExStkPush(x, tiny);
  ExQueAdd(xq, -tiny);
  QdStkPush(d, INT64_MIN);
  QdQueAdd(dq, INT64_MAX);
  EXPECT_EQ(ExStkPop(x), tiny);
  EXPECT_EQ(ExQuePeek(xq), -tiny);
  EXPECT_EQ(QdStkPop(d), INT64_MIN);
  EXPECT_EQ(QdQuePop(dq), INT64_MAX);
  // The Ex stack is empty again, so Pop returns 0.
  EXPECT_EQ(ExStkPop(x), 0.0L);

  ContHandle s = SsStkNew(), sq = SsQueNew();
  SsStkPush(s, "");
  SsStkPush(s, std::string(100, 'x'));
  // The embedded zero byte must not cut the text short; its length stays 3.
  SsStkPush(s, std::string("a\0b", 3));
  EXPECT_EQ(SsStkPop(s), std::string("a\0b", 3));
  EXPECT_EQ(SsStkPeek(s), std::string(100, 'x'));
  EXPECT_EQ(SsStkPop(s), std::string(100, 'x'));
  EXPECT_EQ(SsStkCount(s), 1);
  EXPECT_EQ(SsStkPop(s), "");  // a stored empty text; only Count told
  EXPECT_EQ(SsStkCount(s), 0);
  for (int i = 0; i < 600; ++i) SsQueAdd(sq, std::string(static_cast<std::size_t>(i % 40), 'q'));
  EXPECT_EQ(SsQuePop(sq), "");
  EXPECT_EQ(SsQuePop(sq), "q");
  // Freeing a container with texts in it releases them (the leak check sees it).
  SsQueFree(sq);
  SsStkPush(s, std::string(50, 'y'));
  SsStkFree(s);
  ExStkFree(x);
  ExQueFree(xq);
  QdStkFree(d);
  QdQueFree(dq);
}

TEST(ContStacks, HandlesAndMemory) {
  LibClearError();
  EXPECT_EQ(LnStkFree(0), 0u);
  EXPECT_EQ(LibGetError(), 0);
  EXPECT_EQ(LnStkCount(0), 0);
  EXPECT_EQ(LibGetError(), kContBadHandle);
  // A QdStk shares its magic with an ExArr: each passes the other's validate
  // test, and nothing more.
  ContHandle arr = ExArrNew();
  EXPECT_EQ(QdStkValidate(arr), kQdStkMagic);
  LibClearError();
  QdStkPush(arr, 1);
  EXPECT_EQ(LibGetError(), kContBadHandle);
  LibClearError();
  EXPECT_EQ(QdStkFree(arr), 0u);
  EXPECT_EQ(LibGetError(), kContBadHandle);
  EXPECT_EQ(ExArrValidate(arr), kQdStkMagic);
  ExArrFree(arr);
  ContHandle q = LnQueNew();
  LibClearError();
  EXPECT_EQ(LnStkPop(q), 0);
  EXPECT_EQ(LibGetError(), kContBadHandle);

  ContHandle s = LnStkNew();
  for (int i = 0; i < 500; ++i) LnStkPush(s, i);
  // The next allocation fails, so the push that needs a second block is refused and the stack
  // keeps its 500 items with 499 on top.
  PLT_HeapFailAfter(1);
  LnStkPush(s, 500);  // needs a second block
  EXPECT_EQ(LibGetError(), kContNoMemory);
  EXPECT_EQ(LnStkCount(s), 500);
  EXPECT_EQ(LnStkPeek(s), 499);
  PLT_HeapFailAfter(1);
  // The queue is empty, so this add needs a fresh block; when that allocation fails, nothing is
  // added.
  LnQueAdd(q, 1);
  EXPECT_EQ(LnQueCount(q), 0);
  ContHandle t = SsQueNew();
  SsQueAdd(t, "a");
  PLT_HeapFailAfter(1);
  SsQueAdd(t, std::string(100, 'b'));  // the text's buffer
  EXPECT_EQ(LibGetError(), kContNoMemory);
  EXPECT_EQ(SsQueCount(t), 1);
  PLT_HeapFailAfter(1);
  EXPECT_EQ(SsStkNew(), 0u);
  EXPECT_EQ(LibGetError(), kContNoMemory);
  // 0 switches the forced failure off before the frees.
  PLT_HeapFailAfter(0);
  LnStkFree(s);
  LnQueFree(q);
  SsQueFree(t);
}

}  // namespace
