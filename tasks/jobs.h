// Script jobs: every VRK script handed to the host program is a job, one
// record in the job table from the moment it is queued until a client has
// collected its result or it has aged out. The table is shared by the client
// thread that queued the job, its watchdog thread, the host command interface,
// the result check of the task tools and the server's 250 ms timer; the job
// lock guards it.
//
// Numbers in log and message texts are padded number text (" 5", "-1").
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Job status; 1, 2 and 3 are final.
enum : std::int32_t {
  MCP_JOB_PENDING = -1,  // queued, no process registered
  MCP_JOB_RUNNING = 0,
  MCP_JOB_COMPLETED = 1,
  MCP_JOB_FAILED = 2,
  MCP_JOB_TIMED_OUT = 3,
};

struct MCP_JobRecord {
  std::int32_t job_id = 0;      // from 1; 0 never names a job
  std::int32_t process_id = 0;  // 0 until the host registers the process
  std::int32_t status = MCP_JOB_PENDING;
  std::int32_t result = 0;      // index of the job's result text; 0 = none
  double created = 0;           // local time of day at registration, seconds
  std::int32_t timeout_ms = 0;  // the job's time-out, as registered
  std::int32_t channel = 0;     // the host's channel number; 0 until registered
  // Monotonic milliseconds at registration: ages are measured on it, so a
  // job created before midnight ages as any other.
  std::uint64_t created_tick = 0;
};

bool MCP_IsFinalJobStatus(std::int32_t status);
// "PENDING", "RUNNING", "COMPLETED", "FAILED", "TIMED_OUT"; "" for any other.
const char* MCP_JobStatusName(std::int32_t status);

// ---- The job lock (re-entrant) ----
void MCP_EnterJobLock();
void MCP_LeaveJobLock();
// Holds the job lock for a scope.
class MCP_JobLockGuard {
 public:
  MCP_JobLockGuard() { MCP_EnterJobLock(); }
  ~MCP_JobLockGuard() { MCP_LeaveJobLock(); }
  MCP_JobLockGuard(const MCP_JobLockGuard&) = delete;
  MCP_JobLockGuard& operator=(const MCP_JobLockGuard&) = delete;
};

// ---- Lifecycle ----
// Appends a PENDING record; the new job id, 0 when it cannot be stored.
std::int32_t MCP_RegisterJob(std::int32_t timeout_ms);
// Appends a copy at position count + 1; the new count, 0 when the table is
// full. The caller holds the job lock.
std::int32_t INT_AppendJobRecord(const MCP_JobRecord& record);
// The normal way to end a job: stores status and result (UTF-8) unless the
// job is already final.
void MCP_FinalizeJob(std::int32_t job_id, std::int32_t status, std::string_view text);
// Stores status and result whatever the current status (a job that was just
// registered but cannot be queued or watched).
void MCP_SetJobResult(std::int32_t job_id, std::int32_t status, std::string_view text);
// Removes a job whose run was refused after it was registered (its command
// could not be queued or watched): no client holds its id, so it would only
// stand in the table. Its queued commands go with it.
void MCP_DiscardJob(std::int32_t job_id);
// The timer's upkeep: removes final jobs older than the retention time.
void MCP_AutoCleanJobs();
// Every job id in table order as padded number text, joined by ",".
std::string MCP_GetJobIdList();
// Under the job lock: the job's process id, channel and time-out; 1 when
// found, else 0 with the three set to 0.
std::int32_t MCP_GetJobRegistration(std::int32_t job_id, std::int32_t& process_id, std::int32_t& channel,
                                    std::int32_t& timeout_ms);

// ---- Table access for callers that hold the job lock ----
// Positions run 1..count in registration order.
std::int32_t INT_JobCount();
// Position of the first record with the id, 0 when none.
std::int32_t INT_FindJob(std::int32_t job_id);
// The record at a position in 1..count.
MCP_JobRecord& INT_JobAt(std::int32_t position);
// Removes the record at a position, and the job's queued commands; later
// records move down.
void INT_RemoveJobAt(std::int32_t position);
// The result text of a record ("" when it has none).
std::string INT_JobResultText(const MCP_JobRecord& record);
// Stores a result text and gives its index for a record's `result`, 0 when
// it cannot be stored. The text is released when its job is removed.
std::int32_t INT_AddJobResultText(std::string_view text);
// Releases the record's result text; the record then has none.
void INT_ReleaseJobResultText(MCP_JobRecord& record);
// Result texts held.
std::int32_t INT_JobResultCount();
// Milliseconds since the job was registered.
std::int64_t INT_JobAgeMs(const MCP_JobRecord& record);
// Hands out a final job: its status name (left as it was for a job that is
// not final) and result text, and removes it from the table.
void INT_TakeFinishedJobResult(std::int32_t position, std::string& status_text, std::string& result_text);

// After a job's process has ended, the host may still be reporting the
// result that the script handed back just before: the watchdog and the result
// check give it this long before they take the end for one without a result.
inline constexpr std::uint32_t INT_kResultGraceMs = 500;
// How long a job's watchdog waits for the host to register its process.
inline constexpr std::uint32_t INT_kRegistrationTimeoutMs = 5000;

// Test seam: the host's room, for the whole process, in place of the two
// times above (0 keeps the stated one); a change holds for the waits under
// way too. Tests whose answer must not hang on how fast a loaded machine
// runs their host lengthen them, and set them back to 0 after.
struct INT_HostRoom {
  std::uint32_t result_grace_ms = 0;
  std::uint32_t registration_ms = 0;
};
void INT_SetHostRoom(const INT_HostRoom& room);
// The times in force.
std::uint32_t INT_ResultGraceMs();
std::uint32_t INT_RegistrationTimeoutMs();

// ---- Settings (process-wide, read without a lock) ----
// -2 keeps a setting; smaller values are raised to 5000, 10000, 5000, 3000.
void MCP_SetTimeouts(std::int32_t exec_ms, std::int32_t sync_wait_ms, std::int32_t handshake_ms,
                     std::int32_t startup_ms);
std::int32_t MCP_GetScriptExecTimeout();
std::int32_t MCP_GetSyncWaitTimeout();
std::int32_t MCP_GetHandshakeTimeout();
std::int32_t MCP_GetStartupTimeout();
// Seconds after which a final job is removed; 0 (or less) switches the
// clean-up off.
void MCP_SetJobRetentionTime(std::int32_t seconds);
std::int32_t MCP_GetJobRetentionTime();

// ---- Start-up and shut-down ----
// Empty job table and result table, next job id 1.
void INT_PrepareJobTables();
// Sets the next job id (a restart's counter; tests of the wrap).
void INT_SetNextJobId(std::int32_t next_id);
// The defaults of a fresh start: 60000, 60000, 15000, 9000 ms; 300 s retention.
void INT_ApplyJobDefaults();
// Bounds of the tables (a job that does not fit is refused).
inline constexpr std::int32_t MCP_kMaxJobs = 10000;
