/*
 * Tests the limits and behaviour of the list-making DataTools handlers: Split, SortList, GetLines
 * and FindText, plus the unified-diff applier. One test feeds each of them a text one item past
 * MCP_kMaxResultItems and expects a refusal that names the count, while ranges and single
 * occurrences under the bound are still answered. The remaining tests cover how Split handles
 * delimiters, escapes and file input, how SortList cuts, orders and joins a list, a randomized
 * check against std::stable_sort, and sorting a file in place while keeping its byte-order mark
 * and encoding.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/tools/io/io_fixture.h"
#include "server/rpc/tool_results.h"
#include "tools/io/data_tools.h"
#include "tools/io/diff_apply.h"

namespace {

using DataSplitSort = IoTest;

// A few megabytes of short items once made millions of nodes and strings
// (gigabytes held after the call): past the item bound a call is refused
// before it cuts anything, whichever tool makes the items.
TEST_F(DataSplitSort, CallsOfMoreItemsThanTheBoundAreRefused) {
  std::string many;
  // The loop runs MCP_kMaxResultItems + 1 times. With a bound of 1000000 that makes 1000001 lines
  // of "a", each followed by a JSON-escaped newline, and the empty field after the last newline
  // makes 1000002 items.
  for (std::size_t i = 0; i <= MCP_kMaxResultItems; ++i) many += "a\\n";  // JSON text: 1000001 lines
  const std::string list = R"({"text":")" + many + R"(","delimiter":"\\n"})";
  auto [s1, t1] = Answer(DT_Split(Request("DataTools::Split", list)));
  EXPECT_EQ(s1, "ERROR");
  EXPECT_NE(t1.find(R"("error_code":"TOO_MANY_ITEMS")"), std::string::npos) << t1.substr(0, 200);
  EXPECT_NE(t1.find("The text holds 1000002 items; at most 1000000 are answered."), std::string::npos);
  // SortList counts the same 1000002 items, but its message says "sorted" where Split's says
  // "answered".
  auto [s2, t2] = Answer(DT_SortList(Request("DataTools::SortList", R"({"list":")" + many + R"("})")));
  EXPECT_NE(t2.find("The list holds 1000002 items; at most 1000000 are sorted."), std::string::npos) << t2.substr(0, 200);
  // The requested line count is checked against the bound before any line is read, so 2000000 is
  // refused even though the text holds only 1000002 lines.
  auto [s3, t3] = Answer(
      DT_GetLines(Request("DataTools::GetLines", R"({"text":")" + many + R"(","start_line":1,"line_count":2000000})")));
  EXPECT_EQ(t3, "Error: The range asked for holds 2000000 lines; at most 1000000 are returned per call.");
  // A range within the bound is still answered from a long text.
  auto [s4, t4] = Answer(
      DT_GetLines(Request("DataTools::GetLines", R"({"text":")" + many + R"(","start_line":1000000,"line_count":5})")));
  EXPECT_EQ(t4, R"({"end_line":1000002,"lines":["a","a",""],"start_line":1000000,"total_lines":1000002})");
  // Listing every occurrence: counted as the hits are, nothing built past the
  // bound; one occurrence is still found past it.
  const std::string find = R"({"text":")" + many + R"(","text_to_find":"a","case_sensitive":true)";
  // Occurrence 0 asks for every hit. Only the 1000001 "a" lines match, because the empty last line
  // does not, and that is one past the bound.
  auto [s5, t5] = Answer(DT_FindText(Request("DataTools::FindText", find + R"(,"occurrence":0})")));
  EXPECT_EQ(s5, "ERROR");
  EXPECT_EQ(t5, "Error executing tool 'DataTools::FindText' (Code: TOO_MANY_ITEMS): The text holds 1000001 matching "
                "lines; at most 1000000 are listed.");
  // Asking for one occurrence is not limited by the bound, so the last hit is still reported, with
  // CRLF separators in the reply.
  auto [s6, t6] = Answer(DT_FindText(Request("DataTools::FindText", find + R"(,"occurrence":1000001})")));
  EXPECT_NE(t6.find("Found occurrence 1000001 on Line 1000001:\r\na\r\n"), std::string::npos) << t6.substr(0, 300);
  std::string source;
  // This source uses real newlines, not JSON escapes: 1000001 "x" lines plus the trailing empty
  // line make 1000002. The diff applier returns the source unchanged and sets error instead of
  // patching.
  for (std::size_t i = 0; i <= MCP_kMaxResultItems; ++i) source += "x\n";
  std::string error;
  EXPECT_EQ(INT_ApplyUnifiedDiffA(source, "@@ -1 +1 @@\n-x\n+y\n", "LF", 1, error, 0), source);
  EXPECT_EQ(error, "The source holds 1000002 lines; at most 1000000 are patched.");
}

TEST_F(DataSplitSort, SplitKeepsEmptyFieldsAndUndoesEscapes) {
  struct Case {
    const char* args;
    const char* status;
    const char* text;
  };
  const Case cases[] = {
      {R"({"text":"a,,b,","delimiter":","})", "COMPLETED", R"(["a","","b",""])"},
      {R"({"text":"a b  c"})", "COMPLETED", R"(["a","b","","c"])"},
      {R"({"text":"a b","delimiter":"   "})", "COMPLETED", R"(["a","b"])"},
      {R"({"text":"a\tb","delimiter":"\\t"})", "COMPLETED", R"(["a","b"])"},
      {R"({"text":"a\nb","delimiter":"\\u000A"})", "COMPLETED", R"(["a","b"])"},
      {R"({"text":"whole","delimiter":";"})", "COMPLETED", R"(["whole"])"},
      {R"({"text":"a, b","delimiter":", "})", "COMPLETED", R"(["a"," b"])"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    auto [status, text] = Answer(DT_Split(Request("DataTools::Split", c.args)));
    EXPECT_EQ(status, c.status);
    EXPECT_EQ(text, c.text);
  }
  tmp.put("bom.txt", "\xEF\xBB\xBF" "é|x");
  auto [status, text] = Answer(DT_Split(Request("DataTools::Split", R"({"file_path":")" + tmp.native("bom.txt") +
                                                                        R"(","text":"ignored","delimiter":"|"})")));
  EXPECT_EQ(text, R"(["\u00E9","x"])");
  auto [s2, t2] = Answer(DT_Split(Request("DataTools::Split", R"({"file_path":")" + tmp.native("none.txt") + R"("})")));
  EXPECT_EQ(s2, "ERROR");
  EXPECT_NE(t2.find("FILE_NOT_FOUND"), std::string::npos) << t2;
}

// When no delimiter is given it is taken from the list, and the sorted items are joined with the
// same delimiter. A trailing newline leaves an empty item, which sorts first. The delimiter "AND"
// acts as lower-case "and": the upper-case text stays one item and comes back unchanged. Without
// case_sensitive, equal letters keep their input order (b, B, a, A gives a, A, b, B). A list
// passed as a JSON array is answered with an empty sorted_list.
TEST_F(DataSplitSort, SortListCutsJoinsAndOrders) {
  struct Case {
    const char* args;
    const char* sorted;
  };
  const Case cases[] = {
      {R"({"list":"b, a, c"})", "a, b, c"},
      {R"({"list":"b\na\nc\n"})", "\\na\\nb\\nc"},
      {R"({"list":"b;a","sort_order":"Descending"})", "b;a"},
      {R"({"list":"xANDbANDa","delimiter":"AND"})", "xANDbANDa"},
      {R"({"list":"xandbanda","delimiter":"AND"})", "aandbandx"},
      {R"({"list":"b a","delimiter":"space"})", "a b"},
      {R"({"list":"b\nB\na\nA"})", "a\\nA\\nb\\nB"},
      {R"({"list":"b\nB\na\nA","case_sensitive":true})", "A\\nB\\na\\nb"},
      {R"({"list":["a"]})", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    auto [status, text] = Answer(DT_SortList(Request("DataTools::SortList", c.args)));
    // SortList reports "OK" where the other handlers report "COMPLETED".
    EXPECT_EQ(status, "OK");
    EXPECT_EQ(text, std::string(R"({"sorted_list":")") + c.sorted + "\"}");
  }
}

// Items are told apart by their first sixteen bytes as two numbers, then by
// the rest: long shared beginnings, items that begin other items, and equal
// items in either case have to come out as a stable sort by bytes (ASCII
// letters upper-cased unless case counts) puts them.
TEST_F(DataSplitSort, SortListOrdersLikeAStableSortOfTheBytes) {
  std::vector<std::string> items;
  // A fixed-seed linear congruential generator, so the 3000 items are the same on every run.
  std::uint32_t seed = 11;
  auto next = [&] { return (seed = seed * 1103515245u + 12345u) >> 16; };
  for (int i = 0; i < 3000; ++i) {
    // One draw in six gives an empty item; otherwise the length is 12 + (0..8), that is 12 to 20
    // 'a's.
    std::string item(next() % 6 == 0 ? 0 : 12 + next() % 9, 'a');  // 12..20 bytes, a few empty
    // Only the last five bytes are drawn from "aAbz". Items therefore share a run of 7 to 15 'a's,
    // and a shorter item can be the beginning of a longer one, which exercises the sixteen-byte
    // comparison described above.
    for (std::size_t k = item.size() > 5 ? item.size() - 5 : 0; k < item.size(); ++k) item[k] = "aAbz"[next() % 4];
    items.push_back(item);
  }
  for (const bool case_sensitive : {false, true}) {
    std::vector<std::string> want = items;
    // Without case sensitivity the key upper-cases only ASCII a to z. std::stable_sort on this key
    // is the reference order, equal keys included.
    auto key = [&](const std::string& s) {
      std::string k = s;
      if (!case_sensitive)
        for (char& c : k) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
      return k;
    };
    std::stable_sort(want.begin(), want.end(), [&](const std::string& a, const std::string& b) { return key(a) < key(b); });
    std::string list, sorted;
    for (std::size_t i = 0; i < items.size(); ++i) {
      list += (i ? "\\n" : "") + items[i];
      sorted += (i ? "\\n" : "") + want[i];
    }
    auto [status, text] = Answer(DT_SortList(Request(
        "DataTools::SortList", R"({"list":")" + list + R"(","case_sensitive":)" + (case_sensitive ? "true" : "false") +
                                   "}")));
    EXPECT_EQ(status, "OK");
    // EXPECT_TRUE on the comparison keeps a failure from printing both multi-kilobyte strings.
    EXPECT_TRUE(text == R"({"sorted_list":")" + sorted + "\"}") << case_sensitive;
  }
}

// The UTF-8 mark stays at the front of the file, not inside the first item, so "zeta" is not moved
// by it, and CRLF joins are kept. A UTF-16LE file with a mark, holding "b", newline, "a", is
// rewritten in UTF-16LE as "a", newline, "b".
TEST_F(DataSplitSort, SortListRewritesAFileKeepingItsMarkOutOfTheItems) {
  tmp.put("l.txt", "\xEF\xBB\xBF" "zeta\r\nalpha\r\nmid");
  auto [status, text] = Answer(DT_SortList(Request("DataTools::SortList", R"({"file_path":")" + tmp.native("l.txt") + R"("})")));
  EXPECT_EQ(status, "OK") << text;
  EXPECT_EQ(tmp.get("l.txt"), "\xEF\xBB\xBF" "alpha\r\nmid\r\nzeta");
  tmp.put("w.txt", std::string("\xFF\xFE" "b\0\n\0a\0", 8));
  auto [s2, t2] = Answer(DT_SortList(Request("DataTools::SortList", R"({"file_path":")" + tmp.native("w.txt") + R"("})")));
  EXPECT_EQ(s2, "OK") << t2;
  EXPECT_EQ(tmp.get("w.txt"), std::string("\xFF\xFE" "a\0\n\0b\0", 8));
  // A missing file gives FILE_ACCESS_ERROR here, while Split answers the same case with
  // FILE_NOT_FOUND.
  auto [s3, t3] = Answer(DT_SortList(Request("DataTools::SortList", R"({"file_path":")" + tmp.native("missing.txt") + R"("})")));
  EXPECT_EQ(s3, "ERROR");
  EXPECT_NE(t3.find("FILE_ACCESS_ERROR"), std::string::npos) << t3;
}

}  // namespace
