// The requests of the modules: flags, the single try, the retrying loop and
// the texts that report their outcome; and the capped clipboard copy.
#include <algorithm>

#include "ai/ai_module_internal.h"
#include "foundation/http_state.h"
#include "foundation/number_text.h"
#include "json/clipboard.h"
#include "platform/codepage.h"
#include "web/http/http_decode.h"
#include "web/http/http_headers.h"

namespace {

constexpr std::int32_t kNoFlag = 32;  // a bit the HTTP client does not act on

bool IsOk(std::int32_t status) { return status >= 200 && status <= 299; }

// A try whose outcome another try cannot change: an answer with a final
// status (the HTTP client reports it as its error code), or a request that
// never went out because of what it was given.
bool IsFinal(std::uint32_t error, std::int32_t lowest_final) {
  switch (error) {
    case 87:     // an argument refused (a header with a line break)
    case 122:    // the URL too long
    case 12005:  // the URL empty or invalid
    case 12006:  // the scheme or method unknown
      return true;
    default:
      return error >= static_cast<std::uint32_t>(lowest_final) && error <= 499 && error != 429;
  }
}

}  // namespace

std::int32_t AI_RequestFlags(std::int32_t flags) {
  if (flags != 0) return flags;
  return (HTP_GetDefaultFlags() & ~HTP_kFlagNoSslCheck) | kNoFlag;
}

std::int32_t AI_HttpRequest(std::string_view method, std::string_view url, std::string_view body,
                            std::int32_t flags, std::int32_t user_agent_index, const HTP_HeaderArray& headers,
                            std::string_view key, std::string& raw, HTP_BodyCharge& charge) {
  // The earlier answer goes first: its memory and share are free before
  // the new body arrives.
  std::string().swap(raw);
  charge.Release();
  const std::int32_t result = HTP_HTTPRequestInPlace(method, url, body, flags, user_agent_index, &headers);
  HTP_TakeLastResponse(raw, charge);
  if (key.size() >= AI_kMinHiddenKey) AI_KeyFormsOf(key).HideInBody(raw, !HTP_LastBodyCut());
  return result;
}

AI_Outcome AI_PostWithRetries(std::string_view url, std::string_view body, std::int32_t flags,
                              std::int32_t user_agent_index, const HTP_HeaderArray& headers, std::string_view key,
                              std::int32_t retries, std::int32_t lowest_final, std::string& raw,
                              HTP_BodyCharge& charge) {
  retries = std::clamp(retries, 0, AI_kMaxRetries);
  AI_Outcome out;
  for (std::int32_t attempt = 0;; ++attempt) {
    HTP_ClearLastError(0);
    out.result = AI_HttpRequest("POST", url, body, flags, user_agent_index, headers, key, raw, charge);
    out.tries = attempt + 1;
    out.error = HTP_GetLastErrorCode();
    if (out.error == 0 && IsOk(out.result)) break;
    if (out.error == 0 ? (out.result >= lowest_final && out.result <= 499 && out.result != 429)
                       : IsFinal(out.error, lowest_final))
      break;
    if (attempt >= retries) break;
    AI_Sleep(std::uint64_t{500} << attempt);
  }
  return out;
}

std::int32_t AI_ReportRetried(const AI_Module& module, AI_Status& status, std::int32_t base, std::string_view routine,
                              const AI_Outcome& outcome, std::string_view content_type, std::string_view raw,
                              std::u16string& text) {
  if (outcome.error != 0) {
    AI_LogStatus(module, status, routine, AI_RequestFailedText(outcome.tries), base + AI_kHttpFailed);
  } else if (!IsOk(outcome.result)) {
    std::u16string decoded = HTP_DecodeBody(raw, content_type);
    AI_LogStatus(module, status, routine,
                 AI_HttpStatusText(outcome.result, decoded, raw.empty(), " received. Failed to decode error body."),
                 base + AI_kServiceError);
    text = (!decoded.empty() || raw.empty()) ? std::move(decoded) : u"[Undecodable Error Body]";
  }
  return status.code;
}

std::string AI_RequestFailedText(std::int32_t tries) {
  std::string text = "HTTP Request Failed";
  if (tries > 0) text += " after " + X_SignBlankText(tries) + " attempts";
  return text + ". HTP Code: " + X_SignBlankText(HTP_GetLastErrorCode()) + ", Msg: " + HTP_GetLastErrorText();
}

std::string AI_HttpStatusText(std::int32_t status, std::u16string_view decoded, bool raw_empty,
                              std::string_view undecodable_tail) {
  std::string text = "HTTP Status " + X_SignBlankText(status);
  if (!decoded.empty() || raw_empty) return text + ". Response: " + PLT_Utf16ToAnsi(decoded);
  return text + std::string(undecodable_tail);
}

std::int32_t AI_PostOnce(const AI_Module& module, AI_Status& status, std::int32_t base, std::string_view routine,
                         std::string_view endpoint, std::string_view key, std::string_view body,
                         std::int32_t flags, std::int32_t user_agent_index, AI_Exchange& out) {
  status.key.assign(key);
  HTP_HeaderArray headers;
  HTP_BuildJsonHeaders(headers, key, AI_kJsonContentType);
  const std::int32_t result =
      AI_HttpRequest("POST", endpoint, body, flags, user_agent_index, headers, key, out.raw, out.charge);
  if (HTP_GetLastErrorCode() != 0) {
    AI_LogStatus(module, status, routine, AI_RequestFailedText(0), base + AI_kHttpFailed);
    return base + AI_kHttpFailed;
  }
  if (!IsOk(result)) {
    std::u16string text = HTP_DecodeBody(out.raw, AI_kJsonContentType);
    const std::string line = AI_HttpStatusText(result, text, out.raw.empty(), ". Failed to decode error body.");
    out.text = (!text.empty() || out.raw.empty()) ? std::move(text) : u"[Undecodable Error Body]";
    AI_LogStatus(module, status, routine, line, base + AI_kServiceError);
    return base + AI_kServiceError;
  }
  if (out.raw.empty()) return 0;
  out.text = HTP_DecodeBody(out.raw, AI_kJsonContentType);
  if (out.text.empty()) {
    AI_LogStatus(module, status, routine, "Decoding API response resulted in empty string.", base + AI_kEmptyDecode);
    return base + AI_kEmptyDecode;
  }
  return 0;
}

bool AI_CopyToClipboard(std::u16string_view content) {
  if (content.size() > AI_kClipboardMaxUnits) return false;
  HTP_SetClipboard(content);
  return true;
}
