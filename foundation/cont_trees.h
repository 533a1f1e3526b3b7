// AVL trees: a key maps to one value, entries come out in key order.
//
//   text keys (in the tree's compare order, binary from creation on):
//     WsLnTre  UTF-16 -> 32-bit integer    WsWsTre  UTF-16 -> UTF-16 text
//     SsLnTre  bytes  -> 32-bit integer    SsSsTre  bytes  -> byte text
//     SsQdTre  bytes  -> 64-bit integer    SsExTre  bytes  -> 80-bit float
//   32-bit integer keys (signed order, -2147483648 first):
//     LnLnTre  -> 32-bit integer    LnSsTre  -> byte text    LnWsTre  -> UTF-16 text
//
// Set inserts, or replaces the value of a key already present unless
// noReplace is non-zero; a key keeps the form in which it was first set. Get
// of an absent key gives 0 or the empty text like a stored one: Got tells
// them apart. A walk is First (or Last), then Next (or Prev) until 0, reading
// Key and Val; SetVal may be called during a walk, Del may not.
//
// Node handles: a node keeps its entry while other entries are added or
// replaced. A deletion moves the entry being deleted down to a leaf by
// exchanging entries with neighbouring nodes, and releases that leaf: after
// any Del, a node handle taken earlier may hold another entry or be dead, so
// read it again. Clear, Restore and Free release every node.
//
// SetCompare (text keys; call it while the tree is empty, entries are not
// reordered): binary order and an empty table first; a table of exactly
// 65536 units (UTF-16 keys) or 256 bytes (byte keys) selects table order; any
// other non-empty table gives 163 and leaves binary order; an empty table with
// ignoreCase non-zero selects ignore-case order. Clone gives a tree in binary
// order.
//
// Failures: 155 a tree or node handle that is not live in the family; 158 out
// of memory (the tree unchanged); 160 a damaged tree; 164 a store image of the
// wrong shape (the tree then empty); 154 a file that cannot be opened, read or
// written, or whose content does not restore. Count of a dead handle gives 0
// without a code; Next and Prev of node 0 give 0 without a code.
//
// Store image (empty for an empty tree), little-endian: 2, then the length
// and the list image of the keys in ascending order, then the length and the
// list image of the values in the same order. A list image of texts is the
// count, then each text's length in bytes and its units (UTF-16LE); of numbers
// the values' 4, 8 or 10 bytes each, without a count. Example: WsLnTre
// {"a" -> 1, "bc" -> -1} is 02000000 12000000 02000000 02000000 6100
// 04000000 62006300 08000000 01000000 FFFFFFFF. File names are byte texts in
// the ANSI code page.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/cont_core.h"

constexpr std::uint32_t kWsLnTreMagic = 0xF34DEDBF;
constexpr std::uint32_t kWsWsTreMagic = 0x675FFFD9;
constexpr std::uint32_t kSsLnTreMagic = 0x2AE5F48D;
constexpr std::uint32_t kSsSsTreMagic = 0x91A94E55;
constexpr std::uint32_t kSsQdTreMagic = 0x6F5FDC6F;
constexpr std::uint32_t kSsExTreMagic = 0x801847A1;
constexpr std::uint32_t kLnLnTreMagic = 0xE21F60D9;
constexpr std::uint32_t kLnSsTreMagic = 0x2AE5F48D;
constexpr std::uint32_t kLnWsTreMagic = 0x57379403;

constexpr std::uint32_t kWsLnTreNodeMagic = 0x4EBAE3B2;
constexpr std::uint32_t kWsWsTreNodeMagic = 0x91A94E55;
constexpr std::uint32_t kSsLnTreNodeMagic = 0x1E9E0E6D;
constexpr std::uint32_t kSsSsTreNodeMagic = 0xECAA939C;
constexpr std::uint32_t kSsQdTreNodeMagic = 0x0CF860B5;
constexpr std::uint32_t kSsExTreNodeMagic = 0x65992B85;
constexpr std::uint32_t kLnLnTreNodeMagic = 0x6509EE3F;
constexpr std::uint32_t kLnSsTreNodeMagic = 0x1E9E0E6D;
constexpr std::uint32_t kLnWsTreNodeMagic = 0x37A9CDB9;

// ---- WsLnTre: UTF-16 keys, 32-bit integer values ----
ContHandle WsLnTreNew();
ContHandle WsLnTreFree(ContHandle tree);
std::uint32_t WsLnTreValidate(ContHandle h);
void WsLnTreSetCompare(ContHandle tree, std::int32_t ignore_case, std::u16string_view table);
void WsLnTreClear(ContHandle tree);
std::int32_t WsLnTreCount(ContHandle tree);
void WsLnTreSet(ContHandle tree, std::u16string_view key, std::int32_t value, std::int32_t no_replace);
std::int32_t WsLnTreGet(ContHandle tree, std::u16string_view key);
ContHandle WsLnTreGot(ContHandle tree, std::u16string_view key);
void WsLnTreDel(ContHandle tree, std::u16string_view key);
ContHandle WsLnTreFirst(ContHandle tree);
ContHandle WsLnTreLast(ContHandle tree);
ContHandle WsLnTreNext(ContHandle node);
ContHandle WsLnTrePrev(ContHandle node);
std::u16string WsLnTreKey(ContHandle node);
std::int32_t WsLnTreVal(ContHandle node);
void WsLnTreSetVal(ContHandle node, std::int32_t value);
ContHandle WsLnTreClone(ContHandle tree);
std::string WsLnTreStore(ContHandle tree);
void WsLnTreRestore(ContHandle tree, std::string_view image);
void WsLnTreFileStore(ContHandle tree, std::string_view file_name);
void WsLnTreFileRestore(ContHandle tree, std::string_view file_name);
// Appends every value in key order to `out`; walking this way makes no node
// handles. A dead tree gives 155 and appends nothing.
void WsLnTreValues(ContHandle tree, std::vector<std::int32_t>& out);

// ---- WsWsTre: UTF-16 keys, UTF-16 text values ----
ContHandle WsWsTreNew();
ContHandle WsWsTreFree(ContHandle tree);
std::uint32_t WsWsTreValidate(ContHandle h);
void WsWsTreSetCompare(ContHandle tree, std::int32_t ignore_case, std::u16string_view table);
void WsWsTreClear(ContHandle tree);
std::int32_t WsWsTreCount(ContHandle tree);
void WsWsTreSet(ContHandle tree, std::u16string_view key, std::u16string_view value, std::int32_t no_replace);
std::u16string WsWsTreGet(ContHandle tree, std::u16string_view key);
ContHandle WsWsTreGot(ContHandle tree, std::u16string_view key);
void WsWsTreDel(ContHandle tree, std::u16string_view key);
ContHandle WsWsTreFirst(ContHandle tree);
ContHandle WsWsTreLast(ContHandle tree);
ContHandle WsWsTreNext(ContHandle node);
ContHandle WsWsTrePrev(ContHandle node);
std::u16string WsWsTreKey(ContHandle node);
std::u16string WsWsTreVal(ContHandle node);
void WsWsTreSetVal(ContHandle node, std::u16string_view value);
ContHandle WsWsTreClone(ContHandle tree);
std::string WsWsTreStore(ContHandle tree);
void WsWsTreRestore(ContHandle tree, std::string_view image);
void WsWsTreFileStore(ContHandle tree, std::string_view file_name);
void WsWsTreFileRestore(ContHandle tree, std::string_view file_name);

// ---- SsLnTre: byte-text keys, 32-bit integer values ----
ContHandle SsLnTreNew();
ContHandle SsLnTreFree(ContHandle tree);
std::uint32_t SsLnTreValidate(ContHandle h);
void SsLnTreSetCompare(ContHandle tree, std::int32_t ignore_case, std::string_view table);
void SsLnTreClear(ContHandle tree);
std::int32_t SsLnTreCount(ContHandle tree);
void SsLnTreSet(ContHandle tree, std::string_view key, std::int32_t value, std::int32_t no_replace);
std::int32_t SsLnTreGet(ContHandle tree, std::string_view key);
ContHandle SsLnTreGot(ContHandle tree, std::string_view key);
void SsLnTreDel(ContHandle tree, std::string_view key);
ContHandle SsLnTreFirst(ContHandle tree);
ContHandle SsLnTreLast(ContHandle tree);
ContHandle SsLnTreNext(ContHandle node);
ContHandle SsLnTrePrev(ContHandle node);
std::string SsLnTreKey(ContHandle node);
std::int32_t SsLnTreVal(ContHandle node);
void SsLnTreSetVal(ContHandle node, std::int32_t value);
ContHandle SsLnTreClone(ContHandle tree);
std::string SsLnTreStore(ContHandle tree);
void SsLnTreRestore(ContHandle tree, std::string_view image);
void SsLnTreFileStore(ContHandle tree, std::string_view file_name);
void SsLnTreFileRestore(ContHandle tree, std::string_view file_name);

// ---- SsSsTre: byte-text keys, byte-text values ----
ContHandle SsSsTreNew();
ContHandle SsSsTreFree(ContHandle tree);
std::uint32_t SsSsTreValidate(ContHandle h);
void SsSsTreSetCompare(ContHandle tree, std::int32_t ignore_case, std::string_view table);
void SsSsTreClear(ContHandle tree);
std::int32_t SsSsTreCount(ContHandle tree);
void SsSsTreSet(ContHandle tree, std::string_view key, std::string_view value, std::int32_t no_replace);
std::string SsSsTreGet(ContHandle tree, std::string_view key);
ContHandle SsSsTreGot(ContHandle tree, std::string_view key);
void SsSsTreDel(ContHandle tree, std::string_view key);
ContHandle SsSsTreFirst(ContHandle tree);
ContHandle SsSsTreLast(ContHandle tree);
ContHandle SsSsTreNext(ContHandle node);
ContHandle SsSsTrePrev(ContHandle node);
std::string SsSsTreKey(ContHandle node);
std::string SsSsTreVal(ContHandle node);
void SsSsTreSetVal(ContHandle node, std::string_view value);
ContHandle SsSsTreClone(ContHandle tree);
std::string SsSsTreStore(ContHandle tree);
void SsSsTreRestore(ContHandle tree, std::string_view image);
void SsSsTreFileStore(ContHandle tree, std::string_view file_name);
void SsSsTreFileRestore(ContHandle tree, std::string_view file_name);

// ---- SsQdTre: byte-text keys, 64-bit integer values ----
ContHandle SsQdTreNew();
ContHandle SsQdTreFree(ContHandle tree);
std::uint32_t SsQdTreValidate(ContHandle h);
void SsQdTreSetCompare(ContHandle tree, std::int32_t ignore_case, std::string_view table);
void SsQdTreClear(ContHandle tree);
std::int32_t SsQdTreCount(ContHandle tree);
void SsQdTreSet(ContHandle tree, std::string_view key, std::int64_t value, std::int32_t no_replace);
std::int64_t SsQdTreGet(ContHandle tree, std::string_view key);
ContHandle SsQdTreGot(ContHandle tree, std::string_view key);
void SsQdTreDel(ContHandle tree, std::string_view key);
ContHandle SsQdTreFirst(ContHandle tree);
ContHandle SsQdTreLast(ContHandle tree);
ContHandle SsQdTreNext(ContHandle node);
ContHandle SsQdTrePrev(ContHandle node);
std::string SsQdTreKey(ContHandle node);
std::int64_t SsQdTreVal(ContHandle node);
void SsQdTreSetVal(ContHandle node, std::int64_t value);
ContHandle SsQdTreClone(ContHandle tree);
std::string SsQdTreStore(ContHandle tree);
void SsQdTreRestore(ContHandle tree, std::string_view image);
void SsQdTreFileStore(ContHandle tree, std::string_view file_name);
void SsQdTreFileRestore(ContHandle tree, std::string_view file_name);

// ---- SsExTre: byte-text keys, 80-bit extended float values ----
ContHandle SsExTreNew();
ContHandle SsExTreFree(ContHandle tree);
std::uint32_t SsExTreValidate(ContHandle h);
void SsExTreSetCompare(ContHandle tree, std::int32_t ignore_case, std::string_view table);
void SsExTreClear(ContHandle tree);
std::int32_t SsExTreCount(ContHandle tree);
void SsExTreSet(ContHandle tree, std::string_view key, long double value, std::int32_t no_replace);
long double SsExTreGet(ContHandle tree, std::string_view key);
ContHandle SsExTreGot(ContHandle tree, std::string_view key);
void SsExTreDel(ContHandle tree, std::string_view key);
ContHandle SsExTreFirst(ContHandle tree);
ContHandle SsExTreLast(ContHandle tree);
ContHandle SsExTreNext(ContHandle node);
ContHandle SsExTrePrev(ContHandle node);
std::string SsExTreKey(ContHandle node);
long double SsExTreVal(ContHandle node);
void SsExTreSetVal(ContHandle node, long double value);
ContHandle SsExTreClone(ContHandle tree);
std::string SsExTreStore(ContHandle tree);
void SsExTreRestore(ContHandle tree, std::string_view image);
void SsExTreFileStore(ContHandle tree, std::string_view file_name);
void SsExTreFileRestore(ContHandle tree, std::string_view file_name);

// ---- LnLnTre: 32-bit integer keys, 32-bit integer values ----
ContHandle LnLnTreNew();
ContHandle LnLnTreFree(ContHandle tree);
std::uint32_t LnLnTreValidate(ContHandle h);
void LnLnTreClear(ContHandle tree);
std::int32_t LnLnTreCount(ContHandle tree);
void LnLnTreSet(ContHandle tree, std::int32_t key, std::int32_t value, std::int32_t no_replace);
std::int32_t LnLnTreGet(ContHandle tree, std::int32_t key);
ContHandle LnLnTreGot(ContHandle tree, std::int32_t key);
void LnLnTreDel(ContHandle tree, std::int32_t key);
ContHandle LnLnTreFirst(ContHandle tree);
ContHandle LnLnTreLast(ContHandle tree);
ContHandle LnLnTreNext(ContHandle node);
ContHandle LnLnTrePrev(ContHandle node);
std::int32_t LnLnTreKey(ContHandle node);
std::int32_t LnLnTreVal(ContHandle node);
void LnLnTreSetVal(ContHandle node, std::int32_t value);
ContHandle LnLnTreClone(ContHandle tree);
std::string LnLnTreStore(ContHandle tree);
void LnLnTreRestore(ContHandle tree, std::string_view image);
void LnLnTreFileStore(ContHandle tree, std::string_view file_name);
void LnLnTreFileRestore(ContHandle tree, std::string_view file_name);

// ---- LnSsTre: 32-bit integer keys, byte-text values ----
ContHandle LnSsTreNew();
ContHandle LnSsTreFree(ContHandle tree);
std::uint32_t LnSsTreValidate(ContHandle h);
void LnSsTreClear(ContHandle tree);
std::int32_t LnSsTreCount(ContHandle tree);
void LnSsTreSet(ContHandle tree, std::int32_t key, std::string_view value, std::int32_t no_replace);
std::string LnSsTreGet(ContHandle tree, std::int32_t key);
ContHandle LnSsTreGot(ContHandle tree, std::int32_t key);
void LnSsTreDel(ContHandle tree, std::int32_t key);
ContHandle LnSsTreFirst(ContHandle tree);
ContHandle LnSsTreLast(ContHandle tree);
ContHandle LnSsTreNext(ContHandle node);
ContHandle LnSsTrePrev(ContHandle node);
std::int32_t LnSsTreKey(ContHandle node);
std::string LnSsTreVal(ContHandle node);
void LnSsTreSetVal(ContHandle node, std::string_view value);
ContHandle LnSsTreClone(ContHandle tree);
std::string LnSsTreStore(ContHandle tree);
void LnSsTreRestore(ContHandle tree, std::string_view image);
void LnSsTreFileStore(ContHandle tree, std::string_view file_name);
void LnSsTreFileRestore(ContHandle tree, std::string_view file_name);

// ---- LnWsTre: 32-bit integer keys, UTF-16 text values ----
ContHandle LnWsTreNew();
ContHandle LnWsTreFree(ContHandle tree);
std::uint32_t LnWsTreValidate(ContHandle h);
void LnWsTreClear(ContHandle tree);
std::int32_t LnWsTreCount(ContHandle tree);
void LnWsTreSet(ContHandle tree, std::int32_t key, std::u16string_view value, std::int32_t no_replace);
std::u16string LnWsTreGet(ContHandle tree, std::int32_t key);
ContHandle LnWsTreGot(ContHandle tree, std::int32_t key);
void LnWsTreDel(ContHandle tree, std::int32_t key);
ContHandle LnWsTreFirst(ContHandle tree);
ContHandle LnWsTreLast(ContHandle tree);
ContHandle LnWsTreNext(ContHandle node);
ContHandle LnWsTrePrev(ContHandle node);
std::int32_t LnWsTreKey(ContHandle node);
std::u16string LnWsTreVal(ContHandle node);
void LnWsTreSetVal(ContHandle node, std::u16string_view value);
ContHandle LnWsTreClone(ContHandle tree);
std::string LnWsTreStore(ContHandle tree);
void LnWsTreRestore(ContHandle tree, std::string_view image);
void LnWsTreFileStore(ContHandle tree, std::string_view file_name);
void LnWsTreFileRestore(ContHandle tree, std::string_view file_name);

// Tests and diagnostics: the height of a tree of any family whose balance,
// links and count are sound; -1 otherwise or for a dead handle.
std::int32_t ContTreeVerify(ContHandle tree);
