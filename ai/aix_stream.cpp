// The OpenAI-compatible chat client's streamed answers: the event-stream
// line splitter and chunk parser, the stream on the calling thread with a
// callback, and the background stream thread with its polled state.
#include <algorithm>
#include <memory>
#include <mutex>

#include "ai/aix_internal.h"
#include "foundation/http_state.h"
#include "foundation/number_text.h"
#include "foundation/text_ascii.h"
#include "json/encoding.h"
#include "json/json.h"
#include "platform/clock.h"
#include "platform/codepage.h"
#include "platform/last_error.h"
#include "web/http/http_decode.h"
#include "web/http/http_headers.h"

namespace {

constexpr std::uint32_t kMaxRead = 65536;
constexpr std::size_t kErrorBodyBytes = 4096;
constexpr std::size_t kThreadStack = std::size_t{1} << 20;

bool IsOk(std::int32_t status) { return status >= 200 && status <= 299; }

// The handles of one request, closed on every way out.
struct Handles {
  HINTERNET session = 0, connection = 0, request = 0;
  ~Handles() { INT_CloseRequestHandles(request, connection, session); }
};

// The request steps up to the headers; 0 with the step's error recorded.
std::int32_t OpenRequest(std::string_view url, const HTP_HeaderArray& headers, std::int32_t flags, Handles& h) {
  HTP_UrlParts parts;
  return INT_ParseURL(url, parts) && INT_InitializeSession(HTP_GetUserAgentIndex(), h.session) &&
         INT_ConfigureSession(h.session) && INT_ConnectToServer(h.session, parts, h.connection) &&
         INT_CreateRequest(h.connection, "POST", parts, flags, h.request) &&
         INT_SetRequestOptions(h.request, parts, flags) && INT_SetRequestTimeouts(h.request) &&
         INT_AddHeaders(h.request, &headers);
}

std::u16string W(std::string_view ansi) { return PLT_AnsiToUtf16(ansi); }

std::string StatusText(std::int32_t status, std::string_view body) {
  return "HTTP Status " + X_SignBlankText(status) + ". Response: " +
         PLT_Utf16ToAnsi(HTP_DecodeBody(body, AI_kJsonContentType));
}

// ---- The background stream's state -------------------------------------------------

struct Stream {
  std::mutex m;  // guards every field below
  PLT_Thread thread;
  PLT_ThreadHandle handle = 0;
  bool running = false;  // the thread has not passed its finish step
  bool stop = false;
  bool ready = false;  // `published` waits for the caller
  std::u16string published;
  std::u16string pending;  // text that came while the caller had not taken the last
  std::int32_t status = 0;
  std::u16string error;

  std::size_t UntakenBytes() const {
    return (pending.size() + (ready ? published.size() : 0)) * sizeof(char16_t);
  }
  // Hands the pending text over when the caller has taken the last.
  void Publish() {
    if (ready || pending.empty()) return;
    published = std::move(pending);
    pending.clear();
    ready = true;
  }
  // Drops the text the caller was not ready for; the code that says so.
  std::int32_t DropPending() {
    pending.clear();
    status = AIX_kSoft;
    error = u"Stream finished, but final data lost as client wasn't ready.";
    return AIX_kSoft;
  }
};

Stream g_stream;
// Starts, resets and the shutdown run one at a time; the stream thread never
// takes it, so a reset may wait for the thread while holding it.
std::mutex g_control;

// What the stream thread works on: its own copies, taken at the start.
struct Block {
  std::u16string prompt;
  AIX_Settings settings;
  std::int32_t flags = 0;
  HTP_ThreadConfig http;
  std::int32_t user_agent_index = 0;
};

// Ends the stream with a status under the lock. The piece handed out stays
// readable; text not handed out yet goes, so the stream is over at once.
void EndWith(std::int32_t status, std::u16string error) {
  std::lock_guard<std::mutex> lock(g_stream.m);
  g_stream.status = status;
  g_stream.error = std::move(error);
  g_stream.pending.clear();
  g_stream.running = false;
  g_stream.stop = false;
}

// A request refused or not answered: the 408 written by the thread, else
// the HTTP client's error.
void SendFailure() {
  if (AIX_Status().code == AIX_kBase + AI_kServiceError)
    EndWith(AIX_Status().code, AIX_Status().line);
  else
    EndWith(AIX_kBase + AI_kHttpFailed, W(HTP_GetLastErrorText()));
}

// A read that failed: the HTTP client's error when it has one, else the
// thread's own status line.
void ReadFailure() {
  if (HTP_GetLastErrorCode() != 0)
    EndWith(AIX_kBase + AI_kHttpFailed, W(HTP_GetLastErrorText()));
  else
    EndWith(AIX_kBase + AI_kEmptyDecode, AIX_Status().line);
}

bool StopRequested() {
  std::lock_guard<std::mutex> lock(g_stream.m);
  return g_stream.stop;
}

// Runs a network call that gives up after the wait slice with 997: again
// until it ends, or until a stop is asked for (then false with `stopped`).
template <class Call>
bool Waiting(Call call, bool& stopped) {
  for (;;) {
    if (call()) return true;
    if (PLT_GetLastError() != PLT_kHttpPending) return false;
    if (StopRequested()) {
      stopped = true;
      return false;
    }
  }
}

// Adds answer text (the key already hidden by the stream's AI_KeyTail);
// false when the caller's untaken text would pass the bound.
bool AddText(const std::u16string& text) {
  if (text.empty()) return true;
  std::lock_guard<std::mutex> lock(g_stream.m);
  g_stream.pending += text;
  if (g_stream.UntakenBytes() > AIX_kMaxUntakenBytes) return false;
  g_stream.Publish();
  return true;
}

// The finish step: the text not yet handed over stays until the caller
// takes the last piece (AIX_AckStreamData hands it over), unless the caller
// asked for a stop: then the text it was not ready for goes, so that the
// stream is over at once. The thread's exit code.
std::int32_t FinishStream() {
  std::lock_guard<std::mutex> lock(g_stream.m);
  g_stream.Publish();
  std::int32_t code = 0;
  if (g_stream.stop && !g_stream.pending.empty()) code = g_stream.DropPending();
  g_stream.running = false;
  g_stream.stop = false;
  return code;
}

}  // namespace

// ---- Event text ------------------------------------------------------------------------

bool AIX_LineSplitter::Feed(std::string_view bytes, std::u16string& lines) {
  lines.clear();
  const std::size_t end = bytes.find_last_of("\r\n");
  if (end == std::string_view::npos) {
    carry_.append(bytes);
    return carry_.size() <= AIX_kMaxLineBytes;
  }
  if (bytes.size() - end - 1 > AIX_kMaxLineBytes) return false;
  if (carry_.empty()) {
    lines = INT_Utf8ToWstr(bytes.substr(0, end + 1));
  } else {
    carry_.append(bytes.substr(0, end + 1));
    lines = INT_Utf8ToWstr(carry_);
  }
  carry_.assign(bytes.substr(end + 1));
  return true;
}

std::u16string AIX_LineSplitter::Finish() {
  std::u16string rest = INT_Utf8ToWstr(carry_);
  carry_.clear();
  return rest;
}

std::u16string INT_ParseGrokStreamChunk(std::u16string_view piece) {
  bool ended = false;
  return AIX_ParseStreamChunk(piece, ended);
}

std::u16string AIX_ParseStreamChunk(std::u16string_view piece, bool& ended) {
  std::u16string out;
  if (TextTrimBlanks(piece).empty()) return out;
  std::size_t start = 0;
  while (start < piece.size()) {
    std::size_t end = piece.find_first_of(u"\r\n", start);
    if (end == std::u16string_view::npos) end = piece.size();
    const std::u16string_view line = TextTrimBlanks(piece.substr(start, end - start));
    start = end + 1;
    if (!line.starts_with(u"data:")) continue;
    const std::u16string_view payload = TextTrimBlanks(line.substr(5));
    if (payload.empty()) continue;
    if (payload == u"[DONE]") {
      ended = true;
      continue;
    }
    JsonDoc doc(W_JSON_ParseString(payload));
    // Read node by node as the callback's guard reads them: a content that
    // is no String adds nothing, as its path read would not.
    const std::vector<std::int32_t> choices =
        AIX_Elements(AIX_Member(doc ? W_JSON_Node_GetRootNode(doc.Get()) : 0, u"choices"));
    for (std::size_t i = 0; i < choices.size(); ++i) {
      if (AIX_IndexOf(choices[i], i) != u"0") continue;
      out += W_JSON_Node_StringView(AIX_Member(AIX_Member(choices[i], u"delta"), u"content"));
      if (!W_JSON_Node_StringView(AIX_Member(choices[i], u"finish_reason")).empty()) ended = true;
    }
    AI_ClearJsonError();
  }
  return out;
}

bool AIX_ReadErrorBody(HINTERNET request, std::string_view context, std::string_view key, std::string& body) {
  body.clear();
  std::string buffer;
  bool read_ok = true, whole = false;
  while (body.size() < kErrorBodyBytes) {
    std::uint32_t available = 0, read = 0;
    if (!WinHttpQueryDataAvailable(request, available)) {
      if (PLT_GetLastError() == PLT_kHttpPending) continue;
      break;  // what came is the body
    }
    if (available == 0) {
      whole = true;
      break;
    }
    buffer.resize(std::min(available, kMaxRead));
    if (!WinHttpReadData(request, buffer.data(), static_cast<std::uint32_t>(buffer.size()), read)) {
      if (PLT_GetLastError() == PLT_kHttpPending) continue;
      HTP_SetLastError(context, PLT_GetLastError(), "WinHttpReadData failed reading error body", "");
      read_ok = false;
      break;
    }
    if (read == 0) {
      whole = true;
      break;
    }
    body.append(buffer.data(), read);
  }
  // A key the bound or a failure cut short is not found whole: its
  // beginning goes with the cut.
  AI_KeyFormsOf(key).HideInBody(body, whole);
  return read_ok;
}

// ---- On the calling thread ---------------------------------------------------------------

std::int32_t INT_CallGrokAPI_Streamed_Internal(std::string_view url, std::string_view body,
                                               const HTP_HeaderArray& headers, std::int32_t flags,
                                               AIX_StreamCallback callback, std::int32_t user) {
  static constexpr std::string_view kR = "INT_CallGrokAPI_Streamed_Internal";
  if (!callback) return AIX_Log(kR, "Callback pointer is NULL.", AIX_kBase + AI_kBadArgument), 0;
  std::string& key = AIX_Status().key;
  key.clear();
  for (const HTP_Header& header : headers.records)
    if (header.name == u"Authorization" && header.value.starts_with(u"Bearer "))
      key = PLT_Utf16ToAnsi(std::u16string_view(header.value).substr(7));
  Handles h;
  if (!OpenRequest(url, headers, flags, h) || !INT_SendRequest(h.request, body)) return 0;
  if (!WinHttpReceiveResponse(h.request)) {
    HTP_SetLastError("INT_CallGrokAPI_Streamed_Internal (RecvResp)", PLT_GetLastError(), url, "POST");
    return AIX_Log(kR, HTP_GetLastErrorText(), AIX_kBase + AI_kHttpFailed), 0;
  }
  const std::int32_t status = INT_GetStatusCode(h.request);
  if (status == 0) {
    if (HTP_GetLastErrorCode() == 0) HTP_SetLastError(kR, PLT_GetLastError(), "Failed query status", "POST");
    return AIX_Log(kR, "Failed query status code. " + HTP_GetLastErrorText(), AIX_kBase + AI_kHttpFailed), 0;
  }
  if (!IsOk(status)) {
    std::string error_body;
    AIX_ReadErrorBody(h.request, kR, key, error_body);
    HTP_SetLastError(kR, static_cast<std::uint32_t>(status), url, "POST Status Error");
    return AIX_Log(kR, StatusText(status, error_body), AIX_kBase + AI_kServiceError), 0;
  }
  AIX_LineSplitter splitter;
  AIX_EventGuard guard(key);
  std::string buffer;
  std::u16string lines, shown;
  // The callback's answer: true when it asked to stop.
  auto hand_over = [&](const std::u16string& text) {
    if (text.empty() || callback(text, user) == 0) return false;
    AIX_Log(kR, "", 0);
    return true;
  };
  for (;;) {
    std::uint32_t available = 0, read = 0;
    if (!WinHttpQueryDataAvailable(h.request, available)) {
      HTP_SetLastError("INT_CallGrokAPI_Streamed_Internal (QueryData)", PLT_GetLastError(), "", "");
      return AIX_Log(kR, "QueryDataAvailable failed. " + HTP_GetLastErrorText(), AIX_kBase + AI_kHttpFailed), 0;
    }
    if (available > 0) {
      buffer.resize(std::min(available, kMaxRead));
      if (!WinHttpReadData(h.request, buffer.data(), static_cast<std::uint32_t>(buffer.size()), read)) {
        HTP_SetLastError("INT_CallGrokAPI_Streamed_Internal (ReadData)", PLT_GetLastError(), "", "");
        return AIX_Log(kR, "WinHttpReadData failed. " + HTP_GetLastErrorText(), AIX_kBase + AI_kHttpFailed), 0;
      }
    }
    if (read == 0) return hand_over(guard.Finish(splitter.Finish())) ? 0 : status;
    if (!splitter.Feed(std::string_view(buffer.data(), read), lines) || !guard.Feed(lines, shown))
      return AIX_Log(kR, AIX_kTooLarge, AIX_kBase + AI_kEmptyDecode), 0;
    if (hand_over(shown)) return 0;
  }
}

std::int32_t AIX_ChatCompletion_Streamed(std::u16string_view prompt, AIX_StreamCallback callback,
                                         std::int32_t user) {
  static constexpr std::string_view kR = "AIX_ChatCompletion_Streamed";
  AIX_LazyInit();
  AIX_ResetStatus(0);
  HTP_ClearLastError(0);
  AIX_Settings s = AIX_CopySettings();
  if (s.api_key.empty()) return AIX_Log(kR, "API key not set.", AIX_kBase + AI_kNoKey), AIX_kBase + AI_kNoKey;
  if (s.endpoint.empty())
    return AIX_Log(kR, "Endpoint not set.", AIX_kBase + AI_kNoEndpoint), AIX_kBase + AI_kNoEndpoint;
  if (!callback)
    return AIX_Log(kR, "Callback function pointer is NULL.", AIX_kBase + AI_kBadArgument), AIX_kBase;
  // "stream" goes into this call's payload only; the shared setting ends at 0.
  s.stream = 1;
  const std::string body = AIX_BuildChatPayload(s, prompt);
  AIX_SetStream(0);
  if (AIX_GetStatusCode() != 0) return AIX_GetStatusCode();
  HTP_HeaderArray headers;
  HTP_BuildJsonHeaders(headers, s.api_key, AI_kJsonContentType);
  const std::int32_t result =
      INT_CallGrokAPI_Streamed_Internal(s.endpoint, body, headers, AI_RequestFlags(0), callback, user);
  if (!IsOk(result)) {
    if (AIX_GetStatusCode() == 0) AIX_Log(kR, "Streaming failed or aborted by callback.", AIX_kBase + AI_kHttpFailed);
    return AIX_GetStatusCode();
  }
  if (AIX_GetStatusCode() == 0) AIX_Log(kR, "", 0);
  return 0;
}

// ---- The background stream -----------------------------------------------------------------

namespace {

// The stream thread's routine: exit code 0, or 1 after a failure.
std::int32_t AIX_StreamThread(const Block* block) {
  static constexpr std::string_view kR = "AIX_StreamThread";
  if (!block) {
    EndWith(AIX_kBase + AI_kBadArgument, u"Internal Error: NULL parameter passed to stream thread.");
    return 1;
  }
  HTP_Config() = block->http;
  HTP_SetUserAgentIndex(block->user_agent_index);
  AIX_Settings s = block->settings;
  AIX_Status().key = s.api_key;
  s.stream = 1;
  const std::string body = AIX_BuildChatPayload(s, block->prompt);
  if (AIX_GetStatusCode() != 0) {
    EndWith(AIX_GetStatusCode(), AIX_GetStatusText());
    return 1;
  }
  HTP_HeaderArray headers;
  HTP_BuildJsonHeaders(headers, s.api_key, AI_kJsonContentType);
  Handles h;
  if (!OpenRequest(s.endpoint, headers, block->flags, h)) {
    EndWith(AIX_kBase + AI_kHttpFailed, W(HTP_GetLastErrorText()));
    return 1;
  }
  // Every wait gives up after a slice, so a stop request is seen in time.
  WinHttpSetOption(h.request, PLT_WINHTTP_OPTION_WAIT_SLICE, AIX_kStopSliceMs);
  bool stopped = false;
  if (!INT_SendRequest(h.request, body)) return SendFailure(), 1;
  if (!Waiting([&] { return WinHttpReceiveResponse(h.request); }, stopped)) {
    if (stopped) return FinishStream();
    HTP_SetLastError("AIX_StreamThread (WinHttpReceiveResponse)", PLT_GetLastError(), s.endpoint, "POST");
    return SendFailure(), 1;
  }
  const std::int32_t status = INT_GetStatusCode(h.request);
  if (status == 0) {
    if (HTP_GetLastErrorCode() == 0) HTP_SetLastError(kR, PLT_GetLastError(), "Failed query status", "POST");
    return SendFailure(), 1;
  }
  if (!IsOk(status)) {
    std::string error_body;
    AIX_ReadErrorBody(h.request, "AIX_StreamThread (Error Body Read)", s.api_key, error_body);
    HTP_SetLastError(kR, static_cast<std::uint32_t>(status), s.endpoint, "POST Status Error");
    AIX_Log(kR, StatusText(status, error_body), AIX_kBase + AI_kServiceError);
    return SendFailure(), 1;
  }
  AIX_LineSplitter splitter;
  AI_KeyTail tail(s.api_key);
  std::string buffer;
  std::u16string lines;
  bool ended = false;  // "[DONE]" or the answer's finish_reason came
  for (;;) {
    if (StopRequested()) break;
    std::uint32_t available = 0, read = 0;
    if (!Waiting([&] { return WinHttpQueryDataAvailable(h.request, available); }, stopped)) {
      if (stopped) break;
      HTP_SetLastError("AIX_StreamThread (QueryData)", PLT_GetLastError(), "", "");
      return ReadFailure(), 1;
    }
    if (available > 0) {
      buffer.resize(std::min(available, kMaxRead));
      if (!Waiting([&] { return WinHttpReadData(h.request, buffer.data(), static_cast<std::uint32_t>(buffer.size()), read); },
                   stopped)) {
        if (stopped) break;
        HTP_SetLastError("AIX_StreamThread (ReadData)", PLT_GetLastError(), "", "");
        return ReadFailure(), 1;
      }
    }
    bool fits = true;
    if (read == 0) {
      std::u16string text = tail.Feed(AIX_ParseStreamChunk(splitter.Finish(), ended));
      // A stream that closes before its answer ended broke off: what waits
      // could begin a key whose rest never comes, so it goes.
      text += tail.Finish(ended);
      fits = AddText(text);
    } else {
      fits = splitter.Feed(std::string_view(buffer.data(), read), lines) &&
             AddText(tail.Feed(AIX_ParseStreamChunk(lines, ended)));
    }
    if (!fits) {
      AIX_Log(kR, AIX_kTooLarge, AIX_kBase + AI_kEmptyDecode);
      return ReadFailure(), 1;
    }
    if (read == 0) break;
    PLT_SleepMs(1);
  }
  return FinishStream();
}

}  // namespace

std::int32_t AIX_ChatCompletion_StreamStart(std::u16string_view prompt, std::int32_t, std::int32_t,
                                            PLT_ThreadHandle* handle) {
  static constexpr std::string_view kR = "AIX_ChatCompletion_StreamStart";
  std::lock_guard<std::mutex> control(g_control);
  AIX_LazyInit();
  AIX_ResetStatus(0);
  PLT_Thread previous;
  PLT_ThreadHandle previous_handle = 0;
  {
    std::lock_guard<std::mutex> lock(g_stream.m);
    if (g_stream.running) {
      AIX_Log(kR, "Another stream is already active.", AIX_kSoft);
      return AIX_kSoft;
    }
    // Text an earlier stream left untaken goes with it.
    previous = std::move(g_stream.thread);
    g_stream.thread = PLT_Thread();
    previous_handle = g_stream.handle;
    g_stream.handle = 0;
    g_stream.running = true;
    g_stream.stop = g_stream.ready = false;
    g_stream.published.clear();
    g_stream.pending.clear();
    g_stream.status = 0;
    g_stream.error.clear();
  }
  // The earlier thread is past its finish step: this waits for its return.
  if (previous) previous.Wait(-1);
  if (previous_handle) PLT_ThreadHandleClose(previous_handle);
  auto block = std::make_shared<Block>();
  block->prompt.assign(prompt);
  block->settings = AIX_CopySettings();
  AIX_SetStream(0);
  block->flags = AI_RequestFlags(0);
  block->http = HTP_Config();
  block->user_agent_index = HTP_GetUserAgentIndex();
  std::int32_t code = 0;
  if (block->settings.api_key.empty()) {
    AIX_Log(kR, "API key not set (or truncated).", code = AIX_kBase + AI_kNoKey);
  } else if (block->settings.endpoint.empty()) {
    AIX_Log(kR, "Endpoint not set (or truncated).", code = AIX_kBase + AI_kNoEndpoint);
  }
  PLT_Thread thread;
  if (code == 0) {
    thread = PLT_ThreadStart([block] { return AIX_StreamThread(block.get()); }, kThreadStack);
    if (!thread) {
      code = AIX_kBase + 10;
      AIX_Log(kR, "THREAD CREATE failed. OS Error: " + std::to_string(PLT_GetLastError()), code);
    }
  }
  std::lock_guard<std::mutex> lock(g_stream.m);
  if (code != 0) {
    g_stream.running = false;
    return code;
  }
  g_stream.thread = thread;
  g_stream.handle = PLT_ThreadHandleOpen(thread);
  if (handle) *handle = g_stream.handle;
  AIX_Log(kR, "", 0);
  return 0;
}

void AIX_ResetStream() {
  std::lock_guard<std::mutex> control(g_control);
  PLT_Thread thread;
  {
    std::lock_guard<std::mutex> lock(g_stream.m);
    if (g_stream.running) g_stream.stop = true;
    thread = std::move(g_stream.thread);
    g_stream.thread = PLT_Thread();
  }
  // The thread's handle stays valid (closed at the next start), so a caller
  // can still ask for its exit code.
  if (thread) thread.Wait(-1);
  std::lock_guard<std::mutex> lock(g_stream.m);
  g_stream.running = g_stream.stop = g_stream.ready = false;
  g_stream.published.clear();
  g_stream.pending.clear();
  g_stream.status = 0;
  g_stream.error.clear();
}

void AIX_Shutdown() { AIX_Initialize(); }

std::int32_t AIX_IsStreamActive() {
  std::lock_guard<std::mutex> lock(g_stream.m);
  return g_stream.running || !g_stream.pending.empty() ? 1 : 0;
}

std::int32_t AIX_IsStreamDataReady() {
  std::lock_guard<std::mutex> lock(g_stream.m);
  return g_stream.ready ? 1 : 0;
}

std::u16string AIX_GetStreamChunk() {
  std::lock_guard<std::mutex> lock(g_stream.m);
  return g_stream.published;
}

void AIX_AckStreamData() {
  std::lock_guard<std::mutex> lock(g_stream.m);
  g_stream.ready = false;
  g_stream.Publish();
}

void AIX_RequestStreamStop() {
  std::lock_guard<std::mutex> lock(g_stream.m);
  if (g_stream.running)
    g_stream.stop = true;
  else if (!g_stream.pending.empty())
    g_stream.DropPending();  // a stream that ended but still held text back
}

std::int32_t AIX_GetStreamStatus() {
  std::lock_guard<std::mutex> lock(g_stream.m);
  return g_stream.status;
}

std::u16string AIX_GetStreamError() {
  std::lock_guard<std::mutex> lock(g_stream.m);
  return g_stream.error;
}
