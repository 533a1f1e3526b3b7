// Start-up and clean-up of the library, the thread's last socket error,
// closing a socket and the select-shaped readiness wait.
#include <atomic>
#include <limits>
#include <mutex>
#include <vector>

#include "foundation/log_line.h"
#include "net/net_internal.h"
#include "platform/event_loop.h"
#include "server/core/entry_paths.h"

namespace {

// NW_Initialize and NW_Cleanup exclude each other; the release path takes
// the library lock inside. Locks and flags live for the whole process, so a
// start after a final clean-up finds them in place.
std::mutex g_start_mu;
// Taken only inside g_start_mu, by a non-forced clean-up, so any code that holds it must not then
// take g_start_mu, or the two lock orders could deadlock.
std::mutex g_library_lock;
// Serialises NW_CloseSocket, so one closer's buffer removal and id close finish before another
// closer starts.
std::mutex g_close_mu;
// Set by the first NW_Initialize and cleared only by a forced clean-up, so the buffer system is
// set up once and torn down once, whatever the socket start did.
bool g_resources = false;
// Successful starts minus non-forced clean-ups; never goes below zero.
std::int32_t g_references = 0;
// Atomic so NW_CheckInit can read it without g_start_mu; a non-forced clean-up down to zero leaves
// it true.
std::atomic<bool> g_initialised{false};
// Read and reset by the next start attempt, so a code set here fails exactly one start.
std::atomic<std::int32_t> g_fail_next_startup{0};

// Per thread, so one thread's error never overwrites what another thread reads back.
thread_local std::int32_t t_last_error = 0;

// WSAStartup's stand-in: POSIX sockets need no start, so only the seam can
// make it fail.
std::int32_t start_sockets() { return g_fail_next_startup.exchange(0); }

}  // namespace

void NW_Internal_SetThreadError(std::int32_t code) { t_last_error = code; }

void NW_Internal_FailNextStartup(std::int32_t code) { g_fail_next_startup = code; }

// Read under g_start_mu, so the count is never seen halfway through a concurrent start or
// clean-up.
std::int32_t NW_Internal_ReferenceCount() {
  std::lock_guard<std::mutex> lk(g_start_mu);
  return g_references;
}

// Returns 1 on success, 0 when the socket start fails; e.g. two calls leave the count at 2, with
// start_sockets run only by the first.
std::int32_t NW_Initialize() {
  std::lock_guard<std::mutex> lk(g_start_mu);
  if (!g_resources) {
    NW_Initialize_BufferSystem();
    g_resources = true;
  }
  if (g_references > 0) {
    ++g_references;
    return 1;
  }
  // A failed start leaves the buffer system up and the count at 0, so the next call retries only
  // the socket start.
  if (std::int32_t code = start_sockets()) {
    MCP_LogLine(1) << "NW_Initialize: WSAStartup failed, WSAError " << MCP_SignBlank{code};
    return 0;
  }
  g_references = 1;
  g_initialised = true;
  return 1;
}

// Only auto_start 1 starts the library; any other value just logs and returns 0 when not yet
// initialised.
std::int32_t NW_CheckInit(std::int32_t auto_start) {
  if (g_initialised) return 1;
  if (auto_start == 1) {
    if (NW_Initialize() == 0) {
      MCP_Log(1, "NW_CheckInit: Auto-initialization failed.");
      return 0;
    }
    return 1;
  }
  MCP_Log(1, "NW_CheckInit: Library not initialized. Call NW_Initialize first.");
  return 0;
}

// force 1 tears everything down whatever the count; any other value only lowers the count, e.g.
// two starts then two clean-ups leave the buffer system live and g_initialised true.
void NW_Cleanup(std::int32_t force) {
  std::lock_guard<std::mutex> lk(g_start_mu);
  if (!g_resources) return;
  if (force == 1) {
    g_references = 0;
    NW_Cleanup_BufferSystem();
    g_resources = false;
    g_initialised = false;
    return;
  }
  std::lock_guard<std::mutex> lib(g_library_lock);
  if (g_references > 0) --g_references;
}

// The buffer goes before the id is closed; 0 and the invalid id are ignored without setting an
// error.
void NW_CloseSocket(NW_Socket s) {
  if (s == 0 || s == NW_kInvalidSocket) return;
  std::lock_guard<std::mutex> lk(g_close_mu);
  NW_DestroySocketBuffer(s);
  if (std::int32_t code = NW_Internal_Close(s))
    MCP_LogLine(1) << "NW_CloseSocket: closesocket failed for handle " << MCP_SignBlank{s} << ", WSAError "
                   << MCP_SignBlank{code};
}

std::int32_t NW_GetLastError() { return t_last_error; }

// Copies the platform's current error into the thread's own copy, which NW_GetLastError reads
// later.
std::int32_t NW_CaptureLastError() {
  t_last_error = PLT_NetLastError();
  return t_last_error;
}

// Sets both copies so NW_GetLastError and the platform report the same code.
void NW_SetLastError(std::int32_t code) {
  PLT_NetSetLastError(code);
  t_last_error = code;
}

void NW_ClearLastError() { t_last_error = 0; }

void NW_SetHexDump(std::int32_t on) { MCP_SetHexDumpLogging(on != 0 ? 1 : 0); }

// Past NW_kSetSize an id is dropped silently; duplicates are not checked.
void NW_FdSetAdd(NW_FdSet& set, NW_Socket s) {
  if (set.fd_count < NW_kSetSize) set.fd_array[set.fd_count++] = s;
}

bool NW_FdIsSet(const NW_FdSet& set, NW_Socket s) {
  for (std::uint32_t i = 0; i < set.fd_count && i < NW_kSetSize; ++i)
    if (set.fd_array[i] == s) return true;
  return false;
}

// The first argument is ignored; the references in refs keep every descriptor open until the poll
// returns, and any non-socket entry fails the whole call with the sets left as they were.
std::int32_t NW_Select(std::int32_t, NW_FdSet* read, NW_FdSet* write, NW_FdSet* except, const NW_TimeVal* timeout) {
  if (!NW_CheckInit(1)) return -1;
  NW_FdSet* sets[3] = {read, write, except};
  const std::uint8_t wants[3] = {PLT_kNetRead, PLT_kNetWrite, PLT_kNetExcept};
  std::vector<NetRef> refs;
  std::vector<PLT_NetPollItem> items;
  std::vector<std::pair<int, std::uint32_t>> where;  // set and index of each item
  for (int k = 0; k < 3; ++k) {
    if (!sets[k]) continue;
    for (std::uint32_t i = 0; i < sets[k]->fd_count && i < NW_kSetSize; ++i) {
      NetRef r = NW_Internal_Acquire(sets[k]->fd_array[i]);
      if (!r) return -1;  // not a socket: 10038
      items.push_back({r->fd, wants[k], 0});
      where.emplace_back(k, i);
      refs.push_back(std::move(r));
    }
  }
  if (items.empty()) {
    PLT_NetSetLastError(PLT_kWsaInvalid);
    return -1;
  }
  std::int64_t ms = -1;
  if (timeout) {
    // E.g. 2 s and 500000 us give 2500 ms, 999 us adds nothing; a negative total polls once
    // without waiting, and no timeout leaves -1.
    ms = static_cast<std::int64_t>(timeout->tv_sec) * 1000 + timeout->tv_usec / 1000;
    if (ms < 0) ms = 0;
  }
  std::int32_t ready = 0;
  if (PLT_NetPoll(items, ms, ready) != 0) return -1;
  // Only after a successful poll is each given set rewritten to hold just the ids whose item
  // reported an event, in their original order.
  NW_FdSet kept[3];
  for (std::size_t j = 0; j < items.size(); ++j)
    if (items[j].got) NW_FdSetAdd(kept[where[j].first], sets[where[j].first]->fd_array[where[j].second]);
  for (int k = 0; k < 3; ++k)
    if (sets[k]) *sets[k] = kept[k];
  return ready;
}

NetDeadline NW_Internal_Deadline(std::int64_t seconds) {
  // E.g. seconds 5 gives now plus 5000 ms with the flag true; seconds 0 gives now with the flag
  // false.
  return NetDeadline{static_cast<std::int64_t>(PLT_TickMs()) + seconds * 1000, seconds >= 1};
}

std::int32_t NW_Internal_Wait(const NetSocket& s, std::uint8_t want, std::int64_t ms) {
  PLT_NetPollItem item{s.fd, want, 0};
  std::int32_t ready = 0;
  // -1 when the poll fails, else the event bits got for this one descriptor.
  if (PLT_NetPoll({&item, 1}, ms, ready) != 0) return -1;
  return item.got;
}

void NW_Internal_Rearm(const NetSocket& s, std::int32_t event) {
  // Only a socket watched by a window (non-zero) is rearmed; otherwise nothing happens.
  if (std::uint32_t w = s.watch_window.load(std::memory_order_relaxed))
    PLT_RearmWindowSocket(w, s.fd, static_cast<std::uint32_t>(event));
}
