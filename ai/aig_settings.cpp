// The Gemini client's settings, status, defaults and request URLs.
#include <string>

#include "ai/aig.h"
#include "ai/aig_internal.h"
#include "foundation/http_state.h"
#include "foundation/sys_helpers.h"
#include "json/json.h"
#include "platform/codepage.h"

namespace aig {
namespace {

// The service's scheme and host.
constexpr std::string_view kServiceRoot = "https://generativelanguage.googleapis.com/";
// Used at initialisation and whenever AIG_SetMaxOutputTokens is given 0.
constexpr std::uint32_t kDefaultMaxTokens = 8192;

// Each thread has its own model, method, URL, status and results. Only the Process settings behind
// Settings() are shared between threads.
thread_local Thread t_state;

}  // namespace

// A function-local static, built on first use, so every file reaches the same guarded instance.
AI_Guarded<Process>& Settings() {
  static AI_Guarded<Process> settings;
  return settings;
}

Thread& T() { return t_state; }

// Every log line and status code goes to the calling thread's status, so one thread's failure
// never shows in another's status.
void Log(std::string_view routine, std::string_view text, std::int32_t code) {
  AI_LogStatus(kModule, t_state.status, routine, text, code);
}

std::string DefaultBaseUrl() { return std::string(kServiceRoot) + "v1/models"; }

// Commas go before each digit whose distance from the end is a multiple of three. For 1234567 the
// digits number 7, so commas go before indexes 1 and 4, giving "1,234,567". The magnitude is taken
// as unsigned, so the most negative int64 still converts.
std::string Grouped(std::int64_t value) {
  const bool negative = value < 0;
  const std::uint64_t magnitude = negative ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
  const std::string digits = std::to_string(magnitude);
  std::string out;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return negative ? "-" + out : out;
}

// The thread's key is masked before the line reaches the debug console.
void Debug(std::string_view line) { X_DebugPrint(AI_HideKey(std::string(line), t_state.status.key), ""); }

}  // namespace aig

using aig::T;

void AIG_LogStatus(std::string_view routine, std::string_view text, std::int32_t code) {
  aig::Log(routine, text, code);
}
// Only the value 1 clears the log. Any other value resets the code and line but keeps the log.
void AIG_ResetStatus(std::uint8_t clear_log) { AI_ResetStatus(T().status, clear_log == 1); }
std::int32_t AIG_GetStatusCode() { return T().status.code; }
std::u16string AIG_GetStatusText() { return T().status.line; }
std::string AIG_GetLog() { return T().status.log; }

// Resets the shared settings to defaults with max tokens 8192 and the default safety list. It then
// rebuilds the calling thread's state with the default model, method and v1 base URL. Other
// threads keep their own state.
void AIG_Initialize() {
  HTP_ClearLastError(1);
  AIG_ResetStatus(1);
  // The safety JSON is built before the guarded section is entered, and only the finished text is
  // stored under the lock.
  const std::string safety = AIG_DefaultSafetySettings();
  aig::Settings().With([&](aig::Process& p) {
    p = aig::Process{};
    p.max_tokens = aig::kDefaultMaxTokens;
    p.safety = safety;
  });
  aig::Thread& t = T();
  // The status is carried across the reset, so the log just started by AIG_ResetStatus(1) and any
  // later lines survive it.
  AI_Status status = std::move(t.status);
  t = aig::Thread{};
  t.status = std::move(status);
  t.model = aig::kDefaultModel;
  t.method = aig::kDefaultMethod;
  t.base_url = aig::DefaultBaseUrl();
  // "text" differs from the "text/plain" that AIG_SetResponseFormat stores for non-JSON formats.
  t.mime_type = "text";
}

// ---- Process settings ---------------------------------------------------------------

void AIG_SetAPIKey(std::string_view key) {
  std::string value = AI_Trim(key);
  aig::Settings().With([&](aig::Process& p) { p.api_key = std::move(value); });
}
std::string AIG_GetAPIKey() {
  return aig::Settings().With([](aig::Process& p) { return p.api_key; });
}

void AIG_SetMaxOutputTokens(std::uint32_t tokens) {
  // 0 means "use the default", so 0 can never be stored as a limit.
  aig::Settings().With([&](aig::Process& p) { p.max_tokens = tokens == 0 ? aig::kDefaultMaxTokens : tokens; });
}
std::uint32_t AIG_GetMaxOutputTokens() {
  return aig::Settings().With([](aig::Process& p) { return p.max_tokens; });
}

void AIG_SetTemperature(float value) {
  // Out-of-range input is stored as -1.0 instead of being ignored. For example 2.5 becomes -1.0,
  // and NaN also fails both comparisons and becomes -1.0.
  const float kept = value >= 0.0f && value <= 2.0f ? value : -1.0f;
  aig::Settings().With([&](aig::Process& p) { p.temperature = kept; });
}
float AIG_GetTemperature() {
  return aig::Settings().With([](aig::Process& p) { return p.temperature; });
}

void AIG_SetTopP(float value) {
  const float kept = value >= 0.0f && value <= 1.0f ? value : -1.0f;
  aig::Settings().With([&](aig::Process& p) { p.top_p = kept; });
}
float AIG_GetTopP() {
  return aig::Settings().With([](aig::Process& p) { return p.top_p; });
}

void AIG_SetStopSequences(std::string_view list) {
  std::string value = AI_Trim(list);
  aig::Settings().With([&](aig::Process& p) { p.stop_sequences = std::move(value); });
}
std::string AIG_GetStopSequences() {
  return aig::Settings().With([](aig::Process& p) { return p.stop_sequences; });
}

void AIG_SetSafetySettings(std::string_view entries) {
  std::string value = AI_Trim(entries);
  // An empty or blank list falls back to the default four-category list rather than sending none.
  if (value.empty()) value = AIG_DefaultSafetySettings();
  aig::Settings().With([&](aig::Process& p) { p.safety = std::move(value); });
}
std::string AIG_GetSafetySettings() {
  return aig::Settings().With([](aig::Process& p) { return p.safety; });
}

// ---- Thread settings -------------------------------------------------------------------

void AIG_SetModel(std::string_view model) {
  std::string value = AI_Trim(model);
  T().model = value.empty() ? std::string(aig::kDefaultModel) : std::move(value);
}
std::string AIG_GetModel() { return T().model; }

// A leading colon is added when missing, so "generateContent" becomes ":generateContent".
// AIG_BuildModelURL appends the method directly after the model name.
void AIG_SetMethod(std::string_view method) {
  std::string value = AI_Trim(method);
  if (value.empty())
    value = aig::kDefaultMethod;
  else if (value.front() != ':')
    value.insert(0, ":");
  T().method = std::move(value);
}
std::string AIG_GetMethod() { return T().method.empty() ? std::string(aig::kDefaultMethod) : T().method; }

void AIG_SetBaseURL(std::string_view url) { T().base_url = AI_Trim(url); }

// "v1" gives the default URL and "v1beta" or "beta" gives the beta models URL. Text starting with
// "http" is taken whole as the base URL, in its lowered form. Any other word becomes root + word +
// "/models", so "v2" gives "…/v2/models".
void AIG_SetAPIVersion(std::string_view version) {
  const std::string word = AI_Lower(AI_Trim(version));
  std::string url;
  if (word == "v1")
    url = aig::DefaultBaseUrl();
  else if (word == "v1beta" || word == "beta")
    url = std::string(aig::kServiceRoot) + "v1beta/models";
  else if (word.starts_with("http"))
    url = word;
  else
    url = std::string(aig::kServiceRoot) + word + "/models";
  T().base_url = std::move(url);
}
// The default is returned but not stored, unlike AIG_BuildModelURL, which writes it to the thread.
std::string AIG_GetBaseURL() { return T().base_url.empty() ? aig::DefaultBaseUrl() : T().base_url; }

void AIG_SetSystemInstruction(std::string_view text) { T().system = AI_Trim(text); }
std::string AIG_GetSystemInstruction() { return T().system; }

void AIG_SetThinking(std::int32_t include, std::int32_t budget) {
  // Kept as text: "include_thoughts" when on, empty when off.
  T().include_thoughts = include != 0 ? "include_thoughts" : "";
  // Negative or zero budgets are stored as 0.
  T().budget = budget > 0 ? budget : 0;
}
std::string AIG_GetThinkingInclude() { return T().include_thoughts; }
std::int32_t AIG_GetThinkingBudget() { return T().budget; }

void AIG_SetResponseFormat(std::string_view format) {
  const std::string word = AI_Lower(AI_Trim(format));
  // Only "json" and "json_object", in any case and with blanks trimmed, select the JSON MIME type.
  // Everything else becomes "text/plain".
  T().mime_type = word == "json" || word == "json_object" ? std::string(aig::kJsonMime) : "text/plain";
}
std::string AIG_GetResponseMimeType() { return T().mime_type; }

void AIG_SetOutputFile(std::string_view path) { T().output_file = AI_Trim(path); }
std::string AIG_GetOutputFile() { return T().output_file; }

void AIG_SetCopyToClipboard(std::int32_t on) { T().clipboard = on != 0 ? 1 : 0; }
std::int32_t AIG_GetCopyToClipboard() { return T().clipboard; }

// ---- Results ---------------------------------------------------------------------------

std::u16string AIG_GetLastResponse() { return T().last_response; }
std::u16string AIG_GetLastContent() { return T().content; }
std::string AIG_GetLastContentUtf8() { return T().content_utf8; }
std::u16string AIG_GetLastFinishReason() { return T().finish_reason; }
std::int32_t AIG_GetLastTotalTokens() { return T().total_tokens; }
std::int32_t AIG_GetLastHasFunctionCall() { return T().has_function_call; }
std::string AIG_GetLastFunctionCalls() { return T().function_calls; }
std::int32_t AIG_GetLastWordCount() { return T().word_count; }

// ---- Shared by the requests --------------------------------------------------------------

std::string AIG_DefaultSafetySettings() {
  // Builds four objects, each pairing a category with threshold "BLOCK_NONE", and serialises them
  // compactly. The outer brackets are then removed, so the result is the comma-joined objects
  // ready to splice into a larger array. Any JSON failure returns "".
  static constexpr std::u16string_view kCategories[] = {
      u"HARM_CATEGORY_HARASSMENT", u"HARM_CATEGORY_HATE_SPEECH", u"HARM_CATEGORY_SEXUALLY_EXPLICIT",
      u"HARM_CATEGORY_DANGEROUS_CONTENT"};
  JsonDoc doc(W_JSON_ParseString(u"[]"));
  if (!doc) return {};
  for (int i = 0; i < 4; ++i) {
    const std::u16string element = u"[" + PLT_AnsiToUtf16(std::to_string(i)) + u"]";
    if (W_JSON_EnsureObjectAtPath(doc.Get(), element) != 0 ||
        W_JSON_ObjectSetStringByPath(doc.Get(), element + u".threshold", u"BLOCK_NONE") != 0 ||
        W_JSON_ObjectSetStringByPath(doc.Get(), element + u".category", kCategories[i]) != 0)
      return {};
  }
  std::string text = PLT_Utf16ToAnsi(W_JSON_ToString(doc.Get(), 0, 0));
  // The brackets are stripped only when both ends are present, so an unexpected serialisation is
  // returned unchanged.
  if (text.size() >= 2 && text.front() == '[' && text.back() == ']') text = text.substr(1, text.size() - 2);
  return text;
}

// Joins base, "/", model and method with no separator before the method. For example "…/v1/models"
// + "/" + "gemini-2.5-flash" + ":generateContent" gives the full URL. An empty base URL is filled
// with the default and stored, but an empty model is not.
std::string AIG_BuildModelURL() {
  aig::Thread& t = T();
  if (t.base_url.empty()) t.base_url = aig::DefaultBaseUrl();
  return t.base_url + "/" + t.model + t.method;
}
