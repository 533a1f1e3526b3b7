/*
 * Tests threads, events, windows and the operator prompt. A started thread reports alive and the
 * still-active code until its function returns, and then its return value is the exit code. An
 * auto-reset event lets one wait through per Set, while a manual one stays set until Reset. A
 * window exists and counts posted closes until it is destroyed. An operator question is answered
 * by the hook if one is set, and otherwise by the unattended answer.
 */
#include "platform/thread.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>

#include "platform/clock.h"
#include "platform/operator_prompt.h"
#include "platform/window.h"

TEST(Thread, WaitWithTimeOutAndExitCode) {
  PLT_Event go;
  PLT_Thread t = PLT_ThreadStart(
      [&] {
        go.Wait(-1);
        return 42;
      },
      1 << 20);
  ASSERT_TRUE(t);
  EXPECT_TRUE(t.Alive());
  // While the function runs, the exit code is the still-active marker, not a real result.
  EXPECT_EQ(t.ExitCode(), PLT_kStillActive);
  EXPECT_FALSE(t.Wait(20));
  go.Set();
  EXPECT_TRUE(t.Wait(60000));
  EXPECT_FALSE(t.Alive());
  EXPECT_EQ(t.ExitCode(), 42);
}

TEST(Thread, AutoResetEventReleasesOneWaitPerSet) {
  PLT_Event e;
  EXPECT_FALSE(e.Wait(0));
  e.Set();
  EXPECT_TRUE(e.Wait(0));
  EXPECT_FALSE(e.Wait(0));
  // The first true makes the event manual-reset, so waits do not clear it; the second starts it
  // set.
  PLT_Event m(true, true);
  EXPECT_TRUE(m.Wait(0));
  EXPECT_TRUE(m.Wait(0));
  m.Reset();
  EXPECT_FALSE(m.Wait(10));
}

TEST(Window, ExistsUntilDestroyedAndCountsCloses) {
  PLT_Window w = PLT_WindowCreate();
  ASSERT_NE(w, 0u);
  EXPECT_TRUE(PLT_WindowExists(w));
  EXPECT_TRUE(PLT_WindowPostClose(w));
  EXPECT_EQ(PLT_WindowCloseCount(w), 1u);
  PLT_WindowDestroy(w);
  EXPECT_FALSE(PLT_WindowExists(w));
  EXPECT_FALSE(PLT_WindowPostClose(w));
  EXPECT_FALSE(PLT_WindowExists(0));
}

TEST(OperatorPrompt, HookAnswersAndNoTerminalGivesTheUnattendedAnswer) {
  PLT_SetOperatorHook([](const PLT_Question& q) { return q.warning ? PLT_kIdYes : PLT_kIdNo; });
  EXPECT_EQ(PLT_AskOperator({u"c", u"q", true, true}), PLT_kIdYes);
  EXPECT_EQ(PLT_AskOperator({u"c", u"q", true, false}), PLT_kIdNo);
  PLT_SetOperatorHook(nullptr);
  // Without a controlling terminal: Cancel where offered, else No.
  for (bool cancel : {true, false}) {
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      // setsid starts a new session, so the child has no controlling terminal.
      setsid();
      // The answer becomes the exit status, which the parent reads through WEXITSTATUS.
      _exit(PLT_AskOperator({u"c", u"q", cancel, false}));
    }
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), cancel ? PLT_kIdCancel : PLT_kIdNo);
  }
}
