// The group's steps in the server's start-up, shut-down and timer.
#include "tasks/tasks.h"

#include "tasks/admission.h"
#include "tasks/command_queue.h"
#include "tasks/execution.h"
#include "tasks/jobs.h"
#include "tasks/knowledge_base.h"

namespace {
// How long the end of the process waits for the watchdogs to see the stop.
constexpr std::uint32_t kWatchdogStopWaitMs = 3000;
}  // namespace

void MCP_PrepareTaskTables() {
  INT_ResumeWatchdogs();
  INT_PrepareJobTables();
  INT_PrepareCommandQueue();
  INT_KB_PrepareTables();
}

void MCP_ReleaseTaskTables() {
  INT_KB_ReleaseTables();
  // A watchdog still running keeps the job tables as they are; they are never
  // freed, so it finds them until the process ends.
  if (!INT_StopWatchdogs(kWatchdogStopWaitMs)) return;
  INT_PrepareJobTables();
  INT_PrepareCommandQueue();
}

void MCP_ApplyScriptDefaults() {
  INT_ApplyJobDefaults();
  INT_ResetCommandLists();
}
