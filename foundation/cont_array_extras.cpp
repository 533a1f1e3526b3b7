/*
 * Implements operations across the QdArr, ExArr and SsArr kinds: converting copies, sorts that
 * move a companion array, a swap for any kind, and SsArr's line, file and folder helpers. Each
 * kind is reached through a struct of static calls with the same members (NumberKind for the two
 * number kinds, SsKind for texts), so one template body serves every pairing. The source or lead
 * kind is fixed by the exported function. The target or companion kind is read at run time from
 * the handle's magic by WithKind, which calls a generic lambda with the matching struct. Failures
 * travel through the shared library error code; CountOf and Succeeds clear it around one call to
 * learn whether that call failed, and put the earlier code back when it did not.
 */
#include "foundation/cont_array_extras.h"

#include <cmath>
#include <vector>

#include "foundation/cont_arrays.h"
#include "foundation/cont_io_internal.h"
#include "foundation/cont_item_internal.h"
#include "foundation/cont_text_arrays.h"
#include "foundation/number_text.h"

namespace {

// ---- the three kinds, through their own operations ----

// The value types a copy passes from one kind to another.
using Text = std::string;

// Conversions into each kind's value type, chosen by overload on the source value; a same-kind
// conversion passes the value through.
std::int64_t ToQd(std::int64_t v) { return v; }
// Rounded by X_RoundToInt64, with ties going to the even neighbour as the header states.
std::int64_t ToQd(long double v) { return X_RoundToInt64(v); }
// A text becomes a number first and is then rounded as an extended value would be.
std::int64_t ToQd(const Text& v) { return X_RoundToInt64(X_TextToNumber(v)); }
long double ToEx(std::int64_t v) { return static_cast<long double>(v); }
long double ToEx(long double v) { return v; }
long double ToEx(const Text& v) { return X_TextToNumber(v); }
// Numbers become their standard number text through X_NumberText; integers are widened to long
// double first.
Text ToSs(std::int64_t v) { return X_NumberText(static_cast<long double>(v)); }
Text ToSs(long double v) { return X_NumberText(v); }
Text ToSs(const Text& v) { return v; }

// NaN sorts after every number, so the partition has a total order.
bool NumberLess(std::int64_t a, std::int64_t b) { return a < b; }
// Example: NumberLess(1, NaN) is true, while NumberLess(NaN, 1) and NumberLess(NaN, NaN) are
// false, so two NaNs count as equal.
bool NumberLess(long double a, long double b) { return std::isnan(b) ? !std::isnan(a) : a < b; }

// The null V* pointer is only a tag that picks ToQd or ToEx by the target's value type; it is
// never dereferenced.
std::int64_t Convert(std::int64_t*, const auto& v) { return ToQd(v); }
long double Convert(long double*, const auto& v) { return ToEx(v); }

// QdArr and ExArr, through their own operations.
template <class Value, std::uint32_t Magic, auto CountFn, auto ReDimFn, auto GetFn, auto SetFn>
struct NumberKind {
  using V = Value;
  // The magic that identifies a handle of this kind.
  static constexpr std::uint32_t kMagic = Magic;
  static std::int32_t Count(ContHandle h) { return CountFn(h); }
  static void ReDim(ContHandle h, std::int32_t n) { ReDimFn(h, n); }
  static V Get(ContHandle h, std::int32_t p) { return GetFn(h, p); }
  template <class From>
  static void Put(ContHandle h, std::int32_t p, const From& v) {
    // Any source value goes through Convert, so one Put serves copies from all three kinds.
    SetFn(h, p, Convert(static_cast<V*>(nullptr), v));
  }
  static void Swap(ContHandle h, std::int32_t a, std::int32_t b) {
    // The exchange is two reads and two writes through the kind's own Get and Set.
    V x = Get(h, a);
    SetFn(h, a, Get(h, b));
    SetFn(h, b, x);
  }
  // The lead's order: the pivot, and item p against it.
  static V Pivot(ContHandle h, std::int32_t p) { return Get(h, p); }
  // Returns -1, 0 or 1 from two NumberLess tests; when neither holds, the items are equal.
  static int Compare(ContHandle h, std::int32_t p, V pivot) {
    V v = Get(h, p);
    return NumberLess(v, pivot) ? -1 : NumberLess(pivot, v) ? 1 : 0;
  }
};

using QdKind = NumberKind<std::int64_t, kQdArrMagic, QdArrCount, QdArrReDim, QdArrGet, QdArrSet>;
using ExKind = NumberKind<long double, kExArrMagic, ExArrCount, ExArrReDim, ExArrGet, ExArrSet>;

// Texts are compared in place in the array's order; an exchange swaps the
// slots' text objects.
struct SsKind {
  using V = Text;
  static constexpr std::uint32_t kMagic = kSsArrMagic;
  static std::int32_t Count(ContHandle h) { return SsArrCount(h); }
  static void ReDim(ContHandle h, std::int32_t n) { SsArrReDim(h, n); }
  // Returns a copy of the text.
  static V Get(ContHandle h, std::int32_t p) { return SsArrGet(h, p); }
  template <class From>
  static void Put(ContHandle h, std::int32_t p, const From& v) {
    SsArrSet(h, p, ToSs(v));
  }
  // Exchanges the two entries of the array's item list, so the text objects move and no text is
  // copied.
  static void Swap(ContHandle h, std::int32_t a, std::int32_t b) { LnArrSwap(SsArrItems(h), a, b); }
  static std::string_view View(ContHandle h, std::int32_t p) {
    // Item p of the list is the handle of a text object, and the view covers that object's bytes
    // for as long as the object lives.
    return SsStrView(static_cast<ContHandle>(LnArrGet(SsArrItems(h), p)));
  }
  // The pivot is an owned copy, independent of the slot exchanges made during the partition.
  static V Pivot(ContHandle h, std::int32_t p) { return V(View(h, p)); }
  static int Compare(ContHandle h, std::int32_t p, const V& pivot) {
    const ContTextOrder* order = SsArrOrder(h);
    // The array's compare order decides; with no order set, every pair compares equal.
    std::int32_t r = order ? SsStrOrderCompare(*order, View(h, p), pivot) : 0;
    return r < 0 ? -1 : r > 0 ? 1 : 0;
  }
};

enum class Kind { Other, Qd, Ex, Ss };

// Only the handle's magic is read; CountOf checks later whether the array is live.
Kind KindOf(ContHandle h) {
  switch (PLT_HandleMagic(h)) {
    case kQdArrMagic:
      return Kind::Qd;
    case kExArrMagic:
      return Kind::Ex;
    case kSsArrMagic:
      return Kind::Ss;
    default:
      return Kind::Other;
  }
}

// Calls fn with the access struct of the array's kind: handle 0 gives 155,
// another kind 151.
template <class Fn>
void WithKind(ContHandle h, std::string_view op, Fn fn) {
  // Handle 0 is reported before any magic is read.
  if (h == 0) {
    LibError(op, kContBadHandle);
    return;
  }
  switch (KindOf(h)) {
    case Kind::Qd:
      return fn(QdKind{});
    case Kind::Ex:
      return fn(ExKind{});
    case Kind::Ss:
      return fn(SsKind{});
    default:
      // Any other magic gives kContBadArg and fn is not called.
      LibError(op, kContBadArg);
  }
}

// The count of a live array of kind A; false and 155 for any other handle
// (one that only shares A's magic included). The error code is otherwise
// left as it was.
template <class A>
bool CountOf(ContHandle h, std::int32_t& n, std::string_view op) {
  // The code is cleared so that any code present after Count comes from Count alone; on success
  // the earlier code is put back, so a caller's pending code survives.
  std::int32_t saved = LibGetError();
  LibClearError();
  n = A::Count(h);
  bool live = LibGetError() == 0;
  LibError(op, live ? saved : kContBadHandle);
  return live;
}

// Runs a step and tells whether it left a failure; the code stays.
template <class Step>
bool Succeeds(Step step) {
  // On failure the step's code stays in place; on success the earlier code is restored under an
  // empty operation name.
  std::int32_t saved = LibGetError();
  LibClearError();
  step();
  if (LibGetError() != 0) return false;
  LibError("", saved);
  return true;
}

// ---- converting copies ----

template <class Source>
void CopyTo(ContHandle source, ContHandle target, std::string_view op) {
  std::int32_t n;
  // The source is checked with its own kind before the target is looked at, so a bad source is
  // reported first.
  if (!CountOf<Source>(source, n, op)) return;
  if (target == 0) {
    LibError(op, kContBadHandle);
    return;
  }
  WithKind(target, op, [&](auto t) {
    using Target = decltype(t);
    // The target is resized to the source count before any item is written; a failed resize keeps
    // its code and stops the copy.
    if (!Succeeds([&] { Target::ReDim(target, n); })) return;
    // Items are read and written 1-based, and the target kind's Put converts each one.
    for (std::int32_t i = 1; i <= n; ++i) Target::Put(target, i, Source::Get(source, i));
  });
}

// ---- companion sorts ----

// Quicksort of lead items 1..n with the pending ranges on a stack of their
// own; every exchange is made in the companion too.
template <class Lead, class Comp>
void SortPair(ContHandle lead, ContHandle companion, std::int32_t n) {
  // Pending ranges are kept as (lo, hi) pairs on a vector instead of recursion; each pair is
  // pushed lo first and popped hi first.
  std::vector<std::int32_t> ranges;
  ranges.reserve(64);
  ranges.push_back(1);
  ranges.push_back(n);
  while (!ranges.empty()) {
    std::int32_t hi = ranges.back();
    ranges.pop_back();
    std::int32_t lo = ranges.back();
    ranges.pop_back();
    // The middle item's value is the pivot; for lo 1 and hi 6 that is position 3.
    auto pivot = Lead::Pivot(lead, lo + (hi - lo) / 2);
    std::int32_t i = lo, j = hi;
    // Hoare partition: when it ends, j < i, items lo..j are not after the pivot and items i..hi
    // are not before it.
    while (i <= j) {
      while (i <= j && Lead::Compare(lead, i, pivot) < 0) ++i;
      while (j >= i && Lead::Compare(lead, j, pivot) > 0) --j;
      if (i <= j) {
        // When i meets j the item stays in place, but both indices still move so the loop ends.
        if (i != j) {
          Lead::Swap(lead, i, j);
          // The companion is exchanged at the same positions, which keeps each companion item
          // beside its lead item.
          Comp::Swap(companion, i, j);
        }
        ++i;
        --j;
      }
    }
    // Only ranges of two or more items are pushed, so the stack empties once every range is
    // sorted.
    if (lo < j) {
      ranges.push_back(lo);
      ranges.push_back(j);
    }
    if (i < hi) {
      ranges.push_back(i);
      ranges.push_back(hi);
    }
  }
}

// `reset`: SortWith (a companion of another count becomes the positions);
// otherwise SortAlong (a shorter companion only grows).
template <class Lead, class Comp>
void SortWorker(ContHandle lead, ContHandle companion, bool reset, std::string_view op) {
  std::int32_t n, m;
  // Each count is taken with its own kind, which also proves that both handles are live.
  if (!CountOf<Lead>(lead, n, op) || !CountOf<Comp>(companion, m, op)) return;
  // With fewer than two lead items nothing happens, not even the reset of a SortWith companion.
  if (n <= 1) return;
  if (reset && m != n) {
    if (!Succeeds([&] { Comp::ReDim(companion, n); })) return;
    // The positions go through Put, so an SsArr companion gets number texts and an ExArr companion
    // gets numbers.
    for (std::int32_t i = 1; i <= n; ++i) Comp::Put(companion, i, static_cast<std::int64_t>(i));
  } else if (!reset && m < n) {
    // SortAlong only grows the companion; a longer companion keeps its items past n, and the sort
    // leaves them alone.
    if (!Succeeds([&] { Comp::ReDim(companion, n); })) return;
  }
  SortPair<Lead, Comp>(lead, companion, n);
}

template <class Lead>
void SortWith(ContHandle lead, ContHandle companion, std::string_view op) {
  std::int32_t n;
  // The lead is checked before the companion's kind is read, so a bad lead is reported first; the
  // companion's kind then picks the worker.
  if (!CountOf<Lead>(lead, n, op)) return;
  WithKind(companion, op, [&](auto c) { SortWorker<Lead, decltype(c)>(lead, companion, true, op); });
}

// ---- SsArr texts ----

std::vector<std::string_view> Views(ContHandle h) {
  // Views into each item's text object, valid only while the array is not changed.
  std::vector<std::string_view> views;
  std::int32_t n = SsArrCount(h);
  views.reserve(static_cast<std::size_t>(n));
  for (std::int32_t i = 1; i <= n; ++i) views.push_back(SsKind::View(h, i));
  return views;
}

bool CheckSs(ContHandle h, std::string_view op) {
  // A non-null item list is the test that h is a live SsArr.
  if (SsArrItems(h)) return true;
  LibError(op, kContBadHandle);
  return false;
}

// The items become the texts; stops at the first that cannot be added.
template <class Texts>
void Fill(ContHandle h, const Texts& texts) {
  // Appends in order; at the first failure the items added so far stay and the code is left set.
  for (const auto& t : texts)
    if (!Succeeds([&] { SsArrAdd(h, t); })) return;
}

}  // namespace

// Each copy names its own kind as the source; the target's kind is read from its handle.
void SsArrCopyTo(ContHandle source, ContHandle target) { CopyTo<SsKind>(source, target, "SsArrCopyTo"); }
void QdArrCopyTo(ContHandle source, ContHandle target) { CopyTo<QdKind>(source, target, "QdArrCopyTo"); }
void ExArrCopyTo(ContHandle source, ContHandle target) { CopyTo<ExKind>(source, target, "ExArrCopyTo"); }

void SsArrFileStore(ContHandle h, std::string_view file_name) {
  // The frame runs the check, then writes the store image that the second callback produces.
  ContFileStoreFrame(
      file_name, [&] { return CheckSs(h, "SsArrFileStore"); }, [&] { return SsArrStore(h); }, "SsArrFileStore");
}

void SsArrFileRestore(ContHandle h, std::string_view file_name) {
  ContFileRestoreFrame(
      file_name, [&] { return CheckSs(h, "SsArrFileRestore"); },
      [&](std::string_view image) { SsArrRestore(h, image); }, true, "SsArrFileRestore");
}

std::string SsArrJoinLines(ContHandle h) {
  // Returns an empty string when the check fails.
  return CheckSs(h, "SsArrJoinLines") ? ContJoinLines(Views(h)) : std::string();
}

void SsArrSplitLines(ContHandle h, std::string_view text) {
  if (!CheckSs(h, "SsArrSplitLines")) return;
  // The array is cleared before the split, so the items are replaced rather than appended to.
  SsArrClear(h);
  Fill(h, ContSplitLines(text));
}

void SsArrLoadLines(ContHandle h, std::string_view file_name) {
  if (!CheckSs(h, "SsArrLoadLines")) return;
  // The array is cleared before the file is read, so a file that cannot be loaded leaves it empty
  // with kContFile.
  SsArrClear(h);
  std::vector<std::string> lines;
  if (ContFileLoadLines(file_name, lines) != 0) {
    LibError("SsArrLoadLines", kContFile);
    return;
  }
  Fill(h, lines);
}

void SsArrSaveLines(ContHandle h, std::string_view file_name) {
  // The file is written only when the check passes.
  if (CheckSs(h, "SsArrSaveLines") && ContFileSaveLines(file_name, Views(h)) != 0)
    LibError("SsArrSaveLines", kContFile);
}

void SsArrFileNames(ContHandle h, std::string_view folder, std::string_view pattern) {
  if (!CheckSs(h, "SsArrFileNames")) return;
  SsArrClear(h);
  // false gives bare names; SsArrFilePaths passes true to get paths with the folder in front.
  Fill(h, ContFolderFiles(folder, pattern, false));
}

void SsArrFilePaths(ContHandle h, std::string_view folder, std::string_view pattern) {
  if (!CheckSs(h, "SsArrFilePaths")) return;
  SsArrClear(h);
  Fill(h, ContFolderFiles(folder, pattern, true));
}

void QdArrSortWith(ContHandle lead, ContHandle companion) { SortWith<QdKind>(lead, companion, "QdArrSortWith"); }
void ExArrSortWith(ContHandle lead, ContHandle companion) { SortWith<ExKind>(lead, companion, "ExArrSortWith"); }
void SsArrSortWith(ContHandle lead, ContHandle companion) { SortWith<SsKind>(lead, companion, "SsArrSortWith"); }

void QdArrSortAlong(ContHandle lead, ContHandle companion) {
  constexpr std::string_view op = "QdArrSortAlong";
  // Both handles are checked for 0 first, then the kinds. Only a QdArr lead with a QdArr or SsArr
  // companion goes on; anything else gives kContBadArg.
  if (lead == 0 || companion == 0) {
    LibError(op, kContBadHandle);
    return;
  }
  Kind c = KindOf(companion);
  if (KindOf(lead) != Kind::Qd || (c != Kind::Qd && c != Kind::Ss)) {
    LibError(op, kContBadArg);
    return;
  }
  if (c == Kind::Qd) {
    SortWorker<QdKind, QdKind>(lead, companion, false, op);
  } else {
    SortWorker<QdKind, SsKind>(lead, companion, false, op);
  }
}

// The workers, named <lead>SortWith<companion> and QdArrSortAlong<companion>.
#define CONT_SORT_WORKER(Name, Lead, Comp, reset) \
  void Name(ContHandle lead, ContHandle companion) { SortWorker<Lead, Comp>(lead, companion, reset, #Name); }

// Each worker reports errors under its own name, which #Name builds from the function name.
CONT_SORT_WORKER(QdArrSortWithQdArr, QdKind, QdKind, true)
CONT_SORT_WORKER(QdArrSortWithExArr, QdKind, ExKind, true)
CONT_SORT_WORKER(QdArrSortWithSsArr, QdKind, SsKind, true)
CONT_SORT_WORKER(ExArrSortWithQdArr, ExKind, QdKind, true)
CONT_SORT_WORKER(ExArrSortWithExArr, ExKind, ExKind, true)
CONT_SORT_WORKER(ExArrSortWithSsArr, ExKind, SsKind, true)
CONT_SORT_WORKER(SsArrSortWithQdArr, SsKind, QdKind, true)
CONT_SORT_WORKER(SsArrSortWithExArr, SsKind, ExKind, true)
CONT_SORT_WORKER(SsArrSortWithSsArr, SsKind, SsKind, true)
CONT_SORT_WORKER(QdArrSortAlongQdArr, QdKind, QdKind, false)
CONT_SORT_WORKER(QdArrSortAlongSsArr, QdKind, SsKind, false)

void ArrSwap(ContHandle array, std::int32_t a, std::int32_t b) {
  constexpr std::string_view op = "ArrSwap";
  if (array == 0) {
    LibError(op, kContBadHandle);
    return;
  }
  // Positions below 1 give kContRange before the kind is read, even for a handle of another kind.
  if (a <= 0 || b <= 0) {
    LibError(op, kContRange);
    return;
  }
  // a = b returns before the kind or the count is checked, so any nonzero handle passes.
  if (a == b) return;
  WithKind(array, op, [&](auto k) {
    using K = decltype(k);
    std::int32_t n;
    // The count check also proves the handle live for its kind before the positions are compared
    // with the count.
    if (!CountOf<K>(array, n, op)) return;
    if (a > n || b > n) {
      LibError(op, kContRange);
      return;
    }
    K::Swap(array, a, b);
  });
}
