// Growable 1-based arrays of texts: WsArr (UTF-16) and SsArr (byte texts).
// Each slot holds a text object of its own (cont_text.h) in an inner LnArr;
// texts are copied in and out. Every array has a compare order, binary at
// creation, chosen by SetCompare; the ordered operations use it.
//
// Store image: empty for an array without slots; otherwise the count
// (32-bit), then per slot its length in bytes (32-bit) and the bytes
// (UTF-16LE for WsArr). The order is not part of the image.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "foundation/cont_core.h"
#include "foundation/cont_text.h"

constexpr std::uint32_t kWsArrMagic = 0x15692025;
constexpr std::uint32_t kSsArrMagic = 0x0FC5580A;

// ---- WsArr: UTF-16 texts ----
ContHandle WsArrNew();
ContHandle WsArrFree(ContHandle h);
std::uint32_t WsArrValidate(ContHandle h);
// A table of exactly 65536 units selects table order, else ignore_case
// non-zero selects ignore-case order; another table length raises 163.
void WsArrSetCompare(ContHandle h, std::int32_t ignore_case, std::u16string_view table);
void WsArrClear(ContHandle h);
std::int32_t WsArrCount(ContHandle h);
std::u16string WsArrGet(ContHandle h, std::int32_t p);
void WsArrSet(ContHandle h, std::int32_t p, std::u16string_view text);
void WsArrAdd(ContHandle h, std::u16string_view text);
void WsArrIns(ContHandle h, std::int32_t p, std::u16string_view text);
void WsArrDel(ContHandle h, std::int32_t p);
// New slots hold empty texts.
void WsArrReDim(ContHandle h, std::int32_t n);
void WsArrSort(ContHandle h);
void WsArrUnique(ContHandle h);
void WsArrReverse(ContHandle h);
std::int32_t WsArrBinSearch(ContHandle h, std::u16string_view text);
void WsArrInsSorted(ContHandle h, std::u16string_view text);
// The clone has binary order.
ContHandle WsArrClone(ContHandle h);
std::u16string WsArrJoin(ContHandle h);
std::string WsArrStore(ContHandle h);
void WsArrRestore(ContHandle h, std::string_view image);
// Views: peek and pop raise nothing and give the empty text for a bad
// handle or an empty array.
void WsArrStkPush(ContHandle h, std::u16string_view text);
std::u16string WsArrStkPeek(ContHandle h);
std::u16string WsArrStkPop(ContHandle h);
void WsArrQuePush(ContHandle h, std::u16string_view text);
std::u16string WsArrQuePeek(ContHandle h);
std::u16string WsArrQuePop(ContHandle h);
void WsArrDqPushFirst(ContHandle h, std::u16string_view text);
void WsArrDqPushLast(ContHandle h, std::u16string_view text);
std::u16string WsArrDqPeekFirst(ContHandle h);
std::u16string WsArrDqPeekLast(ContHandle h);
std::u16string WsArrDqPopFirst(ContHandle h);
std::u16string WsArrDqPopLast(ContHandle h);

// ---- SsArr: byte texts ----
ContHandle SsArrNew();
ContHandle SsArrFree(ContHandle h);
std::uint32_t SsArrValidate(ContHandle h);
// As WsArrSetCompare with a table of exactly 256 bytes.
void SsArrSetCompare(ContHandle h, std::int32_t ignore_case, std::string_view table);
void SsArrClear(ContHandle h);
std::int32_t SsArrCount(ContHandle h);
std::string SsArrGet(ContHandle h, std::int32_t p);
void SsArrSet(ContHandle h, std::int32_t p, std::string_view text);
// p < 1: 152; beyond the count the array first grows to p slots.
void SsArrSetGrow(ContHandle h, std::int32_t p, std::string_view text);
void SsArrAdd(ContHandle h, std::string_view text);
void SsArrIns(ContHandle h, std::int32_t p, std::string_view text);
void SsArrDel(ContHandle h, std::int32_t p);
void SsArrReDim(ContHandle h, std::int32_t n);
void SsArrSort(ContHandle h);
void SsArrUnique(ContHandle h);
void SsArrReverse(ContHandle h);
std::int32_t SsArrBinSearch(ContHandle h, std::string_view text);
void SsArrInsSorted(ContHandle h, std::string_view text);
ContHandle SsArrClone(ContHandle h);
// All texts joined with nothing between them.
std::string SsArrJoin(ContHandle h);
std::string SsArrStore(ContHandle h);
void SsArrRestore(ContHandle h, std::string_view image);
void SsArrStkPush(ContHandle h, std::string_view text);
std::string SsArrStkPeek(ContHandle h);
std::string SsArrStkPop(ContHandle h);
void SsArrQuePush(ContHandle h, std::string_view text);
std::string SsArrQuePeek(ContHandle h);
std::string SsArrQuePop(ContHandle h);
void SsArrDqPushFirst(ContHandle h, std::string_view text);
void SsArrDqPushLast(ContHandle h, std::string_view text);
std::string SsArrDqPeekFirst(ContHandle h);
std::string SsArrDqPeekLast(ContHandle h);
std::string SsArrDqPopFirst(ContHandle h);
std::string SsArrDqPopLast(ContHandle h);

// Inside the library (the array extras): the inner LnArr of text-object
// handles and the compare order of a live SsArr; 0 and nullptr, nothing
// raised, for any other handle.
ContHandle SsArrItems(ContHandle h);
const ContTextOrder* SsArrOrder(ContHandle h);
