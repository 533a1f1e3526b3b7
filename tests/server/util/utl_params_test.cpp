/*
 * Reads typed call arguments out of one parsed JSON document through UTL_GetParamLong,
 * UTL_GetParamBool and UTL_GetParamString, each given a dotted path under params.arguments and a
 * default. The fixture parses the document before each test and frees its handle after; a handle
 * of 0 yields the default.
 */
#include <gtest/gtest.h>

#include <climits>

#include "json/json.h"
#include "server/util/utl_params.h"

namespace {

class UtlParams : public ::testing::Test {
 protected:
  void SetUp() override {
    W_JSON_Initialize();
    doc_ = W_JSON_ParseString(
        u"{\"params\":{\"arguments\":{"
        u"\"n42\":42,\"s42\":\"42\",\"s12abc\":\"12abc\",\"sabc\":\"abc\",\"sempty\":\"\",\"sblank\":\"   \","
        u"\"t\":true,\"f\":false,\"half\":2.5,\"half3\":3.5,\"neghalf\":-2.5,\"exp\":1e3,\"spad\":\" -7 \","
        u"\"big\":3e10,\"negbig\":-3e10,\"sbig\":\"99999999999\",\"arr\":[1],\"obj\":{\"a\":1},\"nul\":null,"
        u"\"strue\":\"true\",\"sTRUE\":\"TRUE\",\"s1\":\"1\",\"sfalse\":\"false\",\"s0\":\"0\",\"n1\":1,"
        u"\"text\":\"caf\u00e9\",\"shex\":\"&H10\",\"soct\":\"&O17\",\"sexp\":\"2.5e1x\",\"sdot\":\".5\","
        u"\"sinf\":\"inf\",\"se\":\"3e\"}}}");
    // A parse failure returns handle 0 and stops the test before any lookup.
    ASSERT_NE(doc_, 0);
  }
  void TearDown() override { W_JSON_FreeHandle(doc_); }
  // Widens an ASCII key to its dotted path, e.g. "n42" to params.arguments.n42.
  static std::u16string A(const char* name) {
    std::string n = std::string("params.arguments.") + name;
    return std::u16string(n.begin(), n.end());
  }
  std::int32_t doc_ = 0;
};

// Numbers round halves to even and clamp to the int32 range; strings give their leading decimal
// number (0 when none starts them, the default when empty or blank); booleans, arrays, objects,
// null and missing keys give the default -1.
TEST_F(UtlParams, Long) {
  struct Case {
    const char* name;
    std::int32_t want;
  } cases[] = {
      {"n42", 42},    {"s42", 42},       {"s12abc", 12},   {"sabc", 0},          {"sempty", -1},
      {"sblank", -1}, {"t", -1},         {"missing", -1},  {"half", 2},          {"half3", 4},
      {"neghalf", -2}, {"exp", 1000},    {"spad", -7},     {"big", INT_MAX},     {"negbig", INT_MIN},
      {"sbig", INT_MAX}, {"arr", -1},    {"obj", -1},      {"nul", -1},
      // Decimals only: radix forms and words begin with no number.
      {"shex", 0},    {"soct", 0},       {"sexp", 25},     {"sdot", 0},          {"sinf", 0},
      {"se", 3},
  };
  for (const auto& c : cases) EXPECT_EQ(UTL_GetParamLong(doc_, A(c.name), -1), c.want) << c.name;
  EXPECT_EQ(UTL_GetParamLong(0, A("n42"), 9), 9);
}

// Only JSON booleans and the strings "true" in any case and "1" are read; the number 1, "false",
// "0" and everything else give the default 7.
TEST_F(UtlParams, Bool) {
  struct Case {
    const char* name;
    std::int32_t want;
  } cases[] = {
      {"t", 1},      {"f", 0},      {"strue", 1},  {"sTRUE", 1}, {"s1", 1},   {"sfalse", 7},
      {"s0", 7},     {"n1", 7},     {"missing", 7}, {"arr", 7},  {"sempty", 7},
  };
  for (const auto& c : cases) EXPECT_EQ(UTL_GetParamBool(doc_, A(c.name), 7), c.want) << c.name;
}

// Any string value comes back unchanged, empty and blank ones included; every other type gives the
// default.
TEST_F(UtlParams, String) {
  EXPECT_EQ(UTL_GetParamString(doc_, A("sempty"), u"def"), u"");
  EXPECT_EQ(UTL_GetParamString(doc_, A("sblank"), u"def"), u"   ");
  EXPECT_EQ(UTL_GetParamString(doc_, A("text"), u"def"), u"caf\u00E9");
  for (const char* other : {"n42", "t", "arr", "obj", "nul", "missing"})
    EXPECT_EQ(UTL_GetParamString(doc_, A(other), u"def"), u"def") << other;
  EXPECT_EQ(UTL_GetParamString(0, A("text"), u"def"), u"def");
}

}  // namespace
