// The Gemini client's model list: one GET of the models base URL, written
// out as readable text.
#include <string>

#include "ai/aig.h"
#include "ai/aig_internal.h"
#include "foundation/http_state.h"
#include "json/json.h"
#include "platform/codepage.h"
#include "web/http/http_decode.h"

using aig::Log;
using aig::T;

namespace {

// Descriptions are cut to this many UTF-16 units before conversion, and "..." is added whether or
// not anything was cut.
constexpr std::size_t kDescriptionUnits = 60;

// Gives the decimal text of an index for building array paths such as "models[3]".
std::u16string Index(std::int32_t i) { return PLT_AnsiToUtf16(std::to_string(i)); }

// A number member as its text, "0" when it is absent.
std::string NumberText(std::int32_t document, std::u16string_view path) {
  // The number comes back as text, so an absent member shows as an empty string and is printed as
  // "0".
  const std::u16string text = W_JSON_GetNumberByPath(document, path);
  return text.empty() ? "0" : PLT_Utf16ToAnsi(text);
}

}  // namespace

// Only a parsed top-level array is read, and anything else gives "None". String elements are
// joined with ", " and others are skipped, so ["generateContent", 5, "countTokens"] gives
// "generateContent, countTokens". An empty array gives "", not "None".
std::string AIG_FormatMethodList(std::string_view json_array) {
  JsonDoc doc(W_JSON_ParseString(PLT_AnsiToUtf16(json_array)));
  if (!doc || W_JSON_GetTypeByPath(doc.Get(), u"") != kJsonArray) {
    AI_ClearJsonError();
    return "None";
  }
  std::string out;
  const std::int32_t size = W_JSON_GetArraySizeByPath(doc.Get(), u"");
  for (std::int32_t i = 0; i < size; ++i) {
    const std::u16string element = u"[" + Index(i) + u"]";
    if (W_JSON_GetTypeByPath(doc.Get(), element) != kJsonString) continue;
    if (!out.empty()) out += ", ";
    out += PLT_Utf16ToAnsi(W_JSON_GetStringByPath(doc.Get(), element));
  }
  AI_ClearJsonError();
  return out;
}

std::string AIG_FormatModelInfo(std::int32_t document, std::u16string_view path) {
  const std::u16string base(path);
  std::string name = PLT_Utf16ToAnsi(W_JSON_GetStringByPath(document, base + u".name"));
  // Everything up to the first slash is dropped, so "models/gemini-2.5-flash" becomes
  // "gemini-2.5-flash".
  if (const std::size_t slash = name.find('/'); slash != std::string::npos) name.erase(0, slash + 1);
  const std::u16string description = W_JSON_GetStringByPath(document, base + u".description");
  // The methods member is taken as JSON text and parsed again by AIG_FormatMethodList. When the
  // member is absent the text is empty and the line shows "None".
  const std::string methods = PLT_Utf16ToAnsi(W_JSON_GetObjectAsString(document, base + u".supportedGenerationMethods"));
  std::string out = "Name: " + name + "\r\n";
  out += "Desc: " + PLT_Utf16ToAnsi(std::u16string_view(description).substr(0, kDescriptionUnits)) + "...\r\n";
  out += "Limits: In=" + NumberText(document, base + u".inputTokenLimit") +
         ", Out=" + NumberText(document, base + u".outputTokenLimit") + "\r\n";
  out += "Methods: " + (methods.empty() ? std::string("None") : AIG_FormatMethodList(methods)) + "\r\n";
  AI_ClearJsonError();
  return out;
}

std::string AIG_ListModels() {
  static constexpr std::string_view kR = "AIG_ListModels";
  AIG_ResetStatus(0);
  const std::string key = AIG_GetAPIKey();
  if (key.empty()) {
    Log(kR, "API Key missing.", aig::kBase + AI_kNoKey);
    return "Error: API Key missing.";
  }
  aig::Thread& t = T();
  // The key is put on the thread's status so that the key-hiding calls and the log can mask it in
  // any text that echoes it.
  t.status.key = key;
  // An empty base URL is filled with the v1 default and kept on the thread for later calls.
  if (t.base_url.empty()) t.base_url = aig::DefaultBaseUrl();
  // The key goes in its header, never into the URL.
  HTP_HeaderArray headers;
  headers.records.push_back(HTP_MakeHeader(u"x-goog-api-key", PLT_AnsiToUtf16(key)));
  std::string raw;
  HTP_BodyCharge charge;
  HTP_ClearLastError(0);
  // A zero return is taken as a transport failure. An HTTP error answer still goes on to be
  // parsed, so its "error.message" can be reported.
  if (AI_HttpRequest("GET", t.base_url, "", AI_RequestFlags(0), 0, headers, key, raw, charge) == 0) {
    Log(kR, "HTTP Transport Failed.", aig::kBase + AI_kHttpFailed);
    return "Error: HTTP Transport Failed.";
  }
  JsonDoc doc(W_JSON_ParseString(HTP_DecodeBody(raw, "application/json")));
  if (!doc) {
    Log(kR, "JSON Parse Failed", aig::kBase + AI_kNotJson);
    return "Error: JSON Parse Failed.";
  }
  const std::u16string message = W_JSON_GetStringByPath(doc.Get(), u"error.message");
  if (!message.empty()) {
    AI_ClearJsonError();
    return AI_HideKey("API Error: " + PLT_Utf16ToAnsi(message), key);
  }
  // A missing "models" member and an empty array both end up in the count <= 0 branch.
  const std::int32_t count = W_JSON_GetArraySizeByPath(doc.Get(), u"models");
  AI_ClearJsonError();
  if (count <= 0) return "No models found in response.";
  std::string out = "Available Models (" + std::to_string(count) + "):\r\n\r\n";
  // Each model's block already ends in CRLF, so the extra CRLF leaves a blank line between models.
  for (std::int32_t i = 0; i < count; ++i) out += AIG_FormatModelInfo(doc.Get(), u"models[" + Index(i) + u"]") + "\r\n";
  return out;
}
