/*
 * Exercises getters that take the JSON text itself rather than a handle. It checks values read by
 * key or index, the empty results and status codes for missing or mistyped members, and the
 * last-error and last-output values the getters leave behind. The closing check shows that no node
 * stays live after these one-shot calls.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "json/json.h"
#include "json/store_internal.h"
#include "json_test_util.h"

namespace {

using TextGettersTest = JsonTest;

TEST_F(TextGettersTest, OneShotGetters) {
  std::u16string t = u"{\"organic\":[{\"title\":\"T\"}],\"choices\":[{\"message\":{\"content\":\"hello\"},"
                     u"\"finish_reason\":\"stop\"}],\"usage\":{\"prompt_tokens\":3,\"completion_tokens\":4.5,"
                     u"\"total_tokens\":7},\"x\":\"true\",\"y\":true,\"n\":12.50}";
  EXPECT_EQ(W_JSON_TextGetArrayLength(t, u"organic"), 1);
  // Unparsable text gives -1 and leaves error 8.
  EXPECT_EQ(W_JSON_TextGetArrayLength(u"{bad", u"organic"), -1);
  EXPECT_EQ(W_JSON_GetLastError(), 8);
  // Texts read out of the document, each by its getter.
  struct Text {
    const char* what;
    std::u16string got;
    std::string want;
  } texts[] = {
      {"item", W_JSON_TextGetArrayItemString(t, u"organic", 0, u"title"), "T"},
      {"item beyond the end", W_JSON_TextGetArrayItemString(t, u"organic", 1, u"title"), ""},
      {"choice", W_JSON_TextGetChoiceContent(t), "hello"},
      {"finish reason", W_JSON_TextGetFinishReason(t), "stop"},
      {"last output", W_JSON_GetLastOutput(), "stop"},
      {"number as written", W_JSON_TextGetNumberText(t, u"n"), "12.50"},
      {"number of a string", W_JSON_TextGetNumberText(t, u"x"), "0"},
      {"object", W_JSON_ExtractArrayObject(t, u"organic", 0), "{\"title\":\"T\"}"},
      {"object beyond the end", W_JSON_ExtractArrayObject(t, u"organic", 3), ""},
  };
  for (const Text& k : texts) EXPECT_EQ(U8(k.got), k.want) << k.what;
  // Repeated after the other getters so that the last error reflects this missing-item call alone.
  W_JSON_TextGetArrayItemString(t, u"organic", 1, u"title");
  EXPECT_EQ(W_JSON_GetLastError(), 0);  // a missing item is no error
  EXPECT_EQ(W_JSON_TextGetBoolean(t, u"y"), 1);
  // x holds the string "true", so it is not read as a boolean.
  EXPECT_EQ(W_JSON_TextGetBoolean(t, u"x"), -1);
  std::int32_t p = -1, c = -1, total = -1;
  EXPECT_EQ(W_JSON_TextGetTokenUsage(t, p, c, total), 0);
  EXPECT_EQ(p, 3);
  // A completion_tokens value of 4.5 comes back as 4.
  EXPECT_EQ(c, 4);
  EXPECT_EQ(total, 7);
  // Without total_tokens the call fails and resets all three outputs, which then sum to 0.
  EXPECT_EQ(W_JSON_TextGetTokenUsage(u"{\"usage\":{\"prompt_tokens\":3,\"completion_tokens\":4}}", p, c, total), -1);
  EXPECT_EQ(p + c + total, 0);
  std::vector<std::u16string> list;
  EXPECT_EQ(W_JSON_TextGetChoiceContents(t, list), 1);
  EXPECT_EQ(U8(list.at(0)), "hello");
  // One t is a number, so the whole call fails and leaves list empty.
  EXPECT_EQ(W_JSON_ExtractArrayAllStrings(u"{\"l\":[{\"t\":\"a\"},{\"t\":1}]}", u"l", u"t", list), -1);
  EXPECT_TRUE(list.empty());
  EXPECT_EQ(W_JSON_ExtractArrayAllStrings(u"{\"l\":[]}", u"l", u"t", list), 0);
  EXPECT_EQ(JsonLiveCount(), 0);
}

}  // namespace
