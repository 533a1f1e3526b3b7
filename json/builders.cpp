// Building documents out of plain texts: a flat Object out of key=value
// pairs, an Array of Strings out of a delimited text or a list of UTF-8 texts.
#include <string>
#include <vector>

#include "json/blanks_internal.h"
#include "json/encoding.h"
#include "json/errors_internal.h"
#include "json/json.h"
#include "json/split.h"
#include "json/store_internal.h"

// Splits one piece at its first '=', trimming both sides: " a = b=c " gives key "a" and value
// "b=c", and "flag" gives key "flag" with an empty value. Returns 0 for blank text or an empty
// key, such as "=x".
static std::int32_t INT_SplitKeyValue(std::u16string_view text, std::u16string& key, std::u16string& value) {
  key.clear();
  value.clear();
  std::u16string_view t = JsonTrimBlanks(text);
  if (t.empty()) return 0;
  std::size_t eq = t.find(u'=');
  if (eq == 0) return 0;
  if (eq == std::u16string_view::npos) {
    key.assign(t);
    return 1;
  }
  std::u16string_view k = JsonTrimBlanks(t.substr(0, eq));
  if (k.empty()) return 0;
  key.assign(k);
  value.assign(JsonTrimBlanks(t.substr(eq + 1)));
  return 1;
}

// Builds a flat Object of String values from text such as "a=1;b=2", skipping pieces that do not
// split. If any set fails, it returns 0 and the handle held by h is never handed out.
std::int32_t W_JSON_CreateFromKeyValueText(std::u16string_view text) {
  JsonGate gate;
  JsonClearError();
  JsonDoc h(W_JSON_ParseString(u"{}"));
  if (!h) return 0;
  std::vector<std::u16string> pieces;
  INT_SplitByString_W(text, u";", pieces);
  std::u16string key, value;
  // The pieces stand at 1..n.
  for (std::size_t i = 1; i < pieces.size(); ++i) {
    const std::u16string& piece = pieces[i];
    if (!INT_SplitKeyValue(piece, key, value)) continue;
    if (W_JSON_ObjectSetStringByPath(h.Get(), key, value) != 0) return 0;
  }
  return h.Release();
}

std::int32_t W_JSON_CreateArrayFromText(std::u16string_view text, std::u16string_view delimiter) {
  JsonGate gate;
  if (delimiter.empty()) delimiter = u";";
  JsonDoc h(W_JSON_ParseString(u"[]"));
  if (!h) return 0;
  // Blank text gives an empty Array rather than an Array holding one empty String.
  if (JsonTrimBlanks(text).empty()) return h.Release();
  std::vector<std::u16string> pieces;
  INT_SplitByString_W(text, delimiter, pieces);
  // Each piece is trimmed, so "a; b ;c" gives ["a","b","c"].
  for (std::size_t i = 1; i < pieces.size(); ++i) {
    if (W_JSON_ArrayAppendString(h.Get(), u"", JsonTrimBlanks(std::u16string_view(pieces[i]))) != 0) return 0;
  }
  return h.Release();
}

std::int32_t W_JSON_CreateArrayFromUtf8List(const std::vector<std::string>& list) {
  JsonGate gate;
  JsonDoc h(W_JSON_ParseString(u"[]"));
  if (!h) return 0;
  for (const std::string& item : list)
    if (W_JSON_ArrayAppendString(h.Get(), u"", INT_Utf8ToWstr(item)) != 0) return 0;
  return h.Release();
}
