// The command queue, its payload table and the host's calls on jobs.
#include "tasks/command_queue.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <new>

#include "foundation/log.h"
#include "foundation/number_text.h"
#include "foundation/text_ascii.h"
#include "server/core/mcp.h"
#include "tasks/jobs.h"

// Every job the table may hold keeps its script readable.
static_assert(MCP_kMaxCommandPayloads >= MCP_kMaxJobs);

namespace {

struct CommandRecord {
  std::int32_t type = 0;
  std::int32_t job_id = 0;
  std::int32_t payload_index = 0;
  std::int32_t timeout_ms = 0;
};

// A script handed to the queue, readable by its index while its job lives.
struct PayloadRecord {
  std::int32_t index = 0;
  std::int32_t job_id = 0;
  std::string text;
};

struct CommandTables {
  std::deque<CommandRecord> queue;      // oldest first
  std::deque<PayloadRecord> payloads;   // oldest first
  std::int32_t next_payload = 1;
};

// Never destroyed, as the job table.
CommandTables& Tables() {
  static auto* t = new CommandTables;
  return *t;
}

struct QueueLock {
  QueueLock() { MCP_EnterCommandQueueLock(); }
  ~QueueLock() { MCP_LeaveCommandQueueLock(); }
  QueueLock(const QueueLock&) = delete;
  QueueLock& operator=(const QueueLock&) = delete;
};

std::string Num(std::int64_t n) { return X_SignBlankText(n); }

// The payload at an index, nullptr when none; the caller holds the lock.
PayloadRecord* FindPayload(std::int32_t index) {
  for (PayloadRecord& p : Tables().payloads)
    if (p.index == index) return &p;
  return nullptr;
}

std::string PayloadAt(std::int32_t index) {
  const PayloadRecord* p = FindPayload(index);
  return p ? p->text : std::string();
}

// Keeps the payload under a new index (indexes run up and wrap to 1, passing
// over any still in use, so an index never names another job's script while
// the first is kept); the oldest go past MCP_kMaxCommandPayloads. 0 when
// memory runs out. The caller holds the lock.
std::int32_t AddPayload(std::int32_t job_id, std::string_view text) {
  CommandTables& t = Tables();
  std::int32_t index = t.next_payload;
  while (index <= 0 || FindPayload(index)) index = index <= 0 || index == INT_MAX ? 1 : index + 1;
  try {
    t.payloads.push_back({index, job_id, std::string(text)});
  } catch (const std::bad_alloc&) {
    return 0;
  }
  t.next_payload = index == INT_MAX ? 1 : index + 1;
  while (t.payloads.size() > static_cast<std::size_t>(MCP_kMaxCommandPayloads)) t.payloads.pop_front();
  return index;
}

// A new block with the bytes for the host; 0 (and null) for none.
std::size_t HandOut(const std::string& bytes, char** out) {
  if (!out) return 0;
  *out = nullptr;
  if (bytes.empty()) return 0;
  char* block = static_cast<char*>(std::malloc(bytes.size()));
  if (!block) return 0;
  std::memcpy(block, bytes.data(), bytes.size());
  *out = block;
  return bytes.size();
}

std::string_view View(const char* p, std::size_t n) { return p ? std::string_view(p, n) : std::string_view(); }

// The job's process (and its channel unless it is -1): the job becomes
// RUNNING, whatever its status was. A host that starts slowly registers a
// job its watchdog has already ended FAILED; the job runs again, and the
// result the host then reports goes to whoever asks for the job next.
std::int32_t RegisterProcess(std::int32_t job_id, std::int32_t process_id, std::int32_t channel) {
  if (job_id <= 0 || process_id <= 0) return 0;
  MCP_JobLockGuard lock;
  const std::int32_t pos = INT_FindJob(job_id);
  if (pos == 0) return 0;
  MCP_JobRecord& job = INT_JobAt(pos);
  job.process_id = process_id;
  if (channel != -1) job.channel = channel;
  job.status = MCP_JOB_RUNNING;
  return 1;
}

}  // namespace

void MCP_EnterCommandQueueLock() { MCP_Lock(MCP_LockId::CommandQueue).lock(); }
void MCP_LeaveCommandQueueLock() { MCP_Lock(MCP_LockId::CommandQueue).unlock(); }

std::string INT_PackFields(std::initializer_list<std::string_view> fields) {
  std::string out;
  for (std::string_view f : fields) {
    const std::size_t n = f.size();
    if (n < 65535) {
      out += static_cast<char>(n & 0xFF);
      out += static_cast<char>((n >> 8) & 0xFF);
    } else {
      out += "\xFF\xFF";
      for (int shift = 0; shift < 32; shift += 8) out += static_cast<char>((n >> shift) & 0xFF);
    }
    out.append(f);
  }
  return out;
}

std::int32_t MCP_QueueCommand(std::int32_t type, std::int32_t job_id, std::string_view payload,
                              std::int32_t timeout_ms) {
  QueueLock lock;
  CommandTables& t = Tables();
  if (static_cast<std::int32_t>(t.queue.size()) >= MCP_kMaxQueuedCommands) return 0;
  const std::int32_t index = AddPayload(job_id, payload);
  if (index == 0) return 0;
  try {
    t.queue.push_back({type, job_id, index, timeout_ms});
  } catch (const std::bad_alloc&) {
    t.payloads.pop_back();
    return 0;
  }
  return 1;
}

void INT_DropJobCommands(std::int32_t job_id) {
  QueueLock lock;
  std::deque<CommandRecord>& q = Tables().queue;
  std::erase_if(q, [job_id](const CommandRecord& r) { return r.job_id == job_id; });
}

void INT_DropJobPayloads(std::int32_t job_id) {
  QueueLock lock;
  std::erase_if(Tables().payloads, [job_id](const PayloadRecord& p) { return p.job_id == job_id; });
}

std::string INT_TakeNextCommandPacket() {
  QueueLock lock;
  CommandTables& t = Tables();
  if (t.queue.empty()) return {};
  const CommandRecord rec = t.queue.front();
  t.queue.pop_front();
  const std::string name = MCP_CommandTypeName(rec.type);
  const std::string payload = PayloadAt(rec.payload_index);
  // The script itself is never logged, only its length.
  MCP_Log(3, "[SLL API] MCP_GetNextCommandPacked: Returning BINARY packed string. JobID=" + Num(rec.job_id) +
                 ", CmdType='" + name + "', PayloadLen=" + Num(static_cast<std::int64_t>(payload.size())));
  return INT_PackFields({Num(rec.job_id), name, payload});
}

std::int32_t INT_QueuedCommandCount() {
  QueueLock lock;
  return static_cast<std::int32_t>(Tables().queue.size());
}

std::int32_t INT_CommandPayloadCount() {
  QueueLock lock;
  return static_cast<std::int32_t>(Tables().payloads.size());
}

void INT_PrepareCommandQueue() {
  QueueLock lock;
  Tables() = CommandTables{};
}

std::string INT_JobStatusPacket(std::int32_t value, std::string_view mode, std::int32_t remove) {
  std::string status = "NOT_FOUND";
  std::string message = "Error: Job with specified " + std::string(mode) + " (" + Num(value) + ") not found.";
  {
    MCP_JobLockGuard lock;
    std::int32_t pos = 0;
    if (mode == "PID") {
      for (std::int32_t i = 1; i <= INT_JobCount() && pos == 0; ++i)
        if (INT_JobAt(i).process_id == value) pos = i;
    } else {
      pos = INT_FindJob(value);
    }
    if (pos != 0) {
      const MCP_JobRecord& job = INT_JobAt(pos);
      status = MCP_JobStatusName(job.status);
      message = INT_JobResultText(job);
      if (job.result == 0)
        message = MCP_IsFinalJobStatus(job.status) ? std::string() : std::string("Job has not yet completed.");
      if (remove != 0 && MCP_IsFinalJobStatus(job.status)) INT_RemoveJobAt(pos);
    }
  }
  return INT_PackFields({status, message});
}

// ---- The C interface ----

extern "C" {

std::size_t MCP_GetNextCommandPacked(char** packet) { return HandOut(INT_TakeNextCommandPacket(), packet); }

std::size_t MCP_GetCommandPayload(std::int32_t index, char** payload) {
  std::string text;
  {
    QueueLock lock;
    text = PayloadAt(index);
  }
  return HandOut(text, payload);
}

std::int32_t MCP_SetJobPayload(std::int32_t job_id, const char* payload, std::size_t length) {
  const std::string_view text = View(payload, length);
  QueueLock lock;
  CommandTables& t = Tables();
  for (auto it = t.queue.begin(); it != t.queue.end(); ++it) {
    if (it->job_id != job_id) continue;
    if (text.empty() || text == "-") {
      t.queue.erase(it);
      MCP_Log(3, "MCP_SetJobPayload: Deleted JobID " + Num(job_id) + " from queue.");
    } else if (PayloadRecord* slot = FindPayload(it->payload_index)) {
      slot->text.assign(text);
      MCP_Log(3, "MCP_SetJobPayload: Updated payload for JobID " + Num(job_id) + ".");
    } else {
      // The table let the oldest go: the command takes a new one.
      const std::int32_t index = AddPayload(job_id, text);
      if (index == 0) return 0;
      it->payload_index = index;
      MCP_Log(3, "MCP_SetJobPayload: Updated payload for JobID " + Num(job_id) + ".");
    }
    return 1;
  }
  return 0;
}

const char* MCP_CommandTypeName(std::int32_t type) {
  switch (type) {
    case MCP_CMD_RUNSCR: return "RUNSCR";
    case MCP_CMD_WAITSCR: return "WAITSCR";
    default: return "UNKNOWN";
  }
}

std::int32_t MCP_CommandTypeFromName(const char* name, std::size_t length) {
  const std::string n = TextUpperAscii(TextTrimBlanks(View(name, length)));
  if (n == "RUNSCR" || n == "RUNSCRIPT") return MCP_CMD_RUNSCR;
  if (n == "WAITSCR" || n == "WAITRESULT") return MCP_CMD_WAITSCR;
  return 0;
}

std::int32_t MCP_RegisterJobProcess(std::int32_t job_id, std::int32_t process_id, std::int32_t channel) {
  if (channel <= 0) return 0;
  return RegisterProcess(job_id, process_id, channel);
}

std::int32_t MCP_SetJobPID(std::int32_t job_id, std::int32_t process_id) {
  return RegisterProcess(job_id, process_id, -1);
}

std::int32_t MCP_SetJobResultByPID(std::int32_t process_id, const char* text, std::size_t length) {
  if (process_id == 0) return 0;
  MCP_JobLockGuard lock;
  for (std::int32_t i = 1; i <= INT_JobCount(); ++i) {
    MCP_JobRecord& job = INT_JobAt(i);
    if (job.process_id != process_id || job.status != MCP_JOB_RUNNING) continue;
    // A revived job still holds the text it ended with before.
    INT_ReleaseJobResultText(job);
    job.result = INT_AddJobResultText(View(text, length));
    job.status = MCP_JOB_COMPLETED;
    return 1;
  }
  return 0;
}

std::int32_t MCP_GetPIDForJob(std::int32_t job_id) {
  MCP_Log(1, "MCP_GetPIDForJob: ENTER");
  std::int32_t pid = 0;
  bool found = false;
  {
    MCP_JobLockGuard lock;
    MCP_Log(1, "MCP_GetPIDForJob: P1");
    for (std::int32_t i = 1; i <= INT_JobCount(); ++i) {
      MCP_Log(1, "MCP_GetPIDForJob: P2");
      if (INT_JobAt(i).job_id == job_id) {
        MCP_Log(1, "MCP_GetPIDForJob: P3");
        pid = INT_JobAt(i).process_id;
        found = true;
        break;
      }
    }
    MCP_Log(1, "MCP_GetPIDForJob: P4");
  }
  if (!found) MCP_Log(1, "MCP_GetPIDForJob: Could not find JobID " + Num(job_id) + " to retrieve PID.");
  MCP_Log(1, "MCP_GetPIDForJob: EXIT");
  return pid;
}

std::int32_t MCP_GetTimeoutForJob(std::int32_t job_id) {
  {
    MCP_JobLockGuard lock;
    if (const std::int32_t pos = INT_FindJob(job_id)) return INT_JobAt(pos).timeout_ms;
  }
  MCP_Log(1, "MCP_GetTimeoutForJob: Could not find JobID " + Num(job_id) + " to retrieve timeout.");
  return 0;
}

std::size_t MCP_GetJobStatusPacked(std::int32_t value, const char* mode, std::size_t mode_length, std::int32_t remove,
                                   char** packet) {
  return HandOut(INT_JobStatusPacket(value, View(mode, mode_length), remove), packet);
}

std::int32_t MCP_GetLegacyCommandCount(void) {
  QueueLock lock;
  return 0;
}

void MCP_ClearLegacyCommandStore(void) {
  // Nothing fills the store; taking its lock keeps the call's ordering.
  std::lock_guard<std::recursive_mutex> lock(MCP_Lock(MCP_LockId::SignalQueue));
}

void MCP_FreeBytes(char* bytes) { std::free(bytes); }

}  // extern "C"
