/*
 * Tests the number arrays LnArr, QdArr and ExArr: growth, positions, size limits, handle checks,
 * sorting, and the ordered and stack, queue and deque operations. Heap failures are injected with
 * PLT_HeapFailAfter, where n makes the n-th following heap request fail and 0 turns it off again.
 * This lets capacities and all-or-nothing behaviour be seen from outside. Errors are read from the
 * per-thread code after LibClearError, and positions are 1-based throughout.
 */
#include "foundation/cont_arrays.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "platform/heap.h"

namespace {

// Reads positions 1 through the count, so an array whose count is 0 gives an empty vector.
std::vector<std::int32_t> Items(ContHandle h) {
  std::vector<std::int32_t> v;
  for (std::int32_t p = 1; p <= LnArrCount(h); ++p) v.push_back(LnArrGet(h, p));
  return v;
}

ContHandle LnOf(const std::vector<std::int32_t>& items) {
  ContHandle h = LnArrNew();
  for (std::int32_t v : items) LnArrAdd(h, v);
  return h;
}

// Capacities as seen from outside: an Add fails under an injected heap
// failure exactly when the array has to grow, i.e. when count = capacity.
template <class Add>
std::vector<std::int32_t> GrowthPoints(ContHandle h, Add add, std::int32_t (*count)(ContHandle), int upto) {
  std::vector<std::int32_t> points;
  while (count(h) < upto) {
    std::int32_t before = count(h);
    LibClearError();
    // Only the next heap request fails, so an Add that needs no memory passes while one that must
    // grow is refused.
    PLT_HeapFailAfter(1);
    add(h);
    PLT_HeapFailAfter(0);
    // An unchanged count means the Add had to grow, so the count at that moment is the capacity
    // that was full.
    if (count(h) == before) {
      EXPECT_EQ(LibGetError(), kContNoMemory);
      points.push_back(before);
      // The Add is repeated with no failure set so that the loop moves past the growth point.
      add(h);
    }
  }
  return points;
}

TEST(ContArrays, GrowthCapacities) {
  ContHandle ln = LnArrNew(), qd = QdArrNew(), ex = ExArrNew();
  EXPECT_EQ(GrowthPoints(ln, [](ContHandle h) { LnArrAdd(h, 7); }, LnArrCount, 60),
            (std::vector<std::int32_t>{0, 4, 10, 19, 32, 52}));
  EXPECT_EQ(GrowthPoints(qd, [](ContHandle h) { QdArrAdd(h, 7); }, QdArrCount, 20),
            (std::vector<std::int32_t>{0, 2, 5, 9, 15}));
  EXPECT_EQ(GrowthPoints(ex, [](ContHandle h) { ExArrAdd(h, 7.0L); }, ExArrCount, 20),
            (std::vector<std::int32_t>{0, 2, 5, 9, 15}));
  // Deleting never shrinks: after Del the next Add needs no memory.
  LnArrDel(ln, LnArrCount(ln));
  PLT_HeapFailAfter(1);
  LnArrAdd(ln, 1);
  PLT_HeapFailAfter(0);
  // ln held 60 items. Deleting one leaves room for the re-add, so it makes no heap request, the
  // armed failure is never hit, and the count is back to 60.
  EXPECT_EQ(LnArrCount(ln), 60);
  LnArrFree(ln);
  QdArrFree(qd);
  ExArrFree(ex);
}

TEST(ContArrays, PositionsAndSizes) {
  ContHandle h = LnOf({5, 6});
  LnArrIns(h, 3, 9);  // count + 1 appends
  EXPECT_EQ(Items(h), (std::vector<std::int32_t>{5, 6, 9}));
  LnArrIns(h, 1, 4);
  EXPECT_EQ(Items(h), (std::vector<std::int32_t>{4, 5, 6, 9}));
  struct {
    void (*op)(ContHandle);
  } range_ops[] = {
      {[](ContHandle a) { LnArrIns(a, 0, 1); }},
      {[](ContHandle a) { LnArrIns(a, LnArrCount(a) + 2, 1); }},
      {[](ContHandle a) { LnArrDel(a, 0); }},
      {[](ContHandle a) { LnArrSet(a, LnArrCount(a) + 1, 1); }},
      {[](ContHandle a) { LnArrSwap(a, 1, LnArrCount(a) + 1); }},
      {[](ContHandle a) { EXPECT_EQ(LnArrGet(a, LnArrCount(a) + 1), 0); }},
  };
  // Each operation is one step past its valid range: Ins accepts up to count + 1 and the others
  // only up to count. Get also returns 0.
  for (auto& c : range_ops) {
    LibClearError();
    c.op(h);
    EXPECT_EQ(LibGetError(), kContRange);
  }
  // None of the refused operations changed the array.
  EXPECT_EQ(Items(h), (std::vector<std::int32_t>{4, 5, 6, 9}));
  LnArrDel(h, 1);
  LnArrSwap(h, 1, 3);
  EXPECT_EQ(Items(h), (std::vector<std::int32_t>{9, 6, 5}));
  LnArrReverse(h);
  EXPECT_EQ(Items(h), (std::vector<std::int32_t>{5, 6, 9}));

  // ReDim: exact size, new items 0 even where an old item was deleted.
  LnArrDel(h, 3);
  LnArrReDim(h, 3);
  // Traced: {5, 6, 9} minus 9 is {5, 6}, and ReDim to 3 appends one item that reads 0.
  EXPECT_EQ(Items(h), (std::vector<std::int32_t>{5, 6, 0}));
  LnArrReDim(h, 1);
  EXPECT_EQ(Items(h), (std::vector<std::int32_t>{5}));
  LibClearError();
  // A negative size is refused and the array stays as it was.
  LnArrReDim(h, -1);
  EXPECT_EQ(LibGetError(), kContBadArg);
  EXPECT_EQ(Items(h), (std::vector<std::int32_t>{5}));
  LibClearError();
  PLT_HeapFailAfter(1);
  // A ReDim that needs memory and cannot get it leaves the item and the count unchanged.
  LnArrReDim(h, 100);
  PLT_HeapFailAfter(0);
  EXPECT_EQ(LibGetError(), kContNoMemory);
  EXPECT_EQ(Items(h), (std::vector<std::int32_t>{5}));
  LnArrReDim(h, 0);
  EXPECT_EQ(LnArrCount(h), 0);
  LnArrFree(h);
}

TEST(ContArrays, ReDimLimitsAreTheSystemsByteLimits) {
  ContHandle ln = LnArrNew(), qd = QdArrNew(), ex = ExArrNew();
  struct {
    ContHandle h;
    void (*redim)(ContHandle, std::int32_t);
    std::int32_t too_many;
  } cases[] = {{ln, LnArrReDim, 0x20000000}, {qd, QdArrReDim, 2147483647 / 8 + 1},
               {ex, ExArrReDim, 2147483647 / 10 + 1}};
  for (auto& c : cases) {
    LibClearError();
    c.redim(c.h, c.too_many);
    EXPECT_EQ(LibGetError(), kContBadArg);
  }
  LnArrFree(ln);
  QdArrFree(qd);
  ExArrFree(ex);
}

TEST(ContArrays, BadStaleAndForeignHandlesGive155) {
  ContHandle stale = LnArrNew();
  LnArrFree(stale);
  ContHandle qd = QdArrNew();
  // A zero handle, a freed one and one of another family are all refused the same way.
  for (ContHandle bad : {ContHandle{0}, stale, qd}) {
    LibClearError();
    EXPECT_EQ(LnArrCount(bad), 0);
    EXPECT_EQ(LibGetError(), kContBadHandle);
    LibClearError();
    LnArrAdd(bad, 1);
    EXPECT_EQ(LibGetError(), kContBadHandle);
    LibClearError();
    // A text result comes back empty on a bad handle.
    EXPECT_EQ(LnArrStore(bad), "");
    EXPECT_EQ(LibGetError(), kContBadHandle);
    // Validate gives 0 for all three.
    EXPECT_EQ(LnArrValidate(bad), 0u);
    LibClearError();
    EXPECT_EQ(LnArrStkPop(bad), 0);  // the views raise nothing
    EXPECT_EQ(LibGetError(), 0);
  }
  LibClearError();
  // Freeing 0 does nothing and sets no error, but freeing a handle a second time reports
  // kContBadHandle.
  EXPECT_EQ(LnArrFree(0), 0u);
  EXPECT_EQ(LibGetError(), 0);
  EXPECT_EQ(LnArrFree(stale), 0u);
  EXPECT_EQ(LibGetError(), kContBadHandle);
  LibClearError();
  // A freed LnArr handle is also refused by the QdArr family.
  EXPECT_EQ(QdArrGet(stale, 1), 0);
  EXPECT_EQ(LibGetError(), kContBadHandle);
  QdArrFree(qd);
}

// Another family with the LnArr magic (a stack of texts has it) passes the
// validate test, but no array operation reads its block.
TEST(ContArrays, SharedMagicPassesValidateOnly) {
  struct OtherFamilyBlock {
    std::int32_t x = 1;
  } other;
  // The block is registered under the LnArr magic although it is not an LnArr block.
  ContHandle h = PLT_HandleAddT(kLnArrMagic, &other);
  EXPECT_EQ(LnArrValidate(h), kLnArrMagic);
  LibClearError();
  // Validate checks only the magic, but the operations still refuse the block.
  EXPECT_EQ(LnArrCount(h), 0);
  EXPECT_EQ(LibGetError(), kContBadHandle);
  LibClearError();
  EXPECT_EQ(LnArrFree(h), 0u);
  EXPECT_EQ(LibGetError(), kContBadHandle);
  // LnArrFree did not release the block, so dropping the handle still gives back the address of
  // other.
  EXPECT_EQ(PLT_HandleDropT<OtherFamilyBlock>(h, kLnArrMagic), &other);
}

TEST(ContArrays, SortsWhateverTheData) {
  std::mt19937 rng(42);
  // The inputs cover a short mix, empty, one item, all-equal, fully reversed and random data, and
  // each must match std::sort.
  std::vector<std::vector<std::int32_t>> inputs = {{3, 1, 2}, {}, {1}, std::vector<std::int32_t>(1000, 7)};
  std::vector<std::int32_t> reversed(100000), random(50000);
  for (int i = 0; i < 100000; ++i) reversed[i] = 100000 - i;
  // The cast to int32_t gives values of both signs.
  for (auto& v : random) v = static_cast<std::int32_t>(rng());
  inputs.push_back(reversed);
  inputs.push_back(random);
  for (const auto& input : inputs) {
    ContHandle h = LnOf(input);
    LnArrSort(h);
    std::vector<std::int32_t> expected = input;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(Items(h), expected);
    LnArrFree(h);
  }
}

// No memory for the work stack must not leave anything unsorted.
TEST(ContArrays, SortsWithoutMemoryForTheWorkStack) {
  std::mt19937 rng(7);
  // Failing the first, second or third heap request runs the sort out of memory at different
  // points of its work stack.
  for (unsigned fail_at : {1u, 2u, 3u}) {
    std::vector<std::int32_t> input(20000);
    for (auto& v : input) v = static_cast<std::int32_t>(rng() % 1000);
    ContHandle h = LnOf(input);
    // The array is already built, so the heap requests counted from here are the sort's own.
    PLT_HeapFailAfter(fail_at);
    LnArrSort(h);
    PLT_HeapFailAfter(0);
    std::sort(input.begin(), input.end());
    EXPECT_EQ(Items(h), input) << fail_at;
    LnArrFree(h);
  }
}

// Returns 1, 0 or -1 with the sign reversed, so larger values sort first. The third argument is
// unused.
std::int32_t Descending(std::int32_t a, std::int32_t b, std::int32_t) { return (a < b) - (a > b); }
// Compares by tens: ud is the divisor passed as the user argument, so under 10, 25 and 21 are
// equal (both 2).
std::int32_t ByTens(std::int32_t a, std::int32_t b, std::int32_t ud) { return a / ud - b / ud; }

TEST(ContArrays, OrderedOperations) {
  ContHandle h = LnOf({2, 1, 2, 3, 1});
  // Unique also sorts: {2, 1, 2, 3, 1} becomes {1, 2, 3}.
  LnArrUnique(h);
  EXPECT_EQ(Items(h), (std::vector<std::int32_t>{1, 2, 3}));
  // BinSearch gives the 1-based position, or 0 when the value is absent.
  EXPECT_EQ(LnArrBinSearch(h, 2), 2);
  EXPECT_EQ(LnArrBinSearch(h, 4), 0);
  LnArrFree(h);

  h = LnOf({1, 3, 5});
  LnArrInsSorted(h, 4);
  EXPECT_EQ(Items(h), (std::vector<std::int32_t>{1, 3, 4, 5}));
  // Values below the first item and above the last go to the two ends.
  LnArrInsSorted(h, 0);
  LnArrInsSorted(h, 9);
  EXPECT_EQ(Items(h), (std::vector<std::int32_t>{0, 1, 3, 4, 5, 9}));
  LnArrFree(h);

  h = LnArrNew();
  // An empty array finds nothing.
  EXPECT_EQ(LnArrBinSearch(h, 1), 0);
  LnArrFree(h);

  h = LnOf({1, 25, 12, 21, 3});
  LnArrSortFn(h, Descending, 0);
  EXPECT_EQ(Items(h), (std::vector<std::int32_t>{25, 21, 12, 3, 1}));
  // The search must use the order of the sort: 12 is third in descending order.
  EXPECT_EQ(LnArrBinSearchFn(h, 12, Descending, 0), 3);
  LnArrInsSortedFn(h, 20, Descending, 0);
  EXPECT_EQ(Items(h), (std::vector<std::int32_t>{25, 21, 20, 12, 3, 1}));
  LnArrUniqueFn(h, ByTens, 10);  // one item per ten
  ASSERT_EQ(LnArrCount(h), 3);
  // UniqueFn sorts by the callback first, so the groups come out in ascending tens, 0, 1, 2. {25,
  // 21, 20}, {12} and {3, 1} each keep one item, and which one is not checked.
  EXPECT_EQ(LnArrGet(h, 1) / 10, 0);
  EXPECT_EQ(LnArrGet(h, 3) / 10, 2);
  // Every callback operation refuses a null callback with kContNoCompare and leaves the array's
  // three items in place.
  for (auto op : {+[](ContHandle a) { LnArrSortFn(a, nullptr, 0); },
                  +[](ContHandle a) { LnArrUniqueFn(a, nullptr, 0); },
                  +[](ContHandle a) { LnArrInsSortedFn(a, 1, nullptr, 0); },
                  +[](ContHandle a) { EXPECT_EQ(LnArrBinSearchFn(a, 1, nullptr, 0), 0); }}) {
    LibClearError();
    op(h);
    EXPECT_EQ(LibGetError(), kContNoCompare);
  }
  EXPECT_EQ(LnArrCount(h), 3);
  LnArrFree(h);
}

TEST(ContArrays, InsSortedGoesInFrontOfAnEqualItem) {
  ContHandle h = LnOf({1, 3, 5});
  // An equal value goes in front of the existing one. Plain equal numbers cannot show where it
  // went, so the callback case below does.
  LnArrInsSorted(h, 3);
  EXPECT_EQ(Items(h), (std::vector<std::int32_t>{1, 3, 3, 5}));
  LnArrFree(h);
  // A callback that sees the insertion place: the new item lands before 30.
  h = LnOf({10, 30});
  LnArrInsSortedFn(h, 31, ByTens, 10);
  // 31/10 and 30/10 are both 3, so 31 ranks equal to 30 and goes in front of it, while 10 (tens 1)
  // stays first.
  EXPECT_EQ(Items(h), (std::vector<std::int32_t>{10, 31, 30}));
  LnArrFree(h);
}

TEST(ContArrays, Views) {
  ContHandle h = LnArrNew();
  LibError("x", kContRange);
  // Every view on an empty array returns 0.
  for (auto view : {LnArrStkPeek, LnArrStkPop, LnArrQuePeek, LnArrQuePop, LnArrDqPeekFirst,
                    LnArrDqPeekLast, LnArrDqPopFirst, LnArrDqPopLast})
    EXPECT_EQ(view(h), 0);
  EXPECT_EQ(LibGetError(), kContRange);  // untouched
  LnArrStkPush(h, 1);
  LnArrQuePush(h, 2);
  LnArrDqPushFirst(h, 0);
  LnArrDqPushLast(h, 3);
  // StkPush and QuePush both append, and DqPushFirst puts 0 at the front.
  EXPECT_EQ(Items(h), (std::vector<std::int32_t>{0, 1, 2, 3}));
  // The stack end is the last item and the queue end is the first.
  EXPECT_EQ(LnArrStkPeek(h), 3);
  EXPECT_EQ(LnArrQuePeek(h), 0);
  EXPECT_EQ(LnArrStkPop(h), 3);
  EXPECT_EQ(LnArrQuePop(h), 0);
  EXPECT_EQ(LnArrDqPopLast(h), 2);
  EXPECT_EQ(LnArrDqPopFirst(h), 1);
  EXPECT_EQ(LnArrCount(h), 0);
  LnArrFree(h);
}

TEST(ContArrays, CloneCopiesItemsOnly) {
  ContHandle h = LnOf({4, 5, 6});
  ContHandle c = LnArrClone(h);
  ASSERT_NE(c, 0u);
  LnArrSet(h, 1, 0);
  // The clone is a separate array, so setting h's first item leaves c as it was.
  EXPECT_EQ(Items(c), (std::vector<std::int32_t>{4, 5, 6}));
  // The clone's capacity is its count: the next Add has to grow.
  LibClearError();
  PLT_HeapFailAfter(1);
  LnArrAdd(c, 7);
  PLT_HeapFailAfter(0);
  EXPECT_EQ(LibGetError(), kContNoMemory);
  LnArrFree(c);
  LibClearError();
  PLT_HeapFailAfter(2);  // the header is made, the data block is not
  // A clone that is only half made gives 0 and reports no memory.
  EXPECT_EQ(LnArrClone(h), 0u);
  PLT_HeapFailAfter(0);
  EXPECT_EQ(LibGetError(), kContNoMemory);
  LnArrFree(h);
}

TEST(ContArrays, QdArrAndExArr) {
  ContHandle q = QdArrNew();
  // SetGrow extends the array up to position 3 and sets that item, and the items added on the way
  // read 0.
  QdArrSetGrow(q, 3, std::numeric_limits<std::int64_t>::min());
  EXPECT_EQ(QdArrCount(q), 3);
  EXPECT_EQ(QdArrGet(q, 1), 0);
  QdArrSet(q, 1, 1LL << 40);
  QdArrAdd(q, -5);
  QdArrAdd(q, 1LL << 40);
  // Traced: {1<<40, 0, min, -5, 1<<40} is sorted to {min, -5, 0, 1<<40}, and the repeated 1<<40 is
  // dropped.
  QdArrUnique(q);
  ASSERT_EQ(QdArrCount(q), 4);
  EXPECT_EQ(QdArrGet(q, 1), std::numeric_limits<std::int64_t>::min());
  EXPECT_EQ(QdArrGet(q, 4), 1LL << 40);
  EXPECT_EQ(QdArrBinSearch(q, -5), 2);
  LibClearError();
  // Position 0 is out of range even for SetGrow.
  QdArrSetGrow(q, 0, 1);
  EXPECT_EQ(LibGetError(), kContRange);
  QdArrFree(q);

  ContHandle e = ExArrNew();
  const long double nan = std::numeric_limits<long double>::quiet_NaN();
  // The input has two NaNs, a repeated 2.5, and -0.0.
  for (long double v : {2.5L, nan, -1.0L, 1e4000L, nan, 2.5L, -0.0L}) ExArrAdd(e, v);
  // Traced: -1, -0, 2.5, 2.5, 1e4000, then both NaNs last.
  ExArrSort(e);
  EXPECT_EQ(ExArrGet(e, 1), -1.0L);
  EXPECT_EQ(ExArrGet(e, 4), 2.5L);
  EXPECT_EQ(ExArrGet(e, 5), 1e4000L);  // beyond a double's range
  EXPECT_TRUE(std::isnan(ExArrGet(e, 6)) && std::isnan(ExArrGet(e, 7)));
  // Unique removes the second 2.5 and counts the two NaNs as one, leaving -1, -0, 2.5, 1e4000,
  // NaN.
  ExArrUnique(e);
  EXPECT_EQ(ExArrCount(e), 5);
  EXPECT_EQ(ExArrBinSearch(e, 1e4000L), 4);
  // NaN is found at the last position, consistent with NaN sorting after every number.
  EXPECT_EQ(ExArrBinSearch(e, nan), 5);
  ExArrInsSorted(e, 1.0L / 3);
  // 1/3 lies between -0 and 2.5, so it becomes the third item.
  EXPECT_EQ(ExArrGet(e, 3), 1.0L / 3);
  ExArrFree(e);
}

}  // namespace
