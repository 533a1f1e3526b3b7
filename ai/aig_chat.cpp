// The Gemini client's generateContent side: the payload, the API caller the
// image requests share, the answer's analyser and the one-call chat.
#include <string>

#include "ai/aig.h"
#include "ai/aig_internal.h"
#include "foundation/http_state.h"
#include "foundation/number_text.h"
#include "json/encoding.h"
#include "json/json.h"
#include "platform/codepage.h"
#include "web/http/http_decode.h"

using aig::Debug;
using aig::Grouped;
using aig::Log;
using aig::T;

namespace {

// A floor for the receive time-out during AIG_CallAPI.
constexpr std::int32_t kRaisedTimeoutMs = 180000;
// The most of an error body a status line quotes.
constexpr std::size_t kQuotedBodyMax = 2000;

// Lifts the thread's receive time-out for one long generation and puts the
// old value back however the call ends.
class ReceiveTimeoutGuard {
 public:
  ReceiveTimeoutGuard() : old_(HTP_GetReceiveTimeout()) {
    // The time-out is raised only when the current value lies strictly between 0 and 180000. For
    // example, 60000 becomes 180000 for the call and then goes back to 60000, while 300000 is left
    // alone.
    raised_ = old_ > 0 && old_ < kRaisedTimeoutMs;
    if (raised_) HTP_SetReceiveTimeout(kRaisedTimeoutMs);
  }
  // Restoring in the destructor covers every return path of AIG_CallAPI.
  ~ReceiveTimeoutGuard() {
    if (raised_) HTP_SetReceiveTimeout(old_);
  }
  // Copying is deleted, so the old value is put back exactly once.
  ReceiveTimeoutGuard(const ReceiveTimeoutGuard&) = delete;
  ReceiveTimeoutGuard& operator=(const ReceiveTimeoutGuard&) = delete;

 private:
  std::int32_t old_;
  bool raised_ = false;
};

// The value of the key parameter of a URL the caller built with its own;
// false when it has none.
bool KeyParameter(std::string_view url, std::string& key) {
  // "?key=" is searched before "&key=", and a name that only ends in "key", such as "apikey=", is
  // not matched. The value runs up to the next "&" or "#", so
  // "...:generateContent?key=abc&alt=json" gives "abc".
  std::size_t at = url.find("?key=");
  if (at == std::string_view::npos) at = url.find("&key=");
  if (at == std::string_view::npos) return false;
  const std::string_view rest = url.substr(at + 5);
  key.assign(rest.substr(0, rest.find_first_of("&#")));
  return true;
}

std::u16string W(std::string_view ansi) { return PLT_AnsiToUtf16(ansi); }

// Base64 that the serializer writes as it is (no character it escapes), so
// it can be put into the finished text instead of going through the
// document: a large image then costs one copy, not several conversions.
bool IsPlainBase64(std::string_view text) {
  // Any other character, such as a line break in wrapped Base64 or the URL-safe "-" and "_", sends
  // the data through the JSON document instead.
  for (char c : text) {
    const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' ||
                    c == '/' || c == '=';
    if (!ok) return false;
  }
  return true;
}

// The empty image member the serializer wrote: the first one, as "contents"
// is the first member and its text part comes before the image part.
constexpr std::string_view kEmptyImageData = R"("inline_data":{"data":"")";

// Every payload failure goes through here, so AIG_CreateGoogleJSONPayload returns "" with code
// kBase + AI_kPayload as the thread's status.
std::string PayloadFailed() {
  const std::string error = AI_JsonErrorText();
  Debug("[Payload] ERROR: " + error);
  Log("AIG_CreateGoogleJSONPayload", "JSON Generation Failed: " + error, aig::kBase + AI_kPayload);
  return {};
}

}  // namespace

std::string AIG_CreateGoogleJSONPayload(std::u16string_view prompt, std::string_view image_base64,
                                        std::string_view image_mime_type) {
  Debug("[Payload] Start. Prompt Len: " + Grouped(static_cast<std::int64_t>(prompt.size())) +
        ", Base64 Len: " + Grouped(static_cast<std::int64_t>(image_base64.size())));
  // Process settings are copied under the lock once. The thread's own settings are read in place,
  // since no other thread changes them.
  const aig::Process s = aig::Settings().Copy();
  const aig::Thread& t = T();
  bool spliced = false;
  Debug("[Payload] Step 1: Create Root");
  // A JSON error left by an earlier call is cleared, so the Failed checks below report only errors
  // from this build.
  AI_ClearJsonError();
  AI_Payload p;
  if (!p.Started()) return PayloadFailed();
  Debug("[Payload] Step 2: System Prompt");
  if (!t.system.empty()) {
    p.Object(u"system_instruction");
    p.Array(u"system_instruction.parts");
    p.AppendObject(u"system_instruction.parts");
    p.String(u"system_instruction.parts[0].text", W(t.system));
  }
  Debug("[Payload] Step 3: Contents Array");
  p.Array(u"contents");
  p.AppendObject(u"contents");
  p.String(u"contents[0].role", u"user");
  p.Array(u"contents[0].parts");
  Debug("[Payload] Step 3a: Text Part");
  p.AppendObject(u"contents[0].parts");
  p.String(u"contents[0].parts[0].text", prompt);
  // The text part is checked before the image is added, so a failure is reported before the large
  // data is converted.
  if (p.Failed()) return PayloadFailed();
  // An image is added only when both the data and its MIME type are given; either one empty sends
  // a text-only request.
  if (!image_base64.empty() && !image_mime_type.empty()) {
    Debug("[Payload] Step 3b: Multimodal Part Setup");
    p.AppendObject(u"contents[0].parts");
    p.Object(u"contents[0].parts[1].inline_data");
    Debug("[Payload] Step 3b: Setting MimeType (" + std::string(image_mime_type) + ")");
    p.String(u"contents[0].parts[1].inline_data.mime_type", W(image_mime_type));
    if (p.Failed()) return PayloadFailed();
    Debug("[Payload] Step 3b: Setting Base64 Data (LARGE)...");
    spliced = IsPlainBase64(image_base64);
    // Plain Base64 is written as an empty string here and spliced into the serialized text after
    // serialization.
    p.String(u"contents[0].parts[1].inline_data.data", spliced ? std::u16string() : W(image_base64));
    if (p.Failed()) {
      Debug("[Payload] CRITICAL: Failed to set Base64 string.");
      return PayloadFailed();
    }
    Debug("[Payload] Step 3b: Base64 Set Success.");
  }
  Debug("[Payload] Step 4: GenConfig");
  p.Object(u"generationConfig");
  if (s.max_tokens > 0) p.Number(u"generationConfig.maxOutputTokens", s.max_tokens);
  // A negative value, stored as -1 by the setter, leaves the member out; 0.0 is sent.
  if (s.temperature >= 0.0f) p.Number(u"generationConfig.temperature", s.temperature);
  if (s.top_p >= 0.0f) p.Number(u"generationConfig.topP", s.top_p);
  // Only JSON output is requested explicitly; "text/plain" is never sent.
  if (t.mime_type == aig::kJsonMime) p.String(u"generationConfig.responseMimeType", W(aig::kJsonMime));
  if (!s.stop_sequences.empty()) {
    p.Array(u"generationConfig.stopSequences");
    for (const std::string& piece : AI_StopPieces(s.stop_sequences, 0))
      p.AppendString(u"generationConfig.stopSequences", W(piece));
  }
  const bool include = t.include_thoughts == "include_thoughts";
  // thinking_config is written only when thoughts are included or the budget is at least 1.
  if (include || t.budget >= 1) {
    p.Object(u"generationConfig.thinking_config");
    if (include) p.Boolean(u"generationConfig.thinking_config.include_thoughts", true);
    if (t.budget >= 1) p.Number(u"generationConfig.thinking_config.thinking_budget_token_count", t.budget);
  }
  if (p.Failed()) return PayloadFailed();
  Debug("[Payload] Step 5: Safety");
  if (!s.safety.empty()) {
    // A setting that does not parse only loses the member.
    AI_Payload probe;
    probe.Raw(u"safetySettings", W("[" + s.safety + "]"));
    if (probe.Failed()) {
      Debug("[Payload] Warning: Safety Settings failed.");
      AI_ClearJsonError();
    } else {
      p.Raw(u"safetySettings", W("[" + s.safety + "]"));
    }
  }
  Debug("[Payload] Step 6: Serialize (ToString)");
  std::string body;
  // This Failed check also covers the Raw member added above.
  if (p.Failed() || !p.Serialize(body)) {
    Debug("[Payload] Serialization Failed!");
    return PayloadFailed();
  }
  if (spliced) {
    const std::size_t at = body.find(kEmptyImageData);
    if (at == std::string::npos) {
      Debug("[Payload] Serialization Failed!");
      return PayloadFailed();
    }
    // kEmptyImageData is 24 characters, so value is at + 23, the closing quote of the empty data
    // string. The body up to that quote, then the Base64, then the rest from the quote onward puts
    // the data between the two quotes.
    const std::size_t value = at + kEmptyImageData.size() - 1;
    std::string whole;
    // Reserving the final size keeps the three appends to one allocation.
    whole.reserve(body.size() + image_base64.size());
    whole.append(body, 0, value).append(image_base64).append(body, value);
    body = std::move(whole);
  }
  Debug("[Payload] Success. Total Length: " + Grouped(static_cast<std::int64_t>(body.size())));
  return body;
}

std::int32_t AIG_CallAPI(std::string_view method, std::string_view url, std::string_view body) {
  ReceiveTimeoutGuard timeout;
  HTP_HeaderArray headers;
  headers.records.push_back(HTP_MakeHeader(u"Content-Type", u"application/json"));
  // A URL that carries its own key goes out as the caller built it.
  std::string& key = T().status.key;
  if (!KeyParameter(url, key)) {
    key = AIG_GetAPIKey();
    // With an empty key setting and no key in the URL, the request still goes out, but without a
    // key header.
    if (!key.empty()) headers.records.push_back(HTP_MakeHeader(u"x-goog-api-key", W(key)));
  }
  std::string raw;
  HTP_BodyCharge charge;
  HTP_ClearLastError(0);
  const std::int32_t result = AI_HttpRequest(method, url, body, AI_RequestFlags(0), -1, headers, key, raw, charge);
  // A result of 0 is treated as a transport failure. Any other result stores the decoded body and
  // returns 0, so errors the service reports reach the analyser through the body.
  if (result != 0) {
    // An empty body leaves an empty last response, which the analyser reports as empty input.
    T().last_response = raw.empty() ? std::u16string() : HTP_DecodeBody(raw, "application/json");
    return 0;
  }
  std::string text = "HTTP Transport Failed (Status 0).\r\nHTP Internal: " + HTP_GetLastErrorText() + "\r\nResponse: ";
  // Up to 2000 bytes of the body are quoted. A 5000-byte body is cut to its first 2000 bytes,
  // followed by "...".
  if (raw.empty())
    text += "[No Body Returned]";
  else if (raw.size() <= kQuotedBodyMax)
    text += raw;
  else
    text += "[Response too large/binary, truncated]: " + raw.substr(0, kQuotedBodyMax) + "...";
  Log("AIG_CallAPI", text, aig::kBase + AI_kHttpFailed);
  return aig::kBase + AI_kHttpFailed;
}

void AIG_AnalyzeGoogleResponse(std::u16string_view answer, std::int32_t clipboard) {
  static constexpr std::string_view kR = "AIG_AnalyzeGoogleResponse";
  aig::Thread& t = T();
  // -1 takes the thread's switch; any other nonzero value forces a copy.
  const bool copy = clipboard == -1 ? t.clipboard == 1 : clipboard != 0;
  // These early returns, and the no-candidates case below, leave the thread's previous results
  // untouched and only set the status.
  if (answer.empty()) {
    Log(kR, "Input JSON is empty.", aig::kBase + AI_kBadArgument);
    return;
  }
  JsonDoc doc(W_JSON_ParseString(answer));
  if (!doc) {
    Log(kR, "JSON Parse Failed: " + AI_JsonErrorText(), aig::kBase + AI_kNotJson);
    return;
  }
  const std::int32_t h = doc.Get();
  std::u16string content;
  std::string calls;
  std::int32_t total = 0;
  std::u16string finish = u"UNKNOWN";
  const std::u16string message = W_JSON_GetStringByPath(h, u"error.message");
  // The block reason is looked up only when there is no error message. An error message therefore
  // wins when both are present.
  const std::u16string block = message.empty() ? W_JSON_GetStringByPath(h, u"promptFeedback.blockReason") : u"";
  if (!message.empty()) {
    Log(kR, "API Returned Error: " + PLT_Utf16ToAnsi(message), aig::kBase + AI_kServiceError);
    content = u"Error: " + message;
  } else if (!block.empty()) {
    Log(kR, "Prompt Blocked: " + PLT_Utf16ToAnsi(block), aig::kBase + AI_kServiceError);
    content = u"[BLOCK] Response blocked due to safety settings: " + block;
    finish = block;
  } else if (W_JSON_GetArraySizeByPath(h, u"candidates") <= 0) {
    AI_ClearJsonError();
    Log(kR, "No candidates returned.", aig::kBase + AI_kNoContent);
    return;
  } else {
    finish = W_JSON_GetStringByPath(h, u"candidates[0].finishReason");
    const std::int32_t parts = W_JSON_GetArraySizeByPath(h, u"candidates[0].content.parts");
    // The text of every part is appended in order. Each part holding a functionCall object adds
    // its compact text to a list joined by ",", which is wrapped in brackets when stored.
    for (std::int32_t i = 0; i < parts; ++i) {
      const std::u16string prefix = u"candidates[0].content.parts[" + W(std::to_string(i));
      content += W_JSON_GetStringByPath(h, prefix + u"].text");
      if (W_JSON_GetTypeByPath(h, prefix + u"].functionCall") != kJsonObject) continue;
      const std::string call = PLT_Utf16ToAnsi(W_JSON_GetObjectAsString(h, prefix + u"].functionCall"));
      if (call.empty()) continue;
      if (!calls.empty()) calls += ',';
      calls += call;
    }
    // A candidate with no parts and no finish reason is marked "EMPTY_RESPONSE".
    if (parts <= 0 && finish.empty()) finish = u"EMPTY_RESPONSE";
    const std::u16string tokens = W_JSON_GetNumberByPath(h, u"usageMetadata.totalTokenCount");
    // A missing token count leaves total at 0, not -1.
    if (!tokens.empty())
      total = static_cast<std::int32_t>(X_RoundToInt64(X_TextToNumber(PLT_Utf16ToAnsi(tokens))));
  }
  // The error left by lookups of absent members, such as parts without text, is cleared so it does
  // not reach the next JSON call.
  AI_ClearJsonError();
  // The key is hidden in the content, the function calls and the finish reason before any of them
  // is stored.
  content = AI_HideKey(std::move(content), t.status.key);
  calls = AI_HideKey(std::move(calls), t.status.key);
  t.content_utf8 = INT_WstrToUtf8(content);
  t.content = std::move(content);
  t.finish_reason = AI_HideKey(std::move(finish), t.status.key);
  t.total_tokens = total;
  t.has_function_call = calls.empty() ? 0 : 1;
  t.function_calls = calls.empty() ? std::string() : "[" + calls + "]";
  std::int32_t blanks = 0;
  for (char c : t.content_utf8) blanks += c == ' ';
  // The count is the number of spaces plus 1. Empty content therefore gives 1, and "a  b" with two
  // spaces gives 3.
  t.word_count = blanks + 1;
  if (copy && !t.content.empty()) AI_CopyToClipboard(t.content);
}

std::u16string AIG_ChatCompletion(std::u16string_view prompt, std::string_view image_base64,
                                  std::string_view image_mime_type) {
  // The status code and line are cleared but the log is kept. Each step below sets its own status
  // on failure.
  AIG_ResetStatus(0);
  Debug("[Chat] Starting...");
  if (AIG_GetAPIKey().empty()) {
    Log("AIG_ChatCompletion", "API Key missing.", aig::kBase + AI_kNoKey);
    return {};
  }
  Debug("[Chat] Building Payload...");
  const std::string body = AIG_CreateGoogleJSONPayload(prompt, image_base64, image_mime_type);
  if (body.empty()) {
    Debug("[Chat] Payload Build Failed.");
    return {};
  }
  Debug("[Chat] Payload Size: " + Grouped(static_cast<std::int64_t>(body.size())) + " bytes.");
  Debug("[Chat] Calling API...");
  const std::int32_t code = AIG_CallAPI("POST", AIG_BuildModelURL(), body);
  if (code != 0) {
    Debug("[Chat] API Call Failed: " + std::to_string(code));
    return {};
  }
  const aig::Thread& t = T();
  Debug("[Chat] API Success. Response Size: " + Grouped(static_cast<std::int64_t>(t.last_response.size())));
  Debug("[Chat] Analyzing Response...");
  AIG_AnalyzeGoogleResponse(t.last_response, -1);
  // The analyser returns nothing, so its outcome is read from the status. An error message or a
  // blocked prompt returns "" even though the content was filled.
  if (t.status.code != 0) {
    Debug("[Chat] Analysis Error: " + PLT_Utf16ToAnsi(t.status.line));
    return {};
  }
  Debug("[Chat] Analysis Complete. Result Length: " + Grouped(static_cast<std::int64_t>(t.content.size())));
  return t.content;
}
