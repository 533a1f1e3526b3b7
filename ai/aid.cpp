// The DeepSeek chat client.
#include "ai/aid.h"

#include <atomic>

#include "ai/ai_module_internal.h"
#include "ai/aid_internal.h"
#include "foundation/http_state.h"
#include "foundation/number_text.h"
#include "foundation/text_ascii.h"
#include "json/clipboard.h"
#include "json/json.h"
#include "platform/codepage.h"

namespace {

// AI_LogStatus takes this module's prefix for the bracketed tag of every line and trims the kept
// log with its line cap; the header gives this module a log of 100 lines.
constexpr AI_Module kAid{"AID", 100};
// Every status code here is kBase plus an AI_k offset. AID_SetTemperature's warning is kBase +
// AI_kBadArgument, which the header gives as 800, so the offsets run upward from 0.
constexpr std::int32_t kBase = 800;

constexpr std::string_view kDefaultModel = "deepseek-chat";
constexpr std::string_view kDefaultEndpoint = "https://api.deepseek.com/v1/chat/completions";
// BuildPayload leaves max_tokens out of the body when it equals this value, so 1024 is never sent
// explicitly.
constexpr std::uint32_t kDefaultMaxTokens = 1024;
constexpr std::string_view kDefaultTemperature = "0.7";

// Process-wide settings. Setters change them only through g_settings; a request works from its own
// copy taken at its start.
struct Settings {
  std::string api_key, model, endpoint;
  std::uint32_t max_tokens = 0;
  std::string temperature, response_format;
  std::int32_t clipboard = 0;
};

// The key stays empty and the clipboard switch off. The temperature is kept as text and turned
// into a number only when a payload is built.
Settings Defaults() {
  Settings s;
  s.model = kDefaultModel;
  s.endpoint = kDefaultEndpoint;
  s.max_tokens = kDefaultMaxTokens;
  s.temperature = kDefaultTemperature;
  s.response_format = "text";
  return s;
}

// Until AID_Initialize runs, this holds a default-constructed Settings with an empty model and
// max_tokens 0. BuildPayload rejects both, because the setters never store those values.
AI_Guarded<Settings> g_settings;
// exchange returns the previous value, so when threads race only the first caller of AID_InitOnce
// sees false and runs the setup.
std::atomic<bool> g_init_once{false};

struct ThreadState {
  AI_Status status;
  AI_Exchange last;
  std::u16string content;
  std::string finish_reason;
  std::int32_t total_tokens = 0;
  std::int32_t word_count = 0;
};
// thread_local gives each thread its own status, last exchange and results, so parallel requests
// never overwrite each other's outcome.
thread_local ThreadState t;

void Log(std::string_view routine, std::string_view text, std::int32_t code) {
  AI_LogStatus(kAid, t.status, routine, text, code);
}

std::string BuildPayload(const Settings& s, std::u16string_view prompt) {
  static constexpr std::string_view kR = "AID_CreatePayload";
  // Only the code and line are reset, not the log, so AID_CallAPI can tell from the status code
  // whether this build failed.
  AI_ResetStatus(t.status, false);
  if (s.model.empty()) {
    Log(kR, "Model not set.", kBase + AI_kNoEndpoint);
    return {};
  }
  if (s.max_tokens == 0) {
    Log(kR, "MaxToken invalid.", kBase + AI_kBadArgument);
    return {};
  }
  AI_Payload p;
  if (!p.Started()) {
    Log(kR, "Failed create base JSON. " + AI_JsonErrorText(), kBase + AI_kPayload);
    return {};
  }
  p.String(u"model", PLT_AnsiToUtf16(s.model));
  p.SystemAndUser(PLT_AnsiToUtf16("You are the allknowing Yoga-Master you will output in " + s.response_format),
                  prompt);
  // The default token count is left for the service to apply.
  if (s.max_tokens != kDefaultMaxTokens) p.Number(u"max_tokens", s.max_tokens);
  if (!s.temperature.empty()) p.Number(u"temperature", AI_DecimalValue(s.temperature));
  if (s.response_format == "json") {
    p.Object(u"response_format");
    p.String(u"response_format.type", u"json_object");
  }
  p.Boolean(u"stream", false);
  // A status already set while building is kept; only a failure without one gets the generic
  // payload message.
  if (p.Failed()) {
    if (t.status.code == 0) {
      const std::string error = AI_JsonErrorText();
      Log(kR, error.empty() ? "Failed add JSON element (Unknown JSW Error)." : "Failed add JSON element. JSW: " + error,
          kBase + AI_kPayload);
    }
    return {};
  }
  std::string body;
  // On a serialize failure the status code is set. Callers check that code before they look at the
  // body.
  if (!p.Serialize(body)) Log(kR, "Failed serialize JSON payload. " + AI_JsonErrorText(), kBase + AI_kPayload);
  return body;
}

void ClearResults() {
  t.content.clear();
  t.finish_reason.clear();
  // -1 marks that no token count was read. AID_AnalyzeResponse sets it again only when
  // usage.total_tokens is present.
  t.total_tokens = -1;
  t.word_count = 0;
}

}  // namespace

void AID_LogStatus(std::string_view routine, std::string_view text, std::int32_t code) { Log(routine, text, code); }
std::int32_t AID_GetStatusCode() { return t.status.code; }
std::u16string AID_GetStatusText() { return t.status.line; }
std::string AID_GetLog() { return t.status.log; }
// Only a value of exactly 1 clears the log; 2 or any other nonzero value keeps it.
void AID_ResetStatus(std::uint8_t clear_log) { AI_ResetStatus(t.status, clear_log == 1); }

// The settings are reset for the whole process, but only the calling thread's status, last
// exchange and results are cleared; other threads keep theirs.
void AID_Initialize() {
  AI_ResetStatus(t.status, true);
  g_settings.With([](Settings& s) { s = Defaults(); });
  t.last = AI_Exchange{};
  ClearResults();
  Log("AID_Initialize", "AID Library Initialized.", 0);
}

void AID_InitOnce() {
  if (g_init_once.exchange(true)) return;
  AID_Initialize();
  AID_SetTemperature(kDefaultTemperature);
  // These time-outs come after the settings reset; the header says they apply to the calling
  // thread only.
  HTP_SetTimeouts(5000, 10000, 10000, 360000);
}

void AID_SetAPIKey(std::string_view key) {
  // An empty key is stored as it is; AID_CallAPI refuses to send while the key is empty.
  g_settings.With([&](Settings& s) { s.api_key = AI_Trim(key); });
}
std::string AID_GetAPIKey() {
  return g_settings.With([](Settings& s) { return s.api_key; });
}

void AID_SetModel(std::string_view model) {
  std::string value = AI_Trim(model);
  if (value.empty()) value = kDefaultModel;
  g_settings.With([&](Settings& s) { s.model = std::move(value); });
}
std::string AID_GetModel() {
  return g_settings.With([](Settings& s) { return s.model; });
}

void AID_SetEndpoint(std::string_view url) {
  std::string value = AI_Trim(url);
  while (!value.empty() && value.back() == '/') value.pop_back();
  if (value.empty()) value = kDefaultEndpoint;
  g_settings.With([&](Settings& s) { s.endpoint = std::move(value); });
}
std::string AID_GetEndpoint() {
  return g_settings.With([](Settings& s) { return s.endpoint; });
}

void AID_SetMaxTokens(std::uint32_t tokens) {
  g_settings.With([&](Settings& s) { s.max_tokens = tokens == 0 ? kDefaultMaxTokens : tokens; });
}
std::uint32_t AID_GetMaxTokens() {
  return g_settings.With([](Settings& s) { return s.max_tokens; });
}

void AID_SetTemperature(std::string_view text) {
  std::string value(text);
  const AI_Decimal check = AI_CheckDecimal(value, 0.0f, 2.0f, true);
  // A text that passes the check is stored as given and converted only when the payload is built.
  // Any failure stores "0.7" before the warning is logged.
  if (check != AI_Decimal::Ok) value = kDefaultTemperature;
  g_settings.With([&](Settings& s) { s.temperature = value; });
  // The status is touched only for the two failures. A valid value leaves the thread's previous
  // status as it was.
  if (check == AI_Decimal::NotNumeric)
    Log("AID_SetTemperature", "Value is not numeric. Using default.", kBase + AI_kBadArgument);
  else if (check == AI_Decimal::OutOfRange)
    Log("AID_SetTemperature", "Value out of range (0.0-2.0). Using default.", kBase + AI_kBadArgument);
}
std::string AID_GetTemperature() {
  return g_settings.With([](Settings& s) { return s.temperature; });
}

void AID_SetResponseFormat(std::string_view format) {
  // The input is trimmed and lower-cased, so " JSON " gives "json", while "xml" or "" gives
  // "text".
  const std::string value = AI_Lower(AI_Trim(format)) == "json" ? "json" : "text";
  g_settings.With([&](Settings& s) { s.response_format = value; });
}
std::string AID_GetResponseFormat() {
  return g_settings.With([](Settings& s) { return s.response_format; });
}

void AID_SetCopyToClipboard(std::int32_t on) {
  g_settings.With([&](Settings& s) { s.clipboard = on != 0 ? 1 : 0; });
}
std::int32_t AID_GetCopyToClipboard() {
  return g_settings.With([](Settings& s) { return s.clipboard; });
}

std::string AID_CreatePayload(std::u16string_view prompt) { return BuildPayload(g_settings.Copy(), prompt); }

std::int32_t AID_CallAPI(std::u16string_view prompt) {
  static constexpr std::string_view kR = "AID_CallAPI";
  // The status, HTTP error and last exchange are cleared before any check. A refused call
  // therefore leaves no answer from an earlier request for AID_AnalyzeResponse to read.
  AI_ResetStatus(t.status, false);
  HTP_ClearLastError(0);
  t.last = AI_Exchange{};
  // Requests always use a copy, so a setter on another thread cannot change this request halfway.
  const Settings s = g_settings.Copy();
  // In debug mode the request goes out without the thread's default flags.
  const std::int32_t flags = HTP_GetDebug() == 1 ? 32 : AI_RequestFlags(0);
  if (s.api_key.empty()) {
    Log(kR, "API key not set.", kBase + AI_kNoKey);
    return kBase + AI_kNoKey;
  }
  if (s.endpoint.empty()) {
    Log(kR, "Endpoint not set.", kBase + AI_kNoEndpoint);
    return kBase + AI_kNoEndpoint;
  }
  const std::string body = BuildPayload(s, prompt);
  // The status code is checked before the body. BuildPayload's own failure code is more specific,
  // and the empty-body code is only a fallback.
  if (t.status.code != 0) return t.status.code;
  if (body.empty()) return kBase + AI_kPayload;
  // AI_PostOnce records its outcome in the thread's status and the answer in t.last, which
  // AID_AnalyzeResponse reads.
  return AI_PostOnce(kAid, t.status, kBase, kR, s.endpoint, s.api_key, body, flags, HTP_GetUserAgentIndex(), t.last);
}

std::int32_t AID_AnalyzeResponse() {
  static constexpr std::string_view kR = "AID_AnalyzeResponse";
  // Results are cleared first, so every failure below leaves empty content and a token count of
  // -1.
  ClearResults();
  const std::u16string_view text = t.last.text;
  const std::u16string_view trimmed = TextTrimBlanks(text);
  if (trimmed.empty()) {
    Log(kR, "Input JSON string is empty.", kBase + AI_kBadArgument);
    return kBase + AI_kBadArgument;
  }
  // A reply that does not start with an object, such as an HTML error page beginning "<html>", is
  // rejected without parsing.
  if (trimmed.front() != u'{') {
    Log(kR, "Input does not appear to be JSON.", kBase + AI_kNotJson);
    return kBase + AI_kNotJson;
  }
  JsonDoc doc(W_JSON_ParseString(text));
  if (!doc) {
    Log(kR, "Failed parse JSON. " + AI_JsonErrorText(), kBase + AI_kNotJson);
    return kBase + AI_kNotJson;
  }
  const std::u16string message = W_JSON_GetStringByPath(doc.Get(), u"error.message");
  // An error object counts only when the lookup succeeded and gave a non-empty message. The
  // message then also becomes the content, quoted and with the key hidden.
  if (W_JSON_GetLastError() == 0 && !message.empty()) {
    const std::string m = PLT_Utf16ToAnsi(message);
    Log(kR, "API returned error: " + m, kBase + AI_kServiceError);
    t.content = AI_HideKey(u"\"Error: " + message + u"\"", t.status.key);
    return kBase + AI_kServiceError;
  }
  // The error left by the error.message lookup is cleared, so the next check sees only the content
  // lookup's own error.
  AI_ClearJsonError();
  constexpr std::u16string_view kContent = u"choices[0].message.content";
  std::u16string content = W_JSON_GetStringByPath(doc.Get(), kContent);
  if (const std::int32_t error = W_JSON_GetLastError(); error != 0) {
    const std::string why = AI_JsonErrorText();
    // A missing content, or content that is JSON null, gives empty content and still succeeds. For
    // example, {"choices":[{"message":{"content":null}}]} returns 0 with "" as content. Any other
    // lookup error fails with AI_kNoContent.
    const bool null = error == kJsonErrType && W_JSON_GetTypeByPath(doc.Get(), kContent) == kJsonNull;
    content.clear();
    if (error != kJsonErrNotFound && !null) {
      Log(kR, "Failed get content. " + why, kBase + AI_kNoContent);
      return kBase + AI_kNoContent;
    }
    AI_ClearJsonError();
  }
  std::string finish = PLT_Utf16ToAnsi(W_JSON_GetStringByPath(doc.Get(), u"choices[0].finish_reason"));
  if (W_JSON_GetLastError() != 0) {
    finish = "unknown";
    AI_ClearJsonError();
  }
  std::int32_t total = -1;
  const std::u16string tokens = W_JSON_GetNumberByPath(doc.Get(), u"usage.total_tokens");
  if (W_JSON_GetLastError() == 0)
    total = static_cast<std::int32_t>(X_RoundToInt64(X_TextToNumber(PLT_Utf16ToAnsi(tokens))));
  else
    AI_ClearJsonError();
  // The key is hidden before words are counted and the content is stored, so the count and any
  // clipboard copy see the masked text.
  content = AI_HideKey(std::move(content), t.status.key);
  t.word_count = content.empty() ? 0 : AI_CountWords(PLT_Utf16ToAnsi(content));
  t.finish_reason = std::move(finish);
  t.total_tokens = total;
  t.content = std::move(content);
  doc.Reset();
  // The clipboard switch is read at this point, not from the request's copy of the settings.
  if (!t.content.empty() && AID_GetCopyToClipboard() == 1) HTP_SetClipboard(t.content);
  return 0;
}

std::u16string AID_ChatCompletion(std::u16string_view prompt) {
  if (AID_CallAPI(prompt) != 0) return {};
  if (AID_AnalyzeResponse() != 0) return {};
  // A successful answer with empty or null content also returns "", but the status code stays 0.
  return t.content;
}

// Only the response text and the key used for hiding are set; the raw response is left untouched.
void AID_Internal_SetLastResponse(std::u16string_view text, std::string_view key) {
  t.last.text.assign(text);
  t.status.key.assign(key);
}

std::string AID_GetLastRawResponse() { return t.last.raw; }
std::u16string AID_GetLastResponse() { return t.last.text; }
std::u16string AID_GetLastContent() { return t.content; }
std::string AID_GetLastFinishReason() { return t.finish_reason; }
std::int32_t AID_GetLastTotalTokens() { return t.total_tokens; }
std::int32_t AID_GetLastWordCount() { return t.word_count; }
