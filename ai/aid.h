// The DeepSeek chat client: one user prompt at a time to a chat-completions
// service, the answer's text back. Status codes 800-808 (0 = success); every
// outcome is told by the calling thread's status code, status line and log
// (100 lines), never by an exception or a message.
//
//   AID_InitOnce();                         // defaults, once per process
//   AID_SetAPIKey(key);
//   std::u16string answer = AID_ChatCompletion(u"prompt");
//   if (answer.empty()) ... AID_GetStatusCode(), AID_GetStatusText() ...
//
// Settings are process-wide (any thread may set them; a request copies them
// at its start); status and results belong to the calling thread. Texts of
// settings and messages are Windows-1252 byte texts. The key goes only in
// the Authorization header; where a service echoes it, every status line,
// result and kept answer shows "***" in its place (a key of 8 characters or
// more).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Status and log of the calling thread.
void AID_LogStatus(std::string_view routine, std::string_view text, std::int32_t code);
std::int32_t AID_GetStatusCode();
std::u16string AID_GetStatusText();
std::string AID_GetLog();
void AID_ResetStatus(std::uint8_t clear_log);

// Every setting to its default, and the calling thread's status (with its
// log) and results cleared.
void AID_Initialize();
// The first call in the process: AID_Initialize, the temperature "0.7" and
// the calling thread's HTTP time-outs 5000, 10000, 10000 and 360000 ms.
void AID_InitOnce();

// Settings. The endpoint's default is the service's chat-completions URL.
void AID_SetAPIKey(std::string_view key);
std::string AID_GetAPIKey();
void AID_SetModel(std::string_view model);  // empty: "deepseek-chat"
std::string AID_GetModel();
void AID_SetEndpoint(std::string_view url);  // trailing "/" removed
std::string AID_GetEndpoint();
void AID_SetMaxTokens(std::uint32_t tokens);  // 0: 1024
std::uint32_t AID_GetMaxTokens();
// A decimal text within 0.0 to 2.0 ("," read as "."); else "0.7" with a
// warning (800) as the thread's status.
void AID_SetTemperature(std::string_view text);
std::string AID_GetTemperature();
void AID_SetResponseFormat(std::string_view format);  // "json" or "text"
std::string AID_GetResponseFormat();
void AID_SetCopyToClipboard(std::int32_t on);
std::int32_t AID_GetCopyToClipboard();

// The request body (compact JSON, ASCII), or "" with the reason as status.
std::string AID_CreatePayload(std::u16string_view prompt);
// Sends the prompt: 0, 801, 802, 803, 804, 805 or 808.
std::int32_t AID_CallAPI(std::u16string_view prompt);
// Reads the thread's last response text into its results: 0, 800, 806, 807
// or 808.
std::int32_t AID_AnalyzeResponse();
// AID_CallAPI, then AID_AnalyzeResponse: the answer, or "" on failure.
std::u16string AID_ChatCompletion(std::u16string_view prompt);

// Results of the calling thread.
std::string AID_GetLastRawResponse();
std::u16string AID_GetLastResponse();
std::u16string AID_GetLastContent();
std::string AID_GetLastFinishReason();
std::int32_t AID_GetLastTotalTokens();
std::int32_t AID_GetLastWordCount();
