/*
 * Tests the job table: ids that start at one and wrap, final states that a later finalization
 * cannot change, result texts that leave with their jobs, age-based clean-up of final jobs,
 * timeout minima and the table's bound. The fixture's helpers take the job lock around each lookup
 * by id, so a record or text is copied out under the same lock the table's own calls use.
 */
#include "tasks/jobs.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/log.h"
#include "json/encoding.h"
#include "tasks/host_interface.h"
#include "tasks/tasks.h"
#include "tests/tasks/task_fixture.h"

namespace {

class JobTableTest : public TaskTablesTest {
 protected:
  // A lookup position of 0 means the id was not found; the helper then returns a
  // default-constructed record instead of reading a slot.
  static MCP_JobRecord Job(std::int32_t id) {
    MCP_EnterJobLock();
    const std::int32_t pos = INT_FindJob(id);
    MCP_JobRecord rec = pos ? INT_JobAt(pos) : MCP_JobRecord{};
    MCP_LeaveJobLock();
    return rec;
  }

  // "<gone>" marks a missing job, so it cannot be mistaken for a stored empty text.
  static std::string ResultOf(std::int32_t id) {
    MCP_EnterJobLock();
    const std::int32_t pos = INT_FindJob(id);
    std::string text = pos ? INT_JobResultText(INT_JobAt(pos)) : "<gone>";
    MCP_LeaveJobLock();
    return text;
  }
};

TEST_F(JobTableTest, IdsStartAtOneAndWrapAfterTheLastId) {
  EXPECT_EQ(MCP_RegisterJob(1000), 1);
  EXPECT_EQ(MCP_RegisterJob(1000), 2);
  // Once this id is used, the next registration wraps back to 1 even though job 1 still exists, so
  // the id list shows 1 twice.
  INT_SetNextJobId(2147483639);
  EXPECT_EQ(MCP_RegisterJob(1000), 2147483639);
  EXPECT_EQ(MCP_RegisterJob(1000), 1);  // the wrap does not look for a free id
  EXPECT_EQ(MCP_GetJobIdList(), " 1, 2, 2147483639, 1");
  const MCP_JobRecord rec = Job(2);
  EXPECT_EQ(rec.status, MCP_JOB_PENDING);
  EXPECT_EQ(rec.process_id, 0);
  EXPECT_EQ(rec.channel, 0);
  EXPECT_EQ(rec.timeout_ms, 1000);
}

TEST_F(JobTableTest, IdListOfAnEmptyTableIsEmpty) { EXPECT_EQ(MCP_GetJobIdList(), ""); }

TEST_F(JobTableTest, FinalizationNeverChangesAFinalState) {
  const std::int32_t a = MCP_RegisterJob(0);
  MCP_FinalizeJob(a, MCP_JOB_FAILED, "first");
  MCP_FinalizeJob(a, MCP_JOB_COMPLETED, "second");
  EXPECT_EQ(Job(a).status, MCP_JOB_FAILED);
  EXPECT_EQ(ResultOf(a), "first");
  EXPECT_NE(Logged().find("MCP_FinalizeJob: JobID= 1 is already in a final state ( 2). Finalization with status  1 "
                          "ignored."),
            std::string::npos);

  // An empty text stores the status and no result text.
  const std::int32_t b = MCP_RegisterJob(0);
  MCP_FinalizeJob(b, MCP_JOB_COMPLETED, "");
  EXPECT_EQ(Job(b).status, MCP_JOB_COMPLETED);
  // A result of 0 means no text is stored; MCP_SetJobResult below stores even an empty text and
  // gives a positive index.
  EXPECT_EQ(Job(b).result, 0);

  MCP_FinalizeJob(77, MCP_JOB_COMPLETED, "x");
  EXPECT_NE(Logged().find("[ERROR] MCP_FinalizeJob: Could not find JobID  77 to finalize."), std::string::npos);
}

TEST_F(JobTableTest, SetJobResultOverridesAnyStatus) {
  const std::int32_t a = MCP_RegisterJob(0);
  MCP_FinalizeJob(a, MCP_JOB_COMPLETED, "done");
  MCP_SetJobResult(a, MCP_JOB_FAILED, "");
  EXPECT_EQ(Job(a).status, MCP_JOB_FAILED);
  EXPECT_EQ(ResultOf(a), "");
  EXPECT_GT(Job(a).result, 0);  // an empty text is stored all the same
  MCP_SetJobResult(99, MCP_JOB_FAILED, "nobody");  // no such job: nothing happens
  EXPECT_EQ(MCP_GetJobIdList(), " 1");
}

TEST_F(JobTableTest, CleanUpRemovesOnlyFinalJobsOlderThanTheRetentionTime) {
  const std::int32_t keep_age = MCP_RegisterJob(0), old_final = MCP_RegisterJob(0), old_running = MCP_RegisterJob(0);
  MCP_FinalizeJob(keep_age, MCP_JOB_COMPLETED, "a");
  MCP_FinalizeJob(old_final, MCP_JOB_TIMED_OUT, "b");
  MCP_EnterJobLock();
  // Ages under and just over 300 s, measured by the monotonic clock; the one
  // under stays under for as long as a loaded machine may keep the test from
  // running.
  INT_JobAt(INT_FindJob(keep_age)).created_tick += -300000 + 60000;
  INT_JobAt(INT_FindJob(old_final)).created_tick -= 300050;
  INT_JobAt(INT_FindJob(old_running)).created_tick -= 900000;
  MCP_LeaveJobLock();

  // A retention of 0 turns clean-up off: all three jobs stay, whatever their age.
  MCP_SetJobRetentionTime(0);
  MCP_AutoCleanJobs();
  EXPECT_EQ(MCP_GetJobIdList(), " 1, 2, 3");

  MCP_SetJobRetentionTime(300);
  MCP_AutoCleanJobs();
  EXPECT_EQ(MCP_GetJobIdList(), " 1, 3");
  EXPECT_NE(Logged().find("Auto-Cleaning expired JobID:  2"), std::string::npos);

  // A negative retention is clamped to 0.
  MCP_SetJobRetentionTime(-5);
  EXPECT_EQ(MCP_GetJobRetentionTime(), 0);
}

TEST_F(JobTableTest, TimeoutsKeepTheirMinimaAndTheExecWaitOrder) {
  MCP_SetTimeouts(1000, -2, -2, -2);
  EXPECT_EQ(MCP_GetScriptExecTimeout(), 60000);
  const std::string log = Logged();
  EXPECT_NE(log.find("ScriptExecTimeout wurde auf  60000ms erh"), std::string::npos);
  EXPECT_NE(log.find("Timeouts konfiguriert: Exec= 60000, SyncWait= 60000, Handshake= 15000, Startup= 9000"),
            std::string::npos);
  // Passing 1 exposes each minimum: 10000 for the synchronous wait, 5000 for the handshake and
  // 3000 for start-up.
  MCP_SetTimeouts(-2, 1, 1, 1);
  EXPECT_EQ(MCP_GetSyncWaitTimeout(), 10000);
  EXPECT_EQ(MCP_GetHandshakeTimeout(), 5000);
  EXPECT_EQ(MCP_GetStartupTimeout(), 3000);
  MCP_SetTimeouts(70000, 20000, -2, -2);
  EXPECT_EQ(MCP_GetScriptExecTimeout(), 70000);
  EXPECT_EQ(MCP_GetSyncWaitTimeout(), 20000);
}

TEST_F(JobTableTest, ResultTextsLeaveWithTheirJobs) {
  // Three rounds check that the count returns to 0 each time, so no text is left over from one
  // round to the next.
  for (int round = 0; round < 3; ++round) {
    const std::int32_t a = MCP_RegisterJob(0), b = MCP_RegisterJob(0), c = MCP_RegisterJob(0);
    MCP_FinalizeJob(a, MCP_JOB_COMPLETED, "a");
    MCP_SetJobResult(b, MCP_JOB_FAILED, "b1");
    MCP_SetJobResult(b, MCP_JOB_FAILED, "b2");  // the replaced text goes at once
    EXPECT_EQ(ResultOf(b), "b2");
    // Revived by a late registration and ended again: the earlier end's text goes.
    MCP_FinalizeJob(c, MCP_JOB_FAILED, "c1");
    EXPECT_EQ(MCP_SetJobPID(c, 4242), 1);
    MCP_FinalizeJob(c, MCP_JOB_TIMED_OUT, "c2");
    EXPECT_EQ(ResultOf(c), "c2");
    MCP_EnterJobLock();
    // Three texts remain (a, b2, c2); b1 and c1 were released when they were replaced.
    EXPECT_EQ(INT_JobResultCount(), 3);
    std::string status, text;
    // Taking a's result also releases its text, which is why the count reaches 0 once b and c are
    // removed.
    INT_TakeFinishedJobResult(INT_FindJob(a), status, text);
    EXPECT_EQ(text, "a");
    INT_RemoveJobAt(INT_FindJob(b));
    INT_RemoveJobAt(INT_FindJob(c));
    EXPECT_EQ(INT_JobResultCount(), 0);
    MCP_LeaveJobLock();
  }
}

TEST_F(JobTableTest, TableIsBounded) {
  // MCP_kMaxJobs registrations fill the table, and the next one returns 0, the id that signals
  // failure.
  for (std::int32_t i = 0; i < MCP_kMaxJobs; ++i) ASSERT_NE(MCP_RegisterJob(0), 0);
  EXPECT_EQ(MCP_RegisterJob(0), 0);
}

}  // namespace
