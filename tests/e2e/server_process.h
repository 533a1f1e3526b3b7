// A copy of the server program in a temporary folder of its own, with its
// own mcp_config.json on a free loopback port, started without a controlling
// terminal (so operator questions get the unattended answer).
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/clock.h"
#include "platform/socket.h"

namespace e2e {

namespace fs = std::filesystem;

// A generous cap for what a test waits for (an answer, a close, a line of
// output, the program's start or end): a small, loaded machine running the
// sanitized build may take tens of seconds, and each wait ends as soon as
// what it waits for is there. A wait for something that must not happen
// names its own, short time.
inline constexpr int kWaitCapMs = 60000;

inline std::uint16_t FreePort() {
  PLT_Socket s;
  if (PLT_SockListen(true, 0, s) != 0) return 0;
  std::uint16_t p = PLT_SockLocalPort(s);
  PLT_SockClose(s);
  return p;
}

// Tests that start the program on its default port (5555) take this lock,
// which every test program on the machine shares, so two of them never run
// at once.
class DefaultPortLock {
 public:
  DefaultPortLock() : fd_(open("/tmp/vrk_e2e_default_port.lock", O_CREAT | O_RDWR | O_CLOEXEC, 0600)) {
    if (fd_ >= 0) flock(fd_, LOCK_EX);
  }
  ~DefaultPortLock() {
    if (fd_ >= 0) close(fd_);
  }
  DefaultPortLock(const DefaultPortLock&) = delete;
  DefaultPortLock& operator=(const DefaultPortLock&) = delete;

 private:
  int fd_;
};

inline bool PortFree(std::uint16_t port) {
  PLT_Socket probe;
  if (PLT_SockListen(true, port, probe) != 0) return false;
  PLT_SockClose(probe);
  return true;
}

// The local addresses ("0100007F" for 127.0.0.1) of the TCP sockets that
// listen on a port, from the kernel's tables for IPv4 and IPv6.
inline std::vector<std::string> ListeningAddresses(std::uint16_t port) {
  char want[8];
  std::snprintf(want, sizeof want, "%04X", port);
  std::vector<std::string> found;
  for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
    std::ifstream in(table);
    std::string line;
    std::getline(in, line);  // the column titles
    while (std::getline(in, line)) {
      std::istringstream fields(line);
      std::string slot, local, remote, state;
      fields >> slot >> local >> remote >> state;
      std::size_t colon = local.find(':');
      if (state == "0A" && colon != std::string::npos && local.substr(colon + 1) == want)
        found.push_back(local.substr(0, colon));
    }
  }
  return found;
}

// ASCII view of a UTF-16 text, for failure messages.
inline std::string Narrow(std::u16string_view s) {
  std::string r;
  for (char16_t ch : s) r += ch < 128 ? static_cast<char>(ch) : '?';
  return r;
}

inline std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

class Server {
 public:
  // config: the text of mcp_config.json, or empty for none (the program
  // writes its defaults).
  // program: the build of the server to copy (a test build may add a host).
  explicit Server(const std::string& config = "", bool with_port = true,
                  const char* program = VRK_SERVER_PROGRAM) {
    char tmpl[] = "/tmp/vrk_e2e_XXXXXX";
    dir = mkdtemp(tmpl);
    fs::copy_file(program, dir / "vrk_mcp_server");
    port = FreePort();
    if (with_port) {
      std::string text = config.empty() ? "{}" : config;
      std::size_t brace = text.find('{');
      std::string sep = text.find_first_not_of(" \t\r\n", brace + 1) == text.find('}', brace) ? "" : ",";
      text.insert(brace + 1, "\"port\":" + std::to_string(port) + sep);
      std::ofstream(dir / "mcp_config.json", std::ios::binary) << text;
    } else if (!config.empty()) {
      std::ofstream(dir / "mcp_config.json", std::ios::binary) << config;
    }
  }
  ~Server() {
    if (unread_output >= 0) close(unread_output);
    if (terminal >= 0) close(terminal);
    if (pid > 0) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
    std::error_code ec;
    fs::remove_all(dir, ec);
  }

  // stuck_output: standard output is a pipe that nobody reads (standard
  // error still goes to out.txt).
  void Start(bool stuck_output = false) {
    exit_status = -1;  // a restart
    int fds[2] = {-1, -1};
    if (stuck_output && pipe(fds) != 0) return;
    std::string tty_name;
    if (with_terminal && terminal < 0) {
      // Without pseudo-terminals the program starts without one (tests that
      // need it see terminal < 0 and skip).
      terminal = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
      if (terminal >= 0 && (grantpt(terminal) != 0 || unlockpt(terminal) != 0)) {
        close(terminal);
        terminal = -1;
      }
    }
    if (terminal >= 0) tty_name = ptsname(terminal);
    pid = fork();
    if (pid == 0) {
      setsid();
      // The first terminal a session leader opens becomes its controlling
      // terminal: the operator's questions are asked there.
      if (!tty_name.empty() && open(tty_name.c_str(), O_RDWR) < 0) _exit(126);
      int out = open((dir / "out.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      dup2(stuck_output ? fds[1] : out, 1);
      dup2(out, 2);
      if (stuck_output) {
        close(fds[0]);
        close(fds[1]);
      }
      if (chdir(dir.c_str()) != 0) _exit(127);
      if (nofile_limit > 0) {
        rlimit lim{static_cast<rlim_t>(nofile_limit), static_cast<rlim_t>(nofile_limit)};
        if (setrlimit(RLIMIT_NOFILE, &lim) != 0) _exit(127);
      }
      if (!run_as.empty()) {
        // Another user: setpriv drops to it before the program starts.
        const std::string reuid = "--reuid=" + run_as, regid = "--regid=" + run_as;
        execl("/usr/bin/setpriv", "setpriv", reuid.c_str(), regid.c_str(), "--clear-groups",
              (dir / "vrk_mcp_server").c_str(), nullptr);
        _exit(127);
      }
      execl((dir / "vrk_mcp_server").c_str(), "vrk_mcp_server", nullptr);
      _exit(127);
    }
    if (stuck_output) {
      close(fds[1]);
      unread_output = fds[0];
    }
  }

  // With a terminal (set before Start): answers the next operator question
  // asked on it with `key` ('y', 'n', 'c') and gives the question's text.
  std::string AnswerOperator(char key, int ms = kWaitCapMs) {
    std::string seen;
    for (std::uint64_t end = PLT_TickMs() + ms; PLT_TickMs() < end && seen.find("(y)es") == std::string::npos;) {
      pollfd p{terminal, POLLIN, 0};
      if (poll(&p, 1, 50) <= 0) continue;
      char buf[512];
      ssize_t n = read(terminal, buf, sizeof buf);
      if (n <= 0) break;
      seen.append(buf, static_cast<std::size_t>(n));
    }
    if (seen.find("(y)es") == std::string::npos) return seen;
    const char line[2] = {key, '\n'};
    if (write(terminal, line, 2) != 2) return {};
    return seen;
  }

  // True once a connection to the port succeeds.
  bool WaitListening(std::uint16_t p = 0, int ms = kWaitCapMs) {
    if (p == 0) p = port;
    for (std::uint64_t end = PLT_TickMs() + ms; PLT_TickMs() < end;) {
      PLT_Socket s;
      if (PLT_SockConnectLoopback(p, s) == 0) {
        PLT_SockClose(s);
        return true;
      }
      if (Exited()) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }

  bool Exited() {
    if (exit_status >= 0) return true;
    int st;
    if (waitpid(pid, &st, WNOHANG) == pid) {
      exit_status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
      pid = -1;
      return true;
    }
    return false;
  }

  // The exit code, or -1 when the process did not end in time.
  int WaitExit(int ms = kWaitCapMs) {
    for (std::uint64_t end = PLT_TickMs() + ms; PLT_TickMs() < end;) {
      if (Exited()) return exit_status;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return -1;
  }

  void Signal(int sig) { kill(pid, sig); }
  std::string Output() { return ReadFile(dir / "out.txt"); }
  // Log lines reach the output on the server's next timer tick.
  bool WaitOutput(const std::string& needle, int ms = kWaitCapMs) {
    for (std::uint64_t end = PLT_TickMs() + ms; PLT_TickMs() < end;) {
      if (Output().find(needle) != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }

  fs::path dir;
  std::uint16_t port = 0;
  // The process's own file descriptor bound (0 = inherited).
  int nofile_limit = 0;
  pid_t pid = -1;
  int exit_status = -1;
  int unread_output = -1;
  bool with_terminal = false;
  // A numeric user id to run the program as (set before Start; the folder
  // must be that user's), or empty for the test's own user.
  std::string run_as;
  int terminal = -1;  // the terminal's master side
};

// The process's threads, and its CPU time in clock ticks, from /proc.
inline int ThreadCount(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("Threads:", 0) == 0) return std::stoi(line.substr(8));
  return -1;
}
inline long CpuTicks(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::istringstream fields(stat.substr(stat.rfind(')') + 2));
  std::string f;
  long utime = 0, stime = 0;
  for (int i = 3; i <= 15 && fields >> f; ++i) {
    if (i == 14) utime = std::stol(f);
    if (i == 15) stime = std::stol(f);
  }
  return utime + stime;
}

// A raw client connection.
class Client {
 public:
  explicit Client(std::uint16_t port) { PLT_SockConnectLoopback(port, sock); }
  ~Client() { PLT_SockClose(sock); }
  bool Ok() const { return sock != PLT_kNoSocket; }
  bool Send(const std::string& s) { return PLT_SockSend(sock, s.data(), s.size(), kWaitCapMs) == 0; }
  // Reads until the text holds `until` (or the peer closes / time runs out).
  std::string ReadUntil(const std::string& until, int ms = kWaitCapMs) {
    std::uint64_t end = PLT_TickMs() + ms;
    while (got.find(until) == std::string::npos && PLT_TickMs() < end) {
      char buf[4096];
      std::size_t n = 0;
      std::int32_t e = PLT_SockRecv(sock, buf, sizeof buf, 100, n);
      if (e == PLT_kWsaTimedOut) continue;
      if (e != 0 || n == 0) {
        closed = true;
        break;
      }
      got.append(buf, n);
    }
    return got;
  }
  // One full response with Content-Length; returns head + body.
  std::string ReadResponse(int ms = kWaitCapMs) {
    ReadUntil("\r\n\r\n", ms);
    std::size_t head_end = got.find("\r\n\r\n");
    if (head_end == std::string::npos) return Take(got.size());
    std::size_t cl = got.find("Content-Length: ");
    std::size_t len = cl < head_end ? std::stoul(got.substr(cl + 16)) : 0;
    std::uint64_t end = PLT_TickMs() + ms;
    while (got.size() < head_end + 4 + len && PLT_TickMs() < end && !closed) ReadUntil("\x01\x02", 100);
    return Take(std::min(got.size(), head_end + 4 + len));
  }
  std::string Take(std::size_t n) {
    std::string r = got.substr(0, n);
    got.erase(0, n);
    return r;
  }
  // True when the server closed the connection within the time.
  bool WaitClosed(int ms = kWaitCapMs) {
    ReadUntil("\x01\x02never", ms);
    return closed;
  }

  PLT_Socket sock = PLT_kNoSocket;
  std::string got;
  bool closed = false;
};

}  // namespace e2e
