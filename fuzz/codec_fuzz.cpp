// Text codecs and Base64: UTF-8, UTF-16, the ANSI code page, JSON escapes.
// Conversions that must be exact are checked both ways.
#include <cstdint>
#include <string>

#include "fuzz/fuzz_input.h"
#include "json/base64.h"
#include "json/encoding.h"
#include "platform/codepage.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzInput in(data, size);
  std::uint8_t line = in.Byte();
  std::string_view bytes = in.Rest();

  std::u16string wide = INT_Utf8ToWstr(bytes);
  // What came out of the decoder encodes and decodes to itself.
  FUZZ_CHECK(INT_Utf8ToWstr(INT_WstrToUtf8(wide)) == wide);
  INT_Utf8ToWstr_Checked(bytes);
  FUZZ_CHECK(PLT_Utf8Utf16Length(bytes) == wide.size());
  // Appending converts the same, after what is there.
  std::u16string appended = u"x";
  PLT_Utf8AppendUtf16(bytes, appended);
  FUZZ_CHECK(appended.compare(1, std::u16string::npos, wide) == 0);
  // Sequences step as the decoder reads them: one U+FFFD or character each.
  std::size_t stepped = 0;
  for (std::size_t i = 0; i < bytes.size(); i = PLT_Utf8NextSequence(bytes, i))
    stepped += PLT_Utf8Utf16Length(bytes.substr(i, PLT_Utf8NextSequence(bytes, i) - i));
  FUZZ_CHECK(stepped == wide.size());
  // Every byte is one character of the ANSI code page.
  std::u16string ansi = INT_AnsiToWstr(bytes);
  FUZZ_CHECK(ansi.size() == bytes.size());
  INT_WstrToAnsi(wide);
  // Raw UTF-16 units, including lone surrogates.
  std::u16string units(bytes.size() / 2, u'\0');
  for (std::size_t i = 0; i < units.size(); ++i)
    units[i] = static_cast<char16_t>(static_cast<unsigned char>(bytes[2 * i]) |
                                     static_cast<unsigned char>(bytes[2 * i + 1]) << 8);
  INT_WstrToUtf8_Checked(units);
  FUZZ_CHECK(INT_ByteStringToWstr(INT_WstrToByteString(units)) == units);
  FUZZ_CHECK(INT_JsonUnescapeW(INT_JsonEscapeW(wide, line & 1)) == wide);
  INT_JsonUnescapeW(wide);
  INT_JsonUnescapeUtf8(bytes);
  INT_WstrToHexCodes(units);

  std::string encoded;
  HTP_Encode_Base64(bytes, line % 100, encoded);
  FUZZ_CHECK(HTP_Decode_Base64(encoded) == bytes);
  HTP_Decode_Base64(bytes);
  return 0;
}
