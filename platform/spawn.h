// Starting programs: an argument list, never a shell of our own choosing
// (a caller that wants one names "/bin/sh" itself). Children are reaped by
// their own pid; nothing here waits for "any child".
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Starts `program` (a Linux path) with the arguments after argv[0]. True when
// it started; the child is reaped in the background. On failure the errno's
// Windows code is the calling thread's last error.
bool PLT_SpawnDetached(const std::string& program, const std::vector<std::string>& args);

// Bytes kept of each of a child's output streams; later bytes are read and
// dropped, so a chatty child never blocks on a full pipe.
constexpr std::size_t PLT_kCapturedStreamLimit = 16u << 20;
// After the child has ended, how long its output pipes may stay open (held by
// a program it left running) before the run ends without them.
constexpr std::uint32_t PLT_kDrainAfterExitMs = 1000;
// How long a killed child is waited for before a thread of its own reaps it.
constexpr std::uint32_t PLT_kReapWaitMs = 5000;

struct PLT_RunOptions {
  std::int32_t timeout_ms = 0;  // > 0: the child is killed after that long
  bool own_group = false;       // the child leads a new process group, killed as a whole
};

struct PLT_RunResult {
  std::uint32_t pid = 0;
  // 259 while the end was not seen; -1 after a time-out kill; the exit
  // status, or 128 + the signal number for a child ended by a signal.
  std::int64_t exit_code = 259;
  std::string out;  // standard output, at most PLT_kCapturedStreamLimit bytes
  std::string err;  // standard error, likewise
};

// Runs argv[0] (looked up on PATH when it holds no "/") with the arguments
// argv: feeds `input` to its standard input, then closes it, while reading
// its standard output and error, until it has ended and both are closed, or
// until the time-out. 0 with the result, or the Windows code of a failed
// start (2 no such program, 5 not permitted, 193 not an executable format)
// with nothing run. SIGPIPE never reaches the caller.
std::uint32_t PLT_RunCaptured(const std::vector<std::string>& argv, std::string_view input,
                              const PLT_RunOptions& options, PLT_RunResult& result);

// True when `name` is found as an executable file on PATH.
bool PLT_ProgramOnPath(std::string_view name);

// A file that lives for one run, such as a script handed to an interpreter:
// written to a new file (created exclusively, mode 0600) in a new folder
// under the system's temporary folder that only the owner may enter (0700);
// the destructor removes both.
class PLT_PrivateTempFile {
 public:
  PLT_PrivateTempFile() = default;
  ~PLT_PrivateTempFile();
  PLT_PrivateTempFile(const PLT_PrivateTempFile&) = delete;
  PLT_PrivateTempFile& operator=(const PLT_PrivateTempFile&) = delete;
  // 0 once `bytes` stand in the file `name` of a folder "<prefix>XXXXXX",
  // else a Windows error code and nothing left behind.
  std::uint32_t Create(std::string_view prefix, std::string_view name, std::string_view bytes);
  // The file's Linux path; empty before Create succeeded.
  const std::string& native() const { return file_; }

 private:
  std::string folder_, file_;
};
