// The OpenAI-compatible chat client: one prompt to a chat-completions
// service (any host that speaks that API; the default is the Groq one), the
// answer back whole, or streamed as server-sent events either to a callback
// on the calling thread or through a background thread the caller polls.
// Status codes 400-410 and 499; every outcome is told by the calling
// thread's status code, status line and log (100 lines).
//
//   AIX_Initialize();
//   AIX_SetAPIKey(key);
//   AIX_SetEndpoint("https://host/openai/v1/chat/completions");
//   std::u16string answer = AIX_ChatCompletion(u"Hello");   // 4 tries
//   if (AIX_GetStatusCode() != 0) ... AIX_GetStatusText() ...
//
// Background stream:
//   AIX_ChatCompletion_StreamStart(u"Hello", 0, 0, nullptr);
//   while (AIX_IsStreamActive())
//     if (AIX_IsStreamDataReady()) { text += AIX_GetStreamChunk(); AIX_AckStreamData(); }
//   if (AIX_IsStreamDataReady()) { text += AIX_GetStreamChunk(); AIX_AckStreamData(); }
//   AIX_GetStreamStatus(), AIX_GetStreamError() ...
//
// Settings are process-wide (any thread may set them; a request copies them
// at its start); status and results belong to the calling thread. Setting
// texts are Windows-1252. The key goes only in the Authorization header;
// where a service echoes it, every status line, result and streamed text
// shows "***" in its place (a key of 8 characters or more).
// Bounds: retries at most 10; a streamed answer keeps at most 64 MiB of text
// the caller has not taken and 1 MiB of an unfinished event line (past
// either: 405 "Streamed answer too large."); a stop request ends a
// background stream at the thread's next look, which a network wait
// delays by at most 50 ms.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/thread.h"

// Status and log of the calling thread.
void AIX_LogStatus(std::string_view routine, std::string_view text, std::int32_t code);
void AIX_ResetStatus(std::uint8_t clear_log);
std::int32_t AIX_GetStatusCode();
std::u16string AIX_GetStatusText();
std::string AIX_GetLog();

// The first call in the process: every setting to its default, the calling
// thread's results cleared and its HTTP time-outs 5000, 10000, 15000 and
// 360000 ms, default flags 0, user-agent index 0.
void AIX_InitOnce();
// Every setting to its default; the calling thread's HTTP error, status
// (with its log) and results cleared; a running background stream stopped
// and waited for, and the stream state reset.
void AIX_Initialize();
// The first request of each kind (chat, vision, streamed, background) gives
// the defaults to the settings never set, and keeps the ones the caller set.

// ---- Settings ------------------------------------------------------------------

void AIX_SetAPIKey(std::string_view key);
std::string AIX_GetAPIKey();
void AIX_SetModel(std::string_view model);  // empty: "llama3-8b-8192"
std::string AIX_GetModel();
void AIX_SetEndpoint(std::string_view url);  // empty: the default endpoint
std::string AIX_GetEndpoint();
void AIX_SetMaxTokens(std::uint32_t tokens);  // 1..128000, else 4096
std::uint32_t AIX_GetMaxTokens();
// Decimal texts ("" leaves the member out); a text that is no number or out
// of range stores "" without a message.
void AIX_SetTemperature(std::string_view text);  // 0.0 to 2.0
std::string AIX_GetTemperature();
void AIX_SetTopP(std::string_view text);  // 0.0 to 1.0
std::string AIX_GetTopP();
void AIX_SetPresencePenalty(std::string_view text);  // -2.0 to 2.0
std::string AIX_GetPresencePenalty();
void AIX_SetFrequencyPenalty(std::string_view text);  // -2.0 to 2.0
std::string AIX_GetFrequencyPenalty();
void AIX_SetStream(std::int32_t on);  // -1 and 0: 0; else 1
std::int32_t AIX_GetStream();
void AIX_SetStop(std::string_view list);  // the first four comma pieces
std::string AIX_GetStop();
void AIX_SetResponseFormat(std::string_view format);  // "text" or "json_object"
std::string AIX_GetResponseFormat();
void AIX_SetSeed(std::int32_t seed);  // -1: 0 (not sent)
std::int32_t AIX_GetSeed();
void AIX_SetUser(std::string_view user);
std::string AIX_GetUser();
void AIX_SetCopyToClipboard(std::int32_t on);  // -1 and 0: 0; else 1
std::int32_t AIX_GetCopyToClipboard();

// ---- Payloads, request, analysis --------------------------------------------------

// The request bodies (compact JSON, ASCII), or "" with the reason as status.
std::string AIX_CreateGrokJSONPayload(std::u16string_view prompt);
std::string AIX_CreateGrokVisionPayload(std::u16string_view prompt, std::string_view base64,
                                        std::string_view mime_type);

// POSTs the chat payload up to retries + 1 times (negative: 3 retries; at
// most 10). Blank overrides use the settings; a max-token override of 0 the
// setting; model and max tokens given here go into this call's payload.
// Flags 0: the thread's default flags without the certificate-check
// exemption (only flags given here may switch certificate checks off). The
// answer in `raw` (empty after an HTTP client error); the outcome as status.
void AIX_CallGrokAPI(std::u16string_view prompt, std::string_view endpoint, std::string_view model,
                     std::string_view api_key, std::int32_t max_tokens, std::int32_t flags, std::int32_t retries,
                     std::string& raw);
// Reads a chat-completions answer into the thread's results. Clipboard
// choice 0 never copies, 1 copies, anything else follows the setting.
void AnalyzeGrokResponse(std::u16string_view answer, std::int32_t clipboard_choice);

// One call each: the content, or "" on failure.
std::u16string AIX_ChatCompletion(std::u16string_view prompt);
std::u16string AIX_VisionCompletion(std::u16string_view prompt, std::string_view base64,
                                    std::string_view mime_type);

// Results of the calling thread.
std::u16string AIX_GetLastContent();
std::string AIX_GetLastContentAnsi();
std::u16string AIX_GetLastFinishReason();
std::int32_t AIX_GetLastTotalTokens();
std::int32_t AIX_GetLastPromptTokens();
std::int32_t AIX_GetLastCompletionTokens();
std::int32_t AIX_GetLastWordCount();

// ---- Streaming ------------------------------------------------------------------

// Takes a piece of event text (whole lines) and the caller's value; 0 goes
// on, anything else stops the stream.
using AIX_StreamCallback = std::int32_t (*)(std::u16string_view piece, std::int32_t user);

// The answer text of a piece of event text: the "delta.content" of choice 0
// (the choice whose "index" is 0, or without an "index" the first) of each
// "data:" line, joined; "[DONE]", other choices and lines that do not parse
// add nothing.
std::u16string INT_ParseGrokStreamChunk(std::u16string_view piece);

// Streams the answer on the calling thread: the callback gets the event text
// as it arrives, always in whole lines (INT_ParseGrokStreamChunk reads the
// answer's text from it). 0, or the status code.
std::int32_t AIX_ChatCompletion_Streamed(std::u16string_view prompt, AIX_StreamCallback callback,
                                         std::int32_t user);

// Starts the background stream (one at a time: 499 while one runs). The
// thread works on its own copies of the prompt and the settings. The two
// numbers are not used. `handle`, when given, names the thread for
// PLT_ThreadHandleWait and PLT_ThreadHandleExitCode until the next start;
// the module waits for its own thread and releases the handle, the caller
// releases nothing. 0 or the status.
std::int32_t AIX_ChatCompletion_StreamStart(std::u16string_view prompt, std::int32_t unused1, std::int32_t unused2,
                                            PLT_ThreadHandle* handle);

// The stream state, each read or write under the stream lock. After a
// normal end, active stays 1 until the caller has been handed the last text
// (so text that arrived before the end is never dropped); the published
// text is not replaced before the caller acknowledges it, later text is
// joined onto the next. A stop request (honoured within 50 ms) or a failure
// ends the stream at once: active is 0, the piece already published stays
// readable, and text not handed out yet is dropped (after a stop with 499
// "Stream finished, but final data lost as client wasn't ready.").
std::int32_t AIX_IsStreamActive();
std::int32_t AIX_IsStreamDataReady();
std::u16string AIX_GetStreamChunk();
void AIX_AckStreamData();
void AIX_RequestStreamStop();
std::int32_t AIX_GetStreamStatus();
std::u16string AIX_GetStreamError();

// Stops a running stream, waits for its thread to end, then restores every
// default (AIX_Initialize).
void AIX_Shutdown();
