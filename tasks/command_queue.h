// The command queue from the server's side: the RUNSCR commands queued for
// the host program, the payload table and the packing of packets.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

#include "tasks/host_interface.h"

// How many commands may wait for the host; past it a command is refused.
inline constexpr std::int32_t MCP_kMaxQueuedCommands = 4096;
// How many scripts the payload table keeps. A payload stays readable by its
// index while its job lives and goes when the job is collected or removed;
// past this many (commands of jobs the table never held) the oldest goes.
inline constexpr std::int32_t MCP_kMaxCommandPayloads = 10000;

void MCP_EnterCommandQueueLock();
void MCP_LeaveCommandQueueLock();

// 1 when queued, else 0 (payload table or queue full).
std::int32_t MCP_QueueCommand(std::int32_t command_type, std::int32_t job_id, std::string_view payload,
                              std::int32_t timeout_ms);
// Removes every queued command of the job: a job that has ended or been
// collected runs no more, and its commands must not fill the queue for the
// life of the process. May be called under the job lock (the queue lock is
// taken inside; no path takes the job lock under the queue lock).
void INT_DropJobCommands(std::int32_t job_id);
// Removes the job's payloads from the table: its job has been collected or
// removed, so nothing reads them by index any more. Same locking as above.
void INT_DropJobPayloads(std::int32_t job_id);
// The command packet of the oldest command, which leaves the queue; "" when
// the queue is empty.
std::string INT_TakeNextCommandPacket();
// The status packet, as MCP_GetJobStatusPacked hands it out.
std::string INT_JobStatusPacket(std::int32_t value, std::string_view mode, std::int32_t remove);
// The fields, each behind its length prefix.
std::string INT_PackFields(std::initializer_list<std::string_view> fields);
// Number of commands waiting.
std::int32_t INT_QueuedCommandCount();
// Number of payloads the table keeps.
std::int32_t INT_CommandPayloadCount();
// Empty queue and payload table.
void INT_PrepareCommandQueue();
