// The group's steps in the server's start-up, shut-down and timer.
#include "tasks/tasks.h"

#include "tasks/jobs.h"

void MCP_PrepareTaskTables() { INT_PrepareJobTables(); }

void MCP_ReleaseTaskTables() { INT_PrepareJobTables(); }

void MCP_ApplyScriptDefaults() { INT_ApplyJobDefaults(); }
