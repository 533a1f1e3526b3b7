// TaskTools without a host: the dispatcher, the script arguments, the
// answers that come before any job, the run-file script and CheckResult on
// jobs put into the table by hand.
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "json/encoding.h"
#include "json/json.h"
#include "platform/child.h"
#include "platform/clock.h"
#include "platform/process.h"
#include "server/tools/tools_list.h"
#include "tasks/execution.h"
#include "tasks/jobs.h"
#include "tasks/task_tools.h"
#include "tasks/tasks.h"
#include "tests/support/tool_fixture.h"

namespace {

// Exercises the TaskTools dispatcher and its helpers without a host. Request builds a
// tools/call-shaped JSON document, and Call sends it through FM_Task_Dispatcher and returns the
// compact answer text. ClientResponse, NoJob and ErrorResult rebuild the expected answers,
// escaping the message with the same JSON escaper. TaskToolsTest adds fresh job tables and the
// script defaults to the tool-directory fixture, and on tear-down waits for the watchdogs before
// clearing the tables. CheckResultTest plants jobs directly in the job table under the job lock,
// setting status, process and age, so CheckResult's branches run without starting any script.
std::int32_t Request(const std::string& name, const std::string& args) {
  // The name and the arguments are pasted in unescaped, so args must already be JSON text.
  return W_JSON_ParseString(INT_Utf8ToWstr(R"({"params":{"name":")" + name + R"(","arguments":)" + args + "}}"));
}

// The compact text of an answer document, which it frees.
std::string Answer(std::int32_t doc) {
  // Compact text with no indentation. The expected strings list keys alphabetically, and the
  // comparisons depend on that order.
  const std::string text = INT_WstrToUtf8(W_JSON_ToString(doc, 0, 0));
  W_JSON_FreeHandle(doc);
  return text;
}

std::string Call(const std::string& name, const std::string& args = "{}") {
  const std::int32_t request = Request(name, args);
  const std::string text = Answer(FM_Task_Dispatcher(request));
  W_JSON_FreeHandle(request);
  return text;
}

// Escapes the message exactly as the encoder does, so quotes and CR LF in expected texts match the
// encoded answer.
std::string Json(const std::string& text) { return INT_WstrToUtf8(INT_JsonEscapeW(INT_Utf8ToWstr(text), 0)); }

std::string ClientResponse(const std::string& status, const std::string& text) {
  return R"({"content":[{"text":")" + Json(text) + R"(","type":"text"}],"status":")" + status + R"("})";
}

// CheckResult's answer when no job was found to check: marked as a failure.
std::string NoJob(const std::string& status, const std::string& text) {
  // Unlike ClientResponse, this adds "isError":true.
  return R"({"content":[{"text":")" + Json(text) + R"(","type":"text"}],"isError":true,"status":")" + status + R"("})";
}

std::string ErrorResult(const std::string& kind, const std::string& text) {
  return R"({"content":[{"text":")" + Json(text) + R"(","type":"text"}],"error":{"message":")" + Json(text) +
         R"(","type":")" + kind + R"("},"status":"ERROR"})";
}

class TaskToolsTest : public ToolDirectoryTest {
 protected:
  void SetUp() override {
    ToolDirectoryTest::SetUp();
    // Starts each test with empty job tables and the start-up time-outs.
    MCP_PrepareTaskTables();
    MCP_ApplyScriptDefaults();
  }
  void TearDown() override {
    // Ends as soon as they have; a loaded machine may run them late.
    EXPECT_TRUE(INT_StopWatchdogs(60000));
    MCP_PrepareTaskTables();
    ToolDirectoryTest::TearDown();
  }
};

TEST_F(TaskToolsTest, DispatcherPicksTheFunctionPart) {
  // The function part is lower-cased in the message.
  EXPECT_EQ(Call("TaskTools::Unknown"),
            R"({"error_code":"UNKNOWN_FUNCTION","error_message":"The function 'unknown' is not a valid function )"
            R"(in the 'TaskTools' category."})");
  // Without '::' the function part is empty.
  EXPECT_EQ(Call("TaskTools"), R"({"error_code":"UNKNOWN_FUNCTION","error_message":"The function '' is not a )"
                               R"(valid function in the 'TaskTools' category."})");
  // The function name matches in any case and a third field is ignored, so the call reaches
  // CheckResult, which finds no jobs.
  EXPECT_EQ(Call("TaskTools::CHECKRESULT::x"),
            NoJob("NOT_FOUND", "Error: There are no active jobs to check."));
}

TEST_F(TaskToolsTest, ScriptCodeArgument) {
  struct Case {
    const char* args;
    std::int32_t found;
    std::string script;
  };
  // Array items each end with one CR LF, their own trailing breaks replaced. A string keeps its
  // breaks as CR LF with none added. Non-strings become their JSON text, and {} becomes an empty
  // line. An empty array falls back to "script", then "Run". Found is 0 when the text ends up
  // empty or blank, yet blanks are still returned.
  const Case cases[] = {
      {R"({"script_code":["VAR.$$X=1","MCP.ReturnResult|$$X"]})", 1, "VAR.$$X=1\r\nMCP.ReturnResult|$$X\r\n"},
      {R"({"script_code":"VAR.$$X=1\nMCP.ReturnResult|$$X"})", 1, "VAR.$$X=1\r\nMCP.ReturnResult|$$X"},
      {R"({"script_code":"a\r\nb\rc\n"})", 1, "a\r\nb\r\nc\r\n"},
      {R"({"script_code":["a\r\n","b\n\n",5,true,null,{}]})", 1, "a\r\nb\r\n5\r\ntrue\r\nnull\r\n\r\n"},
      {R"({"script_code":["",""]})", 1, "\r\n\r\n"},
      {R"({"script_code":[],"script":"","Run":"MBX.x"})", 1, "MBX.x"},
      {R"({"script_code":7,"script":"MBX.y"})", 1, "MBX.y"},
      {R"({"script_code":[]})", 0, ""},
      {R"({"script":"   "})", 0, "   "},
      {R"({})", 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    const std::int32_t request = Request("TaskTools::RunCodeSync", c.args);
    std::string script;
    // Returns 1 only when a non-blank script was found.
    EXPECT_EQ(INT_GetScriptCodeParam(request, script), c.found);
    EXPECT_EQ(script, c.script);
    W_JSON_FreeHandle(request);
  }
}

TEST_F(TaskToolsTest, AnswersBeforeAnyJob) {
  const std::string help =
      "ERROR: Missing or invalid 'script_code' argument.\r\n\r\nThe 'script_code' parameter is required and MUST "
      "be an array of strings, where each string is one line of the script.\r\n\r\nSOLUTION: Please provide the "
      "'script_code' argument. Here is a valid SYNCHRONOUS example:\r\n\r\n```json\r\n{\r\n  \"tool_name\": "
      "\"task_execute\",\r\n  \"arguments\": {\r\n    \"wait_for_result\": true,\r\n    \"script_code\": [\r\n"
      "      \"VAR.$$MSG=Success!\",\r\n      \"MCP.ReturnResult|$$MSG\"\r\n    ]\r\n  }\r\n}\r\n```";
  // An empty array and a missing argument both give the help text with status FAILED.
  EXPECT_EQ(Call("TaskTools::RunCodeSync", R"({"script_code":[]})"), ClientResponse("FAILED", help));
  EXPECT_EQ(Call("TaskTools::RunCodeAsync"), ClientResponse("FAILED", help));

  const std::string mismatch =
      "ERROR: Architectural Mismatch. The command 'memorytools::recall' is a high-level 'Tool' and cannot be run "
      "inside a script with 'Run.CodeSync'.\r\n\r\nSOLUTION: To execute this function, you must call it directly "
      "as a tool.\r\n\r\nCorrect Example:\r\n```json\r\n{\r\n  \"method\": \"tools/call\",\r\n  \"params\": {\r\n"
      "    \"name\": \"memorytools::recall\",\r\n    \"arguments\": {\r\n      \"...\"\r\n    }\r\n  }\r\n}\r\n```";
  // A line naming a high-level tool, in any case and anywhere in the line, is refused with the
  // name lower-cased.
  EXPECT_EQ(Call("TaskTools::RunCodeSync", R"({"script_code":["call MemoryTools::RECALL now","VAR.$$X=1"]})"),
            ClientResponse("FAILED", mismatch));

  // A blank or non-string task_name counts as missing.
  EXPECT_EQ(Call("TaskTools::RunScriptSync", R"({"task_name":"   "})"),
            ErrorResult("FAILED", "Error: Missing required argument 'task_name'."));
  EXPECT_EQ(Call("TaskTools::RunScriptAsync", R"({"task_name":5})"),
            ErrorResult("FAILED", "Error: Missing required argument 'task_name'."));
  // The name is trimmed before it appears in the message.
  EXPECT_EQ(Call("TaskTools::RunScriptSync", R"({"task_name":"  no such recipe "})"),
            ErrorResult("FAILED", "Error: Could not find script or recipe named 'no such recipe'."));
  // None of these answers registered a job.
  EXPECT_EQ(INT_JobCount(), 0);
}

TEST_F(TaskToolsTest, RunFileScript) {
  const std::int32_t request =
      Request("TaskTools::RunScriptSync", R"({"task_name":"C:\\s\\x.vrx","parameters":{"b":2,"a":"one"}})");
  std::string refused;
  // Parameters are ordered by key, so "a" becomes $$P01 and "b" becomes $$P02, with numbers
  // written as text. The path goes into $$FIL for the existence check.
  EXPECT_EQ(INT_BuildRunScriptByPath(request, "C:\\s\\x.vrx", refused),
            "VAR.$$P01=one\r\nVAR.$$P02=2\r\nVAR.$$FIL=C:\\s\\x.vrx\r\nIEF.$$FIL\r\n  JNF.$$FIL\r\n"
            "  HTP.MCP_ReturnResult|\xA7\xA7MCP_TASK_ENDED_PROPERLY##PID:#LPI#\r\nELS.\r\n"
            "  VAR.$$ERR=File not found: C:\\s\\x.vrx\r\n  HTP.MCP_ReturnResult|$$ERR\r\nEIF.\r\n");
  EXPECT_TRUE(refused.empty());
  // Pins the end marker's length.
  EXPECT_EQ(kTaskEndMarker.size(), 31u);
  W_JSON_FreeHandle(request);

  bool is_recipe = true;
  McpUserRecipe recipe;
  // A slash, a backslash or a leading '?' makes the name a file path rather than a recipe name.
  for (const char* path : {"a/b", "x\\y", "?desktop"}) {
    EXPECT_NE(INT_ResolveTaskScript(0, path, is_recipe, recipe, refused).find("VAR.$$FIL="), std::string::npos);
    EXPECT_FALSE(is_recipe);
  }
}

TEST_F(TaskToolsTest, ClientTextNeverAddsScriptLines) {
  const std::string refusal = "' holds a line break or '|', which cannot stand in a script line.";
  // A line break or a '|' in task_name is refused as INVALID_ARGUMENT.
  EXPECT_EQ(Call("TaskTools::RunScriptSync", R"({"task_name":"C:\\x.vrx\nEXE.evil"})"),
            ErrorResult("INVALID_ARGUMENT", "Error: The value of argument 'task_name" + refusal));
  EXPECT_EQ(Call("TaskTools::RunScriptSync", R"({"task_name":"C:\\x.vrx|2"})"),
            ErrorResult("INVALID_ARGUMENT", "Error: The value of argument 'task_name" + refusal));
  // A value inside parameters is named by its path, 'parameters.p'.
  EXPECT_EQ(Call("TaskTools::RunScriptAsync", R"({"task_name":"C:\\x.vrx","parameters":{"p":"1\r\nEXE.evil"}})"),
            ErrorResult("INVALID_ARGUMENT", "Error: The value of argument 'parameters.p" + refusal));
  // No refused call registered a job.
  EXPECT_EQ(INT_JobCount(), 0);
}

class CheckResultTest : public TaskToolsTest {
 protected:
  // A job put into the table with a status, process and age.
  static std::int32_t AddJob(std::int32_t status, std::int32_t pid = 0, std::int32_t timeout_ms = 60000,
                             std::int64_t age_ms = 0, const std::string& result = "") {
    // Registers with the given time-out, then edits the record under the job lock.
    const std::int32_t id = MCP_RegisterJob(timeout_ms);
    MCP_EnterJobLock();
    MCP_JobRecord& job = INT_JobAt(INT_FindJob(id));
    job.status = status;
    job.process_id = pid;
    // Moving the creation tick back makes the job look age_ms old.
    job.created_tick -= static_cast<std::uint64_t>(age_ms);
    // A result text is stored only when one is given.
    if (!result.empty()) job.result = INT_AddJobResultText(result);
    MCP_LeaveJobLock();
    return id;
  }
  static std::string Check(std::int32_t id) {
    return Call("TaskTools::CheckResult", R"({"job_id":)" + std::to_string(id) + "}");
  }
  static std::int32_t StatusOf(std::int32_t id) {
    MCP_EnterJobLock();
    const std::int32_t pos = INT_FindJob(id);
    // -99 marks a job no longer in the table.
    const std::int32_t status = pos ? INT_JobAt(pos).status : -99;
    MCP_LeaveJobLock();
    return status;
  }
};

TEST_F(CheckResultTest, WhichJobIsChecked) {
  // Id 0 with no jobs reports NOT_FOUND.
  EXPECT_EQ(Check(0), NoJob("NOT_FOUND", "Error: There are no active jobs to check."));
  const std::int32_t a = AddJob(MCP_JOB_PENDING);
  // Id -1 with a single active job checks that job.
  EXPECT_EQ(Check(-1), ClientResponse("PENDING", "The script is pending execution by the robot. Please check "
                                                 "again in 5 seconds."));
  AddJob(MCP_JOB_PENDING);
  // With two active jobs, an unnamed check is ambiguous.
  EXPECT_EQ(Check(0), NoJob("AMBIGUOUS_REQUEST", "Error: Multiple jobs are active. Please specify the "
                                                 "'job_id' you want to check."));
  // The number is padded, giving two blanks after "ID".
  EXPECT_EQ(Check(a + 100), NoJob("NOT_FOUND", "Error: Job with ID  " + std::to_string(a + 100) +
                                                   " was not found. It may have already been completed "
                                                   "and cleaned up, or the ID is invalid."));
}

TEST_F(CheckResultTest, FinalJobIsHandedOutOnce) {
  const std::int32_t done = AddJob(MCP_JOB_COMPLETED, 0, 60000, 0, "the result");
  const std::int32_t failed = AddJob(MCP_JOB_FAILED);
  const std::int32_t late = AddJob(MCP_JOB_TIMED_OUT, 0, 60000, 0, "late");
  // The first check hands out the result and removes the job, so the second finds nothing.
  EXPECT_EQ(Check(done), ClientResponse("COMPLETED", "the result"));
  EXPECT_EQ(Check(done).find(R"("status":"NOT_FOUND")") != std::string::npos, true);
  // A failed job without a result text answers with empty text.
  EXPECT_EQ(Check(failed), ClientResponse("FAILED", ""));
  EXPECT_EQ(Check(late), ClientResponse("TIMED_OUT", "late"));
  // Handing out each final job removed all three.
  EXPECT_EQ(INT_JobCount(), 0);
}

TEST_F(CheckResultTest, JobsTheCheckEnds) {
  // Waiting longer than the start-up time-out: FAILED now, handed out next time.
  const std::int32_t stale = AddJob(MCP_JOB_PENDING, 0, 60000, MCP_GetStartupTimeout() + 1);
  const std::string never = "Error: Robot failed to start the script process within the time limit.";
  // The first check turns the stale pending job into FAILED and reports it.
  EXPECT_EQ(Check(stale), ClientResponse("FAILED", never));
  EXPECT_EQ(StatusOf(stale), MCP_JOB_FAILED);
  // The second check hands it out again and removes it.
  EXPECT_EQ(Check(stale), ClientResponse("FAILED", never));
  EXPECT_EQ(StatusOf(stale), -99);

  // A running job whose process is gone.
  PLT_Child gone;
  // /bin/true is started and collected, so its pid names a process that has ended.
  ASSERT_EQ(gone.Start("/bin/true", {}), 0u);
  std::int32_t code = 0;
  while (!gone.Collect(code)) {
  }
  // It holds the text of an earlier end (a late registration revived it),
  // which the new end's text replaces.
  const std::int32_t crashed =
      AddJob(MCP_JOB_RUNNING, static_cast<std::int32_t>(gone.Pid()), 60000, 0, "Error: registration timeout");
  EXPECT_EQ(Check(crashed),
            ClientResponse("FAILED", "Error: The script terminated unexpectedly without returning a result."));
  EXPECT_EQ(StatusOf(crashed), MCP_JOB_FAILED);
  // The new end's text replaces the planted one rather than adding a second.
  EXPECT_EQ(INT_JobResultCount(), 1);

  // A running job within its time-out, and one past it, whose process is ended.
  PLT_Child sleeper;
  ASSERT_EQ(sleeper.Start("/bin/sleep", {"30"}), 0u);
  const std::int32_t pid = static_cast<std::int32_t>(sleeper.Pid());
  // A live process within its 60-second time-out is still RUNNING.
  const std::int32_t running = AddJob(MCP_JOB_RUNNING, pid, 60000);
  EXPECT_EQ(Check(running), ClientResponse("RUNNING", "The script is still running. Please check again for the "
                                                      "result in 2 seconds."));
  // A 1000 ms time-out on a job aged 1001 ms has passed, so the check ends the process and reports
  // TIMED_OUT.
  const std::int32_t overdue = AddJob(MCP_JOB_RUNNING, pid, 1000, 1001);
  EXPECT_EQ(Check(overdue), ClientResponse("TIMED_OUT", "Error: The script was terminated because it exceeded "
                                                        "the  1000 ms execution timeout."));
  EXPECT_EQ(StatusOf(overdue), MCP_JOB_TIMED_OUT);
  // Closed at once; a loaded machine may take a while to end it.
  for (const std::uint64_t end = PLT_TickMs() + 60000; !sleeper.Ended() && PLT_TickMs() < end;) PLT_SleepMs(10);
  // The process really ended.
  EXPECT_TRUE(sleeper.Ended());
}

// The time-out of the job an asynchronous call registered.
std::int32_t TimeoutOfJob(const std::string& answer) {
  const std::size_t at = answer.find(R"("job_id":)");
  // Returns -1 when the answer holds no job_id or the job is gone.
  if (at == std::string::npos) return -1;
  MCP_EnterJobLock();
  // 9 is the length of "job_id": with its quotes and colon; stoi then reads the digits that
  // follow.
  const std::int32_t pos = INT_FindJob(std::stoi(answer.substr(at + 9)));
  const std::int32_t timeout = pos ? INT_JobAt(pos).timeout_ms : -1;
  MCP_LeaveJobLock();
  return timeout;
}

TEST_F(TaskToolsTest, RunCodeTimeOutsAreBounded) {
  const std::string code = R"("script_code":["MCP.ReturnResult|x"])";
  // 5 ms is raised to 100, and the string "700000" is accepted and capped at 600000.
  EXPECT_EQ(TimeoutOfJob(Call("TaskTools::RunCodeAsync", "{" + code + R"(,"timeout_ms":5})")), 100);
  EXPECT_EQ(TimeoutOfJob(Call("TaskTools::RunCodeAsync", "{" + code + R"(,"timeout_ms":"700000"})")), 600000);
  // Without timeout_ms the script execution default applies.
  EXPECT_EQ(TimeoutOfJob(Call("TaskTools::RunCodeAsync", "{" + code + "}")), MCP_GetScriptExecTimeout());
  // RunScriptAsync keeps 5 ms; the floor of 100 does not apply to it.
  EXPECT_EQ(TimeoutOfJob(Call("TaskTools::RunScriptAsync", R"({"task_name":"C:\\x.vrx","timeout_ms":5})")), 5);
}

TEST_F(TaskToolsTest, OlderTaskHandler) {
  auto run = [](const std::string& args) {
    const std::int32_t request = Request("task_run", args);
    const std::string text = Answer(HandleTaskRun(request));
    W_JSON_FreeHandle(request);
    return text;
  };
  // The older handler gives the same missing-argument answer as the dispatcher.
  EXPECT_EQ(run("{}"), ErrorResult("FAILED", "Error: Missing required argument 'task_name'."));
  // The tables are fresh, so this first job gets id 1.
  const std::string pending = run(R"({"task_name":"C:\\x.vrx"})");
  EXPECT_EQ(pending, R"({"guidance":"This script appears to be a quick, non-blocking task. For faster results, )"
                     R"(you can call 'task_run' again with the 'wait_for_result' parameter set to true. For now, )"
                     R"(use 'task_check_result' with this job_id to get the result.","job_id":1,"status":"PENDING"})");
}

TEST_F(TaskToolsTest, InitializedNotificationIsLoggedOnly) {
  MCP_StoreLogLevel(3);
  MCP_TakeLogLines();
  // At level 3 the notification logs one line.
  INT_HandleInitializedNotification(0);
  EXPECT_TRUE(Logged(LogTexts(), "Received 'notifications/initialized', no action taken."));
  MCP_StoreLogLevel(2);
  // At level 2 it logs nothing.
  INT_HandleInitializedNotification(0);
  EXPECT_TRUE(LogTexts().empty());
}

TEST_F(TaskToolsTest, DefinitionsJoinTheDirectory) {
  std::int32_t count = 0;
  // The count starts from the registration state, and the TaskTools definitions bring it to five.
  INT_InitToolRegistrationState(count);
  INT_RegisterTaskToolDefinitions(count);
  ASSERT_EQ(count, 5);
  EXPECT_EQ(MCP_ToolNameAt(1), "TaskTools::RunCodeSync");
  EXPECT_EQ(MCP_ToolNameAt(5), "TaskTools::CheckResult");
  ToolFullDef record{};
  // Record 2 is RunCodeAsync.
  ASSERT_TRUE(MCP_ToolRecordGet(2, record));
  EXPECT_EQ(INT_WstrToUtf8(MCP_ToolText(record.title)), "Execute Code Asynchronously");
  const std::int32_t doc = INT_BuildToolDefinitionJson(record);
  // Only script_code is required, and timeout_ms is an optional integer.
  EXPECT_EQ(Answer(doc),
            R"({"description":"Executes raw VRK script code and returns a 'job_id' immediately. Use )"
            R"('task_check_result' to get the final result.","inputSchema":{"properties":{"script_code":)"
            R"({"description":"An array of strings, where each string is a single line of the VRK script.",)"
            R"("type":"array"},"timeout_ms":{"description":"Optional. Maximum execution time in milliseconds.",)"
            R"("type":"integer"}},"required":["script_code"],"type":"object"},"name":"TaskTools::RunCodeAsync",)"
            R"("title":"Execute Code Asynchronously"})");
}

}  // namespace
