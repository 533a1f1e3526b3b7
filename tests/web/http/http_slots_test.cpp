/*
 * Tests the numbered HTTP slots: how numbers are handed out and reused, how a request is built up
 * in a slot and executed against the stub server, and what a freed slot still reports. Each slot
 * carries its own method, URL, payload and headers, and its status and body after
 * `HTP_SlotExecute`. The tests read the body through the internal `INT_SlotResponseText`. Every
 * test starts and ends with an empty slot table, and the last test runs eight threads at once.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <type_traits>
#include <vector>

#include "tests/web/http/http_fixture.h"
#include "web/http/http_slots.h"
#include "web/http/http_slots_internal.h"

using http_stub::Reply;

// Found only when the slots' public header offers no reader of a slot's
// answer: a call then picks this stand-in.
namespace probe {
struct NoReader {};
template <class... Args>
NoReader HTP_SlotGetResponse(Args...);
}  // namespace probe

namespace {

// No operation of the library hands out a slot's answer; the tests read it
// through the slots' internal header.
TEST(SlotsInterface, NoOperationReturnsTheAnswer) {
  using namespace probe;
  // A non-template `HTP_SlotGetResponse` taking an `int32_t` would beat this variadic template in
  // overload resolution, so the type stays `NoReader` only while no such reader is declared.
  static_assert(std::is_same_v<decltype(HTP_SlotGetResponse(std::int32_t{1})), NoReader>);
  SUCCEED();
}

// Resizing the slot table to zero before and after each test makes numbering start at 1 every time
// and keeps slots from carrying over between tests.
struct Slots : HttpTest {
  void SetUp() override {
    HttpTest::SetUp();
    UTL_RedimPreserve_HttpSlot(0);
  }
  void TearDown() override {
    UTL_RedimPreserve_HttpSlot(0);
    HttpTest::TearDown();
  }
};

// Numbers start at 1, and freeing 1 makes the next allocation return 1 again instead of 3.
TEST_F(Slots, AllocationReusesTheLowestFreeNumber) {
  EXPECT_EQ(HTP_SlotAlloc(), 1);
  EXPECT_EQ(HTP_SlotAlloc(), 2);
  HTP_SlotFree(1);
  EXPECT_EQ(HTP_SlotAlloc(), 1);
  // Zero, negative and unallocated numbers all read as status 0 with empty text, refuse to
  // execute, and ignore setters.
  for (std::int32_t n : {0, -1, 3, 99}) {
    EXPECT_EQ(HTP_SlotGetStatus(n), 0);
    EXPECT_EQ(INT_SlotResponseText(n), "");
    EXPECT_FALSE(HTP_SlotExecute(n));
    HTP_SlotSetUrl(n, "ignored");
  }
  // The bound.
  for (std::int32_t i = 3; i <= HTP_kMaxSlots; ++i) ASSERT_EQ(HTP_SlotAlloc(), i);
  // Once all `HTP_kMaxSlots` numbers are taken, allocation returns 0, and the table cannot grow
  // past that bound.
  EXPECT_EQ(HTP_SlotAlloc(), 0);
  EXPECT_FALSE(UTL_RedimPreserve_HttpSlot(HTP_kMaxSlots + 1));
}

TEST_F(Slots, PrepareAndExecute) {
  http_stub::Server server;
  server.Route("/s", Reply::Ok("\xC3\xA4nswer", "text/plain"));
  const std::int32_t slot = HTP_SlotAlloc();
  // The later method replaces the earlier one, and lower case goes out upper-cased as POST.
  HTP_SlotSetMethod(slot, "GET");
  HTP_SlotSetMethod(slot, "post");
  HTP_SlotSetUrl(slot, server.Url("/s"));
  HTP_SlotSetPayload(slot, "{\"q\":1}");
  HTP_SlotAddHeader(slot, "X-One", "1");
  HTP_SlotAddHeader(slot, "Content-Type", "application/json");
  EXPECT_TRUE(HTP_SlotExecute(slot));
  EXPECT_EQ(HTP_SlotGetStatus(slot), 200);
  EXPECT_EQ(INT_SlotResponseText(slot), "\xC3\xA4nswer");
  const http_stub::Request got = server.Last();
  EXPECT_EQ(got.method, "POST");
  EXPECT_EQ(got.body, "{\"q\":1}");
  EXPECT_EQ(got.Get("X-One"), "1");
  // The User-Agent is sent even though no caller header adds it.
  EXPECT_EQ(got.Get("User-Agent"), A16(HTP_UserAgent(0)));
  // The thread's last response is not the slot's business.
  EXPECT_EQ(HTP_GetResult(), "");

  // A slot with no URL fails to execute, sets the error code, and keeps status 0.
  const std::int32_t empty = HTP_SlotAlloc();
  EXPECT_FALSE(HTP_SlotExecute(empty));
  EXPECT_EQ(HTP_GetLastErrorCode(), 12005u);
  EXPECT_EQ(HTP_SlotGetStatus(empty), 0);
  HTP_SlotFree(slot);
  EXPECT_EQ(INT_SlotResponseText(slot), "");
  EXPECT_FALSE(HTP_SlotExecute(slot));
}

TEST_F(Slots, AFreedSlotKeepsNothingOfALateExecution) {
  http_stub::Server server;
  Reply slow = Reply::Ok("late");
  slow.delay_ms = 300;
  server.Route("/slow", slow);
  const std::int32_t slot = HTP_SlotAlloc();
  HTP_SlotSetUrl(slot, server.Url("/slow"));
  HTP_SlotSetMethod(slot, "GET");
  std::thread run([&] { HTP_SlotExecute(slot); });
  // Waiting until the server has received the request ensures the free below happens while the
  // execution is still in flight.
  ASSERT_TRUE(server.WaitFor(1, 60000));
  HTP_SlotFree(slot);
  EXPECT_EQ(HTP_SlotAlloc(), slot);  // reused by another owner
  // The late answer must not land in the slot now held by its new owner.
  run.join();
  EXPECT_EQ(HTP_SlotGetStatus(slot), 0);
  EXPECT_EQ(INT_SlotResponseText(slot), "");
}

TEST_F(Slots, EightThreadsAtOnce) {
  http_stub::Server server;
  // The server echoes each request's path, so any answer delivered to the wrong slot fails the
  // comparison.
  server.Fallback([](const http_stub::Request& r) { return Reply::Ok(r.Path()); });
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 25; ++i) {
        const std::int32_t slot = HTP_SlotAlloc();
        const std::string path = "/t" + std::to_string(t) + "-" + std::to_string(i);
        HTP_SlotSetMethod(slot, "GET");
        HTP_SlotSetUrl(slot, server.Url(path));
        HTP_SlotAddHeader(slot, "X-T", std::to_string(t));
        if (!HTP_SlotExecute(slot) || INT_SlotResponseText(slot) != path) ++wrong;
        HTP_SlotFree(slot);
      }
    });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(wrong.load(), 0);
  // 8 threads times 25 requests gives 200.
  EXPECT_EQ(server.Count(), 200u);
  // Every slot is freed by now, so the next number is no higher than eight, the most held at once.
  EXPECT_LE(HTP_SlotAlloc(), 8);
}

}  // namespace
