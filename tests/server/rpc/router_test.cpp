#include "server/rpc/router.h"

#include <gtest/gtest.h>

#include <chrono>
#include <new>
#include <stdexcept>

#include "json/encoding.h"
#include "json/json.h"
#include "server/core/groups.h"

TEST(Router, CategoryIsTheWholeTextBeforeTheSeparator) {
  struct Case {
    std::u16string_view name;
    std::int32_t index;
  } cases[] = {
      {u"tasktools::runcodesync", 0},
      {u"FileTools::ReadFile", 4},
      {u"filetools::", 4},
      {u"webtools", 6},  // no function part: the group answers for it
      {u"functionalmemorytools::read", 10},
      {u"clipboardtools::write", 9},
      {u"tasktoolsx::runcodesync", -1},
      {u"filetoolsreadfile", -1},
      {u"functionalmemory::read", -1},
      {u" filetools::readfile", -1},
      {u"", -1},
      {u"::readfile", -1},
      // Letters whose Unicode case maps to ASCII name no group.
      {u"FileTool\u017F::AppendToFile", -1},  // long s: upper case is S
      {u"F\u0131leTools::GetInfo", -1},       // dotless i: upper case is I
      {u"Tas\u212ATools::RunCodeSync", -1},   // Kelvin sign
  };
  for (const Case& c : cases) {
    EXPECT_EQ(INT_ToolCategoryIndex(c.name), c.index)
        << std::string(c.name.begin(), c.name.end());
  }
}

// The name a call is judged by is the name that runs: a name that could be
// read as one tool by the state check and as another by a dispatcher
// resolves to nothing.
TEST(Router, NamesResolveToTheToolThatRunsOrToNothing) {
  struct Case {
    std::u16string_view name;
    bool resolves;
    std::int32_t category;
    std::u16string_view judged;
  } cases[] = {
      {u"FileTools::AppendToFile", true, 4, u"FileTools::AppendToFile"},
      {u"systemtools::executecommand", true, 7, u"systemtools::executecommand"},
      {u"webtools", true, 6, u"webtools"},
      {u"NoSuchTools::X", true, -1, u"NoSuchTools::X"},
      {u"FileTools::", true, 4, u"FileTools::"},
      // An alias is judged as the tool it runs.
      {u"DataTools::FetchText", true, 2, u"WebTools::FetchText"},
      {u"datatools::EXTRACTTEXT", true, 2, u"WebTools::ExtractText"},
      {u"DataTools::Replace", true, 2, u"DataTools::Replace"},
      {u"WebTools::FetchText", true, 6, u"WebTools::FetchText"},
      // A third field, anywhere.
      {u"SystemTools::ExecuteCommand::a", false, -1, u""},
      {u"SystemTools::ExecuteCommand::", false, -1, u""},
      {u"SystemTools::::ExecuteCommand", false, -1, u""},
      {u"UserTools::get_weather::x", false, -1, u""},
      // Units outside printable ASCII, in either field.
      {u"FileTool\u017F::AppendToFile", false, -1, u""},
      {u"F\u0131leTools::AppendToFile", false, -1, u""},
      {u"MemoryTools::List\u212Aeys", false, -1, u""},
      {u"FileTools::ReadF\u0130le", false, -1, u""},
      {std::u16string_view(u"FileTools::ReadFile\0", 20), false, -1, u""},
      {u"FileTools::Read\tFile", false, -1, u""},
      {u"FileTools::ReadFile\u007F", false, -1, u""},
  };
  for (const Case& c : cases) {
    INT_ToolTarget t;
    const std::string shown(c.name.begin(), c.name.end());
    ASSERT_EQ(INT_ResolveToolName(c.name, t), c.resolves) << shown;
    if (!c.resolves) {
      EXPECT_EQ(INT_DispatchCategorizedTool(c.name, 0), 0) << shown;
      continue;
    }
    EXPECT_EQ(t.category, c.category) << shown;
    EXPECT_EQ(t.name, c.name) << shown;
    EXPECT_EQ(t.judged, c.judged) << shown;
  }
}

TEST(Router, ServerMethodsGetAHintAndNoSuggestions) {
  std::vector<std::u16string> candidates = {u"resources/lists"};
  EXPECT_EQ(INT_ToolNotFoundText(u"Resources/List", candidates),
            u"Error: Tool 'Resources/List' not found. This is a valid server method, but it cannot "
            u"be used with 'tools/call'. Suggestion: Call the method 'Resources/List' directly.");
  EXPECT_NE(INT_ToolNotFoundText(u"resources/templates/list", {}).find(u"valid server method"),
            std::u16string::npos);
}

TEST(Router, SuggestionsByDistanceWithLengthLimits) {
  // Limits: 1 + length / 2, halves to even: 3 -> 2, 4 -> 3, 5 -> 4.
  EXPECT_EQ(INT_ToolNotFoundText(u"zz", {u"abc"}), u"Error: Tool 'zz' not found.");  // d 3 > 2
  EXPECT_EQ(INT_ToolNotFoundText(u"z", {u"abc"}), u"Error: Tool 'z' not found.");    // d 3 > 2
  EXPECT_EQ(INT_ToolNotFoundText(u"ab", {u"abc"}),
            u"Error: Tool 'ab' not found. Did you mean 'abc'?");
  EXPECT_EQ(INT_ToolNotFoundText(u"a", {u"abcd"}),
            u"Error: Tool 'a' not found. Did you mean 'abcd'?");  // d 3 <= 3
  EXPECT_EQ(INT_ToolNotFoundText(u"", {u"abcd"}), u"Error: Tool '' not found.");  // d 4 > 3
  EXPECT_EQ(INT_ToolNotFoundText(u"a", {u"abcde"}),
            u"Error: Tool 'a' not found. Did you mean 'abcde'?");  // d 4 <= 4
  // Case differences are edits.
  EXPECT_EQ(INT_ToolNotFoundText(u"x", {u"ABC"}), u"Error: Tool 'x' not found.");
  // Never at distance 7 or more, however long the candidate.
  EXPECT_EQ(INT_ToolNotFoundText(u"abcdefghijklmnopqrst", {u"abcdefghijklmXXXXXXX"}),
            u"Error: Tool 'abcdefghijklmnopqrst' not found.");
}

// A body may carry a name of megabytes: comparing it with every tool name in
// full took seconds of CPU per megabyte; it must stay a single quick pass.
TEST(Router, HugeUnknownNameIsAnsweredAtOnce) {
  std::vector<std::u16string> candidates(200, u"memorytools::read_something_long");
  std::u16string name(4u << 20, u'm');
  auto started = std::chrono::steady_clock::now();
  std::u16string text = INT_ToolNotFoundText(name, candidates);
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
  EXPECT_EQ(text, u"Error: Tool '" + name + u"' not found.");
  // Near misses in length are still compared.
  EXPECT_EQ(INT_ToolNotFoundText(u"memorytools::read_something_longer", {candidates[0]}),
            u"Error: Tool 'memorytools::read_something_longer' not found. Did you mean "
            u"'memorytools::read_something_long'?");
}

TEST(Router, SuggestionListNearestFirstAtMostThree) {
  std::vector<std::u16string> candidates = {u"memorytools::readx", u"memorytools::read",
                                            u"memorytools::reads", u"memorytools::xread",
                                            u"memorytools::delete"};
  EXPECT_EQ(INT_ToolNotFoundText(u"memorytools::read", {candidates[1]}),
            u"Error: Tool 'memorytools::read' not found. Did you mean 'memorytools::read'?");
  EXPECT_EQ(INT_ToolNotFoundText(u"memorytools::rea", {candidates[0], candidates[1]}),
            u"Error: Tool 'memorytools::rea' not found. Did you mean 'memorytools::read' or "
            u"'memorytools::readx'?");
  EXPECT_EQ(INT_ToolNotFoundText(u"memorytools::rea", candidates),
            u"Error: Tool 'memorytools::rea' not found. Did you mean 'memorytools::read', "
            u"'memorytools::readx' or 'memorytools::reads'?");
}

namespace {

std::int32_t OutOfMemory(std::int32_t) { throw std::bad_alloc(); }
std::int32_t Faulty(std::int32_t) { throw std::runtime_error("fault"); }
std::int32_t Strange(std::int32_t) { throw 42; }

}  // namespace

// A handler that throws is answered as a failed call of its tool.
TEST(Router, AThrowingHandlerAnswersAsAFailedCall) {
  W_JSON_Initialize();
  static const MCP_ToolGroup groups[] = {
      {"MathTools", OutOfMemory}, {"FileTools", Faulty}, {"DataTools", Strange}};
  MCP_GroupTable table;
  table.groups = groups;
  table.group_count = std::size(groups);
  MCP_SetGroupTable(table);
  const struct {
    std::u16string_view name;
    const char* json;
  } cases[] = {
      {u"mathtools::smartsequence",
       R"({"content":[{"text":"Insufficient memory to complete the call of 'mathtools::smartsequence'.","type":"text"}],)"
       R"("error":{"message":"Insufficient memory to complete the call of 'mathtools::smartsequence'.",)"
       R"("type":"MEMORY_ERROR"},"status":"ERROR"})"},
      {u"filetools::readfile",
       R"({"content":[{"text":"An unexpected error occurred in 'filetools::readfile'.","type":"text"}],)"
       R"("error":{"message":"An unexpected error occurred in 'filetools::readfile'.","type":"INTERNAL_ERROR"},)"
       R"("status":"ERROR"})"},
      {u"datatools::x",
       R"({"content":[{"text":"An unexpected error occurred in 'datatools::x'.","type":"text"}],)"
       R"("error":{"message":"An unexpected error occurred in 'datatools::x'.","type":"INTERNAL_ERROR"},)"
       R"("status":"ERROR"})"},
  };
  const std::int32_t request = W_JSON_ParseString(u"{}");
  for (const auto& c : cases) {
    const std::int32_t result = INT_DispatchCategorizedTool(c.name, request);
    ASSERT_GT(result, 0);
    EXPECT_EQ(INT_WstrToUtf8(W_JSON_ToString(result, 0, 0)), c.json);
    W_JSON_FreeHandle(result);
  }
  W_JSON_FreeHandle(request);
  MCP_SetGroupTable({});
}
