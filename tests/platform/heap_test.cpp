#include "platform/heap.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

TEST(Heap, ZeroFilledAndResizeZeroesGrowth) {
  EXPECT_EQ(PLT_HeapAlloc(0), nullptr);
  auto* p = static_cast<unsigned char*>(PLT_HeapAlloc(8));
  ASSERT_NE(p, nullptr);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(p[i], 0);
  std::memset(p, 0xAB, 8);
  p = static_cast<unsigned char*>(PLT_HeapReAlloc(p, 4096));
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(PLT_HeapSize(p), 4096u);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(p[i], 0xAB);
  for (int i = 8; i < 4096; ++i) ASSERT_EQ(p[i], 0) << i;
  PLT_HeapFree(p);
  PLT_HeapFree(nullptr);
}

TEST(Heap, InjectedFailureKeepsTheOldBlock) {
  auto* p = static_cast<char*>(PLT_HeapAlloc(4));
  p[0] = 'x';
  PLT_HeapFailAfter(1);
  EXPECT_EQ(PLT_HeapReAlloc(p, 100), nullptr);
  EXPECT_EQ(p[0], 'x');
  EXPECT_EQ(PLT_HeapSize(p), 4u);
  PLT_HeapFailAfter(2);
  void* q = PLT_HeapAlloc(1);
  EXPECT_NE(q, nullptr);
  EXPECT_EQ(PLT_HeapAlloc(1), nullptr);
  void* r = PLT_HeapAlloc(1);  // the seam is spent
  EXPECT_NE(r, nullptr);
  PLT_HeapFree(r);
  PLT_HeapFree(q);
  PLT_HeapFree(p);
}

// Small blocks freed below a live one stay with the allocator for good; a
// trim gives their pages back to the system (under a sanitizer its shadow
// of them, an eighth, stays).
TEST(Heap, TrimGivesFreedSmallBlocksBack) {
  const std::size_t before = PLT_ResidentBytes();
  ASSERT_GT(before, 0u);
  std::vector<void*> blocks(100000);
  for (void*& b : blocks) {
    b = std::malloc(1000);
    std::memset(b, 1, 1000);
  }
  void* live = std::malloc(1000);  // above them: the heap's top cannot shrink
  EXPECT_GT(PLT_ResidentBytes(), before + (64u << 20));
  for (void* b : blocks) std::free(b);
  PLT_HeapTrim();
  EXPECT_LT(PLT_ResidentBytes(), before + (24u << 20));
  std::free(live);
}
