/* The host command interface: the C interface through which the host
 * program that runs VRK scripts takes commands from the command queue,
 * registers the process that runs a job, reports the job's result and asks
 * for a job's state. Only code linked into the server process reaches it.
 *
 * Byte texts go in as pointer and length (they may hold NUL bytes). Packets
 * and texts handed out are new blocks that the host releases with
 * MCP_FreeBytes; an empty answer is a length of 0 with a null pointer.
 *
 * A packet is a run of fields, each a length prefix and the field's bytes:
 * for n below 65535 the two bytes of n (little-endian), else FF FF and the
 * four bytes of n (little-endian). A command packet holds the job id as
 * padded number text (" 7"), the command type name and the payload; a job
 * status packet holds the status name and a message or result text.
 *
 * All calls may come from any thread. */
#ifndef TASKS_HOST_INTERFACE_H
#define TASKS_HOST_INTERFACE_H

#ifdef __cplusplus
#include <cstddef>
#include <cstdint>
extern "C" {
#else
#include <stddef.h>
#include <stdint.h>
#endif

/* Command types. */
enum { MCP_CMD_RUNSCR = 1, MCP_CMD_WAITSCR = 2 };

/* The oldest command as a packet; it leaves the queue. 0 when none waits. */
size_t MCP_GetNextCommandPacked(char** packet);
/* The payload at a 1-based index of the payload table; 0 when none. */
size_t MCP_GetCommandPayload(int32_t payload_index, char** payload);
/* Replaces the script of a queued command of the job, or deletes the command
 * for an empty payload or "-". 1 when a command was changed or deleted. */
int32_t MCP_SetJobPayload(int32_t job_id, const char* payload, size_t length);
/* "RUNSCR", "WAITSCR", else "UNKNOWN". */
const char* MCP_CommandTypeName(int32_t command_type);
/* Trimmed of blanks, any case: RUNSCR or RUNSCRIPT 1, WAITSCR or WAITRESULT 2, else 0. */
int32_t MCP_CommandTypeFromName(const char* name, size_t length);

/* The job's process and channel (all above 0): the job becomes RUNNING, also
 * one in a final state (a late registration revives a job its watchdog has
 * ended). 1 when registered. */
int32_t MCP_RegisterJobProcess(int32_t job_id, int32_t process_id, int32_t channel);
/* The process id alone (the channel stays as it was, so a watchdog does not
 * take it for a registration); the job becomes RUNNING as above. 1 when set. */
int32_t MCP_SetJobPID(int32_t job_id, int32_t process_id);
/* The result (UTF-8) of the running job of that process: it becomes
 * COMPLETED. 1 when a running job took it. */
int32_t MCP_SetJobResultByPID(int32_t process_id, const char* text, size_t length);
/* The job's process id, or 0. */
int32_t MCP_GetPIDForJob(int32_t job_id);
/* The job's time-out in ms, or 0. */
int32_t MCP_GetTimeoutForJob(int32_t job_id);
/* The job status packet of the job with that id, or with that process id when
 * the mode is "PID". With `remove` a final job is handed out and removed. */
size_t MCP_GetJobStatusPacked(int32_t value, const char* mode, size_t mode_length, int32_t remove, char** packet);

/* The store of an earlier design that nothing fills: always 0. */
int32_t MCP_GetLegacyCommandCount(void);
void MCP_ClearLegacyCommandStore(void);

void MCP_FreeBytes(char* bytes);

#ifdef __cplusplus
}
#endif

#endif
