// JSON text files: written as U+FEFF and UTF-16LE, read in UTF-8 (with or
// without its mark) or UTF-16 of either byte order.
#include <string>

#include "foundation/file_helpers.h"
#include "json/blanks_internal.h"
#include "json/encoding.h"
#include "json/errors_internal.h"
#include "json/store_internal.h"
#include "platform/file_replace.h"

namespace {

std::u16string FromUtf16Bytes(std::string_view bytes, bool big_endian) {
  std::u16string out = INT_ByteStringToWstr(bytes);
  // For big-endian data each unit's two bytes are swapped after conversion, so 0x4100 becomes
  // 0x0041.
  if (big_endian)
    for (char16_t& c : out) c = static_cast<char16_t>(c << 8 | c >> 8);
  return out;
}

std::u16string HandleUtf16(std::string_view bytes, bool big_endian) {
  // An odd count cannot form whole units, so the result is an empty text with a syntax error; 5
  // bytes read as "( 5)" in the spaced form.
  if (bytes.size() % 2 != 0) {
    JsonFail(big_endian ? "INT_HandleUTF16BE" : "INT_HandleUTF16LE",
             JsonMsg() << "Invalid odd byte count (" << Sp(static_cast<std::int64_t>(bytes.size()))
                       << ") for UTF-16" << (big_endian ? "BE" : "LE") << " data.",
             kJsonErrSyntax);
    return {};
  }
  return FromUtf16Bytes(bytes, big_endian);
}

}  // namespace

// The UTF-8 mark is tested first, then FF FE as little-endian and FE FF as big-endian; any other
// start is read as UTF-8 without a mark.
static std::u16string INT_DecodeTextBytes(std::string_view bytes) {
  if (bytes.empty()) return {};
  if (bytes.size() >= 3 && bytes.substr(0, 3) == "\xEF\xBB\xBF") return INT_Utf8ToWstr(bytes.substr(3));
  if (bytes.size() >= 2 && bytes.substr(0, 2) == "\xFF\xFE") {
    // A bare mark with nothing after it gives an empty text, which the loader then reports as
    // empty content.
    return bytes.size() == 2 ? std::u16string() : HandleUtf16(bytes.substr(2), false);
  }
  if (bytes.size() >= 2 && bytes.substr(0, 2) == "\xFE\xFF") {
    return bytes.size() == 2 ? std::u16string() : HandleUtf16(bytes.substr(2), true);
  }
  return INT_Utf8ToWstr(bytes);
}

// Answers 0 on success, otherwise the error code that was also set.
std::int32_t W_JSON_SaveToFile(std::int32_t handle, std::u16string_view path, std::int32_t pretty,
                               std::int32_t indent) {
  JsonGate gate;
  static constexpr std::string_view kR = "W_JSON_SaveToFile";
  std::u16string_view trimmed = JsonTrimBlanks(path);
  if (trimmed.empty()) {
    JsonFail(kR, "File path cannot be empty.", kJsonErrArg);
    return kJsonErrArg;
  }
  std::u16string text = W_JSON_ToString(handle, pretty, indent);
  // The serializer reports failure only through the thread's error state, so that state is checked
  // instead of the text.
  if (W_JSON_GetLastError() != 0) return W_JSON_GetLastError();
  const std::string bytes = "\xFF\xFE" + INT_WstrToByteString(text);
  // Written beside the target and renamed over it: a crash leaves the old
  // file or the new one, never a mix.
  std::uint32_t err = PLT_FileReplace(trimmed, bytes);
  if (err != 0) {
    JsonFail(kR,
             JsonMsg() << "File I/O Error #" << static_cast<std::int64_t>(err) << " occurred processing file '"
                       << trimmed << "'.",
             kJsonErrInternal);
    return kJsonErrInternal;
  }
  return 0;
}

std::int32_t W_JSON_LoadFromFile(std::u16string_view path) {
  JsonGate gate;
  static constexpr std::string_view kR = "W_JSON_LoadFromFile";
  // Cleared first so that the check after decoding sees only an error that the UTF-16 handling
  // raised.
  JsonClearError();
  std::u16string_view trimmed = JsonTrimBlanks(path);
  if (trimmed.empty()) {
    JsonFail(kR, "Filename cannot be empty.", kJsonErrArg);
    return 0;
  }
  std::string bytes;
  // An empty result covers both an empty file and one that could not be read; the two are not told
  // apart.
  F_EE(INT_WstrToAnsi(trimmed), bytes);
  if (bytes.empty()) {
    JsonFail(kR, JsonMsg() << "File is empty or unreadable (F_EE returned 0 length): '" << path << "'.", kJsonErrArg);
    return 0;
  }
  std::u16string text = INT_DecodeTextBytes(bytes);
  if (W_JSON_GetLastError() != 0) return 0;
  if (text.empty()) {
    JsonFail(kR, "File content resulted in empty WSTRING after encoding conversion.", kJsonErrSyntax);
    return 0;
  }
  // The parser's result is the new document handle, or 0 like every failure above.
  return W_JSON_ParseString(text);
}
