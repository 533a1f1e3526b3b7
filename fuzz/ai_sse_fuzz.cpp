// The event-stream steps of the OpenAI-compatible chat client over any
// bytes: the line splitter fed in reads of any sizes gives the same lines
// as one read of everything (so no cut loses or garbles a line or a
// character), within its bound, and the chunk parser leaves no document
// behind. The same reads then go through the key's hiding as each way of
// streaming hands text out: the callback's event lines (AIX_EventGuard) and
// the background stream's text (AI_KeyTail) show no form of the key
// (fuzz_key_oracle.h), neither in the lines nor in a text parsed from them:
// the background stream's, and each run of a text the events carry (a
// choice's content or reasoning, or one of its tool calls' arguments, from
// event to event until its choice says something in another text or ends,
// or "[DONE]" comes); nothing waits past "[DONE]". A stream that holds no
// form of the key, in its lines or in any such run, comes out as it went
// in, but for an unfinished last line, of which a beginning goes out. The
// first byte chooses the read sizes (its low six bits) and the key (its top
// two).
#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "ai/aix_internal.h"
#include "fuzz/fuzz_input.h"
#include "fuzz/fuzz_key_oracle.h"
#include "json/json.h"
#include "json/store_internal.h"

namespace {

constexpr std::string_view kKeys[] = {"sk-live-0123456789abcdef", "sk-ab/cd+ef=gh12345678", "my secret key 42",
                                      "AIza%2Bkey%2F0123"};

std::u16string Digits(std::size_t n) {
  const std::string digits = std::to_string(n);
  return std::u16string(digits.begin(), digits.end());
}

std::u16string_view Trimmed(std::u16string_view text) {
  while (!text.empty() && text.front() == u' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == u' ') text.remove_suffix(1);
  return text;
}

// Whether the last of these lines is "data: [DONE]".
bool EndsWithDone(std::u16string_view lines) {
  const std::u16string_view body = lines.substr(0, lines.find_last_not_of(u"\r\n") + 1);
  const std::u16string_view last = Trimmed(body.substr(body.find_last_of(u"\r\n") + 1));
  return last.starts_with(u"data:") && Trimmed(last.substr(5)) == u"[DONE]";
}

std::ptrdiff_t LineEnds(std::u16string_view text) {
  return std::count_if(text.begin(), text.end(), [](char16_t c) { return c == u'\r' || c == u'\n'; });
}

// The runs of the texts the event lines carry, read by their paths.
std::vector<std::u16string> Runs(std::u16string_view events) {
  std::map<std::pair<std::u16string, std::u16string>, std::u16string> open;  // (choice, text) to its run
  std::vector<std::u16string> runs;
  auto end_runs = [&](const std::u16string* choice, const std::vector<std::u16string>& but) {
    for (auto it = open.begin(); it != open.end();) {
      if ((choice && it->first.first != *choice) || std::find(but.begin(), but.end(), it->first.second) != but.end()) {
        ++it;
        continue;
      }
      runs.push_back(std::move(it->second));
      it = open.erase(it);
    }
  };
  for (std::size_t start = 0; start < events.size();) {
    std::size_t end = events.find_first_of(u"\r\n", start);
    if (end == std::u16string_view::npos) end = events.size();
    const std::u16string_view line = Trimmed(events.substr(start, end - start));
    start = end + 1;
    if (!line.starts_with(u"data:")) continue;
    const std::u16string_view payload = Trimmed(line.substr(5));
    if (payload == u"[DONE]") end_runs(nullptr, {});
    const JsonDoc doc(W_JSON_ParseString(payload));
    const std::int32_t choices = doc ? W_JSON_GetArraySizeByPath(doc.Get(), u"choices") : 0;
    for (std::int32_t i = 0; i < choices; ++i) {
      const std::u16string at = u"choices[" + Digits(static_cast<std::size_t>(i)) + u"]";
      auto text_at = [&](const std::u16string& path) {
        const std::u16string text = W_JSON_GetStringByPath(doc.Get(), path);
        return W_JSON_GetLastError() == 0 ? text : std::u16string();
      };
      auto index_at = [&](const std::u16string& path, std::int32_t place) {
        return W_JSON_GetTypeByPath(doc.Get(), path + u".index") == kJsonNumber
                   ? W_JSON_GetNumberByPath(doc.Get(), path + u".index")
                   : Digits(static_cast<std::size_t>(place));
      };
      const std::u16string choice = index_at(at, i);
      std::vector<std::pair<std::u16string, std::u16string>> texts;
      for (const std::u16string name : {u"content", u"reasoning_content"})
        texts.emplace_back(name, text_at(at + u".delta." + name));
      const std::int32_t calls = std::max(0, W_JSON_GetArraySizeByPath(doc.Get(), at + u".delta.tool_calls"));
      for (std::int32_t j = 0; j < calls; ++j) {
        const std::u16string call = at + u".delta.tool_calls[" + Digits(static_cast<std::size_t>(j)) + u"]";
        texts.emplace_back(u"tool " + index_at(call, j), text_at(call + u".function.arguments"));
      }
      std::erase_if(texts, [](const auto& text) { return text.second.empty(); });
      std::vector<std::u16string> spoken;
      for (const auto& text : texts) spoken.push_back(text.first);
      if (!spoken.empty()) end_runs(&choice, spoken);
      for (const auto& text : texts) open[{choice, text.first}] += text.second;
      if (!text_at(at + u".finish_reason").empty()) end_runs(&choice, {});
    }
    AI_ClearJsonError();
  }
  end_runs(nullptr, {});
  return runs;
}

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
  std::u16string got, lines, parsed, events, shown, text;
  bool held_fits = true;
  for (std::size_t at = 0; at < bytes.size(); at += step) {
    FUZZ_CHECK(pieces.Feed(bytes.substr(at, step), lines));
    if (!lines.empty()) {
      FUZZ_CHECK(lines.back() == u'\n' || lines.back() == u'\r');
      got += lines;
      const std::u16string lines_text = INT_ParseGrokStreamChunk(lines);
      parsed += lines_text;
      text += tail.Feed(lines_text);
      if (held_fits && (held_fits = guard.Feed(lines, shown))) {
        events += shown;
        // "[DONE]" ends every text: nothing waits past it.
        if (EndsWithDone(lines)) FUZZ_CHECK(LineEnds(events) == LineEnds(got));
      }
    }
  }
  const std::u16string rest = pieces.Finish();
  const std::size_t lines_end = got.size();
  got += rest;
  const std::u16string rest_text = INT_ParseGrokStreamChunk(rest);
  parsed += rest_text;
  text += tail.Feed(rest_text) + tail.Finish();
  if (held_fits) events += guard.Finish(rest);
  FUZZ_CHECK(got == expected);
  FUZZ_CHECK(parsed == INT_ParseGrokStreamChunk(expected));

  const std::string hidden_key(key);
  FUZZ_CHECK(!fuzz_key::Shown(std::u16string_view(text), key));
  const bool text_plain = AI_HideKey(parsed, hidden_key) == parsed;
  if (text_plain) FUZZ_CHECK(text == parsed);
  if (held_fits) {
    FUZZ_CHECK(!fuzz_key::Shown(std::u16string_view(events), key));
    for (const std::u16string& run : Runs(events)) FUZZ_CHECK(!fuzz_key::Shown(std::u16string_view(run), key));
    bool plain = AI_HideKey(expected, hidden_key) == expected;
    for (const std::u16string& run : Runs(expected)) plain = plain && AI_HideKey(run, hidden_key) == run;
    if (plain) {
      FUZZ_CHECK(events.compare(0, lines_end, expected, 0, lines_end) == 0);
      FUZZ_CHECK(events.size() >= lines_end && rest.starts_with(std::u16string_view(events).substr(lines_end)));
    }
  }
  FUZZ_CHECK(JsonLiveCount() == nodes);
  return 0;
}
