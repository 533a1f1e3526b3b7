// A host program for the script jobs, inside the test process: it takes the
// RUNSCR commands from the command queue, runs each script in a child
// program of its own, registers the child with the job, and reports what
// the child printed as the job's result once the child has ended. An ended
// child is collected only when its job is final or gone, so the watchdog can
// still read the child's exit code. A script with the line
// "HST.RegisterAfterFailure" is registered only once its watchdog has ended
// the job FAILED, as a host that starts slowly would do; the host then
// writes a line saying so to standard output.
#pragma once

#include <atomic>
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

  void Start();
  // Ends the host's thread, then ends and collects every child left.
  void Stop();
  std::int32_t ChildrenStarted() const { return started_; }
  // Children not collected yet.
  std::int32_t ChildrenHeld();

 private:
  struct Running;
  void Loop();
  // True when it took a command (more may be waiting).
  bool Poll();

  std::string program_;
  std::thread thread_;
  std::atomic<bool> stop_{false};
  std::atomic<std::int32_t> started_{0};
  std::int32_t next_channel_ = 0;
  std::mutex mu_;
  std::vector<std::unique_ptr<Running>> children_;
};

// The fields of a packet; false when the packet is cut short.
bool TaskHostUnpack(const std::string& packet, std::vector<std::string>& fields);
