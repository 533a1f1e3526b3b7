// The key's guard over the callback stream's event lines: each text an
// event carries is read as a channel of its own, and a line waits while a
// key may be split between two events of one of its channels.
#include <algorithm>
#include <compare>
#include <deque>
#include <map>
#include <set>
#include <string>

#include "ai/aix_internal.h"
#include "foundation/text_ascii.h"
#include "json/json.h"

namespace {

// One text of the event lines: a choice (by its "index") and which of its
// texts: "content", "reasoning_content", or "tool " and the tool call's
// "index" for that call's arguments.
struct ChannelId {
  std::u16string choice, text;
  auto operator<=>(const ChannelId&) const = default;
};

// A channel's text in one line.
struct Piece {
  ChannelId channel;
  std::u16string path;   // where the line's JSON holds it
  std::u16string text;   // as received
  std::u16string shown;  // once settled: the text as it goes out
};

// What one line says.
struct Reading {
  // kCut: a "data:" line whose payload is no JSON.
  enum Kind { kOther, kEvent, kCut } kind = kOther;
  bool done = false;  // "data: [DONE]"
  std::vector<Piece> pieces;
  std::vector<std::u16string> finished;  // choices with a "finish_reason"
};

std::u16string Number(std::size_t n) {
  const std::string digits = std::to_string(n);
  return std::u16string(digits.begin(), digits.end());
}

// The line without its line end and the blanks around it.
std::u16string_view Body(std::u16string_view raw) {
  return TextTrimBlanks(raw.substr(0, raw.find_last_not_of(u"\r\n") + 1));
}

Reading Read(std::u16string_view raw) {
  Reading r;
  const std::u16string_view line = Body(raw);
  if (!line.starts_with(u"data:")) return r;
  r.kind = Reading::kEvent;
  const std::u16string_view payload = TextTrimBlanks(line.substr(5));
  if (payload.empty()) return r;
  if (payload == u"[DONE]") {
    r.done = true;
    return r;
  }
  JsonDoc doc(W_JSON_ParseString(payload));
  if (!doc) {
    AI_ClearJsonError();
    r.kind = Reading::kCut;
    return r;
  }
  const std::vector<std::int32_t> choices = AIX_Elements(AIX_Member(W_JSON_Node_GetRootNode(doc.Get()), u"choices"));
  for (std::size_t i = 0; i < choices.size(); ++i) {
    const std::u16string choice = AIX_IndexOf(choices[i], i);
    const std::u16string at = u"choices[" + Number(i) + u"].delta.";
    if (!W_JSON_Node_StringView(AIX_Member(choices[i], u"finish_reason")).empty()) r.finished.push_back(choice);
    const std::int32_t delta = AIX_Member(choices[i], u"delta");
    for (const std::u16string_view name : {u"content", u"reasoning_content"}) {
      const std::u16string_view text = W_JSON_Node_StringView(AIX_Member(delta, name));
      if (!text.empty())
        r.pieces.push_back({{choice, std::u16string(name)}, at + std::u16string(name), std::u16string(text), {}});
    }
    const std::vector<std::int32_t> calls = AIX_Elements(AIX_Member(delta, u"tool_calls"));
    for (std::size_t j = 0; j < calls.size(); ++j) {
      const std::u16string_view text = W_JSON_Node_StringView(AIX_Member(AIX_Member(calls[j], u"function"), u"arguments"));
      if (!text.empty())
        r.pieces.push_back({{choice, u"tool " + AIX_IndexOf(calls[j], j)},
                            at + u"tool_calls[" + Number(j) + u"].function.arguments", std::u16string(text), {}});
    }
  }
  AI_ClearJsonError();
  return r;
}

// The event line with each piece's text replaced by what it shows.
std::u16string Rewritten(std::u16string_view raw, const std::vector<Piece>& pieces) {
  JsonDoc doc(W_JSON_ParseString(TextTrimBlanks(Body(raw).substr(5))));
  bool set = static_cast<bool>(doc);
  for (const Piece& piece : pieces)
    if (set && piece.shown != piece.text) set = W_JSON_ObjectSetStringByPath(doc.Get(), piece.path, piece.shown) == 0;
  const std::u16string json = set ? W_JSON_ToString(doc.Get(), 0, 0) : std::u16string();
  AI_ClearJsonError();
  return u"data: " + json + std::u16string(raw.substr(raw.find_last_not_of(u"\r\n") + 1));
}

}  // namespace

std::int32_t AIX_Member(std::int32_t node, std::u16string_view key) {
  return node > 0 && W_JSON_Node_GetType(node) == kJsonObject ? W_JSON_Node_FindChildByName(node, key) : 0;
}

std::vector<std::int32_t> AIX_Elements(std::int32_t node) {
  std::vector<std::int32_t> ids;
  if (node > 0 && W_JSON_Node_GetType(node) == kJsonArray) W_JSON_Node_GetChildIDs(node, ids);
  return ids;
}

std::u16string AIX_IndexOf(std::int32_t element, std::size_t place) {
  const std::int32_t index = AIX_Member(element, u"index");
  return index > 0 && W_JSON_Node_GetType(index) == kJsonNumber ? W_JSON_Node_GetValue(index) : Number(place);
}

struct AIX_EventGuard::Impl {
  explicit Impl(std::string_view key) : forms(key) {}

  struct Line {
    std::u16string raw;  // as received, its line end included
    std::vector<Piece> pieces;
    std::size_t open = 0;  // pieces not settled yet
  };
  // A channel's pieces not settled yet, in order, their texts joined.
  struct Channel {
    struct Ref {
      std::uint64_t line;  // the line's number
      std::size_t piece;   // in the line
      std::size_t begin;   // in `text`
    };
    std::vector<Ref> refs;
    std::u16string text;
  };

  // How far a channel's text is settled: as far as it is told, all of it
  // (its run ended), or all but the end that could begin the key (the
  // stream broke off in its run, so the rest of a key never comes).
  enum class Upto { kTold, kAll, kBrokenOff };

  AI_KeyForms forms;
  std::deque<Line> held;
  std::uint64_t first = 0;  // the number of the first line held
  // Units of the lines waiting that carry a text, and of those that carry
  // none (pings, usage, blank lines): the second may grow long behind a
  // text that a model leaves open for a while, so it has the larger bound.
  std::size_t held_units = 0;
  std::size_t held_bare_units = 0;
  std::map<ChannelId, Channel> channels;
  // Whether the answer ended: "data: [DONE]", and the choices that had a
  // "finish_reason". A stream may name any number of choices, so only the
  // first indices up to AIX_kMaxEndedChoiceUnits are kept; a choice not
  // kept counts as not ended, which costs it at most the end of its text at
  // a break.
  bool done = false;
  std::set<std::u16string> finished;
  std::size_t finished_units = 0;

  std::u16string Shown(std::u16string line) const {
    forms.Hide(line);
    return line;
  }

  // Settles the channel's pieces whose text is told (every piece unless
  // kTold): the first piece whose text reaches past what is settled waits
  // on, with every piece after it; so does the piece a key that reaches a
  // waiting piece began in. With kBrokenOff the pieces show nothing of the
  // end that could begin the key.
  void Settle(Channel& ch, Upto upto) {
    const std::u16string& joined = ch.text;
    const std::vector<AI_Span> spans = forms.Find(joined);
    const std::size_t open = forms.OpenTail(joined, spans.empty() ? 0 : spans.back().end);
    const std::size_t settled = upto == Upto::kTold ? open : joined.size();
    const std::size_t shown_end = upto == Upto::kBrokenOff ? open : joined.size();
    auto end_of = [&](std::size_t k) { return k + 1 < ch.refs.size() ? ch.refs[k + 1].begin : joined.size(); };
    std::size_t keep = 0;
    while (keep < ch.refs.size() && end_of(keep) <= settled) ++keep;
    auto piece_of = [&](std::size_t at) {
      std::size_t k = 0;
      while (at >= end_of(k)) ++k;
      return k;
    };
    for (bool moved = true; moved && keep < ch.refs.size();) {
      moved = false;
      for (const AI_Span& span : spans) {
        if (span.begin < ch.refs[keep].begin && span.end > ch.refs[keep].begin) {
          keep = piece_of(span.begin);
          moved = true;
          break;
        }
      }
    }
    std::size_t next = 0;  // the first span that does not end before the piece
    for (std::size_t k = 0; k < keep; ++k) {
      // The text with "***" for a key beginning in it, without the part of
      // a key that began before it.
      const std::size_t e = std::min(end_of(k), shown_end);
      std::u16string shown;
      for (std::size_t p = ch.refs[k].begin; p < e;) {
        while (next < spans.size() && spans[next].end <= p) ++next;
        if (next < spans.size() && spans[next].begin <= p) {
          if (spans[next].begin == p) shown += u"***";
          p = std::min(spans[next].end, e);
        } else {
          const std::size_t stop = next < spans.size() ? std::min(spans[next].begin, e) : e;
          shown.append(joined, p, stop - p);
          p = stop;
        }
      }
      Line& line = held[ch.refs[k].line - first];
      line.pieces[ch.refs[k].piece].shown = std::move(shown);
      --line.open;
    }
    const std::size_t cut = keep < ch.refs.size() ? ch.refs[keep].begin : joined.size();
    ch.refs.erase(ch.refs.begin(), ch.refs.begin() + static_cast<std::ptrdiff_t>(keep));
    for (Channel::Ref& ref : ch.refs) ref.begin -= cut;
    ch.text.erase(0, cut);
  }

  // Settles the channel and lets it go once no piece of it waits.
  std::map<ChannelId, Channel>::iterator SettleAt(std::map<ChannelId, Channel>::iterator it, Upto upto) {
    Settle(it->second, upto);
    return it->second.refs.empty() ? channels.erase(it) : std::next(it);
  }

  // Every channel of the choice but those named in `spoken` (sorted):
  // nothing more of their text can belong to a key begun before.
  void SettleChoice(const std::u16string& choice, const std::vector<ChannelId>& spoken) {
    for (auto it = channels.lower_bound({choice, u""}); it != channels.end() && it->first.choice == choice;)
      it = std::binary_search(spoken.begin(), spoken.end(), it->first) ? std::next(it) : SettleAt(it, Upto::kAll);
  }

  // Takes one line in (the line alone when nothing waits and it has no
  // text) and hands out the lines no longer waiting.
  void Take(std::u16string_view raw, Reading reading, std::u16string& out) {
    done = done || reading.done;
    for (const std::u16string& choice : reading.finished)
      if (finished_units + choice.size() <= AIX_kMaxEndedChoiceUnits && finished.insert(choice).second)
        finished_units += choice.size();
    if (held.empty() && reading.pieces.empty()) {
      out += Shown(std::u16string(raw));
      return;
    }
    const std::uint64_t number = first + held.size();
    (reading.pieces.empty() ? held_bare_units : held_units) += raw.size();
    held.push_back({std::u16string(raw), std::move(reading.pieces), 0});
    Line& line = held.back();
    std::vector<ChannelId> spoken;
    for (const Piece& piece : line.pieces) spoken.push_back(piece.channel);
    std::sort(spoken.begin(), spoken.end());
    spoken.erase(std::unique(spoken.begin(), spoken.end()), spoken.end());
    // A choice whose output goes on in one of its texts has ended the others.
    for (std::size_t k = 0; k < spoken.size(); ++k)
      if (k == 0 || spoken[k].choice != spoken[k - 1].choice) SettleChoice(spoken[k].choice, spoken);
    for (std::size_t k = 0; k < line.pieces.size(); ++k) {
      Channel& ch = channels[line.pieces[k].channel];
      ch.refs.push_back({number, k, ch.text.size()});
      ch.text += line.pieces[k].text;
      ++line.open;
    }
    for (const ChannelId& id : spoken) SettleAt(channels.find(id), Upto::kTold);
    for (const std::u16string& choice : reading.finished) SettleChoice(choice, {});
    if (reading.done) SettleAll();
    Release(out);
  }

  void SettleAll() {
    for (auto it = channels.begin(); it != channels.end();) it = SettleAt(it, Upto::kAll);
  }

  // At the end of the stream: a channel of a choice that neither ended nor
  // saw "[DONE]" broke off, and loses the end that could begin the key.
  void SettleAtEnd() {
    for (auto it = channels.begin(); it != channels.end();)
      it = SettleAt(it, done || finished.contains(it->first.choice) ? Upto::kAll : Upto::kBrokenOff);
  }

  void Release(std::u16string& out) {
    while (!held.empty() && held.front().open == 0) {
      Line& line = held.front();
      bool same = true;
      for (const Piece& piece : line.pieces) same = same && piece.shown == piece.text;
      (line.pieces.empty() ? held_bare_units : held_units) -= line.raw.size();
      out += Shown(same ? std::move(line.raw) : Rewritten(line.raw, line.pieces));
      held.pop_front();
      ++first;
    }
    if (held.empty()) held_units = held_bare_units = 0;
  }
};

AIX_EventGuard::AIX_EventGuard(std::string_view key) : impl_(std::make_unique<Impl>(key)) {}
AIX_EventGuard::~AIX_EventGuard() = default;

bool AIX_EventGuard::Feed(std::u16string_view lines, std::u16string& out) {
  out.clear();
  if (impl_->forms.Empty()) {
    out.assign(lines);
    return true;
  }
  for (std::size_t start = 0; start < lines.size();) {
    std::size_t end = lines.find_first_of(u"\r\n", start);
    if (end == std::u16string_view::npos)
      end = lines.size();
    else
      end += lines.substr(end, 2) == u"\r\n" ? 2 : 1;
    const std::u16string_view line = lines.substr(start, end - start);
    start = end;
    impl_->Take(line, Read(line), out);
    if (impl_->held_units * sizeof(char16_t) > AIX_kMaxHeldBytes ||
        impl_->held_bare_units * sizeof(char16_t) > AIX_kMaxHeldBareBytes)
      return false;
  }
  return true;
}

std::u16string AIX_EventGuard::Finish(std::u16string_view unfinished) {
  if (impl_->forms.Empty()) return std::u16string(unfinished);
  std::u16string out;
  Reading reading = Read(unfinished);
  if (reading.kind == Reading::kEvent) {
    impl_->Take(unfinished, std::move(reading), out);
  } else if (reading.kind == Reading::kOther && !unfinished.empty()) {
    std::u16string line(unfinished);
    impl_->forms.Hide(line);
    line.resize(impl_->forms.OpenTail(std::u16string_view(line)));
    impl_->Take(line, Reading{}, out);
  }
  impl_->SettleAtEnd();
  impl_->Release(out);
  return out;
}
