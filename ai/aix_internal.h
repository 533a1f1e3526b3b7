// What the OpenAI-compatible chat client's files share: its settings record,
// the calling thread's status, the payload builder over a settings copy, the
// lazy start-up, and the event-stream steps (line splitter, chunk parser,
// the streaming request on the calling thread).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "ai/ai_module_internal.h"
#include "ai/aix.h"
#include "web/http/http_request.h"

constexpr std::int32_t AIX_kBase = 400;
constexpr std::int32_t AIX_kSoft = 499;

// The bounds of a streamed answer: text the caller has not taken (UTF-16
// bytes), and one event line not yet ended (bytes).
constexpr std::size_t AIX_kMaxUntakenBytes = std::size_t{64} << 20;
constexpr std::size_t AIX_kMaxLineBytes = std::size_t{1} << 20;
constexpr std::string_view AIX_kTooLarge = "Streamed answer too large.";
// The longest a network wait of the background stream lasts before it looks
// at the stop request again (ms).
constexpr std::uint32_t AIX_kStopSliceMs = 50;

struct AIX_Settings {
  std::string api_key, model, endpoint;
  std::uint32_t max_tokens = 0;
  std::string temperature, top_p, presence, frequency;
  std::int32_t stream = 0;
  std::string stop, response_format;
  std::int32_t seed = 0;
  std::string user;
  std::int32_t clipboard = 0;
  // One bit per setting a setter or an initialisation gave a value.
  std::uint32_t given = 0;
};

AIX_Settings AIX_CopySettings();
void AIX_Log(std::string_view routine, std::string_view text, std::int32_t code);
// The calling thread's status record.
AI_Status& AIX_Status();
// The settings never given a value get their defaults.
void AIX_LazyInit();

// The chat payload of these settings (the stream member as s.stream).
std::string AIX_BuildChatPayload(const AIX_Settings& s, std::u16string_view prompt);

// The stream state back to idle; used by AIX_Initialize, which first stops
// and waits for a running stream thread.
void AIX_ResetStream();

// ---- Event streams -------------------------------------------------------------

// Cuts the bytes of an event stream, as they arrive in reads of any size,
// into texts of whole lines: the bytes after the last line end (CR or LF)
// wait for the next read, so neither a line nor a UTF-8 sequence is ever
// split. At most AIX_kMaxLineBytes wait.
class AIX_LineSplitter {
 public:
  // The whole lines completed by these bytes, decoded from UTF-8 (empty when
  // none); false when the unfinished line grew past the bound.
  bool Feed(std::string_view bytes, std::u16string& lines);
  // The unfinished rest at the end of the stream (the last line without its
  // line end).
  std::u16string Finish();

 private:
  std::string carry_;
};

// The streaming request on the calling thread: the callback gets the event
// text in whole lines. The HTTP status (2xx) when the stream was read to its
// end, else 0 with the status written (a stop by the callback writes a
// success line).
std::int32_t INT_CallGrokAPI_Streamed_Internal(std::string_view url, std::string_view body,
                                               const HTP_HeaderArray& headers, std::int32_t flags,
                                               AIX_StreamCallback callback, std::int32_t user);

// The error body of an answer outside 2xx, read while it holds fewer than
// 4096 bytes; false when a read failed (recorded under `context`).
bool AIX_ReadErrorBody(HINTERNET request, std::string_view context, std::string& body);
