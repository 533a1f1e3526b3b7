/*
 * Tests editing documents by handle: replacing a node with a root taken from another document,
 * listing and removing keys, removing array elements, appending values, and deep and shallow
 * copies. Each test checks the compact output, the error codes and, through JsonLiveCount, that
 * every node made is freed. Node ids stay readable after a node is freed, and then report type 0.
 */
#include <gtest/gtest.h>
#include <string>

#include "foundation/log.h"
#include "json/json.h"
#include "json/json_internal.h"
#include "json/store_internal.h"
#include "json_test_util.h"

namespace {

using EditsTest = JsonTest;

TEST_F(EditsTest, ReplacingTheResultOfAnEnvelope) {
  std::int32_t env = Parse("{\"jsonrpc\":\"2.0\",\"id\":1,\"result\":null}");
  std::int32_t res = Parse("{\"content\":[{\"type\":\"text\",\"text\":\"hi\"}]}");
  std::int32_t null_node = W_JSON_FindNodeByPath(env, u"result");
  // The root of res is taken and res is detached from it before the replace, so the moved tree
  // belongs only to env.
  std::int32_t moved = W_JSON_Node_GetRootNode(res);
  JsonDocDetach(res);
  ASSERT_EQ(W_JSON_ReplaceNode(env, u"result", moved), 0);
  // Object keys are written in sorted order, whatever order they were parsed in.
  EXPECT_EQ(Compact(env), "{\"id\":1,\"jsonrpc\":\"2.0\",\"result\":{\"content\":[{\"text\":\"hi\",\"type\":\"text\"}]}}");
  // The null node that was replaced has been freed and reads as type 0.
  EXPECT_EQ(W_JSON_Node_GetType(null_node), 0);
  EXPECT_EQ(W_JSON_Node_GetParentID(moved), W_JSON_Node_GetRootNode(env));
  EXPECT_EQ(U8(W_JSON_Node_GetKey(moved)), "result");
  // Freeing env frees the moved tree too, leaving no live node.
  W_JSON_FreeHandle(env);
  EXPECT_EQ(JsonLiveCount(), 0);
}

// A root moved into another document belongs to that document: freeing the
// document it came from must not release it (whatever later takes its slot).
TEST_F(EditsTest, FreeingTheSourceOfAMovedRootLeavesTheValueInItsNewTree) {
  // The same move is tried into an object member and into an array element.
  for (const char16_t* path : {u"a", u"l[0]"}) {
    std::int32_t dst = Parse("{\"a\":{\"old\":true},\"l\":[0]}");
    std::int32_t src = Parse("{\"x\":[1,2]}");
    std::int32_t moved = W_JSON_Node_GetRootNode(src);
    ASSERT_EQ(W_JSON_ReplaceNode(dst, path, moved), 0);
    // After the move, src no longer has a root.
    EXPECT_EQ(W_JSON_Node_GetRootNode(src), 0);
    W_JSON_FreeHandle(src);
    // This parse reuses the slots freed by src; the moved root must still be intact (type 1) and
    // the new document must be unaffected.
    std::int32_t other = Parse("[\"reuses freed slots\"]");
    EXPECT_EQ(W_JSON_Node_GetType(moved), 1);
    EXPECT_EQ(Compact(dst), path[0] == u'a' ? "{\"a\":{\"x\":[1,2]},\"l\":[0]}" : "{\"a\":{\"old\":true},\"l\":[{\"x\":[1,2]}]}");
    EXPECT_EQ(Compact(other), "[\"reuses freed slots\"]");
    W_JSON_FreeHandle(other);
    W_JSON_FreeHandle(dst);
    EXPECT_EQ(JsonLiveCount(), 0);
  }
}

TEST_F(EditsTest, KeysAndRemovals) {
  std::int32_t h = Parse("{\"b\":1,\"a\":{\"x\":[1,2]},\"l\":[]}");
  // Keys are returned sorted and comma-joined, and the same text is kept as the last output.
  EXPECT_EQ(U8(W_JSON_ObjectGetKeys(h, u"")), "a,b,l");
  EXPECT_EQ(W_JSON_GetLastOutput(), u"a,b,l");
  // l is an array, so listing its keys fails with code 5.
  EXPECT_EQ(W_JSON_ObjectGetKeys(h, u"l"), u"");
  EXPECT_EQ(W_JSON_GetLastError(), 5);
  // A path ending at an array index gives code 5, the root path "/" gives 14, and a missing key
  // gives 2.
  EXPECT_EQ(W_JSON_ObjectRemoveKey(h, u"a.x[0]"), 5);
  EXPECT_EQ(W_JSON_ObjectRemoveKey(h, u"/"), 14);
  EXPECT_EQ(W_JSON_ObjectRemoveKey(h, u"nope"), 2);
  std::int32_t x = W_JSON_FindNodeByPath(h, u"a.x");
  EXPECT_EQ(W_JSON_ObjectRemoveKey(h, u"a"), 0);
  // Removing a frees its whole subtree, so the node found earlier at a.x reads type 0.
  EXPECT_EQ(W_JSON_Node_GetType(x), 0);
  EXPECT_EQ(Compact(h), "{\"b\":1,\"l\":[]}");
  // For an empty array the valid range is written as [0..-1], so index 0 gives code 4.
  EXPECT_EQ(W_JSON_ArrayRemoveElement(h, u"l", 0), 4);
  EXPECT_EQ(ErrText(), "Index 0 is out of range [0..-1].");
}

TEST_F(EditsTest, Appends) {
  std::int32_t h = Parse("{\"l\":[],\"o\":{}}");
  EXPECT_EQ(W_JSON_ArrayAppendString(h, u"l", u"s\"q"), 0);
  EXPECT_EQ(W_JSON_ArrayAppendNumber(h, u"l", 0.5), 0);
  EXPECT_EQ(W_JSON_ArrayAppendNumber(h, u"l", 3), 0);
  // 1e20 is written back as 1E+20, and a nonzero boolean argument such as 7 is stored as true.
  EXPECT_EQ(W_JSON_ArrayAppendNumber(h, u"l", 1e20), 0);
  EXPECT_EQ(W_JSON_ArrayAppendBoolean(h, u"l", 7), 0);
  EXPECT_EQ(W_JSON_ArrayAppendNull(h, u"l"), 0);
  EXPECT_EQ(W_JSON_ArrayAppendRaw(h, u"l", u"{\"k\":[1]}"), 0);
  EXPECT_EQ(Compact(h), "{\"l\":[\"s\\\"q\",0.5,3,1E+20,true,null,{\"k\":[1]}],\"o\":{}}");
  std::int32_t live = static_cast<std::int32_t>(JsonLiveCount());
  // Appending to an object gives code 5 and to a missing path gives 2. Raw text that does not
  // parse gives 8, with the parser's message quoted and no nodes left behind.
  EXPECT_EQ(W_JSON_ArrayAppendString(h, u"o", u"x"), 5);
  EXPECT_EQ(W_JSON_ArrayAppendString(h, u"nope", u"x"), 2);
  EXPECT_EQ(W_JSON_ArrayAppendRaw(h, u"l", u"{broken"), 8);
  EXPECT_EQ(ErrText().rfind("Failed to parse input rawJsonValueW. Error: [", 0), 0u) << ErrText();
  EXPECT_NE(ErrText().find("Expected double quote"), std::string::npos);
  EXPECT_EQ(JsonLiveCount(), live);
  // h holds handle 1, so a new parse getting handle 2 shows the failed raw append released its
  // temporary document handle.
  EXPECT_EQ(Parse("[]"), 2);  // the temporary documents gave their handles back
  // Index 1 is the 0.5 appended second.
  EXPECT_EQ(W_JSON_ArrayRemoveElement(h, u"l", 1), 0);
  EXPECT_EQ(Compact(h), "{\"l\":[\"s\\\"q\",3,1E+20,true,null,{\"k\":[1]}],\"o\":{}}");
}

TEST_F(EditsTest, DeepCopiesAreIndependent) {
  std::int32_t h = Parse("{\"a\":[1,{\"b\":\"x\"}],\"c\":{\"d\":null,\"e\":\"secret\"}}");
  // Each copy must outlive the document it was made from, shown by freeing the source before
  // reading the copy.
  std::int32_t copy = W_JSON_DuplicateHandle(h);
  ASSERT_NE(copy, 0);
  EXPECT_EQ(Compact(copy), Compact(h));
  W_JSON_FreeHandle(h);
  EXPECT_EQ(Compact(copy), "{\"a\":[1,{\"b\":\"x\"}],\"c\":{\"d\":null,\"e\":\"secret\"}}");
  std::int32_t again = W_JSON_DuplicateHandle(copy);
  W_JSON_FreeHandle(copy);
  EXPECT_EQ(Compact(again), "{\"a\":[1,{\"b\":\"x\"}],\"c\":{\"d\":null,\"e\":\"secret\"}}");
  W_JSON_FreeHandle(again);
  EXPECT_EQ(JsonLiveCount(), 0);
  // A freed handle cannot be copied: the result is 0 with code 1.
  EXPECT_EQ(W_JSON_DuplicateHandle(again), 0);
  EXPECT_EQ(W_JSON_GetLastError(), 1);
}

TEST_F(EditsTest, CopyLogsNoValues) {
  std::int32_t h = Parse("{\"api_key\":\"sk-secret-value\",\"l\":[\"sk-other\"]}");
  // Debug logging is turned on around the copy so its log lines can be inspected.
  MCP_StoreLogLevel(3);
  MCP_TakeLogLines();
  std::int32_t copy = W_JSON_DuplicateHandle(h);
  std::vector<std::u16string> lines = MCP_TakeLogLines();
  MCP_StoreLogLevel(2);
  ASSERT_NE(copy, 0);
  bool named = false;
  for (const std::u16string& line : lines) {
    // No line may contain string values, yet one must name the key api_key and give the value's
    // length, 15.
    EXPECT_EQ(line.find(u"sk-"), std::u16string::npos) << U8(line);
    if (line.find(u"DEBUG_DuplicateShell: SourceID=") != std::u16string::npos &&
        line.find(u"Name='api_key' (Length:  15)") != std::u16string::npos)
      named = true;
  }
  EXPECT_TRUE(named);
}

TEST_F(EditsTest, DeepCopySkipsFreedMembersAndCopiesDeepTrees) {
  std::int32_t h = Parse("{\"a\":1,\"b\":2}");
  // Freeing a directly leaves the object still naming it, and the error is then cleared.
  W_JSON_Node_Free(W_JSON_FindNodeByPath(h, u"a"));  // the tree still names it
  W_JSON_SetError("", "", 0);
  // Duplicating the root with -1 skips the freed member, so only b is copied.
  std::int32_t copy = W_JSON_Node_DuplicateSubtree(W_JSON_Node_GetRootNode(h), -1);
  ASSERT_NE(copy, 0);
  EXPECT_EQ(U8(W_JSON_Node_ToString(copy, 0, 0)), "{\"b\":2}");

  std::int32_t deep = Parse("{}");
  std::u16string path;
  // A path of 5000 nested keys builds a tree far deeper than the parser's 512 limit; its copy must
  // write the same text.
  for (int i = 0; i < 5000; ++i) path += i ? u".k" : u"k";
  ASSERT_EQ(W_JSON_ObjectSetStringByPath(deep, path, u"v"), 0);
  std::int32_t deep_copy = W_JSON_DuplicateHandle(deep);
  ASSERT_NE(deep_copy, 0);
  EXPECT_EQ(W_JSON_ToString(deep_copy, 0, 0), W_JSON_ToString(deep, 0, 0));
}

TEST_F(EditsTest, ShallowCloneOwnsItsOwnCollection) {
  std::int32_t h = Parse("{\"a\":[1,2,3]}");
  std::int32_t a = W_JSON_FindNodeByPath(h, u"a");
  std::int32_t count = W_JSON_GetNodeCount();
  // The deprecated clone makes one new node (the next id), sets code 7 naming itself as
  // deprecated, and gives an array with no children instead of sharing the original's list.
  std::int32_t clone = W_JSON_CloneNode(a, -1);
  EXPECT_EQ(clone, count + 1);
  EXPECT_EQ(W_JSON_GetLastError(), 7);
  EXPECT_EQ(ErrRoutine(), "W_JSON_CloneNode (DEPRECATED)");
  EXPECT_EQ(W_JSON_Node_GetType(clone), kJsonArray);
  EXPECT_EQ(W_JSON_Node_GetChildCount(clone), 0);
  // Releasing both releases every list once.
  W_JSON_Node_Free(clone);
  EXPECT_EQ(Compact(h), "{\"a\":[1,2,3]}");
  W_JSON_FreeHandle(h);
  EXPECT_EQ(JsonLiveCount(), 0);
  // An unknown node id gives 0 with code 14.
  EXPECT_EQ(W_JSON_CloneNode(9999, 0), 0);
  EXPECT_EQ(W_JSON_GetLastError(), 14);
}

}  // namespace
