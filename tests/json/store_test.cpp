#include <gtest/gtest.h>
#include <regex>
#include <thread>
#include <vector>

#include "json/json.h"
#include "json/store_internal.h"
#include "json_test_util.h"

namespace {

class StoreTest : public ::testing::Test {
 protected:
  void SetUp() override { W_JSON_Initialize(); }
  static std::int32_t NewObject() { return W_JSON_Node_Create(kJsonObject, -1, u"", u""); }
};

TEST_F(StoreTest, IdsAreHandedOutInOrderAndReusedLastReleasedFirst) {
  EXPECT_EQ(W_JSON_Node_Create(kJsonNull, 0, u"", u""), 1);
  EXPECT_EQ(W_JSON_Node_Create(kJsonNull, 0, u"", u""), 2);
  EXPECT_EQ(W_JSON_Node_Create(kJsonNull, 0, u"", u""), 3);
  W_JSON_Node_Free(2);
  W_JSON_Node_Free(3);
  EXPECT_EQ(W_JSON_Node_Create(kJsonNull, 0, u"", u""), 3);
  EXPECT_EQ(W_JSON_Node_Create(kJsonNull, 0, u"", u""), 2);
  EXPECT_EQ(W_JSON_Node_Create(kJsonNull, 0, u"", u""), 4);
  W_JSON_Node_Free(99);  // out of range: ignored
  W_JSON_Node_Free(2);
  W_JSON_Node_Free(2);  // already free: ignored
  EXPECT_EQ(JsonFreedCount(), 1);
}

TEST_F(StoreTest, GrowthKeepsEarlierNodes) {
  EXPECT_EQ(JsonNodeCapacity(), 5000);
  for (int i = 1; i <= 5000; ++i) W_JSON_Node_Create(kJsonString, 0, u"k", U16(std::to_string(i)));
  EXPECT_EQ(JsonNodeCapacity(), 5000);
  EXPECT_EQ(W_JSON_Node_Create(kJsonString, 0, u"k", u"5001"), 5001);
  EXPECT_EQ(JsonNodeCapacity(), 5500);
  for (int i : {1, 777, 4096, 4097, 5000}) EXPECT_EQ(U8(W_JSON_Node_GetValue(i)), std::to_string(i));
}

TEST_F(StoreTest, AttachingToObjectsTrimsAndReplacesKeys) {
  std::int32_t obj = NewObject();
  std::int32_t a = W_JSON_Node_Create(kJsonArray, obj, u"", u"");
  std::int32_t inner = W_JSON_Node_Create(kJsonNull, a, u"", u"");
  W_JSON_Node_AddChild(a, inner, u"");
  W_JSON_Node_AddChild(obj, a, u"  a  ");
  EXPECT_EQ(W_JSON_GetLastError(), 0);
  EXPECT_EQ(W_JSON_Node_GetKey(a), u"a");
  EXPECT_EQ(W_JSON_Node_GetParentID(a), obj);
  EXPECT_EQ(W_JSON_Node_GetParentID(inner), a);
  EXPECT_EQ(JSON_ObjTree_FindNodeID(JSON_ObjTree_GetHandle(obj), u"a"), a);

  // A second child under the same key replaces the first, whose subtree goes.
  std::int32_t b = W_JSON_Node_Create(kJsonNumber, obj, u"", u"1");
  W_JSON_Node_AddChild(obj, b, u"a");
  EXPECT_EQ(W_JSON_Node_GetChildCount(obj), 1);
  EXPECT_EQ(W_JSON_Node_GetType(a), 0);
  EXPECT_EQ(W_JSON_Node_GetType(inner), 0);
  EXPECT_EQ(JsonFreedCount(), 2);

  std::int32_t c = W_JSON_Node_Create(kJsonNull, obj, u"", u"");
  W_JSON_Node_AddChild(obj, c, u"   ");
  EXPECT_EQ(W_JSON_GetLastError(), 1);
  EXPECT_EQ(ErrText(), "Missing key for Object parent  " + std::to_string(obj) + ".");
  EXPECT_EQ(W_JSON_Node_GetChildCount(obj), 1);
}

TEST_F(StoreTest, AttachChecksInOrder) {
  std::int32_t obj = NewObject();
  std::int32_t s = W_JSON_Node_Create(kJsonString, 0, u"", u"x");
  struct Case {
    std::int32_t parent, child;
    std::int32_t code;
    std::string text;
  } cases[] = {
      {0, s, 14, "Invalid parent ID:  0"},
      {s, obj, 5, "Parent node  2 is not Object/Array."},
      {obj, 77, 14, "Invalid child ID:  77"},
      {obj, -1, 14, "Invalid child ID: -1"},
  };
  for (const Case& c : cases) {
    W_JSON_SetError("", "", 0);
    W_JSON_Node_AddChild(c.parent, c.child, u"k");
    EXPECT_EQ(W_JSON_GetLastError(), c.code);
    EXPECT_EQ(ErrText(), c.text);
  }
  std::int32_t gone = W_JSON_Node_Create(kJsonNull, 0, u"", u"");
  W_JSON_Node_Free(gone);
  W_JSON_Node_AddChild(obj, gone, u"k");
  EXPECT_EQ(ErrText(), "Child node ID Freed:  " + std::to_string(gone));
  W_JSON_Node_AddChild(gone, s, u"k");
  EXPECT_EQ(ErrText(), "Parent node ID Freed:  " + std::to_string(gone));
}

TEST_F(StoreTest, ConversionReleasesChildren) {
  std::int32_t h = Parse("{\"a\":[1,2,3]}");
  std::int32_t a = W_JSON_FindNodeByPath(h, u"a");
  std::int32_t first = W_JSON_FindNodeByPath(h, u"a[0]");
  EXPECT_EQ(W_JSON_ConvertNodeToType(a, kJsonNull), 1);
  EXPECT_EQ(W_JSON_Node_GetType(first), 0);
  EXPECT_EQ(Compact(h), "{\"a\":null}");
  EXPECT_EQ(W_JSON_ConvertNodeToType(a, kJsonArray), 1);
  EXPECT_EQ(W_JSON_Node_GetChildCount(a), 0);
  std::vector<std::int32_t> ids;
  EXPECT_EQ(W_JSON_Node_GetChildIDs(a, ids), 0);
  EXPECT_EQ(Compact(h), "{\"a\":[]}");
}

TEST_F(StoreTest, EnsureArrayIndexPads) {
  std::int32_t arr = W_JSON_Node_Create(kJsonArray, -1, u"", u"");
  std::int32_t third = W_JSON_EnsureArrayIndex(arr, 2);
  EXPECT_NE(third, 0);
  std::vector<std::int32_t> ids;
  ASSERT_EQ(W_JSON_Node_GetChildIDs(arr, ids), 3);
  EXPECT_EQ(ids[2], third);
  EXPECT_EQ(W_JSON_Node_GetType(ids[0]), kJsonNull);
  EXPECT_EQ(W_JSON_EnsureArrayIndex(arr, 0), ids[0]);
  EXPECT_EQ(W_JSON_EnsureArrayIndex(arr, -1), 0);
  EXPECT_EQ(W_JSON_GetLastError(), 4);
  EXPECT_EQ(ErrText(), "Negative array index -1 is invalid.");
}

TEST_F(StoreTest, DocumentHandles) {
  std::vector<std::int32_t> h;
  for (int i = 0; i < 7; ++i) h.push_back(Parse("{}"));
  EXPECT_EQ(h[6], 7);
  W_JSON_FreeHandle(7);
  W_JSON_FreeHandle(7);
  EXPECT_EQ(W_JSON_GetLastError(), 1);
  EXPECT_EQ(ErrText(), "Document handle  7 is not currently in use.");
  W_JSON_FreeHandle(4);
  W_JSON_FreeHandle(6);
  EXPECT_EQ(Parse("[]"), 6);
  EXPECT_EQ(Parse("[]"), 4);
  EXPECT_EQ(Parse("[]"), 7);
  EXPECT_EQ(Parse("[]"), 8);
  W_JSON_FreeHandle(100000);
  EXPECT_EQ(ErrText(), "Document handle  100000 is out of valid range.");
  EXPECT_EQ(W_JSON_Node_GetRootNode(3) > 0, true);
  EXPECT_EQ(W_JSON_Node_GetRootNode(-2), 0);
  EXPECT_EQ(ErrText(), "Invalid document handle range: -2. Max handle is  50.");
  W_JSON_FreeAllHandles();
  EXPECT_EQ(W_JSON_GetLastError(), 0);
  EXPECT_EQ(W_JSON_Node_GetRootNode(3), 0);
  EXPECT_EQ(Parse("{}"), 1);
}

// The owner frees its document on every way out of a scope, once, and hands
// it on when moved or released.
TEST_F(StoreTest, DocumentOwnerFreesOnceAndHandsOn) {
  const std::int32_t live = static_cast<std::int32_t>(JsonLiveCount());
  std::int32_t kept = 0;
  {
    JsonDoc a(W_JSON_ParseString(u"[1,2,3]"));
    ASSERT_TRUE(a);
    JsonDoc b(std::move(a));
    EXPECT_FALSE(a);
    JsonDoc c(W_JSON_ParseString(u"{}"));
    c = std::move(b);  // the Object goes, the Array stays with c
    JsonDoc d(W_JSON_ParseString(u"true"));
    kept = d.Release();
  }
  EXPECT_EQ(JsonLiveCount(), live + 1);  // only the released document is left
  EXPECT_TRUE(JsonDocIssued(kept));
  W_JSON_FreeHandle(kept);
  EXPECT_EQ(JsonLiveCount(), live);
}

TEST_F(StoreTest, ErrorMessageFormatAndThreads) {
  W_JSON_SetError("X", "T", 5);
  EXPECT_EQ(W_JSON_GetLastError(), 5);
  std::string m = U8(W_JSON_GetLastErrorMessage());
  EXPECT_TRUE(std::regex_match(m, std::regex(R"(\[\d\d-\d\d-\d{4} \d\d:\d\d:\d\d\] \[JSON:X\] Error \(5\): T)"))) << m;
  std::int32_t other = -1;
  std::thread([&] { other = W_JSON_GetLastError(); }).join();
  EXPECT_EQ(other, 0);
  W_JSON_SetError("X", "T", 0);
  EXPECT_EQ(W_JSON_GetLastError(), 0);
  EXPECT_EQ(W_JSON_GetLastErrorMessage(), u"");
}

TEST_F(StoreTest, FindNodeIdClearsOnlyAPendingNotFound) {
  std::int32_t h = Parse("{\"a\":1}");
  std::uint32_t tree = JSON_ObjTree_GetHandle(W_JSON_Node_GetRootNode(h));
  EXPECT_EQ(JSON_ObjTree_FindNodeID(tree, u"b"), 0);
  EXPECT_EQ(W_JSON_GetLastError(), 2);
  EXPECT_EQ(ErrText(), "Key 'b' not found in the object's tree.");
  EXPECT_NE(JSON_ObjTree_FindNodeID(tree, u"a"), 0);
  EXPECT_EQ(W_JSON_GetLastError(), 0);
  W_JSON_SetError("X", "T", 5);
  EXPECT_NE(JSON_ObjTree_FindNodeID(tree, u"a"), 0);
  EXPECT_EQ(W_JSON_GetLastError(), 5);
}

TEST_F(StoreTest, LastOutputAndClipboardMode) {
  W_JSON_SetLastOutput(u"h\u00E9");
  EXPECT_EQ(W_JSON_GetLastOutput(), u"h\u00E9");
  EXPECT_EQ(W_JSON_GetLastOutputUtf8(), "h\xC3\xA9");
  W_JSON_SetClipboardMode(7);
  EXPECT_EQ(W_JSON_GetClipboardMode(), 1);
  W_JSON_Initialize();
  EXPECT_EQ(W_JSON_GetClipboardMode(), 0);
  EXPECT_EQ(W_JSON_GetLastOutput(), u"");
}

TEST_F(StoreTest, ReleaseOfDeepTreesNeedsNoRecursion) {
  // Built by path, so the parser's depth bound does not apply.
  std::int32_t h = Parse("{}");
  std::u16string path;
  for (int i = 0; i < 20000; ++i) path += i ? u".a" : u"a";
  ASSERT_EQ(W_JSON_ObjectSetNullByPath(h, path), 0) << ErrText();
  EXPECT_EQ(W_JSON_ToString(h, 0, 0).size(), 1 + 20000u * 4 + 19999 + 4 + 20000);
  W_JSON_FreeHandle(h);
  EXPECT_EQ(JsonLiveCount(), 0);
}

TEST_F(StoreTest, EmptyStoreIsResetWhenManyIdsWait) {
  std::int32_t h = Parse("[1,2]");
  ASSERT_NE(h, 0);
  std::string big = "[";
  for (int i = 0; i < 1500; ++i) big += i ? ",1" : "1";
  big += "]";
  std::int32_t h2 = Parse(big);
  ASSERT_NE(h2, 0);
  W_JSON_FreeHandle(h);
  EXPECT_EQ(W_JSON_GetNodeCount(), 1504);
  W_JSON_FreeHandle(h2);
  EXPECT_EQ(W_JSON_GetNodeCount(), 0);
  EXPECT_EQ(JsonFreedCount(), 0);
  EXPECT_EQ(W_JSON_Node_Create(kJsonNull, 0, u"", u""), 1);
}

}  // namespace
