/*
 * Exercises search, validation and repair on one parsed document. Search returns the comma-joined
 * paths of nodes whose value matches, across any key when the key is empty; null matches
 * regardless of case, and numbers match by their text, so "1.0" misses 1. Validate returns 1 for
 * an object root and 0 for a string root, and leaves a pending error code as it was.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "json/json.h"
#include "json/json_internal.h"
#include "json/store_internal.h"
#include "json_test_util.h"

namespace {

using SearchTest = JsonTest;

TEST_F(SearchTest, SearchValidateRepair) {
  std::int32_t h = Parse("{\"a\":{\"b\":\"x\"},\"c\":[\"x\",{\"b\":\"x\"}],\"n\":null,\"m\":{\"n\":null},\"one\":1}");
  EXPECT_EQ(U8(W_JSON_Search(h, u"b", u"x")), "a.b,c[1].b");
  EXPECT_EQ(U8(W_JSON_Search(h, u"", u"x")), "a.b,c[0],c[1].b");
  EXPECT_EQ(U8(W_JSON_Search(h, u"", u"NULL")), "m.n,n");
  EXPECT_EQ(U8(W_JSON_Search(h, u"n", u"null")), "m.n,n");
  EXPECT_EQ(W_JSON_Search(h, u"", u"1.0"), u"");
  EXPECT_EQ(U8(W_JSON_Search(h, u"", u"1")), "one");
  EXPECT_EQ(W_JSON_Search(h + 5, u"", u"x"), u"");
  EXPECT_EQ(W_JSON_GetLastError(), 1);
  EXPECT_EQ(W_JSON_GetLastOutput(), u"");

  W_JSON_SetError("X", "pending", 5);
  EXPECT_EQ(W_JSON_Validate(h), 1);
  EXPECT_EQ(W_JSON_GetLastError(), 5);
  std::int32_t s = Parse("\"just text\"");
  EXPECT_EQ(W_JSON_Validate(s), 0);
  EXPECT_EQ(W_JSON_GetLastError(), 5);

  // A node made with a parent but never attached is an orphan.
  std::int32_t root = W_JSON_Node_GetRootNode(h);
  std::int32_t stray = W_JSON_Node_Create(kJsonArray, root, u"lost", u"");
  std::int32_t inner = W_JSON_Node_Create(kJsonNull, stray, u"", u"");
  W_JSON_Node_AddChild(stray, inner, u"");
  EXPECT_EQ(INT_FindOrphans(0), 1);
  EXPECT_EQ(W_JSON_Repair(), 0);
  EXPECT_EQ(W_JSON_GetLastError(), 0);
  EXPECT_EQ(W_JSON_Node_GetType(stray), kJsonArray);
  // Repair() alone leaves the orphan in place; Repair(1) frees it and its child, so both read type
  // 0 and the document's text is unchanged.
  EXPECT_EQ(W_JSON_Repair(1), 0);
  EXPECT_EQ(W_JSON_Node_GetType(stray), 0);
  EXPECT_EQ(W_JSON_Node_GetType(inner), 0);
  EXPECT_EQ(INT_FindOrphans(0), 0);
  EXPECT_EQ(Compact(h), "{\"a\":{\"b\":\"x\"},\"c\":[\"x\",{\"b\":\"x\"}],\"m\":{\"n\":null},\"n\":null,\"one\":1}");
}

}  // namespace
