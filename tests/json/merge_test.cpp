/*
 * Tests W_JSON_MergeDocuments. Objects take the source members, overwriting same-named ones;
 * arrays get the source elements appended. The source document is left unchanged, and mismatched
 * root types or a freed source are refused with error codes.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "json/json.h"
#include "json/store_internal.h"
#include "json_test_util.h"

namespace {

using MergeTest = JsonTest;

TEST_F(MergeTest, Merge) {
  std::int32_t d = Parse("{\"a\":1,\"b\":{\"x\":[1]}}");
  std::int32_t s = Parse("{\"b\":2,\"c\":[3]}");
  std::int64_t live = JsonLiveCount();
  W_JSON_SetError("", "", 0);
  EXPECT_EQ(W_JSON_MergeDocuments(d, s), 0);
  EXPECT_EQ(Compact(d), "{\"a\":1,\"b\":2,\"c\":[3]}");
  // The node count is unchanged: the new b (1 node) and c with 3 (2 nodes) add 3, while the old b
  // with x and 1 removes 3.
  EXPECT_EQ(JsonLiveCount(), live);  // the old b went with its subtree
  EXPECT_EQ(Compact(s), "{\"b\":2,\"c\":[3]}");

  std::int32_t da = Parse("[1,2]");
  std::int32_t sa = Parse("[3,[4]]");
  EXPECT_EQ(W_JSON_MergeDocuments(da, sa), 0);
  EXPECT_EQ(Compact(da), "[1,2,3,[4]]");
  EXPECT_EQ(Compact(sa), "[3,[4]]");
  EXPECT_EQ(W_JSON_Validate(sa), 1);

  // An array destination with an object source gives code 5, with root types 2 and 1 in the
  // message.
  EXPECT_EQ(W_JSON_MergeDocuments(da, d), 5);
  EXPECT_EQ(ErrText().find("Root node types of destination ( 2) and source ( 1)"), 0u) << ErrText();
  W_JSON_FreeHandle(s);
  // s was freed, so looking up its root fails with code 1 in W_JSON_Node_GetRootNode.
  EXPECT_EQ(W_JSON_MergeDocuments(d, s), 1);
  EXPECT_EQ(ErrRoutine(), "W_JSON_Node_GetRootNode");
}

}  // namespace
