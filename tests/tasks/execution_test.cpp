// The road from a script to its job's end, with a test host that runs each
// script in a real child program.
#include "tasks/execution.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "foundation/log.h"
#include "json/encoding.h"
#include "json/json.h"
#include "tasks/command_queue.h"
#include "tasks/jobs.h"
#include "tasks/task_tools.h"
#include "tasks/tasks.h"
#include "tests/task_host/task_host.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::string_view kNoCheck = "' NoSyntax Check\r\n";

std::string Json(std::int32_t doc) {
  std::string text = INT_WstrToUtf8(W_JSON_ToString(doc, 0, 0));
  W_JSON_FreeHandle(doc);
  return text;
}

std::string Response(std::string_view status, std::string_view text) {
  return R"({"content":[{"text":")" + std::string(text) + R"(","type":"text"}],"status":")" + std::string(status) +
         R"("})";
}

std::string Script(std::string_view body) { return std::string(kNoCheck) + std::string(body); }

// Status name and message of a job by id (removed when final with `remove`).
std::vector<std::string> JobState(std::int32_t job, std::int32_t remove = 0) {
  char* bytes = nullptr;
  const std::size_t n = MCP_GetJobStatusPacked(job, "JOB", 3, remove, &bytes);
  std::vector<std::string> fields;
  TaskHostUnpack(std::string(bytes ? bytes : "", n), fields);
  MCP_FreeBytes(bytes);
  return fields;
}

// A generous cap for what a loaded small machine does late: a wait ends as
// soon as its condition holds, and a script's job time-out and synchronous
// wait are never what a test's answer depends on.
constexpr int kCapMs = 60000;

template <class Pred>
bool WaitFor(Pred pred, int ms = kCapMs) {
  for (const auto end = Clock::now() + std::chrono::milliseconds(ms); Clock::now() < end;) {
    if (pred()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return pred();
}

std::size_t CountEntries(const char* folder) {
  std::size_t n = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(folder)) ++n;
  return n;
}

// Processes whose parent is this process, read from /proc.
std::size_t CountChildren() {
  std::string self;
  std::ifstream("/proc/self/stat") >> self;
  std::size_t n = 0;
  for (const auto& e : std::filesystem::directory_iterator("/proc")) {
    std::ifstream in(e.path() / "stat");
    std::string line;
    if (!std::getline(in, line)) continue;
    const std::size_t close = line.rfind(')');
    if (close == std::string::npos) continue;
    std::string state, ppid;
    std::istringstream(line.substr(close + 2)) >> state >> ppid;
    if (ppid == self) ++n;
  }
  return n;
}

// Threads that keep processors busy for as long as they live.
class BusyThreads {
 public:
  explicit BusyThreads(unsigned count) {
    for (unsigned i = 0; i < count; ++i)
      threads_.emplace_back([this] {
        while (!stop_.load(std::memory_order_relaxed)) {
        }
      });
  }
  ~BusyThreads() {
    stop_ = true;
    for (std::thread& t : threads_) t.join();
  }

 private:
  std::atomic<bool> stop_{false};
  std::vector<std::thread> threads_;
};

// The host registers each job within the room a test's wait gives, both
// for the watchdog and for the result check's start-up time, however slowly
// a loaded machine runs it: only a test about those times keeps their
// stated lengths.
class ExecutionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    MCP_PrepareTaskTables();
    MCP_ApplyScriptDefaults();
    MCP_SetTimeouts(-2, -2, -2, kCapMs);
    INT_SetHostRoom({.result_grace_ms = 0, .registration_ms = kCapMs});
    MCP_StoreLogLevel(2);
  }
  void TearDown() override {
    host_.Stop();
    // First, so that a watchdog giving the host a test's long grace period
    // for a job already collected ends at once.
    INT_SetHostRoom({});
    EXPECT_TRUE(INT_StopWatchdogs(kCapMs));
    MCP_PrepareTaskTables();
  }

  TaskTestHost host_{VRK_TASK_CHILD};
};

TEST_F(ExecutionTest, SyncJobCompletesWithTheChildsResult) {
  host_.Start();
  MCP_StoreLogLevel(3);
  MCP_TakeLogLines();
  EXPECT_EQ(Json(ExecuteAndManageScript(Script("MCP.ReturnResult|hello world"), 1, kCapMs, kCapMs)),
            Response("COMPLETED", "hello world"));
  EXPECT_EQ(MCP_GetJobIdList(), "");  // the synchronous call collected its job
  std::string log;
  for (const std::u16string& l : MCP_TakeLogLines()) log += INT_WstrToUtf8(l) + "\n";
  EXPECT_EQ(log.find("MCP.ReturnResult|"), std::string::npos) << log;  // scripts are logged by length only
  EXPECT_NE(log.find("PayloadLen= 46"), std::string::npos) << log;
}

TEST_F(ExecutionTest, AsyncJobAnswersPendingAndLaterCompletes) {
  host_.Start();
  EXPECT_EQ(Json(ExecuteAndManageScript(Script("MCP.ReturnResult|42"), 0, kCapMs, kCapMs)),
            R"({"guidance":"This script appears to be a quick, non-blocking task. For faster results, you can call )"
            R"(this tool again with the 'wait_for_result' parameter set to true. For now, use 'task_check_result' )"
            R"(with this job_id to get the result.","job_id":1,"status":"PENDING"})");
  ASSERT_TRUE(WaitFor([] { return JobState(1)[0] == "COMPLETED"; })) << "job 1 completes";
  EXPECT_EQ(JobState(1, 1), (std::vector<std::string>{"COMPLETED", "42"}));
  EXPECT_EQ(MCP_GetJobIdList(), "");

  const std::string blocking = Json(ExecuteAndManageScript(Script("MBX.Hello"), 0, kCapMs, kCapMs));
  EXPECT_NE(blocking.find("The script has been started asynchronously."), std::string::npos);
  EXPECT_NE(blocking.find(R"("job_id":2)"), std::string::npos);
}

TEST_F(ExecutionTest, ChildOutlivingItsTimeoutIsKilled) {
  host_.Start();
  // The answer names the watchdog's time-out: the child, which would pause for
  // far longer than the wait, was closed by it.
  const std::string answer = Json(ExecuteAndManageScript(Script("PAU.300000"), 1, 300, kCapMs));
  EXPECT_NE(answer.find(R"("text":"Error: Process PID= )"), std::string::npos) << answer;
  EXPECT_NE(answer.find(R"( timed out after  300ms and was terminated.","type":"text"}],"status":"TIMED_OUT"})"),
            std::string::npos)
      << answer;
  EXPECT_TRUE(WaitFor([&] { return host_.ChildrenHeld() == 0; })) << "the child is collected";
}

TEST_F(ExecutionTest, ChildEndingWithoutResult) {
  host_.Start();
  const std::string failed = Json(ExecuteAndManageScript(Script("EXT.3"), 1, kCapMs, kCapMs));
  EXPECT_NE(failed.find(R"( terminated unexpectedly with exit code  3.","type":"text"}],"status":"FAILED"})"),
            std::string::npos)
      << failed;
  EXPECT_EQ(Json(ExecuteAndManageScript(Script("EXT.0"), 1, kCapMs, kCapMs)), Response("COMPLETED", ""));
}

TEST_F(ExecutionTest, WithoutAHostTheRegistrationTimesOut) {
  INT_SetHostRoom({});
  const auto t0 = Clock::now();
  EXPECT_EQ(Json(ExecuteAndManageScript(Script("MCP.ReturnResult|x"), 1, kCapMs, kCapMs)),
            Response("FAILED", "Error: Could not find child's communication channel (registration timeout)."));
  // Not before the 5 s bound; how late a loaded machine ends it is no test's
  // business (the answer comes well before the synchronous wait's end).
  EXPECT_GE(Clock::now() - t0, std::chrono::milliseconds(5000));
  EXPECT_EQ(MCP_GetJobIdList(), "");
  EXPECT_EQ(INT_QueuedCommandCount(), 0);  // nobody took the command; it left with its job
}

TEST_F(ExecutionTest, ShortSyncWaitTimesOutAndRemovesTheJob) {
  for (const std::int32_t wait : {0, 150}) {
    EXPECT_EQ(Json(ExecuteAndManageScript(Script("PAU.1000"), 1, 10000, wait)),
              Response("TIMED_OUT", "Synchronous wait timed out in parent."));
    EXPECT_EQ(MCP_GetJobIdList(), "");
  }
  // The host registering late finds nothing to revive.
  host_.Start();
  EXPECT_TRUE(WaitFor([&] { return INT_QueuedCommandCount() == 0; })) << "the host takes both commands";
  EXPECT_EQ(MCP_GetJobIdList(), "");
}

TEST_F(ExecutionTest, RefusedScriptCreatesNoJob) {
  EXPECT_NE(Json(ExecuteAndManageScript("import os", 1, kCapMs, kCapMs)).find(R"("status":"ERROR")"),
            std::string::npos);
  EXPECT_EQ(MCP_GetJobIdList(), "");
  EXPECT_EQ(INT_QueuedCommandCount(), 0);
  EXPECT_EQ(MCP_RegisterJob(0), 1);  // no job id was used
}

// A refused run answers FAILED and leaves nothing behind: neither its job
// (no client holds its id) nor its command.
TEST_F(ExecutionTest, JobsThatCannotBeQueuedOrWatchedEndFailed) {
  const std::string script = Script("MCP.ReturnResult|x");
  INT_SetWatchdogStarter([](std::int32_t) { return PLT_Thread(); });
  EXPECT_EQ(Json(ExecuteAndManageScript(script, 1, 1000, 1000)),
            R"({"content":[{"text":"Error: Failed to create monitoring thread.","type":"text"}],"error":{"message":)"
            R"("Error: Failed to create monitoring thread.","type":"FAILED"},"status":"ERROR"})");
  INT_SetWatchdogStarter(nullptr);
  EXPECT_EQ(JobState(1)[0], "NOT_FOUND");
  EXPECT_EQ(INT_QueuedCommandCount(), 0);

  while (INT_QueuedCommandCount() < MCP_kMaxQueuedCommands) MCP_QueueCommand(MCP_CMD_RUNSCR, 0, "", 0);
  EXPECT_NE(Json(ExecuteAndManageScript(script, 1, 1000, 1000)).find("Error: Command queue is full or failed."),
            std::string::npos);
  EXPECT_EQ(JobState(2)[0], "NOT_FOUND");
  EXPECT_EQ(MCP_GetJobIdList(), "");

  while (MCP_RegisterJob(0) != 0) {
  }
  EXPECT_NE(Json(ExecuteAndManageScript(script, 0, 1000, 1000)).find("Error: Failed to register new job internally."),
            std::string::npos);
  EXPECT_EQ(INT_WatchdogCount(), 0);
}

TEST_F(ExecutionTest, WatchdogOfACollectedJobEndsAtOnce) {
  MCP_StoreLogLevel(3);
  ASSERT_NE(Json(ExecuteAndManageScript(Script("MCP.ReturnResult|x"), 0, 1000, 0)).find("PENDING"),
            std::string::npos);
  MCP_EnterJobLock();
  INT_RemoveJobAt(INT_FindJob(1));
  MCP_LeaveJobLock();
  MCP_TakeLogLines();
  EXPECT_TRUE(WaitFor([] { return INT_WatchdogCount() == 0; })) << "the watchdog ends";
  std::string log;
  for (const std::u16string& l : MCP_TakeLogLines()) log += INT_WstrToUtf8(l) + "\n";
  EXPECT_NE(log.find("WatchdogThread: END JobID= 1 already collected."), std::string::npos) << log;
  EXPECT_EQ(log.find("[ERROR]"), std::string::npos) << log;
}

TEST_F(ExecutionTest, QuickScripts) {
  struct Case {
    std::vector<std::string> lines;
    std::int32_t quick;
  };
  const std::vector<Case> cases = {
      {{"VAR.$$X=1"}, 1}, {{}, 1}, {{"VAR.$$X=1", "", "ab"}, 1}, {{"MBX.Hello"}, 0},
      {{"VAR.$$X=1", "  mbx.hello"}, 0}, {{"exe.notepad"}, 0}, {{"PAUSE"}, 1}, {{"pau.500"}, 0}, {{"PAX.1"}, 1},
  };
  for (const Case& c : cases) EXPECT_EQ(INT_IsQuickScript(c.lines), c.quick) << ::testing::PrintToString(c.lines);
}

TEST_F(ExecutionTest, OlderWaitLeavesTheJobInTheTable) {
  const std::int32_t job = MCP_RegisterJob(0);
  EXPECT_EQ(MCP_WaitForJobResult(job, 0),
            Response("PENDING", "Synchronous wait timed out, falling back to async. Use task_check_result with "
                                "job_id: 1"));
  MCP_FinalizeJob(job, MCP_JOB_COMPLETED, "ok");
  EXPECT_EQ(MCP_WaitForJobResult(job, 1000), Response("COMPLETED", "ok"));
  EXPECT_EQ(MCP_GetJobIdList(), " 1");
}

TEST_F(ExecutionTest, StoppingEndsRunningWatchdogsBeforeTheTablesGo) {
  host_.Start();
  MCP_StoreLogLevel(3);
  MCP_TakeLogLines();
  const std::int32_t job = Json(ExecuteAndManageScript(Script("PAU.30000"), 0, 0, 0)).find("PENDING") ? 1 : 0;
  ASSERT_TRUE(WaitFor([&] { return JobState(job)[0] == "RUNNING"; })) << "the host registers the job";
  const auto t0 = Clock::now();
  MCP_ReleaseTaskTables();
  // The release waits 3 s for the watchdog to see the stop. A watchdog that
  // a loaded machine has not run by then keeps the tables as they are; they
  // go only once none runs.
  if (MCP_GetJobIdList().empty()) {
    EXPECT_EQ(INT_WatchdogCount(), 0);
  } else {
    EXPECT_GE(Clock::now() - t0, std::chrono::milliseconds(3000)) << "the release left the tables at once";
    EXPECT_EQ(MCP_GetJobIdList(), " 1");
    EXPECT_TRUE(WaitFor([] { return INT_WatchdogCount() == 0; })) << "the watchdog ends";
  }
  std::string log;
  for (const std::u16string& l : MCP_TakeLogLines()) log += INT_WstrToUtf8(l) + "\n";
  // The watchdog may not have seen the registration yet.
  EXPECT_TRUE(log.find("Result snippet: 'Shutdown while monitoring job.'") != std::string::npos ||
              log.find("Result snippet: 'Shutdown during job registration.'") != std::string::npos)
      << log;
}

// A loaded small machine starts sanitized children slowly: the jobs are
// queued in waves, each once the host has registered the one before, so that
// no job waits behind a long line of starts, and all two hundred run at once.
// Each job must end with its own script's result; the failure names every
// job that did not.
TEST_F(ExecutionTest, TwoHundredConcurrentJobsLeaveNothingBehind) {
  const std::size_t threads = CountEntries("/proc/self/task");
  const std::size_t fds = CountEntries("/proc/self/fd");
  host_.Start();
  constexpr int kJobs = 200;
  constexpr int kWave = 10;
  std::vector<std::int32_t> ids;
  for (int i = 0; i < kJobs; ++i) {
    const std::string answer =
        Json(ExecuteAndManageScript(Script("MCP.ReturnResult|r" + std::to_string(i)), 0, kCapMs, 0));
    ASSERT_NE(answer.find("PENDING"), std::string::npos) << answer;
    ids.push_back(i + 1);
    if (ids.size() % kWave == 0) {
      ASSERT_TRUE(WaitFor([&] { return JobState(ids.back())[0] != "PENDING"; }))
          << "the host registers job " << ids.back();
    }
  }
  std::string wrong;
  ASSERT_TRUE(WaitFor(
      [&] {
        for (auto it = ids.begin(); it != ids.end();) {
          const std::vector<std::string> s = JobState(*it, 1);
          if (s[0] == "COMPLETED") {
            if (s[1] != "r" + std::to_string(*it - 1)) wrong += " job " + std::to_string(*it) + " '" + s[1] + "'";
            it = ids.erase(it);
          } else {
            EXPECT_TRUE(s[0] == "PENDING" || s[0] == "RUNNING") << "job " << *it << ": " << s[0] << " " << s[1];
            ++it;
          }
        }
        return ids.empty();
      },
      2 * kCapMs))
      << "every job completes";
  EXPECT_EQ(wrong, "") << "jobs that completed with another result than their script's";
  EXPECT_TRUE(WaitFor([] { return INT_WatchdogCount() == 0; })) << "every watchdog ends";
  EXPECT_TRUE(WaitFor([&] { return host_.ChildrenHeld() == 0; })) << "every child is collected";
  host_.Stop();
  EXPECT_TRUE(WaitFor([&] { return CountEntries("/proc/self/task") <= threads; }))
      << "every thread ends";
  EXPECT_EQ(CountEntries("/proc/self/fd"), fds);
  EXPECT_EQ(CountChildren(), 0u);
}

// A host slower than the watchdog: it holds each result back until the job
// has ended. The script that waits for its result to be taken keeps its job
// from ending, so its result goes after 2 s, four times the watchdog's grace
// period, and the job completes with it. A host that reports only once the
// process has ended comes too late: it reports once the watchdog has ended
// the job as one whose script returned nothing (the watchdog cannot tell the
// two apart), and the result is refused rather than given to the job
// afterwards.
TEST_F(ExecutionTest, AResultHeldBackByASlowHostIsStillTheJobs) {
  host_.HoldReports(std::chrono::milliseconds(2000));
  host_.Start();
  struct Case {
    std::string_view script;
    std::string_view text;
    std::int32_t refused;  // reports refused so far
  };
  constexpr Case kCases[] = {
      {"MCP.ReturnResult|held", "held", 0},
      {"' HST.ReportAfterEnd\r\nMCP.ReturnResult|held", "", 1},
  };
  for (const Case& c : kCases) {
    EXPECT_EQ(Json(ExecuteAndManageScript(Script(c.script), 1, kCapMs, kCapMs)), Response("COMPLETED", c.text))
        << c.script;
    EXPECT_TRUE(WaitFor([&] { return host_.ReportsRefused() >= c.refused; })) << c.script;
    EXPECT_EQ(host_.ReportsRefused(), c.refused) << c.script;
  }
}

// A host that reports a script's result only once its child has ended
// leaves the job RUNNING with its process gone for a moment. A check in that
// moment must wait for the report, not take the end for a crash; a child
// that really ends without a result is still one. The same quick jobs run a
// few hundred times, each checked as fast as the check answers, with busy
// threads beside them to widen that moment. The host gets a grace period as
// long as the test's wait for its report, so a loaded machine that runs it
// late cannot make a crash of it; the child without a result has the stated
// one.
TEST_F(ExecutionTest, AResultReportedJustAfterTheProcessEndedIsNoCrash) {
  host_.Start();
  const BusyThreads busy(std::clamp(std::thread::hardware_concurrency() / 2, 1u, 2u));
  struct Case {
    std::string_view script;
    int runs;
    std::uint32_t grace_ms;  // 0: the stated grace period
    std::string_view status;
    std::string_view text;  // a part of the answer's text
  };
  constexpr Case kCases[] = {
      {"' HST.ReportAfterEnd\r\nMCP.ReturnResult|later", 200, kCapMs, "COMPLETED", R"("text":"later")"},
      {"EXT.3", 5, 0, "FAILED", " terminated unexpectedly "},
  };
  for (const Case& c : kCases) {
    INT_SetHostRoom({.result_grace_ms = c.grace_ms, .registration_ms = kCapMs});
    int as_expected = 0;
    for (int i = 0; i < c.runs; ++i) {
      const std::string answer = Json(ExecuteAndManageScript(Script(c.script), 0, kCapMs, 0));
      const std::size_t at = answer.find(R"("job_id":)");
      ASSERT_NE(at, std::string::npos) << answer;
      const std::string check =
          R"({"params":{"arguments":{"job_id":)" + answer.substr(at + 9, answer.find(',', at) - at - 9) + "}}}";
      std::string state;
      for (const auto end = Clock::now() + std::chrono::milliseconds(kCapMs); Clock::now() < end;) {
        const std::int32_t request = W_JSON_ParseString(INT_Utf8ToWstr(check));
        state = Json(TaskTools_CheckResult(request));
        W_JSON_FreeHandle(request);
        if (state.find(R"("status":"PENDING")") == std::string::npos &&
            state.find(R"("status":"RUNNING")") == std::string::npos)
          break;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
      if (state.find(R"("status":")" + std::string(c.status) + '"') == std::string::npos ||
          state.find(c.text) == std::string::npos) {
        ADD_FAILURE() << "run " << i << " of " << c.script << ": " << state;
        break;
      }
      ++as_expected;
    }
    EXPECT_EQ(as_expected, c.runs) << c.script;
  }
}
}  // namespace
