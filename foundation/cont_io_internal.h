// What the list, tree and array families share at their edges: the byte
// layout of the store images of lists and trees, line files and folder
// listings. Internal to the library.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

static_assert(std::endian::native == std::endian::little, "store images are little-endian in memory");

// ---- store images ----

// Appends a 32-bit integer, least significant byte first.
inline void ContImagePutInt32(std::string& image, std::int32_t v) {
  image.append(reinterpret_cast<const char*>(&v), 4);
}

// Appends `width` bytes of a number in its memory layout (4, 8 or the 10
// bytes of an 80-bit float).
template <class V>
void ContImagePutValue(std::string& image, const V& v, std::size_t width) {
  image.append(reinterpret_cast<const char*>(&v), width);
}

template <class V>
V ContImageGetValue(const char* at, std::size_t width) {
  V v{};
  std::memcpy(&v, at, width);
  return v;
}

// Appends one item of a text-list image: its length in bytes, then its units.
template <class C>
void ContImagePutText(std::string& image, std::basic_string_view<C> text) {
  ContImagePutInt32(image, static_cast<std::int32_t>(text.size() * sizeof(C)));
  image.append(reinterpret_cast<const char*>(text.data()), text.size() * sizeof(C));
}

// Bytes a text-list item takes in an image.
template <class C>
std::size_t ContImageTextSize(std::basic_string_view<C> text) {
  return 4 + text.size() * sizeof(C);
}

// The items of a text-list image (count, then each item's byte length and
// bytes) as runs of the image; an empty image has none. False when the image
// runs out before its last item, holds a negative count or length, or an
// item that is not a whole number of `unit`-byte units. Bytes after the last
// item are not read.
bool ContImageTextItems(std::string_view image, std::size_t unit, std::vector<std::string_view>& items);

// The units of an item run from ContImageTextItems.
template <class C>
std::basic_string<C> ContImageText(std::string_view run) {
  std::basic_string<C> text(run.size() / sizeof(C), C{});
  if (!text.empty()) std::memcpy(text.data(), run.data(), text.size() * sizeof(C));
  return text;
}

// ---- line files ----
// File names are byte texts in the ANSI code page. Each answers 0 or the
// container error code 154.

// Line files: every line followed by CR LF; the file is created or cut.
std::int32_t ContFileSaveLines(std::string_view file_name, const std::vector<std::string_view>& lines);
// The lines of an existing file (see ContReadLines).
std::int32_t ContFileLoadLines(std::string_view file_name, std::vector<std::string>& lines);

// Lines of a file's bytes: a line ends at CR, an LF right after it belongs to
// that end, a lone LF stays in its line, and a byte 26 ends the text.
std::vector<std::string_view> ContReadLines(std::string_view bytes);
// Pieces of a text between CR LF pairs; a trailing CR LF adds no empty piece.
std::vector<std::string_view> ContSplitLines(std::string_view text);
// Every line followed by CR LF.
std::string ContJoinLines(const std::vector<std::string_view>& lines);

// ---- folder listings ----

// The names of the ordinary files (not hidden, not system, no folders) in
// `folder` that match `pattern` under the platform's mask rules, in the order
// the folder gives them, converted to the ANSI code page; with `paths` each is
// preceded by the folder and one backslash. A folder that does not exist (a
// name holding "*" or "?" never does) gives none.
std::vector<std::string> ContFolderFiles(std::string_view folder, std::string_view pattern, bool paths);
