/*
 * Tests the JSON parser on accepted inputs, exact error codes, routines and messages, nesting
 * depth, key unescaping and round trips, whitespace and NUL cleaning, and falling back to the last
 * HTTP response. It also tests the character and number-scanning helpers the parser uses. The
 * fixture re-initialises the node store for each test, so handles start at 1.
 */
#include <gtest/gtest.h>
#include <string>

#include "foundation/http_state.h"
#include "json/json.h"
#include "json/json_internal.h"
#include "json/store_internal.h"
#include "json_test_util.h"

namespace {

using ParserTest = JsonTest;

// Number texts are kept as written, keys are sorted, the last duplicate key wins, and blanks
// around a key are trimmed. Literals only need a lowercase first letter, a leading UTF-8 BOM is
// dropped, and a bare string or number is a valid root.
TEST_F(ParserTest, AcceptsValuesAndKeepsNumberTexts) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"{}", "{}"},
      {"[]", "[]"},
      {"  [ 1 , 2 ]  ", "[1,2]"},
      {"[-0,0.5,1E+2,-1.25e-3]", "[-0,0.5,1E+2,-1.25e-3]"},
      {"[tRUE,fALSE,nULL]", "[true,false,null]"},
      {"{\"b\":1,\"a\":[true,null]}", "{\"a\":[true,null],\"b\":1}"},
      {"{\"a\":1,\"a\":2}", "{\"a\":2}"},
      {"{\" k \":1}", "{\"k\":1}"},
      {"[\"line\nbreak\ttab\"]", "[\"line\\nbreak\\ttab\"]"},
      {"[\"\\u0041\\/\"]", "[\"A/\"]"},
      {"\xEF\xBB\xBF{\"x\":1}", "{\"x\":1}"},
      {"\"text\"", "\"text\""},
      {"12", "12"},
  };
  for (const Case& c : cases) {
    std::int32_t h = Parse(c.in);
    ASSERT_NE(h, 0) << c.in << ": " << ErrText();
    EXPECT_EQ(Compact(h), c.out) << c.in;
    W_JSON_FreeHandle(h);
  }
}

TEST_F(ParserTest, StepsAndCharacterHelpers) {
  using namespace std::string_view_literals;
  // The BOM, the outer blanks and the trailing NUL are removed, and a no-break space between
  // tokens becomes a plain space, while the one inside the string stays.
  std::u16string text(u"\uFEFF  {\"a\":\u00A0\"x\u00A0\"}\0 "sv);
  EXPECT_TRUE(INT_PrepareJsonText(text));
  EXPECT_EQ(text, u"{\"a\": \"x\u00A0\"}");
  std::u16string blank(u" \0 "sv);
  // Text that is blank once cleaned returns false.
  EXPECT_FALSE(INT_PrepareJsonText(blank));
  std::int32_t root = INT_ParseJsonRoot(text);
  ASSERT_NE(root, 0);
  EXPECT_EQ(U8(W_JSON_Node_ToString(root, 0, 0)), "{\"a\":\"x\\u00A0\"}");
  W_JSON_Node_Free(root);
  std::u16string_view given = u"[1]";
  EXPECT_EQ(INT_GetEffectiveJsonInput(&given), u"[1]");

  EXPECT_TRUE(INT_IsDigitChar(u"7"));
  // Only a single digit counts; "77" is rejected.
  EXPECT_FALSE(INT_IsDigitChar(u"77"));
  EXPECT_FALSE(INT_IsDigitChar(u"a"));
  // An empty text counts as hex.
  EXPECT_TRUE(INT_IsHexText(u""));
  EXPECT_TRUE(INT_IsHexText(u"09afAF"));
  EXPECT_FALSE(INT_IsHexText(u"0g"));
  EXPECT_TRUE(INT_IsHighSurrogateHex(u"d83D"));
  EXPECT_FALSE(INT_IsHighSurrogateHex(u"DC00"));
  EXPECT_FALSE(INT_IsHighSurrogateHex(u"D83"));
  EXPECT_TRUE(INT_IsLowSurrogateEscape(u"\\uDE00"));
  EXPECT_FALSE(INT_IsLowSurrogateEscape(u"\\uD800"));
  EXPECT_FALSE(INT_IsLowSurrogateEscape(u"uDE00"));
  EXPECT_EQ(INT_CombineSurrogateHex(u"D83D", u"DE00"), u"\U0001F600");
  // Low then high is not a valid pair and gives an empty string.
  EXPECT_EQ(INT_CombineSurrogateHex(u"DE00", u"D83D"), u"");
  // The code units are summed: 'A' 65 plus 'B' 66 is 131.
  EXPECT_EQ(INT_CharCodeSum(u"AB"), 131);
  EXPECT_EQ(INT_JsonBackslash(), u"\\");
  EXPECT_EQ(INT_JsonEscapedQuote(), u"\\\"");
}

// Positions are 1-based and printed with a leading pad space. The routine named is the one that
// found the fault, and nearly all failures use code 8.
TEST_F(ParserTest, ErrorMessages) {
  struct Case {
    const char* in;
    std::int32_t code;
    const char* routine;
    const char* text;
  } cases[] = {
      {"", 8, "W_JSON_ParseString", "Input JSON text is empty after trimming and BOM removal."},
      {"    ", 8, "W_JSON_ParseString", "Input JSON text is empty after trimming and BOM removal."},
      {"[1,]", 8, "W_JSON_ParseArray", "Unexpected ']' found after comma near position  4. Value expected."},
      {"{\"a\":1,}", 8, "INT_JSON_HandleObjectEnd",
       "Invalid syntax: Unexpected '}' found near position  8 (likely after a comma)."},
      {"[,1]", 8, "W_JSON_ParseArray", "Unexpected comma ',' found when value was expected near position  2"},
      {"[1,,2]", 8, "W_JSON_ParseArray", "Unexpected comma ',' found when value was expected near position  4"},
      {"[1 2]", 8, "W_JSON_ParseArray", "Unexpected token '2' found inside array near position  4. Expected comma or ']'."},
      {"TRUE", 8, "W_JSON_CheckForValidStart", "Invalid JSON start character 'T' found at position  1"},
      {"[False]", 8, "W_JSON_ParseValue", "Unexpected character 'F' found when expecting start of value at position  2"},
      {"+1", 8, "W_JSON_CheckForValidStart", "Invalid JSON start character '+' found at position  1"},
      {"[.5]", 8, "W_JSON_ParseValue", "Unexpected character '.' found when expecting start of value at position  2"},
      {"01", 8, "W_JSON_ParseNumber", "Invalid JSON number format near position  1"},
      {"[1.]", 8, "W_JSON_ParseNumber", "Invalid JSON number format near position  2"},
      {"-", 8, "W_JSON_ParseNumber", "Invalid JSON number format near position  1"},
      {"[1e]", 8, "W_JSON_ParseNumber", "Invalid JSON number format near position  2"},
      {"1 2", 8, "INT_ParseJsonRoot", "Unexpected trailing characters found after JSON value starting near position  3"},
      {"12ab", 8, "INT_ParseJsonRoot", "Unexpected trailing characters found after JSON value starting near position  3"},
      {"[tru]", 8, "W_JSON_ParseBoolean", "Expected 'true' or 'false' literal near position  2"},
      {"[nul", 8, "W_JSON_ParseNull", "Expected 'null' literal near position  2"},
      {"{\"a\" 1}", 8, "INT_JSON_ParseObjectPair", "Missing colon ':' after key \"a\" near position  6"},
      {"{\"a\"", 8, "INT_JSON_ParseObjectPair", "Unexpected EOF after key \"a\" (expected ':')."},
      {"{\"a\":", 8, "INT_JSON_ParseObjectPair", "Unexpected EOF after colon for key \"a\" (expected value)."},
      {"{1:2}", 8, "INT_JSON_ParseObjectPair", "Expected double quote '\"' for object key near position  2"},
      {"{\"a\":1 \"b\":2}", 8, "W_JSON_ParseObject", "Unexpected token '\"' found inside object near position  8"},
      {"{,}", 8, "INT_JSON_HandleObjectComma", "Unexpected comma ',' found near position  2"},
      {"{\"a\":1", 8, "W_JSON_ParseObject", "Unterminated object literal starting near position  1"},
      {"[1", 8, "W_JSON_ParseArray", "Unterminated array literal starting near position  1"},
      {"{\"\":1}", 1, "INT_AddChildToObject", "Missing key for Object parent  1."},
      {" \xEF\xBB\xBF{}", 8, "W_JSON_CheckForValidStart", "Invalid JSON start character '?' found at position  1"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Parse(c.in), 0) << c.in;
    EXPECT_EQ(W_JSON_GetLastError(), c.code) << c.in;
    EXPECT_EQ(ErrRoutine(), c.routine) << c.in;
    EXPECT_EQ(ErrText(), c.text) << c.in;
  }
}

// A failing inner string parse is wrapped: the outer routine's message quotes the inner one whole,
// including its routine, code and position.
TEST_F(ParserTest, WrappedStringErrorsCarryTheWholeInnerMessage) {
  EXPECT_EQ(Parse("{\"abc"), 0);
  EXPECT_EQ(W_JSON_GetLastError(), 8);
  EXPECT_EQ(ErrRoutine(), "W_JSON_ParseKey");
  std::string text = ErrText();
  EXPECT_EQ(text.rfind("Failed to parse object key: [", 0), 0u) << text;
  EXPECT_NE(text.find("[JSON:W_JSON_ParseStringRaw] Error (8): Unterminated string literal starting near position  2"),
            std::string::npos)
      << text;

  EXPECT_EQ(Parse("[\"abc]"), 0);
  EXPECT_EQ(ErrRoutine(), "W_JSON_ParseText");
  EXPECT_NE(ErrText().find("Failed during raw string parsing: ["), std::string::npos);
}

// Each failure must free every node it made and must not use up a handle, so the next successful
// parse gets handle 1.
TEST_F(ParserTest, FailedParsesLeaveNoNodeAndNoHandle) {
  const std::int64_t live = JsonLiveCount();
  for (const char* bad : {"{\"a\":[1,2,{\"b\":x}]}", "[[[[1]]]]]", "{\"a\":{\"b\":1,}}"}) {
    EXPECT_EQ(Parse(bad), 0);
    EXPECT_EQ(JsonLiveCount(), live) << bad;  // every node made for it came back
  }
  std::int32_t h = Parse("[1]");
  ASSERT_NE(h, 0);
  EXPECT_EQ(h, 1);  // no handle was used up by the failures
  W_JSON_FreeHandle(h);
}

// Nesting is limited to 512 levels: 100000 brackets fail with code 8 instead of overflowing the
// stack, 512 parse, and 513 fail.
TEST_F(ParserTest, DeepNestingIsAnErrorNotACrash) {
  std::string deep(100000, '[');
  EXPECT_EQ(Parse(deep), 0);
  EXPECT_EQ(W_JSON_GetLastError(), 8);
  EXPECT_NE(ErrText().find("Nesting deeper than 512"), std::string::npos) << ErrText();

  std::string ok = std::string(512, '[') + std::string(512, ']');
  std::int32_t h = Parse(ok);
  ASSERT_NE(h, 0) << ErrText();
  EXPECT_EQ(Compact(h), ok);
  W_JSON_FreeHandle(h);
  std::string too_deep = std::string(513, '[') + std::string(513, ']');
  EXPECT_EQ(Parse(too_deep), 0);
}

// Escaped keys are stored unescaped, so the path names the literal key. Writing re-escapes them,
// with uppercase hex, and parsing that text gives the same output again.
TEST_F(ParserTest, KeysAreUnescapedAndSurviveARoundTrip) {
  std::int32_t h = Parse("{\"\\u0041\\\"q\\\\\":1,\"\\u00e9t\\u00e9\":2}");
  ASSERT_NE(h, 0) << ErrText();
  EXPECT_EQ(U8(W_JSON_GetNumberByPath(h, U16("/A\"q\\"))), "1");
  std::u16string text = W_JSON_ToString(h, 0, 0);
  EXPECT_EQ(U8(text), "{\"A\\\"q\\\\\":1,\"\\u00E9t\\u00E9\":2}");
  std::int32_t again = W_JSON_ParseString(text);
  ASSERT_NE(again, 0);
  EXPECT_EQ(W_JSON_ToString(again, 0, 0), text);
  W_JSON_FreeHandle(h);
  W_JSON_FreeHandle(again);
}

TEST_F(ParserTest, NoBreakSpaceAndNulCleaning) {
  // A no-break space between tokens counts as a blank; inside a string it stays.
  std::u16string text = u"{\u00A0\"a\u00A0b\":\u00A0\"x\u00A0y\"}";
  // The NUL inserted between tokens is removed by cleaning before parsing.
  text.insert(text.begin() + 3, u'\0');
  std::int32_t h = W_JSON_ParseString(text);
  ASSERT_NE(h, 0) << ErrText();
  EXPECT_EQ(W_JSON_GetStringByPath(h, u"/a\u00A0b"), u"x\u00A0y");
  W_JSON_FreeHandle(h);
}

// Called with no text, the parser reads the last HTTP response text. A response that is a quoted
// "Error:" string, or is empty, is refused with code 1.
TEST_F(ParserTest, WithoutATextParsesTheLastHttpResponse) {
  HTP_Result().response_text = u"{\"ok\":true}";
  std::int32_t h = W_JSON_ParseString();
  ASSERT_NE(h, 0);
  EXPECT_EQ(W_JSON_GetBooleanByPath(h, u"ok"), 1);
  HTP_Result().response_text = u"\"Error: timed out\"";
  EXPECT_EQ(W_JSON_ParseString(), 0);
  EXPECT_EQ(W_JSON_GetLastError(), 1);
  EXPECT_EQ(ErrText(), "Fallback function (HTP_GetWResult) returned an error message string.");
  HTP_Result().response_text.clear();
  EXPECT_EQ(W_JSON_ParseString(), 0);
  EXPECT_EQ(ErrText(), "Fallback function (HTP_GetWResult) returned an empty string.");
  // A text that is given is used even when empty.
  EXPECT_EQ(W_JSON_ParseString(u""), 0);
  EXPECT_EQ(W_JSON_GetLastError(), 8);
}

// INT_IsValidJsonNumber checks a whole text against the JSON number grammar, allowing surrounding
// blanks. JsonScanNumber returns the length of the number at the start of a text, stopping at the
// first character that cannot continue it. It returns 0 when a part is begun but not completed, or
// for a leading zero followed by digits.
TEST_F(ParserTest, NumberGrammar) {
  for (const char16_t* good : {u"0", u"-0", u"12", u"0.5", u"1E+2", u"-1.25e-3", u" 7 ", u"1e0"})
    EXPECT_TRUE(INT_IsValidJsonNumber(good)) << U8(good);
  for (const char16_t* bad : {u"", u"01", u"1.", u".5", u"-", u"1e", u"+1", u"1e+", u"0x1", u"--1", u"1.5.2"})
    EXPECT_FALSE(INT_IsValidJsonNumber(bad)) << U8(bad);
  // The parser reads a number where it stops, or refuses a part begun and
  // not completed.
  struct Scan {
    const char16_t* text;
    // For the long exponent case the count is 3 for "-0.", 23 digits, 2 for "e+" and 19 exponent
    // digits, giving 47.
    std::size_t length;
  } scans[] = {{u"12,3", 2}, {u"-0.5e+3]", 7}, {u"0x", 1},  {u"1-2", 1},
               {u"01", 0},   {u"1.}", 0},      {u"-.5", 0}, {u"1e]", 0},
               // Digit runs across blocks of sixteen bytes, and a non-ASCII
               // character right after one.
               {u"12345678901234567890,", 20},
               {u"1234567890123456\u00e9", 16},
               {u"-0.12345678901234567890123e+1234567890123456789 ", 47},
               {u"9876543210987654321098765432109876543210", 40},
               {u"1.12345678901234567890e", 0}};
  for (const Scan& k : scans) {
    // The UTF-16 and UTF-8 forms of the scanner must agree on every case.
    EXPECT_EQ(JsonScanNumber(k.text), k.length) << U8(k.text);
    EXPECT_EQ(JsonScanNumber(U8(k.text)), k.length) << U8(k.text);
  }
}

TEST_F(ParserTest, SmallHelpers) {
  EXPECT_EQ(W_JSON_UnicodeToString(0x41), u"A");
  EXPECT_EQ(W_JSON_UnicodeToString(0x1F600), u"\U0001F600");
  // A code point above U+10FFFF gives an empty string.
  EXPECT_EQ(W_JSON_UnicodeToString(0x110000), u"");
  // The bytes are read as little-endian 16-bit units. The odd-length "abc" gives an empty string
  // with code 1.
  EXPECT_EQ(W_JSON_StringToWString(std::string("A\0B\0", 4)), u"AB");
  EXPECT_EQ(W_JSON_StringToWString("abc"), u"");
  EXPECT_EQ(W_JSON_GetLastError(), 1);
}

}  // namespace
