// MathTools handlers called with request documents: the paths the end-to-end
// test does not reach (legacy clients, argument edge cases, bounds).
#include <gtest/gtest.h>
#include <string>

#include "json/encoding.h"
#include "json/json.h"
#include "math/math_tools.h"
#include "server/http/sessions.h"
#include "server/tools/tool_directory.h"
#include "server/tools/tools_list.h"

namespace {

// Fixture for driving MathTools handlers directly: a tool name and a JSON argument text go in, and
// Call returns the whole serialized reply while Text returns only the first content text, which is
// where both results and error messages land.
class MathToolsTest : public ::testing::Test {
 protected:
  // The JSON layer is set up once for the whole suite, before any helper parses or builds a
  // document.
  static void SetUpTestSuite() { W_JSON_Initialize(); }
  // Some tests lower the compat level to reach the legacy paths; restoring level 1 here keeps that
  // setting from reaching later tests, whatever order they run in.
  void TearDown() override { MCP_SetCompatLevel(1); }

  // The text of the answer to a call of `tool` with the arguments (JSON).
  static std::string Call(const std::string& tool, const std::string& args) {
    // The arguments are spliced in as raw text, so each test's args must already be valid JSON;
    // for tool "LoopCalc" the request reads
    // {"params":{"name":"MathTools::LoopCalc","arguments":<args>}}.
    const JsonDoc request(W_JSON_ParseString(
        INT_Utf8ToWstr(R"j({"params":{"name":"MathTools::)j" + tool + R"j(","arguments":)j" + args + "}}")));
    // EXPECT rather than ASSERT because the helper returns a value; a parse failure is recorded
    // but the dispatch still runs.
    EXPECT_TRUE(request);
    const JsonDoc result(FM_Math_Dispatcher(request.Get()));
    // The reply comes back as UTF-8 text so tests can search it for fields such as "type" or
    // "status" without walking the document.
    return INT_WstrToUtf8(W_JSON_ToString(result.Get(), 0, 0));
  }

  // Parses the reply again and reads content[0].text; for error replies that text repeats the
  // message, as the memory-failure test shows with the full document.
  static std::string Text(const std::string& tool, const std::string& args) {
    const std::string reply = Call(tool, args);
    const JsonDoc doc(W_JSON_ParseString(INT_Utf8ToWstr(reply)));
    return INT_WstrToUtf8(W_JSON_GetStringByPath(doc.Get(), u"content[0].text"));
  }
};

TEST_F(MathToolsTest, LegacyClientsGetOneLinePerFormula) {
  // At level 0 the formula is split on CRLF, LF or a lone CR, blank lines are dropped and each
  // line is trimmed (" 2+2 " shows as "2+2"). One failing line does not stop the rest, and the
  // results are joined by CRLF with no trailing one.
  MCP_SetCompatLevel(0);
  EXPECT_EQ(Text("ResolveFormula", R"j({"formula":"1+1\r\n\r\n 2+2 \n5/0\rHEX(255)"})j"),
            "formula: 1+1, result: 2\r\nformula: 2+2, result: 4\r\nformula: 5/0, error: Division by zero.\r\n"
            "formula: HEX(255), result: &HFF");
  // When a correction is applied, its notice comes before the result line in the same text.
  EXPECT_EQ(Text("ResolveFormula", R"j({"formula":"ceiling(1.5)"})j"),
            "**Syntax Corrections Applied:**\r\nReplaced 'ceiling(' with 'ceil(' for compatibility.\r\n"
            "formula: ceiling(1.5), result: 2");
  // The same blank-only formula gives an empty text at level 0 but an explicit error at level 1.
  EXPECT_EQ(Text("ResolveFormula", R"j({"formula":"\n\n"})j"), "");
  MCP_SetCompatLevel(1);
  EXPECT_EQ(Text("ResolveFormula", R"j({"formula":"\n\n"})j"), "Error: No formula provided");
  // The JSON "7\\2" decodes to 7\2; with an empty formula the input is evaluated instead, and 3
  // shows that the backslash divides and drops the fraction.
  EXPECT_EQ(Text("ResolveFormula", R"j({"formula":"","input":"7\\2"})j"), "3");
  // Results are printed without a leading zero, as in .893996663601 here.
  EXPECT_EQ(Text("ResolveFormula", R"j({"formula":"sin(90)","options":"deg"})j"), ".893996663601");
}

TEST_F(MathToolsTest, LoopCalcArguments) {
  // Markdown table head that every successful LoopCalc text starts with; the error cases below
  // expect their text alone.
  const std::string head = "| **#loop** | **Formula** | **Result** |\r\n|:---:|:---:|:---:|\r\n";
  struct Case {
    const char* args;
    std::string rows;  // after the table head; a text without rows stands alone
    // False for the argument errors, whose expected text is compared without the table head.
    bool table = true;
  };
  // #value starts at 0 and each row's result feeds the next row, so 0*2 stays 0. In the squaring
  // case, row 1 gives -3 and row 2 reads (-3)^2 - 3 = 6. The '?' error stops the table after one
  // row, while division by zero marks each row and goes on. Braces are evaluated inside the row
  // text first: 2*10 becomes 20, then 20+2 = 22. Substitution is textual, so "2#loop" reads 21 and
  // "#loop.5" reads 3.5. A formula given as a JSON object has its inner formula used.
  const Case cases[] = {
      {R"j({"formula":"#value*2","start_value":1,"end_value":2})j", "| 1 | `0*2` | 0 |\r\n| 2 | `0*2` | 0 |\r\n"},
      // A negative start is read as 0, a step of 0 or below as 1.
      {R"j({"formula":"#loop","start_value":-5,"end_value":1,"step_value":-2})j",
       "| 0 | `0` | 0 |\r\n| 1 | `1` | 1 |\r\n"},
      {R"j({"formula":"#loop","start_value":3,"end_value":3})j", "| 3 | `3` | 3 |\r\n"},
      // Negative results go back into the formula in parentheses.
      {R"j({"formula":"#value = #value^2 - 3","start_value":1,"end_value":2})j",
       "| 1 | `0^2 - 3` | -3 |\r\n| 2 | `(-3)^2 - 3` | 6 |\r\n"},
      {R"j({"formula":"#value > 3 ? 1 : 0","start_value":1,"end_value":3})j",
       "| 1 | `0 > 3 ? 1 : 0` | **Error: Use IIF(), not '?'** (Stopped) |\r\n"},
      {R"j({"formula":"#loop/0","start_value":1,"end_value":2})j",
       "| 1 | `1/0` | **Error: Division by zero.** |\r\n| 2 | `2/0` | **Error: Division by zero.** |\r\n"},
      {R"j({"formula":"{i:#loop*10}+#loop","start_value":2,"end_value":2})j", "| 2 | `20+2` | 22 |\r\n"},
      // Formulas compiled once for all rows, and ones whose rows are read
      // from their own texts: the same tables either way.
      {R"j({"formula":"#loop^2 + 3*#loop - 7","start_value":0,"end_value":2})j",
       "| 0 | `0^2 + 3*0 - 7` | -7 |\r\n| 1 | `1^2 + 3*1 - 7` | -3 |\r\n| 2 | `2^2 + 3*2 - 7` | 3 |\r\n"},
      {R"j({"formula":"asin(#loop/2) + #loop#*0","start_value":1,"end_value":1})j",
       "| 1 | `asin(1/2) + 1*0` | .523598775598 |\r\n"},
      {R"j({"formula":"2#loop","start_value":1,"end_value":1})j", "| 1 | `21` | 21 |\r\n"},
      {R"j({"formula":"#loop.5","start_value":3,"end_value":3})j", "| 3 | `3.5` | 3.5 |\r\n"},
      {R"j({"formula":"{\"tool\":\"MathTools::ResolveFormula\",\"formula\":\"#loop+1\"}",)j"
       R"j("start_value":1,"end_value":1})j",
       "| 1 | `1+1` | 2 |\r\n"},
      {R"j({"formula":"#valueB","start_value":1,"end_value":1,"initial_value":"4, 5"})j", "| 1 | `4` | 4 |\r\n"},
      {R"j({"start_value":1,"end_value":1})j", "Error: Required 'formula' is missing.", false},
      {R"j({"formula":"1","start_value":[1],"end_value":1})j", "Error: Missing 'start_value'.", false},
      {R"j({"formula":"1","start_value":1})j", "Error: Missing 'end_value'.", false},
  };
  // Each case's args are streamed into the failure message so a mismatch names its row.
  for (const Case& c : cases) EXPECT_EQ(Text("LoopCalc", c.args), c.table ? head + c.rows : c.rows) << c.args;
}

TEST_F(MathToolsTest, SmartSequenceEdges) {
  // With two initial values, index 2 is the second given value itself (1), not a computed term.
  EXPECT_EQ(Text("SmartSequence", R"j({"formula":"#value+1","initial_values":"1, 1","target_index":2})j"),
            "Analysis Completed: Target Reached (No Cycle Detected).\r\nValue at Index 2: 1\r\n");
  // Indexes count from 1 and #value is the previous term: 1, 2, 4, 8, so index 4 holds 8.
  EXPECT_EQ(Text("SmartSequence", R"j({"formula":"#value*2","initial_values":"1","target_index":4})j"),
            "Analysis Completed: Target Reached (No Cycle Detected).\r\nValue at Index 4: 8\r\n");
  // Each failure is matched by a substring of the whole reply, so error fields such as "type" can
  // be checked as well as the text.
  const struct {
    const char* args;
    const char* reply_part;
  } failures[] = {
      {R"j({"formula":"1","initial_values":"1,2,3,4,5,6","target_index":9})j", "Order must be between 1 and 5."},
      {R"j({"formula":"1","initial_values":"1","target_index":999999,"max_iterations":2})j", "Sequence size too large."},
      {R"j({"formula":"1","target_index":3})j", "Missing formula or initial_values."},
      {R"j({"formula":"1","initial_values":"1","target_index":0})j", "Target index must be positive."},
      {R"j({"formula":"#val(n-1)/0","initial_values":"1","target_index":3})j",
       R"j("Calculation failed at index 2: Error: Division by zero.","type":"EVAL_ERROR")j"},
  };
  // Call, not Text, because the last case checks the JSON error fields next to the message.
  for (const auto& f : failures)
    EXPECT_NE(Call("SmartSequence", f.args).find(f.reply_part), std::string::npos) << f.args;
}

TEST_F(MathToolsTest, SmartSequenceAnswersAFailedAllocation) {
  const char* args = R"j({"formula":"#value+1","initial_values":"1","target_index":10,"max_iterations":90})j";
  // With the allocation hook armed, the reply is compared in full: an ERROR status, a MEMORY_ERROR
  // error object, and a content text that repeats the message, with keys in sorted order.
  INT_SetSequenceAllocFailure(100);
  EXPECT_EQ(Call("SmartSequence", args),
            R"j({"content":[{"text":"Insufficient memory to allocate sequence arrays.","type":"text"}],)j"
            R"j("error":{"message":"Insufficient memory to allocate sequence arrays.","type":"MEMORY_ERROR"},)j"
            R"j("status":"ERROR"})j");
  // With the hook set back to 0 the same arguments succeed (1 incremented up to index 10 gives
  // 10). So the earlier failure came from the hook alone, and later tests see normal allocation.
  INT_SetSequenceAllocFailure(0);
  EXPECT_EQ(Text("SmartSequence", args),
            "Analysis Completed: Target Reached (No Cycle Detected).\r\nValue at Index 10: 10\r\n");
}

TEST_F(MathToolsTest, NumericToolArguments) {
  // Without a variable or range, RootFinder rejects the call as INVALID_PARAMS before evaluating
  // anything.
  EXPECT_NE(Call("RootFinder", R"j({"formula":"x"})j").find(R"j("type":"INVALID_PARAMS")j"), std::string::npos);
  EXPECT_NE(Call("Integrate", R"j({"formula":"x","variable":"x","intervals":200001})j")
                .find("Intervals must be at most 100000."),
            std::string::npos);
  // An empty range gives 0 for both the integral and the average, and a step size of 0 over the
  // default 100 intervals.
  EXPECT_EQ(Text("Integrate", R"j({"formula":"x","variable":"x","min_value":2,"max_value":2})j"),
            "Integration Completed (Simpson's Rule).\r\nIntegral of `x` dx from 2 to 2:\r\n\r\n**Result:** 0\r\n"
            "**Average Value:** 0\r\nStep Size (dx): 0 (100 intervals)\r\n");
  // Reversed bounds negate the result: the integral of x from 0 to 1 is .5, so 1 to 0 gives -.5.
  EXPECT_NE(Text("Integrate", R"j({"formula":"x","variable":"x","min_value":1,"max_value":0})j").find("**Result:** -.5"),
            std::string::npos);
  // SQR of the negative part of -5..5 fails, and the Optimizer reports that as an EVAL_ERROR
  // instead of skipping those points.
  EXPECT_NE(Call("Optimizer", R"j({"formula":"SQR(x)","variable":"x","mode":"MIN","min_value":-5,"max_value":5})j")
                .find(R"j("type":"EVAL_ERROR")j"),
            std::string::npos);
  // The mode " min " is accepted after trimming and is echoed as "(min)"; the variable's own name
  // t appears in the output.
  const std::string min = Text("Optimizer", R"j({"formula":"(t-1)^2","variable":"t","mode":" min ",)j"
                                            R"j("min_value":-4,"max_value":4,"precision":0.000001})j");
  EXPECT_NE(min.find("Optimization Completed (min).\r\nOptimal Input (t): "), std::string::npos) << min;
}

// The formula is the constant 5, so every trial gives 5 and each condition yields either 100% or
// 0%. A bare "5" counts as equality, and "abc" is not a condition, so no probability section is
// written.
TEST_F(MathToolsTest, MonteCarloConditionsAndBounds) {
  const struct {
    const char* condition;
    const char* line;  // empty: no probability section
  } cases[] = {
      {"> 4", "Condition (> 4): **100%** chance."}, {"<5", "Condition (<5): **0%** chance."},
      {">= 5", "Condition (>= 5): **100%** chance."}, {"<=4.9", "Condition (<=4.9): **0%** chance."},
      {"!= 5", "Condition (!= 5): **0%** chance."},   {"5", "Condition (5): **100%** chance."},
      {"==5", "Condition (==5): **0%** chance."},     {"abc", ""},
  };
  for (const auto& c : cases) {
    const std::string text =
        Text("MonteCarlo", std::string(R"j({"formula":"5","trials":10,"condition":")j") + c.condition + "\"}");
    // An empty expected line selects the check that the "Probability" section is absent.
    if (*c.line) EXPECT_NE(text.find(c.line), std::string::npos) << text;
    else EXPECT_EQ(text.find("Probability"), std::string::npos) << text;
  }
  // A request for 500000 trials is capped, and the text reports 100000.
  EXPECT_NE(Text("MonteCarlo", R"j({"formula":"RND()","trials":500000})j").find("Trials: 100000\r\n"),
            std::string::npos);
}

// A failed evaluation is an EVAL_ERROR that names where it happened; at a
// bound of Integrate's range the evaluator's text stands alone.
TEST_F(MathToolsTest, FailedEvaluationsNameTheirPlace) {
  // With 2 intervals over 0..2 the nodes are 0, 1 and 2, so x=1 is an inner node and its place is
  // named; for LOG the failing x=0 is the lower bound, where the evaluator's text is returned
  // alone. RND()-2 is never zero, yet /0 fails on trial 1.
  const struct {
    const char* tool;
    const char* args;
    const char* text;
  } cases[] = {
      {"Integrate", R"j({"formula":"LOG(x)","variable":"x","min_value":0,"max_value":1})j",
       "Error: Argument for LOG (LN) must be > 0."},
      {"Integrate", R"j({"formula":"1/(x-1)","variable":"x","min_value":0,"max_value":2,"intervals":2})j",
       "Calculation failed at x=1: Error: Division by zero."},
      {"MonteCarlo", R"j({"formula":"1/(RND()-2)/0"})j", "Simulation failed at trial 1: Error: Division by zero."},
      {"RootFinder", R"j({"formula":"1/x","variable":"x","min_value":0,"max_value":1})j",
       "Calculation failed at x=0: Error: Division by zero."},
  };
  for (const auto& c : cases) {
    const std::string reply = Call(c.tool, c.args);
    // The full reply must carry the EVAL_ERROR type, while Text checks the exact message for each
    // tool.
    EXPECT_NE(reply.find(R"j("type":"EVAL_ERROR")j"), std::string::npos) << reply;
    EXPECT_EQ(Text(c.tool, c.args), c.text) << c.args;
  }
}

// With precision 0 the reported counts differ by tool: RootFinder stops at 101 iterations, the
// Optimizer at 100.
TEST_F(MathToolsTest, SearchesStopAfterTheirIterationBound) {
  // A precision of 0 is never reached: both searches end at their bound.
  EXPECT_NE(Text("RootFinder", R"j({"formula":"x-1","variable":"x","min_value":0,"max_value":3,"precision":0})j")
                .find("\r\nIterations: 101\r\n"),
            std::string::npos);
  EXPECT_NE(Text("Optimizer", R"j({"formula":"(x-1)^2","variable":"x","mode":"min","min_value":0,"max_value":3,)j"
                              R"j("precision":0})j")
                .find("\r\nIterations: 100\r\n"),
            std::string::npos);
}

TEST_F(MathToolsTest, WorkAndTableSizeAreBounded) {
  std::string sum = "1";
  // The formula becomes "1" plus 1000 "+1", 2001 characters; 2001 × 100000 trials = 200,100,000,
  // past the 100,000,000-character budget, so the call is refused before evaluating.
  for (int i = 0; i < 1000; ++i) sum += "+1";
  EXPECT_NE(Call("MonteCarlo", R"j({"formula":")j" + sum + R"j(","trials":100000})j")
                .find("The formula is too long for 100000 evaluations (at most 100000000 characters of formula "
                      "text per call)."),
            std::string::npos);
  // Blanks cost the evaluator little but fill the table.
  const std::string wide = "1" + std::string(1200, ' ') + "+1";
  // The formula has 1203 characters and every row repeats it, so rows from 1000 up take 1222 bytes
  // each. With the 63-byte head, 6865 rows come to 8,387,986 bytes, and row 6866 takes the table
  // past 8,388,608.
  EXPECT_EQ(Text("LoopCalc", R"j({"formula":")j" + wide + R"j(","start_value":1,"end_value":10000})j"),
            "Error: The table grew past 8388608 bytes at row 6866; use fewer rows or a shorter formula.");
}

TEST_F(MathToolsTest, RegistrationAndDispatch) {
  std::int32_t count = 0;
  // Registration counts into the caller's variable, which starts at 0 here, so exactly the seven
  // MathTools entries are counted.
  INT_InitToolRegistrationState(count);
  INT_RegisterTools_MathTools(count);
  ASSERT_EQ(count, 7);
  const char* names[] = {"MathTools::ResolveFormula", "MathTools::LoopCalc",  "MathTools::SmartSequence",
                         "MathTools::RootFinder",     "MathTools::Optimizer", "MathTools::Integrate",
                         "MathTools::MonteCarlo"};
  // Tool positions are 1-based, so names[i] sits at position i + 1 in this order.
  for (std::int32_t i = 0; i < count; ++i) EXPECT_EQ(MCP_ToolNameAt(i + 1), names[i]);
  ToolFullDef root{};
  // Record 4 is RootFinder, the fourth name above; its built schema must type min_value as a
  // number.
  ASSERT_TRUE(MCP_ToolRecordGet(4, root));
  const JsonDoc def(INT_BuildToolDefinitionJson(root));
  EXPECT_EQ(INT_WstrToUtf8(W_JSON_GetStringByPath(def.Get(), u"inputSchema.properties.min_value.type")), "number");
  // After the directory is freed, an unknown tool still gets a JSON error, and the message names
  // it in lower case ('solve').
  INT_FreeToolDirectory();
  EXPECT_NE(Call("Solve", "{}").find(R"j("error_message":"The function 'solve' is not a valid function in the )j"
                                     R"j('MathTools' category.")j"),
            std::string::npos);
}

}  // namespace
