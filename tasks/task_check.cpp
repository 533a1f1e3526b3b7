// TaskTools::CheckResult: a job's state, or its result handed out once.
// The check runs under the job lock; a timed-out process is closed, and the
// host's report of a just-ended process awaited, only with the lock left, so
// no other request waits on either.
#include "foundation/log.h"
#include "foundation/sys_helpers.h"
#include "json/encoding.h"
#include "json/json.h"
#include "platform/clock.h"
#include "server/rpc/tool_results.h"
#include "server/util/text_util.h"
#include "server/util/utl_params.h"
#include "tasks/jobs.h"
#include "tasks/task_tools.h"

namespace {

// How often the check looks for the host's report of a just-ended process.
constexpr std::uint32_t kGraceLookMs = 10;

std::string Sb(std::int64_t n) { return SRV_SignBlank(n); }

// A job that the check itself ends keeps its result for the next check; the
// text of an earlier end (a job revived by a late registration) goes.
void EndJob(MCP_JobRecord& job, std::int32_t status, const std::string& text) {
  job.status = status;
  INT_ReleaseJobResultText(job);
  job.result = INT_AddJobResultText(text);
}

// The job a check is about, the caller holding the job lock: its position,
// or 0 with the answer for a check that finds none.
std::int32_t FindCheckedJob(std::int32_t job_id, std::string& status, std::string& text) {
  status.clear();
  text.clear();
  if (job_id > 0) {
    const std::int32_t position = INT_FindJob(job_id);
    if (position == 0) {
      status = "NOT_FOUND";
      text = "Error: Job with ID " + Sb(job_id) +
             " was not found. It may have already been completed and cleaned up, or the ID is invalid.";
    }
    return position;
  }
  const std::int32_t count = INT_JobCount();
  if (count == 1) return 1;
  if (count == 0) {
    status = "NOT_FOUND";
    text = "Error: There are no active jobs to check.";
  } else {
    status = "AMBIGUOUS_REQUEST";
    text = "Error: Multiple jobs are active. Please specify the 'job_id' you want to check.";
  }
  return 0;
}

}  // namespace

std::int32_t TaskTools_CheckResult(std::int32_t request_doc) {
  const std::int32_t job_id = UTL_GetParamLong(request_doc, u"params.arguments.job_id", 0);
  std::string status;
  std::string text;
  std::int32_t close_pid = 0;
  // A process seen ended is called a crash only once the host has had the
  // watchdog's grace period to report the result the script handed back
  // before it ended. The wait is outside the lock, so the report can land;
  // each look finds the job anew, and a result that lands is handed out at
  // once.
  std::int32_t position = 0;
  bool alive = false;
  for (const std::uint64_t start = PLT_TickMs();;) {
    MCP_EnterJobLock();
    position = FindCheckedJob(job_id, status, text);
    if (position == 0 || INT_JobAt(position).status != MCP_JOB_RUNNING) break;
    alive = X_ProcessAlive(static_cast<std::uint32_t>(INT_JobAt(position).process_id)) != 0;
    if (alive || PLT_TickMs() - start >= INT_ResultGraceMs()) break;
    MCP_LeaveJobLock();
    PLT_SleepMs(kGraceLookMs);
  }
  if (position > 0) {
    const std::int32_t job_status = INT_JobAt(position).status;
    if (MCP_IsFinalJobStatus(job_status)) INT_TakeFinishedJobResult(position, status, text);
    else if (job_status == MCP_JOB_PENDING) INT_HandlePendingJobState(position, status, text);
    else INT_HandleRunningJobState(position, alive, status, text, close_pid);
  }
  MCP_LeaveJobLock();
  if (close_pid != 0) X_CloseProcess(static_cast<std::uint32_t>(close_pid), 0);
  const std::int32_t result = UTL_BuildClientResponse(INT_Utf8ToWstr(status), INT_Utf8ToWstr(text));
  // No job was found to check (NOT_FOUND, AMBIGUOUS_REQUEST): the status
  // stays, and "isError" tells MCP clients.
  if (position == 0 && result != 0) W_JSON_ObjectSetBooleanByPath(result, u"isError", 1);
  return result;
}

void INT_HandlePendingJobState(std::int32_t position, std::string& status, std::string& text) {
  MCP_JobRecord& job = INT_JobAt(position);
  if (MCP_GetStartupTimeout() > INT_JobAgeMs(job)) {
    status = "PENDING";
    text = "The script is pending execution by the robot. Please check again in 5 seconds.";
    return;
  }
  status = "FAILED";
  text = "Error: Robot failed to start the script process within the time limit.";
  EndJob(job, MCP_JOB_FAILED, text);
}

void INT_HandleRunningJobState(std::int32_t position, bool process_alive, std::string& status, std::string& text,
                               std::int32_t& close_pid) {
  close_pid = 0;
  MCP_Log(3, "INT_HandleRunningJobState: Entered for jobIndex=" + Sb(position));
  if (position < 1 || position > INT_JobCount()) {
    MCP_Log(1, " -> Invalid jobIndex received. Aborting check.");
    status = "ERROR";
    text = "Invalid job index provided to state handler.";
    return;
  }
  MCP_JobRecord& job = INT_JobAt(position);
  MCP_Log(3, " -> Checking JobID=" + Sb(job.job_id) + ", PID=" + Sb(job.process_id) +
                 ". Status BEFORE check: " + Sb(job.status));
  std::int32_t new_status;
  if (!process_alive) {
    MCP_Log(4, " -> CRASH DETECTED for PID " + Sb(job.process_id));
    status = "FAILED";
    text = "Error: The script terminated unexpectedly without returning a result.";
    new_status = MCP_JOB_FAILED;
    MCP_Log(3, " -> Setting new status to FAILED and updating content.");
  } else if (job.timeout_ms <= 0 || job.timeout_ms > INT_JobAgeMs(job)) {
    MCP_Log(3, " -> Job is still running normally.");
    status = "RUNNING";
    text = "The script is still running. Please check again for the result in 2 seconds.";
    return;
  } else {
    MCP_Log(4, " -> TIMEOUT DETECTED for PID " + Sb(job.process_id) + ". Terminating process.");
    close_pid = job.process_id;
    status = "TIMED_OUT";
    text = "Error: The script was terminated because it exceeded the " + Sb(job.timeout_ms) +
           " ms execution timeout.";
    new_status = MCP_JOB_TIMED_OUT;
    MCP_Log(3, " -> Setting new status to TIMED_OUT and updating content.");
  }
  EndJob(job, new_status, text);
  MCP_Log(3, " -> Update applied.");
}
