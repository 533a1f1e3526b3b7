// The OpenAI client's callers (chat, Responses, embeddings, images).
#include "ai/aiu_internal.h"
#include "foundation/http_state.h"
#include "foundation/number_text.h"
#include "foundation/text_ascii.h"
#include "web/http/http_decode.h"
#include "web/http/http_headers.h"
#include "web/http/http_request.h"

namespace {

constexpr std::int32_t kRawFlags = 32;  // a bit the HTTP client does not act on

// The 2xx range is inclusive. AIU_Post gives 0 on any failure, which falls outside it.
bool IsOk(std::int32_t status) { return status >= 200 && status <= 299; }

struct CallerWords {
  // routine names the log. no_endpoint and empty_body are logged when the endpoint is blank and
  // when the built body is empty with no error set.
  std::string_view routine, no_endpoint, empty_body;
};
constexpr CallerWords kResponsesWords{"AIU_CallOpenAIResponses", "Responses endpoint not set.",
                                      "Failed to create OpenAI Responses JSON payload (empty, no error set)."};
constexpr CallerWords kEmbeddingsWords{"AIU_CallOpenAIEmbeddings", "Embeddings endpoint not set.",
                                       "Failed to create OpenAI Embeddings JSON payload (empty, no error set)."};
constexpr CallerWords kImagesWords{"AIU_CallOpenAIImages", "Images endpoint not set.",
                                   "Failed to create OpenAI Images JSON payload (empty, no error set)."};

// The Responses, embeddings and images request: checks, body, request, and
// the decoded answer into `response` and the last response text.
template <class Body>
void CallWith(const CallerWords& w, const AIU_Settings& s, const std::string& endpoint, std::int32_t request_switch,
              std::u16string& response, Body body_of) {
  // The response, status and last response are cleared first, so an early return leaves nothing
  // from an earlier call.
  response.clear();
  AIU_ResetStatus(0);
  INT_AIU_SetLastResponse(u"");
  // The key is checked before the endpoint, and both before any body is built.
  if (s.api_key.empty()) return AIU_Log(w.routine, "API key not set.", kAiuBase + AI_kNoKey);
  if (endpoint.empty()) return AIU_Log(w.routine, w.no_endpoint, kAiuBase + AI_kNoEndpoint);
  const std::string body = body_of();
  // A builder that logged its own error keeps that code. An empty body with status 0 gets the
  // payload code instead.
  if (AIU_GetStatusCode() != 0) return;
  if (body.empty()) return AIU_Log(w.routine, w.empty_body, kAiuBase + AI_kPayload);
  std::string raw;
  HTP_BodyCharge charge;
  // The HTTP client's error is cleared so the failure text and the decode check refer to this
  // request only.
  HTP_ClearLastError(0);
  if (!IsOk(AIU_Post(endpoint, s.api_key, body, AIU_Flags(request_switch != 0), AI_kJsonContentType, raw,
                     charge)))
    return AIU_Log(w.routine, "HTTP Request Failed. " + HTP_GetLastErrorText(), kAiuBase + AI_kHttpFailed);
  // An empty 2xx body returns with status 0, an empty response and an empty last response.
  if (raw.empty()) return;
  std::u16string text = HTP_DecodeBody(raw, AI_kJsonContentType);
  if (text.empty()) {
    return AIU_Log(w.routine,
                   HTP_GetLastErrorCode() == 0 ? std::string("Failed to decode API response (unknown reason).")
                                               : "Failed to decode API response. " + HTP_GetLastErrorText(),
                   kAiuBase + AI_kEmptyDecode);
  }
  // The last response is set only once the body has decoded to non-empty text.
  INT_AIU_SetLastResponse(text);
  response = std::move(text);
}

}  // namespace

// A nonzero request switch sends 32. Otherwise the flags come from AI_RequestFlags(0).
std::int32_t AIU_Flags(bool raw_flags) { return raw_flags ? kRawFlags : AI_RequestFlags(0); }

std::int32_t AIU_Post(std::string_view endpoint, std::string_view key, std::string_view body, std::int32_t flags,
                      std::string_view content_type, std::string& raw, HTP_BodyCharge& charge) {
  // The key is stored before the request, so the analysers' Hidden masks this same key.
  AIU_State().status.key = key;
  HTP_HeaderArray headers;
  HTP_BuildJsonHeaders(headers, key, content_type);
  return AI_HttpRequest("POST", endpoint, body, flags, HTP_GetUserAgentIndex(), headers, key, raw, charge);
}

void AIU_CallOpenAIChat(std::u16string_view prompt, std::int32_t request_switch, std::u16string& response,
                        std::string_view base64, std::string_view mime_type) {
  static constexpr std::string_view kR = "AIU_CallOpenAIChat";
  response.clear();
  AIU_ResetStatus(0);
  const std::string text = AIU_A(prompt);
  // Without an image the history is one "user*" entry. With an image it is three entries, for
  // example "data:image/png;base64,..." for mime type image/png.
  const AIU_TextList history =
      AI_Trim(base64).empty()
          ? AIU_TextList{"user*" + text}
          : AIU_TextList{"user_vision", text, "data:" + std::string(mime_type) + ";base64," + std::string(base64)};
  const AIU_Settings s = AIU_SettingsCopy();
  std::string body;
  AIU_BuildChatPayload(s, history, {}, body);
  // A builder error keeps its own code and stops the call.
  if (AIU_GetStatusCode() != 0) return;
  // A body that could not be built is not sent.
  if (body.empty()) return AIU_Log(kR, "Failed to build JSON payload.", kAiuBase + AI_kPayload);
  std::string raw;
  HTP_BodyCharge charge;
  const std::int32_t status =
      AIU_Post(s.chat, s.api_key, body, AIU_Flags(request_switch != 0), AI_kJsonContentType, raw, charge);
  if (!IsOk(status)) {
    // The status is logged only when nothing is set yet; a failed request shows status 0.
    if (AIU_GetStatusCode() == 0)
      AIU_Log(kR, "HTTP Request Failed with status: " + X_SignBlankText(status), kAiuBase + AI_kHttpFailed);
    return;
  }
  // The decoded text goes straight to the caller, and the last response text is not set here.
  response = HTP_DecodeBody(raw, AI_kJsonContentType);
}

void AIU_CallResponsesWith(const AIU_Settings& s, std::u16string_view input, std::int32_t request_switch,
                           std::u16string& response, std::string_view base64, std::string_view tools_json) {
  // The lambda runs inside CallWith only after the key and endpoint checks pass, so no body is
  // built for a call that will not be sent.
  CallWith(kResponsesWords, s, s.responses, request_switch, response, [&] {
    return AIU_BuildResponsesPayload(s, input, AI_Trim(base64), tools_json);
  });
}

void AIU_CallOpenAIResponses(std::u16string_view input, std::int32_t request_switch, std::u16string& response,
                             std::string_view base64) {
  // No tools JSON is passed, so the body comes from the settings alone.
  AIU_CallResponsesWith(AIU_SettingsCopy(), input, request_switch, response, base64, {});
}

void AIU_CallOpenAIEmbeddings(std::u16string_view input, std::int32_t request_switch, std::u16string& response) {
  const AIU_Settings s = AIU_SettingsCopy();
  // The embeddings builder takes only the input, not the settings copy.
  CallWith(kEmbeddingsWords, s, s.embeddings, request_switch, response,
           [&] { return AIU_CreateOpenAIEmbeddingsJSONPayload(input); });
}

void AIU_CallImagesWith(const AIU_Settings& s, std::u16string_view prompt, std::int32_t request_switch,
                        std::u16string& response) {
  CallWith(kImagesWords, s, s.images, request_switch, response, [&] { return AIU_BuildImagesPayload(s, prompt); });
}

void AIU_CallOpenAIImages(std::u16string_view prompt, std::int32_t request_switch, std::u16string& response) {
  AIU_CallImagesWith(AIU_SettingsCopy(), prompt, request_switch, response);
}
