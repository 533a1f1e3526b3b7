// Growable 1-based arrays of numbers: LnArr (32-bit integers), QdArr (64-bit
// integers) and ExArr (80-bit extended floats). Failures leave the container
// error code and return the neutral value (cont_core.h).
//
// Growth from empty: LnArr 4, 10, 19, 32, ... (capacity + capacity / 2 + 4);
// QdArr and ExArr 2, 5, 9, 15, ... (capacity + capacity / 2 + 2). ReDim sets
// count and capacity exactly; Del and the pop views never shrink.
//
// Store images: the items in position order, little-endian, 4, 8 or 10 bytes
// each (ExArr in the x87 80-bit memory layout), no header.
#pragma once

#include <cfloat>
#include <cstdint>
#include <string>
#include <string_view>

#include "foundation/cont_core.h"

static_assert(LDBL_MANT_DIG == 64, "ExArr items are x87 80-bit extended floats");

constexpr std::uint32_t kLnArrMagic = 0x4EBAE3B2;
constexpr std::uint32_t kQdArrMagic = 0x53CE9AD7;
constexpr std::uint32_t kExArrMagic = 0x3C57F721;

// ---- LnArr: 32-bit signed integers ----
ContHandle LnArrNew();
ContHandle LnArrFree(ContHandle h);
void LnArrFinal(ContHandle h);
std::uint32_t LnArrValidate(ContHandle h);
void LnArrClear(ContHandle h);
std::int32_t LnArrCount(ContHandle h);
// n < 0 or n > 2147483647 / 4: 151.
void LnArrReDim(ContHandle h, std::int32_t n);
std::int32_t LnArrGet(ContHandle h, std::int32_t p);
void LnArrSet(ContHandle h, std::int32_t p, std::int32_t value);
void LnArrAdd(ContHandle h, std::int32_t value);
void LnArrIns(ContHandle h, std::int32_t p, std::int32_t value);
void LnArrDel(ContHandle h, std::int32_t p);
void LnArrSwap(ContHandle h, std::int32_t p1, std::int32_t p2);
void LnArrReverse(ContHandle h);
void LnArrSort(ContHandle h);
void LnArrSortFn(ContHandle h, ContCompareFn fn, std::int32_t user_data);
void LnArrUnique(ContHandle h);
void LnArrUniqueFn(ContHandle h, ContCompareFn fn, std::int32_t user_data);
std::int32_t LnArrBinSearch(ContHandle h, std::int32_t value);
std::int32_t LnArrBinSearchFn(ContHandle h, std::int32_t key, ContCompareFn fn, std::int32_t user_data);
void LnArrInsSorted(ContHandle h, std::int32_t value);
void LnArrInsSortedFn(ContHandle h, std::int32_t value, ContCompareFn fn, std::int32_t user_data);
ContHandle LnArrClone(ContHandle h);
std::string LnArrStore(ContHandle h);
void LnArrRestore(ContHandle h, std::string_view image);
// The path is a byte text in the ANSI code page.
void LnArrFileStore(ContHandle h, std::string_view path);
void LnArrFileRestore(ContHandle h, std::string_view path);
// Stack, queue and deque views: peek and pop raise nothing and give 0 for a
// bad handle or an empty array; the pushes are Add and Ins(1).
void LnArrStkPush(ContHandle h, std::int32_t value);
std::int32_t LnArrStkPeek(ContHandle h);
std::int32_t LnArrStkPop(ContHandle h);
void LnArrQuePush(ContHandle h, std::int32_t value);
std::int32_t LnArrQuePeek(ContHandle h);
std::int32_t LnArrQuePop(ContHandle h);
void LnArrDqPushFirst(ContHandle h, std::int32_t value);
void LnArrDqPushLast(ContHandle h, std::int32_t value);
std::int32_t LnArrDqPeekFirst(ContHandle h);
std::int32_t LnArrDqPeekLast(ContHandle h);
std::int32_t LnArrDqPopFirst(ContHandle h);
std::int32_t LnArrDqPopLast(ContHandle h);

// ---- QdArr: 64-bit signed integers ----
ContHandle QdArrNew();
ContHandle QdArrFree(ContHandle h);
std::uint32_t QdArrValidate(ContHandle h);
void QdArrClear(ContHandle h);
std::int32_t QdArrCount(ContHandle h);
// n < 0 or n > 2147483647 / 8: 151.
void QdArrReDim(ContHandle h, std::int32_t n);
std::int64_t QdArrGet(ContHandle h, std::int32_t p);
void QdArrSet(ContHandle h, std::int32_t p, std::int64_t value);
// p < 1: 152; beyond the count the array first grows to p items (zeros).
void QdArrSetGrow(ContHandle h, std::int32_t p, std::int64_t value);
void QdArrAdd(ContHandle h, std::int64_t value);
void QdArrIns(ContHandle h, std::int32_t p, std::int64_t value);
void QdArrDel(ContHandle h, std::int32_t p);
void QdArrReverse(ContHandle h);
void QdArrSort(ContHandle h);
void QdArrUnique(ContHandle h);
std::int32_t QdArrBinSearch(ContHandle h, std::int64_t value);
void QdArrInsSorted(ContHandle h, std::int64_t value);
ContHandle QdArrClone(ContHandle h);
std::string QdArrStore(ContHandle h);
void QdArrRestore(ContHandle h, std::string_view image);
void QdArrFileStore(ContHandle h, std::string_view path);
void QdArrFileRestore(ContHandle h, std::string_view path);
void QdArrStkPush(ContHandle h, std::int64_t value);
std::int64_t QdArrStkPeek(ContHandle h);
std::int64_t QdArrStkPop(ContHandle h);
void QdArrQuePush(ContHandle h, std::int64_t value);
std::int64_t QdArrQuePeek(ContHandle h);
std::int64_t QdArrQuePop(ContHandle h);
void QdArrDqPushFirst(ContHandle h, std::int64_t value);
void QdArrDqPushLast(ContHandle h, std::int64_t value);
std::int64_t QdArrDqPeekFirst(ContHandle h);
std::int64_t QdArrDqPeekLast(ContHandle h);
std::int64_t QdArrDqPopFirst(ContHandle h);
std::int64_t QdArrDqPopLast(ContHandle h);

// ---- ExArr: 80-bit extended floats ----
// Ordered operations put NaN values after every number and count two NaN
// values as equal.
ContHandle ExArrNew();
ContHandle ExArrFree(ContHandle h);
std::uint32_t ExArrValidate(ContHandle h);
void ExArrClear(ContHandle h);
std::int32_t ExArrCount(ContHandle h);
// n < 0 or n > 2147483647 / 10: 151.
void ExArrReDim(ContHandle h, std::int32_t n);
long double ExArrGet(ContHandle h, std::int32_t p);
void ExArrSet(ContHandle h, std::int32_t p, long double value);
void ExArrSetGrow(ContHandle h, std::int32_t p, long double value);
void ExArrAdd(ContHandle h, long double value);
void ExArrIns(ContHandle h, std::int32_t p, long double value);
void ExArrDel(ContHandle h, std::int32_t p);
void ExArrReverse(ContHandle h);
void ExArrSort(ContHandle h);
void ExArrUnique(ContHandle h);
std::int32_t ExArrBinSearch(ContHandle h, long double value);
void ExArrInsSorted(ContHandle h, long double value);
ContHandle ExArrClone(ContHandle h);
std::string ExArrStore(ContHandle h);
void ExArrRestore(ContHandle h, std::string_view image);
void ExArrFileStore(ContHandle h, std::string_view path);
void ExArrFileRestore(ContHandle h, std::string_view path);
void ExArrStkPush(ContHandle h, long double value);
long double ExArrStkPeek(ContHandle h);
long double ExArrStkPop(ContHandle h);
void ExArrQuePush(ContHandle h, long double value);
long double ExArrQuePeek(ContHandle h);
long double ExArrQuePop(ContHandle h);
void ExArrDqPushFirst(ContHandle h, long double value);
void ExArrDqPushLast(ContHandle h, long double value);
long double ExArrDqPeekFirst(ContHandle h);
long double ExArrDqPeekLast(ContHandle h);
long double ExArrDqPopFirst(ContHandle h);
long double ExArrDqPopLast(ContHandle h);
