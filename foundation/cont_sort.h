// The containers' sort: quicksort with a median of three, pending ranges on
// the work stack instead of recursion. When the work stack cannot take a
// range (no memory for a block), that range is heap-sorted in place at once,
// so the sort always sorts, whatever the memory.
//
// `cmp(x, y)` is negative, 0 or positive as x orders before, with or after y.
// Inside the library only.
#pragma once

#include <cstdint>
#include <utility>

#include "foundation/cont_core.h"

namespace cont_sort_detail {

template <class T, class Cmp>
void SiftDown(T* a, std::int32_t root, std::int32_t n, Cmp& cmp) {
  for (;;) {
    std::int32_t child = 2 * root + 1;
    if (child >= n) return;
    if (child + 1 < n && cmp(a[child], a[child + 1]) < 0) ++child;
    if (cmp(a[root], a[child]) >= 0) return;
    std::swap(a[root], a[child]);
    root = child;
  }
}

// Needs no memory, and ends whatever the callback answers.
template <class T, class Cmp>
void HeapSort(T* a, std::int32_t n, Cmp& cmp) {
  for (std::int32_t i = n / 2 - 1; i >= 0; --i) SiftDown(a, i, n, cmp);
  for (std::int32_t end = n - 1; end > 0; --end) {
    std::swap(a[0], a[end]);
    SiftDown(a, 0, end, cmp);
  }
}

// Pushes a range, or nothing when the stack cannot take both bounds.
inline bool PushRange(WorkStack& stack, std::int32_t lo, std::int32_t hi) {
  if (!WorkStackPush(stack, lo)) return false;
  if (WorkStackPush(stack, hi)) return true;
  WorkStackPop(stack);
  return false;
}

}  // namespace cont_sort_detail

template <class T, class Cmp>
void ContQuickSort(T* a, std::int32_t count, Cmp cmp) {
  using namespace cont_sort_detail;
  if (count < 2) return;
  WorkStack stack;
  auto pending = [&](std::int32_t lo, std::int32_t hi) {
    if (!PushRange(stack, lo, hi)) HeapSort(a + lo, hi - lo + 1, cmp);
  };
  pending(0, count - 1);
  while (WorkStackCount(stack) > 0) {
    std::int32_t hi = WorkStackPop(stack);
    std::int32_t lo = WorkStackPop(stack);
    std::int32_t mid = lo + (hi - lo) / 2;
    if (cmp(a[lo], a[mid]) > 0) std::swap(a[lo], a[mid]);
    if (cmp(a[lo], a[hi]) > 0) std::swap(a[lo], a[hi]);
    if (cmp(a[mid], a[hi]) > 0) std::swap(a[mid], a[hi]);
    const T pivot = a[mid];
    std::int32_t i = lo, j = hi;
    while (j >= i) {
      while (cmp(a[i], pivot) < 0 && i < hi) ++i;
      while (cmp(a[j], pivot) > 0 && j > lo) --j;
      if (j >= i) {
        std::swap(a[i], a[j]);
        ++i;
        --j;
      }
    }
    if (j > lo) pending(lo, j);
    if (hi > i) pending(i, hi);
  }
  WorkStackFinal(stack);
}
