/*
 * Tests the path writers and array readers on one handle. The fixture gives each test an empty
 * object document. The tests check that missing containers are created and that a node changes
 * type in place, freeing its old children. They also check that paths which would lose members or
 * pad an array beyond kJsonMaxArrayPadding are refused with nothing changed, how numbers are
 * written, and that W_JSON_Compact renumbers the surviving nodes. Expected texts list object keys
 * alphabetically.
 */
#include <gtest/gtest.h>
#include <string>

#include "json/json.h"
#include "json/store_internal.h"
#include "json_test_util.h"

namespace {

class WritersTest : public ::testing::Test {
 protected:
  // A fresh store for each test makes h_ handle 1, which is why the range message below names [1..
  // 1].
  void SetUp() override {
    W_JSON_Initialize();
    h_ = Parse("{}");
  }
  std::int32_t h_ = 0;
};

TEST_F(WritersTest, EnsuringPathsCreatesAndConverts) {
  ASSERT_EQ(W_JSON_ObjectSetStringByPath(h_, u"a.b.c", u"x"), 0);
  EXPECT_EQ(Compact(h_), "{\"a\":{\"b\":{\"c\":\"x\"}}}");
  std::int32_t a = W_JSON_FindNodeByPath(h_, u"a");
  std::int32_t c = W_JSON_FindNodeByPath(h_, u"a.b.c");
  // Setting a number on an object converts the same node. Its subtree is freed, so the old id of c
  // reads type 0.
  ASSERT_EQ(W_JSON_ObjectSetNumberByPath(h_, u"a", 5), 0);
  EXPECT_EQ(Compact(h_), "{\"a\":5}");
  EXPECT_EQ(W_JSON_FindNodeByPath(h_, u"a"), a);  // same node, now a Number
  EXPECT_EQ(W_JSON_Node_GetType(c), 0);

  // Writing at index 2 of a missing list pads indexes 0 and 1 with null, and the flag -1 is stored
  // as true.
  ASSERT_EQ(W_JSON_ObjectSetBooleanByPath(h_, u"list[2]", -1), 0);
  EXPECT_EQ(Compact(h_), "{\"a\":5,\"list\":[null,null,true]}");
  ASSERT_EQ(W_JSON_ObjectSetStringByPath(h_, u"s", u"text"), 0);
  // An index into a string value turns it into an Array holding that one slot.
  ASSERT_EQ(W_JSON_ObjectSetNullByPath(h_, u"s[0]"), 0);
  EXPECT_EQ(Compact(h_), "{\"a\":5,\"list\":[null,null,true],\"s\":[null]}");
  // A leading slash selects pointer syntax, in which ~1 stands for a slash inside a key.
  ASSERT_EQ(W_JSON_ObjectSetStringByPath(h_, u"/p~1q/0", u"v"), 0);
  EXPECT_EQ(U8(W_JSON_GetStringByPath(h_, u"/p~1q/0")), "v");
}

TEST_F(WritersTest, EnsureObjectAndArrayAtPath) {
  ASSERT_EQ(W_JSON_ObjectSetNumberByPath(h_, u"o.k", 1), 0);
  ASSERT_EQ(W_JSON_EnsureObjectAtPath(h_, u"o"), 0);
  EXPECT_EQ(Compact(h_), "{\"o\":{\"k\":1}}");
  // Each conversion drops the content: the object holding k becomes [] and then {}.
  ASSERT_EQ(W_JSON_EnsureArrayAtPath(h_, u"o"), 0);
  EXPECT_EQ(Compact(h_), "{\"o\":[]}");
  ASSERT_EQ(W_JSON_EnsureObjectAtPath(h_, u"o"), 0);
  EXPECT_EQ(Compact(h_), "{\"o\":{}}");
  EXPECT_EQ(W_JSON_EnsurePath(h_, u"/"), W_JSON_Node_GetRootNode(h_));
  EXPECT_EQ(W_JSON_EnsurePath(h_, u""), 0);
  EXPECT_EQ(W_JSON_GetLastError(), 16);
  EXPECT_EQ(ErrText(), "Path input cannot be empty or contain only whitespace.");
  EXPECT_EQ(W_JSON_EnsurePath(h_ + 1, u"a"), 0);
  EXPECT_EQ(ErrText(), "Document handle  2 is out of the valid range [1.. 1].");
}

// Client paths reach these writers: a huge index and an index into an Object
// with members are refused with nothing changed.
TEST_F(WritersTest, PathsThatWouldLoseContentOrPadWithoutLimitAreRefused) {
  std::int32_t nodes = W_JSON_GetNodeCount();
  // The huge index fails with kJsonErrIndex and, as the node count shows, leaves no partial
  // padding behind.
  EXPECT_NE(W_JSON_ObjectSetNullByPath(h_, u"big[3332332]"), 0);
  EXPECT_EQ(W_JSON_GetLastError(), kJsonErrIndex);
  EXPECT_LT(W_JSON_GetNodeCount(), nodes + kJsonMaxArrayPadding);
  // This is the last index still accepted: kJsonMaxArrayPadding - 1 gives an Array of exactly that
  // length.
  ASSERT_EQ(W_JSON_ObjectSetNullByPath(h_, u"edge[" + U16(std::to_string(kJsonMaxArrayPadding - 1)) + u"]"), 0);
  EXPECT_EQ(W_JSON_GetArraySizeByPath(h_, u"edge"), kJsonMaxArrayPadding);
  W_JSON_ObjectDeleteByPath(h_, u"edge");

  std::int32_t doc = Parse("{\"keep\":1,\"list\":[1,2],\"empty\":{}}");
  // [0] and /0 index the root Object, which has members, and list.k puts a key on an Array with
  // items. Each fails with kJsonErrType.
  const char* refused[] = {"[0]", "/0", "list.k", "list.k[1]"};
  for (const char* path : refused) {
    SCOPED_TRACE(path);
    EXPECT_NE(W_JSON_ObjectSetStringByPath(doc, U16(path), u"x"), 0);
    EXPECT_EQ(W_JSON_GetLastError(), kJsonErrType);
    EXPECT_EQ(Compact(doc), "{\"empty\":{},\"keep\":1,\"list\":[1,2]}");
  }
  // Empty containers and values still take the form the path needs.
  ASSERT_EQ(W_JSON_ObjectSetStringByPath(doc, u"empty[0]", u"x"), 0);
  ASSERT_EQ(W_JSON_ObjectSetStringByPath(doc, u"keep.k", u"y"), 0);
  EXPECT_EQ(Compact(doc), "{\"empty\":[\"x\"],\"keep\":{\"k\":\"y\"},\"list\":[1,2]}");
  W_JSON_FreeHandle(doc);
}

// 1/3 is cut to 15 significant digits. 1e15 and 1.23456789012346e18 use E notation while
// 1234567890123 stays plain, and 1e-10 is written out in full while 1e-17 is not.
TEST_F(WritersTest, NumberTexts) {
  struct Case {
    double x;
    const char* text;
  } cases[] = {
      {3, "3"},           {-3.5, "-3.5"},    {0.1, "0.1"},
      {-0.25, "-0.25"},   {2.125, "2.125"},  {1e15, "1E+15"},
      {42, "42"},         {1.1, "1.1"},      {1234567890123.0, "1234567890123"},
      {1.23456789012346e18, "1.23456789012346E+18"}, {1e-17, "1E-17"},
      {-2.5e-20, "-2.5E-20"}, {0.0001, "0.0001"},  {1e-10, "0.0000000001"},
      {1.0 / 3, "0.333333333333333"},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(W_JSON_ObjectSetNumberByPath(h_, u"n", c.x), 0) << c.text;
    EXPECT_EQ(U8(W_JSON_GetNumberByPath(h_, u"n")), c.text);
  }
  // Infinity is refused with 1, and the member is never created.
  EXPECT_EQ(W_JSON_ObjectSetNumberByPath(h_, u"inf", 1.0 / 0.0), 1);
  EXPECT_EQ(ErrText(), "Input number 'inf' resulted in a non-JSON format: 'inf'.");
  EXPECT_EQ(W_JSON_FindNodeByPath(h_, u"inf"), 0);

  // A number given as text is checked first; "01" has a leading zero and is refused.
  EXPECT_EQ(W_JSON_SetValueByPath(h_, u"m", u"01", kJsonNumber), 1);
  EXPECT_EQ(ErrText(), "Invalid number format provided: '01'.");
  EXPECT_EQ(W_JSON_FindNodeByPath(h_, u"m"), 0);
}

TEST_F(WritersTest, RawJsonByPath) {
  ASSERT_EQ(W_JSON_SetRawJsonByPath(h_, u"r", u"{\"x\":[1,2]}"), 0);
  EXPECT_EQ(Compact(h_), "{\"r\":{\"x\":[1,2]}}");
  // The parse failure returns 8, yet the member bad already exists as null.
  EXPECT_EQ(W_JSON_SetRawJsonByPath(h_, u"bad", u"{x"), 8);
  EXPECT_EQ(ErrText().rfind("Failed to parse input rawJsonString. Parse Error: [", 0), 0u) << ErrText();
  EXPECT_EQ(Compact(h_), "{\"bad\":null,\"r\":{\"x\":[1,2]}}");
  EXPECT_NE(W_JSON_SetRawJsonByPath(h_, u"/", u"[1]"), 0);
  EXPECT_EQ(Compact(h_), "{\"bad\":null,\"r\":{\"x\":[1,2]}}");
  std::int32_t live = static_cast<std::int32_t>(JsonLiveCount());
  // Each pass replaces the value at r.x[1]. Replacing 2 by [true] adds one node in all, so the
  // live count rises by exactly one however many passes run, and the document table stays small.
  for (int i = 0; i < 200; ++i) ASSERT_EQ(W_JSON_SetRawJsonByPath(h_, u"r.x[1]", u"[true]"), 0);
  EXPECT_EQ(Compact(h_), "{\"bad\":null,\"r\":{\"x\":[1,[true]]}}");
  EXPECT_EQ(JsonLiveCount(), live + 1);
  EXPECT_LE(JsonDocCapacity(), 50);
  EXPECT_EQ(Parse("[]"), 2);  // the temporary handles went back
}

TEST_F(WritersTest, ArrayReaders) {
  ASSERT_EQ(W_JSON_SetRawJsonByPath(h_, u"a", u"[10,20,30]"), 0);
  std::int32_t a = W_JSON_FindNodeByPath(h_, u"a");
  // A node id with an empty path and a handle with a path reach the same Array.
  EXPECT_EQ(W_JSON_ArrayCount(a, u"", 0), 3);
  EXPECT_EQ(W_JSON_ArrayCount(h_, u"a", 0), 3);
  EXPECT_EQ(W_JSON_ArrayCount(h_, u"zz", 0), 0);
  EXPECT_EQ(W_JSON_GetLastError(), 2);
  // A last argument of 1 creates the missing Array instead of failing.
  EXPECT_EQ(W_JSON_ArrayCount(h_, u"zz", 1), 0);
  EXPECT_EQ(Compact(h_), "{\"a\":[10,20,30],\"zz\":[]}");
  EXPECT_EQ(W_JSON_GetArrayByPath(h_, u"a", 0), a);
  std::int32_t made = W_JSON_GetArrayByPath(h_, u"new", 1);
  EXPECT_EQ(made, W_JSON_FindNodeByPath(h_, u"new"));
  // Indexes here count from 1: item 2 is a[1], and item 4 of three fails with error 4.
  std::int32_t item = W_JSON_ArrayGetItem(h_, u"a", 2, 0);
  EXPECT_EQ(item, W_JSON_FindNodeByPath(h_, u"a[1]"));
  EXPECT_EQ(W_JSON_ArrayGetItem(h_, u"a", 4, 0), 0);
  EXPECT_EQ(W_JSON_GetLastError(), 4);
  EXPECT_EQ(W_JSON_ArrayGetItem(0, u"a", 1, 0), 0);
  EXPECT_EQ(W_JSON_GetLastError(), 1);
  ASSERT_EQ(W_JSON_ObjectSetStringByPath(h_, u"s", u"x"), 0);
  EXPECT_EQ(W_JSON_ArrayGetItem(h_, u"s", 1, 0), 0);  // converted to an empty Array
  EXPECT_EQ(W_JSON_GetTypeByPath(h_, u"s"), kJsonArray);

  std::string big = "[";
  for (int i = 0; i < 5001; ++i) big += i ? ",0" : "0";
  big += "]";
  ASSERT_EQ(W_JSON_SetRawJsonByPath(h_, u"big", U16(big)), 0);
  // This reader refuses a 5001-element Array with error 11.
  EXPECT_EQ(W_JSON_GetArrayByPath(h_, u"big", 0), 0);
  EXPECT_EQ(W_JSON_GetLastError(), 11);
}

TEST_F(WritersTest, ReplaceNode) {
  ASSERT_EQ(W_JSON_SetRawJsonByPath(h_, u"a", u"[1,2,3]"), 0);
  std::int32_t two = W_JSON_FindNodeByPath(h_, u"a[1]");
  std::int32_t fresh = W_JSON_Node_Create(kJsonString, 0, u"", u"new");
  // The replaced node is freed, and fresh takes its place under a.
  ASSERT_EQ(W_JSON_ReplaceNode(h_, u"a[1]", fresh), 0);
  EXPECT_EQ(Compact(h_), "{\"a\":[1,\"new\",3]}");
  EXPECT_EQ(W_JSON_Node_GetType(two), 0);
  EXPECT_EQ(W_JSON_Node_GetParentID(fresh), W_JSON_FindNodeByPath(h_, u"a"));
  std::int32_t other = W_JSON_Node_Create(kJsonNull, 0, u"", u"");
  // Spaces around the slash still name the root. The node other is not taken over and keeps its
  // type.
  EXPECT_EQ(W_JSON_ReplaceNode(h_, u" / ", other), 1);
  EXPECT_EQ(ErrText(), "Cannot replace the root node using this function.");
  EXPECT_EQ(W_JSON_Node_GetType(other), kJsonNull);
}

TEST_F(WritersTest, DeleteByPath) {
  ASSERT_EQ(W_JSON_SetRawJsonByPath(h_, u"a", u"{\"b\":{\"d\":1},\"c\":2}"), 0);
  ASSERT_EQ(W_JSON_SetRawJsonByPath(h_, u"l", u"[1]"), 0);
  std::int32_t d = W_JSON_FindNodeByPath(h_, u"a.b.d");
  // Deleting a member frees its whole subtree, d included.
  EXPECT_EQ(W_JSON_ObjectDeleteByPath(h_, u"a.b"), 0);
  EXPECT_EQ(Compact(h_), "{\"a\":{\"c\":2},\"l\":[1]}");
  EXPECT_EQ(W_JSON_Node_GetType(d), 0);
  EXPECT_EQ(W_JSON_ObjectDeleteByPath(h_, u"/"), 1);
  EXPECT_EQ(ErrText(), "Cannot delete the root node.");
  EXPECT_EQ(W_JSON_ObjectDeleteByPath(h_, u""), 1);
  // Deleting by array index fails here with 16, and a missing member with 2. None of the failed
  // deletes changes the document.
  EXPECT_EQ(W_JSON_ObjectDeleteByPath(h_, u"l[0]"), 16);
  EXPECT_EQ(W_JSON_ObjectDeleteByPath(h_, u"a.zz"), 2);
  EXPECT_EQ(Compact(h_), "{\"a\":{\"c\":2},\"l\":[1]}");
}

TEST_F(WritersTest, CompactionRenumbers) {
  W_JSON_Initialize();
  // Live ids 2, 5 and 9: an Array 2 whose elements are 9 and 5, a document on 2.
  std::int32_t ids[10] = {};
  // The second W_JSON_Initialize drops the fixture's document, so these nine nodes are the only
  // ones counted.
  for (int i = 1; i <= 9; ++i) ids[i] = W_JSON_Node_Create(kJsonNull, 0, u"", u"");
  for (int i : {1, 3, 4, 6, 7, 8}) W_JSON_Node_Free(ids[i]);
  W_JSON_ConvertNodeToType(2, kJsonArray);
  W_JSON_SetValueByPath(0, u"", u"", 0);
  // Parent -1 marks node 2 as a root before it becomes a document.
  JsonSlot(2).parent = -1;
  W_JSON_Node_AddChild(2, 9, u"");
  W_JSON_Node_AddChild(2, 5, u"");
  std::int32_t h = INT_AllocateDocument(2);
  ASSERT_EQ(W_JSON_GetNodeCount(), 9);
  // Compaction keeps the order of live ids: 2 becomes 1, 5 becomes 2 and 9 becomes 3. The children
  // 9 then 5 therefore read back as 3 then 2, and the arrays shrink to exactly three slots with no
  // free list.
  ASSERT_EQ(W_JSON_Compact(), 0);
  EXPECT_EQ(W_JSON_GetNodeCount(), 3);
  EXPECT_EQ(JsonNodeCapacity(), 3);
  EXPECT_EQ(JsonFreedCount(), 0);
  EXPECT_EQ(W_JSON_Node_GetRootNode(h), 1);
  std::vector<std::int32_t> children;
  ASSERT_EQ(W_JSON_Node_GetChildIDs(1, children), 2);
  EXPECT_EQ(children[0], 3);
  EXPECT_EQ(children[1], 2);
  EXPECT_EQ(W_JSON_Node_GetParentID(3), 1);
  EXPECT_EQ(JsonSlot(1).parent, -1);
  EXPECT_EQ(Compact(h), "[null,null]");
  // The next node grows the arrays again.
  EXPECT_EQ(W_JSON_Node_Create(kJsonNull, 0, u"", u""), 4);
  // Capacity 3 grows by 500 to 503.
  EXPECT_EQ(JsonNodeCapacity(), 503);

  W_JSON_FreeAllHandles();
  W_JSON_Node_Free(4);
  W_JSON_SetError("X", "T", 5);
  // With no node left, compaction returns to the starting capacity of 5000 and clears the error
  // set just before.
  ASSERT_EQ(W_JSON_Compact(), 0);
  EXPECT_EQ(W_JSON_GetNodeCount(), 0);
  EXPECT_EQ(JsonNodeCapacity(), 5000);
  EXPECT_EQ(W_JSON_GetLastError(), 0);
}

}  // namespace
