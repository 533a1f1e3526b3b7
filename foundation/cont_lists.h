// Doubly linked lists: LnLst (32-bit integers), QdLst (64-bit integers),
// ExLst (80-bit extended floats), WsLst (UTF-16 texts) and SsLst (byte texts).
//
// A caller walks a list by node handles (First, Last, Next, Prev), reads and
// replaces a node's value, inserts at either end or next to a node and
// deletes nodes; the Stk, Que and Dq operations use the same list as a stack,
// a queue or a double-ended queue. A node handle stays valid until that node
// is deleted, or the list is cleared, restored or freed; inserting or deleting
// other nodes never disturbs it. No insertion returns its node: take it with
// First, Last, Next or Prev.
//
// Failures: 155 for a list or node handle that is not live in the family (a
// node of another list included), 158 out of memory, 164 a list whose links
// disagree with its count, 154 a file that cannot be opened, read or written.
// Add, Ins, InsBefore, InsAfter, Clone, Restore, FileStore and FileRestore
// (and New of the text lists) clear the error code on entry. Peeks and Pops
// of an empty list give 0 or the empty text and report nothing.
//
// Store images, little-endian, no header: a number list is its values in
// order (4, 8 or 10 bytes each, no count); a text list is the count, then
// each item's length in bytes and its bytes (UTF-16LE units for WsLst); an
// empty list has the empty image. A text-list image that runs past its end,
// or holds a negative count or length or a half UTF-16 unit, restores nothing
// and gives 164. File names are byte texts in the ANSI code page.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/cont_core.h"

constexpr std::uint32_t kLnLstMagic = 0x27CE96C8;
constexpr std::uint32_t kQdLstMagic = 0xE5CDF171;
constexpr std::uint32_t kExLstMagic = 0x801847A1;
constexpr std::uint32_t kWsLstMagic = 0xF34DEDBF;
constexpr std::uint32_t kSsLstMagic = 0x1DE09F27;
// Node magics; the text lists' nodes carry the LnLst node magic.
constexpr std::uint32_t kLnLstNodeMagic = 0x5BD691FF;
constexpr std::uint32_t kQdLstNodeMagic = 0x4E8B5668;
constexpr std::uint32_t kExLstNodeMagic = 0x8A52408D;
// ---- LnLst: 32-bit signed integers ----
ContHandle LnLstNew();
ContHandle LnLstFree(ContHandle list);
std::uint32_t LnLstValidate(ContHandle h);
void LnLstClear(ContHandle list);
std::int32_t LnLstCount(ContHandle list);
void LnLstAdd(ContHandle list, std::int32_t value);
void LnLstIns(ContHandle list, std::int32_t value);
ContHandle LnLstFirst(ContHandle list);
ContHandle LnLstLast(ContHandle list);
ContHandle LnLstNext(ContHandle node);
ContHandle LnLstPrev(ContHandle node);
std::int32_t LnLstGet(ContHandle node);
void LnLstSet(ContHandle node, std::int32_t value);
void LnLstInsBefore(ContHandle list, ContHandle node, std::int32_t value);
void LnLstInsAfter(ContHandle list, ContHandle node, std::int32_t value);
void LnLstDel(ContHandle list, ContHandle node);
void LnLstDelPrev(ContHandle list, ContHandle node);
void LnLstDelNext(ContHandle list, ContHandle node);
ContHandle LnLstClone(ContHandle list);
std::string LnLstStore(ContHandle list);
void LnLstRestore(ContHandle list, std::string_view image);
void LnLstFileStore(ContHandle list, std::string_view file_name);
void LnLstFileRestore(ContHandle list, std::string_view file_name);
void LnLstStkPush(ContHandle list, std::int32_t value);
std::int32_t LnLstStkPeek(ContHandle list);
std::int32_t LnLstStkPop(ContHandle list);
void LnLstQuePush(ContHandle list, std::int32_t value);
std::int32_t LnLstQuePeek(ContHandle list);
std::int32_t LnLstQuePop(ContHandle list);
void LnLstDqPushFirst(ContHandle list, std::int32_t value);
void LnLstDqPushLast(ContHandle list, std::int32_t value);
std::int32_t LnLstDqPeekFirst(ContHandle list);
std::int32_t LnLstDqPeekLast(ContHandle list);
std::int32_t LnLstDqPopFirst(ContHandle list);
std::int32_t LnLstDqPopLast(ContHandle list);
// Appends every value in list order to `out`; walking this way makes no node
// handles. A dead list gives 155 and appends nothing.
void LnLstValues(ContHandle list, std::vector<std::int32_t>& out);

// ---- QdLst: 64-bit signed integers ----
ContHandle QdLstNew();
ContHandle QdLstFree(ContHandle list);
std::uint32_t QdLstValidate(ContHandle h);
void QdLstClear(ContHandle list);
std::int32_t QdLstCount(ContHandle list);
void QdLstAdd(ContHandle list, std::int64_t value);
void QdLstIns(ContHandle list, std::int64_t value);
ContHandle QdLstFirst(ContHandle list);
ContHandle QdLstLast(ContHandle list);
ContHandle QdLstNext(ContHandle node);
ContHandle QdLstPrev(ContHandle node);
std::int64_t QdLstGet(ContHandle node);
void QdLstSet(ContHandle node, std::int64_t value);
void QdLstInsBefore(ContHandle list, ContHandle node, std::int64_t value);
void QdLstInsAfter(ContHandle list, ContHandle node, std::int64_t value);
void QdLstDel(ContHandle list, ContHandle node);
void QdLstDelPrev(ContHandle list, ContHandle node);
void QdLstDelNext(ContHandle list, ContHandle node);
ContHandle QdLstClone(ContHandle list);
std::string QdLstStore(ContHandle list);
void QdLstRestore(ContHandle list, std::string_view image);
void QdLstFileStore(ContHandle list, std::string_view file_name);
void QdLstFileRestore(ContHandle list, std::string_view file_name);
void QdLstStkPush(ContHandle list, std::int64_t value);
std::int64_t QdLstStkPeek(ContHandle list);
std::int64_t QdLstStkPop(ContHandle list);
void QdLstQuePush(ContHandle list, std::int64_t value);
std::int64_t QdLstQuePeek(ContHandle list);
std::int64_t QdLstQuePop(ContHandle list);
void QdLstDqPushFirst(ContHandle list, std::int64_t value);
void QdLstDqPushLast(ContHandle list, std::int64_t value);
std::int64_t QdLstDqPeekFirst(ContHandle list);
std::int64_t QdLstDqPeekLast(ContHandle list);
std::int64_t QdLstDqPopFirst(ContHandle list);
std::int64_t QdLstDqPopLast(ContHandle list);

// ---- ExLst: 80-bit extended floats ----
ContHandle ExLstNew();
ContHandle ExLstFree(ContHandle list);
std::uint32_t ExLstValidate(ContHandle h);
void ExLstClear(ContHandle list);
std::int32_t ExLstCount(ContHandle list);
void ExLstAdd(ContHandle list, long double value);
void ExLstIns(ContHandle list, long double value);
ContHandle ExLstFirst(ContHandle list);
ContHandle ExLstLast(ContHandle list);
ContHandle ExLstNext(ContHandle node);
ContHandle ExLstPrev(ContHandle node);
long double ExLstGet(ContHandle node);
void ExLstSet(ContHandle node, long double value);
void ExLstInsBefore(ContHandle list, ContHandle node, long double value);
void ExLstInsAfter(ContHandle list, ContHandle node, long double value);
void ExLstDel(ContHandle list, ContHandle node);
void ExLstDelPrev(ContHandle list, ContHandle node);
void ExLstDelNext(ContHandle list, ContHandle node);
ContHandle ExLstClone(ContHandle list);
std::string ExLstStore(ContHandle list);
void ExLstRestore(ContHandle list, std::string_view image);
void ExLstFileStore(ContHandle list, std::string_view file_name);
void ExLstFileRestore(ContHandle list, std::string_view file_name);
void ExLstStkPush(ContHandle list, long double value);
long double ExLstStkPeek(ContHandle list);
long double ExLstStkPop(ContHandle list);
void ExLstQuePush(ContHandle list, long double value);
long double ExLstQuePeek(ContHandle list);
long double ExLstQuePop(ContHandle list);
void ExLstDqPushFirst(ContHandle list, long double value);
void ExLstDqPushLast(ContHandle list, long double value);
long double ExLstDqPeekFirst(ContHandle list);
long double ExLstDqPeekLast(ContHandle list);
long double ExLstDqPopFirst(ContHandle list);
long double ExLstDqPopLast(ContHandle list);

// ---- WsLst: UTF-16 texts ----
ContHandle WsLstNew();
ContHandle WsLstFree(ContHandle list);
std::uint32_t WsLstValidate(ContHandle h);
void WsLstClear(ContHandle list);
std::int32_t WsLstCount(ContHandle list);
void WsLstAdd(ContHandle list, std::u16string_view value);
void WsLstIns(ContHandle list, std::u16string_view value);
ContHandle WsLstFirst(ContHandle list);
ContHandle WsLstLast(ContHandle list);
ContHandle WsLstNext(ContHandle node);
ContHandle WsLstPrev(ContHandle node);
std::u16string WsLstGet(ContHandle node);
void WsLstSet(ContHandle node, std::u16string_view value);
void WsLstInsBefore(ContHandle list, ContHandle node, std::u16string_view value);
void WsLstInsAfter(ContHandle list, ContHandle node, std::u16string_view value);
void WsLstDel(ContHandle list, ContHandle node);
// Unlike LnLst, a node without that neighbour gives 155.
void WsLstDelPrev(ContHandle list, ContHandle node);
void WsLstDelNext(ContHandle list, ContHandle node);
ContHandle WsLstClone(ContHandle list);
std::string WsLstStore(ContHandle list);
void WsLstRestore(ContHandle list, std::string_view image);
void WsLstFileStore(ContHandle list, std::string_view file_name);
void WsLstFileRestore(ContHandle list, std::string_view file_name);
void WsLstStkPush(ContHandle list, std::u16string_view value);
std::u16string WsLstStkPeek(ContHandle list);
std::u16string WsLstStkPop(ContHandle list);
void WsLstQuePush(ContHandle list, std::u16string_view value);
std::u16string WsLstQuePeek(ContHandle list);
std::u16string WsLstQuePop(ContHandle list);
void WsLstDqPushFirst(ContHandle list, std::u16string_view value);
void WsLstDqPushLast(ContHandle list, std::u16string_view value);
std::u16string WsLstDqPeekFirst(ContHandle list);
std::u16string WsLstDqPeekLast(ContHandle list);
std::u16string WsLstDqPopFirst(ContHandle list);
std::u16string WsLstDqPopLast(ContHandle list);
// All texts joined in list order with nothing between them.
std::u16string WsLstJoin(ContHandle list);

// ---- SsLst: byte texts ----
ContHandle SsLstNew();
ContHandle SsLstFree(ContHandle list);
std::uint32_t SsLstValidate(ContHandle h);
void SsLstClear(ContHandle list);
std::int32_t SsLstCount(ContHandle list);
void SsLstAdd(ContHandle list, std::string_view value);
void SsLstIns(ContHandle list, std::string_view value);
ContHandle SsLstFirst(ContHandle list);
ContHandle SsLstLast(ContHandle list);
ContHandle SsLstNext(ContHandle node);
ContHandle SsLstPrev(ContHandle node);
std::string SsLstGet(ContHandle node);
void SsLstSet(ContHandle node, std::string_view value);
void SsLstInsBefore(ContHandle list, ContHandle node, std::string_view value);
void SsLstInsAfter(ContHandle list, ContHandle node, std::string_view value);
void SsLstDel(ContHandle list, ContHandle node);
// Unlike LnLst, a node without that neighbour gives 155.
void SsLstDelPrev(ContHandle list, ContHandle node);
void SsLstDelNext(ContHandle list, ContHandle node);
ContHandle SsLstClone(ContHandle list);
std::string SsLstStore(ContHandle list);
void SsLstRestore(ContHandle list, std::string_view image);
void SsLstFileStore(ContHandle list, std::string_view file_name);
void SsLstFileRestore(ContHandle list, std::string_view file_name);
void SsLstStkPush(ContHandle list, std::string_view value);
std::string SsLstStkPeek(ContHandle list);
std::string SsLstStkPop(ContHandle list);
void SsLstQuePush(ContHandle list, std::string_view value);
std::string SsLstQuePeek(ContHandle list);
std::string SsLstQuePop(ContHandle list);
void SsLstDqPushFirst(ContHandle list, std::string_view value);
void SsLstDqPushLast(ContHandle list, std::string_view value);
std::string SsLstDqPeekFirst(ContHandle list);
std::string SsLstDqPeekLast(ContHandle list);
std::string SsLstDqPopFirst(ContHandle list);
std::string SsLstDqPopLast(ContHandle list);
// All texts joined in list order with nothing between them.
std::string SsLstJoin(ContHandle list);

// ---- SsLst lines and folders ----
// Each replaces the list's content, except JoinLines and SaveLines.

// Every item followed by CR LF, the last one too.
std::string SsLstJoinLines(ContHandle list);
// The pieces of the text between CR LF pairs; a lone CR or LF stays inside
// its piece and a trailing CR LF adds no empty last piece.
void SsLstSplitLines(ContHandle list, std::string_view text);
// The lines of an existing file: a line ends at CR (an LF right after it
// belongs to that end, a lone LF stays in the line) and a byte 26 ends the
// text. A missing file gives 154.
void SsLstLoadLines(ContHandle list, std::string_view file_name);
// Writes every item followed by CR LF as the whole content of the file.
void SsLstSaveLines(ContHandle list, std::string_view file_name);
// The names of the ordinary files in the folder (not hidden, not system, no
// folders) matching the mask, in the folder's own order; FilePaths gives the
// folder, one backslash and the name. A folder that does not exist gives an
// empty list and no error.
void SsLstFileNames(ContHandle list, std::string_view folder, std::string_view pattern);
void SsLstFilePaths(ContHandle list, std::string_view folder, std::string_view pattern);
