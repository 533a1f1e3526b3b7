// The containers' sort: quicksort with a median of three, pending ranges on
// the work stack instead of recursion. When the work stack cannot take a
// range (no memory for a block), that range is heap-sorted in place at once,
// so the sort always sorts, whatever the memory.
//
// The order is an object with Before(x, y) (x orders before y) and After(x, y)
// (x orders after y); ContCompareOrder makes one from a three-way compare.
// Inside the library only.
#pragma once

#include <cstdint>
#include <utility>

#include "foundation/cont_core.h"

// The order of a three-way compare: negative, 0 or positive as x orders
// before, with or after y. Each test is one call of the compare.
template <class Cmp>
struct ContCompareOrder {
  Cmp cmp;
  template <class T>
  bool Before(const T& x, const T& y) const {
    return cmp(x, y) < 0;
  }
  template <class T>
  bool After(const T& x, const T& y) const {
    return cmp(x, y) > 0;
  }
};

namespace cont_sort_detail {

template <class T, class Order>
void SiftDown(T* a, std::int32_t root, std::int32_t n, const Order& order) {
  for (;;) {
    std::int32_t child = 2 * root + 1;
    if (child >= n) return;
    if (child + 1 < n && order.Before(a[child], a[child + 1])) ++child;
    if (!order.Before(a[root], a[child])) return;
    std::swap(a[root], a[child]);
    root = child;
  }
}

// Needs no memory, and ends whatever the callback answers.
template <class T, class Order>
void HeapSort(T* a, std::int32_t n, const Order& order) {
  for (std::int32_t i = n / 2 - 1; i >= 0; --i) SiftDown(a, i, n, order);
  for (std::int32_t end = n - 1; end > 0; --end) {
    std::swap(a[0], a[end]);
    SiftDown(a, 0, end, order);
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

template <class T, class Order>
void ContQuickSort(T* a, std::int32_t count, const Order& order) {
  using namespace cont_sort_detail;
  if (count < 2) return;
  WorkStack stack;
  auto pending = [&](std::int32_t lo, std::int32_t hi) {
    if (!PushRange(stack, lo, hi)) HeapSort(a + lo, hi - lo + 1, order);
  };
  pending(0, count - 1);
  while (WorkStackCount(stack) > 0) {
    std::int32_t hi = WorkStackPop(stack);
    std::int32_t lo = WorkStackPop(stack);
    std::int32_t mid = lo + (hi - lo) / 2;
    if (order.After(a[lo], a[mid])) std::swap(a[lo], a[mid]);
    if (order.After(a[lo], a[hi])) std::swap(a[lo], a[hi]);
    if (order.After(a[mid], a[hi])) std::swap(a[mid], a[hi]);
    const T pivot = a[mid];
    std::int32_t i = lo, j = hi;
    while (j >= i) {
      while (order.Before(a[i], pivot) && i < hi) ++i;
      while (order.After(a[j], pivot) && j > lo) --j;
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
