#include "server/http/connection.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "platform/clock.h"

namespace {

struct Conn {
  std::mutex rmu;  // the reader and its buffer
  std::mutex wmu;  // one writer at a time, so frames never interleave
  std::mutex omu;  // origin
  PLT_Socket sock = PLT_kNoSocket;
  std::int64_t timeout_ms = SRV_kConnTimeoutMs;
  std::atomic<std::uint64_t> deadline{0};  // tick count; 0 = none
  std::string buf;  // received, not yet taken
  std::size_t pos = 0;
  std::atomic<std::int32_t> last_error{0};
  std::string origin;
  std::atomic<bool> closed{false};
  std::atomic<bool> lingers{false};
  SRV_ConnLinger linger{};  // set before `lingers`
};

std::mutex g_mu;
std::unordered_map<SRV_Conn, std::shared_ptr<Conn>>& table() {
  // Never destroyed: detached client threads may still close connections
  // while the process exits.
  static auto* t = new std::unordered_map<SRV_Conn, std::shared_ptr<Conn>>;
  return *t;
}
SRV_Conn g_next = 1;

// The connection this thread looked up last: a client thread asks for its
// own connection a score of times per request, and the table's lock is
// shared by every connection. A closed one is never taken from here.
thread_local SRV_Conn t_last_id = 0;
thread_local std::shared_ptr<Conn> t_last;

std::shared_ptr<Conn> find(SRV_Conn c) {
  if (c == t_last_id && t_last && !t_last->closed.load(std::memory_order_acquire)) return t_last;
  std::shared_ptr<Conn> k;
  {
    std::lock_guard<std::mutex> lk(g_mu);
    auto it = table().find(c);
    if (it == table().end()) return nullptr;
    k = it->second;
  }
  t_last_id = c;
  t_last = k;
  return k;
}

}  // namespace

std::int32_t SRV_ConnErrorFromSocket(std::int32_t wsa) {
  if (wsa == 0) return 0;
  if (wsa == PLT_kWsaTimedOut) return SRV_kConnTimeout;
  if (wsa == PLT_kWsaInProgress) return SRV_kConnInProgress;
  if (wsa == PLT_kWsaNotSocket) return SRV_kConnNotNetwork;
  if (wsa == PLT_kWsaConnReset || wsa == PLT_kWsaConnAborted || wsa == PLT_kWsaNotConn) return SRV_kConnNoConnection;
  return SRV_kConnSocketFailure;
}

namespace {

constexpr std::size_t kChunk = 16384;

// One receive of up to n bytes into dst, waiting no longer than the time-out
// or the deadline of what is being read.
std::int32_t receive(Conn& k, char* dst, std::size_t n, std::int64_t timeout_ms, std::size_t& got) {
  got = 0;
  if (k.closed) return SRV_kConnNoConnection;
  if (std::uint64_t deadline = k.deadline.load()) {
    std::uint64_t now = PLT_TickMs();
    if (now >= deadline) {
      k.last_error = SRV_kConnTimeout;
      return SRV_kConnTimeout;
    }
    timeout_ms = std::min<std::int64_t>(timeout_ms, static_cast<std::int64_t>(deadline - now));
  }
  if (std::int32_t wsa = PLT_SockRecv(k.sock, dst, n, timeout_ms, got)) {
    k.last_error = SRV_ConnErrorFromSocket(wsa);
    return k.last_error;
  }
  return 0;
}

// Refills the buffer with one receive. 0 with nothing added = closed.
std::int32_t fill(Conn& k, std::int64_t timeout_ms, bool& closed) {
  closed = false;
  if (k.pos == k.buf.size()) {
    k.buf.clear();
    k.pos = 0;
  }
  // Received on the stack and appended: growing the buffer by a whole chunk
  // first would clear 16 KiB for every receive, most of them short.
  char chunk[kChunk];
  std::size_t got = 0;
  const std::int32_t e = receive(k, chunk, kChunk, timeout_ms, got);
  k.buf.append(chunk, got);
  if (e != 0) return e;
  if (got == 0) closed = true;
  return 0;
}

}  // namespace

SRV_Conn SRV_ConnAdopt(PLT_Socket s, std::int64_t timeout_ms) {
  auto k = std::make_shared<Conn>();
  k->sock = s;
  k->timeout_ms = timeout_ms;
  std::lock_guard<std::mutex> lk(g_mu);
  for (int tries = 0; tries < 1000; ++tries) {
    SRV_Conn c = g_next;
    g_next = g_next == 0x7fffffff ? 1 : g_next + 1;
    if (table().emplace(c, k).second) return c;
  }
  PLT_SockClose(s);
  return 0;
}

std::int32_t SRV_ConnRecv(SRV_Conn c, std::size_t n, std::string& out, std::int64_t timeout_ms) {
  out.clear();
  auto k = find(c);
  if (!k) return SRV_kConnNoConnection;
  std::lock_guard<std::mutex> lk(k->rmu);
  if (n == 0) return 0;
  if (k->pos == k->buf.size()) {
    bool closed;
    if (std::int32_t e = fill(*k, timeout_ms >= 0 ? timeout_ms : k->timeout_ms, closed)) return e;
    if (closed) return 0;
  }
  std::size_t take = std::min(n, k->buf.size() - k->pos);
  out.assign(k->buf, k->pos, take);
  k->pos += take;
  return 0;
}

std::int32_t SRV_ConnRecvInto(SRV_Conn c, char* dst, std::size_t n, std::size_t* got) {
  *got = 0;
  auto k = find(c);
  if (!k) return SRV_kConnNoConnection;
  std::lock_guard<std::mutex> lk(k->rmu);
  if (n == 0) return 0;
  if (k->pos < k->buf.size()) {
    *got = std::min(n, k->buf.size() - k->pos);
    std::memcpy(dst, k->buf.data() + k->pos, *got);
    k->pos += *got;
    return 0;
  }
  return receive(*k, dst, n, k->timeout_ms, *got);
}

void SRV_ConnSetDeadline(SRV_Conn c, std::uint64_t tick_ms) {
  if (auto k = find(c)) k->deadline = tick_ms;
}

bool SRV_ConnDeadlinePassed(SRV_Conn c) {
  auto k = find(c);
  if (!k) return false;
  std::uint64_t deadline = k->deadline.load();
  return deadline != 0 && PLT_TickMs() >= deadline;
}

void SRV_ConnUnread(SRV_Conn c, std::string_view data) {
  auto k = find(c);
  if (!k || data.empty()) return;
  std::lock_guard<std::mutex> lk(k->rmu);
  // Most often the bytes just taken go back: the position steps back over
  // them, without a copy.
  if (k->pos >= data.size() && std::string_view(k->buf).substr(k->pos - data.size(), data.size()) == data) {
    k->pos -= data.size();
    return;
  }
  k->buf = std::string(data) + k->buf.substr(k->pos);
  k->pos = 0;
}

std::int32_t SRV_ConnRecvLine(SRV_Conn c, std::string& line) {
  line.clear();
  auto k = find(c);
  if (!k) return SRV_kConnNoConnection;
  std::lock_guard<std::mutex> lk(k->rmu);
  constexpr std::size_t kMaxLine = 65536;
  std::size_t taken = 0;
  for (;;) {
    while (k->pos < k->buf.size()) {
      char ch = k->buf[k->pos++];
      if (ch == '\n') return 0;
      if (ch != '\r') line += ch;
      if (++taken >= kMaxLine) return 0;
    }
    bool closed;
    std::int32_t e = fill(*k, k->timeout_ms, closed);
    if (e == SRV_kConnTimeout && taken > 0) return 0;
    if (e) return e;
    if (closed) return 0;
  }
}

std::int32_t SRV_ConnSend(SRV_Conn c, std::string_view data) {
  std::size_t sent = 0;
  return SRV_ConnSendParts(c, {&data, 1}, sent);
}

std::int32_t SRV_ConnSendParts(SRV_Conn c, std::span<const std::string_view> parts, std::size_t& sent) {
  sent = 0;
  auto k = find(c);
  if (!k) return SRV_kConnNoConnection;
  std::lock_guard<std::mutex> lk(k->wmu);
  if (k->closed) return SRV_kConnNoConnection;
  if (std::int32_t wsa = PLT_SockSendParts(k->sock, parts, k->timeout_ms, sent)) {
    k->last_error = SRV_ConnErrorFromSocket(wsa);
    return k->last_error;
  }
  return 0;
}

namespace {

// Ends the sending side, then drops what the client still sends, within the
// connection's linger bounds. The connection stays in the table meanwhile,
// so a close from another thread (the end of the process) ends the wait.
void linger(Conn& k) {
  std::scoped_lock lk(k.rmu, k.wmu);
  if (k.closed) return;
  PLT_SockShutdownSend(k.sock);
  const SRV_ConnLinger& b = k.linger;
  const std::uint64_t end = PLT_TickMs() + static_cast<std::uint64_t>(std::max<std::int64_t>(b.total_ms, 0));
  char chunk[kChunk];
  for (std::size_t dropped = 0; dropped < b.max_bytes && !k.closed;) {
    const std::uint64_t now = PLT_TickMs();
    if (now >= end) return;
    const std::int64_t wait = std::min(b.silence_ms, static_cast<std::int64_t>(end - now));
    std::size_t got = 0;
    if (PLT_SockRecv(k.sock, chunk, std::min(sizeof chunk, b.max_bytes - dropped), wait, got) != 0 || got == 0)
      return;
    dropped += got;
  }
}

std::int32_t close_conn(SRV_Conn c, bool may_linger) {
  if (may_linger)
    if (auto k = find(c); k && k->lingers.load(std::memory_order_acquire)) linger(*k);
  std::shared_ptr<Conn> k;
  {
    std::lock_guard<std::mutex> lk(g_mu);
    auto it = table().find(c);
    if (it == table().end()) return SRV_kConnNoConnection;
    k = it->second;
    table().erase(it);
  }
  // Wakes a reader blocked on another thread before the socket goes away.
  k->closed = true;
  if (t_last_id == c) t_last.reset();  // its buffer is not kept for the thread's next connection
  PLT_SockShutdown(k->sock);
  std::scoped_lock lk(k->rmu, k->wmu);
  PLT_SockClose(k->sock);
  k->sock = PLT_kNoSocket;
  return 0;
}

}  // namespace

std::int32_t SRV_ConnClose(SRV_Conn c) { return close_conn(c, true); }

void SRV_ConnLingerOnClose(SRV_Conn c, const SRV_ConnLinger& bounds) {
  auto k = find(c);
  if (!k) return;
  std::lock_guard<std::mutex> lk(k->rmu);
  k->linger = bounds;
  k->lingers.store(true, std::memory_order_release);
}

bool SRV_ConnIsOpen(SRV_Conn c) { return find(c) != nullptr; }

void SRV_ConnCloseAll() {
  std::vector<SRV_Conn> open;
  {
    std::lock_guard<std::mutex> lk(g_mu);
    for (const auto& [c, k] : table()) open.push_back(c);
  }
  for (SRV_Conn c : open) close_conn(c, false);
}

std::int32_t SRV_ConnLastError(SRV_Conn c) {
  auto k = find(c);
  if (!k) return SRV_kConnNoConnection;
  return k->last_error;
}

void SRV_ConnSetOrigin(SRV_Conn c, std::string origin) {
  if (auto k = find(c)) {
    std::lock_guard<std::mutex> lk(k->omu);
    k->origin = std::move(origin);
  }
}

std::string SRV_ConnOrigin(SRV_Conn c) {
  auto k = find(c);
  if (!k) return {};
  std::lock_guard<std::mutex> lk(k->omu);
  return k->origin;
}
