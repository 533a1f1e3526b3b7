/*
 * Checks that the JSON store answers concurrent callers exactly as it answers one. Round runs a
 * fixed sequence of library calls and returns four texts, which are recorded single-threaded for
 * 14 seeds. Then 16 threads replay those seeds for three seconds while the main thread keeps
 * parsing, printing and calling W_JSON_Repair(0). Any replay that differs from its record counts
 * as a mismatch, and the live count must be 0 both before and after the threads run.
 */
#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

#include "json/json.h"
#include "json/store_internal.h"
#include "json_test_util.h"

namespace {

// One round of what a request does with the library: parse, build, edit,
// serialize, free. Returns the texts it produced.
std::vector<std::u16string> Round(int seed) {
  std::vector<std::u16string> out;
  // A single digit from 0 to 6. The id is read back below from its first unit alone, which works
  // only because it is one digit.
  std::u16string n = U16(std::to_string(seed % 7));
  std::int32_t req = W_JSON_ParseString(
      u"{\"jsonrpc\":\"2.0\",\"id\":" + n +
      u",\"params\":{\"arguments\":{\"path\":\"C:\\\\tmp\\\\f\\u00E9.txt\",\"lines\":[1,2,3],\"opt\":{\"deep\":[[{\"x\":null}]]}}}}");
  out.push_back(W_JSON_GetStringByPath(req, u"params.arguments.path"));
  std::int32_t res = W_JSON_ParseString(u"{}");
  W_JSON_ObjectSetStringByPath(res, u"result.content[0].type", u"text");
  W_JSON_ObjectSetStringByPath(res, u"result.content[0].text", u"line \"" + n + u"\"\n\u20AC");
  W_JSON_ObjectSetNumberByPath(res, u"result.count", seed % 7 + 0.5);
  W_JSON_ObjectSetBooleanByPath(res, u"result.ok", seed & 1);
  // echo gets the arguments object as text. After opt is dropped and lines[1] becomes an array
  // holding {"k":2}, the search for k = 2 on the merged copy finds result.echo.lines[1][1].k.
  W_JSON_SetRawJsonByPath(res, u"result.echo", W_JSON_GetObjectAsString(req, u"params.arguments"));
  W_JSON_ObjectDeleteByPath(res, u"result.echo.opt");
  W_JSON_SetRawJsonByPath(res, u"result.echo.lines[1]", u"[\"two\",{\"k\":2}]");
  W_JSON_EnsureArrayAtPath(res, u"result.more");
  for (int i = 0; i < 5; ++i) W_JSON_ObjectSetNumberByPath(res, u"result.more[" + U16(std::to_string(i)) + u"]", i);
  std::int32_t moved = W_JSON_Node_Create(kJsonString, 0, u"", u"moved");
  W_JSON_ReplaceNode(res, u"result.more[2]", moved);
  // For seed 10, n is "3", so the id text's first unit is '3' and the id written back is 3.
  W_JSON_ObjectSetNumberByPath(res, u"id", W_JSON_GetNumberByPath(req, u"id")[0] - u'0');
  std::string path;
  std::int32_t start = 0, count = 0, error = 0;
  JSON_ExtractParamsBatch(req, "FileTools::GetLines", path, start, count, 1, 0, error);
  W_JSON_ArrayAppendString(res, u"result.more", U16(path));
  W_JSON_ArrayAppendRaw(res, u"result.more", u"{\"x\":[1,2]}");
  // The merge goes into a duplicate, so res is printed without the request's members.
  std::int32_t copy = W_JSON_DuplicateHandle(res);
  W_JSON_MergeDocuments(copy, req);
  out.push_back(W_JSON_Search(copy, u"k", u"2"));
  out.push_back(W_JSON_ToString(res, 0, 0));
  out.push_back(W_JSON_ToString(copy, 1, 2));
  W_JSON_FreeHandle(req);
  W_JSON_FreeHandle(res);
  W_JSON_FreeHandle(copy);
  return out;
}

TEST(StressTest, SixteenThreadsGiveTheTextsOfOne) {
  W_JSON_Initialize();
  std::vector<std::vector<std::u16string>> expected;
  // Seeds 0 to 13 give all fourteen pairs of seed % 7 and seed & 1, so every digit is seen with
  // both boolean values.
  for (int s = 0; s < 14; ++s) expected.push_back(Round(s));
  ASSERT_EQ(expected[3][1], u"result.echo.lines[1][1].k");
  ASSERT_NE(expected[3][2], u"");
  EXPECT_EQ(JsonLiveCount(), 0);

  std::atomic<bool> stop{false};
  std::atomic<int> mismatches{0};
  std::atomic<long> rounds{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 16; ++t) {
    threads.emplace_back([&, t] {
      // Starting at t spreads the threads over different seeds at any moment.
      for (int i = t; !stop.load(); ++i) {
        int s = i % 14;
        if (Round(s) != expected[s]) ++mismatches;
        ++rounds;
      }
    });
  }
  // This thread works beside them, and now and then scans the whole store,
  // which waits for the calls in flight and holds new ones back meanwhile.
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
  while (std::chrono::steady_clock::now() < until) {
    std::int32_t h = W_JSON_ParseString(u"[1,[2],{\"a\":3}]");
    EXPECT_EQ(W_JSON_ToString(h, 0, 0), u"[1,[2],{\"a\":3}]");
    W_JSON_FreeHandle(h);
    EXPECT_EQ(W_JSON_Repair(0), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // Each thread sees stop only after its current round, so the join waits for at most one more
  // round per thread.
  stop = true;
  for (auto& th : threads) th.join();
  EXPECT_EQ(mismatches.load(), 0);
  EXPECT_GT(rounds.load(), 16);
  EXPECT_EQ(JsonLiveCount(), 0);
}

}  // namespace
