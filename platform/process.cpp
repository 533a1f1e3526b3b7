#include "platform/process.h"

#include <poll.h>
#include <sys/wait.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/errors.h"

namespace {

// The fields of /proc/<pid>/stat after the command name, beginning with the
// state letter ('R', 'S', 'Z', ...); empty when unknown.
std::string proc_stat_fields(std::uint32_t pid) {
  std::string path = "/proc/" + std::to_string(pid) + "/stat";
  FILE* f = std::fopen(path.c_str(), "re");
  if (!f) return {};
  char buf[2048];
  std::size_t n = std::fread(buf, 1, sizeof buf, f);
  std::fclose(f);
  // The command name may hold blanks and brackets; the fields follow the last ')'.
  std::string line(buf, n);
  std::string::size_type close = line.rfind(')');
  if (close == std::string::npos || close + 2 >= line.size()) return {};
  return line.substr(close + 2);
}

char proc_state(std::uint32_t pid) {
  std::string fields = proc_stat_fields(pid);
  return fields.empty() ? 0 : fields[0];
}

// Straight system calls: the C library's wrappers are not declared for C++
// everywhere.
int pidfd_open_call(pid_t pid) { return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0u)); }

int pidfd_kill_call(int fd, int sig) { return static_cast<int>(::syscall(SYS_pidfd_send_signal, fd, sig, nullptr, 0u)); }

bool valid_pid(std::uint32_t pid) { return pid > 0 && pid <= static_cast<std::uint32_t>(INT_MAX); }

}  // namespace

std::uint32_t PLT_Process::Open(std::uint32_t pid) {
  Close();
  if (!valid_pid(pid)) return 87;
  int fd = pidfd_open_call(static_cast<pid_t>(pid));  // always close-on-exec
  if (fd < 0) return errno == ESRCH ? 87 : PLT_WinErrorFromErrno(errno);
  fd_ = fd;
  return 0;
}

void PLT_Process::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

bool PLT_Process::Ended() const { return WaitEnd(0); }

bool PLT_Process::WaitEnd(std::uint32_t ms) const {
  if (fd_ < 0) return true;
  pollfd p{fd_, POLLIN, 0};
  int timeout = ms > static_cast<std::uint32_t>(INT_MAX) ? INT_MAX : static_cast<int>(ms);
  int rc;
  do rc = ::poll(&p, 1, timeout);
  while (rc < 0 && errno == EINTR);
  return rc > 0;
}

std::uint32_t PLT_Process::Kill() const {
  if (fd_ < 0) return 6;
  if (Ended()) return 5;
  if (pidfd_kill_call(fd_, SIGKILL) != 0) return errno == ESRCH ? 5 : PLT_WinErrorFromErrno(errno);
  return 0;
}

std::int32_t PLT_ProcessAlive(std::uint32_t pid) {
  if (!valid_pid(pid)) return 0;
  if (::kill(static_cast<pid_t>(pid), 0) != 0 && errno != EPERM) return 0;
  char state = proc_state(pid);
  return state == 'Z' || state == 'X' ? 0 : 1;
}

bool PLT_ProcessExitCode(std::uint32_t pid, std::int32_t& exit_code) {
  exit_code = 0;
  if (!valid_pid(pid)) return false;
  std::string fields = proc_stat_fields(pid);
  if (fields.empty()) return false;
  if (fields[0] != 'Z' && fields[0] != 'X') {
    exit_code = 259;
    return true;
  }
  // An ended process its parent has not collected yet: the last field is its
  // wait status.
  std::string::size_type last = fields.find_last_not_of(" \n");
  std::string::size_type start = fields.find_last_of(' ', last);
  int status = std::atoi(fields.c_str() + (start == std::string::npos ? 0 : start + 1));
  exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : WIFSIGNALED(status) ? 128 + WTERMSIG(status) : 0;
  return true;
}
