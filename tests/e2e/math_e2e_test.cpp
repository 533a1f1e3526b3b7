// MathTools over HTTP: the running program's replies, byte for byte, and the
// numeric tools' results against their analytic values.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>

#include "tests/e2e/rpc_post.h"

using e2e::Client;
using e2e::Server;

namespace {

struct MathTools : ::testing::Test {
  // program: the build of the server to run.
  explicit MathTools(const char* program = VRK_SERVER_PROGRAM)
      : server{R"({"featureFlags":{"MathTools::*":"1","MemoryTools::*":"1"}})", true, program} {}
  Server server;
  void SetUp() override {
    server.Start();
    ASSERT_TRUE(server.WaitListening()) << server.Output();
  }

  // The reply body of one tools/call on a new connection.
  std::string Call(const std::string& name, const std::string& args) {
    // The request body is built by hand, with args put in as raw JSON.
    const std::string body = R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":")" + name +
                             R"(","arguments":)" + args + "}}";
    // Each call uses a new Client connection, sends one POST to /mcp and reads one response.
    Client c(server.port);
    // Content-Length is body.size(), a count of bytes, so non-ASCII arguments are counted
    // correctly.
    EXPECT_TRUE(c.Send("POST /mcp HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(server.port) +
                       "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
                       "\r\n\r\n" + body));
    const std::string r = c.ReadResponse();
    const std::size_t end = r.find("\r\n\r\n");
    // Returns only the body after the header break, or the whole reply when no break is found.
    return end == std::string::npos ? r : r.substr(end + 4);
  }
};

// CR and LF as JSON writes them; the texts below carry other escapes
// already written out.
std::string Escaped(const std::string& text) {
  std::string out;
  // Only CR and LF are escaped, so texts holding quotes or backslashes have to carry their escapes
  // already.
  for (char c : text) out += c == '\r' ? "\\r" : c == '\n' ? "\\n" : std::string(1, c);
  return out;
}

// {"id":1,"jsonrpc":"2.0","result":{"content":[{"text":TEXT,"type":"text"}],"status":STATUS}}
std::string Answer(const std::string& text, const std::string& status = "COMPLETED") {
  // "isError":true is added only for an ERROR or FAILED status.
  return R"({"id":1,"jsonrpc":"2.0","result":{"content":[{"text":")" + Escaped(text) +
         R"(","type":"text"}],)" + std::string(status == "ERROR" || status == "FAILED" ? R"("isError":true,)" : "") +
         R"("status":")" + status + R"("}})";
}

// A tool failure carries its message twice, once as content text and once in the error object.
std::string Failure(const std::string& kind, const std::string& message) {
  return R"({"id":1,"jsonrpc":"2.0","result":{"content":[{"text":")" + Escaped(message) +
         R"(","type":"text"}],"error":{"message":")" + Escaped(message) + R"(","type":")" + kind +
         R"("},"isError":true,"status":"ERROR"}})";
}

// The number after `label` in a reply.
double NumberAfter(const std::string& reply, const std::string& label) {
  const std::size_t at = reply.find(label);
  // NaN when the label is missing makes any EXPECT_NEAR fail. strtod reads only the number at the
  // start.
  return at == std::string::npos ? NAN : std::strtod(reply.c_str() + at + label.size(), nullptr);
}

TEST_F(MathTools, ResolveFormula) {
  // Multiplication comes before addition: 3*4 first, then 2, which gives 14.
  EXPECT_EQ(Call("MathTools::ResolveFormula", R"({"formula":"2+3*4"})"), Answer("14"));
  // A failing formula is no tool failure: the message is the answer.
  EXPECT_EQ(Call("mathtools::RESOLVEFORMULA", R"({"formula":"1/0"})"), Answer("Error: Division by zero."));
  // "expression" is accepted in place of "formula", and surrounding spaces are ignored.
  EXPECT_EQ(Call("MathTools::ResolveFormula", R"({"expression":" 2^10 "})"), Answer("1024"));
  // With the option "#", sin(90) gives 1, so the angle is read in degrees.
  EXPECT_EQ(Call("MathTools::ResolveFormula", R"j({"formula":"sin(90)","options":"#"})j"), Answer("1"));
  // Only the first line's result, 1/3, is answered. It is printed with 12 digits and without a
  // leading zero.
  EXPECT_EQ(Call("MathTools::ResolveFormula", R"({"formula":"1/3\r\n2+2"})"), Answer(".333333333333"));
  // A formula made only of spaces counts as not given and comes back as ERROR.
  EXPECT_EQ(Call("MathTools::ResolveFormula", R"({"formula":"  "})"),
            Answer("The required 'formula' parameter was not provided.", "ERROR"));
  // MOD binds before +, so the result is 10 + (7 MOD 3) = 11. The warning and hints come before it
  // because + and MOD stand without parentheses.
  EXPECT_EQ(Call("MathTools::ResolveFormula", R"({"formula":"10 + 7 MOD 3"})"),
            Answer("**WARNING: Potential Operator Precedence Error Detected.**\r\n"
                   "Your formula contains Addition/Subtraction and Modulo without parentheses (e.g., 'A+B%C').\r\n"
                   "This calculates as 'A + (B%C)'. If you meant '(A+B)%C', please add parentheses.\r\n\r\n"
                   "**Correct Operator Syntax Reference:**\r\n"
                   "* **Arithmetic:** `+`, `-`, `*`, `/`, `\\\\` (Integer Div), `^` (Power), `MOD` (Remainder).\r\n"
                   "* **Relational:** `=`, `<>`, `<`, `>`, `<=`, `>=`.\r\n"
                   "* **Note:** Use `( )` to enforce order. `MOD` is evaluated BEFORE `+` and `-`.\r\n\r\n"
                   "**Math Context Hint:**\r\n"
                   "You are performing modular arithmetic. Be aware that:\r\n"
                   "1. **Periodicity:** Recursive sequences modulo N are periodic (Pisano Period).\r\n\r\n"
                   "Result: 11"));
  // ceiling( is rewritten to ceil( and reported, and ceil(2.1) gives 3.
  EXPECT_EQ(Call("MathTools::ResolveFormula", R"j({"formula":"ceiling(2.1)"})j"),
            Answer("**Syntax Corrections Applied:**\r\nReplaced 'ceiling(' with 'ceil(' for compatibility.\r\n"
                   "Result: 3"));
}

TEST_F(MathTools, MemReadsTheMemoryStore) {
  // With nothing stored under 7, MEM(7) counts as 0. The fixture starts a fresh server for each
  // test, so the store is empty here.
  EXPECT_EQ(Call("MathTools::ResolveFormula", R"({"formula":"MEM(7)+1"})"), Answer("1"));
  Call("MemoryTools::Store", R"({"key":"7","value":"41.5 apples"})");
  // From "41.5 apples" only the leading number is read, which gives 41.5+1 = 42.5.
  EXPECT_EQ(Call("MathTools::ResolveFormula", R"({"formula":"MEM(7)+1"})"), Answer("42.5"));
}

TEST_F(MathTools, UnknownFunction) {
  // Here the error object is the whole result of the JSON-RPC answer.
  EXPECT_EQ(Call("MathTools::Solve", "{}"),
            R"({"id":1,"jsonrpc":"2.0","result":)" +
                e2e::ToolError("UNKNOWN_FUNCTION", "The function 'solve' is not a valid function in the 'MathTools' category.") +
                "}");
}

TEST_F(MathTools, LoopCalcTable) {
  // The initial values fill #valueB and then #valueA. Each row's result becomes the next #valueA,
  // and the old #valueA becomes #valueB, so rows 1 to 5 run 1, 2, 3, 5, 8.
  EXPECT_EQ(Call("MathTools::LoopCalc",
                 R"({"formula":"#valueA + #valueB","start_value":1,"end_value":5,"initial_values":"0, 1"})"),
            Answer("| **#loop** | **Formula** | **Result** |\r\n|:---:|:---:|:---:|\r\n"
                   "| 1 | `1 + 0` | 1 |\r\n| 2 | `1 + 1` | 2 |\r\n| 3 | `2 + 1` | 3 |\r\n"
                   "| 4 | `3 + 2` | 5 |\r\n| 5 | `5 + 3` | 8 |\r\n"));
  // The ternary is refused in each row of the table, not as a failure of the whole tool.
  EXPECT_EQ(Call("MathTools::LoopCalc", R"({"formula":"#loop > 3 ? 1 : 0","start_value":3,"end_value":4})"),
            Answer("| **#loop** | **Formula** | **Result** |\r\n|:---:|:---:|:---:|\r\n"
                   "| 3 | `3 > 3 ? 1 : 0` | **Error: Use IIF(), not '?'** |\r\n"
                   "| 4 | `4 > 3 ? 1 : 0` | **Error: Use IIF(), not '?'** |\r\n"));
  // Start above end is refused as a whole.
  EXPECT_EQ(Call("MathTools::LoopCalc", R"({"formula":"#loop","start_value":5,"end_value":3})"),
            Answer("Error: Invalid range.", "ERROR"));
  // The row count is checked before any row is computed, so two billion rows fail at once.
  EXPECT_EQ(Call("MathTools::LoopCalc", R"({"formula":"#loop","start_value":0,"end_value":2000000000})"),
            Answer("Error: The range has more than 10000 rows; split it into several calls.", "ERROR"));
}

TEST_F(MathTools, SmartSequenceFindsTheFibonacciMod10Cycle) {
  // The state at 63 repeats the one at 3, so the period is 63-3 = 60, and index 100 maps to 100-60
  // = 40.
  EXPECT_EQ(Call("MathTools::SmartSequence",
                 R"j({"formula":"(#val(n-1) + #val(n-2)) MOD 10","initial_values":"0, 1","target_index":100})j"),
            Answer("Analysis Completed: Cycle Detected.\r\nValue at Index 100: 6\r\n"
                   "State at Index 63 repeats Index 3.\r\nPeriod Length: 60.\r\n"
                   "Projection: Index 100 maps to 40.\r\n\r\n"
                   "**Math Context Hint:**\r\n"
                   "You are performing modular arithmetic. Be aware that:\r\n"
                   "1. **Periodicity:** Recursive sequences modulo N are periodic (Pisano Period).\r\n"
                   "2. **Mod 10 Specifics:** The Fibonacci sequence Modulo 10 has a period of **60**.\r\n"
                   "   (Do not assume a shorter period like 12 or 24 based on a small sample).\r\n\r\n"));
  // Without max_iterations, a target of 5000 on a sequence that never repeats runs into the limit.
  EXPECT_EQ(Call("MathTools::SmartSequence", R"({"formula":"#val(n-1) + 1","initial_values":"0","target_index":5000})"),
            Failure("ITERATION_LIMIT", "Maximum iterations reached."));
}

TEST_F(MathTools, RootFinder) {
  // Bisection over [0,5] stops after 19 halvings with a precision below 1e-5. The exact text is
  // compared first, then the number itself.
  const std::string r = Call("MathTools::RootFinder",
                             R"({"formula":"x^2 - 4","variable":"x","min_value":0,"max_value":5})");
  EXPECT_EQ(r, Answer("Root Found: 1.99999809265137\r\nFunction Value at Root: -.000007629391\r\n"
                      "Iterations: 19\r\nPrecision Reached: 9.99999974737875E-6"));
  EXPECT_NEAR(NumberAfter(r, "Root Found: "), 2, 1e-5);
  // A negative value goes in as "(-3)", so x^2 - 4 keeps its sign change.
  EXPECT_NEAR(NumberAfter(Call("MathTools::RootFinder",
                               R"({"formula":"x^2 - 4","variable":"x","min_value":-3,"max_value":0})"),
                          "Root Found: "),
              -2, 1e-5);
  // f(1) and f(2) are both positive, so bisection cannot start.
  EXPECT_EQ(Call("MathTools::RootFinder", R"({"formula":"x^2 + 1","variable":"x","min_value":1,"max_value":2})"),
            Failure("INVALID_RANGE",
                    "Error: Invalid Search Range. f(1)=2 and f(2)=5 have the same sign. The Bisection Method "
                    "requires the function to cross zero (change signs) within the range."));
  // The first midpoint of [-1,1] is 0, so 1/x is evaluated there and fails.
  EXPECT_EQ(Call("MathTools::RootFinder", R"({"formula":"1/x","variable":"x","min_value":-1,"max_value":1})"),
            Failure("EVAL_ERROR", "Calculation failed at x=0: Error: Division by zero."));
}

TEST_F(MathTools, IntegrateAndOptimizer) {
  // Simpson's rule needs an even count, so 5 intervals become 6 and dx = 3/6 = .5.
  const std::string integral =
      Call("MathTools::Integrate", R"({"formula":"x^2","variable":"x","min_value":0,"max_value":3,"intervals":5})");
  // The rule is exact for x^2, which gives 27/3 = 9 and an average of 9/3 = 3.
  EXPECT_EQ(integral, Answer("Integration Completed (Simpson's Rule).\r\nIntegral of `x^2` dx from 0 to 3:\r\n\r\n"
                             "**Result:** 9\r\n**Average Value:** 3\r\nStep Size (dx): .5 (6 intervals)\r\n"));
  // Without intervals given, sin over 0 to pi integrates to within 1e-7 of 2.
  EXPECT_NEAR(NumberAfter(Call("MathTools::Integrate",
                               R"j({"formula":"sin(x)","variable":"x","min_value":0,"max_value":3.14159265358979})j"),
                          "**Result:** "),
              2, 1e-7);
  // The maximum of 10-(x-3)^2 on [0,10] lies at x=3, where the value is 10. The search takes 24
  // iterations.
  const std::string best = Call("MathTools::Optimizer", R"j({"formula":"10 - (x-3)^2","variable":"x","mode":"max",)j"
                                                        R"("min_value":0,"max_value":10})");
  EXPECT_EQ(best, Answer("Optimization Completed (max).\r\nOptimal Input (x): 2.99997615655605\r\n"
                         "Optimal Value f(x): 9.999999999431\r\nIterations: 24\r\n"));
  EXPECT_NEAR(NumberAfter(best, "Optimal Input (x): "), 3, 1e-4);
  EXPECT_NEAR(NumberAfter(best, "Optimal Value f(x): "), 10, 1e-8);
  // Only min and max are accepted, and the message names them in capitals.
  EXPECT_EQ(Call("MathTools::Optimizer", R"({"formula":"x","variable":"x","mode":"median"})"),
            Failure("INVALID_PARAMS", "Mode must be either 'MIN' or 'MAX'."));
}

TEST_F(MathTools, MonteCarloRepeatsASeededRun) {
  // The same seed has to give the same answer, byte for byte, on a second call.
  const std::string args = R"j({"formula":"RND(6)","trials":500,"condition":"> 3","seed":7})j";
  const std::string first = Call("MathTools::MonteCarlo", args);
  // rfind with position 0 checks that the reply begins with this text.
  EXPECT_EQ(first.rfind(R"({"id":1,"jsonrpc":"2.0","result":{"content":[{"text":"Monte Carlo Simulation )"
                        R"j(Completed.\r\nTrials: 500\r\nFormula: `RND(6)`\r\n\r\n**Statistics:**\r\n* **Mean:** )j",
                        0),
            0u)
      << first;
  // This checks that the text appears somewhere, not that the reply ends with it.
  EXPECT_NE(first.find(R"(%** chance.\r\n","type":"text"}],"status":"COMPLETED"}})"), std::string::npos) << first;
  EXPECT_EQ(Call("MathTools::MonteCarlo", args), first);
  EXPECT_NEAR(NumberAfter(first, "* **Mean:** "), 3, 0.3);
  // 3 trials are raised to 10. A constant formula gives SEM and Std Dev of 0 and a warning that
  // RND is missing.
  EXPECT_EQ(Call("MathTools::MonteCarlo", R"({"formula":"5","trials":3})"),
            Answer("Monte Carlo Simulation Completed.\r\nTrials: 10\r\nFormula: `5`\r\n\r\n**Statistics:**\r\n"
                   "* **Mean:** 5 (SEM: \\u00B10)\r\n* **Std Dev:** 0\r\n* **Min:** 5\r\n* **Max:** 5\r\n\r\n"
                   "**Warning:** No `RND` function detected. Simulation results will be identical.\r\n"));
}

// The test build of the program cannot have SmartSequence's arrays for a
// target index plus iterations of 999999, as if memory had run out.
struct MathToolsOutOfMemory : MathTools {
  MathToolsOutOfMemory() : MathTools(VRK_SERVER_TEST_HOST_PROGRAM) {}
};

TEST_F(MathToolsOutOfMemory, SmartSequenceAnswersAFailedAllocationAndTheServerGoesOn) {
  // 998999 plus 1000 iterations makes 999999, the size the test build cannot allocate.
  const std::string args = R"({"formula":"#val(n-1) + 1","initial_values":"0","target_index":998999,"max_iterations":1000})";
  EXPECT_EQ(Call("MathTools::SmartSequence", args),
            Failure("MEMORY_ERROR", "Insufficient memory to allocate sequence arrays."));
  // A second failure, after the first, shows the failed allocation left the server able to answer.
  EXPECT_EQ(Call("MathTools::SmartSequence", args),
            Failure("MEMORY_ERROR", "Insufficient memory to allocate sequence arrays."));
  // A small target still works afterwards on the same server.
  EXPECT_EQ(Call("MathTools::SmartSequence", R"({"formula":"#val(n-1) + 1","initial_values":"0","target_index":3})"),
            Answer("Analysis Completed: Target Reached (No Cycle Detected).\r\nValue at Index 3: 2\r\n"));
}

}  // namespace
