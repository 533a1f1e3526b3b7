/*
 * Table-driven checks of the header helpers: turning '*'-separated "key=value" text into a header
 * array and a form-field array, building the JSON request headers, merging a base array with extra
 * headers, and mapping request types to method text. Each case first clears the recorded error so
 * the error text it checks comes from that case.
 */
#include <gtest/gtest.h>

#include "tests/web/http/http_fixture.h"
#include "web/http/http_headers.h"

namespace {

// The arrays are sized to the count of '*'-separated pieces before any piece is parsed, so a
// failing row still reports its full upper bound: "A=1*" gives 2 and "A=1**B=2" gives 3, with the
// empty piece failing for lack of '=' and later slots left empty.
TEST_F(HttpTest, PairListTable) {
  struct Case {
    std::string pairs;
    std::int32_t ok;
    std::int32_t lower, upper;
    std::vector<std::pair<std::u16string, std::u16string>> filled;  // records from `lower` on
    std::string tail;
  } cases[] = {
      {"", 1, 0, 0, {{u"", u""}}, ""},
      {"   ", 1, 0, 0, {{u"", u""}}, ""},
      {"Accept-Language = de,en;q=0.8 * X-Sig=a=b=", 1, 1, 2,
       {{u"Accept-Language", u"de,en;q=0.8"}, {u"X-Sig", u"a=b="}}, ""},
      {"A=1*", 0, 1, 2, {{u"A", u"1"}, {u"", u""}},
       "INT_ParseKeyValuePairs (URL: Malformed pair (no '='): ...): Error ( 87): The parameter is incorrect.\r\n"},
      {"A=1**B=2", 0, 1, 3, {{u"A", u"1"}, {u"", u""}, {u"", u""}},
       "INT_ParseKeyValuePairs (URL: Malformed pair (no '='): ...): Error ( 87): The parameter is incorrect.\r\n"},
      {" =v ", 0, 1, 1, {{u"", u""}},
       "INT_ParseKeyValuePairs (URL: Empty key in pair: =v...): Error ( 87): The parameter is incorrect.\r\n"},
      {"K=", 1, 1, 1, {{u"K", u""}}, ""},
  };
  for (const Case& c : cases) {
    HTP_ClearLastError(0);
    HTP_HeaderArray h;
    HTP_FormFieldArray f;
    EXPECT_EQ(INT_ParseKeyValuePairs(c.pairs, &h, &f), c.ok) << c.pairs;
    EXPECT_EQ(h.lower, c.lower) << c.pairs;
    EXPECT_EQ(h.Upper(), c.upper) << c.pairs;
    EXPECT_EQ(f.Upper(), c.upper) << c.pairs;
    for (std::size_t i = 0; i < c.filled.size(); ++i) {
      EXPECT_EQ(h.records[i].name, c.filled[i].first) << c.pairs;
      EXPECT_EQ(h.records[i].value, c.filled[i].second) << c.pairs;
    }
    if (!c.tail.empty()) {
      EXPECT_EQ(ErrorTail(), c.tail);
    }
  }
  // No header array here, only form fields: a 2000-character value is cut to 1024.
  HTP_FormFieldArray f;
  INT_ParseKeyValuePairs("n=" + std::string(2000, 'v'), nullptr, &f);
  EXPECT_EQ(f.At(1).value.size(), 1024u);
}

TEST_F(HttpTest, JsonHeadersAndMerge) {
  HTP_HeaderArray h;
  // A blank key adds no Authorization record and a blank type falls back to application/json; the
  // second call trims both inputs and rebuilds the array rather than appending, so the count is 2,
  // not 3.
  HTP_BuildJsonHeaders(h, "  ", "");
  ASSERT_EQ(h.Count(), 1);
  EXPECT_EQ(h.At(1).name, u"Content-Type");
  EXPECT_EQ(h.At(1).value, u"application/json");
  HTP_BuildJsonHeaders(h, " sk-1 ", " text/plain ");
  ASSERT_EQ(h.Count(), 2);
  EXPECT_EQ(h.At(1).value, u"text/plain");
  EXPECT_EQ(h.At(2).name, u"Authorization");
  EXPECT_EQ(h.At(2).value, u"Bearer sk-1");

  HTP_HeaderArray base = Headers({{u"Content-Type", u"multipart/form-data"}, {u"Expect", u"100-continue"}});
  HTP_HeaderArray extra = Headers({{u"content-type", u"text/x"}, {u"X-A", u"1"}, {u"X-A", u"2"}});
  HTP_HeaderArray merged;
  // The result holds 4 records: Content-Type takes the extra value although its name differs in
  // case, both X-A repeats are kept, and the base's Expect comes last.
  INT_MergeHeaderArrays(base, &extra, merged);
  ASSERT_EQ(merged.Count(), 4);
  EXPECT_EQ(merged.lower, 1);
  EXPECT_EQ(merged.At(1).value, u"text/x");
  EXPECT_EQ(merged.At(3).value, u"2");
  EXPECT_EQ(merged.At(4).name, u"Expect");
  // Two empty inputs with no extra array reset the result to the empty bounds 0..0, replacing what
  // the earlier merge left there.
  INT_MergeHeaderArrays(HTP_HeaderArray{}, nullptr, merged);
  EXPECT_EQ(merged.lower, 0);
  EXPECT_EQ(merged.Upper(), 0);
}

TEST_F(HttpTest, RequestTypeNames) {
  struct Case {
    std::string in, out;
  } cases[] = {{" patch ", "PATCH"}, {"1", "GET"}, {"7", "OPTIONS"}, {"options", "OPTIONS"}, {"0", ""}, {"TRACE", ""}};
  for (const Case& c : cases) EXPECT_EQ(HTP_Get_Request_Type(c.in), c.out) << c.in;
  EXPECT_EQ(ErrorTail(), "HTP_Get_Request_Type (URL: Invalid request type: TRACE...): Error ( 87): The parameter is incorrect.\r\n");
}

}  // namespace
