#include <gtest/gtest.h>
#include <string>

#include "foundation/log.h"
#include "json/json.h"
#include "json/json_internal.h"
#include "json/store_internal.h"
#include "json_test_util.h"

namespace {

class EditsTest : public ::testing::Test {
 protected:
  void SetUp() override { W_JSON_Initialize(); }
};

TEST_F(EditsTest, ReplacingTheResultOfAnEnvelope) {
  std::int32_t env = Parse("{\"jsonrpc\":\"2.0\",\"id\":1,\"result\":null}");
  std::int32_t res = Parse("{\"content\":[{\"type\":\"text\",\"text\":\"hi\"}]}");
  std::int32_t null_node = W_JSON_FindNodeByPath(env, u"result");
  std::int32_t moved = W_JSON_Node_GetRootNode(res);
  JsonDocDetach(res);
  ASSERT_EQ(W_JSON_ReplaceNode(env, u"result", moved), 0);
  EXPECT_EQ(Compact(env), "{\"id\":1,\"jsonrpc\":\"2.0\",\"result\":{\"content\":[{\"text\":\"hi\",\"type\":\"text\"}]}}");
  EXPECT_EQ(W_JSON_Node_GetType(null_node), 0);
  EXPECT_EQ(W_JSON_Node_GetParentID(moved), W_JSON_Node_GetRootNode(env));
  EXPECT_EQ(U8(W_JSON_Node_GetKey(moved)), "result");
  W_JSON_FreeHandle(env);
  EXPECT_EQ(JsonLiveCount(), 0);
}

// A root moved into another document belongs to that document: freeing the
// document it came from must not release it (whatever later takes its slot).
TEST_F(EditsTest, FreeingTheSourceOfAMovedRootLeavesTheValueInItsNewTree) {
  for (const char16_t* path : {u"a", u"l[0]"}) {
    std::int32_t dst = Parse("{\"a\":{\"old\":true},\"l\":[0]}");
    std::int32_t src = Parse("{\"x\":[1,2]}");
    std::int32_t moved = W_JSON_Node_GetRootNode(src);
    ASSERT_EQ(W_JSON_ReplaceNode(dst, path, moved), 0);
    EXPECT_EQ(W_JSON_Node_GetRootNode(src), 0);
    W_JSON_FreeHandle(src);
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
  EXPECT_EQ(U8(W_JSON_ObjectGetKeys(h, u"")), "a,b,l");
  EXPECT_EQ(W_JSON_GetLastOutput(), u"a,b,l");
  EXPECT_EQ(W_JSON_ObjectGetKeys(h, u"l"), u"");
  EXPECT_EQ(W_JSON_GetLastError(), 5);
  EXPECT_EQ(W_JSON_ObjectRemoveKey(h, u"a.x[0]"), 5);
  EXPECT_EQ(W_JSON_ObjectRemoveKey(h, u"/"), 14);
  EXPECT_EQ(W_JSON_ObjectRemoveKey(h, u"nope"), 2);
  std::int32_t x = W_JSON_FindNodeByPath(h, u"a.x");
  EXPECT_EQ(W_JSON_ObjectRemoveKey(h, u"a"), 0);
  EXPECT_EQ(W_JSON_Node_GetType(x), 0);
  EXPECT_EQ(Compact(h), "{\"b\":1,\"l\":[]}");
  EXPECT_EQ(W_JSON_ArrayRemoveElement(h, u"l", 0), 4);
  EXPECT_EQ(ErrText(), "Index 0 is out of range [0..-1].");
}

TEST_F(EditsTest, Appends) {
  std::int32_t h = Parse("{\"l\":[],\"o\":{}}");
  EXPECT_EQ(W_JSON_ArrayAppendString(h, u"l", u"s\"q"), 0);
  EXPECT_EQ(W_JSON_ArrayAppendNumber(h, u"l", 0.5), 0);
  EXPECT_EQ(W_JSON_ArrayAppendNumber(h, u"l", 3), 0);
  EXPECT_EQ(W_JSON_ArrayAppendNumber(h, u"l", 1e20), 0);
  EXPECT_EQ(W_JSON_ArrayAppendBoolean(h, u"l", 7), 0);
  EXPECT_EQ(W_JSON_ArrayAppendNull(h, u"l"), 0);
  EXPECT_EQ(W_JSON_ArrayAppendRaw(h, u"l", u"{\"k\":[1]}"), 0);
  EXPECT_EQ(Compact(h), "{\"l\":[\"s\\\"q\",0.5,3,1E+20,true,null,{\"k\":[1]}],\"o\":{}}");
  std::int32_t live = static_cast<std::int32_t>(JsonLiveCount());
  EXPECT_EQ(W_JSON_ArrayAppendString(h, u"o", u"x"), 5);
  EXPECT_EQ(W_JSON_ArrayAppendString(h, u"nope", u"x"), 2);
  EXPECT_EQ(W_JSON_ArrayAppendRaw(h, u"l", u"{broken"), 8);
  EXPECT_EQ(ErrText().rfind("Failed to parse input rawJsonValueW. Error: [", 0), 0u) << ErrText();
  EXPECT_NE(ErrText().find("Expected double quote"), std::string::npos);
  EXPECT_EQ(JsonLiveCount(), live);
  EXPECT_EQ(Parse("[]"), 2);  // the temporary documents gave their handles back
  EXPECT_EQ(W_JSON_ArrayRemoveElement(h, u"l", 1), 0);
  EXPECT_EQ(Compact(h), "{\"l\":[\"s\\\"q\",3,1E+20,true,null,{\"k\":[1]}],\"o\":{}}");
}

TEST_F(EditsTest, DeepCopiesAreIndependent) {
  std::int32_t h = Parse("{\"a\":[1,{\"b\":\"x\"}],\"c\":{\"d\":null,\"e\":\"secret\"}}");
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
  EXPECT_EQ(W_JSON_DuplicateHandle(again), 0);
  EXPECT_EQ(W_JSON_GetLastError(), 1);
}

TEST_F(EditsTest, CopyLogsNoValues) {
  std::int32_t h = Parse("{\"api_key\":\"sk-secret-value\",\"l\":[\"sk-other\"]}");
  MCP_StoreLogLevel(3);
  MCP_TakeLogLines();
  std::int32_t copy = W_JSON_DuplicateHandle(h);
  std::vector<std::u16string> lines = MCP_TakeLogLines();
  MCP_StoreLogLevel(2);
  ASSERT_NE(copy, 0);
  bool named = false;
  for (const std::u16string& line : lines) {
    EXPECT_EQ(line.find(u"sk-"), std::u16string::npos) << U8(line);
    if (line.find(u"DEBUG_DuplicateShell: SourceID=") != std::u16string::npos &&
        line.find(u"Name='api_key' (Length:  15)") != std::u16string::npos)
      named = true;
  }
  EXPECT_TRUE(named);
}

TEST_F(EditsTest, DeepCopySkipsFreedMembersAndCopiesDeepTrees) {
  std::int32_t h = Parse("{\"a\":1,\"b\":2}");
  W_JSON_Node_Free(W_JSON_FindNodeByPath(h, u"a"));  // the tree still names it
  W_JSON_SetError("", "", 0);
  std::int32_t copy = W_JSON_Node_DuplicateSubtree(W_JSON_Node_GetRootNode(h), -1);
  ASSERT_NE(copy, 0);
  EXPECT_EQ(U8(W_JSON_Node_ToString(copy, 0, 0)), "{\"b\":2}");

  std::int32_t deep = Parse("{}");
  std::u16string path;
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
  EXPECT_EQ(W_JSON_CloneNode(9999, 0), 0);
  EXPECT_EQ(W_JSON_GetLastError(), 14);
}

TEST_F(EditsTest, SearchValidateRepair) {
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
  EXPECT_EQ(W_JSON_Repair(1), 0);
  EXPECT_EQ(W_JSON_Node_GetType(stray), 0);
  EXPECT_EQ(W_JSON_Node_GetType(inner), 0);
  EXPECT_EQ(INT_FindOrphans(0), 0);
  EXPECT_EQ(Compact(h), "{\"a\":{\"b\":\"x\"},\"c\":[\"x\",{\"b\":\"x\"}],\"m\":{\"n\":null},\"n\":null,\"one\":1}");
}

TEST_F(EditsTest, OneShotGetters) {
  std::u16string t = u"{\"organic\":[{\"title\":\"T\"}],\"choices\":[{\"message\":{\"content\":\"hello\"},"
                     u"\"finish_reason\":\"stop\"}],\"usage\":{\"prompt_tokens\":3,\"completion_tokens\":4.5,"
                     u"\"total_tokens\":7},\"x\":\"true\",\"y\":true,\"n\":12.50}";
  EXPECT_EQ(W_JSON_TextGetArrayLength(t, u"organic"), 1);
  EXPECT_EQ(W_JSON_TextGetArrayLength(u"{bad", u"organic"), -1);
  EXPECT_EQ(W_JSON_GetLastError(), 8);
  EXPECT_EQ(U8(W_JSON_TextGetArrayItemString(t, u"organic", 0, u"title")), "T");
  EXPECT_EQ(W_JSON_TextGetArrayItemString(t, u"organic", 1, u"title"), u"");
  EXPECT_EQ(W_JSON_GetLastError(), 0);
  EXPECT_EQ(U8(W_JSON_TextGetChoiceContent(t)), "hello");
  EXPECT_EQ(U8(W_JSON_TextGetFinishReason(t)), "stop");
  EXPECT_EQ(U8(W_JSON_GetLastOutput()), "stop");
  EXPECT_EQ(U8(W_JSON_TextGetNumberText(t, u"n")), "12.50");
  EXPECT_EQ(U8(W_JSON_TextGetNumberText(t, u"x")), "0");
  EXPECT_EQ(W_JSON_TextGetBoolean(t, u"y"), 1);
  EXPECT_EQ(W_JSON_TextGetBoolean(t, u"x"), -1);
  std::int32_t p = -1, c = -1, total = -1;
  EXPECT_EQ(W_JSON_TextGetTokenUsage(t, p, c, total), 0);
  EXPECT_EQ(p, 3);
  EXPECT_EQ(c, 4);
  EXPECT_EQ(total, 7);
  EXPECT_EQ(W_JSON_TextGetTokenUsage(u"{\"usage\":{\"prompt_tokens\":3,\"completion_tokens\":4}}", p, c, total), -1);
  EXPECT_EQ(p + c + total, 0);
  EXPECT_EQ(U8(W_JSON_ExtractArrayObject(t, u"organic", 0)), "{\"title\":\"T\"}");
  EXPECT_EQ(W_JSON_ExtractArrayObject(t, u"organic", 3), u"");
  std::vector<std::u16string> list;
  EXPECT_EQ(W_JSON_TextGetChoiceContents(t, list), 1);
  EXPECT_EQ(U8(list.at(0)), "hello");
  EXPECT_EQ(W_JSON_ExtractArrayAllStrings(u"{\"l\":[{\"t\":\"a\"},{\"t\":1}]}", u"l", u"t", list), -1);
  EXPECT_TRUE(list.empty());
  EXPECT_EQ(W_JSON_ExtractArrayAllStrings(u"{\"l\":[]}", u"l", u"t", list), 0);
  EXPECT_EQ(JsonLiveCount(), 0);
}

TEST_F(EditsTest, Merge) {
  std::int32_t d = Parse("{\"a\":1,\"b\":{\"x\":[1]}}");
  std::int32_t s = Parse("{\"b\":2,\"c\":[3]}");
  std::int64_t live = JsonLiveCount();
  W_JSON_SetError("", "", 0);
  EXPECT_EQ(W_JSON_MergeDocuments(d, s), 0);
  EXPECT_EQ(Compact(d), "{\"a\":1,\"b\":2,\"c\":[3]}");
  EXPECT_EQ(JsonLiveCount(), live);  // the old b went with its subtree
  EXPECT_EQ(Compact(s), "{\"b\":2,\"c\":[3]}");

  std::int32_t da = Parse("[1,2]");
  std::int32_t sa = Parse("[3,[4]]");
  EXPECT_EQ(W_JSON_MergeDocuments(da, sa), 0);
  EXPECT_EQ(Compact(da), "[1,2,3,[4]]");
  EXPECT_EQ(Compact(sa), "[3,[4]]");
  EXPECT_EQ(W_JSON_Validate(sa), 1);

  EXPECT_EQ(W_JSON_MergeDocuments(da, d), 5);
  EXPECT_EQ(ErrText().find("Root node types of destination ( 2) and source ( 1)"), 0u) << ErrText();
  W_JSON_FreeHandle(s);
  EXPECT_EQ(W_JSON_MergeDocuments(d, s), 1);
  EXPECT_EQ(ErrRoutine(), "W_JSON_Node_GetRootNode");
}

TEST_F(EditsTest, Builders) {
  std::int32_t h = W_JSON_CreateFromKeyValueText(u" a = 1 ;=x;b;;c=2=3;x.y=deep");
  ASSERT_NE(h, 0);
  EXPECT_EQ(Compact(h), "{\"a\":\"1\",\"b\":\"\",\"c\":\"2=3\",\"x\":{\"y\":\"deep\"}}");
  std::int32_t arr = W_JSON_CreateArrayFromText(u"x, y", u",");
  EXPECT_EQ(Compact(arr), "[\"x\",\"y\"]");
  EXPECT_EQ(Compact(W_JSON_CreateArrayFromText(u"   ")), "[]");
  EXPECT_EQ(Compact(W_JSON_CreateArrayFromText(u"a;;b")), "[\"a\",\"\",\"b\"]");
  EXPECT_EQ(Compact(W_JSON_CreateArrayFromUtf8List({"caf\xC3\xA9", ""})), "[\"caf\\u00E9\",\"\"]");
  EXPECT_EQ(Compact(W_JSON_CreateArrayFromUtf8List({})), "[]");

  JsonLong2D a{1, 2, 1, 3, {}};
  a.values.resize(6);
  for (int j = 1; j <= 3; ++j)
    for (int i = 1; i <= 2; ++i) a.At(i, j) = i * 10 + j;
  JsonLong2D b = a;
  EXPECT_EQ(RedimPreserve2DLong(b, 2), 1);
  EXPECT_EQ(b.ub2, 2);
  EXPECT_EQ(b.At(2, 2), 22);
  EXPECT_EQ(b.values.size(), 4u);
  EXPECT_EQ(RedimPreserve2DLong(a, 5), 1);
  EXPECT_EQ(a.At(2, 3), 23);
  EXPECT_EQ(a.At(1, 5), 0);
  EXPECT_EQ(RedimPreserve2DLong(a, 0), 0);
  EXPECT_EQ(W_JSON_GetLastError(), 4);
}

}  // namespace
