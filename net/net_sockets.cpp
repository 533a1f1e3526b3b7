// Socket handles: registry ids, each owning its descriptor and pushback
// buffer. A call holds a counted reference for as long as it uses the
// descriptor, so closing an id never lets another call reach a descriptor
// number that the system has handed out again.
#include <mutex>
#include <unordered_set>

#include "net/net_internal.h"
#include "platform/event_loop.h"
#include "platform/handles.h"

namespace {

constexpr std::uint32_t kSocketMagic = 0x4E57534B;  // "NWSK"

// Ids and the references taken through them; the live sockets, so that the
// buffer system can reach every buffer.
std::mutex g_registry_mu;
std::unordered_set<NetSocket*> g_live;

void unref(NetSocket* s) {
  if (s->refs.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
  // The event loop polls descriptors: it lets go of this one before the
  // number can be reused.
  if (std::uint32_t w = s->watch_window.exchange(0)) PLT_UnwatchWindowSocket(w, s->fd);
  PLT_NetClose(s->fd);
  delete s;
}

}  // namespace

void NetRef::Reset() {
  if (s_) unref(s_);
  s_ = nullptr;
}

NetRef NW_Internal_Acquire(NW_Socket id) {
  if (id != 0 && id != NW_kInvalidSocket) {
    std::lock_guard<std::mutex> lk(g_registry_mu);
    if (NetSocket* s = PLT_HandleGetT<NetSocket>(id, kSocketMagic)) {
      s->refs.fetch_add(1, std::memory_order_relaxed);
      return NetRef(s);
    }
  }
  PLT_NetSetLastError(PLT_kWsaNotSock);
  return NetRef();
}

NW_Socket NW_Internal_Adopt(PLT_NetFd fd) {
  auto* s = new NetSocket;
  s->fd = fd;
  std::unique_lock<std::mutex> lk(g_registry_mu);
  PLT_Handle id = PLT_HandleAddT(kSocketMagic, s);
  // 0xFFFFFFFF means no socket to every caller: such an id is passed over.
  if (id == NW_kInvalidSocket) {
    PLT_Handle next = PLT_HandleAddT(kSocketMagic, s);
    PLT_HandleDropT<NetSocket>(id, kSocketMagic);
    id = next;
  }
  if (id == 0) {
    lk.unlock();
    PLT_NetClose(fd);
    delete s;
    PLT_NetSetLastError(10024);
    return NW_kInvalidSocket;
  }
  s->id = id;
  g_live.insert(s);
  return id;
}

std::int32_t NW_Internal_Close(NW_Socket id) {
  NetSocket* s = nullptr;
  {
    std::lock_guard<std::mutex> lk(g_registry_mu);
    if (id != 0 && id != NW_kInvalidSocket) s = PLT_HandleDropT<NetSocket>(id, kSocketMagic);
    if (s) g_live.erase(s);
  }
  if (!s) {
    PLT_NetSetLastError(PLT_kWsaNotSock);
    return PLT_kWsaNotSock;
  }
  // A call still inside (a wait on another thread) is woken by ending the
  // traffic; it returns, lets go, and the descriptor closes after it.
  if (s->refs.load(std::memory_order_acquire) > 1) PLT_NetInterrupt(s->fd);
  if (std::uint32_t w = s->watch_window.exchange(0)) PLT_UnwatchWindowSocket(w, s->fd);
  unref(s);
  return 0;
}

NW_Socket NW_Internal_Discard(NW_Socket s) {
  NW_Internal_Close(s);
  return NW_kInvalidSocket;
}

void NW_Internal_ForEachBuffer(const std::function<void(NetBuffer&)>& fn) {
  std::lock_guard<std::mutex> lk(g_registry_mu);
  for (NetSocket* s : g_live) {
    std::lock_guard<std::mutex> bl(s->mu);
    fn(s->buf);
  }
}
