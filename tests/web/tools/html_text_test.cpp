#include <gtest/gtest.h>

#include <string>

#include "json/encoding.h"
#include "web/tools/html_text.h"
#include "web/tools/web_head.h"

namespace {

std::string U8(const std::u16string& s) { return INT_WstrToUtf8(s); }
std::u16string W(const std::string& s) { return INT_Utf8ToWstr(s); }

TEST(HtmlText, LooksLikeHtml) {
  const struct {
    std::string text;
    bool html;
  } cases[] = {
      {"", false},
      {"plain text", false},
      {"<p>a paragraph</p>", false},
      {"x <Div class=a>", true},
      {"<!doctype html>", true},
      {"  <html>", true},
      {"<hEaD>", true},
      {"<body", true},
      {"<script>", true},
      {"<htm", false},
      // "\u0131" (dotless i) upper-cases to I, as the system's upper case gives it.
      {"<scr\xC4\xB1pt>", true},
      {std::string(4096, 'x') + "<html>", false},
      {std::string(4092, 'x') + "<html>", false},  // the marker runs past the first 4096 units
      {std::string(4091, 'x') + "<html>", true},
  };
  for (const auto& c : cases) EXPECT_EQ(INT_Web_LooksLikeHtml(W(c.text)), c.html) << c.text.substr(0, 40);
}

TEST(HtmlText, DecodeEntities) {
  const struct {
    std::u16string in, out;
  } cases[] = {
      {u"&amp;&lt;&gt;&quot;&#39;&apos;&nbsp;&#65;&#x42;", u"&<>\"'' AB"},
      {u"&NBSP;&AMP;&X;&#X41;&Lt;", u" &&X;A<"},
      {u"&#70000;&bogus;&#;&#x;", u"&#70000;&bogus;&#;&#x;"},
      {u"&#65abc;&#x4g;&#0065;", u"A\u0004A"},
      {u"&#abc;", std::u16string(1, u'\0')},  // digit text that starts with another character reads 0
      {u"&#99999999999999999999;", u"&#99999999999999999999;"},
      {u"a & b; c &lt;", u"a & b; c <"},  // the candidate runs to the next ";"
      {u"x &amp no end", u"x &amp no end"},
      {u"&&amp;", u"&&amp;"},
      {u"", u""},
  };
  for (const auto& c : cases) EXPECT_EQ(INT_Web_DecodeEntities(c.in), c.out) << U8(c.in);
}

TEST(HtmlText, HtmlToText) {
  const struct {
    std::string html;
    std::int32_t max_chars;
    std::string text;
    std::int32_t truncated;
  } cases[] = {
      {"", 100, "", 0},
      {"<p>Hello</p><p>World</p>", 100, "\r\nHello\r\nWorld\r\n", 0},
      {"one  \t two", 100, "one two", 0},
      {"<b>bold</b> <i>italic</i>", 100, "bold italic", 0},
      {"<script>var s = '<p>x</p>';</script>Text", 100, "Text", 0},
      {"<SCRIPT type=x>a</sCrIpT>b<style>p{}</STYLE >c", 100, "bc", 0},
      {"a<!-- <p> -->b", 100, "ab", 0},
      {"a<!-- never closed <p>b", 100, "a", 0},
      {"a<script>never closed", 100, "a", 0},
      {"a<b never closed", 100, "a", 0},
      // br in any case and with blanks; the self-closing form and a p with
      // attributes are no break, an h1 with attributes and hr are.
      {"a< BR >b<br/>c<p class=x>d<h1 id=y>e<hr>f", 100, "a\r\nbcd\r\ne\r\nf", 0},
      {"a</DIV>b</li>c<li>d", 100, "a\r\nb\r\nc\r\nd", 0},
      {"x > y", 100, "x > y", 0},
      {"&lt;b&gt; &amp;amp;", 100, "<b> &amp;", 0},
      {"  lead and trail  ", 100, "lead and trail", 0},
      {"abcdefghij", 5, "abcde", 1},
      // A break written at the limit leaves the text one longer.
      {"abcd<br>efg", 5, "abcd\r\n", 1},
      // The length test runs before the entities are decoded.
      {"&amp;&amp;x", 6, "&&", 1},
  };
  for (const auto& c : cases) {
    std::int32_t truncated = -1;
    EXPECT_EQ(U8(INT_Web_HtmlToText(W(c.html), c.max_chars, truncated)), c.text) << c.html;
    EXPECT_EQ(truncated, c.truncated) << c.html;
  }
}

TEST(HtmlText, InputCap) {
  std::int32_t truncated = 0;
  // 30000 units with max_chars 1000: the input is cut to 20000 first.
  const std::u16string long_text(30000, u'a');
  EXPECT_EQ(INT_Web_HtmlToText(long_text, 1000, truncated).size(), 1000u);
  EXPECT_EQ(truncated, 1);
  const std::u16string tagged = std::u16string(19990, u' ') + u"<b>" + std::u16string(20, u'z');
  EXPECT_EQ(INT_Web_HtmlToText(tagged, 1000, truncated), u"zzzzzzz");
  EXPECT_EQ(truncated, 1);
  // Six times max_chars is counted in 64 bits: a max_chars above 357913941
  // once wrapped around and cut every page to 20000 units.
  for (std::int32_t max : {357913942, 400000000, 2147483647}) {
    EXPECT_EQ(INT_Web_HtmlToText(long_text, max, truncated), long_text) << max;
    EXPECT_EQ(truncated, 0) << max;
  }
  // Below 1 counts as 50000.
  const std::u16string big(60000, u'b');
  EXPECT_EQ(INT_Web_HtmlToText(big, 0, truncated).size(), 50000u);
  EXPECT_EQ(INT_Web_HtmlToText(big, -3, truncated).size(), 50000u);
  EXPECT_EQ(truncated, 1);
}

TEST(HtmlText, ManyScriptBlocksKeepTheTextBetweenThem) {
  std::u16string html, expected;
  for (int i = 0; i < 5000; ++i) {
    html += u"<script>if (a < b) x();</script><p>" + INT_Utf8ToWstr(std::to_string(i)) + u"</p>";
    expected += (expected.empty() ? u"" : u"\r\n") + INT_Utf8ToWstr(std::to_string(i));
  }
  std::int32_t truncated = 0;
  EXPECT_EQ(INT_Web_HtmlToText(html, 1000000, truncated), u"\r\n" + expected + u"\r\n");
  EXPECT_EQ(truncated, 0);
}

TEST(WebHead, ResolveRedirectUrl) {
  const struct {
    std::string current, location, resolved;
  } cases[] = {
      {"http://h/a/b.html?x=1", "", "http://h/a/b.html?x=1"},
      {"http://h/a/b.html?x=1", "  ", "http://h/a/b.html?x=1"},
      {"http://h/a/b.html?x=1", "c.html", "http://h/a/c.html"},
      {"http://h/a/b.html?x=1", "/root", "http://h/root"},
      {"http://h/a/b.html?x=1", "//other/p", "http://other/p"},
      {"https://h:8443/a/b/", "../up", "https://h:8443/a/b/../up"},
      {"http://h/a?x=/y/z", "n", "http://h/n"},
      {"http://h/a#f/g", "n", "http://h/n"},
      {"http://h", "n", "http://h/n"},
      {"http://u:p@h/dir/f", "/x", "http://u:p@h/x"},
      {"h/dir/f", "n", "https://h/dir/n"},  // no scheme: https
      {"http://h/a", " HTTPS://Other/x ", "HTTPS://Other/x"},
      // Another scheme points nowhere a HEAD request can go.
      {"http://h/a/b", "ftp://files/x", ""},
      {"http://h/a/b", "mailto:someone@example.invalid", ""},
      {"http://h/a/b", "javascript:alert(1)", ""},
      {"http://h/a/b", "http:relative", ""},
      {"http://h/a/b", "page?q=a:b", "http://h/a/page?q=a:b"},
      {"http://h/a/b", "./c:d", "http://h/a/./c:d"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(INT_Web_ResolveRedirectUrl(c.current, c.location), c.resolved) << c.current << " + " << c.location;
}

TEST(WebHead, IsHttpUrl) {
  for (const char* yes : {"http://a", "HTTPS://a", "  http://a", "hTtP://"}) EXPECT_TRUE(INT_Web_IsHttpUrl(yes)) << yes;
  for (const char* no : {"", "ftp://a", "http:/a", "https:", "\thttp://a", "xhttp://a"})
    EXPECT_FALSE(INT_Web_IsHttpUrl(no)) << no;
}

}  // namespace
