// Parsing UTF-8 bytes in place against parsing their UTF-16 conversion: the
// same documents, and on failure the same error code and message (positions
// and the characters shown included), on hand-picked texts and on random
// JSON-like bytes with NULs, no-break spaces, byte-order marks and invalid
// sequences.
#include <cstdint>
#include <string>

#include "json_test_util.h"

namespace {

class ParseUtf8Test : public JsonTest {};

struct Outcome {
  std::int32_t code = 0;
  std::u16string message;
  std::u16string compact;
};

Outcome Run(std::int32_t h) {
  Outcome o;
  o.code = W_JSON_GetLastError();
  // Without the time stamps (an inner message has its own) and the node id
  // a message about a member names, which can differ between the two calls.
  o.message = W_JSON_GetLastErrorMessage();
  for (std::size_t at = o.message.find(u'['); at != std::u16string::npos; at = o.message.find(u'[', at + 1)) {
    if (at + 22 <= o.message.size() && o.message[at + 3] == u'-' && o.message[at + 20] == u']') o.message.erase(at, 22);
  }
  const std::size_t parent = o.message.find(u"Object parent ");
  if (parent != std::u16string::npos) o.message.erase(parent + 14);
  if (h != 0) {
    o.compact = W_JSON_ToString(h, 0, 0);
    W_JSON_FreeHandle(h);
  }
  return o;
}

// Empty when both paths agree, else what differs.
std::string Differs(std::string_view bytes) {
  Outcome wide = Run(W_JSON_ParseString(U16(bytes)));
  Outcome direct = Run(W_JSON_ParseUtf8(bytes));
  if (wide.code == direct.code && wide.message == direct.message && wide.compact == direct.compact) return {};
  return "converted: " + std::to_string(wide.code) + " " + U8(wide.message) + " " + U8(wide.compact) +
         "\ndirect:    " + std::to_string(direct.code) + " " + U8(direct.message) + " " + U8(direct.compact);
}

TEST_F(ParseUtf8Test, AgreesWithTheConvertedTextOnChosenCases) {
  const std::string cases[] = {
      "{\"a\":[1,-2.5e3,\"x\\u00e9\\ud83d\\ude00\",TRUE,False,nULL],\"b\":{\"c\":{}}}",
      "\xEF\xBB\xBF  {\"k\xC3\xA9y\":\"v\xE6\x9D\xB1\"}  ",
      "\xEF\xBF\xBE[1]",
      std::string("{\"a\0b\":\"x\0y\"}", 13),
      "{\xC2\xA0\"a\":\xC2\xA0\"\xC2\xA0\"}",
      std::string("\"\xC3\0\xA9\"", 5),  // a NUL inside a sequence joins nothing
      "[1,2,3,4,5,6,7,\xC2\xA0" "8]",          // a no-break space across 16 bytes
      std::string("[\"\xC2\xA9\", 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11\0, 12]", 46),
      "\"\xFF\xE2\x82\xED\xA0\x80\"",
      "[\"\\\xFF\", \"\\\xC3\xA9\", \"\\\xE6\x9D\xB1x\"]",  // escaped non-ASCII
      // Failures whose positions follow multi-byte and invalid sequences.
      "[\"\xE6\x9D\xB1\xF0\x9F\x98\x80\", \xC3\xA9]",
      "[\"\xF0\x9F\x98\x80\xFF\" x]",
      "{\"\xE6\x9D\xB1\":1 \"b\":2}",
      "{\"\xE6\x9D\xB1\" 1}",
      "{\"\xE6\x9D\xB1\"",
      "{\"\xE6\x9D\xB1\":",
      "{\"   \":1}",
      "\xF0\x9F\x98\x80",
      "[1,]",
      "[1 2]",
      "{,}",
      "{\"a\":1,}",
      "[\"abc",
      "[-]",
      "[01]",
      "[tru]",
      "[nul]",
      "  ",
      "\xEF\xBB\xBF",
      std::string(300, '[') + std::string(300, ']'),
      "{\"a\":1} x",
  };
  for (const std::string& c : cases) EXPECT_EQ(Differs(c), "") << c;
}

// Strings are read a block of sixteen bytes at a time: a backslash, the
// byte it escapes and the closing quotation mark at each place of a block
// and across two, and strings the text ends inside of.
TEST_F(ParseUtf8Test, EscapesAtEveryPlaceOfABlock) {
  const std::string tails[] = {"\\\"" + std::string(20, 'b') + "\"]", "\\\\\"]", "\\\\\\\"x\"]",
                               "\\\xC3\xA9" + std::string(20, 'c') + "\"]", "\\", "\\\"", "\\\\\\"};
  for (std::size_t pad = 0; pad < 36; ++pad) {
    for (const std::string& tail : tails) {
      const std::string text = "[\"" + std::string(pad, 'a') + tail;
      EXPECT_EQ(Differs(text), "") << text;
    }
  }
}

// Keys are unescaped and converted after their value is read: what the
// value's text holds must not steer the key's.
TEST_F(ParseUtf8Test, KeysKeepTheirOwnEscapesAndCharacters) {
  const std::string text = "{\"a\\tb\":\"v\",\"\xC3\xA9\":\"w\",\"c\":\"\\n\xE6\x9D\xB1\"}";
  for (std::int32_t h : {W_JSON_ParseUtf8(text), Parse(text)}) {
    ASSERT_NE(h, 0) << ErrText();
    EXPECT_EQ(Compact(h), "{\"a\\tb\":\"v\",\"c\":\"\\n\\u6771\",\"\\u00E9\":\"w\"}");
    EXPECT_EQ(U8(W_JSON_GetStringByPath(h, u"c")), "\n\xE6\x9D\xB1");
    W_JSON_FreeHandle(h);
  }
}

std::string RandomJsonish(JsonTestRng& r) {
  static const char* const kTokens[] = {
      "{", "}", "[", "]", ",", ":", "\"", "\"k\"", "\"a b\"", "\"\\u00e9\\\"\"", "\\", "1", "-0.5e+3", "01", "-",
      "true", "fAlSe", "Null", "nul", " ", "\n\t", "\xC2\xA0", std::string("\0", 1).c_str(), "\xEF\xBB\xBF",
      "\xE6\x9D\xB1", "\xF0\x9F\x98\x80", "\xFF", "\xE2\x82", "\xED\xA0\x80", "\xC3", "x", "\"\xC3\xA9\\n\""};
  std::string s;
  const std::uint32_t n = r.Below(24);
  for (std::uint32_t k = 0; k < n; ++k) {
    const std::uint32_t t = r.Below(sizeof kTokens / sizeof kTokens[0]);
    if (t == 22) {
      s += '\0';  // the NUL token
    } else {
      s += kTokens[t];
    }
  }
  return s;
}

TEST_F(ParseUtf8Test, AgreesWithTheConvertedTextOnRandomBytes) {
  JsonTestRng r;
  for (int k = 0; k < 200000; ++k) {
    const std::string bytes = RandomJsonish(r);
    const std::string diff = Differs(bytes);
    ASSERT_EQ(diff, "") << "input #" << k << ": " << bytes;
  }
}

}  // namespace
