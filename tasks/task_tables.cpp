// The group's steps in the server's start-up, shut-down and timer.
#include "tasks/tasks.h"

#include "tasks/jobs.h"
#include "tasks/knowledge_base.h"

void MCP_PrepareTaskTables() {
  INT_PrepareJobTables();
  INT_KB_PrepareTables();
}

void MCP_ReleaseTaskTables() {
  INT_PrepareJobTables();
  INT_KB_ReleaseTables();
}

void MCP_ApplyScriptDefaults() { INT_ApplyJobDefaults(); }
