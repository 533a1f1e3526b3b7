// Processes by id, the stand-in for process handles: a pidfd names the
// process itself, so a reused id never redirects a wait or a kill. Zombies
// (ended, not yet reaped) count as ended.
#pragma once

#include <cstdint>

class PLT_Process {
 public:
  PLT_Process() = default;
  ~PLT_Process() { Close(); }
  PLT_Process(const PLT_Process&) = delete;
  PLT_Process& operator=(const PLT_Process&) = delete;

  // 0, or a Windows error code: 87 when no process has that id.
  std::uint32_t Open(std::uint32_t pid);
  void Close();
  bool IsOpen() const { return fd_ >= 0; }

  // True once the process has ended.
  bool Ended() const;
  // Waits up to `ms` for the process to end; true when it has ended.
  bool WaitEnd(std::uint32_t ms) const;
  // Ends the process at once (SIGKILL). 0 when the signal went to the running
  // process; 5 when it is not ours to end or has already ended.
  std::uint32_t Kill() const;

 private:
  int fd_ = -1;
};

// 1 when a running process has that id, also one that denies us access;
// 0 for none and for an ended one.
std::int32_t PLT_ProcessAlive(std::uint32_t pid);

// What a process handle opened for limited query reports as exit code: false
// when no process has that id; else true with 259 (still active) while the
// process runs, or, for an ended process its parent has not collected yet, its
// exit status (128 + the signal for a killed one), else 0.
bool PLT_ProcessExitCode(std::uint32_t pid, std::int32_t& exit_code);
