// Tool argument getters with defaults.
#include "server/util/utl_params.h"

#include "foundation/text_ascii.h"
#include "json/encoding.h"
#include "json/json.h"
#include "server/util/utl_internal.h"
#include "server/util/utl_number.h"

std::int32_t UTL_GetParamLong(std::int32_t doc, std::u16string_view path, std::int32_t def) {
  std::u16string number = W_JSON_GetNumberByPath(doc, path);
  // The Number is used only when it was read without error and gave text. Otherwise the path is
  // read again as a String whose trimmed leading number is taken, with radix forms off, so "&H10"
  // gives 0.
  if (W_JSON_GetLastError() == 0 && !number.empty()) return UTL_LeadingInt32(INT_WstrToUtf8(number), false);
  std::string text = INT_WstrToUtf8(W_JSON_GetStringByPath(doc, path));
  std::string_view trimmed = TextTrimBlanks(std::string_view(text));
  if (!trimmed.empty()) return UTL_LeadingInt32(trimmed, false);
  return def;
}

std::int32_t UTL_GetParamBool(std::int32_t doc, std::u16string_view path, std::int32_t def) {
  std::int32_t b = W_JSON_GetBooleanByPath(doc, path);
  if (W_JSON_GetLastError() == 0) return b ? 1 : 0;
  std::string text = TextUpperAscii(INT_WstrToUtf8(W_JSON_GetStringByPath(doc, path)));
  // Any other String, "FALSE" included, gives def rather than 0.
  return text == "TRUE" || text == "1" ? 1 : def;
}

std::u16string UTL_GetParamString(std::int32_t doc, std::u16string_view path, std::u16string_view def) {
  // Document 0 gives the default without asking the JSON library.
  if (doc == 0) return std::u16string(def);
  std::u16string text = W_JSON_GetStringByPath(doc, path);
  // Success is judged by the library's last error, not by the text, so an empty String stays empty
  // rather than falling back to def.
  return W_JSON_GetLastError() == 0 ? text : std::u16string(def);
}
