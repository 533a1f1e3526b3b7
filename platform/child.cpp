#include "platform/child.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/errors.h"

extern char** environ;

namespace {

int pidfd_open_call(pid_t pid) { return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0u)); }

}  // namespace

PLT_Child::~PLT_Child() {
  if (pid_ != 0 && !collected_) {
    Kill();
    // A killed child ends at once; wait for it so it leaves no zombie.
    siginfo_t info{};
    while ((pidfd_ >= 0 ? ::waitid(P_PIDFD, static_cast<id_t>(pidfd_), &info, WEXITED)
                        : ::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED)) != 0 &&
           errno == EINTR) {
    }
    collected_ = true;
  }
  if (pidfd_ >= 0) ::close(pidfd_);
  if (out_fd_ >= 0) ::close(out_fd_);
  CloseInput();
}

std::uint32_t PLT_Child::Start(const std::string& program, const std::vector<std::string>& args, bool input_pipe) {
  if (pid_ != 0) return 170;  // ERROR_BUSY: one child per object
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return PLT_WinErrorFromErrno(errno);
  // Both input ends are close-on-exec here, so no other child started
  // meanwhile holds the writing end and keeps this child's input open.
  int in[2] = {-1, -1};
  if (input_pipe && ::pipe2(in, O_CLOEXEC) != 0) {
    const int error = errno;
    ::close(fds[0]);
    ::close(fds[1]);
    return PLT_WinErrorFromErrno(error);
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (input_pipe) posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  else posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  std::vector<std::string> owned;
  owned.reserve(args.size() + 1);
  owned.push_back(program);
  owned.insert(owned.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : owned) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  const int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(fds[1]);
  if (input_pipe) ::close(in[0]);
  if (rc != 0) {
    ::close(fds[0]);
    if (input_pipe) ::close(in[1]);
    return PLT_WinErrorFromErrno(rc);
  }
  pid_ = static_cast<std::uint32_t>(pid);
  out_fd_ = fds[0];
  in_fd_ = in[1];
  ::fcntl(out_fd_, F_SETFL, ::fcntl(out_fd_, F_GETFL) | O_NONBLOCK);
  // Our own unreaped child cannot be gone yet, so its pidfd names it.
  pidfd_ = pidfd_open_call(pid);
  return 0;
}

bool PLT_Child::ReadOutput(std::string& out, std::size_t max_bytes) {
  if (out_fd_ < 0) return false;
  char buf[4096];
  while (out.size() < max_bytes) {
    const std::size_t want = std::min(sizeof buf, max_bytes - out.size());
    const ssize_t n = ::read(out_fd_, buf, want);
    if (n > 0) {
      out.append(buf, static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) return true;
    ::close(out_fd_);  // end of output, or a broken pipe
    out_fd_ = -1;
    return false;
  }
  return true;
}

bool PLT_Child::Ended() const {
  if (pid_ == 0 || collected_) return true;
  if (pidfd_ >= 0) {
    pollfd p{pidfd_, POLLIN, 0};
    return ::poll(&p, 1, 0) > 0;
  }
  // Without a pidfd: asked by its own id, leaving it to Collect.
  siginfo_t info{};
  return ::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid != 0;
}

bool PLT_Child::Collect(std::int32_t& exit_code) {
  exit_code = 0;
  if (pid_ == 0) return false;
  if (collected_) return true;
  siginfo_t info{};
  const int rc = pidfd_ >= 0 ? ::waitid(P_PIDFD, static_cast<id_t>(pidfd_), &info, WEXITED | WNOHANG)
                             : ::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG);
  if (rc != 0 || info.si_pid == 0) return false;
  collected_ = true;
  exit_code = info.si_code == CLD_EXITED ? info.si_status : 128 + info.si_status;
  return true;
}

void PLT_Child::CloseInput() {
  if (in_fd_ >= 0) ::close(in_fd_);
  in_fd_ = -1;
}

void PLT_Child::Kill() {
  if (pid_ == 0 || collected_) return;
  // Uncollected, the id cannot name another process yet.
  if (pidfd_ >= 0) ::syscall(SYS_pidfd_send_signal, pidfd_, SIGKILL, nullptr, 0u);
  else ::kill(static_cast<pid_t>(pid_), SIGKILL);
}
