#include "tasks/command_queue.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "foundation/log.h"
#include "json/encoding.h"
#include "tasks/jobs.h"
#include "tasks/tasks.h"
#include "tests/task_host/task_host.h"
#include "tests/tasks/task_fixture.h"

namespace {

class CommandQueueTest : public TaskTablesTest {
 protected:
  static std::string Next() {
    char* bytes = nullptr;
    const std::size_t n = MCP_GetNextCommandPacked(&bytes);
    std::string out(bytes ? bytes : "", n);
    MCP_FreeBytes(bytes);
    return out;
  }

  static std::vector<std::string> Status(std::int32_t value, std::string_view mode, std::int32_t remove) {
    char* bytes = nullptr;
    const std::size_t n = MCP_GetJobStatusPacked(value, mode.data(), mode.size(), remove, &bytes);
    std::vector<std::string> fields;
    EXPECT_TRUE(TaskHostUnpack(std::string(bytes ? bytes : "", n), fields));
    MCP_FreeBytes(bytes);
    return fields;
  }

  static std::int32_t StatusOf(std::int32_t job) {
    MCP_EnterJobLock();
    const std::int32_t pos = INT_FindJob(job);
    const std::int32_t status = pos ? INT_JobAt(pos).status : -99;
    MCP_LeaveJobLock();
    return status;
  }
};

TEST_F(CommandQueueTest, PacketsCarryIdTypeAndPayloadOldestFirst) {
  EXPECT_EQ(Next(), "");
  EXPECT_TRUE(MCP_TakeLogLines().empty());  // an empty queue logs nothing

  ASSERT_EQ(MCP_QueueCommand(MCP_CMD_RUNSCR, 7, "VAR.$$X=1", 1000), 1);
  ASSERT_EQ(MCP_QueueCommand(5, 8, std::string("a\0b", 3), 1000), 1);
  const std::string first = Next();
  EXPECT_EQ(first, std::string("\x02\x00 7\x06\x00RUNSCR\x09\x00VAR.$$X=1", 23));
  EXPECT_EQ(Next(), std::string("\x02\x00 8\x07\x00UNKNOWN\x03\x00" "a\0b", 18));
  EXPECT_EQ(Next(), "");

  const std::string log = Logged();
  EXPECT_NE(log.find("JobID= 7, CmdType='RUNSCR', PayloadLen= 9"), std::string::npos);
  EXPECT_EQ(log.find("VAR.$$X=1"), std::string::npos);  // the script itself is never logged
}

TEST_F(CommandQueueTest, LongFieldsTakeTheWideLengthPrefix) {
  const std::string at_limit = INT_PackFields({std::string(65534, 'x')});
  EXPECT_EQ(at_limit.substr(0, 2), "\xFE\xFF");
  EXPECT_EQ(at_limit.size(), 65536u);
  const std::string wide = INT_PackFields({std::string(65535, 'x')});
  EXPECT_EQ(wide.substr(0, 6), std::string("\xFF\xFF\xFF\xFF\x00\x00", 6));
  EXPECT_EQ(wide.size(), 65541u);
  std::vector<std::string> fields;
  ASSERT_TRUE(TaskHostUnpack(wide + at_limit, fields));
  ASSERT_EQ(fields.size(), 2u);
  EXPECT_EQ(fields[0].size(), 65535u);
}

TEST_F(CommandQueueTest, SetJobPayloadReplacesOrDeletesTheQueuedCommand) {
  MCP_QueueCommand(MCP_CMD_RUNSCR, 1, "old", 0);
  MCP_QueueCommand(MCP_CMD_RUNSCR, 2, "two", 0);
  MCP_QueueCommand(MCP_CMD_RUNSCR, 3, "three", 0);
  EXPECT_EQ(MCP_SetJobPayload(1, "new", 3), 1);
  EXPECT_EQ(MCP_SetJobPayload(2, "-", 1), 1);
  EXPECT_EQ(MCP_SetJobPayload(3, "", 0), 1);
  EXPECT_EQ(MCP_SetJobPayload(9, "x", 1), 0);
  std::vector<std::string> fields;
  ASSERT_TRUE(TaskHostUnpack(Next(), fields));
  EXPECT_EQ(fields, (std::vector<std::string>{" 1", "RUNSCR", "new"}));
  EXPECT_EQ(Next(), "");
  // Payloads stay readable by index after their commands are gone.
  char* bytes = nullptr;
  const std::size_t n = MCP_GetCommandPayload(2, &bytes);
  EXPECT_EQ(std::string(bytes, n), "two");
  MCP_FreeBytes(bytes);
  EXPECT_EQ(MCP_GetCommandPayload(4, &bytes), 0u);
  EXPECT_EQ(bytes, nullptr);
}

TEST_F(CommandQueueTest, CommandTypeNames) {
  struct Case {
    const char* name;
    std::int32_t type;
  };
  for (const Case& c : {Case{" runscript ", 1}, Case{"RUNSCR", 1}, Case{"WaitResult", 2}, Case{"WAITSCR", 2},
                        Case{"RUN", 0}, Case{"", 0}})
    EXPECT_EQ(MCP_CommandTypeFromName(c.name, std::strlen(c.name)), c.type) << c.name;
  EXPECT_STREQ(MCP_CommandTypeName(1), "RUNSCR");
  EXPECT_STREQ(MCP_CommandTypeName(2), "WAITSCR");
  EXPECT_STREQ(MCP_CommandTypeName(3), "UNKNOWN");
}

TEST_F(CommandQueueTest, QueueIsBounded) {
  for (std::int32_t i = 0; i < MCP_kMaxQueuedCommands; ++i) ASSERT_EQ(MCP_QueueCommand(1, i + 1, "x", 0), 1);
  EXPECT_EQ(MCP_QueueCommand(1, 99999, "x", 0), 0);
  Next();
  EXPECT_EQ(MCP_QueueCommand(1, 99999, "x", 0), 1);
}

// Without a host nothing takes commands: once 4096 runs had ended, every
// later run was refused for a full queue. A job's commands leave the queue
// when it ends and when it is collected.
TEST_F(CommandQueueTest, CommandsOfEndedOrCollectedJobsLeaveTheQueue) {
  for (std::int32_t i = 0; i < MCP_kMaxQueuedCommands; ++i) {
    const std::int32_t job = MCP_RegisterJob(0);
    ASSERT_EQ(MCP_QueueCommand(1, job, "x", 0), 1);
  }
  EXPECT_EQ(MCP_QueueCommand(1, 99999, "x", 0), 0);
  for (std::int32_t job = 1; job <= 100; ++job) MCP_FinalizeJob(job, MCP_JOB_FAILED, "ended");
  MCP_SetJobResult(101, MCP_JOB_TIMED_OUT, "ended");
  MCP_SetJobResult(102, MCP_JOB_RUNNING, "");  // not final: its command stays
  EXPECT_EQ(INT_QueuedCommandCount(), MCP_kMaxQueuedCommands - 101);
  {
    MCP_JobLockGuard lock;
    INT_RemoveJobAt(INT_FindJob(200));
  }
  EXPECT_EQ(INT_QueuedCommandCount(), MCP_kMaxQueuedCommands - 102);
  EXPECT_EQ(MCP_QueueCommand(1, 99999, "x", 0), 1);
  // What is left is still handed out oldest first.
  EXPECT_EQ(Next().substr(2, 4), " 102");
}

// The payload table once kept every script for the life of the process. A
// payload stays readable by its index while its job lives, ended or not, and
// goes when the job is collected; the table never keeps more than its bound.
TEST_F(CommandQueueTest, PayloadsLeaveWithTheirCollectedJobs) {
  MCP_StoreLogLevel(2);
  auto payload = [](std::int32_t index) {
    char* bytes = nullptr;
    const std::size_t n = MCP_GetCommandPayload(index, &bytes);
    std::string out(bytes ? bytes : "", n);
    MCP_FreeBytes(bytes);
    return out;
  };
  for (std::int32_t run = 1; run <= 10000; ++run) {
    const std::int32_t job = MCP_RegisterJob(0);
    ASSERT_NE(job, 0) << run;
    const std::string script = "VAR.$$X=" + std::to_string(run);
    ASSERT_EQ(MCP_QueueCommand(MCP_CMD_RUNSCR, job, script, 0), 1) << run;
    if (run % 2 == 0) Next();  // taken by the host, or not: the same either way
    MCP_FinalizeJob(job, MCP_JOB_COMPLETED, "done");
    ASSERT_EQ(payload(run), script);  // ended, not yet collected
    Status(job, "JOB", 1);
    ASSERT_EQ(payload(run), "");
    ASSERT_EQ(INT_CommandPayloadCount(), 0) << run;
  }
  EXPECT_EQ(INT_QueuedCommandCount(), 0);
  // A job the automatic clean-up removes takes its payload along too.
  const std::int32_t job = MCP_RegisterJob(0);
  ASSERT_EQ(MCP_QueueCommand(MCP_CMD_RUNSCR, job, "kept", 0), 1);
  MCP_DiscardJob(job);
  EXPECT_EQ(INT_CommandPayloadCount(), 0);

  // Commands of jobs the job table never held: the oldest payloads go.
  for (std::int32_t i = 0; i < MCP_kMaxCommandPayloads + 5; ++i) {
    ASSERT_EQ(MCP_QueueCommand(MCP_CMD_RUNSCR, 900000, "p" + std::to_string(i), 0), 1) << i;
    Next();
  }
  EXPECT_EQ(INT_CommandPayloadCount(), MCP_kMaxCommandPayloads);
  EXPECT_EQ(payload(10002), "");
  EXPECT_EQ(payload(10007), "p5");
  EXPECT_EQ(payload(10002 + MCP_kMaxCommandPayloads + 4), "p" + std::to_string(MCP_kMaxCommandPayloads + 4));
}

TEST_F(CommandQueueTest, HostRegistrationAndResult) {
  const std::int32_t job = MCP_RegisterJob(2500);
  EXPECT_EQ(MCP_RegisterJobProcess(job, 4242, 0), 0);
  EXPECT_EQ(MCP_RegisterJobProcess(0, 4242, 1), 0);
  EXPECT_EQ(MCP_RegisterJobProcess(job + 1, 4242, 1), 0);
  // A result for a process whose job is still PENDING is not taken.
  EXPECT_EQ(MCP_SetJobResultByPID(4242, "r", 1), 0);
  EXPECT_EQ(StatusOf(job), MCP_JOB_PENDING);

  EXPECT_EQ(MCP_RegisterJobProcess(job, 4242, 3), 1);
  EXPECT_EQ(StatusOf(job), MCP_JOB_RUNNING);
  EXPECT_EQ(MCP_GetPIDForJob(job), 4242);
  EXPECT_EQ(MCP_GetTimeoutForJob(job), 2500);
  EXPECT_EQ(MCP_GetTimeoutForJob(job + 1), 0);
  EXPECT_EQ(Status(job, "JOB", 0), (std::vector<std::string>{"RUNNING", "Job has not yet completed."}));
  EXPECT_EQ(Status(job, "JOB", 1)[0], "RUNNING");  // not final: not removed

  EXPECT_EQ(MCP_SetJobResultByPID(4242, "done\0x", 6), 1);
  EXPECT_EQ(MCP_SetJobResultByPID(4242, "again", 5), 0);  // no longer running
  EXPECT_EQ(Status(4242, "PID", 1), (std::vector<std::string>{"COMPLETED", std::string("done\0x", 6)}));
  EXPECT_EQ(Status(4242, "PID", 0),
            (std::vector<std::string>{"NOT_FOUND", "Error: Job with specified PID ( 4242) not found."}));
}

// A host that starts slowly registers a job its watchdog has ended: the job
// runs again and its result replaces the failure.
TEST_F(CommandQueueTest, ALateRegistrationRevivesAFinalJob) {
  const std::int32_t job = MCP_RegisterJob(0);
  MCP_FinalizeJob(job, MCP_JOB_FAILED, "registration timeout");
  EXPECT_EQ(MCP_RegisterJobProcess(job, 77, 1), 1);
  EXPECT_EQ(StatusOf(job), MCP_JOB_RUNNING);
  EXPECT_EQ(MCP_SetJobResultByPID(77, "late", 4), 1);
  EXPECT_EQ(INT_JobResultCount(), 1);  // the failure's text is released
  EXPECT_EQ(Status(job, "JOB", 1), (std::vector<std::string>{"COMPLETED", "late"}));

  const std::int32_t timed_out = MCP_RegisterJob(0);
  MCP_FinalizeJob(timed_out, MCP_JOB_TIMED_OUT, "");
  EXPECT_EQ(MCP_SetJobPID(timed_out, 79), 1);
  EXPECT_EQ(StatusOf(timed_out), MCP_JOB_RUNNING);

  // The process id alone makes a job RUNNING but keeps its channel at 0.
  const std::int32_t other = MCP_RegisterJob(0);
  EXPECT_EQ(MCP_SetJobPID(other, 78), 1);
  std::int32_t pid = 0, channel = 0, timeout = 0;
  EXPECT_EQ(MCP_GetJobRegistration(other, pid, channel, timeout), 1);
  EXPECT_EQ(pid, 78);
  EXPECT_EQ(channel, 0);
}

TEST_F(CommandQueueTest, LegacyStoreIsAlwaysEmpty) {
  MCP_ClearLegacyCommandStore();
  EXPECT_EQ(MCP_GetLegacyCommandCount(), 0);
}

}  // namespace
