#include "json/encoding.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>

#include "json/json_internal.h"
#include "json_test_util.h"
#include "platform/codepage.h"

namespace {

const std::u16string kBs = u"\\";

TEST(Encoding, Utf8RoundTripsAndInvalidInputSurvives) {
  struct Case {
    std::string utf8;
    std::u16string text;
  };
  const Case valid[] = {
      {"", u""},
      {"plain", u"plain"},
      {"\xC3\xA9t\xC3\xA9", u"\u00E9t\u00E9"},
      {"\xF0\x9F\x98\x80", u"\U0001F600"},
      {std::string("a\0b", 3), std::u16string(u"a\0b", 3)},
  };
  for (const auto& c : valid) {
    EXPECT_EQ(INT_Utf8ToWstr(c.utf8), c.text);
    EXPECT_EQ(INT_WstrToUtf8(c.text), c.utf8);
    std::u16string w = u"stale";
    INT_Utf8ToWstrOut(c.utf8, w);
    EXPECT_EQ(w, c.text);
    std::string b = "stale";
    INT_WstrToUtf8Out(c.text, b);
    EXPECT_EQ(b, c.utf8);
  }
  // Each invalid sequence becomes U+FFFD; nothing else is lost.
  EXPECT_EQ(INT_Utf8ToWstr("\xFF"), u"\uFFFD");
  EXPECT_EQ(INT_Utf8ToWstr("ok \xFF\xFE then \xE2\x82 end"), u"ok \uFFFD\uFFFD then \uFFFD end");
  EXPECT_EQ(INT_WstrToUtf8(std::u16string(1, char16_t(0xD83D))), "\xEF\xBF\xBD");
  EXPECT_EQ(INT_WstrToUtf8(std::u16string{u'a', char16_t(0xDE00), u'b'}), "a\xEF\xBF\xBD" "b");
  const std::u16string odd[] = {u"", u"x\U0001F600", std::u16string{char16_t(0xDC00), char16_t(0xD800)}};
  for (const auto& t : odd) {
    EXPECT_EQ(INT_WstrToUtf8_Checked(t), INT_WstrToUtf8(t));
    EXPECT_EQ(INT_Utf8ToWstr_Checked(INT_WstrToUtf8(t)), INT_Utf8ToWstr(INT_WstrToUtf8(t)));
    // Mending in place is that round trip, pairs kept and halves replaced.
    std::u16string mended = t;
    INT_WstrMendInPlace(mended);
    EXPECT_EQ(mended, INT_Utf8ToWstr(INT_WstrToUtf8(t)));
  }
  // A unit is found at its first place, wherever that stands.
  for (std::size_t at = 0; at < 70; ++at) {
    std::u16string text(70, u'\r' + 1);
    EXPECT_EQ(INT_WstrFindUnit(text, u'\r'), std::u16string::npos);
    text[at] = u'\r';
    text[std::max<std::size_t>(at, 60)] = u'\r';
    EXPECT_EQ(INT_WstrFindUnit(text, u'\r'), at);
    EXPECT_EQ(INT_WstrFindUnit(std::u16string_view(text).substr(0, at), u'\r'), std::u16string::npos);
  }
  // A half is found wherever it stands in a long text; a text without one
  // stays as it is (units next to the surrogate range included).
  for (std::size_t at = 0; at < 70; ++at) {
    std::u16string text(70, u'\uD7FF');
    text[69 - at] = u'\uE000';
    std::u16string mended = text;
    INT_WstrMendInPlace(mended);
    EXPECT_EQ(mended, text) << at;
    text[at] = char16_t(at % 2 ? 0xDFFF : 0xD800);
    mended = text;
    INT_WstrMendInPlace(mended);
    EXPECT_EQ(mended[at], u'\uFFFD') << at;
    EXPECT_EQ(mended.size(), text.size()) << at;
  }
}

TEST(Encoding, AnsiCodePageIsWindows1252WithoutBestFit) {
  EXPECT_EQ(INT_AnsiToWstr("caf\xE9 \x80"), u"caf\u00E9 \u20AC");
  EXPECT_EQ(INT_AcpToWstr("\x93q\x94"), u"\u201Cq\u201D");
  EXPECT_EQ(INT_WstrToAnsi(u"caf\u00E9 \u20AC"), "caf\xE9 \x80");
  // No best fit: a character outside the code page is "?", a pair one "?".
  EXPECT_EQ(INT_WstrToAcp(u"\u0100\u4E2D\U0001F600!"), "??" "?!");
  EXPECT_EQ(INT_WstrToAnsi(u""), "");
}

TEST(Encoding, ByteStringAndHexHelpers) {
  EXPECT_EQ(INT_WstrToByteString(u"AB"), std::string("A\0B\0", 4));
  EXPECT_EQ(INT_WstrToByteString(u"\u20AC"), "\xAC\x20");
  EXPECT_EQ(INT_WstrToByteString(u""), "");
  EXPECT_EQ(INT_ByteStringToWstr("abc"), u"\u6261");
  EXPECT_EQ(INT_ByteStringToWstr(""), u"");
  EXPECT_EQ(INT_IsHexString("00fF"), 1);
  EXPECT_EQ(INT_IsHexString("0x1"), 0);
  EXPECT_EQ(INT_IsHexString(""), 0);
  EXPECT_EQ(INT_HexWordValue(u"00e9"), 233);
  EXPECT_EQ(INT_HexWordValue(u"FfFf"), 65535);
  EXPECT_EQ(INT_WstrToHexCodes(u"AB"), u"0041 0042");
  EXPECT_EQ(INT_WstrToHexCodes(u"\u00E9"), u"00E9");
  EXPECT_EQ(INT_WstrToHexCodes(u""), u"");
}

TEST(Encoding, JsonEscapeTable) {
  struct Case {
    std::u16string in;
    int slash;
    std::u16string out;
  };
  const Case cases[] = {
      {u"", 0, u""},
      {u"a/b", 0, u"a/b"},
      {u"a/b", 1, u"a" + kBs + u"/b"},
      {u"\"q\" \\", 0, kBs + u"\"q" + kBs + u"\" " + kBs + kBs},
      {u"\b\t\n\f\r", 0, kBs + u"b" + kBs + u"t" + kBs + u"n" + kBs + u"f" + kBs + u"r"},
      {std::u16string(1, u'\0'), 0, kBs + u"u0000"},
      {u"\u001F\u000B", 0, kBs + u"u001F" + kBs + u"u000B"},
      {u"\u007F", 0, u"\u007F"},
      {u"\u0080\u00E9", 0, kBs + u"u0080" + kBs + u"u00E9"},
      {u"\U0001F600", 0, kBs + u"uD83D" + kBs + u"uDE00"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(INT_JsonEscapeW(c.in, c.slash), c.out) << INT_WstrToUtf8(c.in);
    std::u16string t = c.in;
    INT_JsonEscapeInPlaceW(t, c.slash);
    EXPECT_EQ(t, c.out);
  }
  EXPECT_EQ(INT_JsonEscapeUtf8("\xC3\xA9/\""), "\\u00E9/\\\"");
}

TEST(Encoding, JsonUnescapeTable) {
  struct Case {
    std::u16string in;
    std::u16string out;
  };
  const Case cases[] = {
      {u"", u""},
      {u"plain", u"plain"},
      {kBs + u"x", u"x"},
      {kBs + u"/", u"/"},
      {kBs + u"\"" + kBs + kBs, u"\"\\"},
      {kBs + u"b" + kBs + u"f" + kBs + u"n" + kBs + u"r" + kBs + u"t", u"\b\f\n\r\t"},
      {kBs + u"u00e9", u"\u00E9"},
      {kBs + u"u00G9", u"u00G9"},
      {u"end" + kBs + u"u12", u"endu12"},
      {u"tail" + kBs, u"tail"},
      {kBs + u"uD83D" + kBs + u"uDE00", u"\U0001F600"},
      {kBs + u"u0000", std::u16string(1, u'\0')},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(INT_JsonUnescapeW(c.in), c.out) << INT_WstrToUtf8(c.in);
    std::u16string t = c.in;
    INT_JsonUnescapeInPlaceW(t);
    EXPECT_EQ(t, c.out);
  }
  EXPECT_EQ(INT_JsonUnescapeUtf8("caf\\u00e9 \\\"x\\\""), "caf\xC3\xA9 \"x\"");
  // Escaping then unescaping gives every unit back.
  std::u16string all;
  for (int c = 0; c < 0x10000; c += 7) all.push_back(static_cast<char16_t>(c));
  EXPECT_EQ(INT_JsonUnescapeW(INT_JsonEscapeW(all, 1)), all);
}

TEST(Encoding, EscapeClassTable) {
  std::vector<std::uint8_t> table;
  INT_BuildJsonEscapeClassTable(table);
  ASSERT_EQ(table.size(), 65536u);
  for (int c : {0x22, 0x5C, 8, 9, 10, 12, 13}) EXPECT_EQ(table[c], 1) << c;
  for (int c : {0, 7, 11, 31, 127, 128, 0xD800, 0xFFFF}) EXPECT_EQ(table[c], 5) << c;
  for (int c : {32, 47, 65, 126}) EXPECT_EQ(table[c], 0) << c;
  // An existing table is left alone.
  table[65] = 9;
  INT_BuildJsonEscapeClassTable(table);
  EXPECT_EQ(table[65], 9);
}

}  // namespace

namespace {

// String contents as the parser hands them over: escapes (good, cut short,
// before non-ASCII bytes), surrogates written as escapes, ASCII runs across
// sixteen-byte blocks, and bytes from 0x80 up alone or in sequences, whole,
// cut or encoding a surrogate.
std::string RandomRaw(JsonTestRng& r) {
  static constexpr char kPick[] = "\\\\\"uuu0123456789abcdefABCDEFGnbtrf/";
  static constexpr const char* kEscapes[] = {"\\uD83D", "\\uDE00", "\\u00e9", "\\u12", "\\"};
  static constexpr const char* kSequences[] = {"\xC3\xA9", "\xE6\x9D\xB1", "\xF0\x9F\x98\x80", "\xED\xA0\x80",
                                               "\xF0\x9F"};
  std::string s;
  const std::uint32_t parts = r.Below(12);
  for (std::uint32_t p = 0; p < parts; ++p) {
    switch (r.Below(7)) {
      case 0: s.append(r.Below(24), static_cast<char>('a' + r.Below(26))); break;
      case 1: s += kPick[r.Below(sizeof kPick - 1)]; break;
      case 2: s += static_cast<char>(0x80 + r.Below(0x80)); break;
      case 3: s += kEscapes[r.Below(5)]; break;
      case 4: s += kSequences[r.Below(5)]; break;
      case 5: s += static_cast<char>(r.Below(0x80)); break;
      default: s += '\\'; s += static_cast<char>(0xC0 + r.Below(0x40)); break;
    }
  }
  return s;
}

TEST(Encoding, DecodeUnescapedIsDecodeThenUnescape) {
  JsonTestRng r;
  for (int k = 0; k < 300000; ++k) {
    const std::string raw = RandomRaw(r);
    std::u16string want = PLT_Utf8ToUtf16(raw);
    want.resize(INT_JsonUnescapeInPlace(want.data(), want.size()));
    // The string stands in a text that goes on (or not) after it; exactly
    // the bytes readable and the room promised, so that going past either
    // is caught.
    const std::size_t readable = raw.size() + (r.Below(3) == 0 ? 0 : r.Below(24));
    std::unique_ptr<char[]> text(new char[readable]);
    raw.copy(text.get(), raw.size());
    for (std::size_t b = raw.size(); b < readable; ++b) text[b] = static_cast<char>(r.Below(256));
    std::unique_ptr<char16_t[]> out(new char16_t[raw.size() + (readable > raw.size() ? kJsonDecodeSlack : 0)]);
    const std::size_t n = JsonDecodeUnescaped(std::string_view(text.get(), raw.size()), readable, out.get());
    ASSERT_EQ(std::u16string_view(out.get(), n), want) << "input #" << k;
  }
}

// Read straight from a text, a string ends at the first quotation mark no
// backslash escapes; its contents decode as above. A string that does not
// end before the limit is left to the caller.
TEST(Encoding, DecodeStringStopsAtItsClosingQuote) {
  JsonTestRng r;
  for (int k = 0; k < 200000; ++k) {
    const std::string text = RandomRaw(r) + (r.Below(2) ? "\"" : "") + RandomRaw(r);
    std::size_t close = std::string::npos;
    for (std::size_t i = 0; i < text.size(); ++i) {
      if (text[i] == '"') {
        close = i;
        break;
      }
      if (text[i] == '\\') ++i;
    }
    const std::size_t limit = r.Below(static_cast<std::uint32_t>(text.size()) + 1);
    std::unique_ptr<char[]> bytes(new char[text.size()]);
    text.copy(bytes.get(), text.size());
    std::unique_ptr<char16_t[]> out(new char16_t[limit + kJsonDecodeSlack]);
    std::size_t end = 0;
    const std::size_t n = JsonDecodeStringUtf8(bytes.get(), limit, text.size(), out.get(), end);
    if (close == std::string::npos || close >= limit) {
      ASSERT_EQ(end, std::string::npos) << "input #" << k;
      continue;
    }
    ASSERT_EQ(end, close) << "input #" << k;
    std::u16string want = PLT_Utf8ToUtf16(text.substr(0, close));
    want.resize(INT_JsonUnescapeInPlace(want.data(), want.size()));
    ASSERT_EQ(std::u16string_view(out.get(), n), want) << "input #" << k;
  }
}

}  // namespace
