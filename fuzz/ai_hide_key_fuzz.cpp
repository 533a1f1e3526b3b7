// Hiding a key in what a service answered, over any key and any answer (the
// input: the key up to the first NUL, then the answer's bytes): the routine
// ends, a key of fewer than 8 characters leaves the text as it was, and no
// occurrence of a longer key (in its ANSI or UTF-8 form, or in the text's
// UTF-16 form) is left when the key holds no "*" of its own.
#include <cstdint>
#include <string>

#include "ai/ai_module_internal.h"
#include "fuzz/fuzz_input.h"
#include "platform/codepage.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzInput in(data, size);
  const std::string key(in.Until('\0'));
  const std::string text(in.Rest());
  const std::u16string wide_text = PLT_Utf8ToUtf16(text);
  const std::string hidden = AI_HideKey(text, key);
  const std::u16string wide_hidden = AI_HideKey(wide_text, key);
  if (key.size() < AI_kMinHiddenKey) {
    FUZZ_CHECK(hidden == text && wide_hidden == wide_text);
    return 0;
  }
  if (key.find('*') != std::string::npos) return 0;
  const std::u16string wide_key = PLT_AnsiToUtf16(key);
  FUZZ_CHECK(hidden.find(key) == std::string::npos);
  FUZZ_CHECK(hidden.find(PLT_Utf16ToUtf8(wide_key)) == std::string::npos);
  FUZZ_CHECK(wide_hidden.find(wide_key) == std::u16string::npos);
  // Nothing but the key's places changed: without one the text is the same.
  if (text.find(key) == std::string::npos && text.find(PLT_Utf16ToUtf8(wide_key)) == std::string::npos)
    FUZZ_CHECK(hidden == text);
  return 0;
}
