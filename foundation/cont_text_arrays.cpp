/*
 * Implements the UTF-16 and byte text arrays as one class template over the unit type, with Kind
 * supplying each kind's magic and its text-object and order functions. A block holds an inner
 * LnArr whose items are text-object handles, plus a ContTextOrder; sorting, searching and sorted
 * insertion hand the inner array the order's callback with the table object as user data, so the
 * LnArr compares objects through it. Each slot that holds a handle owns that object: operations
 * that drop slots free their objects, and inserts free the new object when the inner array did not
 * grow. The stack, queue and deque views reuse Add, Ins, PeekAt and PopAt.
 */
#include "foundation/cont_text_arrays.h"

#include "foundation/cont_arrays.h"
#include "foundation/cont_item_internal.h"

namespace {

// A text array: the inner LnArr of text-object handles (0 = a slot without
// object) and the compare order.
template <class C>
struct TextArrBlock {
  // Text-object handles as int32 items; a slot holds 0 when its object could not be made or while
  // ReDim cuts it off.
  ContHandle items;
  // Its table object is made in New and freed in Release.
  ContTextOrder order;
};

template <class C>
struct Kind;

template <>
struct Kind<char16_t> {
  static constexpr std::uint32_t kMagic = kWsArrMagic;
  static ContHandle StrNew() { return WsStrNew(); }
  static ContHandle StrNewFrom(std::u16string_view t) { return WsStrNewFrom(t); }
  static ContHandle StrFree(ContHandle h) { return WsStrFree(h); }
  static void StrSet(ContHandle h, std::u16string_view t) { WsStrSet(h, t); }
  static std::u16string_view StrView(ContHandle h) { return WsStrView(h); }
  static bool OrderInit(ContTextOrder& o) { return WsStrOrderInit(o); }
  static void OrderFinal(ContTextOrder& o) { WsStrOrderFinal(o); }
  static void OrderSet(ContTextOrder& o, std::int32_t ic, std::u16string_view t) { WsStrOrderSet(o, ic, t); }
};

template <>
struct Kind<char> {
  static constexpr std::uint32_t kMagic = kSsArrMagic;
  static ContHandle StrNew() { return SsStrNew(); }
  static ContHandle StrNewFrom(std::string_view t) { return SsStrNewFrom(t); }
  static ContHandle StrFree(ContHandle h) { return SsStrFree(h); }
  static void StrSet(ContHandle h, std::string_view t) { SsStrSet(h, t); }
  static std::string_view StrView(ContHandle h) { return SsStrView(h); }
  static bool OrderInit(ContTextOrder& o) { return SsStrOrderInit(o); }
  static void OrderFinal(ContTextOrder& o) { SsStrOrderFinal(o); }
  static void OrderSet(ContTextOrder& o, std::int32_t ic, std::string_view t) { SsStrOrderSet(o, ic, t); }
};

inline ContHandle AsHandle(std::int32_t item) { return static_cast<ContHandle>(item); }
inline std::int32_t AsItem(ContHandle h) { return static_cast<std::int32_t>(h); }

template <class C>
class TextArr {
 public:
  using K = Kind<C>;
  using Block = TextArrBlock<C>;
  using View = std::basic_string_view<C>;
  using Text = std::basic_string<C>;

  static Block* Check(ContHandle h, std::string_view op) { return ContCheck<Block>(h, K::kMagic, op); }
  // Lookup without an operation name, for the views and the library accessors at the end, which
  // report a bad handle by returning nothing.
  static Block* Peek(ContHandle h) { return PLT_HandleGetT<Block>(h, K::kMagic); }

  // No range check here; every caller has kept p within 1..count first.
  static ContHandle Object(const Block* b, std::int32_t p) { return AsHandle(LnArrGet(b->items, p)); }
  static std::int32_t CountOf(const Block* b) { return LnArrCount(b->items); }
  static bool InRange(const Block* b, std::int32_t p) { return p >= 1 && p <= CountOf(b); }

  // Serves both a fully built block and New's partly built one; it frees the inner array and the
  // order but no text objects, so Free calls FreeObjects first.
  static void Release(Block* b) {
    if (!b) return;
    LnArrFree(b->items);
    K::OrderFinal(b->order);
    ContBlockFree(b);
  }

  static ContHandle New(std::string_view op) {
    Block* b = ContBlockNew<Block>();
    if (!b) {
      LibError(op, kContNoMemory);
      return 0;
    }
    b->items = LnArrNew();
    // The handle is registered only when both the inner array and the order's table object exist;
    // otherwise what was made is released and the no-memory error raised.
    ContHandle h = b->items && K::OrderInit(b->order) ? PLT_HandleAddT(K::kMagic, b) : 0;
    if (!h) {
      Release(b);
      LibError(op, kContNoMemory);
    }
    return h;
  }

  static void FreeObjects(Block* b) {
    // Frees the objects but leaves the slots; callers then clear the inner array or release the
    // block.
    for (std::int32_t p = 1, n = CountOf(b); p <= n; ++p) K::StrFree(Object(b, p));
  }

  static ContHandle Free(ContHandle h, std::string_view op) {
    if (Block* b = ContDrop<Block>(h, K::kMagic, op)) {
      FreeObjects(b);
      Release(b);
    }
    // The result is always 0, for assigning back to the caller's handle.
    return 0;
  }

  static void SetCompare(ContHandle h, std::int32_t ignore_case, View table, std::string_view op) {
    // The slots keep their present order; nothing is re-sorted under the new compare.
    if (Block* b = Check(h, op)) K::OrderSet(b->order, ignore_case, table);
  }

  static void ClearBlock(Block* b) {
    FreeObjects(b);
    LnArrClear(b->items);
  }

  static void Clear(ContHandle h, std::string_view op) {
    if (Block* b = Check(h, op)) ClearBlock(b);
  }

  static std::int32_t Count(ContHandle h, std::string_view op) {
    Block* b = Check(h, op);
    return b ? CountOf(b) : 0;
  }

  static Text Get(ContHandle h, std::int32_t p, std::string_view op) {
    Block* b = Check(h, op);
    if (!b) return {};
    if (!InRange(b, p)) {
      LibError(op, kContRange);
      return {};
    }
    ContHandle obj = Object(b, p);
    // A slot without object raises kContNoText instead of giving an empty text, which tells it
    // apart from a stored empty text.
    if (!obj) {
      LibError(op, kContNoText);
      return {};
    }
    return Text(K::StrView(obj));
  }

  static void SetIn(Block* b, std::int32_t p, View text, std::string_view op) {
    if (!InRange(b, p)) {
      LibError(op, kContRange);
      return;
    }
    ContHandle obj = Object(b, p);
    if (!obj) {
      // Set does not create an object for such a slot; it raises the bad-handle error.
      LibError(op, kContBadHandle);
      return;
    }
    K::StrSet(obj, text);
  }

  static void Set(ContHandle h, std::int32_t p, View text, std::string_view op) {
    if (Block* b = Check(h, op)) SetIn(b, p, text, op);
  }

  // A new object for the text at position p (1..count + 1); a slot without
  // object when the object cannot be made (158).
  static void InsAt(Block* b, std::int32_t p, View text) {
    // The object is made before the insert: a failed StrNewFrom gives 0 and the slot goes in
    // without object, while a failed copy alone leaves an empty object.
    ContHandle obj = K::StrNewFrom(text);
    std::int32_t before = CountOf(b);
    LnArrIns(b->items, p, AsItem(obj));
    // Growth is detected by comparing counts, as LnArrIns returns nothing; the unused object is
    // freed so it does not leak.
    if (CountOf(b) == before) K::StrFree(obj);  // the inner array could not grow
  }

  static void Add(ContHandle h, View text, std::string_view op) {
    // Position count + 1 appends: on 3 items, p = 4.
    if (Block* b = Check(h, op)) InsAt(b, CountOf(b) + 1, text);
  }

  static void Ins(ContHandle h, std::int32_t p, View text, std::string_view op) {
    Block* b = Check(h, op);
    if (!b) return;
    // Unlike Get and Set, p may be count + 1; on an empty array only p = 1 is accepted.
    if (p < 1 || p > CountOf(b) + 1) {
      LibError(op, kContRange);
      return;
    }
    InsAt(b, p, text);
  }

  static void DelAt(Block* b, std::int32_t p) {
    // The handle is read and its object freed while p still names the slot.
    K::StrFree(Object(b, p));
    LnArrDel(b->items, p);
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

  // False when the array did not reach n slots each with an object.
  static bool ReDimBlock(Block* b, std::int32_t n, std::string_view op) {
    // A negative size is a bad argument; 0 below is a full clear that also frees every object.
    if (n < 0) {
      LibError(op, kContBadArg);
      return false;
    }
    std::int32_t count = CountOf(b);
    if (n == 0) {
      ClearBlock(b);
      return true;
    }
    if (n == count) return true;
    // Cut-off slots lose their objects first; should the resize fail they
    // are left without object rather than with a freed one.
    for (std::int32_t p = n + 1; p <= count; ++p) {
      K::StrFree(Object(b, p));
      LnArrSet(b->items, p, 0);
    }
    LnArrReDim(b->items, n);
    // A resize that did not take gives false before any new object is made.
    if (CountOf(b) != n) return false;
    // Only new slots count + 1..n get empty objects, so a shrink skips this loop; when StrNew
    // fails, no objects are made for the remaining new slots.
    for (std::int32_t p = count + 1; p <= n; ++p) {
      ContHandle obj = K::StrNew();
      if (!obj) return false;
      LnArrSet(b->items, p, AsItem(obj));
    }
    return true;
  }

  static void ReDim(ContHandle h, std::int32_t n, std::string_view op) {
    Block* b = Check(h, op);
    if (!b) return;
    // The inner array is validated here only; a bad one raises the bad-handle error before any
    // slot is touched.
    if (!LnArrValidate(b->items)) {
      LibError(op, kContBadHandle);
      return;
    }
    ReDimBlock(b, n, op);
  }

  static void SetGrow(ContHandle h, std::int32_t p, View text, std::string_view op) {
    Block* b = Check(h, op);
    if (!b) return;
    if (p < 1) {
      LibError(op, kContRange);
      return;
    }
    // Grows only past the end, to exactly p slots: SetGrow at 5 on 2 items makes slots 3..5 with
    // empty objects and then sets slot 5.
    if (p > CountOf(b) && !ReDimBlock(b, p, op)) return;
    SetIn(b, p, text, op);
  }

  // The inner array compares handles through the order's callback with the table object as user
  // data, as ContTextCompare does.
  static void SortBlock(Block* b) { LnArrSortFn(b->items, b->order.compare, AsItem(b->order.table)); }

  static void Sort(ContHandle h, std::string_view op) {
    if (Block* b = Check(h, op)) SortBlock(b);
  }

  // Keeps the first of each run of texts equal to their neighbour before
  // them. Each text is compared with its original neighbour, so a dropped
  // object is freed only after its successor has been compared with it.
  static void Unique(ContHandle h, std::string_view op) {
    Block* b = Check(h, op);
    if (!b) return;
    // Sorting first makes texts equal under the order adjacent, so the run rule drops every
    // duplicate in the order's sense.
    SortBlock(b);
    std::int32_t n = CountOf(b);
    if (n < 2) return;
    ContHandle previous = Object(b, 1);
    bool previous_dropped = false;
    std::int32_t kept = 1;
    for (std::int32_t p = 2; p <= n; ++p) {
      ContHandle item = Object(b, p);
      // Compares with the original neighbour even when that neighbour was dropped: A, a, A under
      // ignore-case keeps only the first A.
      bool drop = ContTextCompare(b->order, item, previous) == 0;
      if (previous_dropped) K::StrFree(previous);
      // Survivors are compacted forward to positions 2..kept; kept never passes p, so only slots
      // already read are overwritten.
      if (!drop) LnArrSet(b->items, ++kept, AsItem(item));
      previous = item;
      previous_dropped = drop;
    }
    // The last dropped object had no successor to compare, so it is freed after the loop.
    if (previous_dropped) K::StrFree(previous);
    while (CountOf(b) > kept) LnArrDel(b->items, CountOf(b));  // from the end: no moves
  }

  static void Reverse(ContHandle h, std::string_view op) {
    if (Block* b = Check(h, op)) LnArrReverse(b->items);
  }

  // A temporary object holding the whole text, or 0.
  static ContHandle KeyObject(View text) {
    ContHandle key = K::StrNewFrom(text);
    // A key shorter than the text (the copy inside StrNewFrom failed) is discarded, and key takes
    // StrFree's result, so no search runs with a truncated key.
    if (key && K::StrView(key).size() != text.size()) key = K::StrFree(key);
    return key;
  }

  static std::int32_t BinSearch(ContHandle h, View text, std::string_view op) {
    Block* b = Check(h, op);
    if (!b) return 0;
    ContHandle key = KeyObject(text);
    if (!key) return 0;
    // The temporary key object is compared with each slot's object in the array's order;
    // LnArrBinSearchFn's position is passed through unchanged.
    std::int32_t p = LnArrBinSearchFn(b->items, AsItem(key), b->order.compare, AsItem(b->order.table));
    K::StrFree(key);
    return p;
  }

  static void InsSorted(ContHandle h, View text, std::string_view op) {
    Block* b = Check(h, op);
    if (!b) return;
    // On success the key object itself becomes the stored object; it is freed only when the count
    // shows the insert did not happen.
    ContHandle obj = KeyObject(text);
    if (!obj) return;
    std::int32_t before = CountOf(b);
    LnArrInsSortedFn(b->items, AsItem(obj), b->order.compare, AsItem(b->order.table));
    if (CountOf(b) == before) K::StrFree(obj);
  }

  static ContHandle Clone(ContHandle h, std::string_view op) {
    Block* b = Check(h, op);
    if (!b) return 0;
    // The copy starts in binary order with an empty table: the source's compare order is not
    // carried over.
    ContHandle copy = New(op);
    if (!copy) return 0;
    Block* c = Peek(copy);
    std::int32_t n = CountOf(b);
    // ReDimBlock gives every slot an empty object, so each text is copied into an existing one; on
    // any failure the partial copy is freed and Free's 0 returned.
    if (!ReDimBlock(c, n, op)) return Free(copy, op);
    for (std::int32_t p = 1; p <= n; ++p) {
      // StrView raises nothing, so reading the source never raises.
      View text = K::StrView(Object(b, p));
      ContHandle obj = Object(c, p);
      K::StrSet(obj, text);
      // The length check catches a failed copy, which StrSet reports only by raising.
      if (K::StrView(obj).size() != text.size()) return Free(copy, op);
    }
    return copy;
  }

  static Text Join(ContHandle h, std::string_view op) {
    Block* b = Check(h, op);
    if (!b) return {};
    std::size_t total = 0;
    std::int32_t n = CountOf(b);
    // A first pass sums the lengths so out is reserved once: "ab", "" and "c" reserve 3 units.
    for (std::int32_t p = 1; p <= n; ++p) total += K::StrView(Object(b, p)).size();
    Text out;
    out.reserve(total);
    for (std::int32_t p = 1; p <= n; ++p) out += K::StrView(Object(b, p));
    return out;
  }

  static std::string Store(ContHandle h, std::string_view op) {
    Block* b = Check(h, op);
    if (!b) return {};
    // ContListImage gets the count and a callback that puts each slot's text in slot order.
    return ContListImage<ContTextItem<C>>(CountOf(b), [b](auto put) {
      for (std::int32_t p = 1, n = CountOf(b); p <= n; ++p) put(K::StrView(Object(b, p)));
    });
  }

  // Reading never goes beyond the image: a count that the image cannot
  // hold (4 bytes per slot at least) or a length past its end is an image
  // of the wrong shape (164); the slots read before it keep their texts.
  static void Restore(ContHandle h, std::string_view image, std::string_view op) {
    Block* b = Check(h, op);
    if (!b) return;
    // Clearing comes before any check, so even a rejected image empties the array; an empty image
    // restores an empty array.
    ClearBlock(b);
    if (image.empty()) return;
    if (image.size() < 4) {
      LibError(op, kContInternal);
      return;
    }
    // The first 4 bytes hold the slot count.
    auto count = ContImageGetValue<std::int32_t>(image.data(), 4);
    if (count < 0) {
      LibError(op, kContBadArg);
      return;
    }
    // Each slot needs at least its 4-byte length, so a 12-byte image holds at most (12 - 4) / 4 =
    // 2 slots and a count of 3 is refused before any allocation.
    if (static_cast<std::size_t>(count) > (image.size() - 4) / 4) {
      LibError(op, kContInternal);
      return;
    }
    // Every slot gets an empty object up front, so slots with no bytes need no further work.
    if (!ReDimBlock(b, count, op)) return;
    std::size_t at = 4;
    for (std::int32_t p = 1; p <= count; ++p) {
      // The subtraction cannot underflow: at only moves by 4 after this check or by a length
      // already checked against the rest.
      if (image.size() - at < 4) {
        LibError(op, kContInternal);
        return;
      }
      auto length = ContImageGetValue<std::int32_t>(image.data() + at, 4);
      at += 4;
      // A length of 0 or below reads no bytes and leaves the slot's empty object.
      if (length <= 0) continue;
      if (static_cast<std::size_t>(length) > image.size() - at) {
        LibError(op, kContInternal);
        return;
      }
      // The length counts image bytes; those bytes are handed to ContImageText to form the kind's
      // text.
      SetIn(b, p, ContImageText<C>(image.substr(at, static_cast<std::size_t>(length))), op);
      at += static_cast<std::size_t>(length);
    }
  }

  // The views: nothing raised, the empty text for a bad handle or an empty array.
  static Text PeekAt(ContHandle h, bool last) {
    Block* b = Peek(h);
    std::int32_t n = b ? CountOf(b) : 0;
    if (n == 0) return {};
    return Text(K::StrView(Object(b, last ? n : 1)));
  }

  static Text PopAt(ContHandle h, bool last) {
    Block* b = Peek(h);
    std::int32_t n = b ? CountOf(b) : 0;
    if (n == 0) return {};
    std::int32_t p = last ? n : 1;
    // The text is copied before DelAt frees the object the view points into.
    Text text(K::StrView(Object(b, p)));
    DelAt(b, p);
    return text;
  }
};

using Ws = TextArr<char16_t>;
using Ss = TextArr<char>;

}  // namespace

// ---- WsArr ----

ContHandle WsArrNew() { return Ws::New("WsArrNew"); }
ContHandle WsArrFree(ContHandle h) { return Ws::Free(h, "WsArrFree"); }
std::uint32_t WsArrValidate(ContHandle h) { return ContValidate(h, kWsArrMagic); }
void WsArrSetCompare(ContHandle h, std::int32_t ic, std::u16string_view table) {
  Ws::SetCompare(h, ic, table, "WsArrSetCompare");
}
void WsArrClear(ContHandle h) { Ws::Clear(h, "WsArrClear"); }
std::int32_t WsArrCount(ContHandle h) { return Ws::Count(h, "WsArrCount"); }
std::u16string WsArrGet(ContHandle h, std::int32_t p) { return Ws::Get(h, p, "WsArrGet"); }
void WsArrSet(ContHandle h, std::int32_t p, std::u16string_view t) { Ws::Set(h, p, t, "WsArrSet"); }
void WsArrAdd(ContHandle h, std::u16string_view t) { Ws::Add(h, t, "WsArrAdd"); }
void WsArrIns(ContHandle h, std::int32_t p, std::u16string_view t) { Ws::Ins(h, p, t, "WsArrIns"); }
void WsArrDel(ContHandle h, std::int32_t p) { Ws::Del(h, p, "WsArrDel"); }
void WsArrReDim(ContHandle h, std::int32_t n) { Ws::ReDim(h, n, "WsArrReDim"); }
void WsArrSort(ContHandle h) { Ws::Sort(h, "WsArrSort"); }
void WsArrUnique(ContHandle h) { Ws::Unique(h, "WsArrUnique"); }
void WsArrReverse(ContHandle h) { Ws::Reverse(h, "WsArrReverse"); }
std::int32_t WsArrBinSearch(ContHandle h, std::u16string_view t) { return Ws::BinSearch(h, t, "WsArrBinSearch"); }
void WsArrInsSorted(ContHandle h, std::u16string_view t) { Ws::InsSorted(h, t, "WsArrInsSorted"); }
ContHandle WsArrClone(ContHandle h) { return Ws::Clone(h, "WsArrClone"); }
std::u16string WsArrJoin(ContHandle h) { return Ws::Join(h, "WsArrJoin"); }
std::string WsArrStore(ContHandle h) { return Ws::Store(h, "WsArrStore"); }
void WsArrRestore(ContHandle h, std::string_view image) { Ws::Restore(h, image, "WsArrRestore"); }
void WsArrStkPush(ContHandle h, std::u16string_view t) { Ws::Add(h, t, "WsArrStkPush"); }
// The stack pushes by appending and works at the last slot; the queue also appends but peeks and
// pops at the first.
std::u16string WsArrStkPeek(ContHandle h) { return Ws::PeekAt(h, true); }
std::u16string WsArrStkPop(ContHandle h) { return Ws::PopAt(h, true); }
void WsArrQuePush(ContHandle h, std::u16string_view t) { Ws::Add(h, t, "WsArrQuePush"); }
std::u16string WsArrQuePeek(ContHandle h) { return Ws::PeekAt(h, false); }
std::u16string WsArrQuePop(ContHandle h) { return Ws::PopAt(h, false); }
// Ins at position 1 is always in range for a live array, so this push raises only for a bad
// handle.
void WsArrDqPushFirst(ContHandle h, std::u16string_view t) { Ws::Ins(h, 1, t, "WsArrDqPushFirst"); }
void WsArrDqPushLast(ContHandle h, std::u16string_view t) { Ws::Add(h, t, "WsArrDqPushLast"); }
std::u16string WsArrDqPeekFirst(ContHandle h) { return Ws::PeekAt(h, false); }
std::u16string WsArrDqPeekLast(ContHandle h) { return Ws::PeekAt(h, true); }
std::u16string WsArrDqPopFirst(ContHandle h) { return Ws::PopAt(h, false); }
std::u16string WsArrDqPopLast(ContHandle h) { return Ws::PopAt(h, true); }

// ---- SsArr ----

ContHandle SsArrNew() { return Ss::New("SsArrNew"); }
ContHandle SsArrFree(ContHandle h) { return Ss::Free(h, "SsArrFree"); }
std::uint32_t SsArrValidate(ContHandle h) { return ContValidate(h, kSsArrMagic); }
void SsArrSetCompare(ContHandle h, std::int32_t ic, std::string_view table) {
  Ss::SetCompare(h, ic, table, "SsArrSetCompare");
}
void SsArrClear(ContHandle h) { Ss::Clear(h, "SsArrClear"); }
std::int32_t SsArrCount(ContHandle h) { return Ss::Count(h, "SsArrCount"); }
std::string SsArrGet(ContHandle h, std::int32_t p) { return Ss::Get(h, p, "SsArrGet"); }
void SsArrSet(ContHandle h, std::int32_t p, std::string_view t) { Ss::Set(h, p, t, "SsArrSet"); }
// Only the byte kind exposes SetGrow.
void SsArrSetGrow(ContHandle h, std::int32_t p, std::string_view t) { Ss::SetGrow(h, p, t, "SsArrSetGrow"); }
void SsArrAdd(ContHandle h, std::string_view t) { Ss::Add(h, t, "SsArrAdd"); }
void SsArrIns(ContHandle h, std::int32_t p, std::string_view t) { Ss::Ins(h, p, t, "SsArrIns"); }
void SsArrDel(ContHandle h, std::int32_t p) { Ss::Del(h, p, "SsArrDel"); }
void SsArrReDim(ContHandle h, std::int32_t n) { Ss::ReDim(h, n, "SsArrReDim"); }
void SsArrSort(ContHandle h) { Ss::Sort(h, "SsArrSort"); }
void SsArrUnique(ContHandle h) { Ss::Unique(h, "SsArrUnique"); }
void SsArrReverse(ContHandle h) { Ss::Reverse(h, "SsArrReverse"); }
std::int32_t SsArrBinSearch(ContHandle h, std::string_view t) { return Ss::BinSearch(h, t, "SsArrBinSearch"); }
void SsArrInsSorted(ContHandle h, std::string_view t) { Ss::InsSorted(h, t, "SsArrInsSorted"); }
ContHandle SsArrClone(ContHandle h) { return Ss::Clone(h, "SsArrClone"); }
std::string SsArrJoin(ContHandle h) { return Ss::Join(h, "SsArrJoin"); }
std::string SsArrStore(ContHandle h) { return Ss::Store(h, "SsArrStore"); }
void SsArrRestore(ContHandle h, std::string_view image) { Ss::Restore(h, image, "SsArrRestore"); }
void SsArrStkPush(ContHandle h, std::string_view t) { Ss::Add(h, t, "SsArrStkPush"); }
std::string SsArrStkPeek(ContHandle h) { return Ss::PeekAt(h, true); }
std::string SsArrStkPop(ContHandle h) { return Ss::PopAt(h, true); }
void SsArrQuePush(ContHandle h, std::string_view t) { Ss::Add(h, t, "SsArrQuePush"); }
std::string SsArrQuePeek(ContHandle h) { return Ss::PeekAt(h, false); }
std::string SsArrQuePop(ContHandle h) { return Ss::PopAt(h, false); }
void SsArrDqPushFirst(ContHandle h, std::string_view t) { Ss::Ins(h, 1, t, "SsArrDqPushFirst"); }
void SsArrDqPushLast(ContHandle h, std::string_view t) { Ss::Add(h, t, "SsArrDqPushLast"); }
std::string SsArrDqPeekFirst(ContHandle h) { return Ss::PeekAt(h, false); }
std::string SsArrDqPeekLast(ContHandle h) { return Ss::PeekAt(h, true); }
std::string SsArrDqPopFirst(ContHandle h) { return Ss::PopAt(h, false); }
std::string SsArrDqPopLast(ContHandle h) { return Ss::PopAt(h, true); }

// Gives library code the inner array of handles, or 0 for a bad handle; the text array still owns
// the objects behind those handles.
ContHandle SsArrItems(ContHandle h) {
  Ss::Block* b = Ss::Peek(h);
  return b ? b->items : 0;
}

// A pointer into the block, valid while the array lives; nullptr for a bad handle.
const ContTextOrder* SsArrOrder(ContHandle h) {
  Ss::Block* b = Ss::Peek(h);
  return b ? &b->order : nullptr;
}
