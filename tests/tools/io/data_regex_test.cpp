/*
 * Tests the DataTools regex search and replace handlers by building a JSON request with the
 * fixture's Request, running the handler, and splitting the reply into status and text with
 * Answer. Search cases compare the whole result document, with error texts passed through Untimed
 * first so that their time prefix does not enter the comparison. Replace cases check the one-pass,
 * left-to-right substitution, the bound on the size of the result, and writing the result back
 * into a memory key. Error shapes differ by handler and by path: a nested error object, a flat
 * error_code document, or plain text.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/regex.h"
#include "tests/tools/io/io_fixture.h"
#include "tools/io/data_tools.h"

namespace {

using DataRegex = IoTest;

// The JSON library's error texts begin with the time they were made.
std::string Untimed(std::string text) {
  // Finds the library tag, then the '[' that opens the bracket before it, and erases from there
  // through the "] " that ends it. For example, "[12:00] [JSON:X] E" gives j = 6 and i = 0, so
  // eight characters go and "[JSON:X] E" is left. Text without the tag is returned as it came.
  const std::size_t j = text.find("] [JSON:");
  if (j != std::string::npos) {
    const std::size_t i = text.rfind('[', j);
    text.erase(i, j + 2 - i);
  }
  return text;
}

// Each case gives the arguments, the expected status and the exact reply, so the key order and
// every field of the document are fixed. "pos" is a one-based byte offset: in "a1b22c333" the "1"
// is at pos 2, and in "é1" it is at pos 3 because "é" takes two UTF-8 bytes. A start_at past the
// end finds nothing and is not an error. A max_steps of 2 on "x*" stops with no matches, reason
// "max_steps" and truncated 1.
TEST_F(DataRegex, SearchAnswersTheResultDocument) {
  struct Case {
    const char* args;
    const char* status;
    const char* text;
  };
  const Case cases[] = {
      {R"({"text":"a1b22c333","regex_pattern":"[0-9]+"})", "COMPLETED",
       R"({"count":3,"matches":["1","22","333"],"pattern":"[0-9]+","reason":"none","return":"strings","source_kind":"text","source_name":"","truncated":0})"},
      {R"({"text":"a1b22c333","regex_pattern":"[0-9]+","return":"objects"})", "COMPLETED",
       R"({"count":3,"matches":[{"len":1,"pos":2,"text":"1"},{"len":2,"pos":4,"text":"22"},{"len":3,"pos":7,"text":"333"}],"pattern":"[0-9]+","reason":"none","return":"objects","source_kind":"text","source_name":"","truncated":0})"},
      {R"({"text":"é1","regex_pattern":"[0-9]","return":"objects"})", "COMPLETED",
       R"({"count":1,"matches":[{"len":1,"pos":3,"text":"1"}],"pattern":"[0-9]","reason":"none","return":"objects","source_kind":"text","source_name":"","truncated":0})"},
      {R"({"text":"a1b22c333","regex_pattern":"[0-9]+","max_matches":2})", "COMPLETED",
       R"({"count":2,"matches":["1","22"],"pattern":"[0-9]+","reason":"max_matches","return":"strings","source_kind":"text","source_name":"","truncated":1})"},
      {R"({"text":"a1b22c333","regex_pattern":"[0-9]+","start_at":99})", "COMPLETED",
       R"({"count":0,"matches":[],"pattern":"[0-9]+","reason":"none","return":"strings","source_kind":"text","source_name":"","truncated":0})"},
      {R"({"text":"abc","regex_pattern":"x*","max_steps":2})", "COMPLETED",
       R"({"count":0,"matches":[],"pattern":"x*","reason":"max_steps","return":"strings","source_kind":"text","source_name":"","truncated":1})"},
      {R"({"text":"ABC","regex_pattern":"\\c[a-z]+"})", "COMPLETED",
       R"({"count":0,"matches":[],"pattern":"\\c[a-z]+","reason":"none","return":"strings","source_kind":"text","source_name":"","truncated":0})"},
      {R"({"text":"abc"})", "ERROR",
       R"({"error":{"code":"MISSING_PARAM","message":"Missing required parameter: regex_pattern","tool":"DataTools::RegexSearch"}})"},
      {R"({"text":"abc","regex_pattern":"(a"})", "ERROR",
       R"({"error":{"code":"INVALID_PATTERN","message":"[JSON:DT_RS_ValidatePattern] Error (1): Unbalanced '(' in regex pattern.","tool":"DataTools::RegexSearch"}})"},
      {R"({"text":"abc","regex_pattern":"a\\"})", "ERROR",
       R"({"error":{"code":"INVALID_PATTERN","message":"[JSON:DT_RS_ValidatePattern] Error (1): Dangling escape '\\' at end of pattern.","tool":"DataTools::RegexSearch"}})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    // SCOPED_TRACE above prints the case's arguments with any failure, since all cases share these
    // two checks.
    auto [status, text] = Answer(DT_RegexSearch(Request("DataTools::RegexSearch", c.args)));
    EXPECT_EQ(status, c.status);
    EXPECT_EQ(Untimed(text), c.text);
  }
}

// A lookahead passes the pattern validation that the search cases show but is refused by the
// engine, and still yields INVALID_PATTERN. The second call passes 2000001 characters, one past
// the 2000000 bound named in the message.
TEST_F(DataRegex, SearchRefusesWhatTheEngineRefusesAndOversizedInput) {
  auto [status, text] = Answer(DT_RegexSearch(Request("DataTools::RegexSearch", R"j({"text":"ab","regex_pattern":"a(?=b)"})j")));
  EXPECT_EQ(status, "ERROR");
  EXPECT_NE(text.find("INVALID_PATTERN"), std::string::npos) << text;
  std::string big(2000001, 'a');
  auto [s2, t2] = Answer(DT_RegexSearch(Request("DataTools::RegexSearch", R"({"text":")" + big + R"(","regex_pattern":"a"})")));
  EXPECT_EQ(s2, "ERROR");
  EXPECT_NE(t2.find("Source text too large (>2000000 characters)."), std::string::npos);
}

// Replacement is one pass: "a" becomes "aa" once, not repeatedly. The empty match of "x*" replaces
// at each of the four positions of "abc", giving "-a-b-c-". A reference to a missing group is
// unescaped to a plain digit, so "1" is replaced by "1" and "a1" stays.
TEST_F(DataRegex, ReplaceMakesOnePassLeftToRight) {
  struct Case {
    const char* text;
    const char* pattern;
    const char* with;
    const char* result;
  };
  const Case cases[] = {
      {"banana", "a", "b", "bbnbnb"},
      {"foo bar", "[a-z]+", "x", "x x"},
      {"a", "a", "aa", "aa"},
      // Group references need two backslashes in the value: one is taken by
      // the unescaping of replace_with, as a lone one before a digit is.
      {"joe@host", R"((\\w+)@(\\w+))", R"(\\\\2/\\\\1)", "host/joe"},
      {"a1", "[0-9]", R"(\\1)", "a1"},
      {"abc", "x*", "-", "-a-b-c-"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pattern);
    // Values are spliced into the JSON unescaped, so a case's text, pattern and replacement must
    // hold no quote, and backslashes are written as JSON escapes.
    auto [status, text] = Answer(DT_RegexReplace(Request(
        "DataTools::RegexReplace", std::string(R"({"text":")") + c.text + R"(","regex_pattern":")" + c.pattern +
                                       R"(","replace_with":")" + c.with + R"("})")));
    EXPECT_EQ(status, "COMPLETED");
    EXPECT_EQ(text, std::string(R"({"modified_text":")") + c.result + "\"}");
  }
}

// The bound is 67108864 bytes, that is 64 MiB, so 100 MiB of output is refused as
// RESULT_TOO_LARGE.
TEST_F(DataRegex, ReplaceRefusesAResultPastItsBound) {
  // 100 matches of a 1 MiB replacement would make 100 MiB.
  const std::string big(1024 * 1024, 'x');
  auto [status, text] = Answer(DT_RegexReplace(Request(
      "DataTools::RegexReplace", R"({"text":")" + std::string(100, 'a') + R"(","regex_pattern":"a","replace_with":")" +
                                     big + R"("})")));
  EXPECT_EQ(status, "ERROR");
  EXPECT_EQ(text, R"({"error_code":"RESULT_TOO_LARGE","error_message":"The replaced text would exceed 67108864 bytes."})");
}

// The result goes back to the key it came from, and the reply is checked by recalling "k". A
// missing pattern on this handler is answered as plain text, not as a JSON error.
TEST_F(DataRegex, ReplaceWritesBackToAMemoryKeyAndRefusesBadPatterns) {
  Store("k", "one two");
  auto [status, text] = Answer(DT_RegexReplace(
      Request("DataTools::RegexReplace", R"({"source_memory_key":"k","regex_pattern":"o","replace_with":"0"})")));
  EXPECT_EQ(status, "COMPLETED");
  EXPECT_EQ(Recall("k"), "0ne tw0");
  auto [s2, t2] =
      Answer(DT_RegexReplace(Request("DataTools::RegexReplace", R"({"text":"x","regex_pattern":"(x","replace_with":"y"})")));
  EXPECT_EQ(s2, "ERROR");
  EXPECT_NE(t2.find("INVALID_PATTERN"), std::string::npos) << t2;
  auto [s3, t3] = Answer(DT_RegexReplace(Request("DataTools::RegexReplace", R"({"text":"x","replace_with":"y"})")));
  EXPECT_EQ(s3, "ERROR");
  EXPECT_EQ(t3, "Error: The required 'regex_pattern' parameter is missing or empty.");
}

}  // namespace
