// The memory-or-file stream steps: a caller combines them to receive into
// an open file or into a text held in memory. Like the whole-file receive,
// the loop asks only for what is due and waits in poll, never spinning.
#include <algorithm>

#include "foundation/log_line.h"
#include "foundation/text_ascii.h"
#include "json/encoding.h"
#include "net/net_files.h"
#include "net/net_internal.h"

namespace {

// A timeout of 0 means this many seconds.
constexpr std::int32_t kDefaultSeconds = 30;
// 1 GiB: a memory target is filled in advance to the expected size, so larger sizes are refused.
constexpr std::int64_t kMaxMemoryTarget = 1073741824;
// The most the loop asks for in one receive.
constexpr std::int32_t kLoopChunk = 65536;

// Logs a level-1 line and keeps it as the error text.
void report(std::string& error, std::string text) {
  MCP_Log(1, text);
  error = std::move(text);
}

}  // namespace

// Returns 0 without setting deadline for socket 0, a negative timeout or a target of only blanks;
// an empty target means memory, and timeout 0 gives now plus 30000 ms.
std::int32_t NW_RecvStream_ValidateInputs(NW_Socket s, std::string_view target, std::int64_t, std::int32_t timeout,
                                          std::uint64_t& deadline, std::string&) {
  if (s == 0 || timeout < 0) return 0;
  if (!target.empty() && TextTrimBlanks(target).empty()) return 0;
  const std::int32_t seconds = timeout == 0 ? kDefaultSeconds : timeout;
  deadline = PLT_TickMs() + static_cast<std::uint64_t>(seconds) * 1000;
  return 1;
}

// Returns 0 for a memory target and a file number for a file target, which is why the loop treats
// file 0 as memory; -1 on failure with error set.
std::int64_t NW_RecvStream_OpenTarget(std::string& target, std::int64_t expected, std::string& error) {
  if (target.empty()) {
    if (expected > kMaxMemoryTarget) {
      error = "NW_RecvStream_OpenTarget: Expected size exceeds the memory target limit";
      return -1;
    }
    // Filling in advance lets StoreChunk write in place; CloseTarget cuts off what never arrived.
    if (expected > 0) target.assign(static_cast<std::size_t>(expected), ' ');
    return 0;
  }
  PLT_File f;
  if (std::uint32_t err = f.Open(INT_AnsiToWstr(target), PLT_kOpenWrite | PLT_kOpenCreate | PLT_kOpenTruncate)) {
    error = "NW_RecvStream_OpenTarget: Failed to open file, Error " + X_SignBlankText(err);
    return -1;
  }
  const std::int64_t number = NW_Internal_FileAdd(std::move(f));
  if (number < 0) error = "NW_RecvStream_OpenTarget: Too many open files";
  return number;
}

// Whole seconds left, truncated: 2999 ms left gives 2; a deadline already past is reported and
// gives 0.
std::int32_t NW_RecvStream_CalculateTimeout(std::uint64_t deadline, std::string& error) {
  std::int64_t ms = static_cast<std::int64_t>(deadline) - static_cast<std::int64_t>(PLT_TickMs());
  if (ms < 0) {
    report(error, "NW_RecvStream_CalculateTimeout: Timeout exceeded, master deadline " +
                      X_SignBlankText(static_cast<std::int64_t>(deadline)));
    ms = 0;
  }
  return static_cast<std::int32_t>(ms / 1000);
}

// The buffer is sized to size before the receive and cut to n after it; on 0 or -2 it keeps the
// full size and holds nothing received.
std::int32_t NW_RecvStream_ReceiveChunk(NW_Socket s, std::string& buffer, std::int32_t size, std::int32_t timeout,
                                        std::string& error) {
  if (s == 0 || s == NW_kInvalidSocket) {
    report(error, "NW_RecvStream_ReceiveChunk: Invalid socket handle " + X_SignBlankText(s));
    return -1;
  }
  if (size <= 0) {
    report(error, "NW_RecvStream_ReceiveChunk: Invalid buffer size " + X_SignBlankText(size));
    return -1;
  }
  if (timeout < 0) {
    report(error, "NW_RecvStream_ReceiveChunk: Negative timeout " + X_SignBlankText(timeout));
    return -1;
  }
  buffer.resize(static_cast<std::size_t>(size));
  const std::int32_t n = NW_RecvAsync(s, buffer.data(), size, timeout, 0);
  if (n > 0) buffer.resize(static_cast<std::size_t>(n));
  // -2 is passed back without an error; the loop answers it by waiting for readable data.
  if (n >= 0 || n == -2) return n;
  report(error, "NW_RecvStream_ReceiveChunk: Receive error, WSAError " + X_SignBlankText(NW_CaptureLastError()));
  return -1;
}

// File: writes at the current position and advances it. Memory: writes at offset received and
// grows past the filled size. A failure returns 0 with received unchanged.
std::int32_t NW_RecvStream_StoreChunk(std::int32_t to_file, std::int64_t file, std::string& memory,
                                      std::int64_t& received, std::string_view chunk) {
  if (to_file) {
    std::shared_ptr<NetFile> f = NW_Internal_File(file);
    if (!f || f->file.Write(chunk.data(), chunk.size()) != 0) return 0;
    f->position += chunk.size();
  } else {
    const auto at = static_cast<std::size_t>(received);
    if (memory.size() < at + chunk.size()) memory.resize(at + chunk.size());
    memory.replace(at, chunk.size(), chunk);
  }
  received += static_cast<std::int64_t>(chunk.size());
  return 1;
}

// A file target is closed; a memory target is cut to received, e.g. filled to 1000 with 600
// received leaves 600.
std::int32_t NW_RecvStream_CloseTarget(std::int64_t file, std::string& memory, std::int64_t received, std::string&) {
  if (file > 0)
    NW_FileClose(file);
  else if (static_cast<std::int64_t>(memory.size()) > received)
    memory.resize(static_cast<std::size_t>(received < 0 ? 0 : received));
  return 1;
}

// Returns the bytes received; -1 only when an error or time-out came before any byte. The
// reference keeps the descriptor valid for the waits.
std::int64_t NW_RecvStream_ProcessLoop(NW_Socket s, std::int64_t file, std::string& memory, std::int64_t expected,
                                       std::int64_t& received, std::uint64_t deadline, std::string& error) {
  std::int64_t result = -1;
  NetRef r = NW_Internal_Acquire(s);
  const NetDeadline until{static_cast<std::int64_t>(deadline)};
  std::string buffer;
  for (;;) {
    // Cleared each round, so error holds only the cause of the final return.
    error.clear();
    // The loop runs to the deadline's millisecond, not to its last whole second.
    if (until.Exceeded()) {
      report(error, "NW_RecvStream_ProcessLoop: Master timeout expired after receiving " + X_SignBlankText(received) +
                        " bytes.");
      return received > 0 ? received : result;
    }
    const std::int32_t seconds = NW_RecvStream_CalculateTimeout(deadline, error);
    std::int32_t want = kLoopChunk;
    // E.g. expected 100000 with 65536 received asks for 34464, so no byte past the expected end is
    // read.
    if (expected > 0) want = static_cast<std::int32_t>(std::min<std::int64_t>(want, expected - received));
    const std::int32_t n = NW_RecvStream_ReceiveChunk(s, buffer, want, seconds, error);
    if (n > 0) {
      if (!NW_RecvStream_StoreChunk(file != 0, file, memory, received, buffer)) {
        report(error, "NW_RecvStream_ProcessLoop: Failed to store chunk after receiving " + X_SignBlankText(received) +
                          " bytes.");
        return received > 0 ? received : result;
      }
      // With expected 0 the loop runs until the peer closes, a receive fails or the deadline
      // passes.
      if (expected > 0 && received >= expected) return received;
    } else if (n == 0) {
      return received;
    } else if (n == -2) {
      // The wait is bounded by what remains of the deadline; after it the loop receives again.
      if (r) NW_Internal_Wait(*r, PLT_kNetRead, until.WaitMs());
    } else {
      return received > 0 ? received : result;
    }
  }
}
