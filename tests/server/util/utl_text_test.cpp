/*
 * Unit tests for the text helpers in utl_text.h, each checked against fixed inputs and exact
 * expected values: edit distance, reverse substring search, whole-word replacement,
 * character-class checks, three-field splitting, tag-block extraction, identifier cleaning, tool
 * error messages, the local file-time clock, the 1-based global string table and the process
 * liveness check.
 */
#include <ctime>
#include <gtest/gtest.h>

#include "server/util/utl_clock.h"
#include "server/util/utl_text.h"

namespace {

TEST(UtlText, LevenshteinAndInStrRev) {
  const struct {
    const char16_t* a;
    const char16_t* b;
    std::int32_t distance;
  } distances[] = {
      {u"kitten", u"sitting", 3}, {u"", u"abc", 3}, {u"abc", u"", 3}, {u"Abc", u"abc", 1}, {u"flaw", u"lawn", 2},
  };
  for (const auto& c : distances) EXPECT_EQ(UTL_LevenshteinDistance(c.a, c.b), c.distance) << c.distance;
  const struct {
    const char16_t* text;
    const char16_t* search;
    std::int32_t position;
  } positions[] = {{u"a\\b\\c", u"\\", 4}, {u"abcabc", u"bc", 5}, {u"abc", u"x", 0}};
  for (const auto& c : positions) EXPECT_EQ(UTL_InStrRev(c.text, c.search), c.position) << c.position;
}

TEST(UtlText, ReplaceWholeWord) {
  // "catalog", "cat_1" and "Cat." stay: a match must not touch a letter, digit or underscore, and
  // case must agree.
  std::u16string t = u"cat catalog cat_1 Cat.";
  EXPECT_EQ(UTL_ReplaceWholeWord(t, u"cat", u"dog"), 2);
  EXPECT_EQ(t, u"dog catalog cat_1 dog.");
  t = u"a a a";
  EXPECT_EQ(UTL_ReplaceWholeWord(t, u"a", u"a a"), 3);  // the search goes on after the replacement
  EXPECT_EQ(t, u"a a a a a a");
  // A neighbouring '#' also blocks the match, so "#x" stays. An empty replacement simply deletes
  // the two free-standing x's.
  t = u"x #x x1 x";
  EXPECT_EQ(UTL_ReplaceWholeWord(t, u"x", u""), 2);
  EXPECT_EQ(t, u" #x x1 ");
}

TEST(UtlText, LettersDigitsAndThreeFields) {
  EXPECT_EQ(UTL_IsAllLetters("abcXYZ"), 1);
  EXPECT_EQ(UTL_IsAllLetters("ab1"), 0);
  EXPECT_EQ(UTL_IsAllLetters(""), 0);
  EXPECT_EQ(UTL_IsAllDigits("0123"), 1);
  EXPECT_EQ(UTL_IsAllDigits("-1"), 0);
  std::string a, b, c;
  // The first two fields are trimmed. The third takes the rest of the line, commas included.
  EXPECT_EQ(UTL_SplitThreeFields(" x , y , z, w ", a, b, c), 1);
  EXPECT_EQ(a + "|" + b + "|" + c, "x|y|z, w");
  EXPECT_EQ(UTL_SplitThreeFields("x,,z", a, b, c), 0);
  // With only two fields the result is 0, but a and b are still filled and c is cleared.
  EXPECT_EQ(UTL_SplitThreeFields("x,y", a, b, c), 0);
  EXPECT_EQ(a + "|" + b + "|" + c, "x||");
}

TEST(UtlText, TagBlocksIdentifiersAndToolErrors) {
  // Tag names match regardless of case, and the block is trimmed of spaces and CRLF.
  EXPECT_EQ(UTL_ExtractTagBlock("<RECIPE>\r\n <NAME>\r\n Get It \r\n</NAME></RECIPE>", "name"), "Get It");
  EXPECT_EQ(UTL_ExtractTagBlock("<name>x", "name"), "");
  EXPECT_EQ(UTL_ExtractTagBlock("", "name"), "");
  UTL_TextArray blocks;
  // The multi-block extractor needs the tag's exact case, so "<B>" is skipped. The unclosed "<b>3"
  // at the end is dropped too.
  EXPECT_EQ(UTL_ExtractTagBlocks("<b> 1 </b><B>no</B><b>\n2</b><b>3", "b", blocks), 2);
  EXPECT_EQ(blocks.items, (std::vector<std::string>{"1", "2"}));
  // The result is lower-cased, each run of other characters becomes one underscore, and edge
  // underscores are trimmed.
  EXPECT_EQ(UTL_SanitizeIdentifier("  My Recipe: v2!  "), "my_recipe_v2");
  EXPECT_EQ(UTL_SanitizeIdentifier("***"), "");
  EXPECT_EQ(UTL_SanitizeIdentifier("__a__b__"), "a_b");
  EXPECT_EQ(UTL_FormatToolError("DataTools::FindText", "MISSING_PARAMETER", "Missing 'text_to_find'."),
            u"Error executing tool 'DataTools::FindText' (Code: MISSING_PARAMETER): Missing 'text_to_find'.");
  // The UTF-8 message is converted into the UTF-16 result.
  EXPECT_EQ(UTL_FormatToolError("t", "C", "\xC3\xA9"), u"Error executing tool 't' (Code: C): \u00E9");
}

TEST(UtlText, NowFileTimeIsTheLocalClock) {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  const std::int64_t local_epoch = static_cast<std::int64_t>(now) + local.tm_gmtoff;
  // FILETIME ticks are 100 ns, so dividing by ten million gives seconds. The fixed offset moves
  // them onto the Unix epoch, to be compared with local seconds within 2.
  const std::int64_t ft_seconds = UTL_NowFileTime() / 10000000 - 11644473600LL;
  EXPECT_LE(std::llabs(ft_seconds - local_epoch), 2);
}

}  // namespace

namespace {

TEST(UtlText, GlobalTablePositionsStay) {
  UTL_TextArray table;
  // Positions start at 1, and an empty string still takes a slot.
  EXPECT_EQ(UTL_AddStringToGlobalTable(table, "a"), 1);
  EXPECT_EQ(UTL_AddStringToGlobalTable(table, ""), 2);
  EXPECT_EQ(UTL_AddStringToGlobalTable(table, "c"), 3);
  EXPECT_EQ(table.At(1), "a");
  EXPECT_EQ(table.At(2), "");
  EXPECT_EQ(table.At(3), "c");
}

TEST(UtlText, ProcessAlive) {
  std::int32_t code = -1;
  // Process 1 is expected to exist on the test host. The exit-code output is written both when the
  // process is found alive and when it is not.
  EXPECT_EQ(UTL_IsProcessAlive(1, code), 1);
  EXPECT_EQ(code, 259);
  EXPECT_EQ(UTL_IsProcessAlive(0x7FFFFFF0u, code), 0);
  EXPECT_EQ(code, 0);
  EXPECT_EQ(UTL_IsProcessAlive(0, code), 0);
}

}  // namespace
