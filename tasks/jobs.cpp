// The job table, the job result table, the next job id and the script
// settings.
#include "tasks/jobs.h"

#include <atomic>
#include <cstdint>
#include <new>
#include <unordered_map>
#include <vector>

#include "foundation/log.h"
#include "foundation/number_text.h"
#include "platform/clock.h"
#include "server/core/mcp.h"
#include "tasks/command_queue.h"

namespace {

// MCP_RegisterJob hands out this id and starts again at 1 on the next call, so the ids run
// 2147483639 and then 1.
constexpr std::int32_t kLastJobId = 2147483639;  // the counter wraps to 1 past it

// Both tables and both counters are guarded by the job lock; the table access functions below
// expect the caller to hold it.
struct JobTables {
  std::vector<MCP_JobRecord> jobs;  // position p is jobs[p - 1]
  // Result texts by index. A text lives as long as its job: it is released
  // when the job is removed, so the texts of collected jobs do not pile up
  // for the life of the process.
  std::unordered_map<std::int32_t, std::string> results;
  // The next result index to try; 0 is never handed out, so a record's result of 0 means no text.
  std::int32_t next_result = 1;
  std::int32_t next_id = 1;
};

// Never destroyed: a watchdog or client thread still inside a job call at the
// end of the process finds the table, not freed memory.
JobTables& Tables() {
  static auto* t = new JobTables;
  return *t;
}

// Time-outs in ms and the retention in seconds, atomic so the getters need no lock; the initial
// values match INT_ApplyJobDefaults.
std::atomic<std::int32_t> g_exec_timeout{60000};
std::atomic<std::int32_t> g_sync_wait_timeout{60000};
std::atomic<std::int32_t> g_handshake_timeout{15000};
std::atomic<std::int32_t> g_startup_timeout{9000};
std::atomic<std::int32_t> g_retention_s{300};
std::atomic<std::uint32_t> g_result_grace_ms{0};  // 0: INT_kResultGraceMs
std::atomic<std::uint32_t> g_registration_ms{0};  // 0: INT_kRegistrationTimeoutMs

std::string Num(std::int64_t n) { return X_SignBlankText(n); }

// The time a test's room sets, else the stated one.
std::uint32_t RoomOr(const std::atomic<std::uint32_t>& room, std::uint32_t stated) {
  // A room of 0 means unset, so the stated constant applies; any other value wins.
  const std::uint32_t ms = room;
  return ms != 0 ? ms : stated;
}

}  // namespace

bool MCP_IsFinalJobStatus(std::int32_t status) {
  return status == MCP_JOB_COMPLETED || status == MCP_JOB_FAILED || status == MCP_JOB_TIMED_OUT;
}

// An unknown status gives an empty name rather than null.
const char* MCP_JobStatusName(std::int32_t status) {
  switch (status) {
    case MCP_JOB_PENDING: return "PENDING";
    case MCP_JOB_RUNNING: return "RUNNING";
    case MCP_JOB_COMPLETED: return "COMPLETED";
    case MCP_JOB_FAILED: return "FAILED";
    case MCP_JOB_TIMED_OUT: return "TIMED_OUT";
    default: return "";
  }
}

void MCP_EnterJobLock() { MCP_Lock(MCP_LockId::Job).lock(); }
void MCP_LeaveJobLock() { MCP_Lock(MCP_LockId::Job).unlock(); }

// ---- Table access (caller holds the lock) ----

std::int32_t INT_JobCount() { return static_cast<std::int32_t>(Tables().jobs.size()); }

// A linear search; positions are 1-based and 0 means not found. A removal shifts later records
// down by one, so a position holds only while the lock stays held.
std::int32_t INT_FindJob(std::int32_t job_id) {
  const std::vector<MCP_JobRecord>& jobs = Tables().jobs;
  for (std::size_t i = 0; i < jobs.size(); ++i)
    if (jobs[i].job_id == job_id) return static_cast<std::int32_t>(i) + 1;
  return 0;
}

// No range check here: the position must come from INT_FindJob, or lie in 1..INT_JobCount, under
// the same lock.
MCP_JobRecord& INT_JobAt(std::int32_t position) { return Tables().jobs[static_cast<std::size_t>(position - 1)]; }

void INT_RemoveJobAt(std::int32_t position) {
  std::vector<MCP_JobRecord>& jobs = Tables().jobs;
  // A position out of range is ignored.
  if (position < 1 || position > static_cast<std::int32_t>(jobs.size())) return;
  const MCP_JobRecord& job = jobs[static_cast<std::size_t>(position - 1)];
  // Commands, payloads and result text are dropped before the record is erased, because `job`
  // refers into the vector and would dangle after the erase.
  INT_DropJobCommands(job.job_id);
  INT_DropJobPayloads(job.job_id);
  Tables().results.erase(job.result);
  jobs.erase(jobs.begin() + (position - 1));
}

std::string INT_JobResultText(const MCP_JobRecord& record) {
  const auto& results = Tables().results;
  // Returns a copy, empty for result 0 or for an index no longer in the table.
  const auto it = results.find(record.result);
  return it == results.end() ? std::string() : it->second;
}

std::int32_t INT_AddJobResultText(std::string_view text) {
  JobTables& t = Tables();
  // Indexes run up and wrap to 1, passing over any still in use.
  std::int32_t index = t.next_result;
  while (index <= 0 || t.results.count(index) != 0) index = index <= 0 || index == INT32_MAX ? 1 : index + 1;
  // Example: next_result 5 with 5 and 6 taken gives index 7 and next_result 8; past INT32_MAX the
  // search starts at 1.
  t.next_result = index == INT32_MAX ? 1 : index + 1;
  // If storing throws bad_alloc the answer is 0, which reads as no text; the counter has already
  // moved on.
  try {
    t.results.emplace(index, text);
  } catch (const std::bad_alloc&) {
    return 0;
  }
  return index;
}

void INT_ReleaseJobResultText(MCP_JobRecord& record) {
  // Erasing index 0 finds nothing, so a record without text passes through unchanged.
  Tables().results.erase(record.result);
  record.result = 0;
}

std::int32_t INT_JobResultCount() { return static_cast<std::int32_t>(Tables().results.size()); }

std::int64_t INT_JobAgeMs(const MCP_JobRecord& record) {
  // The unsigned tick difference stays right across a counter wrap; the age runs from creation,
  // not from the job's end.
  return static_cast<std::int64_t>(PLT_TickMs() - record.created_tick);
}

std::int32_t INT_AppendJobRecord(const MCP_JobRecord& record) {
  std::vector<MCP_JobRecord>& jobs = Tables().jobs;
  // At MCP_kMaxJobs records the append fails with 0, which MCP_RegisterJob passes on as no job.
  if (static_cast<std::int32_t>(jobs.size()) >= MCP_kMaxJobs) return 0;
  try {
    // The room grows by ten records at a time, as the table always did.
    if (jobs.size() == jobs.capacity()) jobs.reserve(jobs.size() + 10);
    jobs.push_back(record);
  } catch (const std::bad_alloc&) {
    return 0;
  }
  // The new record's 1-based position.
  return static_cast<std::int32_t>(jobs.size());
}

void INT_TakeFinishedJobResult(std::int32_t position, std::string& status_text, std::string& result_text) {
  // status_text keeps the caller's value unless the job is final; the result text is taken and the
  // job removed either way.
  if (position < 1 || position > INT_JobCount()) return;
  const MCP_JobRecord& job = INT_JobAt(position);
  if (MCP_IsFinalJobStatus(job.status)) status_text = MCP_JobStatusName(job.status);
  result_text = INT_JobResultText(job);
  INT_RemoveJobAt(position);
}

// ---- Lifecycle ----

std::int32_t MCP_RegisterJob(std::int32_t timeout_ms) {
  MCP_JobLockGuard lock;
  JobTables& t = Tables();
  // Checked before use, so an id set above kLastJobId by INT_SetNextJobId also wraps to 1.
  if (t.next_id > kLastJobId) t.next_id = 1;
  MCP_JobRecord rec;
  rec.job_id = t.next_id++;
  // created holds the local time of day; ages are measured from created_tick.
  rec.created = PLT_LocalSecondsOfDay();
  rec.created_tick = PLT_TickMs();
  rec.timeout_ms = timeout_ms;
  return INT_AppendJobRecord(rec) == 0 ? 0 : rec.job_id;
}

void MCP_FinalizeJob(std::int32_t job_id, std::int32_t status, std::string_view text) {
  // The log text is built only at level 3 or above, before the lock is taken, and shows at most
  // 100 bytes of the text.
  if (MCP_GetLogLevel() >= 3)
    MCP_Log(3, "MCP_FinalizeJob: Entered. Attempting to finalize JobID=" + Num(job_id) + " with Status=" +
                   Num(status) + ". Result snippet: '" + std::string(text.substr(0, 100)) + "'");
  bool found = false;
  {
    MCP_JobLockGuard lock;
    if (const std::int32_t pos = INT_FindJob(job_id)) {
      found = true;
      MCP_JobRecord& job = INT_JobAt(pos);
      // The first end wins: a job already final keeps its status and text, so a later TIMED_OUT
      // changes nothing.
      if (MCP_IsFinalJobStatus(job.status)) {
        MCP_Log(3, "MCP_FinalizeJob: JobID=" + Num(job_id) + " is already in a final state (" + Num(job.status) +
                       "). Finalization with status " + Num(status) + " ignored.");
      } else {
        // A job revived by a late registration still holds its earlier end's text.
        INT_ReleaseJobResultText(job);
        // An empty text stores nothing and leaves result at 0.
        job.result = text.empty() ? 0 : INT_AddJobResultText(text);
        job.status = status;
        // A final job runs no more, so its commands still queued are removed instead of waiting
        // for the host.
        if (MCP_IsFinalJobStatus(status)) INT_DropJobCommands(job_id);
        MCP_Log(3, "MCP_FinalizeJob: JobID " + Num(job_id) + " finalized successfully with status " + Num(status));
      }
    }
  }
  // The found flag lets this line be logged after the lock guard has gone out of scope.
  if (!found) MCP_Log(1, "MCP_FinalizeJob: Could not find JobID " + Num(job_id) + " to finalize.");
}

void MCP_SetJobResult(std::int32_t job_id, std::int32_t status, std::string_view text) {
  MCP_JobLockGuard lock;
  if (const std::int32_t pos = INT_FindJob(job_id)) {
    MCP_JobRecord& job = INT_JobAt(pos);
    // Unlike MCP_FinalizeJob this also overwrites a final job, and it stores even an empty text
    // under an index of its own.
    INT_ReleaseJobResultText(job);
    job.result = INT_AddJobResultText(text);
    job.status = status;
    if (MCP_IsFinalJobStatus(status)) INT_DropJobCommands(job_id);
  }
}

void MCP_DiscardJob(std::int32_t job_id) {
  MCP_JobLockGuard lock;
  if (const std::int32_t pos = INT_FindJob(job_id)) INT_RemoveJobAt(pos);
}

void MCP_AutoCleanJobs() {
  const std::int32_t retention = g_retention_s;
  // A retention of 0 turns cleaning off.
  if (retention <= 0) return;
  MCP_JobLockGuard lock;
  // Walked from the end, so a removal shifts only positions already visited.
  for (std::int32_t pos = INT_JobCount(); pos >= 1; --pos) {
    const MCP_JobRecord& job = INT_JobAt(pos);
    if (!MCP_IsFinalJobStatus(job.status)) continue;
    // Example: with 300 s a final job goes once more than 300000 ms have passed since it was
    // created; jobs that are not final are never removed here.
    if (INT_JobAgeMs(job) <= static_cast<std::int64_t>(retention) * 1000) continue;
    MCP_Log(3, "Auto-Cleaning expired JobID: " + Num(job.job_id));
    INT_RemoveJobAt(pos);
  }
}

std::string MCP_GetJobIdList() {
  MCP_JobLockGuard lock;
  // Ids in table order, comma separated; empty for an empty table.
  std::string out;
  for (const MCP_JobRecord& job : Tables().jobs) {
    if (!out.empty()) out += ',';
    out += Num(job.job_id);
  }
  return out;
}

std::int32_t MCP_GetJobRegistration(std::int32_t job_id, std::int32_t& process_id, std::int32_t& channel,
                                    std::int32_t& timeout_ms) {
  MCP_JobLockGuard lock;
  // All outputs read 0 for an unknown job, which also returns 0.
  process_id = channel = timeout_ms = 0;
  const std::int32_t pos = INT_FindJob(job_id);
  if (pos == 0) return 0;
  const MCP_JobRecord& job = INT_JobAt(pos);
  process_id = job.process_id;
  channel = job.channel;
  timeout_ms = job.timeout_ms;
  return 1;
}

// ---- Settings ----

void MCP_SetTimeouts(std::int32_t exec_ms, std::int32_t sync_wait_ms, std::int32_t handshake_ms,
                     std::int32_t startup_ms) {
  // -2 leaves a setting as it is; any other value below the minimum is raised to it, so an exec
  // time-out of 3000 becomes 5000.
  auto apply = [](std::atomic<std::int32_t>& setting, std::int32_t value, std::int32_t minimum) {
    if (value != -2) setting = value < minimum ? minimum : value;
  };
  apply(g_exec_timeout, exec_ms, 5000);
  apply(g_sync_wait_timeout, sync_wait_ms, 10000);
  apply(g_handshake_timeout, handshake_ms, 5000);
  apply(g_startup_timeout, startup_ms, 3000);
  // The script time-out never stays below the synchronous wait: exec 20000 with a sync wait of
  // 30000 makes exec 30000, and the log line reports the raise.
  if (g_exec_timeout < g_sync_wait_timeout) {
    g_exec_timeout = g_sync_wait_timeout.load();
    MCP_Log(3, "Timeout-Hierarchie angepasst: ScriptExecTimeout wurde auf " + Num(g_sync_wait_timeout) +
                   "ms erh\xF6ht, um SyncWaitTimeout zu entsprechen.");
  }
  MCP_Log(3, "Timeouts konfiguriert: Exec=" + Num(g_exec_timeout) + ", SyncWait=" + Num(g_sync_wait_timeout) +
                 ", Handshake=" + Num(g_handshake_timeout) + ", Startup=" + Num(g_startup_timeout));
}

std::int32_t MCP_GetScriptExecTimeout() { return g_exec_timeout; }
std::int32_t MCP_GetSyncWaitTimeout() { return g_sync_wait_timeout; }
std::int32_t MCP_GetHandshakeTimeout() { return g_handshake_timeout; }
std::int32_t MCP_GetStartupTimeout() { return g_startup_timeout; }

void MCP_SetJobRetentionTime(std::int32_t seconds) {
  // Negative seconds become 0, which stops MCP_AutoCleanJobs from removing anything.
  g_retention_s = seconds < 0 ? 0 : seconds;
  MCP_Log(2, "Job retention time set to " + Num(g_retention_s) + " seconds.");
}

std::int32_t MCP_GetJobRetentionTime() { return g_retention_s; }

void INT_SetHostRoom(const INT_HostRoom& room) {
  // A field of 0 brings back the stated default for that time.
  g_result_grace_ms = room.result_grace_ms;
  g_registration_ms = room.registration_ms;
}

std::uint32_t INT_ResultGraceMs() { return RoomOr(g_result_grace_ms, INT_kResultGraceMs); }

std::uint32_t INT_RegistrationTimeoutMs() { return RoomOr(g_registration_ms, INT_kRegistrationTimeoutMs); }

// ---- Start-up ----

void INT_PrepareJobTables() {
  MCP_JobLockGuard lock;
  JobTables& t = Tables();
  t.jobs.clear();
  // shrink_to_fit gives back the old room before one record is reserved, so growth starts small
  // again.
  t.jobs.shrink_to_fit();
  t.jobs.reserve(1);
  t.results.clear();
  t.next_result = 1;
  t.next_id = 1;
}

void INT_SetNextJobId(std::int32_t next_id) {
  MCP_JobLockGuard lock;
  // Taken as given; a value above kLastJobId wraps to 1 at the next registration.
  Tables().next_id = next_id;
}

void INT_ApplyJobDefaults() {
  // Only these five settings are reset; the host room times are left as they are.
  g_exec_timeout = 60000;
  g_sync_wait_timeout = 60000;
  g_handshake_timeout = 15000;
  g_startup_timeout = 9000;
  g_retention_s = 300;
}
