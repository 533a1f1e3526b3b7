// The event-stream steps of the OpenAI-compatible chat client over any
// bytes: the line splitter fed in reads of any sizes gives the same lines
// as one read of everything (so no cut loses or garbles a line or a
// character), within its bound, and the chunk parser leaves no document
// behind. The same reads then go through the key's hiding as each way of
// streaming hands text out: the callback's event lines (AIX_EventGuard) and
// the background stream's text (AI_KeyTail) show no form of the key
// (fuzz_key_oracle.h), neither in the lines nor in the text parsed from
// them, and a stream that holds no form of it comes out as it went in. The
// first byte chooses the read sizes (its low six bits) and the key (its top
// two).
#include <cstdint>
#include <string>

#include "ai/aix_internal.h"
#include "fuzz/fuzz_input.h"
#include "fuzz/fuzz_key_oracle.h"
#include "json/json.h"
#include "json/store_internal.h"

namespace {

constexpr std::string_view kKeys[] = {"sk-live-0123456789abcdef", "sk-ab/cd+ef=gh12345678", "my secret key 42",
                                      "AIza%2Bkey%2F0123"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool ready = (W_JSON_Initialize(), true);
  (void)ready;
  FuzzInput in(data, size);
  const std::uint8_t choice = in.Byte();
  const std::size_t step = choice % 64 + 1;
  const std::string_view key = kKeys[choice >> 6];
  const std::string_view bytes = in.Rest();
  const std::int64_t nodes = JsonLiveCount();

  AIX_LineSplitter whole;
  std::u16string expected;
  if (!whole.Feed(bytes, expected)) return 0;  // an unfinished line past the bound
  expected += whole.Finish();

  AIX_LineSplitter pieces;
  AIX_EventGuard guard(key);
  AI_KeyTail tail(key);
  std::u16string got, lines, parsed, events, shown, events_text, text;
  bool held_fits = true;
  auto hand_out = [&](const std::u16string& piece) {
    events += piece;
    events_text += INT_ParseGrokStreamChunk(piece);
  };
  for (std::size_t at = 0; at < bytes.size(); at += step) {
    FUZZ_CHECK(pieces.Feed(bytes.substr(at, step), lines));
    if (!lines.empty()) {
      FUZZ_CHECK(lines.back() == u'\n' || lines.back() == u'\r');
      got += lines;
      const std::u16string lines_text = INT_ParseGrokStreamChunk(lines);
      parsed += lines_text;
      text += tail.Feed(lines_text);
      if (held_fits && (held_fits = guard.Feed(lines, shown))) hand_out(shown);
    }
  }
  const std::u16string rest = pieces.Finish();
  got += rest;
  const std::u16string rest_text = INT_ParseGrokStreamChunk(rest);
  parsed += rest_text;
  text += tail.Feed(rest_text) + tail.Finish();
  if (held_fits && (held_fits = guard.Feed(rest, shown))) hand_out(shown + guard.Finish());
  FUZZ_CHECK(got == expected);
  FUZZ_CHECK(parsed == INT_ParseGrokStreamChunk(expected));

  FUZZ_CHECK(!fuzz_key::Shown(std::u16string_view(text), key));
  const bool text_plain = AI_HideKey(parsed, std::string(key)) == parsed;
  if (text_plain) FUZZ_CHECK(text == parsed);
  if (held_fits) {
    FUZZ_CHECK(!fuzz_key::Shown(std::u16string_view(events), key));
    FUZZ_CHECK(!fuzz_key::Shown(std::u16string_view(events_text), key));
    if (text_plain && AI_HideKey(expected, std::string(key)) == expected) FUZZ_CHECK(events == expected);
  }
  FUZZ_CHECK(JsonLiveCount() == nodes);
  return 0;
}
