// Hiding the caller's key in what a module keeps or shows.
#include "ai/ai_module_internal.h"
#include "platform/codepage.h"

namespace {

template <class Text, class View>
void Replace(Text& text, View key, const Text& shown) {
  for (std::size_t at = text.find(key); at != Text::npos; at = text.find(key, at + shown.size()))
    text.replace(at, key.size(), shown);
}

}  // namespace

std::string AI_HideKey(std::string text, std::string_view key) {
  if (key.size() < AI_kMinHiddenKey) return text;
  static const std::string kShown = "***";
  Replace(text, key, kShown);
  const std::string utf8 = PLT_Utf16ToUtf8(PLT_AnsiToUtf16(key));
  if (utf8 != key) Replace(text, std::string_view(utf8), kShown);
  return text;
}

std::u16string AI_HideKey(std::u16string text, std::string_view key) {
  if (key.size() < AI_kMinHiddenKey) return text;
  static const std::u16string kShown = u"***";
  const std::u16string wide = PLT_AnsiToUtf16(key);
  Replace(text, std::u16string_view(wide), kShown);
  return text;
}
