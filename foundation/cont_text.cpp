/*
 * Implements the UTF-16 and byte text objects as one template over the unit type, together with
 * the three compare orders and the order a text container keeps. Each public Ws/Ss function
 * forwards to a template and passes its own operation name, which Check uses when it raises for a
 * bad handle; Lookup and TextView look up without an operation name. While a block lives, SetBlock
 * and ClearBlock are the only places that change its buffer and length. A ContTextOrder pairs a
 * compare callback with a table object: OrderSet chooses the callback, and the OrderCompare
 * functions pick the same rule by that callback's address to compare plain views.
 */
#include "foundation/cont_text.h"

#include <cstring>
#include <limits>
#include <type_traits>

#include "platform/collate.h"

namespace {

// A text object: `length` units in a heap buffer of length + 1 units (no
// buffer when empty); nothing relies on the spare unit.
template <class C>
struct TextBlock {
  // Unit count; 0 exactly when the block holds no text, and ViewOf then ignores buffer.
  std::int32_t length;
  C* buffer;
};

using WsBlock = TextBlock<char16_t>;
using SsBlock = TextBlock<char>;

// Each kind's handles are registered and looked up under their own magic, chosen here by unit
// type.
template <class C>
constexpr std::uint32_t kMagic = std::is_same_v<C, char16_t> ? kWsStrMagic : kSsStrMagic;

// Plain lookup with no operation name, unlike Check; used where a missing object is an expected
// outcome (TextView, TextNewFrom right after creation).
template <class C>
TextBlock<C>* Lookup(ContHandle h) {
  return PLT_HandleGetT<TextBlock<C>>(h, kMagic<C>);
}

template <class C>
TextBlock<C>* Check(ContHandle h, std::string_view op) {
  return ContCheck<TextBlock<C>>(h, kMagic<C>, op);
}

template <class C>
ContHandle TextNew(std::string_view op) {
  return ContNew<TextBlock<C>>(kMagic<C>, op);
}

template <class C>
ContHandle TextFree(ContHandle h, std::string_view op) {
  // The release callback frees the text buffer, so the buffer goes with the block.
  return ContRelease<TextBlock<C>>(h, kMagic<C>, op, [](TextBlock<C>* block) { MemFree(block->buffer); });
}

template <class C>
void ClearBlock(TextBlock<C>* block) {
  block->buffer = static_cast<C*>(MemFree(block->buffer));
  block->length = 0;
}

// False (158 raised, the old text kept) when the buffer cannot be resized.
template <class C>
bool SetBlock(TextBlock<C>* block, std::basic_string_view<C> text, std::string_view op) {
  if (text.empty()) {
    ClearBlock(block);
    return true;
  }
  // Refuses sizes whose byte count, spare unit included, could pass the int32 range: for char16_t
  // the limit is 2147483647 / 2 = 1073741823, so 1073741823 units are refused and 1073741822 units
  // need 2147483646 bytes.
  if (text.size() >= static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()) / sizeof(C)) {
    LibError(op, kContNoMemory);
    return false;
  }
  // block->buffer is reassigned only after success, so on failure the block still points at its
  // old buffer and keeps its old length.
  void* buffer = MemReAlloc(block->buffer, (text.size() + 1) * sizeof(C));
  if (!buffer) {
    LibError(op, kContNoMemory);
    return false;
  }
  block->buffer = static_cast<C*>(buffer);
  block->length = static_cast<std::int32_t>(text.size());
  // Only the text units are copied; the spare unit is left unset.
  std::memcpy(block->buffer, text.data(), text.size() * sizeof(C));
  return true;
}

template <class C>
std::basic_string_view<C> ViewOf(const TextBlock<C>* block) {
  // A zero length gives an empty view even when buffer is null, so no view pairs a null pointer
  // with a size.
  return block->length > 0 ? std::basic_string_view<C>(block->buffer, static_cast<std::size_t>(block->length))
                           : std::basic_string_view<C>();
}

template <class C>
ContHandle TextNewFrom(std::basic_string_view<C> text, std::string_view op) {
  ContHandle h = TextNew<C>(op);
  // A failed copy still returns the new, empty object with the error raised, so callers that need
  // the whole text compare lengths afterwards, as the text arrays do.
  if (h) SetBlock(Lookup<C>(h), text, op);
  return h;
}

// Units as unsigned numbers: 0..65535 or 0..255.
inline std::int32_t Unit(char16_t c) { return c; }
// Casting through unsigned char keeps bytes 128..255 positive, so they sort after ASCII and index
// a byte table without going negative.
inline std::int32_t Unit(char c) { return static_cast<unsigned char>(c); }

inline std::int32_t FoldLowerToUpper(char c) {
  std::int32_t u = Unit(c);
  // Only ASCII a..z fold: 'a' (97) becomes 65; bytes above 127 keep their value.
  return u >= 'a' && u <= 'z' ? u - 32 : u;
}

template <class C, class Weigh>
std::int32_t CompareUnits(std::basic_string_view<C> a, std::basic_string_view<C> b, Weigh weigh) {
  std::size_t n = a.size() < b.size() ? a.size() : b.size();
  for (std::size_t i = 0; i < n; ++i) {
    std::int32_t wa = weigh(a[i]), wb = weigh(b[i]);
    // Gives the difference of the weights, not only its sign: 'a' against 'c' gives 97 - 99 = -2.
    if (wa != wb) return wa - wb;
  }
  // A common prefix decides by length: "ab" against "abc" gives 2 - 3 = -1; equal texts give 0.
  return static_cast<std::int32_t>(a.size()) - static_cast<std::int32_t>(b.size());
}

template <class C>
bool CheckPair(std::int32_t a, std::int32_t b, std::string_view op, std::basic_string_view<C>& va,
               std::basic_string_view<C>& vb) {
  auto* ba = Check<C>(static_cast<ContHandle>(a), op);
  // b is checked only when a passed, so at most one error is raised per call; the views are filled
  // only when both objects are live, and callers give 0 otherwise.
  auto* bb = ba ? Check<C>(static_cast<ContHandle>(b), op) : nullptr;
  if (!bb) return false;
  va = ViewOf(ba);
  vb = ViewOf(bb);
  return true;
}

template <class C>
std::int32_t CompareBinary(std::int32_t a, std::int32_t b, std::string_view op) {
  std::basic_string_view<C> va, vb;
  if (!CheckPair(a, b, op, va, vb)) return 0;
  return CompareUnits(va, vb, [](C c) { return Unit(c); });
}

// A unit beyond a short table weighs as itself: the rule that sets a table
// guarantees its length, but the compare must stay safe on its own.
template <class C>
std::int32_t CompareByTable(std::basic_string_view<C> a, std::basic_string_view<C> b,
                            std::basic_string_view<C> weights) {
  return CompareUnits(a, b, [weights](C c) {
    std::int32_t u = Unit(c);
    // The size_t cast is exact because Unit never goes negative; with a 256-unit byte table byte
    // 200 weighs table[200], with a 10-unit table it weighs 200.
    return static_cast<std::size_t>(u) < weights.size() ? Unit(weights[static_cast<std::size_t>(u)]) : u;
  });
}

std::int32_t CompareNoCase(std::u16string_view a, std::u16string_view b) {
  int r = PLT_CompareNoCase(a, b);
  // A platform result of 0 falls back to the length difference.
  if (r == 0) return static_cast<std::int32_t>(a.size()) - static_cast<std::int32_t>(b.size());
  // Shifts results 1, 2 and 3 down to -1, 0 and 1.
  return r - 2;
}

template <class C>
std::int32_t CompareTable(std::int32_t a, std::int32_t b, std::int32_t table, std::string_view op) {
  std::basic_string_view<C> va, vb;
  if (!CheckPair(a, b, op, va, vb)) return 0;
  // The table handle is the callback's user data, the order's table object; a bad one raises and
  // gives 0.
  auto* t = Check<C>(static_cast<ContHandle>(table), op);
  if (!t) return 0;
  return CompareByTable(va, vb, ViewOf(t));
}

template <class C>
void OrderSet(ContTextOrder& order, std::int32_t ignore_case, std::basic_string_view<C> table,
              ContCompareFn binary, ContCompareFn no_case, ContCompareFn by_table,
              std::int32_t table_length, std::string_view op) {
  // Binary is set first so every early return (bad table object, wrong length, failed copy) leaves
  // binary order.
  order.compare = binary;
  auto* t = Check<C>(order.table, op);
  if (!t) return;
  // The old table is emptied before any check, so a rejected table still discards it.
  ClearBlock(t);
  if (!table.empty()) {
    // A byte table must hold exactly 256 units and a UTF-16 table 65536; a 255-byte table raises
    // the length error.
    if (table.size() != static_cast<std::size_t>(table_length)) {
      LibError(op, kContTableLength);
      return;
    }
    if (SetBlock(t, table, op)) order.compare = by_table;
    return;
  }
  // ignore_case counts only when no table is given; a table overrides it.
  if (ignore_case != 0) order.compare = no_case;
}

template <class C>
std::basic_string_view<C> TextView(ContHandle h, bool* ok) {
  auto* block = Lookup<C>(h);
  if (ok) *ok = block != nullptr;
  return block ? ViewOf(block) : std::basic_string_view<C>();
}

template <class C>
std::int32_t TextLen(ContHandle h, std::string_view op) {
  auto* block = Check<C>(h, op);
  return block ? block->length : 0;
}

template <class C>
void TextClear(ContHandle h, std::string_view op) {
  if (auto* block = Check<C>(h, op)) ClearBlock(block);
}

template <class C>
std::basic_string<C> TextGet(ContHandle h, std::string_view op) {
  auto* block = Check<C>(h, op);
  return block ? std::basic_string<C>(ViewOf(block)) : std::basic_string<C>();
}

template <class C>
void TextSet(ContHandle h, std::basic_string_view<C> text, std::string_view op) {
  if (auto* block = Check<C>(h, op)) SetBlock(block, text, op);
}

}  // namespace

// ---- UTF-16 text objects ----

ContHandle WsStrNew() { return TextNew<char16_t>("WsStrNew"); }
ContHandle WsStrFree(ContHandle h) { return TextFree<char16_t>(h, "WsStrFree"); }
std::uint32_t WsStrValidate(ContHandle h) { return ContValidate(h, kWsStrMagic); }
void WsStrClear(ContHandle h) { TextClear<char16_t>(h, "WsStrClear"); }
std::int32_t WsStrLen(ContHandle h) { return TextLen<char16_t>(h, "WsStrLen"); }
std::u16string WsStrGet(ContHandle h) { return TextGet<char16_t>(h, "WsStrGet"); }
void WsStrSet(ContHandle h, std::u16string_view text) { TextSet(h, text, "WsStrSet"); }
ContHandle WsStrNewFrom(std::u16string_view text) { return TextNewFrom(text, "WsStrNewFrom"); }
std::u16string_view WsStrView(ContHandle h, bool* ok) { return TextView<char16_t>(h, ok); }

// The third argument is the order's table object, unused by binary compare.
std::int32_t WsStrCompare(std::int32_t a, std::int32_t b, std::int32_t) {
  return CompareBinary<char16_t>(a, b, "WsStrCompare");
}

std::int32_t WsStrCompareNoCase(std::int32_t a, std::int32_t b, std::int32_t) {
  std::u16string_view va, vb;
  if (!CheckPair(a, b, "WsStrCompareNoCase", va, vb)) return 0;
  return CompareNoCase(va, vb);
}

std::int32_t WsStrCompareTable(std::int32_t a, std::int32_t b, std::int32_t table) {
  return CompareTable<char16_t>(a, b, table, "WsStrCompareTable");
}

// ---- byte text objects ----

ContHandle SsStrNew() { return TextNew<char>("SsStrNew"); }
ContHandle SsStrFree(ContHandle h) { return TextFree<char>(h, "SsStrFree"); }
std::uint32_t SsStrValidate(ContHandle h) { return ContValidate(h, kSsStrMagic); }
void SsStrClear(ContHandle h) { TextClear<char>(h, "SsStrClear"); }
std::int32_t SsStrLen(ContHandle h) { return TextLen<char>(h, "SsStrLen"); }
std::string SsStrGet(ContHandle h) { return TextGet<char>(h, "SsStrGet"); }
void SsStrSet(ContHandle h, std::string_view text) { TextSet(h, text, "SsStrSet"); }
ContHandle SsStrNewFrom(std::string_view text) { return TextNewFrom(text, "SsStrNewFrom"); }
std::string_view SsStrView(ContHandle h, bool* ok) { return TextView<char>(h, ok); }

std::int32_t SsStrCompare(std::int32_t a, std::int32_t b, std::int32_t) {
  return CompareBinary<char>(a, b, "SsStrCompare");
}

std::int32_t SsStrCompareNoCase(std::int32_t a, std::int32_t b, std::int32_t) {
  std::string_view va, vb;
  if (!CheckPair(a, b, "SsStrCompareNoCase", va, vb)) return 0;
  return CompareUnits(va, vb, FoldLowerToUpper);
}

std::int32_t SsStrCompareTable(std::int32_t a, std::int32_t b, std::int32_t table) {
  return CompareTable<char>(a, b, table, "SsStrCompareTable");
}

// ---- the compare order of a text container ----

bool WsStrOrderInit(ContTextOrder& order) {
  // The table object exists for the order's whole life, so a later OrderSet refills it in place
  // instead of making a new one.
  order.compare = WsStrCompare;
  order.table = WsStrNew();
  return order.table != 0;
}

bool SsStrOrderInit(ContTextOrder& order) {
  order.compare = SsStrCompare;
  order.table = SsStrNew();
  return order.table != 0;
}

void WsStrOrderFinal(ContTextOrder& order) {
  order.table = WsStrFree(order.table);
  order.compare = nullptr;
}

void SsStrOrderFinal(ContTextOrder& order) {
  order.table = SsStrFree(order.table);
  order.compare = nullptr;
}

void WsStrOrderSet(ContTextOrder& order, std::int32_t ignore_case, std::u16string_view table) {
  OrderSet(order, ignore_case, table, WsStrCompare, WsStrCompareNoCase, WsStrCompareTable,
           kWsTableLength, "SetCompare");
}

void SsStrOrderSet(ContTextOrder& order, std::int32_t ignore_case, std::string_view table) {
  OrderSet(order, ignore_case, table, SsStrCompare, SsStrCompareNoCase, SsStrCompareTable,
           kSsTableLength, "SetCompare");
}

std::int32_t WsStrOrderCompare(const ContTextOrder& order, std::u16string_view a, std::u16string_view b) {
  // Matches the callback by address, so it follows whatever OrderSet installed; a null or any
  // other callback compares binary.
  if (order.compare == WsStrCompareNoCase) return CompareNoCase(a, b);
  // TextView raises nothing; a dead table object yields an empty view, and every unit then weighs
  // as itself.
  if (order.compare == WsStrCompareTable) return CompareByTable(a, b, TextView<char16_t>(order.table, nullptr));
  return CompareUnits(a, b, [](char16_t c) { return Unit(c); });
}

std::int32_t SsStrOrderCompare(const ContTextOrder& order, std::string_view a, std::string_view b) {
  if (order.compare == SsStrCompareNoCase) return CompareUnits(a, b, FoldLowerToUpper);
  if (order.compare == SsStrCompareTable) return CompareByTable(a, b, TextView<char>(order.table, nullptr));
  return CompareUnits(a, b, [](char c) { return Unit(c); });
}
