#include <gtest/gtest.h>

#include "server/util/utl_wildcard.h"
#include "server/util/wildcard_stream_internal.h"

namespace {

struct MatchCase {
  std::u16string pattern, text;
  int match;
};
const MatchCase kMatchCases[] = {
      {u"*.txt", u"a.txt", 1},  {u"*.txt", u"a.txt.txt", 1}, {u"*a", u"aba", 1},   {u"a*b*c", u"axbyc", 1},
      {u"a*b*c", u"axcyb", 0},  {u"?", u"x", 1},             {u"?", u"xy", 0},     {u"#?", u"7z", 1},
      {u"#?", u"zz", 0},        {u"*", u"x", 1},             {u"*", u"", 0},       {u"", u"x", 0},
      {u"a\\*b", u"a*b", 1},    {u"a\\*b", u"axb", 0},       {u"a\\?b", u"axb", 1}, {u"a\\", u"a\\", 1},
      {u"a\\\\b", u"a\\b", 1},  {u"a**", u"a", 1},           {u"**b", u"ab", 1},   {u"a*", u"ba", 0},
      {u"ABC", u"abc", 0},      {u"a#c", u"a#c", 0},         {u"*x*y", u"axbxcy", 1},
      {u"*ab*abc", u"abababc", 1}, {u"*ab*abc", u"ababab", 0}, {u"a*ba", u"aba", 1}, {u"ab*ba", u"aba", 0},
      {u"*a?a*", u"xxaxa", 1},  {u"x#*#", u"x12", 1},          {u"x#*#", u"x1", 0},  {u"abc", u"abcd", 0},
      {u"*\\", u"a\\", 1},
};

TEST(UtlWildcard, MatchTable) {
  for (const auto& c : kMatchCases)
    EXPECT_EQ(UTL_WildcardMatch(c.pattern, c.text), c.match)
        << std::string(c.pattern.begin(), c.pattern.end()) << " / " << std::string(c.text.begin(), c.text.end());
}

// A pattern matched as the text's units come, in pieces of any size, answers
// what the match of the whole text answers, with one text after another.
TEST(UtlWildcard, StreamAnswersAsTheWholeText) {
  for (const auto& c : kMatchCases) {
    if (c.pattern.empty()) continue;  // the line search has no empty pattern
    UTL_WildcardStream stream(c.pattern);
    for (std::size_t piece : {1, 2, 3, 100}) {
      stream.Start();
      for (std::size_t at = 0; at < c.text.size(); at += piece) stream.Feed(std::u16string_view(c.text).substr(at, piece));
      EXPECT_EQ(stream.Matches(), c.match == 1)
          << std::string(c.pattern.begin(), c.pattern.end()) << " / " << std::string(c.text.begin(), c.text.end())
          << ", pieces of " << piece;
    }
  }
}

TEST(UtlWildcard, CaseBlindWrappers) {
  EXPECT_EQ(UTL_WildcardMatchNoCase(u"ABC", u"abc"), 1);
  EXPECT_EQ(UTL_WildcardMatchNoCase(u"\u00C9T?", u"\u00E9t\u00E9"), 1);
  EXPECT_EQ(UTL_WildcardMatchNoCase(u"", u""), 0);
  EXPECT_EQ(UTL_WildcardMatchA("ABC", "abc"), 1);
  EXPECT_EQ(UTL_WildcardMatchA("\xC9*", "\xE9t\xE9"), 1);  // Windows-1252 letters
  EXPECT_EQ(UTL_WildcardMatchA("", ""), 1);
  EXPECT_EQ(UTL_WildcardMatchA("", "x"), 0);
}

TEST(UtlWildcard, LongTextsStayLinearPerStar) {
  std::u16string text(20000, u'a');
  EXPECT_EQ(UTL_WildcardMatch(u"*a*a*a*b", text), 0);
  text += u'b';
  EXPECT_EQ(UTL_WildcardMatch(u"*a*a*a*b", text), 1);
}

TEST(UtlSplit, SplitString) {
  UTL_TextArray f;
  EXPECT_EQ(UTL_SplitString("a,b,,c", ",", f), 4);
  EXPECT_EQ(f.items, (std::vector<std::string>{"a", "b", "", "c"}));
  EXPECT_EQ(f.lower, 1);
  EXPECT_EQ(f.At(4), "c");
  EXPECT_EQ(UTL_SplitString("a,b,", ",", f), 2);
  EXPECT_EQ(f.items.size(), 3u);
  EXPECT_EQ(UTL_SplitString(", ,", ",", f), 3);  // all blank: the field count
  EXPECT_EQ(UTL_SplitString("a::b", "::", f), 2);
  EXPECT_EQ(f.items, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(UTL_SplitString("x;y", "", f), 1);  // "" stands for ","
  EXPECT_EQ(UTL_SplitString("", ",", f), 0);
  EXPECT_TRUE(f.items.empty());
  EXPECT_EQ(f.Upper(), 0);
}

TEST(UtlSplit, SplitLinesAndJoin) {
  UTL_TextArray l;
  EXPECT_EQ(UTL_SplitLines("a\rb\r\n", l), 3);
  EXPECT_EQ(l.lower, 0);
  EXPECT_EQ(l.items, (std::vector<std::string>{"a", "b", ""}));
  EXPECT_EQ(UTL_SplitLines("x\n\ny", l), 3);
  EXPECT_EQ(UTL_SplitLines("", l), 0);
  UTL_WTextArray w;
  EXPECT_EQ(UTL_JoinStringArray(w, u","), u"");
  w.items = {u"a", u"", u"b"};
  EXPECT_EQ(UTL_JoinStringArray(w, u"\r\n"), u"a\r\n\r\nb");
}

TEST(UtlFindText, Reports) {
  UTL_TextArray lines;
  lines.items = {"one", "two", "one"};
  EXPECT_EQ(UTL_FindTextInLines(lines, "one", 2, 1, 0), u"Found occurrence 2 on Line 3:\r\none\r\n");
  EXPECT_EQ(UTL_FindTextInLines(lines, "one", 0, 1, 0),
            u"Occurrence 1 - Line 1: one\r\nOccurrence 2 - Line 3: one\r\n\r\n"
            u"Search completed. Total occurrences found: 2\r\n");
  EXPECT_EQ(UTL_FindTextInLines(lines, "one", 3, 1, 0),
            u"Search completed. Could not find occurrence 3 of the specified text.\r\n");
  EXPECT_EQ(UTL_FindTextInLines(lines, "six", -1, 1, 0), u"Search completed. No occurrences found.\r\n");
  EXPECT_EQ(UTL_FindTextInLines(lines, "one", 1, 4, 0),
            u"Error: Start line 4 is out of bounds (0 or > 3). Cannot perform search.\r\n");
  EXPECT_EQ(UTL_FindTextInLines(lines, "one", 1, 2, 0), u"Found occurrence 1 on Line 3:\r\none\r\n");
  EXPECT_EQ(UTL_FindTextInLines(lines, "one", 1, 0, 0), u"Found occurrence 1 on Line 1:\r\none\r\n");
}

TEST(UtlFindText, CaseAndWildcards) {
  UTL_TextArray lines;
  lines.items = {"a two", "two", "TWO", "caf\xC3\xA9", "CAF\xC3\x89"};
  // The pattern has to cover the whole line, and ignores case.
  EXPECT_EQ(UTL_FindTextInLines(lines, "t*o", 1, 1, 1), u"Found occurrence 1 on Line 2:\r\ntwo\r\n");
  EXPECT_EQ(UTL_FindTextInLines(lines, "t*o", 2, 1, 1), u"Found occurrence 2 on Line 3:\r\nTWO\r\n");
  EXPECT_EQ(UTL_FindTextInLines(lines, "TWO", 1, 1, 1), u"Found occurrence 1 on Line 3:\r\nTWO\r\n");
  EXPECT_EQ(UTL_FindTextInLines(lines, "TWO", 1, 1, 0), u"Found occurrence 1 on Line 1:\r\na two\r\n");
  // UTF-8 lines: "?" takes one character, and letters beyond ASCII match their other case.
  EXPECT_EQ(UTL_FindTextInLines(lines, "caf?", 2, 1, 0), u"Found occurrence 2 on Line 5:\r\nCAF\u00C9\r\n");
  EXPECT_EQ(UTL_FindTextInLines(lines, "caf\xC3\xA9", 2, 1, 0), u"Found occurrence 2 on Line 5:\r\nCAF\u00C9\r\n");
}

// The search over one text reads its lines in place and reports as the
// search over their array does; listing every occurrence stops building at
// its bound and only counts on.
TEST(UtlFindText, OneTextReportsAsItsLinesDoAndTheListIsBounded) {
  struct Case {
    const char* find;
    std::int32_t occurrence, start;
  };
  for (const char* text : {"one\ntwo\none", "", "one\n", "\n\nONE two\n"}) {
    UTL_TextArray lines;
    UTL_SplitString(text, "\n", lines);
    if (lines.items.empty()) lines.items.emplace_back();
    for (const Case& c : {Case{"one", 2, 1}, Case{"one", 0, 1}, Case{"one", 1, 4}, Case{"o*", 0, 2},
                          Case{"two", -1, 0}, Case{"", 0, 1}}) {
      std::int64_t matches = -1;
      EXPECT_EQ(UTL_FindTextInText(text, c.find, c.occurrence, c.start, 0, 100, matches),
                UTL_FindTextInLines(lines, c.find, c.occurrence, c.start, 0))
          << text << " / " << c.find << " " << c.occurrence << " " << c.start;
      EXPECT_GE(matches, 0);
    }
  }
  std::int64_t matches = 0;
  EXPECT_EQ(UTL_FindTextInText("one\ntwo\none", "one", 0, 1, 0, 2, matches),
            u"Occurrence 1 - Line 1: one\r\nOccurrence 2 - Line 3: one\r\n\r\n"
            u"Search completed. Total occurrences found: 2\r\n");
  EXPECT_EQ(UTL_FindTextInText("one\ntwo\none", "one", 0, 1, 0, 1, matches), u"");
  EXPECT_EQ(matches, 2);
  EXPECT_EQ(UTL_FindTextInText("one\ntwo\none", "one", 2, 1, 0, 1, matches),
            u"Found occurrence 2 on Line 3:\r\none\r\n");
}

// A literal search goes over the whole text at once (case-blind in folded
// blocks of whole lines) and has to report what the line by line search of
// the same lines reports: hits at block edges, lines longer than a block,
// blocks holding a character whose upper case is ASCII ("\u0131", "\u017f",
// searched line by line there), a start line, empty lines and a text
// without its last line end.
TEST(UtlFindText, WholeTextSearchReportsAsTheLineSearch) {
  std::string big;
  for (int i = 0; big.size() < 200000; ++i) {
    big += std::to_string(i) + (i % 37 == 0 ? ": Gr\xC3\xB6\xC3\x9F""e NeEdLe" : ": hay");
    big += i % 500 == 7 ? std::string(70000, 'x') + "needle" : "";
    big += i == 900 ? "\xC4\xB1 ne\xC4\xB1""dle \xC5\xBFtraw" : i == 1300 ? "STRAW" : "";
    big += i % 11 == 0 ? "\n\n" : "\n";
  }
  std::string tail = big + "last needle";
  struct Case {
    const char* find;
    std::int32_t occurrence, start, case_sensitive;
  };
  for (const std::string* text : {&big, &tail}) {
    UTL_TextArray lines;
    UTL_SplitString(*text, "\n", lines);
    for (const Case& c : {Case{"needle", 0, 1, 0}, Case{"NEEDLE", 0, 1000, 0}, Case{"NeEdLe", 0, 1, 1},
                          Case{"needle", 3, 1, 1}, Case{"needle", 40, 17, 0}, Case{"straw", 0, 1, 0},
                          Case{"Gr\xC3\xB6\xC3\x9F""e", 5, 1, 1}, Case{"x\nne", 0, 1, 0}, Case{"e", 0, 1, 0},
                          Case{"needle", 1, 2000000, 0}, Case{": hay", 0, 1, 0}, Case{"7: H", 0, 1, 0},
                          Case{"Le\n", 0, 1, 0}, Case{"t needle", 0, 1, 0}}) {
      std::int64_t matches = -1;
      EXPECT_EQ(UTL_FindTextInText(*text, c.find, c.occurrence, c.start, c.case_sensitive, SIZE_MAX, matches),
                UTL_FindTextInLines(lines, c.find, c.occurrence, c.start, c.case_sensitive))
          << c.find << " " << c.occurrence << " " << c.start << " " << c.case_sensitive;
    }
  }
}

// Fed in pieces cut anywhere, inside lines and characters, with lines that
// cross a piece's end kept only up to a bound and searched as their bytes
// come past it, the search reports what the search of the whole text
// reports, once the texts of the lines it did not keep are put in: hits
// across piece edges, at a line's start and end, letters beyond ASCII and
// ones that fold to ASCII, wildcard patterns whose parts fall in different
// pieces, a start line inside a long line, the last line without its LF.
TEST(UtlFindText, PiecesCutAnywhereReportAsTheWholeText) {
  std::string text;
  for (int i = 0; i < 12; ++i) {
    text += "needle " + std::string(40 + 17 * i, 'a' + i % 3) + (i % 3 == 0 ? " NeEdLe" : " hay");
    text += i == 4 ? " Gr\xC3\xB6\xC3\x9F" "e \xE2\x82\xAC 7 \xF0\x9F\x98\x80 end" : "";
    text += i == 7 ? " ne\xC4\xB1" "dle \xC5\xBFtraw \xE2\x84\xAA" : "";
    text += i % 4 == 1 ? "\nshort needle\n\n" : "\n";
  }
  std::string tail = text + std::string(90, 'x') + " last needle 42";
  const char* finds[] = {"needle", "NEEDLE", "Gr\xC3\xB6\xC3\x9F" "e \xE2\x82\xAC", "straw", "\xC3\xB6\xC3\x9F",
                         "needle*", "*needle", "n*d?e*#", "*\xF0\x9F\x98\x80 end", "*a*a*hay", "*k",
                         "a\nn", "dle ", "x l", "*"};
  for (const std::string* source : {&text, &tail})
    for (const char* find : finds)
      for (const auto& [occurrence, start] : {std::pair{0, 1}, std::pair{2, 1}, std::pair{1, 9}, std::pair{0, 25}})
        for (const std::int32_t case_sensitive : {0, 1}) {
          std::int64_t whole_matches = -1;
          const std::u16string whole =
              UTL_FindTextInText(*source, find, occurrence, start, case_sensitive, 100, whole_matches);
          for (const std::size_t piece : {1, 3, 64})
            for (const std::size_t held : {0, 16}) {
              UTL_TextSearch search(find, occurrence, start, case_sensitive, 100, held);
              for (std::size_t at = 0; at < source->size(); at += piece)
                search.Feed(std::string_view(*source).substr(at, piece));
              std::int64_t matches = -1;
              const std::u16string report = search.Finish("", matches);
              std::vector<std::string> texts;
              for (const UTL_LineSpan& span : search.Unkept()) {
                ASSERT_LE(span.end, source->size());
                texts.push_back(source->substr(span.begin, span.end - span.begin));
              }
              EXPECT_EQ(search.Quote(report, texts), whole)
                  << find << " " << occurrence << " " << start << " " << case_sensitive << ", pieces of " << piece
                  << ", lines kept up to " << held;
              EXPECT_EQ(matches, whole_matches);
            }
        }
}

}  // namespace
