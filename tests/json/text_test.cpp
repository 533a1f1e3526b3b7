// The store's texts (in place up to seven units, else one block) and the
// slabs that parsed texts and runs are cut from.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <utility>

#include "json/json.h"
#include "json/slabs_internal.h"
#include "json/store_internal.h"
#include "json/text_internal.h"
#include "json_test_util.h"

namespace {

std::u16string Units(std::size_t n) {
  std::u16string s;
  for (std::size_t i = 0; i < n; ++i) s.push_back(static_cast<char16_t>(u'a' + i % 26));
  return s;
}

// Around the in-place limit, a slab piece and a heap block: assigning (also
// from the text itself), copying, moving and cutting a prepared text short.
TEST(JsonTextTest, KeepsItsUnitsWhereverTheyLive) {
  for (std::size_t n : {0u, 1u, 7u, 8u, 300u, 2048u, 2049u, 5000u}) {
    SCOPED_TRACE(n);
    const std::u16string want = Units(n);
    JsonText t;
    t.assign(want);
    EXPECT_EQ(t.view(), want);
    t.assign(t.view());
    EXPECT_EQ(t.view(), want);
    t.assign(t.view().substr(n / 2));
    EXPECT_EQ(t.view(), std::u16string_view(want).substr(n / 2));
    t.assign(want);

    JsonText copy(t);
    EXPECT_TRUE(copy == t);
    JsonText moved(std::move(copy));
    EXPECT_EQ(moved.view(), want);
    EXPECT_TRUE(copy.empty());
    copy = std::move(moved);
    EXPECT_EQ(copy.str(), want);

    JsonText prepared;
    char16_t* room = prepared.Prepare(n + 4);
    ASSERT_NE(room, nullptr);
    std::copy(want.begin(), want.end(), room);
    prepared.Shrink(n);
    EXPECT_EQ(prepared.view(), want);
    prepared.clear();
    EXPECT_EQ(prepared.size(), 0u);
  }
}

// A parsed value moved into another document keeps its texts and run after
// the document it came from is freed on another thread; every slab goes
// back once its last piece does (the leak checker sees any that does not).
TEST(JsonTextTest, ParsedPiecesOutliveTheirDocument) {
  W_JSON_Initialize();
  const std::string long_text(40, 'x');
  std::int32_t keep = W_JSON_Node_Create(kJsonObject, -1, u"", u"");
  std::int32_t moved = 0;
  std::thread([&] {
    std::string text = "[";
    for (int i = 0; i < 3000; ++i) text += (i ? ",{\"k\":\"" : "{\"k\":\"") + long_text + std::to_string(i) + "\",\"z\":[1,2]}";
    std::int32_t h = W_JSON_ParseUtf8(text + "]");
    ASSERT_NE(h, 0) << ErrText();
    std::vector<std::int32_t> ids;
    W_JSON_Node_GetChildIDs(W_JSON_Node_GetRootNode(h), ids);
    moved = ids[1234];
    W_JSON_Node_RemoveChild(W_JSON_Node_GetRootNode(h), moved);
    W_JSON_Node_AddChild(keep, moved, u"m");
    W_JSON_FreeHandle(h);
  }).join();
  std::int32_t doc = INT_AllocateDocument(keep);
  EXPECT_EQ(Compact(doc), "{\"m\":{\"k\":\"" + long_text + "1234\",\"z\":[1,2]}}");
  // Growing the moved run takes it to the heap.
  std::int32_t z = JSON_ObjTree_FindNodeID(JSON_ObjTree_GetHandle(moved), u"z");
  for (int i = 0; i < 3; ++i) W_JSON_Node_AddChild(z, W_JSON_Node_Create(kJsonNumber, z, u"", u"3"), u"");
  EXPECT_EQ(Compact(doc), "{\"m\":{\"k\":\"" + long_text + "1234\",\"z\":[1,2,3,3,3]}}");
  W_JSON_FreeHandle(doc);
  EXPECT_EQ(JsonLiveCount(), 0);
}

// A large document's slabs go back to the pool when it is freed, which
// keeps no more than its bound; the next document takes them from there.
TEST(JsonTextTest, EmptySlabsArePooledUpToTheBound) {
  W_JSON_Initialize();
  // 300,000 texts of 40 units: 24 MB of pieces, some 370 slabs.
  std::string text = "[";
  const std::string item = "\"" + std::string(40, 'y') + "\"";
  for (int i = 0; i < 300000; ++i) (text += i ? "," : "") += item;
  text += "]";
  std::int32_t h = W_JSON_ParseUtf8(text);
  ASSERT_NE(h, 0) << ErrText();
  W_JSON_FreeHandle(h);
  EXPECT_EQ(JsonSlabsPooled(), kJsonSlabsPooled);
  h = W_JSON_ParseUtf8(text);
  ASSERT_NE(h, 0);
  EXPECT_EQ(JsonSlabsPooled(), 0u);
  W_JSON_FreeHandle(h);
  EXPECT_EQ(JsonSlabsPooled(), kJsonSlabsPooled);
}

}  // namespace
