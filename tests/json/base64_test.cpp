/*
 * Tests the Base64 encoder and decoder, in both their returning and in-place forms, against fixed
 * cases and a round trip of all 256 byte values. They check optional CRLF line breaking, lenient
 * decoding of whitespace, data-URL prefixes and trailing NULs, and that any malformed input yields
 * an empty result with error code 13 instead of a partial decode.
 */
#include "json/base64.h"

#include <gtest/gtest.h>

#include "foundation/http_state.h"

namespace {

TEST(Base64, EncodeExamplesAndLineBreaks) {
  struct Case {
    std::string bytes;
    int line;
    std::string text;
  };
  // A line length below four still breaks after each four-character group. Zero or a negative
  // length means no breaks, and no break follows the last line, so "ABCABC" with length 8 stays
  // "QUJDQUJD".
  const Case cases[] = {
      {"ABC", 0, "QUJD"},  {"AB", 0, "QUI="},         {"A", 0, "QQ=="},  {"", 76, ""},
      {"ABCABC", 1, "QUJD\r\nQUJD"}, {"ABCABC", 3, "QUJD\r\nQUJD"},  {"ABCABCA", 4, "QUJD\r\nQUJD\r\nQQ=="},
      {"ABCABC", 8, "QUJDQUJD"},     {"ABCABC", -4, "QUJDQUJD"},
      {std::string("\0\xFF\xFE", 3), 0, "AP/+"},
  };
  for (const auto& c : cases) {
    // Starting from "stale" shows that the output is replaced, not appended to.
    std::string out = "stale";
    EXPECT_EQ(HTP_Encode_Base64(c.bytes, c.line, out), static_cast<int>(c.text.size())) << c.bytes;
    EXPECT_EQ(out, c.text);
    std::string in_place = c.bytes;
    HTP_Encode_Base64InPlace(in_place, c.line);
    EXPECT_EQ(in_place, c.text);
  }
  std::string out;
  // 57 bytes encode to exactly 76 characters, one full line with no break. 58 bytes need 80
  // characters, so a CRLF after the 76th character makes 82.
  EXPECT_EQ(HTP_Encode_Base64(std::string(57, 'x'), 76, out), 76);
  EXPECT_EQ(out.find('\r'), std::string::npos);
  EXPECT_EQ(HTP_Encode_Base64(std::string(58, 'x'), 76, out), 82);
  EXPECT_EQ(out.substr(76, 2), "\r\n");
  EXPECT_EQ(out.size(), 82u);
}

TEST(Base64, DecodeValidForms) {
  struct Case {
    std::string text, bytes;
  };
  const Case cases[] = {
      {"QUJD", "ABC"},
      {"QUI=", "AB"},
      {"QQ==", "A"},
      {"QQ=", "A"},
      {" Q U\r\nJ\tD \r\n", "ABC"},
      {"data:text/plain;base64,QUJD", "ABC"},
      {"QUJDQUJD\r\nQQ==\r\n", "ABCABCA"},
      {std::string("QUJD\0\0", 6), "ABC"},
      {"", ""},
      {"AP/+", std::string("\0\xFF\xFE", 3)},
  };
  for (const auto& c : cases) {
    // The error is cleared first, so the zero code checked afterwards proves the decode set no
    // error.
    HTP_ClearLastError(1);
    EXPECT_EQ(HTP_Decode_Base64(c.text), c.bytes) << c.text;
    EXPECT_EQ(HTP_GetLastErrorCode(), 0u) << c.text;
    std::string in_place = c.text;
    HTP_Decode_Base64InPlace(in_place);
    EXPECT_EQ(in_place, c.bytes);
  }
  // Every byte value survives a round trip.
  std::string all, enc;
  for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
  HTP_Encode_Base64(all, 76, enc);
  EXPECT_EQ(HTP_Decode_Base64(enc), all);
}

// Each of these inputs must give an empty string and code 13; a decoder that stopped at the bad
// character would return some bytes instead.
TEST(Base64, InvalidInputIsAnErrorNotAShorterResult) {
  const std::string bad[] = {
      "QUJDRA",          // a last group without its padding
      "QU*D",            // a character outside the alphabet
      "QUJD*QUJD",       // garbage after a good group
      "QUJD-_",          // URL-safe characters
      "Q===",            // padding too early
      "QQ==QUJD",        // data after the padding
      "data:text/plain,QUJD",  // a data URL without base64
      std::string("QU\0JD", 5),
  };
  for (const auto& text : bad) {
    HTP_ClearLastError(1);
    EXPECT_EQ(HTP_Decode_Base64(text), "") << text;
    EXPECT_EQ(HTP_GetLastErrorCode(), 13u) << text;
    EXPECT_NE(HTP_GetLastErrorText().find("HTP_Decode_Base64: Error ( 13): The data is invalid."), std::string::npos);
    std::string in_place = text;
    HTP_Decode_Base64InPlace(in_place);
    EXPECT_EQ(in_place, "");
  }
  HTP_ClearLastError(1);
}

}  // namespace
