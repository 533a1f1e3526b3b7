// The OpenAI client's speech operations: an audio file uploaded for its
// transcription, and a text's speech saved to the file the caller names.
#include "ai/aiu_internal.h"
#include "foundation/http_state.h"
#include "foundation/number_text.h"
#include "json/encoding.h"
#include "web/http/http_download.h"
#include "web/http/http_headers.h"
#include "web/http/http_upload.h"

namespace {

constexpr std::size_t kMaxFieldName = 256;
constexpr std::size_t kMaxFieldValue = 1024;

bool IsOk(std::int32_t status) { return status >= 200 && status <= 299; }

// The UTF-8 text cut to at most `bytes` bytes, never inside a character.
std::string CutUtf8(std::string text, std::size_t bytes) {
  if (text.size() <= bytes) return text;
  std::size_t end = bytes;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  text.resize(end);
  return text;
}

void AddField(HTP_FormFieldArray& fields, std::string_view name, std::string_view value) {
  fields.records.push_back(
      HTP_FormField{std::string(name.substr(0, kMaxFieldName)), std::string(value.substr(0, kMaxFieldValue))});
}

// A failure of the output file itself (not of the request).
bool FileFailed() { return HTP_GetLastErrorText().find("(File I/O)") != std::string::npos; }

}  // namespace

std::u16string AIU_SpeechToText(std::string_view audio_path, std::string_view language, std::u16string_view prompt) {
  static constexpr std::string_view kR = "AIU_SpeechToText";
  AIU_ResetStatus(0);
  const AIU_Settings s = AIU_SettingsCopy();
  HTP_FormFieldArray fields;
  AddField(fields, "model", s.transcription_model);
  AddField(fields, "response_format", "text");
  if (const std::string lang = AI_Trim(language); !lang.empty()) AddField(fields, "language", lang);
  if (!AI_Trim(AIU_A(prompt)).empty()) AddField(fields, "prompt", CutUtf8(INT_WstrToUtf8(prompt), kMaxFieldValue));
  HTP_HeaderArray headers;
  headers.records.push_back(HTP_MakeHeader(u"Authorization", AIU_W("Bearer " + s.api_key)));
  AIU_State().status.key = s.api_key;
  std::string response;
  const std::int32_t status = HTP_UploadMultipartForm("POST", s.transcription, audio_path, "file", &fields, response,
                                                      &headers, AIU_Flags(false), 0);
  if (!IsOk(status)) {
    AIU_Log(kR, "HTTP request failed with status " + X_SignBlankText(status) + ". HTP Error: " + HTP_GetLastErrorText(),
            kAiuBase + AI_kHttpFailed);
    return {};
  }
  // An answer that broke off is still the transcription as far as it came,
  // less an end that could begin the key.
  AI_KeyFormsOf(s.api_key).HideInBody(response, !HTP_LastBodyCut());
  return INT_Utf8ToWstr(response);
}

std::string AIU_TextToSpeech(std::u16string_view text, std::string_view output_path) {
  static constexpr std::string_view kR = "AIU_TextToSpeech";
  AIU_ResetStatus(0);
  const AIU_Settings s = AIU_SettingsCopy();
  const std::string body = INT_AIU_CreateSpeechJSONPayload(text, s.voice, s.speech_model);
  if (body.empty()) return AIU_Log(kR, "Failed to create TTS JSON payload.", kAiuBase + AI_kPayload), "";
  HTP_HeaderArray headers;
  HTP_BuildJsonHeaders(headers, s.api_key, "application/json");
  AIU_State().status.key = s.api_key;
  HTP_ClearLastError(0);
  // The audio goes to a new file beside the target that takes its place only
  // when the whole answer arrived: a failure leaves the old file as it was.
  const std::int32_t status =
      HTP_RequestAndSaveToFile("POST", s.speech, output_path, body, &headers, AIU_Flags(false), 0, 0);
  if (IsOk(status)) return std::string(output_path);
  if (status == 0 && FileFailed())
    AIU_Log(kR, "Failed to write speech file '" + std::string(output_path) + "'.", kAiuImageWrite);
  else
    AIU_Log(kR, "HTTP request failed with status " + X_SignBlankText(status), kAiuBase + AI_kHttpFailed);
  return {};
}
