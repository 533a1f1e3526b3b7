// Linked into a test build of the server program: plays the host program
// that runs VRK scripts inside the server process, so that end-to-end tests
// can follow a job from the tools/call to its result. It starts once the
// server reports ready and runs until the process ends.
#include <signal.h>

#include <chrono>
#include <thread>

#include "server/core/mcp.h"
#include "tests/task_host/task_host.h"

namespace {

struct InServerHost {
  InServerHost() {
    // The server's threads leave SIGINT and SIGTERM to its signal thread;
    // these threads must not take them either.
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    starter = std::thread([this] { StartWhenReady(); });
  }

  void StartWhenReady() {
    // Up to a minute for the server to come up; a failed start ends the wait.
    for (int i = 0; i < 6000; ++i) {
      const std::int32_t state = MCP_GetServerState();
      if (state == 1) {
        host.Start();
        return;
      }
      if (state == 255) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }

  ~InServerHost() {
    if (starter.joinable()) starter.join();
    host.Stop();
  }

  TaskTestHost host{VRK_TASK_CHILD};
  std::thread starter;
};

InServerHost g_in_server_host;

}  // namespace
