// The multipart upload receiver: a request's head, then its
// multipart/form-data body part by part as it arrives. A file part goes
// straight into a working file beside its target (memory holds only a tail
// that could be the start of the next delimiter) and replaces the target
// once the part ended whole; a field keeps its first 1024 bytes. The body
// is bounded (1 GiB, 10,000 parts) and every wait for it by the time-out.
#include <algorithm>

#include "foundation/log_line.h"
#include "foundation/number_text.h"
#include "foundation/text_ascii.h"
#include "foundation/text_helpers.h"
#include "json/encoding.h"
#include "net/net_protocols_internal.h"
#include "platform/file.h"
#include "platform/http_head.h"
#include "server/util/text_util.h"
#include "server/util/utl_paths.h"

namespace {

constexpr std::int64_t kRecvChunk = 1048576;
constexpr std::int32_t kDefaultWaitSeconds = 30;
constexpr std::size_t kMaxBoundary = 70;
// A part's header lines, and what may stand between a delimiter and its
// line end, are held in memory: both are bounded; a part past them is
// passed over.
constexpr std::size_t kMaxPartHead = 65536;
constexpr std::size_t kMaxPadding = 1024;
constexpr std::int32_t kRuntimeError = 7;

// A file part on its way to disk: a working file beside the target (made
// exclusively under a name of its own), put in the target's place in one
// rename once the part ended whole, deleted otherwise.
class UploadFile {
 public:
  UploadFile() = default;
  UploadFile(const UploadFile&) = delete;
  UploadFile& operator=(const UploadFile&) = delete;
  ~UploadFile() { Abandon(); }

  // False when the name has no safe form or no working file can be made.
  bool Open(std::u16string_view folder, std::u16string_view file_name) {
    Abandon();
    safe_ = INT_Upload_SafeFileName(file_name);
    if (safe_.empty()) return false;
    target_ = UTL_JoinPath(folder, safe_);
    working_ = NW_Internal_OpenWorkingFile(target_, file_);
    failed_ = false;
    return !working_.empty();
  }
  bool IsOpen() const { return !working_.empty(); }
  // False once a write failed (the rest of the part is passed over).
  bool Write(std::string_view bytes) {
    if (failed_ || bytes.empty()) return !failed_;
    failed_ = file_.Write(bytes.data(), bytes.size()) != 0;
    return !failed_;
  }
  // Renames the working file over the target and adds the safe name.
  bool Commit(std::vector<std::u16string>& files) {
    if (working_.empty() || failed_) return Abandon(), false;
    const bool done = NW_Internal_CommitWorkingFile(file_, working_, target_) != 0;
    working_.clear();
    if (done) files.push_back(safe_);
    return done;
  }
  void Abandon() {
    if (working_.empty()) return;
    file_.Close();
    PLT_DeleteFile(working_);
    working_.clear();
  }

 private:
  PLT_File file_;
  std::u16string safe_, target_, working_;
  bool failed_ = false;
};

// The boundary parameter's value: up to its closing quote when quoted, else
// up to ";" or a blank. "" when it is missing or not 1 to 70 characters.
std::string boundary_of(std::string_view line) {
  const std::size_t at = TextUpperAscii(line).find("BOUNDARY=");
  if (at == std::string::npos) return {};
  std::string_view value = TextTrimBlanks(line.substr(at + 9));
  if (!value.empty() && value[0] == '"') {
    const std::size_t close = value.find('"', 1);
    if (close == std::string_view::npos) return {};
    value = value.substr(1, close - 1);
  } else {
    value = value.substr(0, value.find_first_of("; \t"));
  }
  if (value.empty() || value.size() > kMaxBoundary) return {};
  return std::string(value);
}

// The text between the first and the second double quote after `key` (the
// key found in the upper-cased text).
std::string quoted_after(std::string_view rest, std::string_view upper, std::string_view key) {
  const std::size_t at = upper.find(key);
  if (at == std::string_view::npos) return {};
  const std::size_t open = rest.find('"', at + key.size());
  if (open == std::string_view::npos) return {};
  const std::size_t close = rest.find('"', open + 1);
  if (close == std::string_view::npos) return {};
  return std::string(rest.substr(open + 1, close - open - 1));
}

std::string fixed_width(std::string_view text, std::size_t width) {
  std::string out(text.substr(0, width));
  out.resize(width, ' ');
  return out;
}

// The body as it arrives, part by part. Fed with what came; what it keeps
// between feeds is bounded (a part's head, or a tail shorter than the
// delimiter).
class MultipartReader {
 public:
  MultipartReader(std::string_view boundary, std::u16string_view folder, std::vector<std::u16string>& files,
                  std::vector<NW_FormField>& fields)
      : delim_("\r\n" + std::string(boundary)), folder_(folder), files_(files), fields_(fields) {
    // The body is read as if a line end stood before it, so the first
    // delimiter is found like every later one.
    pending_.Append("\r\n");
  }
  NetRun<char>& Pending() { return pending_; }
  std::int32_t Result() const { return result_; }

  void Consume() {
    for (;;) {
      const std::string_view v = pending_.View();
      switch (state_) {
        case State::Skip: {
          const std::size_t d = v.find(delim_);
          if (d == std::string_view::npos) return Keep(v, nullptr);
          pending_.Drop(d + delim_.size());
          state_ = State::AfterDelimiter;
          break;
        }
        case State::AfterDelimiter: {
          if (v.size() < 2) return;
          if (v.substr(0, 2) == "--") {
            state_ = State::Done;
            break;
          }
          const std::size_t end = v.find("\r\n");
          if (end == std::string_view::npos) {
            if (v.size() <= kMaxPadding) return;
            state_ = State::Skip;
            break;
          }
          pending_.Drop(end + 2);
          state_ = ++parts_ <= NW_kMaxUploadParts ? State::Head : State::Skip;
          if (parts_ == NW_kMaxUploadParts + 1)
            MCP_LogLine(1) << "NW_ReceiveHttpUpload: More than " << NW_kMaxUploadParts
                           << " parts; the rest are passed over";
          break;
        }
        case State::Head: {
          // A part without header lines, or whose head the delimiter cuts
          // short, has no name: it is passed over.
          const std::size_t end = v.find("\r\n\r\n"), d = v.find(delim_);
          if (v.substr(0, 2) == "\r\n" || (d != std::string_view::npos && (end == std::string_view::npos || d < end))) {
            state_ = State::Skip;
            break;
          }
          if (end == std::string_view::npos || end > kMaxPartHead) {
            if (v.size() <= kMaxPartHead) return;
            state_ = State::Skip;
            break;
          }
          Begin(v.substr(0, end));
          pending_.Drop(end + 4);
          break;
        }
        case State::Content: {
          const std::size_t d = v.find(delim_);
          if (d == std::string_view::npos) return Keep(v, &MultipartReader::Take);
          Take(v.substr(0, d));
          pending_.Drop(d + delim_.size());
          Finish();
          state_ = State::AfterDelimiter;
          break;
        }
        case State::Done:
          pending_.Drop(v.size());
          return;
      }
    }
  }

 private:
  enum class State { Skip, AfterDelimiter, Head, Content, Done };

  // Uses all but a tail that could be the start of the delimiter.
  void Keep(std::string_view v, void (MultipartReader::*use)(std::string_view)) {
    const std::size_t n = v.size() - std::min(v.size(), delim_.size() - 1);
    if (use) (this->*use)(v.substr(0, n));
    pending_.Drop(n);
  }

  void Begin(std::string_view head) {
    std::string name;
    std::u16string file_name;
    state_ = State::Skip;
    if (!INT_Upload_ParseDisposition(head, name, file_name)) return;
    if (!file_name.empty()) {
      if (!file_.Open(folder_, file_name)) return;
    } else {
      field_name_ = std::move(name);
      field_value_.clear();
    }
    state_ = State::Content;
  }

  void Take(std::string_view bytes) {
    if (file_.IsOpen()) {
      file_.Write(bytes);
    } else if (field_value_.size() < NW_kFormValueBytes) {
      field_value_.append(bytes.substr(0, NW_kFormValueBytes - field_value_.size()));
    }
  }

  void Finish() {
    const bool taken = file_.IsOpen() ? file_.Commit(files_) : INT_Upload_AddField(field_name_, field_value_, fields_) != 0;
    if (taken) result_ = 1;
  }

  const std::string delim_;
  const std::u16string_view folder_;
  std::vector<std::u16string>& files_;
  std::vector<NW_FormField>& fields_;
  NetRun<char> pending_;
  State state_ = State::Skip;
  UploadFile file_;
  std::string field_name_, field_value_;
  std::int32_t parts_ = 0;
  std::int32_t result_ = 0;
};

// Receives the body into the reader until the length came, the peer
// closed, a receive failed or a wait ran out.
void receive_body(NW_Socket s, std::int64_t length, std::int32_t wait_seconds, MultipartReader& reader) {
  NetRef r = NW_Internal_Acquire(s);
  std::int64_t received = 0;
  while (received < length) {
    const std::int32_t want = static_cast<std::int32_t>(std::min(kRecvChunk, length - received));
    NetRun<char>& pending = reader.Pending();
    const std::int32_t n = NW_RecvAsync(s, pending.Space(static_cast<std::size_t>(want)), want, wait_seconds, 0);
    if (n > 0) {
      pending.Commit(static_cast<std::size_t>(n));
      received += n;
      reader.Consume();
      continue;
    }
    if (n == 0) {
      MCP_LogLine(3) << "NW_ReceiveHttpUpload: Graceful disconnect after " << MCP_SignBlank{received} << " bytes";
      return;
    }
    const std::int32_t ready = n == -2 && r ? NW_Internal_Wait(*r, PLT_kNetRead, wait_seconds * 1000ll) : -1;
    if (ready > 0) continue;
    if (ready == 0) {
      MCP_LogLine(1) << "NW_ReceiveHttpUpload: Timeout after " << MCP_SignBlank{received} << " bytes";
      return;
    }
    MCP_LogLine(1) << "NW_ReceiveHttpUpload: Receive error, WSAError " << MCP_SignBlank{NW_CaptureLastError()};
    return;
  }
}

}  // namespace

std::int32_t INT_Upload_ReadHeaders(NW_Socket s, std::int32_t timeout, std::int64_t& content_length,
                                    std::string& boundary) {
  content_length = 0;
  boundary.clear();
  std::int64_t seen = -1;
  const NetDeadline deadline = NW_Internal_Deadline(timeout > 0 ? timeout : kDefaultWaitSeconds);
  const std::int32_t rc = INT_Http_ReadHead("NW_ReceiveHttpUpload", s, deadline, [&](std::string_view line) {
    if (TextEqualsNoCaseAscii(line.substr(0, 15), "CONTENT-LENGTH:")) {
      if (!PLT_HttpContentLength(line.substr(15), seen)) return false;
      content_length = seen;
    } else if (TextEqualsNoCaseAscii(line.substr(0, 13), "CONTENT-TYPE:") &&
               TextUpperAscii(line).find("BOUNDARY=") != std::string::npos) {
      const std::string value = boundary_of(line);
      if (value.empty()) return false;
      boundary = "--" + value;
    }
    return true;
  });
  return rc == 1 && content_length > 0 && !boundary.empty() ? 1 : 0;
}

std::int32_t INT_Upload_ParseDisposition(std::string_view header, std::string& name, std::u16string& file_name) {
  name.clear();
  file_name.clear();
  for (std::size_t at = 0; at <= header.size();) {
    std::size_t end = header.find("\r\n", at);
    if (end == std::string_view::npos) end = header.size();
    const std::string_view line = TextTrimBlanks(header.substr(at, end - at));
    at = end + 2;
    if (!TextEqualsNoCaseAscii(line.substr(0, 20), "CONTENT-DISPOSITION:")) continue;
    const std::string_view rest = TextTrimBlanks(line.substr(20));
    const std::string upper = TextUpperAscii(rest);
    if (upper.find("NAME=") != std::string::npos) name = quoted_after(rest, upper, "NAME=");
    if (upper.find("FILENAME=") != std::string::npos) file_name = INT_Utf8ToWstr(quoted_after(rest, upper, "FILENAME="));
  }
  return !name.empty() || !file_name.empty() ? 1 : 0;
}

std::u16string INT_Upload_SafeFileName(std::u16string_view name) {
  // ".." is ASCII, so removing it from the UTF-8 form changes no other character.
  std::string text = X_ReplaceText(INT_WstrToUtf8(name), "..", "", 1, 0, 0);
  std::replace(text.begin(), text.end(), '\\', '/');
  if (const std::size_t slash = text.rfind('/'); slash != std::string::npos) text.erase(0, slash + 1);
  std::erase_if(text, [](char c) {
    return static_cast<unsigned char>(c) < 0x20 || c == 0x7F || std::string_view(":*?<>|\"").find(c) != std::string_view::npos;
  });
  // What was removed may have brought two dots together (".:." is ".."):
  // one more pass leaves no run of two, as it halves every run of dots.
  text = X_ReplaceText(text, "..", "", 1, 0, 0);
  return INT_Utf8ToWstr(TextTrimBlanks(text));
}

std::int32_t INT_Upload_SaveFile(std::u16string_view folder, std::u16string_view file_name, std::string_view content,
                                 std::vector<std::u16string>& files) {
  UploadFile file;
  if (!file.Open(folder, file_name) || !file.Write(content)) return 0;
  return file.Commit(files) ? 1 : 0;
}

std::int32_t INT_Upload_AddField(std::string_view name, std::string_view value, std::vector<NW_FormField>& fields) {
  if (TextTrimBlanks(name).empty()) return 0;
  fields.push_back({fixed_width(name, NW_kFormNameBytes), fixed_width(value, NW_kFormValueBytes)});
  return 1;
}

std::int32_t INT_Upload_ProcessPart(std::string_view part, std::u16string_view folder,
                                    std::vector<std::u16string>& files, std::vector<NW_FormField>& fields) {
  const std::size_t end = part.find("\r\n\r\n");
  if (end == std::string_view::npos) return 0;
  std::string name;
  std::u16string file_name;
  if (!INT_Upload_ParseDisposition(part.substr(0, end), name, file_name)) return 0;
  const std::string_view content = part.substr(end + 4);
  if (!file_name.empty()) return INT_Upload_SaveFile(folder, file_name, content, files);
  return INT_Upload_AddField(name, content, fields);
}

std::int32_t NW_ReceiveHttpUpload(NW_Socket s, std::u16string_view folder, std::vector<std::u16string>& files,
                                  std::vector<NW_FormField>& fields, std::int32_t timeout) {
  if (!NW_CheckInit(1)) return -1;
  files.clear();
  fields.clear();
  try {
    if (s == 0 || s == NW_kInvalidSocket) {
      MCP_LogLine(1) << "NW_ReceiveHttpUpload: Invalid socket handle " << MCP_SignBlank{s};
      return 0;
    }
    if (folder.empty()) {
      MCP_Log(1, "NW_ReceiveHttpUpload: Empty save directory");
      return 0;
    }
    if (timeout < 0) {
      MCP_LogLine(1) << "NW_ReceiveHttpUpload: Negative timeout " << MCP_SignBlank{timeout};
      return 0;
    }
    std::int64_t length = 0;
    std::string boundary;
    if (!INT_Upload_ReadHeaders(s, timeout, length, boundary)) {
      MCP_Log(1, "NW_ReceiveHttpUpload: Failed to read multipart headers");
      return 0;
    }
    if (length > NW_kMaxUploadBytes) {
      MCP_LogLine(1) << "NW_ReceiveHttpUpload: Content-Length " << MCP_SignBlank{length} << " exceeds limit "
                     << MCP_SignBlank{NW_kMaxUploadBytes};
      return 0;
    }
    MultipartReader reader(boundary, folder, files, fields);
    receive_body(s, length, timeout > 0 ? timeout : kDefaultWaitSeconds, reader);
    return reader.Result();
  } catch (const std::bad_alloc&) {
    MCP_LogLine(1) << "NW_ReceiveHttpUpload: Runtime error: " << MCP_SignBlank{kRuntimeError};
    return 0;
  }
}
