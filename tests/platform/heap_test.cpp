#include "platform/heap.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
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

namespace {

// The VmFlags of the mapping holding `at` ("" when none does).
std::string MappingFlags(std::uintptr_t at) {
  std::ifstream smaps("/proc/self/smaps");
  std::string line;
  bool inside = false;
  while (std::getline(smaps, line)) {
    unsigned long lo = 0, hi = 0;
    // A mapping's first line starts with its range; its fields' lines with a name.
    if (std::sscanf(line.c_str(), "%lx-%lx ", &lo, &hi) == 2 && line.find('-') < line.find(' ')) {
      inside = at >= lo && at < hi;
    } else if (inside && line.rfind("VmFlags:", 0) == 0) {
      return line;
    }
  }
  return "";
}

bool LargePagesAdvised(std::uintptr_t at) { return MappingFlags(at).find(" hg") != std::string::npos; }

}  // namespace

// The heap is advised as it grows, also after a trim lowered its end (the
// heap is grown by hand here, as the allocator grows it).
TEST(Heap, LargePagesFollowTheHeapsGrowth) {
  void* probe = mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(probe, MAP_FAILED);
  const bool supported = madvise(probe, 4096, MADV_HUGEPAGE) == 0;
  munmap(probe, 4096);
  if (!supported) GTEST_SKIP() << "no large pages on this system";

  PLT_HeapUseLargePages();
  constexpr std::intptr_t kGrowth = std::intptr_t{8} << 20;
  for (int round = 0; round < 2; ++round) {
    const auto old_end = reinterpret_cast<std::uintptr_t>(sbrk(0));
    ASSERT_NE(sbrk(kGrowth), reinterpret_cast<void*>(-1));
    const std::uintptr_t grown = old_end + (kGrowth / 2);
    EXPECT_FALSE(LargePagesAdvised(grown)) << round;
    PLT_HeapAdviseGrowth();
    EXPECT_TRUE(LargePagesAdvised(grown)) << round << ": " << MappingFlags(grown);
    // Given back only while it is still the heap's top (the allocator may
    // have grown the heap above it meanwhile).
    if (reinterpret_cast<std::uintptr_t>(sbrk(0)) != old_end + kGrowth) break;
    ASSERT_NE(sbrk(-kGrowth), reinterpret_cast<void*>(-1));
    PLT_HeapAdviseGrowth();  // follows the end down
  }
}
