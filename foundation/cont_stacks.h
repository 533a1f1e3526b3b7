// Stacks (last in, first out) and queues (first in, first out) of 32-bit
// and 64-bit integers, 80-bit extended floats and byte texts.
//
// Items live in storage blocks of 500: the first Push or Add into an empty
// container, or into a full newest block, takes a block; the item that
// empties a block gives it back at once, so an emptied container holds no
// block. Nothing is ever moved to make room.
//
// Peek and Pop give the newest item of a stack and the oldest of a queue;
// on an empty container they give 0, 0.0 or the empty text and report
// nothing (a stored 0 or empty text looks the same: Count tells them apart).
// Failures: 155 for a handle that is not live in the family (Free of 0
// excepted), 158 out of memory (the container unchanged), 164 a queue whose
// blocks disagree with its count.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "foundation/cont_core.h"

constexpr std::uint32_t kLnStkMagic = 0x1BD0D8CA;
constexpr std::uint32_t kQdStkMagic = 0x3C57F721;
constexpr std::uint32_t kExStkMagic = 0xF03AB068;
constexpr std::uint32_t kSsStkMagic = 0x4EBAE3B2;
constexpr std::uint32_t kLnQueMagic = 0x6F5FDC6F;
constexpr std::uint32_t kQdQueMagic = 0x72E75AC8;
constexpr std::uint32_t kExQueMagic = 0x98000003;
constexpr std::uint32_t kSsQueMagic = 0x8889A275;

// ---- LnStk: stack of 32-bit integers ----
ContHandle LnStkNew();
ContHandle LnStkFree(ContHandle h);
std::uint32_t LnStkValidate(ContHandle h);
void LnStkClear(ContHandle h);
std::int32_t LnStkCount(ContHandle h);
void LnStkPush(ContHandle h, std::int32_t item);
std::int32_t LnStkPeek(ContHandle h);
std::int32_t LnStkPop(ContHandle h);

// ---- QdStk: stack of 64-bit integers ----
ContHandle QdStkNew();
ContHandle QdStkFree(ContHandle h);
std::uint32_t QdStkValidate(ContHandle h);
void QdStkClear(ContHandle h);
std::int32_t QdStkCount(ContHandle h);
void QdStkPush(ContHandle h, std::int64_t item);
std::int64_t QdStkPeek(ContHandle h);
std::int64_t QdStkPop(ContHandle h);

// ---- ExStk: stack of 80-bit extended floats ----
ContHandle ExStkNew();
ContHandle ExStkFree(ContHandle h);
std::uint32_t ExStkValidate(ContHandle h);
void ExStkClear(ContHandle h);
std::int32_t ExStkCount(ContHandle h);
void ExStkPush(ContHandle h, long double item);
long double ExStkPeek(ContHandle h);
long double ExStkPop(ContHandle h);

// ---- SsStk: stack of byte texts ----
ContHandle SsStkNew();
ContHandle SsStkFree(ContHandle h);
std::uint32_t SsStkValidate(ContHandle h);
void SsStkClear(ContHandle h);
std::int32_t SsStkCount(ContHandle h);
void SsStkPush(ContHandle h, std::string_view item);
std::string SsStkPeek(ContHandle h);
std::string SsStkPop(ContHandle h);

// ---- LnQue: queue of 32-bit integers ----
ContHandle LnQueNew();
ContHandle LnQueFree(ContHandle h);
std::uint32_t LnQueValidate(ContHandle h);
void LnQueClear(ContHandle h);
std::int32_t LnQueCount(ContHandle h);
void LnQueAdd(ContHandle h, std::int32_t item);
std::int32_t LnQuePeek(ContHandle h);
std::int32_t LnQuePop(ContHandle h);

// ---- QdQue: queue of 64-bit integers ----
ContHandle QdQueNew();
ContHandle QdQueFree(ContHandle h);
std::uint32_t QdQueValidate(ContHandle h);
void QdQueClear(ContHandle h);
std::int32_t QdQueCount(ContHandle h);
void QdQueAdd(ContHandle h, std::int64_t item);
std::int64_t QdQuePeek(ContHandle h);
std::int64_t QdQuePop(ContHandle h);

// ---- ExQue: queue of 80-bit extended floats ----
ContHandle ExQueNew();
ContHandle ExQueFree(ContHandle h);
std::uint32_t ExQueValidate(ContHandle h);
void ExQueClear(ContHandle h);
std::int32_t ExQueCount(ContHandle h);
void ExQueAdd(ContHandle h, long double item);
long double ExQuePeek(ContHandle h);
long double ExQuePop(ContHandle h);

// ---- SsQue: queue of byte texts ----
ContHandle SsQueNew();
ContHandle SsQueFree(ContHandle h);
std::uint32_t SsQueValidate(ContHandle h);
void SsQueClear(ContHandle h);
std::int32_t SsQueCount(ContHandle h);
void SsQueAdd(ContHandle h, std::string_view item);
std::string SsQuePeek(ContHandle h);
std::string SsQuePop(ContHandle h);

// Tests and diagnostics: the storage blocks a stack or queue of any family
// holds; -1 for a dead handle.
std::int32_t ContStkQueBlocks(ContHandle h);
