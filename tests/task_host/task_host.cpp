#include "tests/task_host/task_host.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "platform/child.h"
#include "tasks/host_interface.h"

namespace {

constexpr std::size_t kMaxResultBytes = 1 << 20;
// One start per poll: a child waiting for its result to be taken waits on at
// most one start, however many commands are queued.
constexpr int kCommandsPerPoll = 1;

std::string Take(std::size_t n, char* bytes) {
  std::string out(bytes ? bytes : "", bytes ? n : 0);
  MCP_FreeBytes(bytes);
  return out;
}

// A script line that makes the host register its job only once the job's
// watchdog has ended it FAILED, as a host that starts slowly would.
constexpr std::string_view kRegisterAfterFailure = "HST.RegisterAfterFailure";
// A script line that makes the host report the result only once the child has
// ended, as a host that reads results only from ended processes would do.
constexpr std::string_view kReportAfterEnd = "HST.ReportAfterEnd";

std::string JobStatusName(std::int32_t value, const char* mode) {
  char* bytes = nullptr;
  const std::size_t n = MCP_GetJobStatusPacked(value, mode, std::strlen(mode), 0, &bytes);
  std::vector<std::string> fields;
  TaskHostUnpack(Take(n, bytes), fields);
  return fields.empty() ? "" : fields[0];
}

}  // namespace

struct TaskTestHost::Running {
  PLT_Child child;
  std::int32_t job_id = 0;
  std::int32_t channel = 0;
  bool registered = false;
  bool report_after_end = false;
  std::string output;
  bool output_open = true;
  bool reported = false;
  std::chrono::steady_clock::time_point result_read{};  // when its result was whole
};

bool TaskHostUnpack(const std::string& packet, std::vector<std::string>& fields) {
  fields.clear();
  std::size_t pos = 0;
  auto byte = [&](std::size_t at) { return static_cast<std::size_t>(static_cast<unsigned char>(packet[at])); };
  while (pos < packet.size()) {
    if (pos + 2 > packet.size()) return false;
    std::size_t n = byte(pos) | byte(pos + 1) << 8;
    pos += 2;
    if (n == 0xFFFF) {
      if (pos + 4 > packet.size()) return false;
      n = byte(pos) | byte(pos + 1) << 8 | byte(pos + 2) << 16 | byte(pos + 3) << 24;
      pos += 4;
    }
    if (pos + n > packet.size()) return false;
    fields.push_back(packet.substr(pos, n));
    pos += n;
  }
  return true;
}

TaskTestHost::TaskTestHost(std::string child_program) : program_(std::move(child_program)) {}

TaskTestHost::~TaskTestHost() { Stop(); }

void TaskTestHost::Start() {
  stop_ = false;
  thread_ = std::thread([this] { Loop(); });
}

void TaskTestHost::Stop() {
  stop_ = true;
  if (thread_.joinable()) thread_.join();
  std::lock_guard<std::mutex> lock(mu_);
  children_.clear();  // each child is ended and collected
}

std::int32_t TaskTestHost::ChildrenHeld() {
  std::lock_guard<std::mutex> lock(mu_);
  return static_cast<std::int32_t>(children_.size());
}

// Sleeps only when the queue had nothing: with a batch of jobs queued, a
// sleep between two starts (far longer than 2 ms on a loaded machine) kept
// the last of two hundred children from registering within the watchdog's
// time-out.
void TaskTestHost::Loop() {
  while (!stop_)
    if (!Poll()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
}

bool TaskTestHost::Poll() {
  bool took = false;
  const auto register_job = [](Running& r) {
    MCP_RegisterJobProcess(r.job_id, static_cast<std::int32_t>(r.child.Pid()), r.channel);
    r.registered = true;
  };
  for (int i = 0; i < kCommandsPerPoll; ++i) {
    char* bytes = nullptr;
    const std::size_t n = MCP_GetNextCommandPacked(&bytes);
    if (n == 0) break;
    took = true;
    std::vector<std::string> fields;
    if (!TaskHostUnpack(Take(n, bytes), fields) || fields.size() != 3) continue;
    if (MCP_CommandTypeFromName(fields[1].data(), fields[1].size()) != MCP_CMD_RUNSCR) continue;
    const std::int32_t job_id = std::atoi(fields[0].c_str());
    auto run = std::make_unique<Running>();
    if (run->child.Start(program_, {fields[2]}, true) != 0) continue;  // the watchdog gives up on the job
    ++started_;
    run->report_after_end = fields[2].find(kReportAfterEnd) != std::string::npos;
    if (run->report_after_end) run->child.CloseInput();
    run->job_id = job_id;
    run->channel = ++next_channel_;
    if (fields[2].find(kRegisterAfterFailure) == std::string::npos) register_job(*run);
    std::lock_guard<std::mutex> lock(mu_);
    children_.push_back(std::move(run));
  }

  std::lock_guard<std::mutex> lock(mu_);
  for (auto it = children_.begin(); it != children_.end();) {
    Running& r = **it;
    if (!r.registered) {
      if (JobStatusName(r.job_id, "JOB") == "FAILED") {
        register_job(r);
        std::printf("TaskTestHost: job %d registered after it had failed\n", static_cast<int>(r.job_id));
        std::fflush(stdout);
      }
      ++it;
      continue;
    }
    // Asked before the output is read: a child seen ended has written all of
    // its output by then.
    const bool ended = r.child.Ended();
    if (r.output_open) r.output_open = r.child.ReadOutput(r.output, kMaxResultBytes);
    // One reading of the job's state decides both whether a held result goes
    // and whether the child is collected: read once for each, the watchdog
    // could end the job between the two, and the child went with its result
    // held and never reported.
    const std::string status = JobStatusName(r.job_id, "JOB");
    const bool final = status != "PENDING" && status != "RUNNING";
    if (!r.reported && (!r.report_after_end || ended)) ReportWhenReady(r, final);
    std::int32_t code = 0;
    if (ended && r.reported && final && r.child.Collect(code)) {
      it = children_.erase(it);
    } else {
      ++it;
    }
  }
  return took;
}

void TaskTestHost::ReportWhenReady(Running& r, bool job_final) {
  const std::size_t line_end = r.output.find('\n');
  // Whole at its line's end, or when the output has ended or filled its bound.
  if (line_end == std::string::npos && r.output_open && r.output.size() < kMaxResultBytes) return;
  if (r.output.empty()) {  // ended without a result: nothing to report
    r.reported = true;
    return;
  }
  const auto now = std::chrono::steady_clock::now();
  if (r.result_read == std::chrono::steady_clock::time_point{}) r.result_read = now;
  if (hold_.count() > 0 && !job_final && (r.report_after_end || now - r.result_read < hold_)) return;
  r.reported = true;
  const std::string result = r.output.substr(0, line_end);
  if (MCP_SetJobResultByPID(static_cast<std::int32_t>(r.child.Pid()), result.data(), result.size()) == 0) ++refused_;
  r.child.CloseInput();  // the script goes on
}
