/*
 * Implements the LnArr, QdArr and ExArr families, arrays of 32-bit, 64-bit and extended numbers,
 * from one class template NumArr. Its element type picks, through Traits, the handle magic, the
 * store-image item type and the growth step. Each array is an ArrBlock reached through a handle,
 * and every exported function is a one-line wrapper that passes its own name as the operation
 * reported with any error. Checked operations go through Check and report a bad handle, while the
 * stack, queue and deque peeks and pops use Peek and raise nothing. Positions are 1-based outside
 * and 0-based in the data block. Searches and sorted inserts expect the array already sorted in
 * the same order, numeric or, for the LnArr Fn calls, the caller's callback.
 */
#include "foundation/cont_arrays.h"

#include <cmath>
#include <cstring>
#include <type_traits>

#include "foundation/cont_item_internal.h"
#include "foundation/cont_sort_internal.h"

namespace {

// An array block: `count` items in a data block of `capacity` slots (no
// block when the capacity is 0). Slots above the count hold no item.
template <class T>
struct ArrBlock {
  // Items in use, at positions 1..count; never above capacity.
  std::int32_t count;
  // Slots allocated. Grow raises it ahead of the count, while Resize sets both to the same value.
  std::int32_t capacity;
  // Freed by Free and ClearBlock, and reallocated by Resize and Grow.
  T* data;
};

template <class T>
struct Traits;

template <>
struct Traits<std::int32_t> {
  static constexpr std::uint32_t kMagic = kLnArrMagic;
  using Item = ContLnItem;  // an item's bytes in the store image
  // Added on each growth on top of half the capacity; from capacity 0 it is the first capacity, 4
  // slots here.
  static constexpr std::uint32_t kGrowBy = 4;
};

template <>
struct Traits<std::int64_t> {
  static constexpr std::uint32_t kMagic = kQdArrMagic;
  using Item = ContQdItem;
  // The growth step is 2 slots for 64-bit and extended arrays.
  static constexpr std::uint32_t kGrowBy = 2;
};

template <>
struct Traits<long double> {
  static constexpr std::uint32_t kMagic = kExArrMagic;
  using Item = ContExItem;
  static constexpr std::uint32_t kGrowBy = 2;
};

// Numeric order; for extended values NaN orders after every number, and two
// NaN values are equal, so the sort and the searches see a total order.
template <class T>
int NumCompare(T x, T y) {
  // The NaN branch exists only for floating types; if constexpr removes it for integers.
  if constexpr (std::is_floating_point_v<T>) {
    bool nx = std::isnan(x), ny = std::isnan(y);
    // nx - ny gives 1 when only x is NaN, -1 when only y is, and 0 when both are.
    if (nx || ny) return nx - ny;
  }
  // Example: x 3 and y 5 give 0 - 1 = -1; equal values give 0.
  return (x > y) - (x < y);
}

// The numeric order as the sort asks for it, inlined into it.
template <class T>
struct NumOrder {
  int operator()(T x, T y) const { return NumCompare(x, y); }
  bool Before(T x, T y) const {
    // Integers compare with < directly; floats go through NumCompare so NaN sorts after every
    // number.
    if constexpr (std::is_floating_point_v<T>) return NumCompare(x, y) < 0;
    return x < y;
  }
  bool After(T x, T y) const {
    if constexpr (std::is_floating_point_v<T>) return NumCompare(x, y) > 0;
    return x > y;
  }
};

template <class T>
class NumArr {
 public:
  using Block = ArrBlock<T>;
  using Item = typename Traits<T>::Item;
  static constexpr std::uint32_t kMagic = Traits<T>::kMagic;
  // The byte size in the system's layout must fit in 31 bits.
  static constexpr std::uint32_t kMaxItems = 2147483647u / Item::kWidth;

  // Check reports a bad handle or wrong magic under op; Peek returns null and reports nothing.
  static Block* Check(ContHandle h, std::string_view op) { return ContCheck<Block>(h, kMagic, op); }
  static Block* Peek(ContHandle h) { return PLT_HandleGetT<Block>(h, kMagic); }

  static ContHandle New(std::string_view op) { return ContNew<Block>(kMagic, op); }

  static ContHandle Free(ContHandle h, std::string_view op) {
    // The release callback frees the data block along with the array.
    return ContRelease<Block>(h, kMagic, op, [](Block* b) { MemFree(b->data); });
  }

  static void ClearBlock(Block* b) {
    // Count and capacity go to 0, and data takes what MemFree returns.
    b->data = static_cast<T*>(MemFree(b->data));
    b->count = 0;
    b->capacity = 0;
  }

  // Exactly n slots, all items; false (158, nothing changed) without memory.
  static bool Resize(Block* b, std::int32_t n, std::string_view op) {
    if (n == 0) {
      ClearBlock(b);
      return true;
    }
    // The block is reallocated to exactly n slots; on failure data, count and capacity stay as
    // they were.
    void* data = MemReAlloc(b->data, static_cast<std::size_t>(n) * sizeof(T));
    if (!data) {
      LibError(op, kContNoMemory);
      return false;
    }
    b->data = static_cast<T*>(data);
    // Slots between the old count and the old capacity may hold old items.
    std::int32_t stale_end = b->capacity < n ? b->capacity : n;
    // Example: count 2, capacity 6 and n 4 zero the 0-based slots 2 and 3, so they read as 0 once
    // they become items.
    for (std::int32_t i = b->count; i < stale_end; ++i) b->data[i] = T{};
    // Whether the array grows or shrinks, every slot becomes an item.
    b->count = n;
    b->capacity = n;
    return true;
  }

  static bool Grow(Block* b, std::string_view op) {
    std::uint32_t cap = static_cast<std::uint32_t>(b->capacity);
    // Example: capacity 10 with a growth step of 2 gives 10 + 5 + 2 = 17; capacity 0 gives just
    // the step.
    std::uint32_t grown = cap + cap / 2 + Traits<T>::kGrowBy;
    // grown < cap catches 32-bit wraparound, and the kMaxItems limit keeps the byte size in 31
    // bits.
    if (grown < cap || grown > kMaxItems) {
      LibError(op, kContNoMemory);
      return false;
    }
    void* data = MemReAlloc(b->data, static_cast<std::size_t>(grown) * sizeof(T));
    if (!data) {
      LibError(op, kContNoMemory);
      return false;
    }
    b->data = static_cast<T*>(data);
    // Only the capacity changes; raising the count is left to the caller.
    b->capacity = static_cast<std::int32_t>(grown);
    return true;
  }

  static void Clear(ContHandle h, std::string_view op) {
    if (Block* b = Check(h, op)) ClearBlock(b);
  }

  static std::int32_t Count(ContHandle h, std::string_view op) {
    Block* b = Check(h, op);
    return b ? b->count : 0;
  }

  static void ReDim(ContHandle h, std::int32_t n, std::string_view op) {
    Block* b = Check(h, op);
    if (!b) return;
    // A negative count, or one above kMaxItems, gives kContBadArg and leaves the array unchanged.
    if (n < 0 || static_cast<std::uint32_t>(n) > kMaxItems) {
      LibError(op, kContBadArg);
      return;
    }
    Resize(b, n, op);
  }

  static bool InRange(const Block* b, std::int32_t p) { return p >= 1 && p <= b->count; }

  static T Get(ContHandle h, std::int32_t p, std::string_view op) {
    Block* b = Check(h, op);
    // Returns T{} (0) on a bad handle or position, with the code set.
    if (!b) return T{};
    if (!InRange(b, p)) {
      LibError(op, kContRange);
      return T{};
    }
    return b->data[p - 1];
  }

  static void Set(ContHandle h, std::int32_t p, T value, std::string_view op) {
    Block* b = Check(h, op);
    if (!b) return;
    if (!InRange(b, p)) {
      LibError(op, kContRange);
      return;
    }
    b->data[p - 1] = value;
  }

  static void SetGrow(ContHandle h, std::int32_t p, T value, std::string_view op) {
    Block* b = Check(h, op);
    if (!b) return;
    if (p < 1) {
      LibError(op, kContRange);
      return;
    }
    // A position past the count first grows the array to exactly p items, the new ones 0, and then
    // writes.
    if (p > b->count) {
      if (static_cast<std::uint32_t>(p) > kMaxItems) {
        LibError(op, kContBadArg);
        return;
      }
      if (!Resize(b, p, op)) return;
    }
    b->data[p - 1] = value;
  }

  static void InsAt(Block* b, std::int32_t p, T value, std::string_view op) {
    // A full block grows first; if growth fails nothing is inserted and the code is left set.
    if (b->count >= b->capacity && !Grow(b, op)) return;
    // Requires 1 <= p <= count + 1. Example: count 3 and p 2 move the items at 0-based 1 and 2 up
    // to 2 and 3; p = count + 1 moves nothing.
    std::memmove(b->data + p, b->data + p - 1, static_cast<std::size_t>(b->count - p + 1) * sizeof(T));
    b->data[p - 1] = value;
    ++b->count;
  }

  static void Add(ContHandle h, T value, std::string_view op) {
    // Appending is InsAt at count + 1, so beyond any growth it costs a single write.
    if (Block* b = Check(h, op)) InsAt(b, b->count + 1, value, op);
  }

  static void Ins(ContHandle h, std::int32_t p, T value, std::string_view op) {
    Block* b = Check(h, op);
    if (!b) return;
    if (p < 1 || p > b->count + 1) {
      LibError(op, kContRange);
      return;
    }
    InsAt(b, p, value, op);
  }

  static void DelAt(Block* b, std::int32_t p) {
    // Example: count 5 and p 2 move the three items after it down one; the capacity keeps its
    // size.
    std::memmove(b->data + p - 1, b->data + p, static_cast<std::size_t>(b->count - p) * sizeof(T));
    --b->count;
  }

  static void Del(ContHandle h, std::int32_t p, std::string_view op) {
    Block* b = Check(h, op);
    if (!b) return;
    if (!InRange(b, p)) {
      LibError(op, kContRange);
      return;
    }
    DelAt(b, p);
  }

  static void Swap(ContHandle h, std::int32_t p1, std::int32_t p2, std::string_view op) {
    Block* b = Check(h, op);
    if (!b) return;
    if (!InRange(b, p1) || !InRange(b, p2)) {
      LibError(op, kContRange);
      return;
    }
    std::swap(b->data[p1 - 1], b->data[p2 - 1]);
  }

  static void Reverse(ContHandle h, std::string_view op) {
    Block* b = Check(h, op);
    if (!b) return;
    // Swaps from both ends towards the middle; an odd count leaves the middle item in place.
    for (std::int32_t i = 0, j = b->count - 1; j > i; ++i, --j) std::swap(b->data[i], b->data[j]);
  }

  template <class Order>
  static void SortBlock(Block* b, const Order& order) {
    // The order gives the three-way result through operator() and its two tests through Before and
    // After.
    ContQuickSort(b->data, b->count, order);
  }

  // Keeps the first of each run of items that cmp calls equal to their
  // neighbour before them (as deleting the later of each equal pair from
  // the end would, in one pass). The capacity stays.
  template <class Cmp>
  static void UniqueBlock(Block* b, Cmp cmp) {
    // Fewer than two items are already unique. Example: sorted 1 1 2 2 2 3 keeps 1, 2 and 3 at the
    // front and sets the count to 3.
    if (b->count < 2) return;
    T previous = b->data[0];
    std::int32_t kept = 1;
    for (std::int32_t k = 1; k < b->count; ++k) {
      T item = b->data[k];
      // Each item is compared with the one just before it in the original order, not with the last
      // kept one; for an equality-style compare this removes the same runs.
      if (cmp(item, previous) != 0) b->data[kept++] = item;
      previous = item;
    }
    b->count = kept;
  }

  // The 0-based index of an item that cmp(key, item) calls equal, with
  // `found`; otherwise the index of the first greater item.
  template <class Cmp>
  static std::int32_t Search(const Block* b, Cmp key_cmp, bool& found) {
    // Example: items 10 20 30 and key 25. Mid 1 (20) gives c > 0, so lo becomes 2; mid 2 (30)
    // gives c < 0, so hi becomes 1; returns 2, the index of 30.
    std::int32_t lo = 0, hi = b->count - 1;
    while (lo <= hi) {
      std::int32_t mid = lo + (hi - lo) / 2;
      // key_cmp puts the key first, so c > 0 means the key lies after this item.
      int c = key_cmp(b->data[mid]);
      if (c > 0) {
        lo = mid + 1;
      } else if (c < 0) {
        hi = mid - 1;
      } else {
        found = true;
        // With duplicates, this is whichever equal item the halving lands on, not necessarily the
        // first.
        return mid;
      }
    }
    found = false;
    return lo;
  }

  static void Sort(ContHandle h, std::string_view op) {
    if (Block* b = Check(h, op)) SortBlock(b, NumOrder<T>{});
  }

  static void Unique(ContHandle h, std::string_view op) {
    Block* b = Check(h, op);
    if (!b) return;
    // Sorting first puts equal items side by side, so one pass removes them all.
    SortBlock(b, NumOrder<T>{});
    UniqueBlock(b, NumOrder<T>{});
  }

  static std::int32_t BinSearch(ContHandle h, T key, std::string_view op) {
    Block* b = Check(h, op);
    if (!b) return 0;
    bool found;
    std::int32_t i = Search(b, [key](T item) { return NumCompare(key, item); }, found);
    // 1-based position, or 0 when no equal item exists.
    return found ? i + 1 : 0;
  }

  static void InsSorted(ContHandle h, T value, std::string_view op) {
    Block* b = Check(h, op);
    if (!b) return;
    bool found;
    std::int32_t i = Search(b, [value](T item) { return NumCompare(value, item); }, found);
    // When an equal item is found the value goes in just before it; otherwise it goes before the
    // first greater item, or at the end.
    InsAt(b, i + 1, value, op);
  }

  static ContHandle Clone(ContHandle h, std::string_view op) {
    Block* b = Check(h, op);
    if (!b) return 0;
    // The copy starts empty, so data needs copying only from a non-empty source.
    ContHandle copy = New(op);
    if (!copy) return 0;
    Block* c = Peek(copy);
    if (b->count > 0) {
      // On a failed resize the copy is released and Free's result is returned.
      if (!Resize(c, b->count, op)) return Free(copy, op);
      std::memcpy(c->data, b->data, static_cast<std::size_t>(b->count) * sizeof(T));
    }
    return copy;
  }

  static std::string Store(ContHandle h, std::string_view op) {
    Block* b = Check(h, op);
    if (!b) return {};
    // The image holds count items in order, each written by put as the store's Item type.
    return ContListImage<Item>(b->count, [b](auto put) {
      for (std::int32_t i = 0; i < b->count; ++i) put(b->data[i]);
    });
  }

  // False when the array could not take the image (the code is set).
  static bool RestoreBlock(Block* b, std::string_view image, std::string_view op) {
    // Integer division drops trailing bytes short of one item, so an image of 3 widths plus 1 byte
    // restores 3 items.
    std::size_t n = image.size() / Item::kWidth;
    if (n > kMaxItems) {
      LibError(op, kContBadArg);
      return false;
    }
    // Resize sets the count and zeroes old slots, and every item is then overwritten from the
    // image.
    if (!Resize(b, static_cast<std::int32_t>(n), op)) return false;
    for (std::size_t i = 0; i < n; ++i)
      b->data[i] = ContImageGetValue<T>(image.data() + i * Item::kWidth, Item::kWidth);
    return true;
  }

  static void Restore(ContHandle h, std::string_view image, std::string_view op) {
    if (Block* b = Check(h, op)) RestoreBlock(b, image, op);
  }

  static void FileStore(ContHandle h, std::string_view path, std::string_view op) {
    if (!Check(h, op)) return;
    // A write failure gives kContFile; Check has already reported any bad handle.
    if (!ContFileStoreImage(path, Store(h, op))) LibError(op, kContFile);
  }

  static void FileRestore(ContHandle h, std::string_view path, std::string_view op) {
    Block* b = Check(h, op);
    if (!b) return;
    std::string image;
    // A file that cannot be read and an image that cannot be restored are both reported as
    // kContFile.
    if (!ContFileReadImage(path, image) || !RestoreBlock(b, image, op)) LibError(op, kContFile);
  }

  // The views: nothing raised, 0 for a bad handle or an empty array.
  static T PeekAt(ContHandle h, bool last) {
    Block* b = Peek(h);
    // No error is raised: a bad handle or an empty array gives T{}.
    if (!b || b->count == 0) return T{};
    return b->data[last ? b->count - 1 : 0];
  }

  static T PopAt(ContHandle h, bool last) {
    Block* b = Peek(h);
    if (!b || b->count == 0) return T{};
    // Popping the last item only lowers the count; the capacity is kept.
    if (last) return b->data[--b->count];
    T value = b->data[0];
    // Popping the first item shifts every other item down one.
    DelAt(b, 1);
    return value;
  }
};

using Ln = NumArr<std::int32_t>;
using Qd = NumArr<std::int64_t>;
using Ex = NumArr<long double>;

// A compare callback with its user data, as the sort and searches call it.
struct FnCompare {
  // The caller's callback; the searches read a result above 0 as the first argument coming after
  // the second.
  ContCompareFn fn;
  // Passed unchanged as the third argument on every call.
  std::int32_t user_data;
  int operator()(std::int32_t x, std::int32_t y) const { return fn(x, y, user_data); }
};

Ln::Block* CheckWithFn(ContHandle h, ContCompareFn fn, std::string_view op) {
  Ln::Block* b = Ln::Check(h, op);
  if (b && !fn) {
    // A null callback gives kContNoCompare before any sort or search, so fn is never called while
    // null.
    LibError(op, kContNoCompare);
    return nullptr;
  }
  return b;
}

}  // namespace

// ---- LnArr ----

ContHandle LnArrNew() { return Ln::New("LnArrNew"); }
// Returns Free's result; LnArrFinal below discards it.
ContHandle LnArrFree(ContHandle h) { return Ln::Free(h, "LnArrFree"); }
void LnArrFinal(ContHandle h) { Ln::Free(h, "LnArrFinal"); }
std::uint32_t LnArrValidate(ContHandle h) { return ContValidate(h, kLnArrMagic); }
void LnArrClear(ContHandle h) { Ln::Clear(h, "LnArrClear"); }
std::int32_t LnArrCount(ContHandle h) { return Ln::Count(h, "LnArrCount"); }
void LnArrReDim(ContHandle h, std::int32_t n) { Ln::ReDim(h, n, "LnArrReDim"); }
std::int32_t LnArrGet(ContHandle h, std::int32_t p) { return Ln::Get(h, p, "LnArrGet"); }
void LnArrSet(ContHandle h, std::int32_t p, std::int32_t v) { Ln::Set(h, p, v, "LnArrSet"); }
void LnArrAdd(ContHandle h, std::int32_t v) { Ln::Add(h, v, "LnArrAdd"); }
void LnArrIns(ContHandle h, std::int32_t p, std::int32_t v) { Ln::Ins(h, p, v, "LnArrIns"); }
void LnArrDel(ContHandle h, std::int32_t p) { Ln::Del(h, p, "LnArrDel"); }
void LnArrSwap(ContHandle h, std::int32_t p1, std::int32_t p2) { Ln::Swap(h, p1, p2, "LnArrSwap"); }
void LnArrReverse(ContHandle h) { Ln::Reverse(h, "LnArrReverse"); }
void LnArrSort(ContHandle h) { Ln::Sort(h, "LnArrSort"); }
void LnArrUnique(ContHandle h) { Ln::Unique(h, "LnArrUnique"); }
std::int32_t LnArrBinSearch(ContHandle h, std::int32_t v) { return Ln::BinSearch(h, v, "LnArrBinSearch"); }
void LnArrInsSorted(ContHandle h, std::int32_t v) { Ln::InsSorted(h, v, "LnArrInsSorted"); }
ContHandle LnArrClone(ContHandle h) { return Ln::Clone(h, "LnArrClone"); }
std::string LnArrStore(ContHandle h) { return Ln::Store(h, "LnArrStore"); }
void LnArrRestore(ContHandle h, std::string_view image) { Ln::Restore(h, image, "LnArrRestore"); }
void LnArrFileStore(ContHandle h, std::string_view path) { Ln::FileStore(h, path, "LnArrFileStore"); }
void LnArrFileRestore(ContHandle h, std::string_view path) { Ln::FileRestore(h, path, "LnArrFileRestore"); }

void LnArrSortFn(ContHandle h, ContCompareFn fn, std::int32_t user_data) {
  // The callback is wrapped in ContCompareOrder, the form the sort takes.
  if (Ln::Block* b = CheckWithFn(h, fn, "LnArrSortFn"))
    Ln::SortBlock(b, ContCompareOrder<FnCompare>{FnCompare{fn, user_data}});
}

void LnArrUniqueFn(ContHandle h, ContCompareFn fn, std::int32_t user_data) {
  Ln::Block* b = CheckWithFn(h, fn, "LnArrUniqueFn");
  if (!b) return;
  Ln::SortBlock(b, ContCompareOrder<FnCompare>{FnCompare{fn, user_data}});
  // The raw callback serves as cmp here, so it must give 0 for items it counts equal.
  Ln::UniqueBlock(b, FnCompare{fn, user_data});
}

std::int32_t LnArrBinSearchFn(ContHandle h, std::int32_t key, ContCompareFn fn, std::int32_t user_data) {
  Ln::Block* b = CheckWithFn(h, fn, "LnArrBinSearchFn");
  if (!b) return 0;
  bool found;
  // The key goes to the callback first, matching Search's key-first rule.
  std::int32_t i = Ln::Search(b, [&](std::int32_t item) { return fn(key, item, user_data); }, found);
  return found ? i + 1 : 0;
}

void LnArrInsSortedFn(ContHandle h, std::int32_t value, ContCompareFn fn, std::int32_t user_data) {
  Ln::Block* b = CheckWithFn(h, fn, "LnArrInsSortedFn");
  if (!b) return;
  bool found;
  std::int32_t i = Ln::Search(b, [&](std::int32_t item) { return fn(value, item, user_data); }, found);
  // Search returns 0..count, so i + 1 is always a valid insertion position.
  Ln::InsAt(b, i + 1, value, "LnArrInsSortedFn");
}

// Stack: push appends, and peek and pop work at the last item.
void LnArrStkPush(ContHandle h, std::int32_t v) { Ln::Add(h, v, "LnArrStkPush"); }
std::int32_t LnArrStkPeek(ContHandle h) { return Ln::PeekAt(h, true); }
std::int32_t LnArrStkPop(ContHandle h) { return Ln::PopAt(h, true); }
// Queue: push appends, and peek and pop work at the first item, so each pop shifts the rest down.
void LnArrQuePush(ContHandle h, std::int32_t v) { Ln::Add(h, v, "LnArrQuePush"); }
std::int32_t LnArrQuePeek(ContHandle h) { return Ln::PeekAt(h, false); }
std::int32_t LnArrQuePop(ContHandle h) { return Ln::PopAt(h, false); }
// Pushing first inserts at position 1 and shifts every item up one.
void LnArrDqPushFirst(ContHandle h, std::int32_t v) { Ln::Ins(h, 1, v, "LnArrDqPushFirst"); }
void LnArrDqPushLast(ContHandle h, std::int32_t v) { Ln::Add(h, v, "LnArrDqPushLast"); }
std::int32_t LnArrDqPeekFirst(ContHandle h) { return Ln::PeekAt(h, false); }
std::int32_t LnArrDqPeekLast(ContHandle h) { return Ln::PeekAt(h, true); }
std::int32_t LnArrDqPopFirst(ContHandle h) { return Ln::PopAt(h, false); }
std::int32_t LnArrDqPopLast(ContHandle h) { return Ln::PopAt(h, true); }

// ---- QdArr ----

ContHandle QdArrNew() { return Qd::New("QdArrNew"); }
ContHandle QdArrFree(ContHandle h) { return Qd::Free(h, "QdArrFree"); }
std::uint32_t QdArrValidate(ContHandle h) { return ContValidate(h, kQdArrMagic); }
void QdArrClear(ContHandle h) { Qd::Clear(h, "QdArrClear"); }
std::int32_t QdArrCount(ContHandle h) { return Qd::Count(h, "QdArrCount"); }
void QdArrReDim(ContHandle h, std::int32_t n) { Qd::ReDim(h, n, "QdArrReDim"); }
std::int64_t QdArrGet(ContHandle h, std::int32_t p) { return Qd::Get(h, p, "QdArrGet"); }
void QdArrSet(ContHandle h, std::int32_t p, std::int64_t v) { Qd::Set(h, p, v, "QdArrSet"); }
// SetGrow writes past the end by first growing the array to that position.
void QdArrSetGrow(ContHandle h, std::int32_t p, std::int64_t v) { Qd::SetGrow(h, p, v, "QdArrSetGrow"); }
void QdArrAdd(ContHandle h, std::int64_t v) { Qd::Add(h, v, "QdArrAdd"); }
void QdArrIns(ContHandle h, std::int32_t p, std::int64_t v) { Qd::Ins(h, p, v, "QdArrIns"); }
void QdArrDel(ContHandle h, std::int32_t p) { Qd::Del(h, p, "QdArrDel"); }
void QdArrReverse(ContHandle h) { Qd::Reverse(h, "QdArrReverse"); }
void QdArrSort(ContHandle h) { Qd::Sort(h, "QdArrSort"); }
void QdArrUnique(ContHandle h) { Qd::Unique(h, "QdArrUnique"); }
std::int32_t QdArrBinSearch(ContHandle h, std::int64_t v) { return Qd::BinSearch(h, v, "QdArrBinSearch"); }
void QdArrInsSorted(ContHandle h, std::int64_t v) { Qd::InsSorted(h, v, "QdArrInsSorted"); }
ContHandle QdArrClone(ContHandle h) { return Qd::Clone(h, "QdArrClone"); }
std::string QdArrStore(ContHandle h) { return Qd::Store(h, "QdArrStore"); }
void QdArrRestore(ContHandle h, std::string_view image) { Qd::Restore(h, image, "QdArrRestore"); }
void QdArrFileStore(ContHandle h, std::string_view path) { Qd::FileStore(h, path, "QdArrFileStore"); }
void QdArrFileRestore(ContHandle h, std::string_view path) { Qd::FileRestore(h, path, "QdArrFileRestore"); }
void QdArrStkPush(ContHandle h, std::int64_t v) { Qd::Add(h, v, "QdArrStkPush"); }
std::int64_t QdArrStkPeek(ContHandle h) { return Qd::PeekAt(h, true); }
std::int64_t QdArrStkPop(ContHandle h) { return Qd::PopAt(h, true); }
void QdArrQuePush(ContHandle h, std::int64_t v) { Qd::Add(h, v, "QdArrQuePush"); }
std::int64_t QdArrQuePeek(ContHandle h) { return Qd::PeekAt(h, false); }
std::int64_t QdArrQuePop(ContHandle h) { return Qd::PopAt(h, false); }
void QdArrDqPushFirst(ContHandle h, std::int64_t v) { Qd::Ins(h, 1, v, "QdArrDqPushFirst"); }
void QdArrDqPushLast(ContHandle h, std::int64_t v) { Qd::Add(h, v, "QdArrDqPushLast"); }
std::int64_t QdArrDqPeekFirst(ContHandle h) { return Qd::PeekAt(h, false); }
std::int64_t QdArrDqPeekLast(ContHandle h) { return Qd::PeekAt(h, true); }
std::int64_t QdArrDqPopFirst(ContHandle h) { return Qd::PopAt(h, false); }
std::int64_t QdArrDqPopLast(ContHandle h) { return Qd::PopAt(h, true); }

// ---- ExArr ----

ContHandle ExArrNew() { return Ex::New("ExArrNew"); }
ContHandle ExArrFree(ContHandle h) { return Ex::Free(h, "ExArrFree"); }
std::uint32_t ExArrValidate(ContHandle h) { return ContValidate(h, kExArrMagic); }
void ExArrClear(ContHandle h) { Ex::Clear(h, "ExArrClear"); }
std::int32_t ExArrCount(ContHandle h) { return Ex::Count(h, "ExArrCount"); }
void ExArrReDim(ContHandle h, std::int32_t n) { Ex::ReDim(h, n, "ExArrReDim"); }
long double ExArrGet(ContHandle h, std::int32_t p) { return Ex::Get(h, p, "ExArrGet"); }
void ExArrSet(ContHandle h, std::int32_t p, long double v) { Ex::Set(h, p, v, "ExArrSet"); }
void ExArrSetGrow(ContHandle h, std::int32_t p, long double v) { Ex::SetGrow(h, p, v, "ExArrSetGrow"); }
void ExArrAdd(ContHandle h, long double v) { Ex::Add(h, v, "ExArrAdd"); }
void ExArrIns(ContHandle h, std::int32_t p, long double v) { Ex::Ins(h, p, v, "ExArrIns"); }
void ExArrDel(ContHandle h, std::int32_t p) { Ex::Del(h, p, "ExArrDel"); }
void ExArrReverse(ContHandle h) { Ex::Reverse(h, "ExArrReverse"); }
// The NaN-last order puts every NaN value after all numbers.
void ExArrSort(ContHandle h) { Ex::Sort(h, "ExArrSort"); }
void ExArrUnique(ContHandle h) { Ex::Unique(h, "ExArrUnique"); }
// The search uses the same order, so a NaN key finds a NaN item.
std::int32_t ExArrBinSearch(ContHandle h, long double v) { return Ex::BinSearch(h, v, "ExArrBinSearch"); }
void ExArrInsSorted(ContHandle h, long double v) { Ex::InsSorted(h, v, "ExArrInsSorted"); }
ContHandle ExArrClone(ContHandle h) { return Ex::Clone(h, "ExArrClone"); }
std::string ExArrStore(ContHandle h) { return Ex::Store(h, "ExArrStore"); }
void ExArrRestore(ContHandle h, std::string_view image) { Ex::Restore(h, image, "ExArrRestore"); }
void ExArrFileStore(ContHandle h, std::string_view path) { Ex::FileStore(h, path, "ExArrFileStore"); }
void ExArrFileRestore(ContHandle h, std::string_view path) { Ex::FileRestore(h, path, "ExArrFileRestore"); }
void ExArrStkPush(ContHandle h, long double v) { Ex::Add(h, v, "ExArrStkPush"); }
long double ExArrStkPeek(ContHandle h) { return Ex::PeekAt(h, true); }
long double ExArrStkPop(ContHandle h) { return Ex::PopAt(h, true); }
void ExArrQuePush(ContHandle h, long double v) { Ex::Add(h, v, "ExArrQuePush"); }
long double ExArrQuePeek(ContHandle h) { return Ex::PeekAt(h, false); }
long double ExArrQuePop(ContHandle h) { return Ex::PopAt(h, false); }
void ExArrDqPushFirst(ContHandle h, long double v) { Ex::Ins(h, 1, v, "ExArrDqPushFirst"); }
void ExArrDqPushLast(ContHandle h, long double v) { Ex::Add(h, v, "ExArrDqPushLast"); }
long double ExArrDqPeekFirst(ContHandle h) { return Ex::PeekAt(h, false); }
long double ExArrDqPeekLast(ContHandle h) { return Ex::PeekAt(h, true); }
long double ExArrDqPopFirst(ContHandle h) { return Ex::PopAt(h, false); }
long double ExArrDqPopLast(ContHandle h) { return Ex::PopAt(h, true); }
