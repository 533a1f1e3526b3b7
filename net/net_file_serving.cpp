// File serving: a file from the served root answered under the file
// header block, with the short error responses before anything else went
// out. A file never goes out past the length its head announced, so a file
// that grows while it is served cannot run into the next response of a
// kept-alive connection.
#include <algorithm>

#include "foundation/log_line.h"
#include "foundation/number_text.h"
#include "foundation/text_ascii.h"
#include "json/json.h"
#include "net/net_files.h"
#include "net/net_protocols_internal.h"
#include "server/util/text_util.h"
#include "server/util/utl_paths.h"

namespace {

constexpr std::int32_t kServeChunk = 32768;
constexpr std::int32_t kSimpleChunk = 1048576;
constexpr std::string_view kDefaultMime = "application/octet-stream";

// A short plain answer before anything else went out.
void answer(NW_Socket s, std::int32_t status, std::string_view reason, std::string_view text, std::int32_t timeout) {
  NW_SendHttpResponse(s, status, reason, {}, text, timeout, 0);
}

// The file number's file, closed when this goes out of scope.
struct OpenFile {
  std::int64_t number = -1;
  ~OpenFile() { NW_FileClose(number); }
};

// The head and the first piece of the body are separate sends: held back
// until the head is acknowledged, a short body would wait out the peer's
// delayed acknowledgement on every response. Set once per socket.
void send_at_once(NW_Socket s) {
  if (NetRef r = NW_Internal_Acquire(s))
    if (!r->no_delay.exchange(true, std::memory_order_relaxed)) PLT_NetSetOpt(r->fd, PLT_NetOpt::NoDelay, 1);
}

// Up to n bytes of the file appended to `out`: the count, 0 when none
// could be read.
std::int64_t read_after(std::int64_t number, std::string& out, std::int64_t n) {
  const std::size_t at = out.size();
  const std::shared_ptr<NetFile> f = NW_Internal_File(number);
  try {
    if (f && NW_Internal_FileReadAppend(*f, out, static_cast<std::size_t>(n)) == 0)
      return static_cast<std::int64_t>(out.size() - at);
  } catch (const std::bad_alloc&) {
  }
  out.resize(at);
  return 0;
}

}  // namespace

std::int32_t INT_ServeFile_CheckPath(NW_Socket s, std::u16string_view path, std::int32_t timeout,
                                     std::u16string& full) {
  full.clear();
  // ".." is refused as given, before folding could hide it. Only a blank
  // path has no full form, and the blank test asks no current folder.
  if (path.find(u"..") != std::u16string_view::npos || TextTrimBlanks(path).empty()) {
    answer(s, 400, "Bad Request", "Invalid file path.", timeout);
    return 0;
  }
  full = INT_ServedRoot_Resolve(path);
  if (full.empty()) {
    answer(s, 403, "Forbidden", "Access denied.", timeout);
    return 0;
  }
  return 1;
}

std::int64_t INT_ServeFile_Open(NW_Socket s, std::u16string_view full, std::int32_t timeout, std::int64_t& size) {
  std::int64_t file = -1;
  std::uint32_t err = 0;
  switch (INT_ServedRoot_Open(full, file, size, err)) {
    case PLT_Beneath::Opened:
      return file;
    case PLT_Beneath::Outside:  // a link inside the root that points out
      answer(s, 403, "Forbidden", "Access denied.", timeout);
      break;
    case PLT_Beneath::NotAFile:
    case PLT_Beneath::Missing:
      answer(s, 404, "Not Found", "File not found.", timeout);
      break;
    case PLT_Beneath::Failed:
      answer(s, 500, "Internal Server Error", "Could not open file.", timeout);
      break;
  }
  return -1;
}

std::int32_t NW_Internal_SendHttpHeaders(NW_Socket s, std::string_view block, std::int32_t timeout,
                                         std::int64_t deadline) {
  constexpr const char* kName = "NW_Internal_SendHttpHeaders";
  if (s == 0) return W_JSON_SetError(kName, "Invalid socket handle", 1), 0;
  if (block.empty()) return W_JSON_SetError(kName, "Empty header string", 1), 0;
  if (timeout < 0) return W_JSON_SetError(kName, "Negative timeout: " + X_SignBlankText(timeout), 1), 0;
  if (deadline <= 0) return W_JSON_SetError(kName, "Invalid master timeout: " + X_SignBlankText(deadline), 1), 0;
  if (NetDeadline{deadline}.Exceeded()) return W_JSON_SetError(kName, "Master timeout exceeded", 7), 0;
  // A send that ran out of time did not send the block either.
  if (NW_Send(s, block, timeout) < 0) return W_JSON_SetError(kName, "Failed to send headers", 7), 0;
  return 1;
}

std::int64_t NW_Internal_StreamFileToSocket(NW_Socket s, std::int64_t file, std::int64_t size, std::int32_t timeout,
                                            std::int32_t chunk, std::int64_t deadline) {
  constexpr const char* kName = "NW_Internal_StreamFileToSocket";
  if (s == 0) return W_JSON_SetError(kName, "Invalid socket handle", 1), 0;
  if (file <= 0) return W_JSON_SetError(kName, "Invalid file handle: " + X_SignBlankText(file), 1), 0;
  if (size < 0) return W_JSON_SetError(kName, "Negative file size: " + X_SignBlankText(size), 1), 0;
  if (timeout < 0) return W_JSON_SetError(kName, "Negative timeout: " + X_SignBlankText(timeout), 1), 0;
  if (chunk <= 0) return W_JSON_SetError(kName, "Invalid chunk size: " + X_SignBlankText(chunk), 1), 0;
  if (deadline <= 0) return W_JSON_SetError(kName, "Invalid master timeout: " + X_SignBlankText(deadline), 1), 0;
  try {
    std::string buffer;
    std::int64_t sent = 0;
    while (sent < size) {
      if (NetDeadline{deadline}.Exceeded()) {
        W_JSON_SetError(kName, "Master timeout exceeded", 7);
        break;
      }
      if (INT_SendFile_ReadChunk(file, buffer, std::min<std::int64_t>(chunk, size - sent)) == 0) break;
      if (NW_Send(s, buffer, timeout) < 0) {
        W_JSON_SetError(kName, "Socket send error", 7);
        break;
      }
      sent += static_cast<std::int64_t>(buffer.size());
    }
    return sent;
  } catch (const std::bad_alloc&) {
    W_JSON_SetError(kName, "Runtime error: " + X_SignBlankText(7), 7);
    return 0;
  }
}

std::int64_t NW_SendFileSimple(NW_Socket s, std::u16string_view path, std::int32_t timeout) {
  const NetDeadline deadline = NW_Internal_Deadline(timeout);
  if (s == 0 || s == NW_kInvalidSocket) {
    MCP_LogLine(1) << "NW_SendFileSimple: Invalid socket handle " << MCP_SignBlank{s};
    return -1;
  }
  if (path.empty()) {
    MCP_Log(1, "NW_SendFileSimple: Empty file path");
    return -1;
  }
  if (timeout < 0) {
    MCP_LogLine(1) << "NW_SendFileSimple: Negative timeout: " << MCP_SignBlank{timeout};
    return -1;
  }
  if (deadline.Exceeded()) {
    MCP_Log(1, "NW_SendFileSimple: Master timeout exceeded before starting");
    return -1;
  }
  const std::u16string full = INT_ServedRoot_Resolve(path);
  OpenFile file;
  std::int64_t size = 0;
  std::uint32_t err = 0;
  const PLT_Beneath found = full.empty() ? PLT_Beneath::Outside : INT_ServedRoot_Open(full, file.number, size, err);
  if (found == PLT_Beneath::Outside) {
    MCP_LogLine(1) << u"NW_SendFileSimple: Path outside served root: " << path;
    return -1;
  }
  if (found != PLT_Beneath::Opened) {
    MCP_LogLine(1) << u"NW_SendFileSimple: Failed to open file: " << path << u", Error " << MCP_SignBlank{err};
    return -1;
  }
  if (size == 0) {
    MCP_LogLine(1) << u"NW_SendFileSimple: Empty file: " << path;
    return -1;
  }
  const std::string block = NW_Internal_BuildFileHeaders(200, "OK", size, kDefaultMime, 1);
  send_at_once(s);
  if (!NW_Internal_SendHttpHeaders(s, block, timeout, deadline.at)) {
    MCP_LogLine(1) << "NW_SendFileSimple: Failed to send headers, WSAError " << MCP_SignBlank{NW_CaptureLastError()};
    return -1;
  }
  const std::int64_t sent = NW_Internal_StreamFileToSocket(s, file.number, size, timeout, kSimpleChunk, deadline.at);
  if (sent != size) {
    MCP_LogLine(1) << "NW_SendFileSimple: Failed to stream file content, WSAError "
                   << MCP_SignBlank{NW_CaptureLastError()};
    return -1;
  }
  return sent;
}

std::int32_t NW_ServeFile(NW_Socket s, std::u16string_view path, std::string_view mime, std::int32_t timeout,
                          std::int32_t keep_alive, std::int32_t chunk) {
  if (chunk <= 0) chunk = kServeChunk;
  const NetDeadline deadline = NW_Internal_Deadline(timeout);
  std::u16string full;
  if (!INT_ServeFile_CheckPath(s, path, timeout, full)) return 0;
  std::int64_t size = 0;
  OpenFile file;
  file.number = INT_ServeFile_Open(s, full, timeout, size);
  if (file.number < 0) return 0;
  if (TextTrimBlanks(mime).empty()) mime = kDefaultMime;
  std::string block = NW_Internal_BuildFileHeaders(200, "OK", size, mime, keep_alive);
  if (block.empty()) {
    answer(s, 500, "Internal Server Error", "Header generation failed.", timeout);
    return 0;
  }
  send_at_once(s);
  // The head goes out with the body's first piece (a small file: all of
  // it), read straight in after the head: one send, one segment for a
  // small file rather than a head segment and a body segment.
  const std::int64_t first = std::min<std::int64_t>(chunk, size);
  const std::int64_t got = first > 0 ? read_after(file.number, block, first) : 0;
  if (!NW_Internal_SendHttpHeaders(s, block, timeout, deadline.at)) return 0;
  if (size == 0) return 1;
  if (got < first) return 0;  // unreadable after its head went out: the answer is cut short
  const std::int64_t rest = size - got;
  return rest == 0 || NW_Internal_StreamFileToSocket(s, file.number, rest, timeout, chunk, deadline.at) == rest ? 1 : 0;
}
