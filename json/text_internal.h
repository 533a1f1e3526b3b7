// The texts of the node store's slots (keys and values): 16 bytes each, so a
// slot fits one cache line. Most keys and small numbers are short: up to
// seven UTF-16 units stay in place and cost no allocation; a longer text is
// one block of its size, given back when the text is cleared or the slot
// released: from the heap, or (texts the parser makes) a piece of a slab
// (json/slabs_internal.h).
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <string_view>

#include "json/slabs_internal.h"
#include "platform/heap.h"

class JsonText {
 public:
  static constexpr std::size_t kInline = 7;

  JsonText() noexcept { SetEmpty(); }
  JsonText(const JsonText& other) : JsonText() { assign(other.view()); }
  JsonText(JsonText&& other) noexcept {
    std::memcpy(units_, other.units_, sizeof units_);
    other.SetEmpty();
  }
  JsonText& operator=(const JsonText& other) {
    assign(other.view());
    return *this;
  }
  JsonText& operator=(JsonText&& other) noexcept {
    if (this != &other) {
      Free();
      std::memcpy(units_, other.units_, sizeof units_);
      other.SetEmpty();
    }
    return *this;
  }
  JsonText& operator=(std::u16string_view text) {
    assign(text);
    return *this;
  }
  ~JsonText() { Free(); }

  std::size_t size() const { return OnHeap() ? static_cast<std::size_t>(Meta() & kSizeMask) : units_[kInline]; }
  bool empty() const { return size() == 0; }
  const char16_t* data() const { return OnHeap() ? HeapData() : units_; }
  std::u16string_view view() const {
    if (OnHeap()) return {HeapData(), static_cast<std::size_t>(Meta() & kSizeMask)};
    return {units_, units_[kInline]};
  }
  operator std::u16string_view() const { return view(); }

  // The first four units as one number, the first in the top bits and
  // missing units 0. Of two texts in binary order (by code unit) the first
  // never has the larger prefix: at the first of the four places where their
  // (padded) units differ, either both are real units in that order, or the
  // first text has ended there (0 against a real unit, which no real unit
  // undercuts), being a proper prefix of the second. Equal prefixes say
  // nothing ("a" and "a\0" share one).
  std::uint64_t Prefix() const {
    // An inline text has eight units of room and a block at least eight
    // units, so four can always be read; those past the end are masked off.
    std::uint64_t w;
    std::memcpy(&w, data(), sizeof w);
    const std::size_t n = size();
    if (n < 4) w &= (std::uint64_t{1} << (16 * n)) - 1;
    // Unit 0 is in the low bits (little-endian): reverse the units.
    w = (w << 32) | (w >> 32);
    return ((w & 0x0000FFFF0000FFFFull) << 16) | ((w >> 16) & 0x0000FFFF0000FFFFull);
  }
  std::u16string str() const { return std::u16string(view()); }

  // Copies `text` in (it may be this text's own); throws std::bad_alloc
  // when memory runs out, as std::u16string does.
  void assign(std::u16string_view text) {
    if (text.size() <= kInline) {
      char16_t copy[kInline];
      std::memcpy(copy, text.data(), text.size() * sizeof(char16_t));
      Free();
      std::memcpy(units_, copy, text.size() * sizeof(char16_t));
      units_[kInline] = static_cast<char16_t>(text.size());
      return;
    }
    char16_t* block = Allocate(text.size());
    if (!block) throw std::bad_alloc();
    std::memcpy(block, text.data(), text.size() * sizeof(char16_t));
    Free();
    SetHeap(block, text.size());
  }

  // Takes over a block of `n` units from std::malloc (a text written
  // elsewhere moves in without a copy); a text short enough to stand in
  // place is copied there and the block freed.
  void Adopt(char16_t* block, std::size_t n) {
    if (n <= kInline || n > kSizeMask) {
      if (n > kSizeMask) n = 0;
      char16_t copy[kInline];
      if (n != 0) std::memcpy(copy, block, n * sizeof(char16_t));
      std::free(block);
      Free();
      std::memcpy(units_, copy, n * sizeof(char16_t));
      units_[kInline] = static_cast<char16_t>(n);
      return;
    }
    Free();
    SetHeap(block, n);
  }

  // Room for `n` units to be written in place (the text then holds n units
  // of unspecified value), a long text's from a slab; nullptr when memory
  // runs out, the text then empty.
  char16_t* Prepare(std::size_t n) {
    Free();
    return PrepareEmpty(n);
  }

  // Prepare on a text known to be empty (a fresh node's): the text's old
  // state is not read, so a slot not in the cache yet costs no wait here.
  char16_t* PrepareEmpty(std::size_t n) {
    if (n <= kInline) {
      units_[kInline] = static_cast<char16_t>(n);
      return units_;
    }
    const bool slab = n <= kJsonSlabPieceMax / sizeof(char16_t);
    char16_t* block = slab ? static_cast<char16_t*>(JsonSlabTake(n * sizeof(char16_t))) : Allocate(n);
    if (!block) {
      SetEmpty();
      return nullptr;
    }
    SetHeap(block, n, slab ? kSlabTag : kHeapTag);
    return block;
  }

  // Keeps the first n units (n at most the size): a text that now fits in
  // place moves there.
  void Shrink(std::size_t n) {
    if (!OnHeap()) {
      units_[kInline] = static_cast<char16_t>(n);
      return;
    }
    if (n <= kInline) {
      char16_t* block = HeapData();
      const char16_t tag = units_[kInline];
      std::memcpy(units_, block, n * sizeof(char16_t));
      units_[kInline] = static_cast<char16_t>(n);
      FreeBlock(block, tag);
      return;
    }
    SetHeap(HeapData(), n, units_[kInline]);
  }

  void clear() {
    Free();
    SetEmpty();
  }

  // True when the text keeps its units in a block of its own.
  bool HoldsBlock() const { return OnHeap(); }
  // For a release that wipes the whole slot next: the text's block goes
  // back (a slab's piece through `giver`), its own bytes stay as they are.
  void GiveBlock(JsonSlabGiver& giver) const {
    if (!OnHeap()) return;
    if (units_[kInline] == kSlabTag) {
      giver.Give(HeapData());
    } else {
      std::free(HeapData());
    }
  }

  friend bool operator==(const JsonText& a, const JsonText& b) { return a.view() == b.view(); }
  friend bool operator==(const JsonText& a, std::u16string_view b) { return a.view() == b; }

 private:
  // Units 0..6 hold an inline text and unit 7 its length. A longer text
  // keeps the block's address in bytes 0..7 and its size in bytes 8..13, and
  // marks unit 7 (bytes 14..15) with where the block came from.
  static constexpr char16_t kHeapTag = 0xFFFF;
  static constexpr char16_t kSlabTag = 0xFFFE;
  static constexpr std::uint64_t kSizeMask = (std::uint64_t{1} << 48) - 1;
  // Blocks this large may grow the heap: advised before they are written.
  static constexpr std::size_t kAdviseFromUnits = std::size_t{128} << 10;

  static char16_t* Allocate(std::size_t n) {
    if (n > kSizeMask / sizeof(char16_t)) return nullptr;
    void* block = std::malloc(n * sizeof(char16_t));
    if (n >= kAdviseFromUnits) PLT_HeapAdviseGrowth();
    return static_cast<char16_t*>(block);
  }

  bool OnHeap() const { return units_[kInline] >= kSlabTag; }
  std::uint64_t Meta() const {
    std::uint64_t meta;
    std::memcpy(&meta, units_ + 4, sizeof meta);
    return meta;
  }
  char16_t* HeapData() const {
    char16_t* block;
    std::memcpy(&block, units_, sizeof block);
    return block;
  }
  void SetHeap(char16_t* block, std::size_t n, char16_t tag = kHeapTag) {
    std::memcpy(units_, &block, sizeof block);
    const std::uint64_t meta = static_cast<std::uint64_t>(n) | (std::uint64_t{tag} << 48);
    std::memcpy(units_ + 4, &meta, sizeof meta);
  }
  void SetEmpty() { std::memset(units_, 0, sizeof units_); }
  static void FreeBlock(char16_t* block, char16_t tag) {
    if (tag == kSlabTag) {
      JsonSlabGive(block);
    } else {
      std::free(block);
    }
  }
  void Free() {
    if (OnHeap()) FreeBlock(HeapData(), units_[kInline]);
  }

  alignas(8) char16_t units_[kInline + 1];
};

static_assert(sizeof(JsonText) == 16);
static_assert(std::endian::native == std::endian::little, "the heap tag shares unit 7 with the size's top bytes");
