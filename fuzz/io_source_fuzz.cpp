// The tool input model's view of outside bytes: a file's encoding as the
// decoder recognises it, and find-and-replace over the text it gives.
#include <cstdint>
#include <string>

#include "fuzz/fuzz_input.h"
#include "json/encoding.h"
#include "tools/io/data_tools.h"
#include "tools/io/io_model.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzInput in(data, size);
  const std::uint8_t flags = in.Byte();
  const std::string find(in.Until('\x01'));
  const std::string_view bytes = in.Rest();

  std::string mode;
  MCP_IO_DecodeFileBytes(bytes, mode);
  FUZZ_CHECK(mode == "utf16le" || mode == "utf16be" || mode == "utf8bom" || mode == "utf8" || mode == "ansi");
  // Bytes are called UTF-8 exactly when they are well formed, that is when
  // they survive the round trip (unless a mark or the look of UTF-16 named
  // them otherwise first).
  const bool well_formed = INT_WstrToUtf8(INT_Utf8ToWstr(bytes)) == bytes;
  if (mode == "utf8") FUZZ_CHECK(well_formed);
  if (mode == "ansi" && !bytes.empty()) FUZZ_CHECK(!well_formed);

  // The same bytes as UTF-16 units, as a text argument may hold them: mended
  // in place as the trip through UTF-8 mends them, and a unit found where
  // find() finds it.
  std::u16string units(bytes.size() / 2, u'\0');
  for (std::size_t i = 0; i < units.size(); ++i)
    units[i] = static_cast<char16_t>(static_cast<unsigned char>(bytes[2 * i]) |
                                     static_cast<unsigned char>(bytes[2 * i + 1]) << 8);
  for (const char16_t unit : {u'\r', u'\0', static_cast<char16_t>(flags * 257)})
    FUZZ_CHECK(INT_WstrFindUnit(units, unit) == units.find(unit));
  std::u16string mended = units;
  INT_WstrMendInPlace(mended);
  FUZZ_CHECK(mended == INT_Utf8ToWstr(INT_WstrToUtf8(units)));

  // Replacement works on the text a source read yields (valid UTF-8).
  const std::string text = INT_WstrToUtf8(INT_Utf8ToWstr(bytes));
  const std::string needle = INT_WstrToUtf8(INT_Utf8ToWstr(find));
  std::string result, error;
  std::int32_t count = 0, changed = 0;
  const std::int32_t ok = INT_ReplaceText(text, needle, "", flags & 1, result, count, changed, error);
  FUZZ_CHECK(ok == (needle.empty() ? 0 : 1));
  if (ok && (flags & 1)) FUZZ_CHECK(result.size() + static_cast<std::size_t>(count) * needle.size() == text.size());
  if (ok) FUZZ_CHECK(changed == (result != text ? 1 : 0));
  return 0;
}
