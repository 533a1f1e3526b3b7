// The OpenAI client's one-call operations: chat from a history or a prompt,
// vision, Responses, embeddings, and an image as a URL or a file.
#include <atomic>

#include "ai/aiu_internal.h"
#include "foundation/http_state.h"
#include "foundation/number_text.h"
#include "foundation/text_ascii.h"
#include "json/base64.h"
#include "web/http/http_decode.h"

namespace {

// Process-wide flag. Because exchange(true) returns the old value, only the first
// AIU_VisionCompletion call in any thread sees false and runs the one-time preparation. Every
// later call skips it.
std::atomic<bool> g_vision_ready{false};

// Returns the thread's last content only while the status code is 0, and otherwise an empty
// string. A failed request or analysis therefore returns nothing, whatever the result field still
// holds.
std::u16string ContentIfOk() { return AIU_GetStatusCode() == 0 ? AIU_GetLastContent() : std::u16string(); }

// The image request and its analysis in the format given; the format goes
// into this call's payload, and the setting keeps it afterwards.
bool ImageIn(std::string_view format, std::u16string_view prompt) {
  AIU_SetImageResponseFormat(format);
  AIU_Settings s = AIU_SettingsCopy();
  s.image_format = format;
  std::u16string response;
  // The setting is written first, but the request is built from the copy, which already carries
  // the format. The copy also keeps it if another thread changes the shared setting in between.
  AIU_CallImagesWith(s, prompt, 0, response);
  // A failed request is not analysed, so its body never reaches AIU_AnalyzeImagesAs.
  if (AIU_GetStatusCode() != 0) return false;
  AIU_AnalyzeImagesAs(response, format);
  return AIU_GetStatusCode() == 0;
}

}  // namespace

// Builds the chat body from a snapshot of the shared settings, with no tools. It posts the body to
// the chat endpoint, accepts only a 2xx status, decodes the body and hands it to the chat
// analysis.
std::u16string AIU_ChatCompletion_WithHistory(const AIU_TextList& history) {
  static constexpr std::string_view kR = "AIU_ChatCompletion_WithHistory";
  AIU_ResetStatus(0);
  const AIU_Settings s = AIU_SettingsCopy();
  std::string body;
  AIU_BuildChatPayload(s, history, {}, body);
  // The builder logs its own failures, so its status is checked first and its more specific
  // message is kept.
  if (AIU_GetStatusCode() != 0) return {};
  // A body that could not be built is not sent.
  if (body.empty()) return AIU_Log(kR, "Failed to build JSON payload.", kAiuBase + AI_kPayload), u"";
  std::string raw;
  HTP_BodyCharge charge;
  const std::int32_t status =
      AIU_Post(s.chat, s.api_key, body, AIU_Flags(HTP_GetDebug() == 1), AI_kJsonContentType, raw, charge);
  // Anything outside 200 to 299 fails. The generic message is logged only when AIU_Post left no
  // status of its own.
  if (status < 200 || status > 299) {
    if (AIU_GetStatusCode() == 0)
      AIU_Log(kR, "HTTP Request Failed. Status: " + X_SignBlankText(status), kAiuBase + AI_kHttpFailed);
    return {};
  }
  const std::u16string text = HTP_DecodeBody(raw, "");
  // Only an empty decode of a non-empty body is an error. An empty body decodes to empty text and
  // still goes to the analysis.
  if (text.empty() && !raw.empty()) {
    if (AIU_GetStatusCode() == 0) AIU_Log(kR, "Failed to decode API response.", kAiuBase + AI_kEmptyDecode);
    return {};
  }
  AnalyzeOpenAIChatResponse(text, -1);
  return ContentIfOk();
}

std::u16string AIU_ChatCompletion(std::u16string_view prompt, std::string_view base64, std::string_view mime_type) {
  AIU_ResetStatus(0);
  std::u16string response;
  AIU_CallOpenAIChat(prompt, 0, response, base64, mime_type);
  if (AIU_GetStatusCode() != 0) return {};
  AnalyzeOpenAIChatResponse(response, -1);
  return ContentIfOk();
}

// Checks that the image data and the MIME type are present, then uses the same path as
// AIU_ChatCompletion. Blank-only text counts as empty.
std::u16string AIU_VisionCompletion(std::u16string_view prompt, std::string_view base64, std::string_view mime_type) {
  static constexpr std::string_view kR = "AIU_VisionCompletion";
  if (!g_vision_ready.exchange(true)) {
    // The first call prepares the module without undoing what the caller
    // set before it: only settings never set take their defaults.
    AIU_ResetThread();
    AIU_SettingsRecord().With([](AIU_Settings& s) { s.FillDefaults(); });
  }
  AIU_ResetStatus(0);
  if (TextTrimBlanks(base64).empty()) return AIU_Log(kR, "Image Base64 data is empty.", kAiuBase), u"";
  if (TextTrimBlanks(mime_type).empty()) return AIU_Log(kR, "Image MIME type is empty.", kAiuBase), u"";
  // AIU_ChatCompletion resets the status again, so after this point only messages from the request
  // and its analysis remain.
  return AIU_ChatCompletion(prompt, base64, mime_type);
}

std::u16string AIU_ResponsesCompletion(std::u16string_view input, std::string_view base64) {
  AIU_ResetStatus(0);
  std::u16string response;
  AIU_CallOpenAIResponses(input, 0, response, base64);
  if (AIU_GetStatusCode() != 0) return {};
  AnalyzeOpenAIResponsesResponse(response, -1);
  return ContentIfOk();
}

std::u16string AIU_GenerateEmbeddings(std::u16string_view input) {
  AIU_ResetStatus(0);
  std::u16string response;
  AIU_CallOpenAIEmbeddings(input, 0, response);
  if (AIU_GetStatusCode() != 0) return {};
  AnalyzeOpenAIEmbeddingsResponse(response);
  return ContentIfOk();
}

std::u16string AIU_GenerateImageURL(std::u16string_view prompt) {
  // ImageIn does not reset the status itself, so each public caller does it first.
  AIU_ResetStatus(0);
  return ImageIn("url", prompt) ? AIU_GetLastContent() : std::u16string();
}

std::string AIU_GenerateImageToFile(std::u16string_view prompt, std::string_view path) {
  static constexpr std::string_view kR = "AIU_GenerateImageToFile";
  AIU_ResetStatus(0);
  // The path is trimmed, and the trimmed form is both written to and returned.
  const std::string target = AI_Trim(path);
  if (target.empty()) return AIU_Log(kR, "File path not specified.", kAiuBase), "";
  if (!ImageIn("b64_json", prompt)) return {};
  // After a "b64_json" analysis, the image data is read from the thread's ANSI content field, not
  // from the UTF-16 content.
  const std::string& base64 = AIU_State().results.content_a;
  if (base64.empty()) return AIU_Log(kR, "Analysis succeeded but no Base64 content found.", kAiuSoft), "";
  // Clears the HTTP module's last error so that a nonzero code after decoding belongs to this
  // decode. The message then tells an error apart from a plain empty result.
  HTP_ClearLastError(0);
  const std::string bytes = HTP_Decode_Base64(base64);
  if (bytes.empty()) {
    AIU_Log(kR,
            HTP_GetLastErrorCode() == 0 ? std::string("Failed to decode base64 image data (empty result).")
                                        : "Failed to decode base64 image data. HTP Error: " + HTP_GetLastErrorText(),
            kAiuBase64);
    return {};
  }
  // Any nonzero result from AI_ReplaceFile counts as a failed write. On success the trimmed path
  // is returned.
  if (AI_ReplaceFile(target, bytes) != 0)
    return AIU_Log(kR, "Failed to write image file '" + target + "' using F_BJ.", kAiuImageWrite), "";
  return target;
}
