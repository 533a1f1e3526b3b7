/*
 * Tests the signal queue that ProcessSignals drains: its capacity, the event set after a signal is
 * handled, STATUS and PERMISSION round trips answered through an operator hook, the END signal,
 * and posting while an operator question is open. Queue, hook and stop flag are process-wide, so
 * the fixture resets all three around every test. A round trip blocks its caller until an answer
 * arrives or its time cap expires. For that reason a second thread keeps calling ProcessSignals
 * while the main thread waits.
 */
#include <atomic>
#include <gtest/gtest.h>
#include <thread>

#include "platform/clock.h"
#include "platform/operator_prompt.h"
#include "platform/thread.h"
#include "server/core/mcp.h"
#include "server/core/signals.h"

namespace {

struct Signals : ::testing::Test {
  void SetUp() override { INT_InitSignalQueue(); }
  // Clearing the stop flag keeps an END handled in one test from stopping the next one.
  void TearDown() override {
    PLT_SetOperatorHook(nullptr);
    INT_InitSignalQueue();
    MCP_SetStopFlag(false);
  }
};

// A generous cap for an answer a test waits for: a loaded machine may be slow
// to process the signal, and the wait ends with the answer.
constexpr std::int32_t kAnswerCapMs = 60000;

// Answers one STATUS round trip with the operator's button.
std::u16string RoundTrip(std::u16string_view payload, std::int32_t button, std::u16string* seen = nullptr) {
  // The hook copies the question's text out when asked and answers with the fixed button.
  PLT_SetOperatorHook([button, seen](const PLT_Question& q) {
    if (seen) *seen = std::u16string(q.text);
    return button;
  });
  std::atomic<bool> done{false};
  // Polls every 5 ms until the request has returned, then stops once done is set.
  std::thread server([&] {
    while (!done) {
      ProcessSignals();
      PLT_SleepMs(5);
    }
  });
  std::u16string answer;
  // A result of 0 means the answer came back within the cap.
  EXPECT_EQ(MCP_RequestStatus(answer, kAnswerCapMs, payload), 0);
  done = true;
  server.join();
  return answer;
}

}  // namespace

TEST_F(Signals, QueueHoldsOneHundredSignals) {
  // Each post returns the slot it took, 0 to 99. The 101st post is refused with -1, and once
  // ProcessSignals has drained the queue the next post takes slot 0 again.
  for (int i = 0; i < 100; ++i) ASSERT_EQ(MCP_PostSignal(u"NOTHING"), i);
  EXPECT_EQ(MCP_PostSignal(u"NOTHING"), -1);
  ProcessSignals();
  EXPECT_EQ(MCP_PostSignal(u"NOTHING"), 0);
}

TEST_F(Signals, TheEventGivenIsSetOnceTheSignalIsHandled) {
  PLT_EventHandle event = PLT_EventCreate();
  ASSERT_NE(event, 0u);
  ASSERT_EQ(MCP_PostSignal(u"NOTHING", u"", event), 0);
  // A wait of 0 ms only polls, so this shows the event is still unset before handling.
  EXPECT_FALSE(PLT_EventWaitHandle(event, 0));
  ProcessSignals();
  EXPECT_TRUE(PLT_EventWaitHandle(event, 0));
  PLT_EventClose(event);
  // A closed event is no longer reached.
  ASSERT_EQ(MCP_PostSignal(u"NOTHING", u"", event), 0);
  ProcessSignals();
  // Setting the closed handle fails. This checks only that handling a signal with a closed event
  // does not bring that event back.
  EXPECT_FALSE(PLT_EventSetHandle(event));
}

TEST_F(Signals, StatusAnswerCodes) {
  struct Case {
    std::u16string payload;
    std::int32_t button;
    std::u16string answer;
  } cases[] = {
      {u"1|Allow?", PLT_kIdYes, u" 2"}, {u"0|Allow?", PLT_kIdYes, u" 1"}, {u"1|Allow?", PLT_kIdNo, u" 1"},
      {u"0|Allow?", PLT_kIdNo, u" 0"},  {u"1|Allow?", PLT_kIdCancel, u" 0"}, {u"garbage", PLT_kIdYes, u" 1"},
  };
  // The payload is "flag|text". With flag 1, Yes answers 2, No answers 1 and Cancel answers 0.
  // With flag 0, Yes answers 1 and No answers 0. A payload with no bar answers 1. Every answer
  // starts with a space.
  for (const Case& k : cases) EXPECT_EQ(RoundTrip(k.payload, k.button), k.answer);
  std::u16string seen;
  // Only the part between the first and second bar is shown as the question.
  RoundTrip(u"1|First part|second part", PLT_kIdNo, &seen);
  EXPECT_EQ(seen, u"First part");
}

TEST_F(Signals, EndInAnyCaseStopsTheServer) {
  // Trimmed and matched without regard to case, END sets both the stop flag and the shutdown
  // request.
  MCP_PostSignal(u"  end ");
  ProcessSignals();
  EXPECT_TRUE(MCP_IsStopRequested());
  EXPECT_EQ(MCP_IsShutdownRequested(), 1);
}

TEST_F(Signals, UnansweredRoundTripsFailWithTheirTexts) {
  std::u16string answer;
  // No thread is processing, so the 50 ms cap expires and the request returns 255 along with its
  // error text.
  EXPECT_EQ(MCP_RequestPermission(u"x", answer, 50), 255);
  EXPECT_EQ(answer, u"Error: Timeout waiting for PERMISSION response.");
  ProcessSignals();  // the abandoned request is dropped without harm
  std::atomic<bool> done{false};
  std::thread server([&] {
    while (!done) {
      ProcessSignals();
      PLT_SleepMs(5);
    }
  });
  // No hook is set in this test, and the handled request answers 1 with empty text.
  EXPECT_EQ(MCP_RequestPermission(u"x", answer, kAnswerCapMs), 1);
  EXPECT_EQ(answer, u"");
  done = true;
  server.join();
}

TEST_F(Signals, SignalsQueuedWhileAQuestionIsOpenAreNotLost) {
  std::atomic<bool> asked{false}, release{false};
  // The hook blocks until release, which keeps the question open while the main thread posts.
  PLT_SetOperatorHook([&](const PLT_Question&) {
    asked = true;
    while (!release) PLT_SleepMs(2);
    return PLT_kIdYes;
  });
  std::thread server([&] {
    // The server loop stops once the question is asked. The END posted meanwhile therefore stays
    // queued until the explicit ProcessSignals at the end.
    while (!asked) {
      ProcessSignals();
      PLT_SleepMs(1);
    }
  });
  std::thread requester([] {
    std::u16string a;
    MCP_RequestStatus(a, kAnswerCapMs, u"0|q");
  });
  while (!asked) PLT_SleepMs(2);
  // Another thread queues meanwhile: it is not blocked and not dropped.
  EXPECT_GE(MCP_PostSignal(u"END"), 0);
  release = true;
  requester.join();
  server.join();
  // END has not been handled yet, only queued.
  EXPECT_FALSE(MCP_IsStopRequested());
  ProcessSignals();
  EXPECT_TRUE(MCP_IsStopRequested());
}
