// What the OpenAI-compatible chat client's files share: its settings record,
// the calling thread's status, the payload builder over a settings copy, the
// lazy start-up, and the event-stream steps (line splitter, chunk parser,
// the key's guard over the callback's lines, the streaming request on the
// calling thread).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "ai/ai_module_internal.h"
#include "ai/aix.h"
#include "web/http/http_request.h"

constexpr std::int32_t AIX_kBase = 400;
constexpr std::int32_t AIX_kSoft = 499;

// The bounds of a streamed answer: text the caller has not taken (UTF-16
// bytes), one event line not yet ended (bytes), and the event lines held
// back from the callback while a key may be split across them (UTF-16
// bytes).
constexpr std::size_t AIX_kMaxUntakenBytes = std::size_t{64} << 20;
constexpr std::size_t AIX_kMaxLineBytes = std::size_t{1} << 20;
constexpr std::size_t AIX_kMaxHeldBytes = std::size_t{4} << 20;
constexpr std::size_t AIX_kMaxHeldBareBytes = AIX_kMaxUntakenBytes;
constexpr std::string_view AIX_kTooLarge = "Streamed answer too large.";
// How many units of choice indices the callback stream's key guard keeps
// to know which choices ended: an honest answer's few choices take a few
// units each; a choice past the bound counts as not ended.
constexpr std::size_t AIX_kMaxEndedChoiceUnits = 4096;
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

// Hides the key in the event text the callback gets, line by line. Each
// text an event line carries is a channel of its own: a choice's
// "delta.content" and "delta.reasoning_content" and each of its tool calls'
// "function.arguments", told apart by the choice's and the call's "index".
// A key that a channel's text splits between two events is whole in
// neither line, so from the line whose text could begin a form of the key
// on, the lines wait, in the order they came, until the channel's next text
// tells, or its choice goes on in another of its texts or ends
// ("finish_reason"), or "data: [DONE]" or the end of the stream comes: a
// key is one run of a choice's output and goes on in no other text. Lines
// without text wait only behind a line that waits. Lines go out as
// received, each line's own forms of the key hidden; only lines that one
// key crosses are written anew, their channel's text then holding "***" in
// the line where the key began and the rest of its text where it was. A
// stream that ends with neither "[DONE]" nor a "finish_reason" for a
// choice broke off in that choice's output: whatever would complete a key
// never comes, so each of its channels loses the end that could begin one,
// and the lines that held that end go out written anew with their
// channel's text shortened (as many lines, in their order). A choice that
// ended, and every choice once "[DONE]" came, goes out whole. At most
// AIX_kMaxHeldBytes of lines with text wait, and AIX_kMaxHeldBareBytes of
// lines without (a model may think for long, sending pings, before its text
// goes on). With no key to look for, every line goes out as it came.
class AIX_EventGuard {
 public:
  explicit AIX_EventGuard(std::string_view key);
  ~AIX_EventGuard();
  AIX_EventGuard(const AIX_EventGuard&) = delete;
  AIX_EventGuard& operator=(const AIX_EventGuard&) = delete;
  // `lines` (whole lines) with those waiting: what can go out now, into
  // `out`; false when the lines waiting would pass their bound.
  bool Feed(std::u16string_view lines, std::u16string& out);
  // At the end of the stream: every line waiting, then `unfinished`, the
  // last line when the stream ended without its line end. An unfinished
  // "data:" line whose payload is no JSON is an event cut short and goes
  // (nothing of it can be read); any other unfinished line loses the end
  // that could begin the key, as does each text of a choice the stream
  // broke off in.
  std::u16string Finish(std::u16string_view unfinished);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// INT_ParseGrokStreamChunk's text of these lines: the delta content of the
// choice with index 0 (AIX_IndexOf), the one answer a request asks for, so
// a service that also streams other choices mixes none of their texts in;
// "data: [DONE]" or a "finish_reason" of that choice sets `ended` (never
// clears it), so a stream read to its close with `ended` still false broke
// off in its answer.
std::u16string AIX_ParseStreamChunk(std::u16string_view piece, bool& ended);
// An event's JSON, node by node: an Object's member (0 when there is none),
// an Array's elements (none for any other node).
std::int32_t AIX_Member(std::int32_t node, std::u16string_view key);
std::vector<std::int32_t> AIX_Elements(std::int32_t node);
// A choice's or a tool call's "index" as written (a JSON number), else its
// place in its array: both streams tell choices apart by it, so an element
// without one in a single-choice answer is choice 0.
std::u16string AIX_IndexOf(std::int32_t element, std::size_t place);

// The streaming request on the calling thread: the callback gets the event
// text in whole lines (through AIX_EventGuard). The HTTP status (2xx) when
// the stream was read to its end, else 0 with the status written (a stop by
// the callback writes a success line).
std::int32_t INT_CallGrokAPI_Streamed_Internal(std::string_view url, std::string_view body,
                                               const HTP_HeaderArray& headers, std::int32_t flags,
                                               AIX_StreamCallback callback, std::int32_t user);

// The error body of an answer outside 2xx, read while it holds fewer than
// 4096 bytes, the key's forms hidden; a body cut at that bound loses an end
// that could begin the key. False when a read failed (recorded under
// `context`).
bool AIX_ReadErrorBody(HINTERNET request, std::string_view context, std::string_view key, std::string& body);
