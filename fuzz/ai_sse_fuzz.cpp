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
// in, but for an unfinished last line, of which a beginning goes out, and
// for the runs it broke off in (open at its end, which came with no
// "[DONE]", their choice never ended by a "finish_reason"): each loses the
// end that could begin the key, in the same lines written anew, the same
// apart from their texts. The background stream's text is the content of
// choice 0 alone (by its "index", else its place), all of its runs joined,
// and likewise loses such an end unless "[DONE]" or choice 0's
// "finish_reason" came. The first
// byte chooses the read sizes (its low six bits) and the key (its top
// two).
#include <algorithm>
#include <cstdint>
#include <map>
#include <set>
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

// The texts one event line carries, read by their paths: for each choice,
// its "index" (else its place) and, for each text not empty, which text
// ("content", "reasoning_content", "tool " and the call's index), where it
// stands and what it holds; and the choices with a "finish_reason".
struct Text {
  std::u16string choice, name, path, text;
};
struct LineTexts {
  std::vector<Text> texts;
  std::vector<std::u16string> finished;  // choices, by "index"
};

LineTexts ReadLine(std::int32_t doc) {
  LineTexts out;
  const std::int32_t choices = W_JSON_GetArraySizeByPath(doc, u"choices");
  for (std::int32_t i = 0; i < choices; ++i) {
    const std::u16string at = u"choices[" + Digits(static_cast<std::size_t>(i)) + u"]";
    auto text_at = [&](const std::u16string& path) {
      const std::u16string text = W_JSON_GetStringByPath(doc, path);
      return W_JSON_GetLastError() == 0 ? text : std::u16string();
    };
    auto index_at = [&](const std::u16string& path, std::int32_t place) {
      return W_JSON_GetTypeByPath(doc, path + u".index") == kJsonNumber
                 ? W_JSON_GetNumberByPath(doc, path + u".index")
                 : Digits(static_cast<std::size_t>(place));
    };
    const std::u16string choice = index_at(at, i);
    for (const std::u16string name : {u"content", u"reasoning_content"})
      out.texts.push_back({choice, name, at + u".delta." + name, text_at(at + u".delta." + name)});
    const std::int32_t calls = std::max(0, W_JSON_GetArraySizeByPath(doc, at + u".delta.tool_calls"));
    for (std::int32_t j = 0; j < calls; ++j) {
      const std::u16string call = at + u".delta.tool_calls[" + Digits(static_cast<std::size_t>(j)) + u"]";
      out.texts.push_back({choice, u"tool " + index_at(call, j), call + u".function.arguments",
                           text_at(call + u".function.arguments")});
    }
    if (!text_at(at + u".finish_reason").empty()) out.finished.push_back(choice);
  }
  std::erase_if(out.texts, [](const Text& text) { return text.text.empty(); });
  AI_ClearJsonError();
  return out;
}

// A line's "data:" payload, empty for any other line.
std::u16string_view Payload(std::u16string_view line) {
  line = Trimmed(line.substr(0, line.find_last_not_of(u"\r\n") + 1));
  return line.starts_with(u"data:") ? Trimmed(line.substr(5)) : std::u16string_view();
}

// A run of one text of a choice, and whether the stream broke off in it.
struct Run {
  std::pair<std::u16string, std::u16string> text;  // (choice, which text)
  std::u16string run;
  bool broken_off = false;
};
struct Reading {
  std::vector<Run> runs;
  bool done = false, zero_finished = false;  // "[DONE]"; choice 0's "finish_reason"
};

// The runs of the texts the event lines carry, and whether "[DONE]" and a
// "finish_reason" of choice 0 came.
Reading Read(std::u16string_view events) {
  std::map<std::pair<std::u16string, std::u16string>, std::u16string> open;  // (choice, text) to its run
  std::set<std::u16string> finished;  // as far as the guard keeps them
  std::size_t finished_units = 0;
  Reading r;
  auto end_runs = [&](const std::u16string* choice, const std::vector<std::u16string>& but, bool at_end) {
    for (auto it = open.begin(); it != open.end();) {
      if ((choice && it->first.first != *choice) || std::find(but.begin(), but.end(), it->first.second) != but.end()) {
        ++it;
        continue;
      }
      r.runs.push_back({it->first, std::move(it->second), at_end && !r.done && !finished.contains(it->first.first)});
      it = open.erase(it);
    }
  };
  for (std::size_t start = 0; start < events.size();) {
    std::size_t end = events.find_first_of(u"\r\n", start);
    if (end == std::u16string_view::npos) end = events.size();
    const std::u16string_view payload = Payload(events.substr(start, end - start));
    start = end + 1;
    if (payload.empty()) continue;
    if (payload == u"[DONE]") {
      r.done = true;
      end_runs(nullptr, {}, false);
    }
    const JsonDoc doc(W_JSON_ParseString(payload));
    if (!doc) {
      AI_ClearJsonError();
      continue;
    }
    const LineTexts line = ReadLine(doc.Get());
    for (const std::u16string& choice : line.finished) r.zero_finished = r.zero_finished || choice == u"0";
    std::map<std::u16string, std::vector<std::u16string>> spoken;  // by choice
    for (const Text& text : line.texts) spoken[text.choice].push_back(text.name);
    for (const auto& [choice, names] : spoken) end_runs(&choice, names, false);
    for (const Text& text : line.texts) open[{text.choice, text.name}] += text.text;
    for (const std::u16string& choice : line.finished) {
      if (finished_units + choice.size() <= AIX_kMaxEndedChoiceUnits && finished.insert(choice).second)
        finished_units += choice.size();
      end_runs(&choice, {}, false);
    }
  }
  end_runs(nullptr, {}, true);
  return r;
}

// Each text's runs joined, in order; a run the stream broke off in less the
// end that could begin the key when `cut`.
std::map<std::pair<std::u16string, std::u16string>, std::u16string> Joined(const std::vector<Run>& runs,
                                                                          const AI_KeyForms* cut) {
  std::map<std::pair<std::u16string, std::u16string>, std::u16string> joined;
  for (const Run& run : runs) {
    const std::size_t end = cut && run.broken_off ? cut->OpenTail(std::u16string_view(run.run)) : run.run.size();
    if (end > 0) joined[run.text] += run.run.substr(0, end);
  }
  return joined;
}

// The lines of a text, each with its line end (CR LF as one).
std::vector<std::u16string_view> Lines(std::u16string_view text) {
  std::vector<std::u16string_view> lines;
  for (std::size_t start = 0; start < text.size();) {
    std::size_t end = text.find_first_of(u"\r\n", start);
    end = end == std::u16string_view::npos ? text.size() : end + (text.substr(end, 2) == u"\r\n" ? 2 : 1);
    lines.push_back(text.substr(start, end - start));
    start = end;
  }
  return lines;
}

// Whether `out` is the event line `in` with some of its texts shortened:
// the same line end, each text a beginning of its own, and the same JSON
// once every text is emptied.
bool SameButTexts(std::u16string_view out, std::u16string_view in) {
  auto line_end = [](std::u16string_view line) { return line.substr(line.find_last_not_of(u"\r\n") + 1); };
  if (line_end(out) != line_end(in) || Payload(out).empty() || Payload(in).empty()) return false;
  const JsonDoc have(W_JSON_ParseString(Payload(out))), want(W_JSON_ParseString(Payload(in)));
  bool same = have && want;
  if (same) {
    const std::vector<Text> have_texts = ReadLine(have.Get()).texts, want_texts = ReadLine(want.Get()).texts;
    for (const Text& text : want_texts) {
      const auto it =
          std::find_if(have_texts.begin(), have_texts.end(), [&](const Text& t) { return t.path == text.path; });
      same = same && (it == have_texts.end() || text.text.starts_with(it->text));
      W_JSON_ObjectSetStringByPath(want.Get(), text.path, u"");
      W_JSON_ObjectSetStringByPath(have.Get(), text.path, u"");
    }
    same = same && W_JSON_ToString(have.Get(), 0, 0) == W_JSON_ToString(want.Get(), 0, 0);
  }
  AI_ClearJsonError();
  return same;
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
  bool held_fits = true, ended = false;
  for (std::size_t at = 0; at < bytes.size(); at += step) {
    FUZZ_CHECK(pieces.Feed(bytes.substr(at, step), lines));
    if (!lines.empty()) {
      FUZZ_CHECK(lines.back() == u'\n' || lines.back() == u'\r');
      got += lines;
      const std::u16string lines_text = AIX_ParseStreamChunk(lines, ended);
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
  const std::u16string rest_text = AIX_ParseStreamChunk(rest, ended);
  parsed += rest_text;
  text += tail.Feed(rest_text);
  text += tail.Finish(ended);
  if (held_fits) events += guard.Finish(rest);
  FUZZ_CHECK(got == expected);
  FUZZ_CHECK(parsed == INT_ParseGrokStreamChunk(expected));
  const Reading in_read = Read(expected);
  FUZZ_CHECK(ended == (in_read.done || in_read.zero_finished));
  const std::pair<std::u16string, std::u16string> answer(u"0", u"content");
  FUZZ_CHECK(parsed == Joined(in_read.runs, nullptr)[answer]);

  const std::string hidden_key(key);
  const AI_KeyForms forms(key);
  FUZZ_CHECK(!fuzz_key::Shown(std::u16string_view(text), key));
  const bool text_plain = AI_HideKey(parsed, hidden_key) == parsed;
  if (text_plain) FUZZ_CHECK(text == (ended ? parsed : parsed.substr(0, forms.OpenTail(std::u16string_view(parsed)))));
  if (held_fits) {
    FUZZ_CHECK(!fuzz_key::Shown(std::u16string_view(events), key));
    const std::vector<Run> out_runs = Read(events).runs;
    for (const Run& run : out_runs) FUZZ_CHECK(!fuzz_key::Shown(std::u16string_view(run.run), key));
    bool plain = AI_HideKey(expected, hidden_key) == expected;
    for (const Run& run : in_read.runs) plain = plain && AI_HideKey(run.run, hidden_key) == run.run;
    const auto kept = Joined(in_read.runs, &forms);
    if (plain && kept == Joined(in_read.runs, nullptr)) {
      FUZZ_CHECK(events.compare(0, lines_end, expected, 0, lines_end) == 0);
      FUZZ_CHECK(events.size() >= lines_end && rest.starts_with(std::u16string_view(events).substr(lines_end)));
    } else if (plain) {
      // Broke off in a run that ends in what could begin the key: that end
      // goes, and nothing else of the texts; the lines stay, each as it
      // came or written anew with shorter texts, the unfinished last one
      // cut as before.
      FUZZ_CHECK(Joined(out_runs, nullptr) == kept);
      const std::vector<std::u16string_view> in_lines = Lines(expected), out_lines = Lines(events);
      const bool unfinished = !rest.empty();
      FUZZ_CHECK(out_lines.size() == in_lines.size() || (unfinished && out_lines.size() + 1 == in_lines.size()));
      for (std::size_t i = 0; i < out_lines.size() && i < in_lines.size(); ++i) {
        const bool last_cut = unfinished && i + 1 == in_lines.size() && in_lines[i].starts_with(out_lines[i]);
        FUZZ_CHECK(out_lines[i] == in_lines[i] || last_cut || SameButTexts(out_lines[i], in_lines[i]));
      }
    }
  }
  FUZZ_CHECK(JsonLiveCount() == nodes);
  return 0;
}
