// Hiding a key in what a service answered, over any key and any answer (the
// input: the key up to the first NUL, then the answer's bytes): the routine
// ends, a key of fewer than 8 characters leaves the text as it was, and no
// form of a longer key (as it is, JSON-escaped or percent-encoded, looked
// for by fuzz_key_oracle.h) is left in the byte text or in its UTF-16 form
// when the key holds no "*" of its own. The same text handed out in pieces
// of 1, 3, 7 and 64 units through AI_KeyTail shows no form either, holds back
// less than the key's longest form, and loses nothing of a text without one.
// The text as a body that broke off (HideInBody, not whole) is the hidden
// text less an end that could begin a form: it shows no form, keeps nothing
// of an end that begins the key as it is, and loses nothing when no end
// could begin a form.
#include <cstdint>
#include <string>

#include "ai/ai_module_internal.h"
#include "fuzz/fuzz_input.h"
#include "fuzz/fuzz_key_oracle.h"
#include "platform/codepage.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzInput in(data, size);
  const std::string key(in.Until('\0'));
  const std::string text(in.Rest());
  if (key.size() > 64) return 0;  // longer keys add nothing but time
  const std::u16string wide_text = PLT_Utf8ToUtf16(text);
  const std::string hidden = AI_HideKey(text, key);
  const std::u16string wide_hidden = AI_HideKey(wide_text, key);
  if (key.size() < AI_kMinHiddenKey) {
    FUZZ_CHECK(hidden == text && wide_hidden == wide_text);
    return 0;
  }
  FUZZ_CHECK(hidden.size() <= text.size() && wide_hidden.size() <= wide_text.size());
  if (key.find('*') != std::string::npos) return 0;
  FUZZ_CHECK(!fuzz_key::Shown(std::string_view(hidden), key));
  FUZZ_CHECK(!fuzz_key::Shown(std::u16string_view(wide_hidden), key));

  const AI_KeyForms forms(key);
  std::string cut = text;
  forms.HideInBody(cut, false);
  FUZZ_CHECK(hidden.starts_with(cut));
  FUZZ_CHECK(!fuzz_key::Shown(std::string_view(cut), key));
  if (forms.OpenTail(std::string_view(hidden)) == hidden.size()) FUZZ_CHECK(cut == hidden);
  FUZZ_CHECK(cut.size() <= fuzz_key::OpenBeginning(hidden, key));
  for (const std::size_t step : {1, 3, 7, 64}) {
    AI_KeyTail tail(key);
    std::u16string out;
    for (std::size_t at = 0; at < wide_text.size(); at += step) {
      out += tail.Feed(std::u16string_view(wide_text).substr(at, step));
      FUZZ_CHECK(tail.Waiting() < forms.Longest());
    }
    out += tail.Finish();
    FUZZ_CHECK(!fuzz_key::Shown(std::u16string_view(out), key));
    if (wide_hidden == wide_text) FUZZ_CHECK(out == wide_text);
  }
  return 0;
}
