// Text objects: every text a container keeps lives in one of these, WsStr for
// UTF-16 texts and SsStr for byte texts, and the container holds its handle.
// Texts are copied in and out; a text may hold zero units.
//
// Also the three compare orders of each kind (binary, ignore-case, collation
// table) and the order a text container keeps (ContTextOrder), which every
// text container's SetCompare operation sets by the same rule.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "foundation/cont_core.h"

constexpr std::uint32_t kWsStrMagic = 0xBD47C81B;
constexpr std::uint32_t kSsStrMagic = 0xE570DC61;

// Number of units a collation table holds: one weight per UTF-16 unit or byte.
constexpr std::int32_t kWsTableLength = 65536;
constexpr std::int32_t kSsTableLength = 256;

// UTF-16 text objects.
ContHandle WsStrNew();
ContHandle WsStrFree(ContHandle h);
std::uint32_t WsStrValidate(ContHandle h);
void WsStrClear(ContHandle h);
std::int32_t WsStrLen(ContHandle h);
std::u16string WsStrGet(ContHandle h);
void WsStrSet(ContHandle h, std::u16string_view text);
ContHandle WsStrNewFrom(std::u16string_view text);

// Byte text objects.
ContHandle SsStrNew();
ContHandle SsStrFree(ContHandle h);
std::uint32_t SsStrValidate(ContHandle h);
void SsStrClear(ContHandle h);
std::int32_t SsStrLen(ContHandle h);
std::string SsStrGet(ContHandle h);
void SsStrSet(ContHandle h, std::string_view text);
ContHandle SsStrNewFrom(std::string_view text);

// Inside the library: the text of a live object without a copy, valid until
// the object changes; `ok` (when given) tells a live object from a bad one.
// Raises nothing.
std::u16string_view WsStrView(ContHandle h, bool* ok = nullptr);
std::string_view SsStrView(ContHandle h, bool* ok = nullptr);

// Compare callbacks (ContCompareFn): a and b are text objects, the user data
// the collation-table object (used by the table orders only). A bad handle
// raises 155 and gives 0. The binary and table orders give the difference of
// the first differing units (weights), else of the lengths; the ignore-case
// orders give -1, 0 or 1 (wide) or a difference (bytes, which fold only
// "a".."z").
std::int32_t WsStrCompare(std::int32_t a, std::int32_t b, std::int32_t table);
std::int32_t WsStrCompareNoCase(std::int32_t a, std::int32_t b, std::int32_t table);
std::int32_t WsStrCompareTable(std::int32_t a, std::int32_t b, std::int32_t table);
std::int32_t SsStrCompare(std::int32_t a, std::int32_t b, std::int32_t table);
std::int32_t SsStrCompareNoCase(std::int32_t a, std::int32_t b, std::int32_t table);
std::int32_t SsStrCompareTable(std::int32_t a, std::int32_t b, std::int32_t table);

// The compare order a text container keeps in its header: the callback and
// the collation-table object, which is the user data of every compare call.
struct ContTextOrder {
  ContCompareFn compare = nullptr;
  ContHandle table = 0;
};

// A new container's order: binary, with an empty table object of the kind.
// False (158 raised, nothing kept) when the table object cannot be made.
bool WsStrOrderInit(ContTextOrder& order);
bool SsStrOrderInit(ContTextOrder& order);
// Frees the table object; the order is empty afterwards.
void WsStrOrderFinal(ContTextOrder& order);
void SsStrOrderFinal(ContTextOrder& order);

// The SetCompare rule, once the container's own handle has been checked:
// binary order and an empty table first; a non-empty table of exactly the
// kind's length is copied and selects table order (binary when the copy
// fails, 158); any other non-empty length raises 163 and leaves binary order;
// an empty table with ignore_case non-zero selects ignore-case order.
// Existing items are not re-sorted.
void WsStrOrderSet(ContTextOrder& order, std::int32_t ignore_case, std::u16string_view table);
void SsStrOrderSet(ContTextOrder& order, std::int32_t ignore_case, std::string_view table);

// Compares two texts in a container's order without text objects (the trees
// compare a key with each node's key in place). The ignore-case order gives
// -1, 0 or 1 as its callback does.
std::int32_t WsStrOrderCompare(const ContTextOrder& order, std::u16string_view a, std::u16string_view b);
std::int32_t SsStrOrderCompare(const ContTextOrder& order, std::string_view a, std::string_view b);

// Compares two text objects in a container's order.
inline std::int32_t ContTextCompare(const ContTextOrder& order, ContHandle a, ContHandle b) {
  return order.compare(static_cast<std::int32_t>(a), static_cast<std::int32_t>(b),
                       static_cast<std::int32_t>(order.table));
}
