/*
 * Tests the path layer: how dotted, bracketed and slash-led paths split into key and index
 * segments, and the error code and message for each malformed one. It also covers the cached
 * segment list, lookups and typed reads by path on parsed documents with the code each miss
 * leaves, sorted key iteration, word search in array text, and the node-level child, sibling and
 * parent readers.
 */
#include <gtest/gtest.h>
#include <string>

#include "json/json.h"
#include "json/paths_internal.h"
#include "json_test_util.h"

namespace {

using PathsTest = JsonTest;

// Segments as text: "k:a" for a key, "i:3" for an index, joined by blanks.
std::string Segments(std::u16string_view path) {
  JsonPathSegments s;
  // A failure turns into "ERR code message", so one table string pins both the error code and the
  // error text.
  if (!INT_ParseUniversalPath_Parallel(path, s)) return "ERR " + std::to_string(W_JSON_GetLastError()) + " " + ErrText();
  std::string out;
  for (int i = 0; i < s.count; ++i) {
    if (i) out += ' ';
    // Kind 0 is a key read from keys; any other kind is an index read from indices.
    out += s.kinds[i] == 0 ? "k:" + U8(s.keys[i]) : "i:" + std::to_string(s.indices[i]);
  }
  return out;
}

// Bracket numbers are rounded: both 1.5 and 2.5 give index 2, and 1e1 gives 10. Slash paths
// unescape ~1 to a slash and ~01 to "~1", and "/01" stays a key. "/" alone gives zero segments,
// while "." and ".." are errors.
TEST_F(PathsTest, ParseTable) {
  struct Case {
    std::u16string path;
    std::string segments;
  } cases[] = {
      {u"params.arguments.path", "k:params k:arguments k:path"},
      {u"a..b", "k:a k:b"},
      {u".a.b.", "k:a k:b"},
      {u"a[0]b", "k:a i:0 k:b"},
      {u"a[1][2]", "k:a i:1 i:2"},
      {u"[0].name", "i:0 k:name"},
      {u"a]b", "k:a]b"},
      {u"\t", "k:\t"},
      {u"a[1.5]", "k:a i:2"},
      {u"a[2.5]", "k:a i:2"},
      {u"a[-0]", "k:a i:0"},
      {u"a[1e1]", "k:a i:10"},
      {u"a[ 1]", "k:a i:1"},
      {u"/a~1b/0", "k:a/b i:0"},
      {u"/a~01", "k:a~1"},
      {u"/01", "k:01"},
      {u"/a/", "k:a k:"},
      {u"//", "k: k:"},
      {u"/", ""},
      {u"a[-1]", "ERR 4 Negative array index found: '[-1]' in segment: 'a[-1]'"},
      {u"a[x]", "ERR 8 Non-numeric array index found: '[x]' in segment: 'a[x]'"},
      {u"a[]", "ERR 8 Empty array index '[]' encountered in segment: 'a[]'"},
      {u"a[1", "ERR 8 Malformed bracket structure in segment: 'a[1'"},
      {u".", "ERR 8 Internal Error: Zero path segments were generated for a non-root path: '.'."},
      {u"..", "ERR 8 Internal Error: Zero path segments were generated for a non-root path: '..'."},
      {u"   ", "ERR 16 JSON path input cannot be empty or whitespace."},
  };
  for (const Case& c : cases) EXPECT_EQ(Segments(c.path), c.segments) << U8(c.path);
}

TEST_F(PathsTest, CacheServesOnlyItsThreadAndRepeatsErrors) {
  INT_UpdatePathCache(u"a.b[3]");
  JsonPathSegments s;
  // The third segment of "a.b[3]" is the index 3.
  ASSERT_EQ(W_JSON_GetCachedSegments(s), 1);
  EXPECT_EQ(s.count, 3);
  EXPECT_EQ(s.indices[2], 3);
  INT_UpdatePathCache(u"a[x]");
  // After a malformed path the cache reports failure, and caching the same bad path again repeats
  // the same error text.
  EXPECT_EQ(W_JSON_GetCachedSegments(s), 0);
  std::string first = ErrText();
  INT_UpdatePathCache(u"a[x]");
  EXPECT_EQ(ErrText(), first);
  INT_UpdatePathCache(u"/");
  // "/" caches successfully with no segments, which stands for the root.
  EXPECT_EQ(W_JSON_GetCachedSegments(s), 1);
  EXPECT_EQ(s.count, 0);
}

TEST_F(PathsTest, FindByPath) {
  std::int32_t h = Parse("{\"a\":{\"b\":[10,{\"c\":\"x\"},true,null]},\"a/b\":{\"~\":1}}");
  ASSERT_NE(h, 0);
  std::int32_t root = W_JSON_Node_GetRootNode(h);
  // An empty path, a blank path and "/" all resolve to the root node.
  for (const char16_t* p : {u"", u"   ", u"/"}) EXPECT_EQ(W_JSON_FindNodeByPath(h, p), root);
  EXPECT_EQ(U8(W_JSON_GetStringByPath(h, u"a.b[1].c")), "x");
  EXPECT_EQ(U8(W_JSON_GetStringByPath(h, u"/a/b/1/c")), "x");
  // ~1 becomes a slash and ~0 a tilde, so this reaches the member "~" under key "a/b".
  EXPECT_EQ(U8(W_JSON_GetNumberByPath(h, u"/a~1b/~0")), "1");
  EXPECT_EQ(W_JSON_GetBooleanByPath(h, u"a.b[2]"), 1);
  EXPECT_EQ(W_JSON_IsNullByPath(h, u"a.b[3]"), 1);
  EXPECT_EQ(U8(W_JSON_GetValueAsString(h, u"a.b[3]")), "null");
  EXPECT_EQ(W_JSON_GetArraySizeByPath(h, u"a.b"), 4);
  EXPECT_EQ(W_JSON_ArrayGetLength(h, u"a.b"), 4);

  struct Miss {
    std::u16string path;
    std::int32_t code;
    std::string text;
  } misses[] = {
      {u"a.b[4]", 4, "Array index 4 is out of range."},
      {u"a.x", 2, "Key 'x' not found in the object's tree."},
      {u"a.b.c", 5, "Path attempted object key 'c' on a non-object node."},
      {u"a[0]", 5, "Path attempted array index on a non-array node."},
      {u"/a/b/01", 5, "Path attempted object key '01' on a non-object node."},
  };
  // Each miss returns node 0 and sets a distinct code. A missing key gives 2, an out-of-range
  // index 4, and a step of the wrong kind 5. "01" after a slash is a key, so it fails on the
  // array.
  for (const Miss& m : misses) {
    EXPECT_EQ(W_JSON_FindNodeByPath(h, m.path), 0) << U8(m.path);
    EXPECT_EQ(W_JSON_GetLastError(), m.code) << U8(m.path);
    EXPECT_EQ(ErrText(), m.text) << U8(m.path);
  }
  // The typed readers return "0" rather than failing outright; the code tells a missing path (2)
  // from a wrong node type (5).
  EXPECT_EQ(U8(W_JSON_GetNumberByPath(h, u"nope")), "0");
  EXPECT_EQ(W_JSON_GetLastError(), 2);
  EXPECT_EQ(U8(W_JSON_GetNumberByPath(h, u"a.b[1].c")), "0");
  EXPECT_EQ(W_JSON_GetLastError(), 5);
  EXPECT_EQ(ErrText().rfind("Node found at path is not a number (Type:  3, ID: ", 0), 0u) << ErrText();
  EXPECT_EQ(W_JSON_GetValueAsString(h, u"a"), u"");
  EXPECT_EQ(W_JSON_GetLastError(), 5);
  // h + 1 is not an active handle, which gives code 1.
  EXPECT_EQ(W_JSON_FindNodeByPath(h + 1, u"a"), 0);
  EXPECT_EQ(W_JSON_GetLastError(), 1);
}

TEST_F(PathsTest, RootArrayAndKeyIteration) {
  std::int32_t h = Parse("[{\"name\":\"n\",\"b\":1,\"a\":2,\"ab\":3}]");
  EXPECT_EQ(U8(W_JSON_GetStringByPath(h, u"[0].name")), "n");
  EXPECT_EQ(U8(W_JSON_ObjectGetFirstKey(h, u"[0]")), "a");
  std::string keys;
  // Keys come back in sorted order, not in the order they were written. Iteration ends with an
  // empty key.
  for (std::u16string k = W_JSON_ObjectGetFirstKey(h, u"[0]"); !k.empty(); k = W_JSON_ObjectGetNextKey(h, u"[0]", k))
    keys += U8(k) + ",";
  EXPECT_EQ(keys, "a,ab,b,name,");
  // Asking for the key after one that is not present gives an empty key.
  EXPECT_EQ(W_JSON_ObjectGetNextKey(h, u"[0]", u"zz"), u"");
  // A blank path means the root, here an array of one element.
  EXPECT_EQ(W_JSON_ArrayGetLength(h, u"  "), 1);
}

TEST_F(PathsTest, ArrayTextContains) {
  std::int32_t h = Parse("{\"s\":\"[\\\"alpha\\\", \\\"Beta\\\"]\",\"n\":5}");
  const struct {
    const char16_t* path;
    const char* word;
    std::int32_t found;
  } cases[] = {{u"s", "beta", 1}, {u"s", "ALPHA", 1}, {u"s", "gamma", 0},
               {u"n", "5", 1},    {u"x", "5", 0},      {u"s", "", 0}};
  // The word matches without regard to case. A number node matches its own text. A missing path or
  // an empty word gives 0.
  for (const auto& c : cases) EXPECT_EQ(W_JSON_ArrayTextContains(h, c.path, c.word), c.found) << c.word;
}

TEST_F(PathsTest, NodeLevelReaders) {
  std::int32_t h = Parse("{\"o\":{\"k\":1},\"a\":[1,2,3]}");
  std::int32_t o = W_JSON_FindNodeByPath(h, u"o");
  std::int32_t a = W_JSON_FindNodeByPath(h, u"a");
  // The child name is trimmed before lookup, so " k " finds k.
  EXPECT_EQ(W_JSON_Node_FindChildByName(o, u" k "), W_JSON_FindNodeByPath(h, u"o.k"));
  EXPECT_EQ(W_JSON_Node_FindChildByName(o, u"  "), 0);
  EXPECT_EQ(ErrText(), "Child key name cannot be empty.");
  // Child indices start at 1, so index 2 is the node at a[1], and 4 is outside [1.. 3].
  std::int32_t second = W_JSON_Node_GetChildByIndex(a, 2);
  EXPECT_EQ(second, W_JSON_FindNodeByPath(h, u"a[1]"));
  EXPECT_EQ(W_JSON_Node_GetChildByIndex(a, 4), 0);
  EXPECT_EQ(ErrText(), "Target index  4 is out of the valid range [1.. 3] for parent node ID:  " + std::to_string(a));
  EXPECT_EQ(W_JSON_Node_GetNextSibling(second), W_JSON_FindNodeByPath(h, u"a[2]"));
  // The error is cleared first, which shows that reaching the end of an array's children sets no
  // error.
  W_JSON_SetError("", "", 0);
  EXPECT_EQ(W_JSON_Node_GetNextSibling(W_JSON_FindNodeByPath(h, u"a[2]")), 0);
  EXPECT_EQ(W_JSON_GetLastError(), 0);
  // For the only member of an object, the next sibling is 0 with code 5.
  EXPECT_EQ(W_JSON_Node_GetNextSibling(W_JSON_FindNodeByPath(h, u"o.k")), 0);
  EXPECT_EQ(W_JSON_GetLastError(), 5);
  EXPECT_EQ(W_JSON_Node_GetParentID(W_JSON_Node_GetRootNode(h)), 0);
  EXPECT_EQ(W_JSON_Node_GetParentID(a), W_JSON_Node_GetRootNode(h));
}

}  // namespace
