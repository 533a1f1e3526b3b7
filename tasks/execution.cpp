// Script execution: the road from a tool call to a job, and the waits for
// its end.
#include "tasks/execution.h"

#include <atomic>

#include "foundation/log.h"
#include "foundation/number_text.h"
#include "foundation/text_ascii.h"
#include "json/encoding.h"
#include "json/json.h"
#include "platform/clock.h"
#include "server/rpc/tool_results.h"
#include "tasks/admission.h"
#include "tasks/command_queue.h"
#include "tasks/jobs.h"
#include "tasks/validator.h"

namespace {

// Pause between two looks at the job table in both synchronous waits; at 50 ms a wait of 60000 ms
// looks about 1200 times.
constexpr std::uint32_t kSyncPollMs = 50;
// Read in steps of four characters, each three letters and a dot; a script line whose first four
// characters, after trimming and upper-casing, equal one step makes INT_IsQuickScript answer 0.
constexpr std::string_view kBlockingWords = "PAU.MBX.GUT.WFV.WFF.EXB.STW.SCW.MDC.SKP.EXE.";

// Only numbers the watchdog log line in QueueAndMonitorJob; it is no thread handle and nothing
// else reads it.
std::atomic<std::uint32_t> g_watchdog_serial{0};
// Atomic so a starter swapped in by INT_SetWatchdogStarter is seen whole by a thread calling
// QueueAndMonitorJob; it never holds null, because the setter puts the default back instead.
std::atomic<PLT_Thread (*)(std::int32_t)> g_watchdog_starter{INT_StartWatchdog};

std::string Num(std::int64_t n) { return X_SignBlankText(n); }

// Builds the error document with status FAILED; its handle becomes the tool answer.
std::int32_t Failure(std::u16string_view message) { return MCP_BuildErrorResult(u"FAILED", message); }

// Status and position of the job, -1 and 0 when it is not in the table.
void Peek(std::int32_t job_id, std::int32_t& status, std::int32_t& position) {
  // The lock is held only for the read, so the job can change right after; the values serve the
  // log line and the final-state test of one poll.
  MCP_EnterJobLock();
  position = INT_FindJob(job_id);
  status = position ? INT_JobAt(position).status : MCP_JOB_PENDING;
  MCP_LeaveJobLock();
}

}  // namespace

void INT_SetWatchdogStarter(PLT_Thread (*starter)(std::int32_t)) {
  g_watchdog_starter = starter ? starter : INT_StartWatchdog;
}

std::int32_t INT_IsQuickScript(std::span<const std::string> lines) {
  for (const std::string& line : lines) {
    // Trimming first lets an indented line still count, and upper-casing makes a lower-case word
    // match too; lines under four characters cannot hold a word and are passed over.
    const std::string t = TextUpperAscii(TextTrimBlanks(line));
    if (t.size() < 4) continue;
    for (std::size_t i = 0; i + 4 <= kBlockingWords.size(); i += 4)
      if (t.compare(0, 4, kBlockingWords.substr(i, 4)) == 0) return 0;
  }
  return 1;
}

std::int32_t QueueAndMonitorJob(std::string_view script, std::int32_t timeout_ms, std::int32_t& answer,
                                PLT_Thread& watchdog) {
  // Both outputs are reset first, so after a failure the caller releases an empty handle rather
  // than one left from before.
  answer = 0;
  watchdog = {};
  const std::int32_t job_id = MCP_RegisterJob(timeout_ms);
  if (job_id == 0) {
    answer = Failure(u"Error: Failed to register new job internally.");
    return 0;
  }
  MCP_Log(3, "QueueAndMonitorJob: Registered new job with JobID=" + Num(job_id));
  // A refused run answers its failure at once: its job, whose id no client
  // gets, leaves the table with its command instead of standing there.
  if (!MCP_QueueCommand(MCP_CMD_RUNSCR, job_id, script, timeout_ms)) {
    MCP_DiscardJob(job_id);
    answer = Failure(u"Error: Command queue is full or failed.");
    return 0;
  }
  watchdog = g_watchdog_starter.load()(job_id);
  if (!watchdog) {
    // The command is already queued here; discarding the job also removes that command and its
    // payload through the job table's removal, so the host never gets a job nothing watches.
    MCP_DiscardJob(job_id);
    answer = Failure(u"Error: Failed to create monitoring thread.");
    return 0;
  }
  // The serial is counted up only after a start succeeded, so it counts started watchdogs.
  MCP_Log(3, "QueueAndMonitorJob: Watchdog thread created (Handle=" + Num(++g_watchdog_serial) + ") for JobID=" +
                 Num(job_id));
  return job_id;
}

std::int32_t WaitForSynchronousJob(std::int32_t job_id, std::int32_t wait_ms) {
  MCP_Log(3, "WaitForSynchronousJob: Entering polling wait for JobID=" + Num(job_id));
  // The deadline is on the monotonic clock, so a wait across midnight ends
  // on time.
  const std::int64_t deadline = static_cast<std::int64_t>(PLT_TickMs()) + wait_ms;
  // The status is tested before the time, so a job that ends by the last poll still counts as
  // ended; only a job that is not final when the deadline has passed is forced to TIMED_OUT.
  // Example: tick 1000 and wait_ms 60000 give a deadline of 61000.
  for (std::int64_t poll = 1;; ++poll) {
    std::int32_t status = 0, position = 0;
    Peek(job_id, status, position);
    const std::int64_t left = deadline - static_cast<std::int64_t>(PLT_TickMs());
    if (MCP_GetLogLevel() >= 3)
      MCP_Log(3, "SyncWait Loop (Iter: " + Num(poll) + "): JobID=" + Num(job_id) + ", Index=" + Num(position) +
                     ", Status=" + Num(status) + ", TimeLeft=" + std::to_string(left) + "ms");
    if (MCP_IsFinalJobStatus(status)) break;
    if (left <= 0) {
      MCP_Log(4, "SyncWait Loop: Timed out for JobID=" + Num(job_id) + ". Forcing TIMED_OUT status.");
      // If the job became final between the peek and this call, MCP_FinalizeJob ignores the
      // TIMED_OUT and the earlier end stands.
      MCP_FinalizeJob(job_id, MCP_JOB_TIMED_OUT, "Synchronous wait timed out in parent.");
      break;
    }
    PLT_SleepMs(kSyncPollMs);
  }
  MCP_Log(3, "WaitForSynchronousJob: WAKEUP. Retrieving final result for JobID=" + Num(job_id));
  // Defaults for a job no longer in the table; the status also stays NOT_FOUND for a found job
  // that is not final, since only a final status overwrites it.
  std::string status_text = "NOT_FOUND";
  std::string result_text = "Error: Job result disappeared after wait.";
  MCP_EnterJobLock();
  // Taking the result removes the job, so a job waited for here is not left in the table for
  // task_check_result.
  if (const std::int32_t pos = INT_FindJob(job_id)) INT_TakeFinishedJobResult(pos, status_text, result_text);
  MCP_LeaveJobLock();
  return UTL_BuildClientResponse(INT_Utf8ToWstr(status_text), INT_Utf8ToWstr(result_text));
}

std::int32_t ExecuteAndManageScript(std::string_view script, std::int32_t sync, std::int32_t timeout_ms,
                                    std::int32_t wait_ms) {
  MCP_Log(3, "ExecuteAndManageScript: ENTER. isSync=" + Num(sync) + ", timeoutMS=" + Num(timeout_ms));
  // 0 means the script was admitted; any other value is already the refusal document and is
  // returned as it stands.
  std::int32_t answer = ValidateAndSecureScript(script);
  PLT_Thread watchdog;
  if (answer == 0) {
    const std::int32_t job_id = QueueAndMonitorJob(script, timeout_ms, answer, watchdog);
    if (job_id != 0 && sync != 0) {
      answer = WaitForSynchronousJob(job_id, wait_ms);
    } else if (job_id != 0) {
      const std::vector<std::string> lines = INT_CutScriptLines(script);
      const std::u16string guidance =
          INT_IsQuickScript(lines)
              ? u"This script appears to be a quick, non-blocking task. For faster results, you can call this tool "
                u"again with the 'wait_for_result' parameter set to true. For now, use 'task_check_result' with this "
                u"job_id to get the result."
              : u"The script has been started asynchronously. To get the result, you MUST make a new call to the "
                u"'task_check_result' tool and provide this 'job_id'.";
      // The async answer is built on a fresh JSON object; a handle of 0 means the builder failed.
      answer = W_JSON_ParseString(u"{}");
      if (answer != 0) {
        W_JSON_ObjectSetStringByPath(answer, u"status", u"PENDING");
        W_JSON_ObjectSetNumberByPath(answer, u"job_id", job_id);
        W_JSON_ObjectSetStringByPath(answer, u"guidance", guidance);
      } else {
        answer = Failure(u"Internal error creating async response.");
      }
    }
  }
  // The watchdog runs on by itself; nothing waits for it.
  watchdog.Release();
  MCP_Log(3, "ExecuteAndManageScript: EXIT. Returning handle: " + Num(answer));
  return answer;
}

std::string MCP_WaitForJobResult(std::int32_t job_id, std::int32_t wait_ms) {
  // The elapsed time is taken as an unsigned tick difference, which stays right across a wrap of
  // the tick counter.
  const std::uint64_t start = PLT_TickMs();
  std::string status_text, text;
  for (;;) {
    MCP_EnterJobLock();
    const std::int32_t pos = INT_FindJob(job_id);
    // Only a final status fills status_text; a pending or running job, or one not in the table,
    // leaves it empty and the loop goes on until the wait has passed.
    if (pos != 0 && MCP_IsFinalJobStatus(INT_JobAt(pos).status)) {
      status_text = MCP_JobStatusName(INT_JobAt(pos).status);
      text = INT_JobResultText(INT_JobAt(pos));
    }
    MCP_LeaveJobLock();
    // The names of final statuses are never empty, so an empty status_text means not final yet.
    if (!status_text.empty()) break;
    if (static_cast<std::int64_t>(PLT_TickMs() - start) >= wait_ms) {
      status_text = "PENDING";
      text = "Synchronous wait timed out, falling back to async. Use task_check_result with job_id: " +
             std::to_string(job_id);
      break;
    }
    PLT_SleepMs(kSyncPollMs);
  }
  const std::int32_t doc = UTL_BuildClientResponse(INT_Utf8ToWstr(status_text), INT_Utf8ToWstr(text));
  // A fixed answer when the response document cannot be built, so the caller always gets JSON.
  if (doc == 0) return R"({"status":"FAILED","content":[{"type":"text","text":"Internal JSON builder error"}]})";
  std::string json = INT_WstrToUtf8(W_JSON_ToString(doc, 0, 0));
  // The document is freed once its text is taken; unlike WaitForSynchronousJob this leaves the job
  // in the table.
  W_JSON_FreeHandle(doc);
  return json;
}
