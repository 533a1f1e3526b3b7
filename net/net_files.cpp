// Whole files over a connected socket: receiving a count of bytes, or all up
// to the peer's close, into a file; sending a file's bytes; writing a file
// of one letter.
#include <algorithm>

#include "foundation/log_line.h"
#include "foundation/text_ascii.h"
#include "json/json.h"
#include "net/net_files.h"
#include "net/net_internal.h"
#include "server/util/text_util.h"

namespace {

// Used when chunk_size is 0 or below. The chunk sizes both the receive buffer and the socket's
// receive buffer option.
constexpr std::int32_t kDefaultChunk = 1048576;
// A larger chunk fails validation before any file is opened.
constexpr std::int32_t kMaxChunk = 1073741824;
constexpr std::int64_t kSendChunk = 65536;
constexpr std::size_t kFillBlock = 65536;
constexpr int kWorkingNameTries = 8;

}  // namespace

// The name is the target, a dot, eight lowercase hex digits of a random 32-bit value (most
// significant first) and .tmp, so r = 0x1A2B3C4D gives target.1a2b3c4d.tmp. It is opened as new,
// so an existing file is never overwritten. On failure the name is empty and the file stays
// unopened, which the caller detects through IsOpen.
std::u16string NW_Internal_OpenWorkingFile(std::u16string_view target, PLT_File& file) {
  for (int i = 0; i < kWorkingNameTries; ++i) {
    std::uint32_t r;
    PLT_RandomBytes(&r, sizeof r);
    static constexpr char kHex[] = "0123456789abcdef";
    std::u16string name(target);
    name += u'.';
    for (int k = 7; k >= 0; --k) name += static_cast<char16_t>(kHex[(r >> (4 * k)) & 0xF]);
    name += u".tmp";
    std::uint32_t err = file.Open(name, PLT_kOpenWrite | PLT_kOpenNew);
    if (err == 0) return name;
    if (err != 80 && err != 183) break;  // only a taken name is worth another try
  }
  return {};
}

// Takes the target's mode and closes the file before the rename. If the rename fails, the working
// file is deleted and the target is left untouched.
std::int32_t NW_Internal_CommitWorkingFile(PLT_File& file, std::u16string_view working, std::u16string_view target) {
  file.SetModeLike(target);
  file.Close();
  if (PLT_RenameFile(working, target) == 0) return 1;
  PLT_DeleteFile(working);
  return 0;
}

namespace {

// One receive loop of NW_RecvStream (and its _W twin, which differs only
// in the name its lines carry).
std::int64_t receive_stream(const char* name, NW_Socket s, std::u16string_view path, std::int64_t expected,
                            std::int32_t timeout, std::int32_t append, std::int32_t chunk_size,
                            NW_ProgressCallback progress) {
  if (!NW_CheckInit(1)) return -1;
  // result stays -1 until the expected count is reached or the peer closes. received counts the
  // bytes written to the file.
  std::int64_t result = -1, received = 0;
  if (s == 0 || s == NW_kInvalidSocket) {
    MCP_LogLine(1) << name << ": Invalid socket handle " << MCP_SignBlank{s};
    return -1;
  }
  const std::int32_t chunk = chunk_size > 0 ? chunk_size : kDefaultChunk;
  if (TextTrimBlanks(path).empty() || timeout < 0 || chunk > kMaxChunk) {
    MCP_LogLine(1) << name << ": Validation failed: ";
    return -1;
  }
  PLT_File file;
  std::u16string working;
  if (append) {
    working = std::u16string(path);
    // A failed open or seek leaves the file closed, and the IsOpen test below turns that into -1.
    if (file.Open(path, PLT_kOpenWrite | PLT_kOpenCreate) != 0 || file.SeekEnd() != 0) file.Close();
  } else {
    working = NW_Internal_OpenWorkingFile(path, file);
  }
  if (!file.IsOpen()) {
    MCP_LogLine(1) << name << ": Failed to open file: ";
    return -1;
  }
  NetRef r = NW_Internal_Acquire(s);
  // A socket that cannot be acquired or configured skips the loop, so result stays -1 and the
  // working file is removed below.
  if (!r || PLT_NetSetOpt(r->fd, PLT_NetOpt::RcvBuf, chunk) != 0) {
    MCP_LogLine(1) << name << ": Failed to configure socket: ";
  } else {
    const NetDeadline deadline = NW_Internal_Deadline(timeout);
    std::string buffer(static_cast<std::size_t>(chunk), '\0');
    for (;;) {
      if (deadline.Exceeded()) {
        MCP_LogLine(1) << name << ": Master timeout exceeded after receiving " << MCP_SignBlank{received} << " bytes";
        break;
      }
      // Only what is due: bytes past the expected count stay on the socket.
      std::int32_t want = chunk;
      // With expected 2,500,000 and a 1 MiB chunk, the request after 2,097,152 bytes is 402,848.
      // With expected at 0 or below, every request is a full chunk.
      if (expected > 0) want = static_cast<std::int32_t>(std::min<std::int64_t>(chunk, expected - received));
      // Whole seconds left before the deadline, never below 0: 4,500 ms left gives 4.
      const std::int64_t left = std::max<std::int64_t>(0, (deadline.at - static_cast<std::int64_t>(PLT_TickMs())) / 1000);
      const std::int32_t n = NW_RecvAsync(s, buffer.data(), want, static_cast<std::int32_t>(left), 0);
      if (n > 0) {
        if (file.Write(buffer.data(), static_cast<std::size_t>(n)) != 0) {
          MCP_LogLine(1) << name << ": Failed to process chunk: ";
          break;
        }
        received += n;
        if (progress) progress(received, expected);
        if (expected > 0 && received >= expected) {
          result = received;
          MCP_LogLine(3) << name << ": Successfully received expected " << MCP_SignBlank{received} << " bytes";
          break;
        }
      } else if (n == 0) {
        result = received;
        MCP_LogLine(3) << name << ": Graceful disconnect after receiving " << MCP_SignBlank{received} << " bytes";
        break;
      } else if (n == -2) {
        if (NW_Internal_Wait(*r, PLT_kNetRead, deadline.WaitMs()) < 0) {
          MCP_LogLine(1) << name << ": Receive error, WSAError " << MCP_SignBlank{NW_CaptureLastError()};
          break;
        }
      } else {
        MCP_LogLine(1) << name << ": Receive error, WSAError " << MCP_SignBlank{NW_CaptureLastError()};
        break;
      }
    }
  }
  if (append) {
    file.Close();
    // The bytes written stay in the target: their count is the answer.
    return result == -1 && received > 0 ? received : result;
  }
  // The target is replaced in one step, or not touched at all.
  if (result != -1) return NW_Internal_CommitWorkingFile(file, working, path) ? result : -1;
  // On any failure the partial working file is closed and deleted, and -1 is returned.
  file.Close();
  PLT_DeleteFile(working);
  return result;
}

}  // namespace

std::int64_t NW_RecvStream(NW_Socket s, std::u16string_view path, std::int64_t expected, std::int32_t timeout,
                           std::int32_t append, std::int32_t chunk_size, NW_ProgressCallback progress) {
  return receive_stream("NW_RecvStream", s, path, expected, timeout, append, chunk_size, progress);
}

std::int64_t NW_RecvStream_W(NW_Socket s, std::u16string_view path, std::int64_t expected, std::int32_t timeout,
                             std::int32_t append, std::int32_t chunk_size, NW_ProgressCallback progress) {
  return receive_stream("NW_RecvStream_W", s, path, expected, timeout, append, chunk_size, progress);
}

std::int64_t NW_ReceiveFile_W(NW_Socket s, std::u16string_view path, std::int64_t expected, std::int32_t timeout,
                              std::int32_t append, std::int32_t chunk_size) {
  return NW_RecvStream_W(s, path, expected, timeout, append, chunk_size, nullptr);
}

// Grows out by n, reads into that tail, then cuts it to what was read. A read error cuts it back
// and leaves the position unchanged. Example: with out at 10 bytes, n 100 and 60 read, out ends at
// 70 bytes and the position moves by 60. Returns the read's error code, 0 on success.
std::uint32_t NW_Internal_FileReadAppend(NetFile& f, std::string& out, std::size_t n) {
  const std::size_t at = out.size();
  out.resize(at + n);
  std::size_t got = 0;
  const std::uint32_t err = f.file.Read(out.data() + at, n, got);
  out.resize(at + (err ? 0 : got));
  if (!err) f.position += got;
  return err;
}

std::int64_t INT_SendFile_ReadChunk(std::int64_t file, std::string& buffer, std::int64_t chunk_size) {
  constexpr const char* kName = "INT_SendFile_ReadChunk";
  std::shared_ptr<NetFile> f = NW_Internal_File(file);
  if (!f) {
    W_JSON_SetError(kName, "Invalid file handle: " + X_SignBlankText(file), 1);
    return 0;
  }
  if (chunk_size <= 0) {
    W_JSON_SetError(kName, "Invalid chunk size: " + X_SignBlankText(chunk_size), 1);
    return 0;
  }
  std::uint64_t size = 0;
  if (std::uint32_t err = f->file.Size(size)) {
    W_JSON_SetError(kName, "File read error: " + X_SignBlankText(err), 7);
    return 0;
  }
  // The size is asked on each call, so left follows the file as it is now. A size of 100,000 at
  // position 65,536 with a 65,536 chunk gives 34,464.
  const std::int64_t left = static_cast<std::int64_t>(size) - static_cast<std::int64_t>(f->position);
  // The end of the file is also reported on the error channel under code 1, and it returns 0 just
  // as a failure does.
  if (left <= 0) {
    W_JSON_SetError(kName, "EOF or invalid position: " + X_SignBlankText(static_cast<std::int64_t>(f->position) + 1), 1);
    return 0;
  }
  const auto n = static_cast<std::size_t>(std::min(chunk_size, left));
  buffer.clear();
  std::uint32_t err = 0;
  try {
    err = NW_Internal_FileReadAppend(*f, buffer, n);
  } catch (const std::bad_alloc&) {
    W_JSON_SetError(kName, "Buffer allocation failed for size: " + X_SignBlankText(static_cast<std::int64_t>(n)), 6);
    return 0;
  }
  if (err) {
    W_JSON_SetError(kName, "File read error: " + X_SignBlankText(err), 7);
    return 0;
  }
  const std::size_t got = buffer.size();
  if (got == 0) W_JSON_SetError(kName, "EOF or invalid position: " + X_SignBlankText(static_cast<std::int64_t>(f->position) + 1), 1);
  return static_cast<std::int64_t>(got);
}

std::int64_t NW_SendFile(NW_Socket s, std::u16string_view path, std::int32_t timeout) {
  if (!NW_CheckInit(1)) return -1;
  if (path.empty()) {
    MCP_Log(1, "NW_SendFile: Empty file path provided.");
    return -1;
  }
  std::uint32_t err = 0;
  const std::int64_t file = NW_FileOpenRead(path, err);
  if (file < 0) {
    MCP_LogLine(1) << u"NW_SendFile: Failed to open file '" << path << u"', Error " << MCP_SignBlank{err};
    return -1;
  }
  std::uint64_t size = 0;
  // The size is taken once here, and the transfer counts as whole only when the bytes sent match
  // it. A file that grows or shrinks while it is sent gives -1.
  if (std::shared_ptr<NetFile> f = NW_Internal_File(file)) f->file.Size(size);
  std::int64_t total = 0;
  std::string chunk;
  for (;;) {
    // The loop ends when ReadChunk returns 0, at the end of the file or on a failure. An empty
    // file sends nothing and returns 0.
    if (INT_SendFile_ReadChunk(file, chunk, kSendChunk) == 0) break;
    const std::int32_t sent = NW_Send(s, chunk, timeout);
    if (sent < 0) {
      total = -1;
      break;
    }
    total += sent;
  }
  NW_FileClose(file);
  return total == static_cast<std::int64_t>(size) ? total : -1;
}

std::int32_t NW_CreateFilledFile(std::u16string_view path, std::int64_t size) {
  if (!NW_CheckInit(1)) return -1;
  PLT_File f;
  if (f.Open(path, PLT_kOpenWrite | PLT_kOpenCreate | PLT_kOpenTruncate) != 0) return 0;
  const std::string block(kFillBlock, 'X');
  // Written in 64 KiB blocks with a shorter last one, so 150,000 bytes go out as 65,536, 65,536
  // and 18,928. A size of 0 or below leaves an emptied file and returns 1.
  for (std::int64_t left = size; left > 0;) {
    const std::size_t n = static_cast<std::size_t>(std::min<std::int64_t>(left, kFillBlock));
    // A file that could not be written whole is no success.
    if (f.Write(block.data(), n) != 0) return 0;
    left -= static_cast<std::int64_t>(n);
  }
  return 1;
}
