/*
 * Tests reading tool arguments out of a parsed JSON document: dotted paths turned into JSON
 * Pointers, extraction of booleans, 32-bit integers, strings and doubles with their coercion,
 * defaults and error codes, a batch read of a path and a line range, and node getters with their
 * error texts. The fixture initialises the JSON layer and parses one document whose arguments
 * object holds a value of each kind under a short key. Each extractor is handed a dotted path
 * below params.arguments and reports through a value and an error out-parameter. The cases start
 * those out-values at -7 so that every row shows what was written.
 */
#include <gtest/gtest.h>

#include <string>

#include "json/json.h"
#include "json_test_util.h"

namespace {

class ArgsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    W_JSON_Initialize();
    doc_ = Parse(
        "{\"params\":{\"arguments\":{\"t\":\" true \",\"yes\":\"yes\",\"f\":false,\"n04\":0.4,\"z\":null,"
        "\"s12\":\"12abc\",\"e3\":\"1e3\",\"big\":\"99999999999\",\"hex\":\"&H1F\",\"oct\":\"&O17\",\"qoct\":\"&Q17\","
        "\"bin\":\"&B101\",\"mix\":[3,\"x\",4],\"huge\":[2147483647,2147483647],\"zero\":0,"
        "\"q\":\" \\\"abc\\\" \",\"arr\":[\"a\",null,2],\"join\":[\"a\",\"\",2,null,true],\"empty\":\"\","
        "\"obj\":{\"k\":[1]},\"esc\":\"a\\\\tb\",\"d\":\"2.5\",\"dn\":2.5,\"abc\":\"abc\",\"7\":1}}}");
    // A handle of 0 means the parse failed, and the tests also pass 0 on purpose as an invalid
    // document.
    ASSERT_NE(doc_, 0);
  }
  std::int32_t doc_ = 0;
};

TEST_F(ArgsTest, PathToPointer) {
  struct Case {
    const char* path;
    std::u16string pointer;
  } cases[] = {
      {"params.arguments.path", u"/params/arguments/path"},
      {"a[0].b", u"/a/0/b"},
      {"a..b", u"/a/b"},
      {"x/y~z", u"/x~1y~0z"},
      {"...", u""},
      {"a[01]", u""},
      {"a[-1]", u""},
      {"a[+1]", u""},
      {"a[1e2]", u""},
      {"a[x]", u""},
      {"a[1.5]", u"/a/1.5"},
      {"a[ 12 ]", u"/a/12"},
      {"a[1", u""},
      {"  a . b  ", u"/a/b"},
  };
  // Empty segments are skipped, "/" and "~" are written as "~1" and "~0", and blanks around
  // segments and indexes are trimmed. An index with a leading zero, a sign, an exponent, a letter
  // or no closing bracket gives an empty pointer; "1.5" is kept as a plain segment.
  for (const Case& c : cases) EXPECT_EQ(U8(JSON_PathToPointer(c.path)), U8(c.pointer)) << c.path;
}

TEST_F(ArgsTest, Booleans) {
  struct Case {
    const char* arg;
    std::int32_t required, coerce, strict, deflt;
    std::int32_t ok, value, error;
  } cases[] = {
      {"t", 0, 1, 0, 0, 1, 1, 0},   {"t", 0, 1, 1, 5, 0, 1, 4},  {"t", 0, 0, 0, 0, 0, 0, 4},
      {"yes", 0, 1, 0, 0, 0, 0, 4}, {"n04", 0, 1, 0, 0, 1, 1, 0}, {"n04", 0, 0, 0, 0, 0, 0, 4},
      {"z", 0, 1, 0, 0, 1, 0, 0},   {"z", 1, 1, 0, 0, 0, 0, 1},  {"missing", 0, 1, 0, 5, 0, 1, 1},
      {"obj", 0, 1, 0, 0, 0, 0, 4},
      // A required flag given as false is a value, not a missing argument.
      {"f", 1, 0, 1, 0, 1, 0, 0},
  };
  for (const Case& c : cases) {
    std::int32_t value = -7, error = -7;
    std::string path = std::string("params.arguments.") + c.arg;
    // With coerce, " true " and the number 0.4 become 1, while "yes" and an object fail. When
    // extraction fails the value is the default as 0 or 1, so a default of 5 comes back as 1.
    EXPECT_EQ(JSON_ExtractBoolean(doc_, path, value, 0, c.required, c.coerce, c.strict, c.deflt, error), c.ok) << c.arg;
    EXPECT_EQ(value, c.value) << c.arg;
    EXPECT_EQ(error, c.error) << c.arg;
  }
  std::int32_t value, error;
  EXPECT_EQ(JSON_ExtractBoolean(0, "params.arguments.t", value, 0, 0, 1, 0, 0, error), 0);
  EXPECT_EQ(error, 1);
  // An invalid path reports error 1 like a missing document.
  EXPECT_EQ(JSON_ExtractBoolean(doc_, "params.arguments[01]", value, 0, 0, 1, 0, 0, error), 0);
  EXPECT_EQ(error, 1);
}

TEST_F(ArgsTest, Longs) {
  struct Case {
    const char* arg;
    std::int32_t min, max, flatten, sum, coerce;
    std::int32_t ok, value, error;
  } cases[] = {
      {"s12", 0, 0, 0, 0, 1, 1, 12, 0},
      {"s12", 0, 0, 0, 0, 0, 0, -5, 4},
      {"e3", 0, 0, 0, 0, 1, 1, 1000, 0},
      {"big", 0, 0, 0, 0, 1, 1, 2147483647, 0},
      {"hex", 0, 0, 0, 0, 1, 1, 31, 0},
      {"oct", 0, 0, 0, 0, 1, 1, 15, 0},
      {"qoct", 0, 0, 0, 0, 1, 1, 15, 0},
      {"bin", 0, 0, 0, 0, 1, 1, 5, 0},
      {"mix", 0, 0, 1, 0, 1, 1, 3, 0},
      {"mix", 0, 0, 1, 1, 1, 1, 7, 0},
      {"mix", 0, 0, 0, 0, 1, 0, -5, 5},
      // The sum saturates instead of wrapping.
      {"huge", 0, 0, 1, 1, 1, 1, 2147483647, 0},
      {"zero", 1, 10, 0, 0, 1, 1, 1, 0},
      {"dn", 0, 2, 0, 0, 1, 1, 2, 0},
      {"f", 0, 0, 0, 0, 1, 1, 0, 0},
      {"z", 0, 0, 0, 0, 1, 1, 0, 0},
      {"obj", 0, 0, 0, 0, 1, 0, -5, 4},
      {"missing", 0, 0, 0, 0, 1, 0, -5, 1},
      {"7", 0, 0, 0, 0, 1, 0, -5, 1},
  };
  for (const Case& c : cases) {
    std::int32_t value = -7, error = -7;
    std::string path = std::string("params.arguments.") + c.arg;
    // With coerce, "12abc" reads 12, "1e3" reads 1000 and "99999999999" saturates at 2147483647.
    // Flatten takes the first number of "mix", 3; flatten with sum adds 3 and 4; an array without
    // flatten fails with error 5 and the default -5.
    EXPECT_EQ(JSON_ExtractLong(doc_, path, value, 0, c.min, c.max, 0, c.flatten, c.sum, c.coerce, -5, error), c.ok)
        << c.arg;
    EXPECT_EQ(value, c.value) << c.arg;
    EXPECT_EQ(error, c.error) << c.arg;
  }
  std::int32_t v = 5, clamped = -1, e = -1;
  // With the fifth argument 0, error 6 is reported and v stays 5.
  JSON_ValidateAndLog(v, "p", 10, 0, 0, 0, &clamped, e);
  EXPECT_EQ(e, 6);
  EXPECT_EQ(v, 5);
  // With the fifth argument 1, v becomes 10, clamped is set to 1 and no error is reported.
  JSON_ValidateAndLog(v, "p", 10, 0, 1, 0, &clamped, e);
  EXPECT_EQ(e, 0);
  EXPECT_EQ(v, 10);
  EXPECT_EQ(clamped, 1);
  // A blank name still gives error 6 even with the fifth argument set.
  JSON_ValidateAndLog(v, "  ", 0, 0, 1, 0, &clamped, e);
  EXPECT_EQ(e, 6);
}

TEST_F(ArgsTest, Strings) {
  struct Case {
    const char* arg;
    std::int32_t required, flat_array, flat_object, unescape, trim;
    const char* sep;
    std::int32_t ok, error;
    const char* out;
  } cases[] = {
      {"q", 0, 0, 0, 0, 1, "", 1, 0, "abc"},
      {"q", 0, 0, 0, 0, 0, "", 1, 0, " \"abc\" "},
      {"arr", 0, 1, 0, 0, 1, "", 1, 0, "a,2"},
      {"join", 0, 1, 0, 0, 1, ",", 1, 0, "a,2,true"},
      {"join", 0, 1, 0, 0, 1, " | ", 1, 0, "a | 2 | true"},
      {"arr", 0, 0, 0, 0, 1, "", 0, 4, ""},
      {"obj", 0, 0, 1, 0, 1, "", 1, 0, "{\"k\":[1]}"},
      {"obj", 0, 0, 0, 0, 1, "", 0, 4, ""},
      {"empty", 1, 0, 0, 0, 1, "", 0, 1, ""},
      {"empty", 0, 0, 0, 0, 1, "", 1, 0, ""},
      {"esc", 0, 0, 0, 1, 1, "", 1, 0, "a\tb"},
      {"esc", 0, 0, 0, 0, 1, "", 1, 0, "a\\tb"},
      {"dn", 0, 0, 0, 0, 1, "", 1, 0, "2.5"},
      {"f", 0, 0, 0, 0, 1, "", 1, 0, "false"},
      {"z", 0, 0, 0, 0, 1, "", 1, 0, ""},
      {"missing", 0, 0, 0, 0, 1, "", 0, 1, ""},
  };
  for (const Case& c : cases) {
    // Starts at "junk" so the rows show that a failure leaves out empty.
    std::string out = "junk";
    std::int32_t error = -7;
    std::string path = std::string("params.arguments.") + c.arg;
    EXPECT_EQ(JSON_ExtractString(doc_, path, out, 3, c.required, c.flat_array, c.flat_object, c.unescape, c.trim, c.sep,
                                 error),
              c.ok)
        << c.arg;
    EXPECT_EQ(error, c.error) << c.arg;
    EXPECT_EQ(out, c.out) << c.arg;
  }
}

TEST_F(ArgsTest, Doubles) {
  double v = 0;
  std::int32_t e = -1;
  // The string "2.5" is read as a number by default.
  EXPECT_EQ(JSON_ExtractDouble(doc_, "params.arguments.d", v, 0, 0, 0, 0, 0, 0, 0, 9, e), 1);
  EXPECT_DOUBLE_EQ(v, 2.5);
  EXPECT_EQ(JSON_ExtractDouble(doc_, "params.arguments.d", v, kJsonNumber, 0, 0, 0, 0, 1, 0, 9, e), 0);
  EXPECT_EQ(e, 5);
  EXPECT_EQ(JSON_ExtractDouble(doc_, "params.arguments.abc", v, 0, 0, 0, 0, 0, 0, 0, 9, e), 0);
  EXPECT_EQ(e, 5);
  EXPECT_EQ(JSON_ExtractDouble(doc_, "params.arguments.dn", v, 0, 0, 1, 0, 0, 0, 1, 9, e), 0);
  EXPECT_EQ(e, 4);
  EXPECT_DOUBLE_EQ(v, 2.5);
  // A missing optional argument succeeds with the default, 9.
  EXPECT_EQ(JSON_ExtractDouble(doc_, "params.arguments.nope", v, 0, 0, 0, 0, 0, 0, 0, 9, e), 1);
  EXPECT_DOUBLE_EQ(v, 9);
  EXPECT_EQ(JSON_ExtractDouble(doc_, "params.arguments.nope", v, 0, 0, 0, 1, 0, 0, 0, 9, e), 0);
  EXPECT_EQ(e, 2);
  // With the eighth argument set, null reads as 0; without it, null fails with error 5.
  EXPECT_EQ(JSON_ExtractDouble(doc_, "params.arguments.z", v, 0, 0, 0, 0, 1, 0, 0, 9, e), 1);
  EXPECT_DOUBLE_EQ(v, 0);
  EXPECT_EQ(JSON_ExtractDouble(doc_, "params.arguments.z", v, 0, 0, 0, 0, 0, 0, 0, 9, e), 0);
  EXPECT_EQ(e, 5);
}

TEST_F(ArgsTest, LineRangeBatch) {
  struct Case {
    const char* args;
    std::int32_t error, start, count;
    const char* path;
  } cases[] = {
      {"{\"path\":\" C:\\\\f.txt \",\"start_line\":\"5\",\"line_count\":\"3\"}", 0, 5, 3, "C:\\f.txt"},
      {"{\"path\":\"p\",\"line_count\":3}", 1, 1, 1, "p"},
      {"{\"path\":\"p\",\"start_line\":\"0\"}", 0, 1, 1, "p"},
      {"{\"path\":\"p\",\"start_line\":-4,\"line_count\":\"-3\"}", 0, -4, 1, "p"},
      {"{\"path\":\"p\",\"start_line\":2,\"line_count\":\"\"}", 0, 2, 1, "p"},
      {"{\"start_line\":2}", 1, 1, 1, ""},
  };
  for (const Case& c : cases) {
    // Each case gets its own document and frees it after the checks.
    std::int32_t h = Parse(std::string("{\"params\":{\"arguments\":") + c.args + "}}");
    ASSERT_NE(h, 0) << c.args;
    std::string path;
    std::int32_t start = -9, count = -9, error = -9;
    // Reads path, start_line and line_count in one call. The path is trimmed, and the numbers may
    // be strings.
    JSON_ExtractParamsBatch(h, "FileTools::GetLines", path, start, count, 1, 0, error);
    // A missing start_line gives error 1 and leaves start and count at 1, even when line_count is
    // given. Start 0 becomes 1, while a negative start is kept and a negative or empty count
    // becomes 1.
    EXPECT_EQ(error, c.error) << c.args;
    EXPECT_EQ(start, c.start) << c.args;
    EXPECT_EQ(count, c.count) << c.args;
    EXPECT_EQ(path, c.path) << c.args;
    W_JSON_FreeHandle(h);
  }
}

TEST_F(ArgsTest, NodeGetters) {
  std::int32_t id = W_JSON_FindNodeByPath(doc_, u"params.arguments.abc");
  EXPECT_EQ(W_JSON_Node_GetType(id), kJsonString);
  EXPECT_EQ(U8(W_JSON_GetStringByNode(id)), "abc");
  std::int32_t num = W_JSON_FindNodeByPath(doc_, u"params.arguments.dn");
  EXPECT_EQ(W_JSON_GetStringByNode(num), u"");
  // Asking a number node for its string returns empty text and sets an error text that names the
  // node's type.
  EXPECT_EQ(ErrText(), "Node ID " + std::to_string(num) + " is not a string (type=4)");
  std::int32_t freed = W_JSON_Node_Create(kJsonNull, 0, u"", u"");
  W_JSON_Node_Free(freed);
  // A freed node id reads as type 0 with last error 14 and the "in free list" text.
  EXPECT_EQ(W_JSON_Node_GetType(freed), 0);
  EXPECT_EQ(W_JSON_GetLastError(), 14);
  EXPECT_EQ(ErrText(), "Node ID " + std::to_string(freed) + " is in free list");
  // 1 << 30 is 1073741824, an id past every allocated node, reported as invalid.
  EXPECT_EQ(W_JSON_Node_GetType(1 << 30), 0);
  EXPECT_EQ(ErrText(), "Invalid node ID: 1073741824");
}

}  // namespace
