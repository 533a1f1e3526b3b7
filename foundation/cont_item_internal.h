// How lists, trees and stacks hold a text item in place: short texts inside
// the item, longer ones in a heap buffer of their own. The item is plain
// bytes (zero = the empty text), so nodes can be zero-filled heap blocks and
// two items can change places by swapping their bytes. Internal to the
// library.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "foundation/cont_core.h"
#include "foundation/cont_io_internal.h"
#include "foundation/cont_store_internal.h"

template <class C>
struct ContText {
  static constexpr std::size_t kInline = 24 / sizeof(C);

  union {
    C inline_units[kInline];
    C* heap;
  };
  std::int32_t length;

  std::basic_string_view<C> View() const {
    auto n = static_cast<std::size_t>(length);
    return n <= kInline ? std::basic_string_view<C>(inline_units, n) : std::basic_string_view<C>(heap, n);
  }

  // False when no memory is left for a long text; the old text then stays.
  bool Set(std::basic_string_view<C> text) {
    if (text.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()) / sizeof(C)) return false;
    if (text.size() <= kInline) {
      C units[kInline];
      if (!text.empty()) std::memcpy(units, text.data(), text.size() * sizeof(C));
      Free();
      if (!text.empty()) std::memcpy(inline_units, units, text.size() * sizeof(C));
    } else {
      // A fresh buffer, so a text that is this item's own copies safely.
      auto* buffer = static_cast<C*>(MemAlloc(text.size() * sizeof(C)));
      if (!buffer) return false;
      std::memcpy(buffer, text.data(), text.size() * sizeof(C));
      Free();
      heap = buffer;
    }
    length = static_cast<std::int32_t>(text.size());
    return true;
  }

  // Back to the empty text.
  void Free() {
    if (static_cast<std::size_t>(length) > kInline) MemFree(heap);
    std::memset(static_cast<void*>(this), 0, sizeof *this);
  }
};

static_assert(std::is_trivially_copyable_v<ContText<char16_t>> && sizeof(ContText<char16_t>) == 32);
static_assert(std::is_trivially_copyable_v<ContText<char>> && sizeof(ContText<char>) == 32);

// Releases what an item owns: texts their buffer, numbers nothing.
template <class V>
void ContItemFree(V& item) {
  if constexpr (requires { item.Free(); }) item.Free();
}

// ---- item kinds ----
// What a list, tree or stack needs to know of its values (and a tree of its
// keys): how an item is stored, passed in and handed out, and how a list of
// them looks in a store image (an array of them looks the same).

// Numbers, stored in place; a list image is the values' `Width` bytes each,
// without a count.
template <class V, std::size_t Width>
struct ContNumberItem {
  using Stored = V;
  using Arg = V;
  using Result = V;
  static constexpr bool kText = false;
  static constexpr std::size_t kWidth = Width;
  static bool Put(Stored& slot, Arg v) {
    slot = v;
    return true;
  }
  static Arg View(const Stored& v) { return v; }
  static Result Read(const Stored& v) { return v; }
  static std::size_t ImageBytes(Arg) { return Width; }
  static void ImagePut(std::string& image, Arg v) { ContImagePutValue(image, v, Width); }
  // Whole values only: a rest shorter than one value is not read.
  static bool ImageItems(std::string_view image, std::vector<Result>& out) {
    out.clear();
    out.reserve(image.size() / Width);
    for (std::size_t at = 0; image.size() - at >= Width; at += Width)
      out.push_back(ContImageGetValue<V>(image.data() + at, Width));
    return true;
  }
};

// Texts, held by ContText; a list image is the count, then each text's length
// in bytes and its units.
template <class C>
struct ContTextItem {
  using Stored = ContText<C>;
  using Arg = std::basic_string_view<C>;
  using Result = std::basic_string<C>;
  static constexpr bool kText = true;
  static bool Put(Stored& slot, Arg v) { return slot.Set(v); }
  static Arg View(const Stored& v) { return v.View(); }
  static Result Read(const Stored& v) { return Result(v.View()); }
  static std::size_t ImageBytes(Arg v) { return ContImageTextSize(v); }
  static void ImagePut(std::string& image, Arg v) { ContImagePutText(image, v); }
  static bool ImageItems(std::string_view image, std::vector<Result>& out) {
    std::vector<std::string_view> runs;
    out.clear();
    if (!ContImageTextItems(image, sizeof(C), runs)) return false;
    out.reserve(runs.size());
    for (std::string_view run : runs) out.push_back(ContImageText<C>(run));
    return true;
  }
};

using ContLnItem = ContNumberItem<std::int32_t, 4>;
using ContQdItem = ContNumberItem<std::int64_t, 8>;
using ContExItem = ContNumberItem<long double, 10>;
using ContWsItem = ContTextItem<char16_t>;
using ContSsItem = ContTextItem<char>;

// The list image of `count` items that `for_each(put)` hands to `put` in
// order; the empty image when there are none. Measured first, so the image is
// allocated once.
template <class Item, class ForEach>
std::string ContListImage(std::int32_t count, ForEach for_each) {
  std::string image;
  if (count == 0) return image;
  std::size_t size = Item::kText ? 4 : 0;
  for_each([&](typename Item::Arg v) { size += Item::ImageBytes(v); });
  image.reserve(size);
  if constexpr (Item::kText) ContImagePutInt32(image, count);
  for_each([&](typename Item::Arg v) { Item::ImagePut(image, v); });
  return image;
}

// ---- node handles ----
// List and tree nodes get their handle when one is first handed out (First,
// Next, Got, ...), not when they are made: most nodes are only ever reached
// from inside their container (a JSON document's members and elements), and a
// handle costs a registry entry that is written on creation and again on
// release. Once made, a node's handle stays until the node is released. Two
// threads reading one container may hand out the same node at once: the first
// to record its id wins and the other gives its own back.

template <class Node>
ContHandle ContNodeHandle(Node* n, std::uint32_t magic, std::string_view op) {
  if (!n) return 0;
  ContHandle h = n->self.load(std::memory_order_acquire);
  if (h) return h;
  h = PLT_HandleAddT(magic, n);
  if (!h) {
    LibError(op, kContNoMemory);
    return 0;
  }
  ContHandle recorded = 0;
  if (n->self.compare_exchange_strong(recorded, h, std::memory_order_acq_rel)) return h;
  PLT_HandleDropT<Node>(h, magic);
  return recorded;
}

// Frees a node block, ending its handle if it was ever handed out.
template <class Node>
void ContNodeFree(Node* n, std::uint32_t magic) {
  if (ContHandle h = n->self.load(std::memory_order_relaxed)) PLT_HandleDropT<Node>(h, magic);
  ContBlockFree(n);
}

// Diagnostics over several families: calls fn(std::type_identity<Ops>, block)
// for the one of `Ops...` (each with a Block type and kMagic) whose live
// handle h is; nothing when none.
template <class... Ops, class Fn>
void ContWithBlockOf(ContHandle h, Fn fn) {
  (
      [&] {
        if (auto* block = PLT_HandleGetT<typename Ops::Block>(h, Ops::kMagic)) fn(std::type_identity<Ops>{}, block);
      }(),
      ...);
}

// A copy that failed part way is never handed out: frees it and gives 0,
// keeping the code of the step that failed.
template <class FreeFn>
ContHandle ContDropPartial(ContHandle copy, FreeFn free) {
  std::int32_t code = LibGetError();
  free(copy);
  LibError("Clone", code);
  return 0;
}

// ---- the file frame of lists and trees ----
// Both clear the error code on entry; `image` and `restore` run only once the
// handle passed `check`.

template <class CheckFn, class ImageFn>
void ContFileStoreFrame(std::string_view file_name, CheckFn check, ImageFn image, std::string_view op) {
  LibClearError();
  if (check() && !ContFileStoreImage(file_name, image())) LibError(op, kContFile);
}

// A file that cannot be opened or read leaves the container as it was (154).
// A failing restore keeps its own code, or becomes 154 with `restore_is_file`
// (the trees).
template <class CheckFn, class RestoreFn>
void ContFileRestoreFrame(std::string_view file_name, CheckFn check, RestoreFn restore, bool restore_is_file,
                          std::string_view op) {
  LibClearError();
  if (!check()) return;
  std::string image;
  if (!ContFileReadImage(file_name, image)) {
    LibError(op, kContFile);
    return;
  }
  restore(image);
  if (restore_is_file && LibGetError() != 0) LibError(op, kContFile);
}
