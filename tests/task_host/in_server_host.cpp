// Linked into a test build of the server program: plays the host program
// that runs VRK scripts inside the server process, so that end-to-end tests
// can follow a job from the tools/call to its result. It starts once the
// server reports ready and runs until the process ends. A test that starts
// the server with VRK_TEST_HOST_ROOM_MS set gives the host that many
// milliseconds to register a job, for the watchdog and for the result
// check's start-up time alike (the test seam INT_SetHostRoom), so that a
// loaded machine that starts children slowly fails no job as unregistered.
#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "server/core/mcp.h"
#include "tasks/jobs.h"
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
        GiveRoom();
        host.Start();
        return;
      }
      if (state == 255) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }

  // After the start-up, which sets the stated time-outs.
  static void GiveRoom() {
    const char* room = std::getenv("VRK_TEST_HOST_ROOM_MS");
    const int ms = room ? std::atoi(room) : 0;
    if (ms <= 0) return;
    INT_SetHostRoom({.result_grace_ms = 0, .registration_ms = static_cast<std::uint32_t>(ms)});
    MCP_SetTimeouts(-2, -2, -2, ms);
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
