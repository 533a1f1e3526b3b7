// The web tools' readers of outside text: the HTML to text converter with
// max_chars taken from the input, entity decoding, the HTML test, and the
// resolution of a redirect's Location against the URL it came from.
#include <cstdint>
#include <string>

#include "foundation/text_ascii.h"
#include "fuzz/fuzz_input.h"
#include "json/encoding.h"
#include "web/tools/html_text.h"
#include "web/tools/web_head.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzInput in(data, size);
  const std::uint8_t pick = in.Byte();
  switch (pick % 4) {
    case 0: {
      // Two bytes of max_chars, negative ones included (they count as 50000).
      const auto max_chars = static_cast<std::int16_t>(in.Byte() << 8 | in.Byte());
      const std::u16string html = INT_Utf8ToWstr(in.Rest());
      std::int32_t truncated = -1;
      const std::u16string text = INT_Web_HtmlToText(html, max_chars, truncated);
      const std::size_t limit = max_chars < 1 ? 50000 : static_cast<std::size_t>(max_chars);
      FUZZ_CHECK(text.size() <= limit + 1);
      FUZZ_CHECK(truncated == 0 || truncated == 1);
      FUZZ_CHECK(text.empty() || (text.front() != u' ' && text.back() != u' '));
      break;
    }
    case 1: {
      const std::u16string text = INT_Utf8ToWstr(in.Rest());
      const std::u16string decoded = INT_Web_DecodeEntities(text);
      // Every entity stands for one unit and is at least three long.
      FUZZ_CHECK(decoded.size() <= text.size());
      if (text.find(u'&') == std::u16string::npos) FUZZ_CHECK(decoded == text);
      break;
    }
    case 2: {
      const std::u16string text = INT_Utf8ToWstr(in.Rest());
      FUZZ_CHECK(INT_Web_LooksLikeHtml(text) == INT_Web_LooksLikeHtml(std::u16string_view(text).substr(0, 4096)));
      break;
    }
    default: {
      const std::string_view current = in.Until('\n');
      const std::string_view location = in.Rest();
      const std::string next = INT_Web_ResolveRedirectUrl(current, location);
      // From an http(s) URL a Location leads to an http(s) URL or nowhere.
      if (INT_Web_IsHttpUrl(TextTrimBlanks(current))) FUZZ_CHECK(next.empty() || INT_Web_IsHttpUrl(next));
      break;
    }
  }
  return 0;
}
