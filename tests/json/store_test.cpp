#include <gtest/gtest.h>
#include <re2/re2.h>

#include <algorithm>
#include <cstdio>
#include <future>
#include <map>
#include <random>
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

// A released document's ids come back depth first, the last released (its
// root) reused first on the releasing thread; those past the thread's cache
// reach the shared list when the call ends, for other threads to reuse.
TEST_F(StoreTest, ReleasedDocumentIdsComeBackInOrderAndReachOtherThreads) {
  EXPECT_EQ(W_JSON_Node_Create(kJsonNull, 0, u"", u""), 1);  // stays live: no restart
  std::string text = "[";
  for (int k = 0; k < 1000; ++k) text += k ? ",[0,1]" : "[0,1]";
  std::int32_t h = Parse(text + "]");  // root 2; pair k at 3 + 3k, its elements after it
  ASSERT_EQ(W_JSON_GetNodeCount(), 3002);
  W_JSON_FreeHandle(h);
  EXPECT_EQ(JsonLiveCount(), 1);
  EXPECT_EQ(JsonFreedCount(), 3001);
  std::int32_t other = 0;
  std::thread([&] { other = W_JSON_Node_Create(kJsonNull, 0, u"", u""); }).join();
  EXPECT_GE(other, 2);
  EXPECT_LE(other, 3002);
  for (std::int32_t id : {2, 3000, 3002, 3001, 2997}) EXPECT_EQ(W_JSON_Node_Create(kJsonNull, 0, u"", u""), id);
  EXPECT_EQ(W_JSON_GetNodeCount(), 3002);
}

TEST_F(StoreTest, GrowthKeepsEarlierNodes) {
  EXPECT_EQ(JsonNodeCapacity(), 5000);
  for (int i = 1; i <= 5000; ++i) W_JSON_Node_Create(kJsonString, 0, u"k", U16(std::to_string(i)));
  EXPECT_EQ(JsonNodeCapacity(), 5000);
  EXPECT_EQ(W_JSON_Node_Create(kJsonString, 0, u"k", u"5001"), 5001);
  EXPECT_EQ(JsonNodeCapacity(), 5500);
  // On across the first chunk of slots: the nodes before stay where they are.
  const int chunk = JsonSlotChunks::kSize;
  for (int i = 5002; i <= chunk + 2; ++i) W_JSON_Node_Create(kJsonString, 0, u"k", U16(std::to_string(i)));
  for (int i : {1, 777, 4096, 4097, 5000, 5001, chunk - 1, chunk, chunk + 1, chunk + 2})
    EXPECT_EQ(U8(W_JSON_Node_GetValue(i)), std::to_string(i));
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
  EXPECT_TRUE(RE2::FullMatch(m, R"(\[\d\d-\d\d-\d{4} \d\d:\d\d:\d\d\] \[JSON:X\] Error \(5\): T)")) << m;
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

// Members arrive in every order, in small Objects (filed in place) and large
// ones (filed on the first read); a later member under a key replaces the
// earlier one, whose subtree goes.
TEST_F(StoreTest, ObjectsKeepMembersInKeyOrderWhateverOrderTheyCome) {
  for (int n : {6, 40, 3000}) {
    for (const char* order : {"ascending", "descending", "shuffled"}) {
      SCOPED_TRACE(std::to_string(n) + " " + order);
      W_JSON_Initialize();
      std::vector<int> idx(n);
      for (int i = 0; i < n; ++i) idx[i] = i;
      if (order[0] == 'd') std::reverse(idx.begin(), idx.end());
      if (order[0] == 's') std::shuffle(idx.begin(), idx.end(), std::mt19937(7));
      auto key = [](int i) {
        char k[16];
        std::snprintf(k, sizeof k, "k%05d", i);
        return std::string(k);
      };
      std::string text = "{";
      std::map<std::string, std::string> want;
      for (int i : idx) {
        text += "\"" + key(i) + "\":[" + std::to_string(i) + "],";
        want[key(i)] = "[" + std::to_string(i) + "]";
      }
      // The member first given goes again, last: the second one stays.
      text += "\"" + key(idx[0]) + "\":\"again\"}";
      want[key(idx[0])] = "\"again\"";
      std::int32_t h = Parse(text);
      ASSERT_NE(h, 0) << ErrText();
      std::string expect = "{";
      for (const auto& [k, v] : want) expect += (expect.size() > 1 ? ",\"" : "\"") + k + "\":" + v;
      expect += "}";
      EXPECT_EQ(Compact(h), expect);
      std::int32_t root = W_JSON_Node_GetRootNode(h);
      EXPECT_EQ(W_JSON_Node_GetChildCount(root), n);
      EXPECT_EQ(JsonLiveCount(), 1 + 2 * n - 1);  // the replaced Array and its element went
      std::uint32_t tree = JSON_ObjTree_GetHandle(root);
      for (int i : {0, n / 2, n - 1}) {
        std::int32_t m = JSON_ObjTree_FindNodeID(tree, U16(key(i)));
        ASSERT_NE(m, 0) << key(i);
        EXPECT_EQ(U8(W_JSON_Node_GetKey(m)), key(i));
      }
      EXPECT_EQ(JSON_ObjTree_FindNodeID(tree, u"k"), 0);
      // The entries walk the members in key order.
      std::string walked;
      for (std::uint32_t e = JSON_ObjTree_GetFirst(tree); e; e = JSON_ObjTree_GetNext(e))
        walked += U8(JSON_ObjTree_GetKey(e)) + ",";
      std::string keys;
      for (const auto& kv : want) keys += kv.first + ",";
      EXPECT_EQ(walked, keys);
      W_JSON_FreeHandle(h);
      EXPECT_EQ(JsonLiveCount(), 0);
    }
  }
}

// Parsed members are ordered by the first units of their keys first: keys
// that only differ later, hold U+0000, end where another goes on, or lie
// above the surrogates must still come out in binary order, with the last
// of several members under one key kept and the others released.
TEST_F(StoreTest, ParsedMembersFollowBinaryKeyOrderOnEveryKind) {
  const std::u16string tricky[] = {
      u"a",      std::u16string(u"a\0", 2), std::u16string(u"a\0\0", 3), std::u16string(u"a\0b", 3),
      u"ab",     u"abc",  u"abcd", u"abcdX", u"abcde", u"abcdeY", std::u16string(u"\0", 1),
      std::u16string(u"\0a", 2), u"\uFFFF", u"\U0001F600", u"\uE000", u"zzzz", u"zzzzz",
      u"kkkkkkkkkkkk1", u"kkkkkkkkkkkk2", u"kkkkkkkkkkkk", u"\u00A0x", u"B", u"a\tb", u"a\tba"};
  // Letters as they are and a tab as \t (so that a key is unescaped where
  // it was read), the rest as \u escapes.
  auto escaped = [](std::u16string_view key) {
    std::string out;
    for (char16_t c : key) {
      if ((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9')) {
        out += static_cast<char>(c);
        continue;
      }
      if (c == u'\t') {
        out += "\\t";
        continue;
      }
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\u%04X", static_cast<unsigned>(c));
      out += hex;
    }
    return out;
  };
  for (int pad : {0, 40}) {
    std::vector<std::u16string> keys(std::begin(tricky), std::end(tricky));
    for (int i = 0; i < pad; ++i) keys.push_back(u"p" + U16(std::to_string(i)));
    // Some keys come two or three times.
    for (int i : {0, 1, 5, 10, 13, 17, 19}) keys.push_back(keys[i]);
    keys.push_back(keys[1]);
    for (unsigned seed : {1u, 2u, 3u}) {
      SCOPED_TRACE(std::to_string(pad) + " " + std::to_string(seed));
      std::shuffle(keys.begin(), keys.end(), std::mt19937(seed));
      std::string text = "{";
      std::map<std::u16string, int> want;  // binary order, the last value under a key
      for (std::size_t i = 0; i < keys.size(); ++i) {
        text += (i ? ",\"" : "\"") + escaped(keys[i]) + "\":[" + std::to_string(i) + "]";
        want[keys[i]] = static_cast<int>(i);
      }
      text += "}";
      for (bool utf8 : {false, true}) {
        W_JSON_Initialize();
        std::int32_t h = utf8 ? W_JSON_ParseUtf8(text) : Parse(text);
        ASSERT_NE(h, 0) << ErrText();
        EXPECT_EQ(JsonLiveCount(), 1 + 2 * static_cast<std::int64_t>(want.size()));
        std::uint32_t tree = JSON_ObjTree_GetHandle(W_JSON_Node_GetRootNode(h));
        auto it = want.begin();
        for (std::uint32_t e = JSON_ObjTree_GetFirst(tree); e; e = JSON_ObjTree_GetNext(e), ++it) {
          ASSERT_NE(it, want.end());
          EXPECT_EQ(JSON_ObjTree_GetKey(e), it->first);
          std::int32_t element = W_JSON_Node_GetChildByIndex(JSON_ObjTree_GetValue(e), 1);
          EXPECT_EQ(U8(W_JSON_Node_GetValue(element)), std::to_string(it->second));
        }
        EXPECT_EQ(it, want.end());
        W_JSON_FreeHandle(h);
      }
    }
  }
}

// Objects in an Array, many of one shape: an order found for one shape
// serves only Objects whose keys have the same first units in the same
// places, and those that differ later, repeat or come in another order
// are filed for themselves.
TEST_F(StoreTest, ObjectsOfOneShapeFileAlike) {
  const std::vector<std::vector<std::string>> shapes = {
      {"id", "name", "score", "active", "note", "tags", "pos"},
      {"label", "x", "y"},
      {"zzzzB", "aaaaA"},
      {"zzzzA", "aaaaB"},      // the prefixes of the one before, other keys
      {"kkkkB", "kkkkA", "kkkkC"},  // one prefix for all
      {"kkkkC", "kkkkA", "kkkkB"},
      {"zzzzA", "zzzzA"},      // one key twice
      {"x", "label", "y"},     // the keys of another shape in another order
      {"b", "a", "d", "c", "f", "e", "h", "g", "j", "i", "l", "k", "n", "m", "p", "o", "r", "q"},
      {"s1", "s0", "s3", "s2", "s5", "s4"},
  };
  std::string text = "[";
  std::vector<std::map<std::string, int>> want;
  std::mt19937 rng(11);
  for (int i = 0; i < 200; ++i) {
    const std::vector<std::string>& keys = shapes[rng() % shapes.size()];
    text += i ? ",{" : "{";
    want.emplace_back();
    for (std::size_t k = 0; k < keys.size(); ++k) {
      text += (k ? ",\"" : "\"") + keys[k] + "\":" + std::to_string(i * 100 + static_cast<int>(k));
      want.back()[keys[k]] = i * 100 + static_cast<int>(k);
    }
    text += "}";
  }
  text += "]";
  std::int32_t h = W_JSON_ParseUtf8(text);
  ASSERT_NE(h, 0) << ErrText();
  std::string expect = "[";
  for (const auto& object : want) {
    expect += expect.size() > 1 ? ",{" : "{";
    bool first = true;
    for (const auto& [k, v] : object) {
      expect += (first ? "\"" : ",\"") + k + "\":" + std::to_string(v);
      first = false;
    }
    expect += "}";
  }
  expect += "]";
  EXPECT_EQ(Compact(h), expect);
  W_JSON_FreeHandle(h);
}

// A member released without leaving its Object stays in the run as a stale
// id; lookups and additions around it still find their place.
TEST_F(StoreTest, StaleMembersDoNotHideTheOthers) {
  std::int32_t h = Parse(R"({"a":1,"b":2,"c":3,"d":4,"e":5})");
  std::int32_t root = W_JSON_Node_GetRootNode(h);
  std::uint32_t tree = JSON_ObjTree_GetHandle(root);
  W_JSON_Node_Free(JSON_ObjTree_FindNodeID(tree, u"c"));
  for (const char16_t* k : {u"a", u"b", u"d", u"e"}) EXPECT_NE(JSON_ObjTree_FindNodeID(tree, k), 0);
  EXPECT_EQ(JSON_ObjTree_FindNodeID(tree, u"c"), 0);
  for (const char16_t* k : {u"cc", u"0", u"z"})
    W_JSON_Node_AddChild(root, W_JSON_Node_Create(kJsonNull, root, u"", u""), k);
  EXPECT_EQ(Compact(h), R"({"0":null,"a":1,"b":2,"cc":null,"d":4,"e":5,"z":null})");
  EXPECT_NE(JSON_ObjTree_FindNodeID(tree, u"cc"), 0);
}

// A thread's cached ids go back when it ends; a restart of the ids voids the
// caches of threads that are not inside the library, so no id is handed out
// twice.
TEST_F(StoreTest, IdCachesOfOtherThreadsFollowTheStore) {
  std::thread([] {
    for (int i = 0; i < 5; ++i) W_JSON_Node_Free(W_JSON_Node_Create(kJsonNull, 0, u"", u""));
  }).join();
  EXPECT_EQ(JsonFreedCount(), 1);  // the one id the thread reused and released again

  W_JSON_Initialize();
  std::promise<void> restarted;
  std::promise<std::int32_t> cached;
  std::int32_t late = 0;
  std::thread t([&] {
    std::int32_t ids[5];
    for (std::int32_t& id : ids) id = W_JSON_Node_Create(kJsonNull, 0, u"", u"");
    for (std::int32_t id : ids) W_JSON_Node_Free(id);
    cached.set_value(ids[0]);
    restarted.get_future().wait();
    late = W_JSON_Node_Create(kJsonString, 0, u"", u"late");
  });
  cached.get_future().wait();
  std::string big = "[";
  for (int i = 0; i < 1500; ++i) big += i ? ",1" : "1";
  W_JSON_FreeHandle(Parse(big + "]"));
  ASSERT_EQ(W_JSON_GetNodeCount(), 0);  // ids started again
  std::int32_t mine = W_JSON_Node_Create(kJsonString, 0, u"", u"mine");
  EXPECT_EQ(mine, 1);
  restarted.set_value();
  t.join();
  EXPECT_EQ(late, 2);
  EXPECT_EQ(W_JSON_Node_GetValue(mine), u"mine");
  EXPECT_EQ(W_JSON_Node_GetValue(late), u"late");
}

// A large document once left every slot it used for the life of the process:
// the store restarts only when no node lives, and a server always holds one
// document or another. The slots beyond the 64 kept chunks now go once no
// live node stands above them; nothing is renumbered, and a thread's cached
// ids from before are never handed out.
TEST_F(StoreTest, SlotsBeyondTheKeptChunksGoOnceNoLiveNodeStandsAboveThem) {
  const std::int32_t kept = 64 * JsonSlotChunks::kSize - 1;
  const std::int32_t held = W_JSON_Node_Create(kJsonString, 0, u"", u"held");
  std::string text = "[0";
  for (std::int32_t i = 0; i < kept + 100000; ++i) text += ",0";
  const std::int32_t doc = Parse(text + "]");
  const std::int32_t high = W_JSON_Node_Create(kJsonString, 0, u"", u"high");
  W_JSON_FreeHandle(doc);
  std::promise<void> cached, given_back;
  std::int32_t late = 0;
  std::thread other([&] {
    W_JSON_Node_Free(W_JSON_Node_Create(kJsonNull, 0, u"", u""));
    cached.set_value();
    given_back.get_future().wait();
    late = W_JSON_Node_Create(kJsonString, 0, u"", u"late");
  });
  cached.get_future().wait();
  // A live node above keeps every slot below it.
  W_JSON_ReleaseStoreMemory();
  EXPECT_GE(JsonNodeCapacity(), high);
  EXPECT_EQ(W_JSON_Node_GetValue(high), u"high");
  W_JSON_Node_Free(high);
  W_JSON_ReleaseStoreMemory();
  EXPECT_EQ(JsonNodeCapacity(), kept);
  EXPECT_EQ(W_JSON_GetNodeCount(), held);
  EXPECT_EQ(W_JSON_Node_GetValue(held), u"held");
  given_back.set_value();
  other.join();
  EXPECT_EQ(late, held + 1);
  EXPECT_EQ(W_JSON_Node_GetValue(late), u"late");
  EXPECT_EQ(W_JSON_Node_Create(kJsonNull, 0, u"", u""), held + 2);
  EXPECT_EQ(JsonLiveCount(), 3);
}

// A release of a large document widens the thread's id cache to hold every
// id at once; between calls it goes back to its usual size.
TEST_F(StoreTest, AThreadsIdCacheShrinksBetweenCalls) {
  W_JSON_Node_Create(kJsonNull, 0, u"", u"");  // stays live: no restart
  std::string text = "[0";
  for (int i = 0; i < 100000; ++i) text += ",0";
  W_JSON_FreeHandle(Parse(text + "]"));
  EXPECT_GE(t_json_ids.cap, 100000u);
  W_JSON_ReleaseThreadMemory();
  EXPECT_LE(t_json_ids.cap, 4096u);
  EXPECT_GE(JsonFreedCount(), 100001);  // the ids still wait for reuse
}

}  // namespace
