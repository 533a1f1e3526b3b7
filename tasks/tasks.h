// The script tasks group as the server reaches it: its steps in the server's
// group table (table preparation and release, script defaults, the timer's
// job clean-up, which is MCP_AutoCleanJobs of tasks/jobs.h).
#pragma once

// Pre-initialisation: empty job table, command queue and payload table.
void MCP_PrepareTaskTables();
// Finalisation: ends the watchdogs still running (the stop flag is set by
// then), and empties the tables once none of them can use them any more.
void MCP_ReleaseTaskTables();
// Start-up: script time-outs, job retention, command blacklist "*" and
// whitelist mode off.
void MCP_ApplyScriptDefaults();
