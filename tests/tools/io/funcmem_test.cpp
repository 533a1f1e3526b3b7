// Functional memory's routines that no tool routes: moving and peeking at a
// stored result, the older confirmation path and the confirmation list's
// setter.
#include <atomic>
#include <new>

#include "foundation/log.h"
#include "server/core/groups.h"
#include "server/tools/tool_states.h"
#include "tests/tools/io/io_fixture.h"
#include "tools/io/funcmem.h"

namespace {

using namespace std::string_literals;

std::string U8(std::u16string_view s) { return INT_WstrToUtf8(s); }
std::u16string W(std::string_view s) { return INT_Utf8ToWstr(s); }

// The compact JSON of an error result of that kind and message.
std::string ErrorJson(const std::string& kind, const std::string& message) {
  return R"({"content":[{"text":")" + message + R"(","type":"text"}],"error":{"message":")" + message +
         R"(","type":")" + kind + R"("},"status":"ERROR"})";
}

TEST_F(IoTest, MoveToMemoryMovesAResultToAPermanentKey) {
  ASSERT_EQ(Store("fm::Files::List", "a\r\nb"), 1);
  EXPECT_EQ(FunctionalMemoryTools::MoveToMemory(u"Files::List", u"kept"), 1);
  EXPECT_EQ(tmp.get("Memory/kept"), "a\0\r\0\n\0b\0"s);  // the PERMANENT tier's file
  EXPECT_EQ(X_AU(u"fm::Files::List"), 0);
  // Nothing left to move.
  EXPECT_EQ(FunctionalMemoryTools::MoveToMemory(u"Files::List", u"kept"), 0);
  EXPECT_EQ(FunctionalMemoryTools::MoveToMemory(u"never", u"other"), 0);
  EXPECT_EQ(X_AU(u"other"), 0);
  // Onto its own key: the entry becomes PERMANENT.
  ASSERT_EQ(Store("fm::self", "s"), 1);
  EXPECT_EQ(FunctionalMemoryTools::MoveToMemory(u"self", u"fm::self"), 1);
  std::int32_t found = 0, from_temp = 0;
  std::string tier;
  EXPECT_EQ(MCP_MemoryRecallEx(u"fm::self", found, from_temp, tier), "s");
  EXPECT_EQ(tier, "PERMANENT");
}

// A destination the store refuses loses nothing: the result stays to be
// read or moved again.
TEST_F(IoTest, MoveToMemoryKeepsTheResultWhenTheStoreFails) {
  ASSERT_EQ(Store("fm::k", "value"), 1);
  EXPECT_EQ(FunctionalMemoryTools::MoveToMemory(u"k", u"..\\outside"), 0);
  EXPECT_EQ(Recall("fm::k"), "value");
  EXPECT_EQ(FunctionalMemoryTools::MoveToMemory(u"k", u"inside"), 1);
  EXPECT_EQ(Recall("inside"), "value");
}

TEST_F(IoTest, ReadLinesPicksNumberedLinesAndLeavesTheResult) {
  ASSERT_EQ(Store("fm::r", "one\r\ntwo\r\nthree"), 1);
  const struct {
    const char* numbers;
    const char* json;
  } cases[] = {
      {"[2,9]", R"({"2":"two"})"},  // a number past the last line is left out
      {"[3,1,3]", R"({"1":"one","3":"three"})"},
      {"[2.6]", R"({"3":"three"})"},  // rounded
      {R"(["2",null,0,-1,true])", "{}"},
      {"[]", "{}"},
  };
  for (const auto& c : cases) EXPECT_EQ(U8(FunctionalMemoryTools::ReadLines(u"r", W(c.numbers))), c.json) << c.numbers;
  const std::string bad = ErrorJson(
      "INVALID_PARAMS", "Could not parse 'line_numbers' argument. It must be a valid JSON array of integers.");
  for (const char* numbers : {"[1", "", "{\"a\":1}", "2"})
    EXPECT_EQ(U8(FunctionalMemoryTools::ReadLines(u"r", W(numbers))), bad) << numbers;
  EXPECT_EQ(Recall("fm::r"), "one\r\ntwo\r\nthree");
  EXPECT_EQ(U8(FunctionalMemoryTools::ReadLines(u"none", u"[1]")),
            ErrorJson("RESULT_NOT_FOUND", "No result found for key: none"));
  // Lines end only at CR LF.
  ASSERT_EQ(Store("fm::lf", "a\nb"), 1);
  EXPECT_EQ(U8(FunctionalMemoryTools::ReadLines(u"lf", u"[1,2]")), R"({"1":"a\nb"})");
}

// A group whose one dispatcher counts its calls.
std::atomic<int> g_runs{0};
std::int32_t CountingDispatcher(std::int32_t) {
  ++g_runs;
  return W_JSON_ParseString(u"{\"ran\":true}");
}

std::atomic<int> g_answer{0};
std::u16string g_question;
std::int32_t FakeOperator(std::u16string_view question, std::int32_t permanent) {
  g_question = std::u16string(question) + (permanent ? u" [permanent]" : u"");
  return g_answer;
}

std::atomic<std::uint64_t> g_seconds{1000};
std::uint64_t FakeSeconds() { return g_seconds.load(); }

const MCP_ToolGroup kCountingGroups[] = {{"FileTools", CountingDispatcher}};

struct HeldCalls : IoTest {
  void SetUp() override {
    IoTest::SetUp();
    for (McpToolList l : {kToolListEnabled, kToolListConfirm, kToolListDisabled}) MCP_SetToolList(l, "");
    INT_FuncMem_SetAsker(FakeOperator);
    INT_FuncMem_SetClock(FakeSeconds);
    g_runs = 0;
    g_question.clear();
  }
  void TearDown() override {
    INT_FuncMem_SetAsker(nullptr);
    INT_FuncMem_SetClock(nullptr);
    MCP_ResetSecurityLists();
    IoTest::TearDown();
  }
  ScopedGroupTable groups{kCountingGroups};
};

TEST_F(HeldCalls, SettingTheConfirmationListHoldsItsNames) {
  MCP_StoreLogLevel(2);
  MCP_TakeLogLines();
  INT_FuncMem_SetConfirmationList("FileTools::Delete,FileTools::Move");
  EXPECT_EQ(MCP_GetToolLists().confirm, "*FileTools::Delete*FileTools::Move*");
  bool logged = false;
  for (const std::u16string& line : MCP_TakeLogLines())
    logged |= U8(line).find("Functional Memory Confirmation List has been updated.") != std::string::npos;
  EXPECT_TRUE(logged);
  for (const char* name : {"FileTools::Delete", "filetools::move"}) {
    const int held = INT_FuncMem_CheckPolicy(W(name), u"{}", false);
    ASSERT_GT(held, 0) << name;
    EXPECT_NE(Json(held).find("CONFIRMATION_REQUIRED"), std::string::npos) << name;
  }
  EXPECT_EQ(INT_FuncMem_CheckPolicy(u"FileTools::ReadFile", u"{}", false), 0);
  // Items are taken as written: a blank after the comma is part of the name.
  INT_FuncMem_SetConfirmationList("FileTools::Delete, FileTools::Move");
  EXPECT_EQ(INT_FuncMem_CheckPolicy(u"FileTools::Move", u"{}", false), 0);
}

// The older confirmation path asks the operator as ConfirmExecute does; only
// a yes runs the held call, and the call still meets the tool-state lists.
TEST_F(HeldCalls, LegacyConfirmationRunsAHeldCallOnlyAfterTheOperatorsYes) {
  const std::u16string denied_token = INT_FuncMem_IssueToken(u"FileTools::Delete", uR"({"path":"x"})");
  g_answer = 0;
  EXPECT_EQ(U8(INT_FuncMem_ConfirmLegacy(denied_token)),
            ErrorJson("PERMISSION_DENIED", "The operator denied the request to execute 'FileTools::Delete'."));
  EXPECT_EQ(g_runs, 0);
  EXPECT_EQ(U8(g_question),
            "The AI client requests to execute the function 'FileTools::Delete'. How do you wish to proceed?"
            "\r\nArguments: {\"path\":\"x\"}");
  // Used up by the refusal.
  EXPECT_EQ(U8(INT_FuncMem_ConfirmLegacy(denied_token)),
            ErrorJson("TOKEN_NOT_FOUND", "The confirmation token is invalid or has already been used."));

  g_answer = 1;
  EXPECT_EQ(U8(INT_FuncMem_ConfirmLegacy(INT_FuncMem_IssueToken(u"FileTools::Delete", uR"({"path":"x"})"))),
            R"({"ran":true})");
  EXPECT_EQ(g_runs, 1);

  // A yes does not lift a refusal of the tool-state lists.
  MCP_SetToolList(kToolListDisabled, "*FileTools::Delete*");
  EXPECT_EQ(U8(INT_FuncMem_ConfirmLegacy(INT_FuncMem_IssueToken(u"FileTools::Delete", uR"({"path":"x"})"))),
            ErrorJson("DISABLED_BY_ADMIN", "The function 'FileTools::Delete' is currently disabled."));
  EXPECT_EQ(g_runs, 1);

  const std::u16string old = INT_FuncMem_IssueToken(u"FileTools::Move", u"{}");
  g_seconds += kFuncMemTokenLifeSeconds + 1;
  g_question.clear();
  EXPECT_EQ(U8(INT_FuncMem_ConfirmLegacy(old)),
            ErrorJson("TOKEN_EXPIRED", "The confirmation token has expired. Please re-issue the original command."));
  EXPECT_EQ(U8(INT_FuncMem_ConfirmLegacy(u"{00000000-0000-0000-0000-000000000000}")),
            ErrorJson("TOKEN_NOT_FOUND", "The confirmation token is invalid or has already been used."));
  EXPECT_TRUE(g_question.empty());  // no token, no question
}

// A held call whose handler throws is answered, and leaves no nesting count
// behind on its thread.
std::int32_t Throwing(std::int32_t) { throw std::bad_alloc(); }

TEST_F(IoTest, AThrowingHeldCallIsAnsweredEachTime) {
  static const MCP_ToolGroup throwing[] = {{"MathTools", Throwing}};
  const ScopedGroupTable groups(throwing);
  for (int i = 0; i < 2 * kFuncMemMaxNesting; ++i) {
    const std::string json = Json(INT_FuncMem_Execute(u"MathTools", u"SmartSequence", u"{}"));
    EXPECT_NE(json.find(R"("type":"MEMORY_ERROR")"), std::string::npos) << json;
  }
}

}  // namespace
