// Script tasks over HTTP: recipes from user_recipes.txt as UserTools, the
// TaskTools runs and result checks, texts compared byte for byte.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include "tests/e2e/rpc_post.h"

using e2e::Server;

namespace {

std::string Body(const Server& s, const std::string& body) { return e2e::Post(s, body).body; }

std::string Call(const std::string& name, const std::string& args = "{}") { return e2e::Call("1", name, args); }

std::string ClientResponse(const std::string& status, const std::string& text) {
  return e2e::ClientResponse("1", status, text);
}

// The JSON-RPC envelope of a result.
std::string Result(const std::string& result) { return R"({"id":1,"jsonrpc":"2.0","result":)" + result + "}"; }

constexpr const char* kRecipes =
    "<recipe>\r\n<recipe_name>Get Weather!</recipe_name>\r\n<description>Weather for a city</description>\r\n"
    "<param>city,string,The city</param>\r\n<param>days, integer</param>\r\n"
    "<script_code>\r\nVAR.$$FIL=C:\\w\\<city>.txt\r\nIEF.$$FIL\r\nMBX.<city>\r\n</script_code>\r\n</recipe>\r\n"
    "<recipe><recipe_name>Greet</recipe_name><description>Says hello</description><param>name,string,Who</param>"
    "<script_code>MCP.ReturnResult|Hello <name>!</script_code></recipe>\r\n";

struct Recipes : ::testing::Test {
  Server server{R"({"featureFlags":{"UserTools::*":"1","TaskTools::*":"1"}})"};
  void SetUp() override {
    std::ofstream(server.dir / "user_recipes.txt", std::ios::binary) << kRecipes;
    server.Start();
    ASSERT_TRUE(server.WaitListening()) << server.Output();
  }
};

}  // namespace

TEST_F(Recipes, RecipesAreListedAndAnnounced) {
  const std::string list = Body(server, R"({"jsonrpc":"2.0","id":1,"method":"tools/list"})");
  EXPECT_NE(list.find(R"({"description":"Weather for a city","inputSchema":{"properties":{"city":{"description":)"
                      R"("The city","type":"string"},"days":{"description":"","type":"integer"}},"required":)"
                      R"(["city","days"],"type":"object"},"name":"UserTools::get_weather","title":"Get Weather!"})"),
            std::string::npos)
      << list;
  EXPECT_EQ(Body(server, Call("vrk_server_assistant", R"({"help_topic":"list_user_defined_tool_scripts"})")),
            ClientResponse("COMPLETED",
                           "The following user-defined scripts (recipes) are available to be run with "
                           "'TaskTools::RunScriptSync':\\r\\n- Get Weather!: Weather for a city\\r\\n"
                           "- Greet: Says hello\\r\\n"));
  // The system's own clients are told of prompts and resources, byte for
  // byte as ever; a client of a released revision only of what is served.
  for (const char* params : {R"({})", R"({"protocolVersion":"2024-10-07"})"}) {
    EXPECT_EQ(Body(server, std::string(R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":)") + params + "}"),
              Result(R"({"capabilities":{"prompts":{"list":true},"resources":{"get":true,"list":true},)"
                     R"("tools":{"call":true,"list":true,"listChanged":true}},"protocolVersion":"2024-10-07",)"
                     R"("serverInfo":{"name":"Varkel MCP-Server","version":"1.2"}})"))
        << params;
  }
  EXPECT_EQ(Body(server, R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":"2025-11-25"}})"),
            Result(R"({"capabilities":{"tools":{"call":true,"list":true,"listChanged":false}},)"
                   R"("protocolVersion":"2025-11-25","serverInfo":{"name":"Varkel MCP-Server","version":"1.2"}})"));
}

namespace {

// The JSON string form of a text (quotes, backslashes and line ends escaped).
std::string Escaped(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    if (c == '\r') out += "\\r";
    else if (c == '\n') out += "\\n";
    else out += c;
  }
  return out;
}

std::string ErrorResult(const std::string& kind, const std::string& text) {
  return Result(R"({"content":[{"text":")" + Escaped(text) + R"(","type":"text"}],"error":{"message":")" +
                Escaped(text) + R"(","type":")" + kind + R"("},"isError":true,"status":"ERROR"})");
}

// The asynchronous run's answer, whose fields a model also reads as the
// content's text.
std::string Pending(const std::string& job_id) {
  const std::string guidance =
      "This script appears to be a quick, non-blocking task. For faster results, you can call this tool again "
      "with the 'wait_for_result' parameter set to true. For now, use 'task_check_result' with this job_id to get "
      "the result.";
  return Result(R"({"content":[{"text":"{\"guidance\":\")" + guidance + R"(\",\"job_id\":)" + job_id +
                R"(,\"status\":\"PENDING\"}","type":"text"}],"guidance":")" + guidance + R"(","job_id":)" + job_id +
                R"(,"status":"PENDING"})");
}

std::string CheckResult(const Server& s, int job_id) {
  return Body(s, Call("TaskTools::CheckResult", R"({"job_id":)" + std::to_string(job_id) + "}"));
}

// CheckResult's answer once the job is neither pending nor running, checked
// again and again up to a generous cap (a loaded machine takes its time).
std::string CheckResultOnceEnded(const Server& s, int job_id) {
  std::string answer = CheckResult(s, job_id);
  for (const std::uint64_t end = PLT_TickMs() + e2e::kWaitCapMs;
       PLT_TickMs() < end && (answer.find(R"("status":"PENDING")") != std::string::npos ||
                              answer.find(R"("status":"RUNNING")") != std::string::npos);) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    answer = CheckResult(s, job_id);
  }
  return answer;
}

// The validation report of a script whose line 2 opens an IF block that no
// EIF. closes: the script is refused, which MCP clients see as a failure.
std::string UnclosedIfReport(const std::string& opener) {
  return Result(e2e::MarkedResponse(
      "ERRORS",
      R"({\"messages\":[{\"line_content\":\")" + opener + R"(\",\"line_number\":2,\"message\":\"Unclosed 'IF' )"
      R"(block. This command must have a corresponding 'EIF.' command later in the script.\",\"rule_id\":)"
      R"(\"SYN-003\",\"severity\":\"Error\",\"suggestion\":\"Add an 'EIF.' command after the conditional )"
      R"(block.\"}],\"status\":\"ERRORS\"})"));
}

const std::string kNoHost = "Error: Could not find child's communication channel (registration timeout).";

}  // namespace

TEST_F(Recipes, WithoutAHostJobsFailAfterTheRegistrationTimeOut) {
  EXPECT_EQ(CheckResult(server, 0), Result(e2e::MarkedResponse("NOT_FOUND", "Error: There are no active jobs to check.")));
  const std::uint64_t queued = PLT_TickMs();
  EXPECT_EQ(Body(server, Call("TaskTools::RunCodeAsync", R"({"script_code":["VAR.$$ABC=1","MCP.ReturnResult|$$ABC"]})")),
            Pending("1"));
  // Pending until its watchdog's 5 s have passed, which a loaded machine
  // may let pass before the check comes; then the check hands out its end.
  const std::string first = CheckResult(server, 1);
  const bool ended = PLT_TickMs() - queued >= 5000 && first == ClientResponse("FAILED", kNoHost);
  if (!ended) {
    EXPECT_EQ(first, ClientResponse("PENDING", "The script is pending execution by the robot. Please check again "
                                               "in 5 seconds."));
  }
  EXPECT_EQ(Body(server, Call("TaskTools::RunCodeSync", R"({"script_code":"MCP.ReturnResult|x"})")),
            ClientResponse("FAILED", kNoHost));
  // The earlier job's own time-out may end a moment after the later one's
  // when the machine is busy: it is pending until then, never anything else.
  if (!ended) {
    EXPECT_EQ(CheckResultOnceEnded(server, 1), ClientResponse("FAILED", kNoHost));
  }
  EXPECT_EQ(CheckResult(server, 1),
            Result(e2e::MarkedResponse("NOT_FOUND", "Error: Job with ID  1 was not found. It may have already been completed "
                                                   "and cleaned up, or the ID is invalid.")));
}

TEST_F(Recipes, RefusalsComeBeforeAnyJob) {
  EXPECT_EQ(Body(server, Call("TaskTools::RunCodeSync", R"j({"script_code":["print(\"x\")"]})j")),
            ErrorResult("FAILED",
                        "The provided code appears to be Python, not an VRK script. VRK uses a command-based "
                        "syntax.\r\n\r\nCorrect VRK Example:\r\nCAL.$$RES=My Answer\r\nMCP.ReturnResult|$$RES"));
  EXPECT_EQ(Body(server, Call("TaskTools::RunCodeSync", R"({"script_code":["VAR.$$FIL=x","IEF.$$FIL"]})")),
            UnclosedIfReport("IEF.$$FIL"));
  EXPECT_EQ(Body(server, Call("TaskTools::RunScriptSync", R"({"task_name":" Unknown Recipe "})")),
            ErrorResult("FAILED", "Error: Could not find script or recipe named 'Unknown Recipe'."));
  // The recipe's script opens an IF block on its second line and never closes it.
  EXPECT_EQ(Body(server, Call("UserTools::get_weather", R"({"city":"Paris","days":2})")),
            UnclosedIfReport("IEF.$$FIL"));
  EXPECT_EQ(Body(server, Call("USERTOOLS::GET_WEATHER", R"({"city":"Paris\nEXE.x"})")),
            ErrorResult("INVALID_ARGUMENT", "Error: The value of argument 'city' holds a line break or '|', which "
                                            "cannot stand in a script line."));
  EXPECT_EQ(Body(server, Call("UserTools::nothing")),
            ClientResponse("FAILED", "Error: Tool 'usertools::nothing' not found."));
  EXPECT_EQ(CheckResult(server, 0), Result(e2e::MarkedResponse("NOT_FOUND", "Error: There are no active jobs to check.")));
}

namespace {

// The server build whose process also plays the host that runs the scripts:
// each script runs in a small child program that prints what
// MCP.ReturnResult| gives it. The host has as long to register a job as the
// test's waits, however slowly a loaded machine starts its children.
struct RecipesWithHost : ::testing::Test {
  Server server{R"({"featureFlags":{"UserTools::*":"1","TaskTools::*":"1"}})", true, VRK_SERVER_TEST_HOST_PROGRAM};
  void SetUp() override { Start(e2e::kWaitCapMs); }
  // room_ms: the host's time to register a job; 0 keeps the stated one.
  void Start(int room_ms) {
    std::ofstream(server.dir / "user_recipes.txt", std::ios::binary) << kRecipes;
    if (room_ms > 0) setenv("VRK_TEST_HOST_ROOM_MS", std::to_string(room_ms).c_str(), 1);
    server.Start();
    unsetenv("VRK_TEST_HOST_ROOM_MS");
    ASSERT_TRUE(server.WaitListening()) << server.Output();
  }
};

// A host later than the stated registration time.
struct RecipesWithLateHost : RecipesWithHost {
  void SetUp() override { Start(0); }
};

}  // namespace

TEST_F(RecipesWithHost, JobsRunToTheirResults) {
  EXPECT_EQ(Body(server, Call("TaskTools::RunCodeSync", R"({"script_code":["VAR.$$ABC=1","MCP.ReturnResult|done"]})")),
            ClientResponse("COMPLETED", "done"));
  EXPECT_EQ(Body(server, Call("UserTools::greet", R"({"name":"Paris"})")),
            ClientResponse("COMPLETED", "Hello Paris!"));
  EXPECT_EQ(Body(server, Call("TaskTools::RunScriptSync", R"({"task_name":"GREET","name":"Rome"})")),
            ClientResponse("COMPLETED", "Hello Rome!"));

  EXPECT_EQ(Body(server, Call("TaskTools::RunCodeAsync", R"({"script_code":["MCP.ReturnResult|later"]})")),
            Pending("4"));
  EXPECT_EQ(CheckResultOnceEnded(server, 4), ClientResponse("COMPLETED", "later"));
  EXPECT_EQ(CheckResult(server, 4),
            Result(e2e::MarkedResponse("NOT_FOUND", "Error: Job with ID  4 was not found. It may have already been completed "
                                                   "and cleaned up, or the ID is invalid.")));
}

// A host that starts slowly registers a job after its watchdog has ended it
// FAILED: the job runs again, and its result goes to the next CheckResult.
TEST_F(RecipesWithLateHost, AJobRegisteredAfterItFailedRunsToItsResult) {
  EXPECT_EQ(Body(server, Call("TaskTools::RunCodeAsync",
                              R"({"script_code":["' HST.RegisterAfterFailure","MCP.ReturnResult|late"]})")),
            Pending("1"));
  // Nothing asks for the job until the host has registered it.
  ASSERT_TRUE(server.WaitOutput("TaskTestHost: job 1 registered after it had failed")) << server.Output();
  EXPECT_EQ(CheckResultOnceEnded(server, 1), ClientResponse("COMPLETED", "late"));
}
