// The JSON parser over any text; what it accepts must serialize, parse again
// and serialize to the same text, plain and indented. The UTF-8 bytes read in
// place must give what their UTF-16 conversion gives: the same document or
// the same error, and the UTF-8 serializer the conversion of the UTF-16 one.
#include <cstdint>
#include <string>

#include "fuzz/fuzz_input.h"
#include "json/encoding.h"
#include "json/json.h"

namespace {
// The last error message without its time stamps ("[MM-DD-YYYY hh:mm:ss] ",
// an inner message has its own), and without the node id a message about a
// member names: each parse takes ids of its own.
std::u16string ErrorText() {
  std::u16string m = W_JSON_GetLastErrorMessage();
  for (std::size_t at = m.find(u'['); at != std::u16string::npos; at = m.find(u'[', at + 1)) {
    if (at + 22 <= m.size() && m[at + 3] == u'-' && m[at + 6] == u'-' && m[at + 11] == u' ' && m[at + 20] == u']')
      m.erase(at, 22);
  }
  const std::size_t parent = m.find(u"Object parent ");
  if (parent != std::u16string::npos) m.erase(parent + 14);
  return m;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool ready = (W_JSON_Initialize(), true);
  (void)ready;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  std::u16string text = INT_Utf8ToWstr(bytes);
  std::int32_t doc = W_JSON_ParseString(text);
  const std::int32_t code = W_JSON_GetLastError();
  const std::u16string message = ErrorText();
  std::int32_t direct = W_JSON_ParseUtf8(bytes);
  FUZZ_CHECK(W_JSON_GetLastError() == code && ErrorText() == message);
  FUZZ_CHECK((doc == 0) == (direct == 0));
  if (doc == 0) return 0;
  for (std::int32_t pretty = 0; pretty <= 1; ++pretty) {
    std::u16string first = W_JSON_ToString(doc, pretty, 2);
    FUZZ_CHECK(W_JSON_ToString(direct, pretty, 2) == first);
    FUZZ_CHECK(W_JSON_ToUtf8(direct, pretty, 2) == INT_WstrToUtf8(first));
    std::int32_t again = W_JSON_ParseString(first);
    FUZZ_CHECK(again != 0);
    FUZZ_CHECK(W_JSON_ToString(again, pretty, 2) == first);
    W_JSON_FreeHandle(again);
  }
  W_JSON_FreeHandle(direct);
  W_JSON_FreeHandle(doc);
  return 0;
}
