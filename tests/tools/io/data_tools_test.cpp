/*
 * Tests the text replacement core in its narrow and wide forms, how a handler's data source is
 * chosen and written back, the functional-memory token store and nested calls, logging of stored
 * values and traced steps, and the web aliases of the DataTools dispatcher. INT_ReplaceText and
 * INT_ReplaceTextW return 1 on success, 0 for bad arguments and -1 when the result would pass
 * DT_kMaxResultBytes, with the count, a changed flag and an error text as outputs. The source
 * tests use INT_GetDataContent_W and INT_SetDataContent_WA directly, and the DataTools::Replace
 * tests go through the handler to the file on disk. The functional-memory tests install a fake
 * clock for the token store and remove it on teardown.
 */
#include "foundation/log.h"
#include "json/encoding.h"
#include "platform/textcase.h"
#include "server/core/groups.h"
#include "server/rpc/tool_results.h"
#include "server/tools/tool_states.h"
#include "tests/support/logged_lines.h"
#include "tests/tools/io/io_fixture.h"
#include "tools/io/data_tools.h"
#include "tools/io/funcmem.h"
#include "tools/io/io_tools.h"

namespace {

// Matches are found left to right without overlap: "aaa" with "aa" leaves "ba". Case folding maps
// each character to one character, so "ß" does not fold to "SS" and "straße" stays. An empty
// replacement deletes the match, and "€" is found as a whole multi-byte character.
TEST(ReplaceText, MatchesDoNotOverlapAndCaseFoldsPerCharacter) {
  const struct {
    const char* text;
    const char* find;
    const char* with;
    int case_sensitive;
    const char* result;
    int count;
  } cases[] = {
      {"aaa", "aa", "b", 0, "ba", 1},
      {"Hello hello", "HELLO", "x", 0, "x x", 2},
      {"Hello hello", "HELLO", "x", 1, "Hello hello", 0},
      {"ÄRGER ärger Ärger", "äRGER", "-", 0, "- - -", 3},
      {"straße STRASSE", "STRASSE", "x", 0, "straße x", 1},  // folding keeps one character one
      {"aXa", "x", "", 0, "aa", 1},
      {"€uro €", "€", "EUR", 1, "EURuro EUR", 2},
  };
  for (const auto& c : cases) {
    std::string result, error;
    int count = -1, changed = -1;
    ASSERT_EQ(INT_ReplaceText(c.text, c.find, c.with, c.case_sensitive, result, count, changed, error), 1) << c.text;
    EXPECT_EQ(result, c.result) << c.text;
    EXPECT_EQ(count, c.count) << c.text;
    // changed must be 1 exactly when the result differs from the input, not whenever a match was
    // counted.
    EXPECT_EQ(changed, std::string(c.result) != c.text ? 1 : 0) << c.text;
  }
  std::string result, error;
  int count = 0, changed = 0;
  // An empty find is refused with 0 and an error text, and no replacement is made.
  EXPECT_EQ(INT_ReplaceText("x", "", "y", 0, result, count, changed, error), 0);
  EXPECT_EQ(error, "Parameter 'find' must not be empty.");
}

// A short find with a long replacement once made hundreds of times the
// source; the result stops at its bound, in either case mode, and the
// handler answers RESULT_TOO_LARGE.
TEST_F(IoTest, ReplaceResultIsBounded) {
  // One 'a' more than a hundredth of the bound, replaced by 100 bytes each, passes the bound by
  // about 100 bytes.
  const std::string text(DT_kMaxResultBytes / 100 + 1, 'a');
  const std::string with(100, 'b');
  for (int case_sensitive : {0, 1}) {
    std::string result, error;
    int count = 0, changed = 0;
    // Case-blind, "A" matches every 'a', so the call overflows and returns -1 with result cleared.
    // Case-sensitive, "A" matches nothing and the call succeeds.
    EXPECT_EQ(INT_ReplaceText(text, "A", with, case_sensitive, result, count, changed, error), case_sensitive ? 1 : -1);
    if (case_sensitive) continue;
    EXPECT_EQ(result, "");
    EXPECT_EQ(error, "The replaced text would exceed 67108864 bytes.");
    EXPECT_EQ(INT_ReplaceText(text, "a", with, 1, result, count, changed, error), -1);
  }
  // Just at the bound it is made.
  std::string result, error;
  int count = 0, changed = 0;
  // The bound, 67108864, divides by 64, so replacing 1048576 'a's with 64 bytes each makes exactly
  // the bound, and that is still allowed.
  EXPECT_EQ(INT_ReplaceText(std::string(DT_kMaxResultBytes / 64, 'a'), "a", std::string(64, 'c'), 1, result, count,
                            changed, error),
            1);
  EXPECT_EQ(result.size(), DT_kMaxResultBytes);
  // At the handler, 700000 replacements of 100 bytes make 70000000 bytes, which passes 67108864
  // and is answered with RESULT_TOO_LARGE.
  const std::string reply = Json(DT_Replace(Request("DataTools::Replace", R"({"text":")" + std::string(700000, 'a') +
                                                                              R"(","find":"a","replace_with":")" +
                                                                              with + R"("})")));
  EXPECT_NE(reply.find("RESULT_TOO_LARGE"), std::string::npos) << reply.substr(0, 300);
}

// The case-blind search folds the text in blocks of 32,768 units: matches
// across a block's edge, overlapping candidates there, letters folding to
// ASCII ("\u0131", "\u017f"), surrogate pairs and a replacement equal to
// what it replaces have to come out as one search over the whole folded text
// gives them.
TEST(ReplaceText, WideSearchAcrossFoldedBlocksEqualsOneWholeSearch) {
  // The reference fold is upper-casing and then lower-casing each UTF-16 unit on its own, so
  // folded and original text have the same length unit for unit.
  auto fold = [](std::u16string s) {
    for (char16_t& c : s) c = PLT_LowerChar(PLT_UpperChar(c));
    return s;
  };
  std::u16string text;
  // The text is built to at least 100000 units, so it spans several 32768-unit blocks, and each
  // shift below moves every match relative to the block edges.
  for (int i = 0; text.size() < 100000; ++i)
    text += i % 3 == 0 ? u"Gr\u00f6\u00dfe HAY " : i % 3 == 1 ? u"\u0131t \u017fTRAW \U0001F600 " : u"aaaaahay";
  struct Case {
    std::u16string find, with;
    int case_sensitive;
  };
  for (std::size_t shift : {0, 1, 2, 5, 7}) {
    const std::u16string t = text.substr(shift);
    for (const Case& c : {Case{u"hay", u"straw", 0}, Case{u"aa", u"b", 0}, Case{u"IT", u"x", 0},
                          Case{u"straw", u"straw", 0}, Case{u"\U0001F600", u"!", 1}, Case{u"HAY", u"HAY", 1},
                          Case{u"gr\u00d6sse", u"-", 0}, Case{u"\u00dfE h", u"", 0}}) {
      const std::u16string folded = fold(t), f = c.case_sensitive ? c.find : fold(c.find);
      const std::u16string& in = c.case_sensitive ? t : folded;
      std::u16string want;
      int want_count = 0;
      std::size_t pos = 0;
      // The expected result finds matches in the folded text but copies the unmatched parts from
      // the original t, which is valid only because the fold keeps positions. Each search resumes
      // after the match, giving the same non-overlapping order as the code under test.
      for (std::size_t h; (h = in.find(f, pos)) != in.npos; pos = h + f.size(), ++want_count)
        want.append(t, pos, h - pos).append(c.with);
      want.append(t, pos);
      std::u16string result;
      std::string error;
      int count = -1, changed = -1;
      ASSERT_EQ(INT_ReplaceTextW(t, c.find, c.with, c.case_sensitive, result, count, changed, error), 1);
      EXPECT_EQ(count, want_count) << shift << " " << INT_WstrToUtf8(c.find);
      EXPECT_TRUE(result == want) << shift << " " << INT_WstrToUtf8(c.find);
      EXPECT_EQ(changed, result != t ? 1 : 0) << shift << " " << INT_WstrToUtf8(c.find);
    }
  }
  // The bound counts UTF-8 bytes: three a unit here, just at it and one past.
  const std::u16string euros(DT_kMaxResultBytes / 6, u'\u20ac');
  std::u16string result;
  std::string error;
  int count = 0, changed = 0;
  EXPECT_EQ(INT_ReplaceTextW(euros, u"\u20ac", u"\u20ac\u20ac", 1, result, count, changed, error), 1);
  EXPECT_EQ(result.size(), euros.size() * 2);
  EXPECT_EQ(INT_ReplaceTextW(euros + u"\u20ac", u"\u20ac", u"\u20ac\u20ac", 1, result, count, changed, error), -1);
  EXPECT_EQ(result, u"");
  EXPECT_EQ(error, "The replaced text would exceed 67108864 bytes.");
}

struct DataSource : IoTest {
  // Turns a temporary file's wide path into JSON-escaped UTF-8, so backslashes and non-ASCII
  // characters survive being placed in a request.
  std::string Path(const std::string& name) { return INT_WstrToUtf8(INT_JsonEscapeW(tmp.wide(name), 0)); }
};

// The same string serves as a memory key, as inline text and as a file path, and the argument's
// name alone decides which one is read. INT_GetDataContent_W returns 0 on success and a positive
// error handle otherwise, which Json turns into the error document.
TEST_F(DataSource, TheArgumentNameAloneChoosesTheSource) {
  tmp.put("k", "file content");
  ASSERT_EQ(Store(tmp.ansi("k"), "memory content"), 1);  // a key that is also a file's name
  std::u16string content;
  ASSERT_EQ(INT_GetDataContent_W(Request("x", R"({"source_memory_key":")" + Path("k") + R"("})"), "text", content), 0);
  EXPECT_EQ(content, u"memory content");
  ASSERT_EQ(INT_GetDataContent_W(Request("x", R"({"text":")" + Path("k") + R"("})"), "text", content), 0);
  EXPECT_EQ(INT_WstrToUtf8(content), tmp.ansi("k"));
  ASSERT_EQ(INT_GetDataContent_W(Request("x", R"({"file_path":")" + Path("k") + R"("})"), "text", content), 0);
  EXPECT_EQ(content, u"file content");
  const int missing = INT_GetDataContent_W(Request("x", R"({"source_memory_key":"none"})"), "text", content);
  ASSERT_GT(missing, 0);
  EXPECT_EQ(Json(missing),
            R"({"error_code":"SOURCE_NOT_FOUND","error_message":"The source 'none' does not exist as a Memory Key."})");
}

// Each file is written back in its own encoding: the unmarked file as UTF-8 with its CRLF line
// ends, the marked one with its mark and LF, and the UTF-16LE one with FF FE, CRLF and "é" as E9
// 00. doc stays 0 for file and memory sources. For inline text it receives a handle to a document
// holding the new text under the given name.
TEST_F(DataSource, WritingBackKeepsAFilesEncodingAndAnswersInlineText) {
  const struct {
    const char* name;
    std::string before;
    std::string after;
  } files[] = {
      {"plain", "a\r\nb", "x\r\ny\xC3\xA9"},
      {"marked", "\xEF\xBB\xBF" "a\nb", "\xEF\xBB\xBF" "x\ny\xC3\xA9"},
      {"wide", std::string("\xFF\xFE" "a\0\r\0\n\0", 8), std::string("\xFF\xFE" "x\0\r\0\n\0y\0\xE9\0", 12)},
  };
  for (const auto& f : files) {
    tmp.put(f.name, f.before);
    std::u16string message;
    int doc = -1;
    ASSERT_EQ(INT_SetDataContent_WA(Request("x", R"({"file_path":")" + Path(f.name) + R"("})"), u"x\ny\u00e9",
                                    "modified_text", message, doc), 1)
        << INT_WstrToUtf8(message);
    EXPECT_EQ(doc, 0);
    EXPECT_EQ(tmp.get(f.name), f.after) << f.name;
  }
  std::u16string message;
  int doc = 0;
  ASSERT_EQ(INT_SetDataContent_WA(Request("x", R"({"text":"t"})"), u"new", "modified_text", message, doc), 1);
  EXPECT_EQ(Json(doc), R"({"modified_text":"new"})");
  // A PERMANENT key is stored on disk under Memory/ in UTF-16LE without a mark, and updating it
  // keeps it there.
  ASSERT_EQ(Store("p", "old", kMemPermanent), 1);
  ASSERT_EQ(INT_SetDataContent_WA(Request("x", R"({"source_memory_key":"p"})"), u"new", "m", message, doc), 1);
  EXPECT_EQ(INT_WstrToUtf8(message), "Memory key 'p' was updated successfully.");
  EXPECT_EQ(tmp.get("Memory/p"), std::string("n\0e\0w\0", 6));  // still PERMANENT
}

// Replace writes a file back with only what it replaced changed: a UTF-16LE
// file without a mark stays so, NULs stay, and a file whose bytes would not
// come back unchanged (a lone CR) is refused and left as it was. Each once
// came back as other bytes, reported COMPLETED.
TEST_F(DataSource, ReplaceWritesBackOnlyWhatItReplaced) {
  // Builds UTF-16LE bytes low byte first, with no byte-order mark, for files the reader has to
  // recognise without one.
  auto wide = [](std::u16string_view s) {
    std::string out;
    for (char16_t c : s) out += {static_cast<char>(c & 0xFF), static_cast<char>(c >> 8)};
    return out;
  };
  const struct {
    const char* name;
    std::string before;
    std::string after;  // "" when refused
  } files[] = {
      {"wide", wide(u"a1\r\nb\r\n"), wide(u"zz\r\nb\r\n")},
      {"nul", std::string("a\0b\r\na1", 8), std::string("a\0b\r\nzz", 8)},
      {"crlf", "a1\r\nb\r\n", "zz\r\nb\r\n"},
      {"lone_cr", "x\r\ny\rza1", ""},
      {"mixed", "a1\r\nb\nc", ""},
      {"binary", std::string("\x89PNG\r\n\x1A\n\0a1\xFF", 12), ""},
  };
  for (const auto& f : files) {
    SCOPED_TRACE(f.name);
    tmp.put(f.name, f.before);
    const std::string reply = Json(DT_Replace(
        Request("DataTools::Replace", R"({"file_path":")" + Path(f.name) + R"(","find":"a1","replace_with":"zz"})")));
    // A refused write-back must leave the file byte for byte as it was, not just report an error.
    if (f.after.empty()) {
      EXPECT_NE(reply.find("WRITE_BACK_REFUSED"), std::string::npos) << reply;
      EXPECT_NE(reply.find("cannot be written back unchanged"), std::string::npos) << reply;
      EXPECT_EQ(tmp.get(f.name), f.before);
    } else {
      // The replacement count sits inside a JSON string within the reply, so its quotes appear
      // escaped.
      EXPECT_NE(reply.find(R"(\"replacements\":1)"), std::string::npos) << reply;
      EXPECT_EQ(tmp.get(f.name), f.after);
    }
  }
}

// The fake clock reads this counter. The tests move time only by adding to it, starting from 100.
std::atomic<std::uint64_t> g_seconds{100};
std::uint64_t FakeSeconds() { return g_seconds.load(); }

struct FuncMem : IoTest {
  void SetUp() override {
    IoTest::SetUp();
    INT_FuncMem_SetClock(FakeSeconds);
  }
  void TearDown() override {
    INT_FuncMem_SetClock(nullptr);
    IoTest::TearDown();
  }
};

// A token is 38 units long and can be consumed once: the second attempt gives 0. Issued at 100,
// "old" is still valid at 100 + life and expired one second later, when consuming it returns -1
// and removes it, so a third try gives 0. "edge", issued at 100 + life, is then one second old and
// still valid. Issuing past kFuncMemMaxTokens keeps the count at the maximum. After every token
// has expired, the next issue clears them all and leaves only itself.
TEST_F(FuncMem, TokensAreSingleUseExpireAndAreBounded) {
  std::u16string fn, params;
  const std::u16string a = INT_FuncMem_IssueToken(u"A::B", u"{}");
  ASSERT_EQ(a.size(), 38u);
  EXPECT_GT(INT_FuncMem_ConsumeToken(a, fn, params), 0);
  EXPECT_EQ(fn, u"A::B");
  EXPECT_EQ(INT_FuncMem_ConsumeToken(a, fn, params), 0);
  const std::u16string old = INT_FuncMem_IssueToken(u"A::B", u"{}");
  g_seconds += kFuncMemTokenLifeSeconds;
  const std::u16string edge = INT_FuncMem_IssueToken(u"A::B", u"{}");
  g_seconds += 1;
  EXPECT_EQ(INT_FuncMem_ConsumeToken(old, fn, params), -1);  // expired, and removed
  EXPECT_EQ(INT_FuncMem_ConsumeToken(old, fn, params), 0);
  EXPECT_GT(INT_FuncMem_ConsumeToken(edge, fn, params), 0);
  for (std::size_t i = 0; i < kFuncMemMaxTokens + 10; ++i) INT_FuncMem_IssueToken(u"A::B", u"{}");
  EXPECT_EQ(INT_FuncMem_TokenCount(), kFuncMemMaxTokens);
  g_seconds += kFuncMemTokenLifeSeconds + 1;
  INT_FuncMem_IssueToken(u"A::B", u"{}");  // the expired ones go
  EXPECT_EQ(INT_FuncMem_TokenCount(), 1u);
}

// Results are stored under the "fm::" prefix. "*" is taken as a literal key name, not a pattern,
// so only "fm::*" is taken and deleted, and "fm::other" stays.
TEST_F(FuncMem, TakingAResultDeletesThatKeyAlone) {
  ASSERT_EQ(Store("fm::*", "star"), 1);
  ASSERT_EQ(Store("fm::other", "kept"), 1);
  EXPECT_EQ(INT_FuncMem_TakeResult(u"*"), u"star");
  EXPECT_EQ(INT_FuncMem_TakeResult(u"*"), u"");
  EXPECT_EQ(Recall("fm::other"), "kept");
}

TEST_F(FuncMem, NestedCallsAreBounded) {
  // The scoped group table registers only the functional-memory dispatcher, so nested Execute
  // calls reach it. The tool lists are emptied while it is in place and reset after the scope
  // closes.
  static const MCP_ToolGroup groups[] = {{"FunctionalMemoryTools", FM_FunctionalMemory_Dispatcher}};
  int r = 0;
  {
    const ScopedGroupTable table(groups);
    for (McpToolList l : {kToolListEnabled, kToolListConfirm, kToolListDisabled}) MCP_SetToolList(l, "");
    std::string params = R"({"key":"x"})";
    // Wraps the innermost parameters in kFuncMemMaxNesting + 2 Execute calls, two levels past the
    // bound, so the refusal comes from the depth check and not from the innermost call.
    for (int i = 0; i < kFuncMemMaxNesting + 2; ++i)
      params = R"({"function_key":"FunctionalMemoryTools::Execute","parameters":)" + params + "}";
    r = INT_FuncMem_Execute(u"FunctionalMemoryTools", u"Execute", INT_Utf8ToWstr(params));
  }
  MCP_ResetSecurityLists();
  ASSERT_GT(r, 0);
  EXPECT_NE(Json(r).find("Functional memory calls are nested too deeply."), std::string::npos);
}

}  // namespace

namespace {

// Stored values are secrets as far as the log knows: keys and lengths only.
TEST_F(IoTest, NoStoredValueReachesTheLog) {
  // Level 3 enables the debug lines, and the first MCP_TakeLogLines discards whatever was logged
  // before.
  MCP_StoreLogLevel(3);
  MCP_TakeLogLines();
  const std::string calls[][2] = {
      {"MemoryTools::Store", R"({"key":"k","value":"s3cr3t one\ns3cr3t two"})"},
      {"MemoryTools::Store", R"({"key":"p","value":"s3cr3t","persistence":"PERMANENT"})"},
      {"MemoryTools::Recall", R"({"key":"k"})"},
      {"MemoryTools::Recall", R"({"key":"p"})"},
      {"MemoryTools::GetLines", R"({"key":"k","from_line":2})"},
      {"MemoryTools::JSON_Escape", R"({"key":"k","destination_key":"e"})"},
      {"DataTools::Replace", R"({"source_memory_key":"k","find":"one","replace_with":"1"})"},
      {"DataTools::GetInfo", R"({"source_memory_key":"k"})"},
      {"DataTools::FindText", R"({"source_memory_key":"k","text_to_find":"two"})"},
      {"DataTools::LoopStart", R"({"instruction":"s3cr3t {i}","start_value":1,"end_value":2,"loop_key":"l"})"},
      {"DataTools::LoopStep", R"({"loop_key":"l"})"},
  };
  for (const auto& c : calls) {
    const int request = Request(c[0], c[1]);
    // rfind with position 0 is a prefix test: tool names beginning with "Memory" go to the memory
    // dispatcher, and the rest go to the data dispatcher.
    const int r = c[0].rfind("Memory", 0) == 0 ? FM_Memory_Dispatcher(request) : FM_Data_Dispatcher(request);
    ASSERT_GT(r, 0) << c[0];
    W_JSON_FreeHandle(r);
  }
  std::size_t lines = 0;
  for (const std::u16string& line : MCP_TakeLogLines()) {
    ++lines;
    EXPECT_EQ(INT_WstrToUtf8(line).find("s3cr3t"), std::string::npos) << INT_WstrToUtf8(line);
  }
  // Requiring more than 20 lines shows the handlers did log, so the absence of "s3cr3t" is a real
  // result and not an empty log.
  EXPECT_GT(lines, 20u);  // the handlers did trace their steps
  MCP_StoreLogLevel(2);
}

// The debug lines that follow GetInfo's steps and JSON_Escape's answer;
// handles vary, so only their "&H" is compared.
TEST_F(IoTest, StepsAreTracedAtDebugLevel) {
  tmp.put("f.txt", "a\r\nb");
  MCP_StoreLogLevel(3);
  MCP_TakeLogLines();
  const std::string path = INT_WstrToUtf8(tmp.wide("f.txt"));
  std::string json_path;
  // Doubles each backslash so the native path is valid inside the JSON request.
  for (const char c : path) json_path += c == '\\' ? std::string("\\\\") : std::string(1, c);
  W_JSON_FreeHandle(FM_Data_Dispatcher(Request("DataTools::GetInfo", R"({"file_path":")" + json_path + R"("})")));
  const std::vector<std::string> info = TakeLoggedLines("GetInfo.Step");
  const std::vector<std::string> expected = {
      "GetInfo.Step1: SelectSource()",
      "GetInfo.Step1: Selected SrcKind=3 SrcName='" + path + "'",
      "GetInfo.Step2: ReadSourceTextW()",
      "GetInfo.Step2: Loaded text.len=3",
      "GetInfo.Step3: BuildPayloadDoc()",
  };
  // The five fixed lines are followed by a payload-length line and an explicit-output line, hence
  // at least seven lines.
  ASSERT_GE(info.size(), expected.size() + 2);
  for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(info[i], expected[i]);
  // The payload's length, never a preview of it.
  EXPECT_EQ(info[5].rfind("GetInfo.Step3: Payload.len=", 0), 0u) << info[5];
  EXPECT_EQ(info[5].find("Payload.snip"), std::string::npos);
  EXPECT_EQ(info[6], "GetInfo.Step4: HasExplicitOutput=0");

  ASSERT_EQ(Store("k", "v"), 1);
  W_JSON_FreeHandle(FM_Memory_Dispatcher(Request("MemoryTools::JSON_Escape", R"({"key":"k","destination_key":"e"})")));
  W_JSON_FreeHandle(FM_Memory_Dispatcher(Request("MemoryTools::JSON_Unescape", R"({"key":"missing"})")));
  // Each handler logs its start, its result or error, and a final handle line. Escaping "v"
  // changes nothing, so both lengths are 1.
  EXPECT_EQ(TakeLoggedLines("FM_Memory_JSON_"),
            (std::vector<std::string>{
                "FM_Memory_JSON_Escape: Starting execution.",
                "FM_Memory_JSON_Escape: Original value length: 1, Escaped value length: 1",
                "FM_Memory_JSON_Escape: Value from key 'k' was JSON-escaped and stored successfully in key: 'e'.",
                "FM_Memory_JSON_Escape: Final return handle: &H",
                "FM_Memory_JSON_Unescape: Starting execution.",
                "FM_Memory_JSON_Unescape: Error: The specified source key 'missing' was not found.",
                "FM_Memory_JSON_Unescape: Final return handle: &H",
            }));
  MCP_StoreLogLevel(2);
}

}  // namespace

namespace {

std::int32_t FakeFetch(std::int32_t) { return INT_BuildErrorJson(u"FAKE", u"fetch"); }
std::int32_t FakeExtract(std::int32_t) { return INT_BuildErrorJson(u"FAKE", u"extract"); }

// "fetchtext" and "extracttext" go to the handlers the program's entry hands
// over; without them they are unknown functions.
TEST_F(IoTest, WebAliasesReachTheHandlersHandedOver) {
  const std::string unknown =
      R"({"error_code":"UNKNOWN_FUNCTION","error_message":"The function 'fetchtext' is not a valid function in the )"
      R"('DataTools' category."})";
  EXPECT_EQ(Json(FM_Data_Dispatcher(Request("DataTools::FetchText", "{}"))), unknown);
  DT_SetWebHandlers(FakeFetch, FakeExtract);
  EXPECT_EQ(Json(FM_Data_Dispatcher(Request("datatools::FETCHTEXT", "{}"))),
            R"({"error_code":"FAKE","error_message":"fetch"})");
  EXPECT_EQ(Json(FM_Data_Dispatcher(Request("DataTools::ExtractText::x", "{}"))),
            R"({"error_code":"FAKE","error_message":"extract"})");
  DT_SetWebHandlers(nullptr, nullptr);
  EXPECT_EQ(Json(FM_Data_Dispatcher(Request("DataTools::FetchText", "{}"))), unknown);
}

}  // namespace
