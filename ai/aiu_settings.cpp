// The OpenAI client's status, settings and result fields.
#include <array>

#include "ai/aiu_internal.h"
#include "foundation/http_state.h"
#include "foundation/number_text.h"
#include "foundation/text_helpers.h"
#include "platform/codepage.h"

namespace {

constexpr std::string_view kHost = "https://api.openai.com";
// These URLs are the defaults that FillDefaults fills in and that the SetOr setters fall back to.
const std::string kChat = std::string(kHost) + "/v1/chat/completions";
const std::string kResponses = std::string(kHost) + "/v1/responses";
const std::string kEmbeddings = std::string(kHost) + "/v1/embeddings";
const std::string kImages = std::string(kHost) + "/v1/images/generations";
const std::string kTranscription = std::string(kHost) + "/v1/audio/transcriptions";
const std::string kSpeech = std::string(kHost) + "/v1/audio/speech";
constexpr std::string_view kDefaultSize = "1024x1024";

// Each thread has its own status, last response, results and embedding. The settings are one
// shared record behind AIU_SettingsRecord.
thread_local AIU_Thread t;

template <class T>
T Get(T AIU_Settings::*field) {
  // Reads the field under the record's guard and returns it by value.
  return AIU_SettingsRecord().With([&](AIU_Settings& s) { return s.*field; });
}

template <class T>
void Put(T AIU_Settings::*field, T value) {
  AIU_SettingsRecord().With([&](AIU_Settings& s) { s.*field = std::move(value); });
}

// Trimmed; empty gives the fallback.
void SetOr(std::string AIU_Settings::*field, std::string_view text, std::string_view fallback) {
  // AIU_SetModel("   ") stores the default model, and an empty endpoint URL restores that
  // endpoint's default.
  std::string value = AI_Trim(text);
  if (value.empty()) value = fallback;
  Put(field, std::move(value));
}

// Lower-cased; one of the allowed values, else the first of them.
template <std::size_t N>
void SetOneOf(std::string AIU_Settings::*field, std::string_view text, const std::array<std::string_view, N>& allowed) {
  // Compared after lower-casing. AIU_SetVoice(" Nova ") stores "nova", and AIU_SetVoice("robot")
  // stores "alloy".
  const std::string value = AI_Lower(AI_Trim(text));
  std::string stored(allowed[0]);
  for (std::string_view a : allowed)
    if (value == a) stored = value;
  Put(field, std::move(stored));
}

void SetDecimal(std::string AIU_Settings::*field, std::string_view text, float lo, float hi) {
  std::string value(text);
  // The text is stored exactly as given when AI_CheckDecimal accepts it for the range lo to hi.
  // Otherwise the setting is cleared, and the payload builders then omit it.
  if (AI_CheckDecimal(value, lo, hi, false) != AI_Decimal::Ok) value.clear();
  Put(field, std::move(value));
}

// Both 0 and -1 mean off, and any other value means on; for example, 5 is stored as 1.
std::int32_t Switch(std::int32_t on) { return on == 0 || on == -1 ? 0 : 1; }

}  // namespace

void AIU_ResetThread() {
  // Touches only this thread's state; the shared settings are left as they are.
  HTP_ClearLastError(1);
  AI_ResetStatus(t.status, true);
  t.last_response.clear();
  t.results = AIU_Results{};
  // The token counts start at -1 rather than 0.
  t.results.prompt_tokens = t.results.completion_tokens = t.results.total_tokens = -1;
  t.embedding.clear();
}

AI_Guarded<AIU_Settings>& AIU_SettingsRecord() {
  // A function-local static: one record for the whole process, created on first use and shared by
  // all threads.
  static AI_Guarded<AIU_Settings> record;
  return record;
}

AIU_Thread& AIU_State() { return t; }

void AIU_Log(std::string_view routine, std::string_view text, std::int32_t code) {
  AI_LogStatus(kAiu, t.status, routine, text, code);
}

std::u16string AIU_W(std::string_view ansi) { return PLT_AnsiToUtf16(ansi); }
std::string AIU_A(std::u16string_view text) { return PLT_Utf16ToAnsi(text); }

// Fills only fields that are still empty or 0, so values already set survive.
void AIU_Settings::FillDefaults() {
  auto fill = [](std::string& field, std::string_view value) {
    if (field.empty()) field = value;
  };
  fill(model, kAiuDefaultModel);
  fill(chat, kChat);
  fill(responses, kResponses);
  fill(embeddings, kEmbeddings);
  fill(images, kImages);
  if (max_tokens == 0) max_tokens = kAiuDefaultMaxTokens;
  fill(tool_choice, "auto");
  fill(response_format, "text");
  fill(store, "false");
  fill(transcription, kTranscription);
  fill(transcription_model, "gpt-4o-transcribe");
  fill(speech, kSpeech);
  fill(speech_model, "tts-1");
  fill(voice, "alloy");
  fill(secondary_model, "gpt-4o");
  fill(image_size, kDefaultSize);
  fill(image_quality, "standard");
  fill(image_format, "url");
  // The settings whose default is empty or 0 (key, sampling texts, stop,
  // tools, seed, user, ids, switches) are already at it.
}

// ---- Status ------------------------------------------------------------------------

void AIU_LogStatus(std::string_view routine, std::string_view text, std::int32_t code) { AIU_Log(routine, text, code); }
// This and the other status getters read the calling thread's status only.
std::int32_t AIU_GetStatusCode() { return t.status.code; }
std::u16string AIU_GetStatusText() { return t.status.line; }
std::string AIU_GetLog() { return t.status.log; }
// Only a value of 1 clears the log as well; any other value keeps it.
void AIU_ResetStatus(std::uint8_t clear_log) { AI_ResetStatus(t.status, clear_log == 1); }

// Unlike the first AIU_VisionCompletion call, this replaces every shared setting, including ones
// already set, with a fresh default record. It affects all threads.
void AIU_Initialize() {
  AIU_ResetThread();
  AIU_SettingsRecord().With([](AIU_Settings& s) {
    s = AIU_Settings{};
    s.FillDefaults();
  });
}

// ---- Settings -----------------------------------------------------------------------

void AIU_SetAPIKey(std::string_view key) { Put(&AIU_Settings::api_key, AI_Trim(key)); }
std::string AIU_GetAPIKey() { return Get(&AIU_Settings::api_key); }
void AIU_SetModel(std::string_view model) { SetOr(&AIU_Settings::model, model, kAiuDefaultModel); }
std::string AIU_GetModel() { return Get(&AIU_Settings::model); }

void AIU_SetChatEndpoint(std::string_view url) {
  // The word "reset", in any case, restores the default chat endpoint, just as empty text does.
  // The other endpoint setters recognise only empty text.
  const bool reset = AI_Lower(AI_Trim(url)) == "reset";
  SetOr(&AIU_Settings::chat, reset ? std::string_view() : url, kChat);
}
std::string AIU_GetChatEndpoint() { return Get(&AIU_Settings::chat); }
void AIU_SetResponsesEndpoint(std::string_view url) { SetOr(&AIU_Settings::responses, url, kResponses); }
std::string AIU_GetResponsesEndpoint() { return Get(&AIU_Settings::responses); }
void AIU_SetEmbeddingsEndpoint(std::string_view url) { SetOr(&AIU_Settings::embeddings, url, kEmbeddings); }
std::string AIU_GetEmbeddingsEndpoint() { return Get(&AIU_Settings::embeddings); }
void AIU_SetImagesEndpoint(std::string_view url) { SetOr(&AIU_Settings::images, url, kImages); }
std::string AIU_GetImagesEndpoint() { return Get(&AIU_Settings::images); }
void AIU_SetTranscriptionEndpoint(std::string_view url) { SetOr(&AIU_Settings::transcription, url, kTranscription); }
std::string AIU_GetTranscriptionEndpoint() { return Get(&AIU_Settings::transcription); }
void AIU_SetSpeechEndpoint(std::string_view url) { SetOr(&AIU_Settings::speech, url, kSpeech); }
std::string AIU_GetSpeechEndpoint() { return Get(&AIU_Settings::speech); }

void AIU_SetMaxTokens(std::uint32_t tokens) {
  // 0 gives the default, and anything above kAiuMaxMaxTokens is capped at that maximum.
  Put(&AIU_Settings::max_tokens,
      tokens == 0 ? kAiuDefaultMaxTokens : tokens > kAiuMaxMaxTokens ? kAiuMaxMaxTokens : tokens);
}
std::uint32_t AIU_GetMaxTokens() { return Get(&AIU_Settings::max_tokens); }

void AIU_SetTemperature(std::string_view text) { SetDecimal(&AIU_Settings::temperature, text, 0.0f, 2.0f); }
std::string AIU_GetTemperature() { return Get(&AIU_Settings::temperature); }
void AIU_SetTopP(std::string_view text) { SetDecimal(&AIU_Settings::top_p, text, 0.0f, 1.0f); }
std::string AIU_GetTopP() { return Get(&AIU_Settings::top_p); }
void AIU_SetPresencePenalty(std::string_view text) { SetDecimal(&AIU_Settings::presence, text, -2.0f, 2.0f); }
std::string AIU_GetPresencePenalty() { return Get(&AIU_Settings::presence); }
void AIU_SetFrequencyPenalty(std::string_view text) { SetDecimal(&AIU_Settings::frequency, text, -2.0f, 2.0f); }
std::string AIU_GetFrequencyPenalty() { return Get(&AIU_Settings::frequency); }

void AIU_SetStream(std::int32_t on) { Put(&AIU_Settings::stream, Switch(on)); }
std::int32_t AIU_GetStream() { return Get(&AIU_Settings::stream); }
void AIU_SetCopyToClipboard(std::int32_t on) { Put(&AIU_Settings::clipboard, Switch(on)); }
std::int32_t AIU_GetCopyToClipboard() { return Get(&AIU_Settings::clipboard); }

void AIU_SetStop(std::string_view list) { Put(&AIU_Settings::stop, AI_JoinStop(list)); }
std::string AIU_GetStop() { return Get(&AIU_Settings::stop); }
void AIU_SetTools(std::string_view text) { Put(&AIU_Settings::tools, AI_Trim(text)); }
std::string AIU_GetTools() { return Get(&AIU_Settings::tools); }

void AIU_SetToolChoice(std::string_view choice) {
  std::string value = AI_Lower(AI_Trim(choice));
  // "Required" is stored as "required". A "name:" choice is kept but lower-cased, so
  // "name:Get_Time" becomes "name:get_time". Anything else becomes "auto".
  if (value != "none" && value != "auto" && value != "required" && !value.starts_with("name:")) value = "auto";
  Put(&AIU_Settings::tool_choice, std::move(value));
}
std::string AIU_GetToolChoice() { return Get(&AIU_Settings::tool_choice); }
void AIU_SetResponseFormat(std::string_view format) {
  SetOneOf(&AIU_Settings::response_format, format, std::array<std::string_view, 2>{"text", "json_object"});
}
std::string AIU_GetResponseFormat() { return Get(&AIU_Settings::response_format); }
void AIU_SetSeed(std::int32_t seed) { Put(&AIU_Settings::seed, seed == -1 ? 0 : seed); }
std::int32_t AIU_GetSeed() { return Get(&AIU_Settings::seed); }
void AIU_SetUser(std::string_view user) { Put(&AIU_Settings::user, AI_Trim(user)); }
std::string AIU_GetUser() { return Get(&AIU_Settings::user); }
void AIU_SetStore(std::string_view store) {
  SetOneOf(&AIU_Settings::store, store, std::array<std::string_view, 2>{"false", "true"});
}
std::string AIU_GetStore() { return Get(&AIU_Settings::store); }
void AIU_SetPreviousResponseId(std::string_view id) { Put(&AIU_Settings::previous_id, AI_Trim(id)); }
std::string AIU_GetPreviousResponseId() { return Get(&AIU_Settings::previous_id); }
void AIU_SetSpareText(std::string_view text) { Put(&AIU_Settings::spare, AI_Trim(text)); }
std::string AIU_GetSpareText() { return Get(&AIU_Settings::spare); }
void AIU_SetTranscriptionModel(std::string_view model) {
  SetOr(&AIU_Settings::transcription_model, model, "gpt-4o-transcribe");
}
std::string AIU_GetTranscriptionModel() { return Get(&AIU_Settings::transcription_model); }
void AIU_SetSpeechModel(std::string_view model) {
  SetOneOf(&AIU_Settings::speech_model, model, std::array<std::string_view, 2>{"tts-1", "tts-1-hd"});
}
std::string AIU_GetSpeechModel() { return Get(&AIU_Settings::speech_model); }
void AIU_SetVoice(std::string_view voice) {
  SetOneOf(&AIU_Settings::voice, voice,
           std::array<std::string_view, 6>{"alloy", "echo", "fable", "onyx", "nova", "shimmer"});
}
std::string AIU_GetVoice() { return Get(&AIU_Settings::voice); }
void AIU_SetSecondaryModel(std::string_view model) { SetOr(&AIU_Settings::secondary_model, model, "gpt-4o"); }
std::string AIU_GetSecondaryModel() { return Get(&AIU_Settings::secondary_model); }

// "1792x1024" is kept as it is. "512" gives "1024x1024", "1200" gives "1024x1792", and "1500x900"
// is read as 1500 and gives "1792x1024". Empty text, "abc" and "0x5" all give the default.
void INT_AIU_NormalizeImageSize(std::string_view text, std::string& result) {
  result = kDefaultSize;
  if (text.empty()) return;
  const std::string value = AI_Lower(AI_Trim(text));
  if (value == "1024x1024" || value == "1792x1024" || value == "1024x1792") {
    result = value;
    return;
  }
  std::int64_t n = 0;
  std::string whole = value;
  if (X_IsNumeric(whole)) {
    n = X_RoundToInt64(X_TextToNumber(whole));
  } else if (const std::size_t x = value.find('x'); x != std::string::npos) {
    n = X_RoundToInt64(X_TextToNumber(value.substr(0, x)));
    if (n <= 0) return;
  } else {
    return;
  }
  // A number up to 1024 maps to the square size, 1025 to 1407 to the tall size, and anything
  // larger to the wide size.
  result = n <= 1024 ? "1024x1024" : n <= 1407 ? "1024x1792" : "1792x1024";
}

void AIU_SetImageSize(std::string_view size) {
  std::string value;
  INT_AIU_NormalizeImageSize(size, value);
  Put(&AIU_Settings::image_size, std::move(value));
}
std::string AIU_GetImageSize() { return Get(&AIU_Settings::image_size); }
void AIU_SetImageQuality(std::string_view quality) {
  SetOneOf(&AIU_Settings::image_quality, quality, std::array<std::string_view, 2>{"standard", "hd"});
}
std::string AIU_GetImageQuality() { return Get(&AIU_Settings::image_quality); }
void AIU_SetImageResponseFormat(std::string_view format) {
  SetOneOf(&AIU_Settings::image_format, format, std::array<std::string_view, 2>{"url", "b64_json"});
}
std::string AIU_GetImageResponseFormat() { return Get(&AIU_Settings::image_format); }

// ---- Results --------------------------------------------------------------------------

std::u16string AIU_GetLastResponse() { return t.last_response; }
std::u16string AIU_GetLastContent() { return t.results.content; }
std::string AIU_GetLastContentA() { return t.results.content_a; }
std::u16string AIU_GetLastToolCalls() { return t.results.tool_calls; }
std::int32_t AIU_GetLastWordCount() { return t.results.word_count; }
std::u16string AIU_GetLastFinishReason() { return t.results.finish_reason; }
std::int32_t AIU_GetLastPromptTokens() { return t.results.prompt_tokens; }
std::int32_t AIU_GetLastCompletionTokens() { return t.results.completion_tokens; }
std::int32_t AIU_GetLastTotalTokens() { return t.results.total_tokens; }
std::int32_t AIU_GetLastHasToolCalls() { return t.results.has_tool_calls; }

std::int32_t AIU_GetLastEmbedding(std::vector<long double>& out) {
  // With no embedding, the output is a single 0 and the result is 0. The vector is never left
  // empty, so callers go by the returned count.
  if (t.embedding.empty()) {
    out.assign(1, 0.0L);
    return 0;
  }
  out = t.embedding;
  return static_cast<std::int32_t>(out.size());
}

void INT_AIU_SetLastResponse(std::u16string_view text) { t.last_response.assign(text); }
