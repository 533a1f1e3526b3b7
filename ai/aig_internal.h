// What the Gemini client's files share: the process settings behind the
// module lock, the calling thread's settings and results, its log/status
// writer and the texts of progress lines.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "ai/ai_module_internal.h"

namespace aig {

constexpr AI_Module kModule{"AIG", 0, true};
constexpr std::int32_t kBase = 200;

constexpr std::string_view kDefaultModel = "gemini-2.5-flash";
constexpr std::string_view kDefaultMethod = ":generateContent";
constexpr std::string_view kJsonMime = "application/json";

struct Process {
  std::string api_key;
  std::uint32_t max_tokens = 0;
  float temperature = 0.0f;
  float top_p = 0.0f;
  std::string stop_sequences;
  std::string safety;
};
AI_Guarded<Process>& Settings();

struct Thread {
  // Settings.
  std::string model, method, base_url, system, include_thoughts;
  std::int32_t budget = 0;
  std::string mime_type, output_file;
  std::int32_t clipboard = 0;
  // Status and results.
  AI_Status status;
  std::u16string last_response;
  std::u16string content;
  std::string content_utf8;
  std::u16string finish_reason;
  std::int32_t total_tokens = 0;
  std::int32_t has_function_call = 0;
  std::string function_calls;
  std::int32_t word_count = 0;
};
Thread& T();

void Log(std::string_view routine, std::string_view text, std::int32_t code);

// The v1 models base URL: the service root + "v1/models".
std::string DefaultBaseUrl();

// 1234567 as "1,234,567".
std::string Grouped(std::int64_t value);
// A progress line on the debug console.
void Debug(std::string_view line);

}  // namespace aig
