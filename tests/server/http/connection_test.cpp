// A lingering close: what the client still sends after an answer given
// before its request was read whole, and the bounds that end the wait.
#include "server/http/connection.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>

#include "platform/clock.h"
#include "tests/support/conn_pair.h"

namespace {

// Closes the connection on a thread of its own and tells how long it took.
class TimedClose {
 public:
  explicit TimedClose(SRV_Conn c)
      : thread_([this, c] {
          const std::uint64_t start = PLT_TickMs();
          SRV_ConnClose(c);
          took_ = static_cast<std::int64_t>(PLT_TickMs() - start);
        }) {}
  ~TimedClose() {
    if (thread_.joinable()) thread_.join();
  }
  std::int64_t Took() {
    thread_.join();
    return took_;
  }

 private:
  std::atomic<std::int64_t> took_{-1};
  std::thread thread_;
};

}  // namespace

// A client still sending a body that will not be read has all of it taken,
// then reads the answer and the end of the stream. A close with the bytes
// unread would reset the connection: the client's send or read would fail.
TEST_F(Pair, ALingeringCloseTakesWhatTheClientStillSends) {
  ASSERT_EQ(SRV_ConnSend(conn, "answer"), 0);
  SRV_ConnLingerOnClose(conn, {16u << 20, 5000, 30000});
  TimedClose close(conn);
  const std::string body(8u << 20, 'b');
  EXPECT_EQ(PLT_SockSend(client, body.data(), body.size(), 20000), 0);
  std::string got;
  char buf[4096];
  std::size_t n = 0;
  std::int32_t e = 0;
  while ((e = PLT_SockRecv(client, buf, sizeof buf, 5000, n)) == 0 && n > 0) got.append(buf, n);
  EXPECT_EQ(e, 0);  // the end of the stream, no reset
  EXPECT_EQ(got, "answer");
  PLT_SockClose(client);
  client = PLT_kNoSocket;
  EXPECT_LT(close.Took(), 4500);  // ended by the client's close, not by the 5 s of silence
}

// Each bound ends the wait: the client's silence, the whole time while it
// trickles, the bytes while it floods, and the close of every connection at
// the end of the process. Without its bound each case waits a minute.
TEST_F(Pair, ALingeringCloseEndsAtItsBounds) {
  const std::function<void(PLT_Socket, const std::atomic<bool>&)> silent = [](PLT_Socket, const std::atomic<bool>&) {};
  const auto trickles = [](PLT_Socket s, const std::atomic<bool>& stop) {
    for (int i = 0; i < 600 && !stop; ++i) {
      PLT_SockSend(s, "x", 1, 100);
      PLT_SleepMs(100);
    }
  };
  const auto floods = [](PLT_Socket s, const std::atomic<bool>& stop) {
    const std::string piece(65536, 'f');
    for (std::uint64_t end = PLT_TickMs() + 60000; !stop && PLT_TickMs() < end;)
      PLT_SockSend(s, piece.data(), piece.size(), 100);
  };
  const struct {
    const char* name;
    SRV_ConnLinger bounds;
    std::function<void(PLT_Socket, const std::atomic<bool>&)> feed;
    bool close_all;
    std::int64_t least_ms, most_ms;
  } cases[] = {
      {"silent", {1u << 20, 400, 60000}, silent, false, 350, 3000},
      {"trickling", {1u << 20, 60000, 800}, trickles, false, 750, 3000},
      {"flooding", {1u << 20, 60000, 60000}, floods, false, 0, 3000},
      {"closed with every connection", {1u << 20, 60000, 60000}, silent, true, 0, 3000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::atomic<bool> stop{false};
    std::thread feeder([&] { c.feed(client, stop); });
    SRV_ConnLingerOnClose(conn, c.bounds);
    TimedClose close(conn);
    if (c.close_all) {
      PLT_SleepMs(300);
      SRV_ConnCloseAll();
    }
    const std::int64_t took = close.Took();
    EXPECT_GE(took, c.least_ms);
    EXPECT_LT(took, c.most_ms);
    stop = true;
    feeder.join();
    EXPECT_FALSE(SRV_ConnIsOpen(conn));
    TearDown();
    SetUp();
  }
}
