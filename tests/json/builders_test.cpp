/*
 * Tests the builders that make a document from key=value text, from delimited text and from a list
 * of UTF-8 strings.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "json/json.h"
#include "json/store_internal.h"
#include "json_test_util.h"

namespace {

using BuildersTest = JsonTest;

TEST_F(BuildersTest, Builders) {
  // Pairs are split on ';' and trimmed. A pair with an empty key is dropped, a key without '='
  // gets an empty string, and only the first '=' splits, so c holds "2=3". A dotted key such as
  // x.y nests an object.
  std::int32_t h = W_JSON_CreateFromKeyValueText(u" a = 1 ;=x;b;;c=2=3;x.y=deep");
  ASSERT_NE(h, 0);
  EXPECT_EQ(Compact(h), "{\"a\":\"1\",\"b\":\"\",\"c\":\"2=3\",\"x\":{\"y\":\"deep\"}}");
  std::int32_t arr = W_JSON_CreateArrayFromText(u"x, y", u",");
  EXPECT_EQ(Compact(arr), "[\"x\",\"y\"]");
  // Blank text gives an empty array, while an empty field between two separators stays as an empty
  // string element.
  EXPECT_EQ(Compact(W_JSON_CreateArrayFromText(u"   ")), "[]");
  EXPECT_EQ(Compact(W_JSON_CreateArrayFromText(u"a;;b")), "[\"a\",\"\",\"b\"]");
  EXPECT_EQ(Compact(W_JSON_CreateArrayFromUtf8List({"caf\xC3\xA9", ""})), "[\"caf\\u00E9\",\"\"]");
  EXPECT_EQ(Compact(W_JSON_CreateArrayFromUtf8List({})), "[]");
}

}  // namespace
