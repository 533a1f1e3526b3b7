// The OpenRouter client: chat completions (text and vision), embeddings and
// image generation through the router's OpenAI-style API. Status codes
// 700-712 and 799; every outcome is told by the calling thread's status
// code, status line and log (100 lines).
//
//   AIO_Initialize();
//   AIO_SetAPIKey(key);
//   AIO_SetModel("openai/gpt-4o-mini");
//   std::u16string answer = AIO_ChatCompletion(u"Hello");
//   if (AIO_GetStatusCode() != 0) ... answer holds the error text ...
//
// A request is tried retries + 1 times (the retries setting, default 1, at
// most 10; pauses 500 x 2^n ms) unless an answer is final or the request
// could not go out (a site URL or app title with a line break fails at
// once). Settings are process-wide behind the module lock; status and
// results belong to the calling thread. The key goes only in the
// Authorization header; where a service echoes it, every status line,
// result and kept answer shows "***" in its place (a key of 8 characters or
// more).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "web/http/http_request.h"

// Status and log of the calling thread.
void AIO_LogStatus(std::string_view routine, std::string_view text, std::int32_t code);
std::int32_t AIO_GetStatusCode();
std::u16string AIO_GetStatusText();
std::string AIO_GetLog();
void AIO_ResetStatus(std::uint8_t clear_log);

// Every setting to its default; the calling thread's HTTP error, status (with
// its log) and results cleared. JSON documents stay with their owners.
void AIO_Initialize();
void AIO_ResetDefaults();

// ---- Settings -----------------------------------------------------------------

void AIO_SetAPIKey(std::string_view key);
std::string AIO_GetAPIKey();
void AIO_SetModel(std::string_view model);  // empty: "openai/gpt-4o"
std::string AIO_GetModel();
void AIO_SetSiteUrl(std::string_view url);  // "HTTP-Referer" when set
std::string AIO_GetSiteUrl();
void AIO_SetAppTitle(std::string_view title);  // "X-Title" when set
std::string AIO_GetAppTitle();
// URLs: trailing "/" removed, empty gives the default.
void AIO_SetBaseUrl(std::string_view url);
std::string AIO_GetBaseUrl();
void AIO_SetChatEndpoint(std::string_view url);
std::string AIO_GetChatEndpoint();
void AIO_SetEmbeddingsEndpoint(std::string_view url);
std::string AIO_GetEmbeddingsEndpoint();
void AIO_SetImagesEndpoint(std::string_view url);
std::string AIO_GetImagesEndpoint();
void AIO_SetMaxTokens(std::int32_t tokens);  // not above 0: 4096
std::int32_t AIO_GetMaxTokens();
void AIO_SetTopK(std::int32_t k);  // negative: 0
std::int32_t AIO_GetTopK();
void AIO_SetTopLogprobs(std::int32_t n);  // negative: 0
std::int32_t AIO_GetTopLogprobs();
// Sampling values as decimal texts ("," read as "."; "" leaves them out);
// an invalid one stores "" with a warning (700).
void AIO_SetTemperature(std::string_view text);  // 0.0 to 2.0
std::string AIO_GetTemperature();
void AIO_SetTopP(std::string_view text);  // 0.0 to 1.0
std::string AIO_GetTopP();
void AIO_SetMinP(std::string_view text);  // above 0.0, at most 1.0
std::string AIO_GetMinP();
void AIO_SetTopA(std::string_view text);  // above 0.0
std::string AIO_GetTopA();
void AIO_SetPresencePenalty(std::string_view text);  // -2.0 to 2.0
std::string AIO_GetPresencePenalty();
void AIO_SetFrequencyPenalty(std::string_view text);  // -2.0 to 2.0
std::string AIO_GetFrequencyPenalty();
// Stored trimmed; checked when a payload is built (raw JSON where noted).
void AIO_SetLogitBias(std::string_view json);
std::string AIO_GetLogitBias();
void AIO_SetSeed(std::string_view seed);
std::string AIO_GetSeed();
void AIO_SetTools(std::string_view json);
std::string AIO_GetTools();
void AIO_SetToolChoice(std::string_view choice);  // "auto", "none" or JSON
std::string AIO_GetToolChoice();
void AIO_SetResponseFormat(std::string_view json);
std::string AIO_GetResponseFormat();
void AIO_SetMessagesJSON(std::string_view json);  // sent in place of the prompt
std::string AIO_GetMessagesJSON();
void AIO_SetUser(std::string_view user);
std::string AIO_GetUser();
void AIO_SetStop(std::string_view list);  // the first four comma pieces
std::string AIO_GetStop();
void AIO_SetStream(std::int32_t on);  // on: 712, answers still come whole
std::int32_t AIO_GetStream();
void AIO_SetRetries(std::int32_t retries);  // -1: 1; 0..10; above 10: 10
std::int32_t AIO_GetRetries();
void AIO_SetCopyToClipboard(std::int32_t on);
std::int32_t AIO_GetCopyToClipboard();
void AIO_SetImageSize(std::string_view size);  // by AIO_NormalizeImageSize
std::string AIO_GetImageSize();
void AIO_SetImageQuality(std::string_view quality);  // "standard" or "hd"
std::string AIO_GetImageQuality();
void AIO_SetImageResponseFormat(std::string_view format);  // "url" or "b64_json"
std::string AIO_GetImageResponseFormat();
// One of "1024x1024", "1792x1024", "1024x1792" from a size or a number.
void AIO_NormalizeImageSize(std::string_view text, std::string& result);

// ---- Requests -------------------------------------------------------------------

// The request bodies (compact JSON), or "" with the reason as status.
std::string AIO_CreateJSONPayload(std::u16string_view prompt);
std::string AIO_CreateVisionJSONPayload(std::u16string_view prompt, std::string_view base64,
                                        std::string_view mime_type);
std::string AIO_CreateEmbeddingsJSONPayload(std::u16string_view input);
std::string AIO_CreateImagesJSONPayload(std::u16string_view prompt);
// Authorization, Content-Type, then HTTP-Referer and X-Title when set, in
// the array's records from its first; unused records are left empty.
void AIO_BuildHeaders(HTP_HeaderArray& headers, std::string_view key);
// POSTs the payload with retries (retries below 0: the setting). The answer
// in `raw` (empty after an HTTP error); the outcome as status.
void AIO_CallAPI(std::string_view payload, std::string_view endpoint, std::string_view key_override,
                 std::int32_t flags, std::int32_t retries, std::string& raw);

// ---- Analysers: the status code (each starts from a cleared status) -------------------

// Clipboard mode 0 never copies, 1 always, anything else by the setting.
std::int32_t AIO_AnalyzeResponse(std::u16string_view answer, std::int32_t clipboard_mode);
std::int32_t AIO_AnalyzeEmbeddingsResponse(std::u16string_view answer);
std::int32_t AIO_AnalyzeImagesResponse(std::u16string_view answer);

// ---- Operations -------------------------------------------------------------------------

// The content after an analysis whatever its outcome (an error text begins
// with a double quote and "Error:"); tell success by the status code.
std::u16string AIO_ChatCompletion(std::u16string_view prompt);
std::u16string AIO_VisionCompletion(std::u16string_view prompt, std::string_view base64, std::string_view mime_type);
// The embedding as compact JSON, the image's URL: "" on failure.
std::u16string AIO_GenerateEmbeddings(std::u16string_view input);
std::u16string AIO_GenerateImageURL(std::u16string_view prompt);
// Writes the image to the file named, replacing it whole (through a new
// temporary file renamed over it; a failed write leaves the old file): the
// trimmed path, or "" on failure.
std::string AIO_GenerateImageToFile(std::u16string_view prompt, std::string_view path);

// ---- Results of the calling thread ------------------------------------------------------

std::u16string AIO_GetLastResponse();
std::string AIO_GetLastRawResponse();
std::u16string AIO_GetLastContent();
std::string AIO_GetLastToolCalls();
std::int32_t AIO_GetLastWordCount();
std::string AIO_GetLastFinishReason();
std::int32_t AIO_GetLastPromptTokens();
std::int32_t AIO_GetLastCompletionTokens();
std::int32_t AIO_GetLastTotalTokens();
std::int32_t AIO_GetLastHasToolCalls();
std::u16string AIO_GetLastResult();
std::string AIO_GetLastResultUtf8();
