// From a tool call to a job: admission, the job record, the RUNSCR command
// for the host program, the job's watchdog thread, and the synchronous wait
// or the asynchronous answer. Everything but the watchdog runs on the client
// thread of the request.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "platform/thread.h"

// The tool result document for a script (UTF-8, CR LF lines): the refusal of
// admission, a failure, the async job answer {"guidance","job_id","status":
// "PENDING"}, or for a synchronous call the job's end as a client response.
std::int32_t ExecuteAndManageScript(std::string_view script, std::int32_t sync, std::int32_t timeout_ms,
                                    std::int32_t wait_ms);
// Registers the job, queues its RUNSCR command and starts its watchdog. The
// job id with the watchdog handed back; 0 with `answer` set to the failure.
std::int32_t QueueAndMonitorJob(std::string_view script, std::int32_t timeout_ms, std::int32_t& answer,
                                PLT_Thread& watchdog);
// Polls the job every 50 ms until it is final or the wait has passed (then
// TIMED_OUT), hands out its result and removes it; a client response.
std::int32_t WaitForSynchronousJob(std::int32_t job_id, std::int32_t wait_ms);
// 1 unless a line begins with a blocking command word (PAU., MBX., ...).
std::int32_t INT_IsQuickScript(std::span<const std::string> lines);
// The older wait: the client response as compact UTF-8 JSON; the job stays.
std::string MCP_WaitForJobResult(std::int32_t job_id, std::int32_t wait_ms);

// ---- Watchdogs ----
// The thread procedure of a job's watchdog.
std::int32_t WatchdogThread(std::int32_t job_id);
// Starts a job's watchdog thread (1 MB stack); an empty handle when it cannot.
PLT_Thread INT_StartWatchdog(std::int32_t job_id);
// Replaces the routine that starts watchdogs (null restores it): a start
// that fails can be shown.
void INT_SetWatchdogStarter(PLT_Thread (*starter)(std::int32_t job_id));
// Watchdogs still running.
std::int32_t INT_WatchdogCount();
// Asks every watchdog to end and waits up to `wait_ms` for them; true when
// none runs any more. INT_ResumeWatchdogs lifts the request.
bool INT_StopWatchdogs(std::uint32_t wait_ms);
void INT_ResumeWatchdogs();
