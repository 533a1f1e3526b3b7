/*
 * Starts child programs from argument lists, either detached with a background thread to reap
 * them, or captured. PLT_RunCaptured builds three pipes through Pipes, spawns through Start, then
 * loops on poll over the child's output, its input and a pidfd. The loop ends once the child has
 * ended and both outputs are closed, once the drain time after the end runs out, or at the
 * time-out kill. Each descriptor sits in an Fd that closes itself, so early returns leak none, and
 * failures come back as Windows codes made from errno.
 */
#include "platform/spawn.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/clock.h"
#include "platform/errors.h"
#include "platform/fd_write_internal.h"
#include "platform/sigpipe_internal.h"
#include "platform/thread.h"

extern char** environ;

namespace {

// The pointers aim into the strings of `owned`, so `owned` must outlive the result and must not
// change meanwhile; the trailing null ends the list as exec expects.
std::vector<char*> ArgvPointers(std::vector<std::string>& owned) {
  std::vector<char*> argv;
  for (std::string& a : owned) argv.push_back(a.data());
  argv.push_back(nullptr);
  return argv;
}

// Waits for exactly this pid on a detached thread with a 64 KiB stack, retrying on EINTR, so a
// child nobody else waits for does not stay a zombie.
void ReapInBackground(pid_t pid) {
  PLT_ThreadStartDetached(
      [pid] {
        int status;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
      },
      64 * 1024);
}

// Holds one descriptor, or -1 for none; it cannot be copied, so each descriptor is closed once, by
// Close or by the destructor.
class Fd {
 public:
  Fd() = default;
  ~Fd() { Close(); }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  int* out() { return &fd_; }
  bool open() const { return fd_ >= 0; }
  void Close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_ = -1;
};

// Pipe ends for the child (read end of its input, write ends of its output
// and error) and for us (the other three).
struct Pipes {
  Fd in_read, in_write, out_read, out_write, err_read, err_write;
  bool Make() {
    // Each pair goes to its holders at once, so a later failure leaks none.
    return MakeOne(in_read, in_write) && MakeOne(out_read, out_write) && MakeOne(err_read, err_write);
  }
  static bool MakeOne(Fd& read_end, Fd& write_end) {
    int ends[2];
    // O_CLOEXEC keeps these ends out of any program started meanwhile; the dup2 actions in Start
    // give the child its own copies on 0, 1 and 2.
    if (pipe2(ends, O_CLOEXEC) != 0) return false;
    *read_end.out() = ends[0];
    *write_end.out() = ends[1];
    return true;
  }
};

// Reads what the pipe has now into `sink` (up to the stream limit, the rest
// dropped); false at its end or on an error.
bool ReadSome(int fd, std::string& sink) {
  char buf[8192];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n > 0) {
      // The room left below the limit is never negative: with 16 MiB already kept, room is 0, so
      // the chunk is read and dropped and the child can keep writing.
      const std::size_t room = PLT_kCapturedStreamLimit - std::min(sink.size(), PLT_kCapturedStreamLimit);
      sink.append(buf, std::min(room, static_cast<std::size_t>(n)));
      return true;
    }
    if (n < 0 && errno == EINTR) continue;
    // EAGAIN means the nonblocking pipe is empty for now and stays open; 0 bytes (every writer
    // closed) or any other error makes the caller close it. Each call reads one chunk, and poll
    // reports whatever is left.
    return n < 0 && errno == EAGAIN;
  }
}

std::int64_t ExitCodeOf(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  // A signal maps to 128 plus its number, so SIGKILL (9) gives 137; any other status keeps 259,
  // the header's value for an end not seen.
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return 259;
}

// `owned` is taken by value because ArgvPointers needs writable strings. posix_spawnp searches
// PATH when argv[0] has no slash, and an empty list or empty program name fails as ENOENT with
// nothing spawned.
std::uint32_t Start(std::vector<std::string> owned, bool own_group, Pipes& pipes, pid_t& pid) {
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attr;
  posix_spawn_file_actions_init(&actions);
  posix_spawnattr_init(&attr);
  posix_spawn_file_actions_adddup2(&actions, pipes.in_read.get(), 0);
  posix_spawn_file_actions_adddup2(&actions, pipes.out_write.get(), 1);
  posix_spawn_file_actions_adddup2(&actions, pipes.err_write.get(), 2);
  // The server's threads block the terminal signals and SIGPIPE for their
  // own handling; the child starts with the defaults.
  sigset_t none, defaults;
  sigemptyset(&none);
  sigemptyset(&defaults);
  for (int sig : {SIGPIPE, SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGCHLD}) sigaddset(&defaults, sig);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
  if (own_group) {
    flags |= POSIX_SPAWN_SETPGROUP;
    // Process group 0 makes the child lead a new group numbered by its own pid, which the time-out
    // kill reaches as -pid.
    posix_spawnattr_setpgroup(&attr, 0);
  }
  posix_spawnattr_setflags(&attr, flags);
  std::vector<char*> argv = ArgvPointers(owned);
  const int rc = owned.empty() || owned[0].empty()
                     ? ENOENT
                     : posix_spawnp(&pid, argv[0], &actions, &attr, argv.data(), environ);
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&actions);
  return rc == 0 ? 0 : PLT_WinErrorFromErrno(rc);
}

}  // namespace

// This uses posix_spawn, which does not search PATH, so `program` must be a path; with no file
// actions the child inherits every descriptor not marked close-on-exec.
bool PLT_SpawnDetached(const std::string& program, const std::vector<std::string>& args) {
  std::vector<std::string> owned;
  owned.reserve(args.size() + 1);
  owned.push_back(program);
  owned.insert(owned.end(), args.begin(), args.end());
  std::vector<char*> argv = ArgvPointers(owned);
  pid_t pid = 0;
  int rc = posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ);
  if (rc != 0) {
    PLT_SetLastErrorFromErrno(rc);
    return false;
  }
  ReapInBackground(pid);
  return true;
}

std::uint32_t PLT_RunCaptured(const std::vector<std::string>& argv, std::string_view input,
                              const PLT_RunOptions& options, PLT_RunResult& result) {
  result = PLT_RunResult{};
  PLT_SigpipeBlock no_sigpipe;
  Pipes pipes;
  if (!pipes.Make()) return PLT_WinErrorFromErrno(errno);
  pid_t pid = 0;
  if (std::uint32_t code = Start(argv, options.own_group, pipes, pid)) return code;
  result.pid = static_cast<std::uint32_t>(pid);
  const std::uint64_t start = PLT_TickMs();
  // Our copies of the child's ends are closed so that the output pipes reach their end once the
  // child, and anything it left holding them, closes its copies, and so that writes fail once
  // nobody reads the input.
  pipes.in_read.Close();
  pipes.out_write.Close();
  pipes.err_write.Close();
  fcntl(pipes.in_write.get(), F_SETFL, O_NONBLOCK);
  fcntl(pipes.out_read.get(), F_SETFL, O_NONBLOCK);
  fcntl(pipes.err_read.get(), F_SETFL, O_NONBLOCK);
  if (input.empty()) pipes.in_write.Close();
  // Our own unreaped child: its id cannot be reused, so the pidfd names it.
  Fd exit_fd;
  *exit_fd.out() = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0u));

  std::size_t fed = 0;
  bool ended = false;
  std::uint64_t drain_until = 0;
  for (;;) {
    if (!ended) {
      int status = 0;
      pid_t r = waitpid(pid, &status, WNOHANG);
      if (r == pid) {
        ended = true;
        result.exit_code = ExitCodeOf(status);
        drain_until = PLT_TickMs() + PLT_kDrainAfterExitMs;
        exit_fd.Close();
        pipes.in_write.Close();
      }
    }
    if (ended && !pipes.out_read.open() && !pipes.err_read.open()) break;
    const std::uint64_t now = PLT_TickMs();
    // The time-out counts from the start, and a timeout_ms of 0 or less never kills. The loop then
    // breaks with `ended` still false, so the reaping after the loop takes over.
    if (!ended && options.timeout_ms > 0 && now - start >= static_cast<std::uint64_t>(options.timeout_ms)) {
      ::kill(options.own_group ? -pid : pid, SIGKILL);
      result.exit_code = -1;
      break;
    }
    if (ended && now >= drain_until) break;
    // Wait for output, room for input or the child's end; a bounded slice,
    // so the time-out and the drain limit are seen without a pidfd too.
    std::uint64_t wait = exit_fd.open() ? 1000 : 10;
    // A pidfd wakes poll when the child ends, so 1000 ms slices are enough; without one, 10 ms
    // slices keep waitpid checked often. Example: with a 2500 ms time-out and 2400 ms gone, the
    // slice is min(1000, 100) = 100 ms.
    if (!ended && options.timeout_ms > 0)
      wait = std::min<std::uint64_t>(wait, static_cast<std::uint64_t>(options.timeout_ms) - (now - start));
    if (ended) wait = std::min<std::uint64_t>(wait, drain_until - now);
    // Closed ends hold -1, which poll ignores, so the same four entries serve every round.
    pollfd fds[4] = {{pipes.out_read.get(), POLLIN, 0},
                     {pipes.err_read.get(), POLLIN, 0},
                     {pipes.in_write.get(), POLLOUT, 0},
                     {exit_fd.get(), POLLIN, 0}};
    if (::poll(fds, 4, static_cast<int>(wait)) < 0 && errno != EINTR) break;
    if (fds[0].revents && !ReadSome(pipes.out_read.get(), result.out)) pipes.out_read.Close();
    if (fds[1].revents && !ReadSome(pipes.err_read.get(), result.err)) pipes.err_read.Close();
    if (fds[2].revents) {
      // Input goes in while output comes out, so neither side waits on a
      // full pipe; a child that stops reading ends the input (EPIPE).
      ssize_t n = ::write(pipes.in_write.get(), input.data() + fed, std::min<std::size_t>(input.size() - fed, 65536));
      if (n > 0) fed += static_cast<std::size_t>(n);
      // At most 64 KiB go in per round; once `fed` reaches input.size(), closing the input gives
      // the child its end of stream.
      if ((n < 0 && errno != EAGAIN && errno != EINTR) || fed == input.size()) pipes.in_write.Close();
    }
  }
  // Whatever is already in the pipes still counts.
  if (pipes.out_read.open()) ReadSome(pipes.out_read.get(), result.out);
  if (pipes.err_read.open()) ReadSome(pipes.err_read.get(), result.err);
  if (!ended) {
    // Killed at the time-out (or the wait failed): reap it by its pid.
    int status = 0;
    bool reaped = false;
    // Checks every 5 ms for up to PLT_kReapWaitMs (5000 ms); a child still not reaped after that
    // goes to a background thread.
    for (std::uint64_t until = PLT_TickMs() + PLT_kReapWaitMs; !reaped && PLT_TickMs() < until;) {
      reaped = waitpid(pid, &status, WNOHANG) == pid;
      if (!reaped) PLT_SleepMs(5);
    }
    if (!reaped) ReapInBackground(pid);
  }
  // Time-outs and poll failures still return 0; exit_code tells them apart (-1 after the kill, 259
  // when the end was not seen).
  return 0;
}

// Checks each PATH entry in order for a regular file the process may execute. A name with a slash
// is refused, an empty entry means the current folder, and a fixed list stands in when PATH is
// unset; "a::b" checks a, then ., then b.
bool PLT_ProgramOnPath(std::string_view name) {
  if (name.empty() || name.find('/') != std::string_view::npos) return false;
  const char* path = std::getenv("PATH");
  std::string_view rest = path ? path : "/usr/local/bin:/usr/bin:/bin";
  while (true) {
    const std::size_t colon = rest.find(':');
    std::string dir(rest.substr(0, colon));
    if (dir.empty()) dir = ".";
    const std::string file = dir + "/" + std::string(name);
    struct stat st;
    if (::stat(file.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(file.c_str(), X_OK) == 0) return true;
    if (colon == std::string_view::npos) return false;
    rest.remove_prefix(colon + 1);
  }
}

// The file goes first because rmdir removes only an empty folder; each step runs only for what
// Create got as far as making.
PLT_PrivateTempFile::~PLT_PrivateTempFile() {
  if (!file_.empty()) ::unlink(file_.c_str());
  if (!folder_.empty()) ::rmdir(folder_.c_str());
}

// Returns 87 when a folder was already made, the name is empty or the name holds a slash. folder_
// is set before the file is opened and file_ right after it, so the destructor still cleans up
// after any later failure.
std::uint32_t PLT_PrivateTempFile::Create(std::string_view prefix, std::string_view name, std::string_view bytes) {
  if (!folder_.empty() || name.empty() || name.find('/') != std::string_view::npos) return 87;
  std::error_code ec;
  std::filesystem::path base = std::filesystem::temp_directory_path(ec);
  if (ec) base = "/tmp";
  std::string folder = (base / (std::string(prefix) + "XXXXXX")).string();
  if (::mkdtemp(folder.data()) == nullptr) return PLT_WinErrorFromErrno(errno);  // mode 0700
  folder_ = folder;
  const std::string file = folder + "/" + std::string(name);
  Fd fd;
  *fd.out() = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (!fd.open()) return PLT_WinErrorFromErrno(errno);
  file_ = file;
  if (int err = PLT_FdWriteAll(fd.get(), bytes)) return PLT_WinErrorFromErrno(err);
  return 0;
}
