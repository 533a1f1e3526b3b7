// A host program for the script jobs, inside the test process: it takes the
// RUNSCR commands from the command queue, runs each script in a child
// program of its own and registers the child with the job. A script hands
// its result over as the host protocol has it: the child writes the result
// line and waits until the host has reported it and closed the child's
// input, so the job is COMPLETED before its process ends, however slow the
// host is. An ended child is collected only when its job is final or gone,
// so the watchdog can still read the child's exit code, and only once its
// result is reported.
//
// Script lines for the host itself (anywhere in the script, also as a
// comment):
//   "HST.RegisterAfterFailure"  the job is registered only once its watchdog
//                               has ended it FAILED, as a host that starts
//                               slowly would do; the host then writes a line
//                               saying so to standard output
//   "HST.ReportAfterEnd"        the child does not wait: its result is
//                               reported only once it has ended, so for a
//                               moment the job is RUNNING with its process
//                               gone
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class PLT_Child;

class TaskTestHost {
 public:
  explicit TaskTestHost(std::string child_program);
  ~TaskTestHost();
  TaskTestHost(const TaskTestHost&) = delete;
  TaskTestHost& operator=(const TaskTestHost&) = delete;

  // A host slower than the watchdog: each result is held back until its job
  // has ended, so the report of a script that has ended comes only after the
  // watchdog has ended the job, however slowly either runs. The job of a
  // script that waits for its result to be taken cannot end meanwhile; that
  // result goes once `hold` has passed since the host read it. Set it
  // before Start.
  void HoldReports(std::chrono::milliseconds hold) { hold_ = hold; }
  void Start();
  // Ends the host's thread, then ends and collects every child left.
  void Stop();
  std::int32_t ChildrenStarted() const { return started_; }
  // Children not collected yet.
  std::int32_t ChildrenHeld();
  // Results the server refused (their job was no longer RUNNING).
  std::int32_t ReportsRefused() const { return refused_; }

 private:
  struct Running;
  void Loop();
  // True when it took a command (more may be waiting).
  bool Poll();
  // Reports the child's result once it is whole and no longer held back
  // (`job_final`: the pass's reading of its job's state).
  void ReportWhenReady(Running& run, bool job_final);

  std::string program_;
  std::thread thread_;
  std::atomic<bool> stop_{false};
  std::atomic<std::int32_t> started_{0};
  std::atomic<std::int32_t> refused_{0};
  std::chrono::milliseconds hold_{0};
  std::int32_t next_channel_ = 0;
  std::mutex mu_;
  std::vector<std::unique_ptr<Running>> children_;
};

// The fields of a packet; false when the packet is cut short.
bool TaskHostUnpack(const std::string& packet, std::vector<std::string>& fields);
