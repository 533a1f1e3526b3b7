/*
 * Builds and combines header lists for requests. Text of key=value pairs split on '*' becomes
 * header records, form fields or both, and JSON defaults are built as a fresh list. Merging keeps
 * every extra header and adds the base headers whose trimmed, upper-cased names are not yet
 * present. Method names or numbers are turned into their upper-case names.
 */
#include "web/http/http_headers.h"

#include <algorithm>

#include "foundation/http_state.h"
#include "foundation/text_ascii.h"
#include "platform/codepage.h"

namespace {

std::string Upper(std::string_view s) {
  std::string out(TextTrimBlanks(s));
  for (char& c : out) c = PLT_AnsiToUpper(c);
  return out;
}

std::string Cut(std::string_view s, std::size_t n) { return std::string(s.substr(0, std::min(s.size(), n))); }

}  // namespace

std::int32_t INT_ParseKeyValuePairs(std::string_view pairs, HTP_HeaderArray* headers,
                                    HTP_FormFieldArray* form_fields) {
  // Blank input succeeds with the None header array and a form array holding one empty field.
  if (TextTrimBlanks(pairs).empty()) {
    if (headers) *headers = HTP_HeaderArray::None();
    if (form_fields) *form_fields = HTP_FormFieldArray{0, {HTP_FormField{}}};
    return 1;
  }
  std::vector<std::string_view> pieces;
  for (std::size_t i = 0;;) {
    const std::size_t star = pairs.find('*', i);
    pieces.push_back(pairs.substr(i, star == std::string_view::npos ? pairs.npos : star - i));
    if (star == std::string_view::npos) break;
    i = star + 1;
  }
  // Both arrays are sized to the piece count before parsing, so a bad piece returns 0 with the
  // earlier records already filled. An empty piece, as after a trailing '*', has no '=' and fails.
  if (headers) *headers = HTP_HeaderArray{1, std::vector<HTP_Header>(pieces.size())};
  if (form_fields) *form_fields = HTP_FormFieldArray{1, std::vector<HTP_FormField>(pieces.size())};
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    const std::string_view piece = TextTrimBlanks(pieces[i]);
    // The split is at the first '=', so a value may contain '='. Example: 'Accept=text/html * X-Id
    // = 7' gives (Accept, text/html) and (X-Id, 7).
    const std::size_t eq = piece.find('=');
    if (eq == std::string_view::npos) {
      HTP_SetLastError("INT_ParseKeyValuePairs", 87, "Malformed pair (no '='): " + std::string(piece), "");
      return 0;
    }
    const std::string_view key = TextTrimBlanks(piece.substr(0, eq));
    const std::string_view value = TextTrimBlanks(piece.substr(eq + 1));
    if (key.empty()) {
      HTP_SetLastError("INT_ParseKeyValuePairs", 87, "Empty key in pair: " + std::string(piece), "");
      return 0;
    }
    if (headers) headers->records[i] = HTP_MakeHeader(PLT_AnsiToUtf16(key), PLT_AnsiToUtf16(value));
    if (form_fields) form_fields->records[i] = {Cut(key, HTP_kFormNameBytes), Cut(value, HTP_kFormValueBytes)};
  }
  return 1;
}

void HTP_BuildJsonHeaders(HTP_HeaderArray& headers, std::string_view api_key, std::string_view content_type) {
  std::string_view type = TextTrimBlanks(content_type);
  if (type.empty()) type = "application/json";
  const std::string_view key = TextTrimBlanks(api_key);
  headers = HTP_HeaderArray{};
  headers.records.push_back(HTP_MakeHeader(u"Content-Type", PLT_AnsiToUtf16(type)));
  if (!key.empty()) headers.records.push_back(HTP_MakeHeader(u"Authorization", PLT_AnsiToUtf16("Bearer " + std::string(key))));
}

void INT_MergeHeaderArrays(const HTP_HeaderArray& base, const HTP_HeaderArray* extra, HTP_HeaderArray& merged) {
  const std::size_t nb = base.records.size();
  const std::size_t ne = extra ? extra->records.size() : 0;
  if (nb + ne == 0) {
    merged = HTP_HeaderArray::None();
    return;
  }
  HTP_HeaderArray out;
  out.records.reserve(nb + ne);
  std::vector<std::string> names;
  // Extra headers go first and all of them are kept, repeats included. A base header is skipped
  // when its name is already present, so extra wins: base 'Content-Type: application/json' with
  // extra 'content-type: text/plain' keeps only text/plain.
  if (extra) {
    for (const HTP_Header& h : extra->records) {
      out.records.push_back(h);
      names.push_back(Upper(PLT_Utf16ToAnsi(h.name)));
    }
  }
  for (const HTP_Header& h : base.records) {
    std::string name = Upper(PLT_Utf16ToAnsi(h.name));
    if (std::find(names.begin(), names.end(), name) != names.end()) continue;
    out.records.push_back(h);
    names.push_back(std::move(name));
  }
  merged = out.records.empty() ? HTP_HeaderArray::None() : std::move(out);
}

std::string HTP_Get_Request_Type(std::string_view method) {
  static constexpr std::string_view kNames[] = {"GET", "POST", "PUT", "DELETE", "HEAD", "PATCH", "OPTIONS"};
  const std::string m = Upper(method);
  // A trimmed name in any case or its position 1..7 matches, so 'patch' and '6' both give PATCH.
  for (std::size_t i = 0; i < std::size(kNames); ++i)
    if (m == kNames[i] || m == std::to_string(i + 1)) return std::string(kNames[i]);
  HTP_SetLastError("HTP_Get_Request_Type", 87, "Invalid request type: " + std::string(method), "");
  return {};
}
