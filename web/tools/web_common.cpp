// The pieces every WebTools handler is made of: argument readers, request
// flags and headers, the request log line, compact JSON texts, the common
// ending and the error answers.
#include <algorithm>

#include "foundation/http_state.h"
#include "foundation/secrets.h"
#include "foundation/text_ascii.h"
#include "json/encoding.h"
#include "json/json.h"
#include "server/rpc/tool_results.h"
#include "server/util/text_util.h"
#include "server/util/utl_params.h"
#include "tools/io/io_model.h"
#include "web/http/http_decode.h"
#include "web/http/http_headers.h"
#include "web/tools/html_text.h"
#include "web/tools/web_internal.h"

namespace {

// Shared parts of the WebTools handlers. They read params.arguments values, build request flags
// and header lists, write a masked log line, and provide WEB_Json, a builder that streams compact
// JSON, and WEB_Fields, a list of result fields. A handler reads its arguments, sends its request
// and builds its text, then calls WEB_Finish with its fields, pack and routed text. WEB_Error and
// WEB_RequestFailed build error answers instead. WEB_Json keeps only one output string and a comma
// flag, so its calls must open, fill and close values in document order.
std::u16string ArgPath(std::string_view name) { return u"params.arguments." + INT_Utf8ToWstr(name); }

}  // namespace

std::string WEB_ArgText(std::int32_t request, std::string_view name, std::u16string_view def) {
  // The value is converted with the checked UTF-16 to UTF-8 conversion and trimmed of blanks at
  // both ends.
  return std::string(TextTrimBlanks(INT_WstrToUtf8_Checked(UTL_GetParamString(request, ArgPath(name), def))));
}

std::int32_t WEB_ArgLong(std::int32_t request, std::string_view name, std::int32_t def) {
  return UTL_GetParamLong(request, ArgPath(name), def);
}

bool WEB_ArgBool(std::int32_t request, std::string_view name, bool def) {
  // The boolean default is passed as 1 or 0 and the result read as nonzero.
  return UTL_GetParamBool(request, ArgPath(name), def ? 1 : 0) != 0;
}

std::string WEB_ArgUrl(std::int32_t request) {
  std::string url = WEB_ArgText(request, "url");
  // url wins; uri is read only when url is empty after trimming.
  return url.empty() ? WEB_ArgText(request, "uri") : url;
}

bool WEB_ContainsNoCase(std::string_view text, std::string_view lower_needle) {
  // Only the text is lower-cased, so the needle must already be lower case: "HTML" as needle never
  // matches.
  return TextLowerAscii(text).find(lower_needle) != std::string::npos;
}

std::u16string WEB_DecodeForText(std::string_view raw, std::string_view content_type, std::int32_t max_chars,
                                 std::size_t& whole_units) {
  // The converter reads max(6 x max_chars, 20000) units, the HTML test 4096,
  // the plain cut max_chars; a test for the first unit that is not a blank
  // looks past the blanks, which are one byte and one unit each in every
  // charset the client decodes.
  const std::uint64_t chars = static_cast<std::uint64_t>(std::max(max_chars, 1));
  // 4096 never exceeds 20000, so this is max(6 x chars, 20000). For example, max_chars 1000 gives
  // 20000 and 10000 gives 60000.
  const std::uint64_t read = std::max<std::uint64_t>({6 * chars, 20000, 4096});
  // An all-blank body makes find_first_not_of return npos, which becomes raw.size().
  const std::size_t blanks = std::min(raw.find_first_not_of(' '), raw.size());
  // The one extra unit lets the converter's input cap test, and the plain cut's length test, see
  // that more text followed and set truncated.
  return HTP_DecodeBodyHead(raw, content_type, static_cast<std::size_t>(read + 1) + blanks, whole_units);
}

std::u16string WEB_BodyText(std::u16string_view body, bool html, std::int32_t max_chars, std::int32_t& truncated) {
  if (html) return INT_Web_HtmlToText(body, max_chars, truncated);
  // A body of max_chars units or fewer is returned whole with truncated 0.
  const std::u16string_view text = body.substr(0, static_cast<std::size_t>(max_chars));
  truncated = body.size() > text.size() ? 1 : 0;
  return std::u16string(text);
}

std::int32_t WEB_RequestFlags(bool no_redirect, bool no_ssl_check) {
  // Starts from the thread's default flags and only ever adds bits.
  std::int32_t flags = HTP_GetDefaultFlags();
  if (no_redirect) flags |= HTP_kFlagNoRedirect;
  if (no_ssl_check) flags |= HTP_kFlagNoSslCheck;
  return flags;
}

HTP_HeaderArray WEB_RequestHeaders(std::initializer_list<std::pair<std::u16string_view, std::u16string_view>> fixed,
                                   std::string_view pairs) {
  HTP_HeaderArray headers;
  // The fixed headers come first and the extras from the pairs text follow.
  for (const auto& [name, value] : fixed) headers.records.push_back(HTP_MakeHeader(name, value));
  HTP_HeaderArray extra;
  // A malformed pair leaves the records after it blank: those are skipped.
  INT_ParseKeyValuePairs(pairs, &extra, nullptr);
  for (HTP_Header& h : extra.records)
    if (!h.name.empty()) headers.records.push_back(std::move(h));
  return headers;
}

void WEB_LogRequest(std::string_view line_start, std::string_view url) {
  // Secrets in the URL are masked before it reaches the log at level 2.
  INT_LogW(2, INT_Utf8ToWstr(std::string(line_start) + INT_MaskUrlSecrets(url)));
}

// ---- WEB_Json ----

void WEB_Json::Key(std::u16string_view name) {
  // A comma goes before every value except the first in its container.
  if (comma_) out_ += u',';
  // An empty name writes no key, which serves array elements and the top-level value.
  if (!name.empty()) {
    out_ += u'"';
    out_ += name;
    out_ += u"\":";
  }
}

WEB_Json& WEB_Json::Open(std::u16string_view name, char16_t bracket) {
  Key(name);
  out_ += bracket;
  // Resetting the flag keeps the first member after an opening bracket free of a comma.
  comma_ = false;
  return *this;
}

WEB_Json& WEB_Json::Close(char16_t bracket) {
  out_ += bracket;
  // A closed container counts as a written value, so the sibling after it gets a comma.
  comma_ = true;
  return *this;
}

WEB_Json& WEB_Json::Text(std::u16string_view name, std::u16string_view value) {
  Key(name);
  out_ += u'"';
  // Text values are escaped, while names are written as given.
  out_ += INT_JsonEscapeW(value, 0);
  out_ += u'"';
  comma_ = true;
  return *this;
}

WEB_Json& WEB_Json::Text(std::u16string_view name, std::string_view utf8) {
  return Text(name, INT_Utf8ToWstr(utf8));
}

WEB_Json& WEB_Json::Number(std::u16string_view name, std::int64_t value) {
  Key(name);
  out_ += INT_PlainNumberW(value);
  comma_ = true;
  return *this;
}

WEB_Json& WEB_Json::Flag(std::u16string_view name, bool value) {
  Key(name);
  out_ += value ? u"true" : u"false";
  comma_ = true;
  return *this;
}

WEB_Json& WEB_Json::Raw(std::u16string_view name, std::u16string_view json) {
  Key(name);
  // The json text is inserted unescaped and must already be a valid JSON value.
  out_ += json;
  comma_ = true;
  return *this;
}

// ---- WEB_Fields ----

WEB_Fields& WEB_Fields::Text(std::u16string_view name, std::u16string_view value) {
  // Fields are kept in call order and written in that order by SetOn.
  fields_.push_back({std::u16string(name), Kind::kText, std::u16string(value), 0});
  return *this;
}

WEB_Fields& WEB_Fields::Text(std::u16string_view name, std::string_view utf8) {
  return Text(name, INT_Utf8ToWstr(utf8));
}

WEB_Fields& WEB_Fields::Number(std::u16string_view name, double value) {
  fields_.push_back({std::u16string(name), Kind::kNumber, {}, value});
  return *this;
}

WEB_Fields& WEB_Fields::Flag(std::u16string_view name, bool value) {
  // A flag is stored as the number 1 or 0 and written back as a boolean.
  fields_.push_back({std::u16string(name), Kind::kFlag, {}, value ? 1.0 : 0.0});
  return *this;
}

void WEB_Fields::SetOn(std::int32_t doc) const {
  // A setter's own failure leaves that field out; the answer goes on.
  for (const Field& f : fields_) {
    // Every field lands under result.web, keyed by its name.
    const std::u16string path = u"result.web." + f.name;
    switch (f.kind) {
      case Kind::kText: W_JSON_ObjectSetStringByPath(doc, path, f.text); break;
      case Kind::kNumber: W_JSON_ObjectSetNumberByPath(doc, path, f.number); break;
      case Kind::kFlag: W_JSON_ObjectSetBooleanByPath(doc, path, f.number != 0 ? 1 : 0); break;
    }
  }
}

// ---- Ending ----

std::int32_t WEB_Finish(std::int32_t request, const WEB_Fields& fields, std::string_view pack,
                        std::u16string_view routed_text, const WEB_Route& route) {
  const JsonDoc payload(W_JSON_ParseString(u"{\"result\":{}}"));
  // A handle below 1 counts as a failure here and at the node lookup below.
  if (payload.Get() < 1) return WEB_Error(u"INTERNAL_ERROR", u"Failed to create payload document.");
  const std::int32_t result = W_JSON_FindNodeByPath(payload.Get(), u"result");
  if (result < 1) return WEB_Error(u"INTERNAL_ERROR", u"Failed to locate result node in payload.");
  fields.SetOn(payload.Get());
  std::int32_t kind = 0, outcome = 0;
  std::u16string name, code, message;
  std::string out_pack;
  // The save routes the text through the route and pack, reporting the kind of result it produced.
  if (!MCP_IO_SaveResultToResultNode(request, result, route.kind, route.target, routed_text, pack, route.source_bytes,
                                     "utf8", "CRLF", 0, -1, kind, name, out_pack, outcome, code, message))
    return WEB_Error(code, message);
  // Only a text kind also places the routed text into result_text.
  if (kind == kIoKindText) W_JSON_ObjectSetStringByPath(payload.Get(), u"result_text", routed_text);
  // The payload is serialized into a COMPLETED client response.
  return UTL_BuildClientResponse(u"COMPLETED", W_JSON_ToString(payload.Get(), 1, 2));
}

std::int32_t WEB_Error(std::u16string_view code, std::u16string_view message) {
  return INT_BuildErrorJson(code, message);
}

std::int32_t WEB_RequestFailed() {
  // Uses the HTTP layer's last error text as the message.
  return WEB_Error(u"HTTP_REQUEST_FAILED", INT_Utf8ToWstr(HTP_GetLastErrorText()));
}
