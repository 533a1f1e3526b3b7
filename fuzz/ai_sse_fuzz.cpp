// The event-stream steps of the OpenAI-compatible chat client over any
// bytes: the line splitter fed in reads of any sizes gives the same lines
// as one read of everything (so no cut loses or garbles a line or a
// character), within its bound, and the chunk parser leaves no document
// behind. The first byte chooses the read sizes.
#include <cstdint>
#include <string>

#include "ai/aix_internal.h"
#include "fuzz/fuzz_input.h"
#include "json/json.h"
#include "json/store_internal.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool ready = (W_JSON_Initialize(), true);
  (void)ready;
  FuzzInput in(data, size);
  const std::size_t step = in.Byte() % 64 + 1;
  const std::string_view bytes = in.Rest();
  const std::int64_t nodes = JsonLiveCount();

  AIX_LineSplitter whole;
  std::u16string expected;
  if (!whole.Feed(bytes, expected)) return 0;  // an unfinished line past the bound
  expected += whole.Finish();

  AIX_LineSplitter pieces;
  std::u16string got, lines, parsed;
  for (std::size_t at = 0; at < bytes.size(); at += step) {
    FUZZ_CHECK(pieces.Feed(bytes.substr(at, step), lines));
    if (!lines.empty()) {
      FUZZ_CHECK(lines.back() == u'\n' || lines.back() == u'\r');
      got += lines;
      parsed += INT_ParseGrokStreamChunk(lines);
    }
  }
  const std::u16string rest = pieces.Finish();
  got += rest;
  parsed += INT_ParseGrokStreamChunk(rest);
  FUZZ_CHECK(got == expected);
  FUZZ_CHECK(parsed == INT_ParseGrokStreamChunk(expected));
  FUZZ_CHECK(JsonLiveCount() == nodes);
  return 0;
}
