// What the OpenAI client's files share: the settings record, the thread's
// state, the log/status routine and the builders and steps that take a
// copy of the settings (so one call can change what it sends without
// touching what other threads read).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "ai/ai_module_internal.h"
#include "ai/aiu.h"

constexpr AI_Module kAiu{"AIU", 50};
constexpr std::int32_t kAiuBase = 100;
constexpr std::int32_t kAiuSoft = 199;
constexpr std::int32_t kAiuImageWrite = 109;
constexpr std::int32_t kAiuBase64 = 110;

constexpr std::string_view kAiuDefaultModel = "gpt-4.1-nano";
constexpr std::uint32_t kAiuDefaultMaxTokens = 4096;
constexpr std::uint32_t kAiuMaxMaxTokens = 128000;

struct AIU_Settings {
  std::string api_key, model, chat, responses, embeddings, images;
  std::uint32_t max_tokens = 0;
  std::string temperature, top_p;
  std::int32_t stream = 0;
  std::string stop, presence, frequency, tools, tool_choice, response_format;
  std::int32_t seed = 0;
  std::string user, store, previous_id, spare, transcription, transcription_model, speech, speech_model, voice,
      secondary_model, image_size, image_quality, image_format;
  std::int32_t clipboard = 0;

  // Each setting still in its state from before any setter (empty or 0)
  // takes its default; every other setting keeps its value.
  void FillDefaults();
};

AI_Guarded<AIU_Settings>& AIU_SettingsRecord();
inline AIU_Settings AIU_SettingsCopy() { return AIU_SettingsRecord().Copy(); }

struct AIU_Results {
  std::u16string content;
  std::string content_a;
  std::u16string tool_calls;
  std::int32_t word_count = 0;
  std::u16string finish_reason;
  std::int32_t prompt_tokens = 0, completion_tokens = 0, total_tokens = 0;
  std::int32_t has_tool_calls = 0;
};

struct AIU_Thread {
  AI_Status status;
  std::u16string last_response;
  AIU_Results results;
  std::vector<long double> embedding;
};
AIU_Thread& AIU_State();
// The calling thread's HTTP error (with its log), status (with its log),
// last response and results cleared.
void AIU_ResetThread();

void AIU_Log(std::string_view routine, std::string_view text, std::int32_t code);

std::u16string AIU_W(std::string_view ansi);
std::string AIU_A(std::u16string_view text);

// The chat body from a copy of the settings; false (and "") on failure.
bool AIU_BuildChatPayload(const AIU_Settings& s, const AIU_TextList& history, const AIU_TextList& tools,
                          std::string& body);
// The Responses body; `tools_json`, when not empty, goes in as "tools"
// (parsed JSON) in place of the refused tools setting.
std::string AIU_BuildResponsesPayload(const AIU_Settings& s, std::u16string_view input, std::string_view base64,
                                      std::string_view tools_json);
std::string AIU_BuildImagesPayload(const AIU_Settings& s, std::u16string_view prompt);

// The Responses and images callers on a copy of the settings.
void AIU_CallResponsesWith(const AIU_Settings& s, std::u16string_view input, std::int32_t request_switch,
                           std::u16string& response, std::string_view base64, std::string_view tools_json);
void AIU_CallImagesWith(const AIU_Settings& s, std::u16string_view prompt, std::int32_t request_switch,
                        std::u16string& response);
// The images analyser reading the format given (the call's own).
void AIU_AnalyzeImagesAs(std::u16string_view text, std::string_view format);

// The request flags of a request switch: 32 when on, else the thread's
// defaults (without the certificate-check excuse).
std::int32_t AIU_Flags(bool raw_flags);
// POSTs the body with the JSON headers of the key (which becomes the
// status's key, and is hidden in the raw answer) and content type, as
// AI_HttpRequest: the raw answer is the only copy, counted while `charge`
// lives; the HTTP client's result (the 2xx status, or 0 on any failure).
std::int32_t AIU_Post(std::string_view endpoint, std::string_view key, std::string_view body, std::int32_t flags,
                      std::string_view content_type, std::string& raw, HTP_BodyCharge& charge);

// The scaled step's reading of a chat answer: `results` 1-based, each tool
// call as compact JSON with a "mouse_click" call's x and y scaled by the
// geometry, or the answer's text; the count, or -1 when it does not parse.
std::int32_t AIU_ReadScaledAnswer(std::u16string_view answer, const AIU_TextList& geometry, AIU_TextList& results);
