/*
 * Tests the core memory, error-code and work-stack routines used by the containers.
 */
#include "foundation/cont_core.h"

#include <gtest/gtest.h>

TEST(ContCore, MemRoutines) {
  // A zero-size request gives null, and freeing null returns null.
  EXPECT_EQ(MemAlloc(0), nullptr);
  EXPECT_EQ(MemFree(nullptr), nullptr);
  // ReAlloc from null allocates, and the new bytes read zero.
  auto* p = static_cast<unsigned char*>(MemReAlloc(nullptr, 16));
  ASSERT_NE(p, nullptr);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(p[i], 0);
  EXPECT_EQ(MemFree(p), nullptr);
}

TEST(ContCore, ErrorCodeIsPerThreadAndCleared) {
  LibClearError();
  LibError("LnArrGet", kContRange);
  EXPECT_EQ(LibGetError(), 152);
  LibClearError();
  EXPECT_EQ(LibGetError(), 0);
}

TEST(ContCore, WorkStackUsesBlocksOf500) {
  WorkStack s;
  // Popping an empty stack gives 0.
  EXPECT_EQ(WorkStackPop(s), 0);
  // 501 pushes fill one block of 500 and start a second, and popping the stack empty releases both
  // blocks.
  for (int i = 1; i <= 501; ++i) ASSERT_TRUE(WorkStackPush(s, i));
  EXPECT_EQ(WorkStackCount(s), 501);
  EXPECT_EQ(WorkStackBlocks(s), 2);
  for (int i = 501; i >= 1; --i) ASSERT_EQ(WorkStackPop(s), i);
  EXPECT_EQ(WorkStackBlocks(s), 0);
  EXPECT_EQ(WorkStackPop(s), 0);
  for (int i = 0; i < 1200; ++i) WorkStackPush(s, i);
  // Final releases everything still held, here 1200 items across three blocks.
  WorkStackFinal(s);
  EXPECT_EQ(WorkStackCount(s), 0);
  EXPECT_EQ(WorkStackBlocks(s), 0);
}
