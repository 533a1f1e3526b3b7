// One watchdog thread per job: waits for the host to register the job's
// process, watches the process and the job's time-out, and ends the job
// unless the host has already completed it.
#include <atomic>

#include "foundation/log.h"
#include "foundation/number_text.h"
#include "foundation/sys_helpers.h"
#include "platform/clock.h"
#include "server/core/mcp.h"
#include "server/util/utl_clock.h"
#include "tasks/execution.h"
#include "tasks/jobs.h"

namespace {

constexpr std::uint32_t kRegistrationPollMs = 50;
constexpr std::uint32_t kMonitorPollMs = 100;
constexpr std::size_t kWatchdogStack = 1048576;

std::atomic<std::int32_t> g_watchdogs{0};
std::atomic<bool> g_stop_watchdogs{false};

std::string Num(std::int64_t n) { return X_SignBlankText(n); }

// The reads, 50 ms apart, that the grace period in force allows for the
// host's report of a process that has just ended.
std::uint32_t GraceReads() { return INT_ResultGraceMs() / kRegistrationPollMs; }

bool StopRequested() { return g_stop_watchdogs || MCP_IsStopRequested(); }

// The job's status, -1 when it is no longer in the table.
std::int32_t StatusOf(std::int32_t job_id) {
  MCP_EnterJobLock();
  const std::int32_t pos = INT_FindJob(job_id);
  const std::int32_t status = pos ? INT_JobAt(pos).status : MCP_JOB_PENDING;
  MCP_LeaveJobLock();
  return status;
}

std::string ResultOf(std::int32_t job_id) {
  MCP_EnterJobLock();
  const std::int32_t pos = INT_FindJob(job_id);
  std::string text = pos ? INT_JobResultText(INT_JobAt(pos)) : std::string();
  MCP_LeaveJobLock();
  return text;
}

}  // namespace

std::int32_t WatchdogThread(std::int32_t job_id) {
  if (job_id == 0) return 0;
  MCP_Log(3, "WatchdogThread: START for JobID=" + Num(job_id));
  std::int32_t status = MCP_JOB_FAILED;
  std::string text;
  std::int32_t pid = 0, channel = 0, timeout = 0;

  bool registered = false;
  for (const std::uint64_t start = PLT_TickMs();;) {
    if (StopRequested()) {
      text = "Shutdown during job registration.";
      break;
    }
    if (!MCP_GetJobRegistration(job_id, pid, channel, timeout)) {
      // Collected already (a quick job whose caller took its result between
      // two polls): there is nothing left to watch or to end.
      MCP_Log(3, "WatchdogThread: END JobID=" + Num(job_id) + " already collected.");
      return 0;
    }
    if (pid > 0 && channel > 0) {
      registered = true;
      break;
    }
    if (PLT_TickMs() - start >= INT_RegistrationTimeoutMs()) {
      text = "Error: Could not find child's communication channel (registration timeout).";
      break;
    }
    PLT_SleepMs(kRegistrationPollMs);
  }

  if (registered) {
    MCP_Log(3, "WatchdogThread: JobID=" + Num(job_id) + " registered. PID=" + Num(pid) + ", CUN=" + Num(channel) + ".");
    for (const std::uint64_t start = PLT_TickMs();;) {
      if (StopRequested()) {
        text = "Shutdown while monitoring job.";
        break;
      }
      if (StatusOf(job_id) == MCP_JOB_COMPLETED) {
        MCP_Log(3, "WatchdogThread: END JobID=" + Num(job_id) + " detected COMPLETED status.");
        return 0;
      }
      std::int32_t exit_code = 0;
      if (!UTL_IsProcessAlive(static_cast<std::uint32_t>(pid), exit_code)) {
        // The host may still be reporting the result of a process that has
        // just ended.
        for (std::uint32_t i = 0; i < GraceReads() && StatusOf(job_id) != MCP_JOB_COMPLETED; ++i)
          PLT_SleepMs(kRegistrationPollMs);
        if (StatusOf(job_id) == MCP_JOB_COMPLETED) {
          status = MCP_JOB_COMPLETED;
          text = ResultOf(job_id);
        } else if (exit_code == 0) {
          status = MCP_JOB_COMPLETED;
        } else {
          status = MCP_JOB_FAILED;
          text = "Error: Monitored process PID=" + Num(pid) + " terminated unexpectedly with exit code " +
                 Num(static_cast<std::uint32_t>(exit_code)) + ".";
        }
        break;
      }
      if (timeout > 0 && PLT_TickMs() - start >= static_cast<std::uint64_t>(timeout)) {
        X_CloseProcess(static_cast<std::uint32_t>(pid), 0);
        status = MCP_JOB_TIMED_OUT;
        text = "Error: Process PID=" + Num(pid) + " timed out after " + Num(timeout) + "ms and was terminated.";
        break;
      }
      PLT_SleepMs(kMonitorPollMs);
    }
  }

  MCP_FinalizeJob(job_id, status, text);
  MCP_Log(3, "WatchdogThread: END JobID=" + Num(job_id) + " status=" + Num(status) + " (via Finalize block)");
  return 0;
}

PLT_Thread INT_StartWatchdog(std::int32_t job_id) {
  ++g_watchdogs;
  INT_DetachedThreadEnter();
  PLT_Thread t = PLT_ThreadStart(
      [job_id] {
        const std::int32_t rc = WatchdogThread(job_id);
        // Counted out last: once the count is 0 no watchdog touches a table.
        INT_DetachedThreadLeave();
        --g_watchdogs;
        return rc;
      },
      kWatchdogStack);
  if (!t) {
    INT_DetachedThreadLeave();
    --g_watchdogs;
  }
  return t;
}

std::int32_t INT_WatchdogCount() { return g_watchdogs; }

bool INT_StopWatchdogs(std::uint32_t wait_ms) {
  g_stop_watchdogs = true;
  for (const std::uint64_t end = PLT_TickMs() + wait_ms; g_watchdogs > 0 && PLT_TickMs() < end;) PLT_SleepMs(10);
  return g_watchdogs == 0;
}

void INT_ResumeWatchdogs() { g_stop_watchdogs = false; }
