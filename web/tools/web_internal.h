// What the WebTools handlers share: their argument readers, request flags
// and headers, the compact JSON texts of their summaries, the common ending
// that routes a result and answers with the payload, and the error answers.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "web/http/http_request.h"

// ---- Arguments under "params.arguments." ----
// The String argument as UTF-8 without blanks at both ends; the default when
// absent or of another type.
std::string WEB_ArgText(std::int32_t request, std::string_view name, std::u16string_view def = {});
std::int32_t WEB_ArgLong(std::int32_t request, std::string_view name, std::int32_t def);
bool WEB_ArgBool(std::int32_t request, std::string_view name, bool def);
// "url", or "uri" when "url" gives an empty text.
std::string WEB_ArgUrl(std::int32_t request);

// Whether the text, A-Z read as a-z, holds the lower-case needle.
bool WEB_ContainsNoCase(std::string_view text, std::string_view lower_needle);

// A fetched body decoded by its Content-Type as far as WEB_BodyText and the
// HTML tests read with this max_chars (at least 1), and one unit more, so a
// large body is never decoded whole; `whole_units` is the whole text's
// length.
std::u16string WEB_DecodeForText(std::string_view raw, std::string_view content_type, std::int32_t max_chars,
                                 std::size_t& whole_units);

// A fetched body as text: converted from HTML when `html`, else cut to its
// first max_chars units (truncated 1 when it was longer).
std::u16string WEB_BodyText(std::u16string_view body, bool html, std::int32_t max_chars, std::int32_t& truncated);

// ---- Requests ----
// The thread's default flags, with NoRedirect and NoSSLCheck added when asked.
std::int32_t WEB_RequestFlags(bool no_redirect, bool no_ssl_check);
// The fixed headers in order, then the pairs of a header pair list ("K=V*K=V");
// a malformed pair ends the list's pairs without a report.
HTP_HeaderArray WEB_RequestHeaders(std::initializer_list<std::pair<std::u16string_view, std::u16string_view>> fixed,
                                   std::string_view pairs);
// "<Tool> <VERB> " + the URL with the values of secret query names as "***",
// at level 2.
void WEB_LogRequest(std::string_view line_start, std::string_view url);

// ---- Compact JSON texts (no whitespace; strings escaped, "/" left alone) ----
class WEB_Json {
 public:
  // An object or array, as a member (name given) or an element (name empty).
  WEB_Json& Open(std::u16string_view name = {}, char16_t bracket = u'{');
  WEB_Json& Close(char16_t bracket = u'}');
  WEB_Json& Text(std::u16string_view name, std::u16string_view value);
  WEB_Json& Text(std::u16string_view name, std::string_view utf8);
  WEB_Json& Number(std::u16string_view name, std::int64_t value);
  WEB_Json& Flag(std::u16string_view name, bool value);
  // A value that is JSON text already.
  WEB_Json& Raw(std::u16string_view name, std::u16string_view json);
  const std::u16string& Get() const { return out_; }

 private:
  void Key(std::u16string_view name);
  std::u16string out_;
  bool comma_ = false;
};

// ---- The common ending ----
// The "result.web" fields, in the order they are set.
class WEB_Fields {
 public:
  WEB_Fields& Text(std::u16string_view name, std::u16string_view value);
  WEB_Fields& Text(std::u16string_view name, std::string_view utf8);
  WEB_Fields& Number(std::u16string_view name, double value);
  WEB_Fields& Flag(std::u16string_view name, bool value);
  void SetOn(std::int32_t doc) const;

 private:
  enum class Kind { kText, kNumber, kFlag };
  struct Field {
    std::u16string name;
    Kind kind;
    std::u16string text;
    double number;
  };
  std::vector<Field> fields_;
};

// Where the routing puts the result when the call names no output, and the
// source's raw data for its verify-and-restore step.
struct WEB_Route {
  std::int32_t kind = 1;  // inline text
  std::u16string target;
  std::string source_bytes;
};

// Builds the payload {"result":{"web":{...},"io":{"outcome":...}}} (and
// "result_text" when the text goes inline), routes the text, and answers
// {"status":"COMPLETED","content":[{"type":"text","text":<payload, pretty>}]};
// a routing failure answers its code and message as a tool error object.
std::int32_t WEB_Finish(std::int32_t request, const WEB_Fields& fields, std::string_view pack,
                        std::u16string_view routed_text, const WEB_Route& route = {});

// ---- Error answers ----
std::int32_t WEB_Error(std::u16string_view code, std::u16string_view message);
// HTTP_REQUEST_FAILED with the thread's last HTTP error text.
std::int32_t WEB_RequestFailed();
