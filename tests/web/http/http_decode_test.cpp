/*
 * Checks how response bytes become UTF-16 text according to their Content-Type. This covers
 * parsing the media type and charset, mapping charsets to code pages, decoding whole bodies and
 * their beginnings, and reading the charset from an open request. It also covers repairing text
 * whose UTF-8 bytes were read as Windows-1252. Decodes are also checked for the last-error code
 * they leave.
 */
#include <gtest/gtest.h>

#include "tests/web/http/http_fixture.h"
#include "web/http/http_decode.h"

using http_stub::Reply;

namespace {

TEST_F(HttpTest, ContentTypeAndCharsetTable) {
  struct Case {
    std::string value, media, charset;
    std::uint32_t code_page;
  } cases[] = {
      {"text/html; charset=ISO-8859-1", "text/html", "iso-8859-1", 28591},
      {" Text/Plain ", "text/plain", "", 65001},
      {"", "", "", 65001},
      {"application/json; charset=\"utf-8\"", "application/json", "utf-8", 65001},
      {"text/plain; charset=\"", "text/plain", "\"", 65001},
      {"text/plain; format=flowed; charset=us-ascii; charset=utf-8", "text/plain", "us-ascii", 20127},
      {"text/plain; charset=latin1", "text/plain", "latin1", 65001},
      {"text/plain; bare; charset = windows-1252 ", "text/plain", "windows-1252", 1252},
      {"text/plain; charset=iso-8859-15=x", "text/plain", "iso-8859-15", 28605},
      {"text/plain; charset=ascii", "text/plain", "ascii", 20127},
  };
  // The media type is trimmed and lowercased; the charset is lowercased and unquoted, and a lone
  // quote is kept. Only the first charset parameter counts, spaces around "=" are allowed, a
  // parameter without "=" is skipped, and the value ends at a further "=". Charset names the table
  // doesn't know, such as latin1, and a missing charset map to 65001, the same as utf-8.
  for (const Case& c : cases) {
    std::string media, charset;
    INT_ParseContentType(c.value, media, charset);
    EXPECT_EQ(media, c.media) << c.value;
    EXPECT_EQ(charset, c.charset) << c.value;
    EXPECT_EQ(INT_CharsetToCodePage(charset), c.code_page) << c.value;
  }
}

TEST_F(HttpTest, DecodeBodyTable) {
  struct Case {
    std::string raw, type;
    std::u16string text;
  } cases[] = {
      {"caf\xE9", "text/html; charset=ISO-8859-1", u"caf\u00E9"},
      {"\xA4\xBC", "text/plain; charset=iso-8859-15", u"\u20AC\u0152"},
      {"\x80", "text/plain; charset=windows-1252", u"\u20AC"},
      {"a\xE9", "text/plain; charset=us-ascii", u"a\uFFFD"},
      {"caf\xC3\xA9", "", u"caf\u00E9"},
      {"ok\xFF", "text/plain; charset=latin1", u"ok\uFFFD"},
  };
  // The latin1 case decodes as UTF-8, since that name maps to 65001, so its 0xFF byte becomes
  // U+FFFD.
  for (const Case& c : cases) {
    // Setting error code 5 first shows that every successful decode resets the code to 0.
    HTP_SetLastError("x", 5, "", "");
    EXPECT_EQ(HTP_DecodeBody(c.raw, c.type), c.text) << c.type;
    EXPECT_EQ(HTP_GetLastErrorCode(), 0u);
  }
  // An empty body leaves the error state alone.
  HTP_SetLastError("x", 5, "", "");
  EXPECT_EQ(HTP_DecodeBody("", "text/plain"), u"");
  EXPECT_EQ(HTP_GetLastErrorCode(), 5u);
}

// The beginning of a body decoded alone is the whole decoding's beginning,
// cut wherever it is cut: within pairs of surrogates, invalid sequences and
// sequences that break off at the end.
TEST_F(HttpTest, DecodeBodyHeadIsTheWholeTextsBeginning) {
  const struct {
    std::string raw, type;
  } cases[] = {
      {"a\xF0\x9F\x98\x80" "b\xE2\x82\xAC\xFF\xC3(\xE2\x82x\xF0\x9F\x98", ""},
      {"\xED\xA0\x80z\xC0\xAF\xF4\x90\x80\x80!", "text/plain; charset=utf-8"},
      {"caf\xE9\x80\x81", "text/plain; charset=windows-1252"},
      {"\xA4\xBC\xFF", "text/plain; charset=iso-8859-15"},
      {"a\xE9", "text/plain; charset=us-ascii"},
  };
  for (const auto& c : cases) {
    const std::u16string whole = HTP_DecodeBody(c.raw, c.type);
    // Asking for one unit more than the whole text checks that a too-large count returns all of
    // it. whole_units must report the full length for every count.
    for (std::size_t units = 1; units <= whole.size() + 1; ++units) {
      std::size_t whole_units = 0;
      EXPECT_EQ(HTP_DecodeBodyHead(c.raw, c.type, units, whole_units), whole.substr(0, units)) << units;
      EXPECT_EQ(whole_units, whole.size());
    }
  }
}

TEST_F(HttpTest, CharsetFromContentType) {
  struct Case {
    std::u16string type;
    std::string charset;
  } cases[] = {
      {u"text/html; CharSet='UTF-8'; x=1", "UTF-8"},
      {u" text/html;charset=\"iso-8859-1\" ", "iso-8859-1"},
      {u"text/html", ""},
  };
  // Unlike INT_ParseContentType, this keeps the charset's case, and it strips single quotes as
  // well as double ones.
  for (const Case& c : cases) EXPECT_EQ(INT_CharsetFromContentType(c.type), c.charset);
  std::int32_t error = -1;
  // The invalid byte becomes U+FFFD, and error stays 0.
  EXPECT_EQ(HTP_ConvertUtf8ToWString("\xC3\xA4\xFF", error), u"\u00E4\uFFFD");
  EXPECT_EQ(error, 0);
}

TEST_F(HttpTest, DecodeByAnOpenRequest) {
  http_stub::Server server;
  server.Route("/utf8", Reply::Ok("x", "text/plain; charset=UTF8"));
  server.Route("/latin", Reply::Ok("x", "text/plain; charset=iso-8859-1"));
  server.Route("/none", Reply::Ok("x", ""));
  // The lambda opens a real request step by step. If any step fails, the ASSERT returns from the
  // lambda alone, so f and the close are skipped.
  auto with_request = [&](const std::string& path, auto&& f) {
    HINTERNET s = 0, c = 0, r = 0;
    HTP_UrlParts parts;
    ASSERT_TRUE(INT_ParseURL(server.Url(path), parts) && INT_InitializeSession(0, s) &&
                INT_ConnectToServer(s, parts, c) && INT_CreateRequest(c, "GET", parts, 0, r) &&
                INT_SendRequest(r, {}) && INT_ReceiveHeaders(r));
    f(r);
    INT_CloseRequestHandles(r, c, s);
  };
  with_request("/utf8", [](HINTERNET r) {
    // "UTF8" without a hyphen still counts as UTF-8.
    EXPECT_TRUE(INT_IsUtf8Response(r));
    EXPECT_EQ(HTP_HandleContentTypeConversion(r, "\xC3\xA4"), u"\u00E4");
  });
  with_request("/latin", [](HINTERNET r) {
    EXPECT_FALSE(INT_IsUtf8Response(r));
    EXPECT_EQ(HTP_HandleContentTypeConversion(r, "\xE4"), u"\u00E4");
    EXPECT_EQ(HTP_HandleContentTypeConversion(r, ""), u"");
  });
  // A missing Content-Type decodes as UTF-8, not as a failure.
  with_request("/none", [](HINTERNET r) { EXPECT_EQ(HTP_HandleContentTypeConversion(r, "\xC3\xA4"), u"\u00E4"); });
  // A null handle returns the error message as a quoted string and sets error code 6.
  EXPECT_EQ(HTP_HandleContentTypeConversion(0, "x"), u"\"Error: Invalid request handle.\"");
  EXPECT_EQ(HTP_GetLastErrorCode(), 6u);
}

TEST_F(HttpTest, RepairMojibake) {
  // Each character's UTF-8 bytes read through Windows-1252.
  std::u16string text = u"\u00C3\u00A4 \u00C3\u0153 \u00C3\u0178 \u00F0\u0178\u02DC\u20AC \u00E2\u2122\u201A\u00EF\u00B8\u008F!";
  INT_RepairMojibake(text);
  EXPECT_EQ(text, u"\u00E4 \u00DC \u00DF \U0001F600 \u2642\uFE0F!");
  std::u16string clean = u"plain \u00E4";
  // Text without such sequences is left as it was.
  INT_RepairMojibake(clean);
  EXPECT_EQ(clean, u"plain \u00E4");
}

}  // namespace
