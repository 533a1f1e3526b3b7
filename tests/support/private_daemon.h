// Daemons that a test starts for itself and stops again: a bus daemon on a
// socket in a temporary folder, and a virtual display on a free display
// number. Each is absent (ok() false) when its program is not installed, so
// the test can skip.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/temp_folder.h"

extern char** environ;

namespace test_daemon {

inline std::string FindProgram(const std::string& name) {
  for (const char* dir : {"/usr/bin/", "/bin/", "/usr/local/bin/"}) {
    std::string p = std::string(dir) + name;
    if (access(p.c_str(), X_OK) == 0) return p;
  }
  return {};
}

// Starts a program with the given arguments; a descriptor not marked
// close-on-exec (a readiness pipe) stays open in the child.
inline pid_t Spawn(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  int rc = posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  return rc == 0 ? pid : -1;
}

inline void Stop(pid_t& pid) {
  if (pid <= 0) return;
  kill(pid, SIGTERM);
  int status = 0;
  for (int i = 0; i < 200; ++i) {
    if (waitpid(pid, &status, WNOHANG) == pid) {
      pid = -1;
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  kill(pid, SIGKILL);
  waitpid(pid, &status, 0);
  pid = -1;
}

// Reads the line a starting daemon writes to the pipe it was handed once it
// is ready, then closes the pipe. A daemon writes it only after it listens,
// so a file that merely exists (a socket bound but not yet listening) is
// never taken for readiness. The cap is generous: a loaded machine starts
// a daemon late, and a daemon that never answers ends the wait with "".
inline std::string ReadReadyLine(int fds[2], pid_t pid) {
  close(fds[1]);
  std::string line;
  pollfd p{fds[0], POLLIN, 0};
  while (pid > 0 && poll(&p, 1, 30000) > 0) {
    char c;
    if (read(fds[0], &c, 1) != 1 || c == '\n') break;
    line += c;
  }
  close(fds[0]);
  return line;
}

}  // namespace test_daemon

// A bus daemon of our own, listening on a socket in a temporary folder.
class PrivateBus {
 public:
  PrivateBus() {
    std::string program = test_daemon::FindProgram("dbus-daemon");
    if (program.empty()) return;
    std::string socket = dir_.native("bus");
    std::ofstream(dir_.path() / "bus.conf")
        << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
           " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
           "<busconfig><type>session</type><listen>unix:path="
        << socket
        << "</listen><auth>EXTERNAL</auth><policy context=\"default\"><allow send_destination=\"*\" "
           "eavesdrop=\"true\"/><allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n";
    int fds[2];
    if (pipe(fds) != 0) return;  // the write end must survive the exec
    pid_ = test_daemon::Spawn({program, "--nofork", "--nopidfile", "--print-address=" + std::to_string(fds[1]),
                               "--config-file=" + dir_.native("bus.conf")});
    if (!test_daemon::ReadReadyLine(fds, pid_).empty()) address_ = "unix:path=" + socket;
  }
  ~PrivateBus() { test_daemon::Stop(pid_); }
  PrivateBus(const PrivateBus&) = delete;
  PrivateBus& operator=(const PrivateBus&) = delete;

  bool ok() const { return !address_.empty(); }
  const std::string& address() const { return address_; }

 private:
  TempFolder dir_;
  pid_t pid_ = -1;
  std::string address_;
};

// A virtual display on a display number that the server picks itself.
class PrivateDisplay {
 public:
  explicit PrivateDisplay(const std::string& screen = "320x240x24") {
    std::string program = test_daemon::FindProgram("Xvfb");
    if (program.empty()) return;
    int fds[2];
    if (pipe(fds) != 0) return;  // the write end must survive the exec
    pid_ = test_daemon::Spawn({program, "-displayfd", std::to_string(fds[1]), "-screen", "0", screen, "-nolisten",
                               "tcp", "-nolisten", "unix", "-listen", "unix"});
    std::string number = test_daemon::ReadReadyLine(fds, pid_);
    if (!number.empty()) name_ = ":" + number;
  }
  ~PrivateDisplay() { test_daemon::Stop(pid_); }
  PrivateDisplay(const PrivateDisplay&) = delete;
  PrivateDisplay& operator=(const PrivateDisplay&) = delete;

  bool ok() const { return !name_.empty(); }
  const std::string& name() const { return name_; }

 private:
  pid_t pid_ = -1;
  std::string name_;
};
