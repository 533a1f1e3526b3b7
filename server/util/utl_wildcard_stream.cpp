// A wildcard pattern matched against a text that comes in pieces.
#include <algorithm>

#include "server/util/wildcard_stream_internal.h"

namespace {

constexpr std::uint8_t kLiteral = 0, kAny = 1, kDigit = 2;

}  // namespace

UTL_WildcardStream::UTL_WildcardStream(std::u16string_view pattern) : runs_(1) {
  // Read as UTL_WildcardMatch reads it: a "\" takes the unit after it in
  // its place ("\?" and "\#" keep their meaning), one at the very end
  // stands for itself; a run of "*" is one.
  for (std::size_t p = 0; p < pattern.size();) {
    if (pattern[p] == u'*') {
      if (!star_ || !runs_.back().empty()) runs_.emplace_back();
      star_ = true;
      ++p;
      continue;
    }
    const bool escaped = pattern[p] == u'\\' && p + 1 < pattern.size();
    const char16_t unit = escaped ? pattern[p + 1] : pattern[p];
    runs_.back().push_back({unit, unit == u'?' ? kAny : unit == u'#' ? kDigit : kLiteral});
    p += escaped ? 2 : 1;
  }
  Start();
}

void UTL_WildcardStream::Start() {
  count_ = after_ = 0;
  dead_ = false;
  next_ = 1;
  kept_.clear();
}

bool UTL_WildcardStream::Takes(const Token& token, char16_t unit) {
  if (token.kind == kAny) return true;
  if (token.kind == kDigit) return unit >= u'0' && unit <= u'9';
  return token.unit == unit;
}

std::size_t UTL_WildcardStream::FindRun(const Run& run, std::u16string_view hay) {
  if (hay.size() < run.size()) return std::u16string_view::npos;
  for (std::size_t at = 0; at + run.size() <= hay.size(); ++at) {
    std::size_t k = 0;
    while (k < run.size() && Takes(run[k], hay[at + k])) ++k;
    if (k == run.size()) return at;
  }
  return std::u16string_view::npos;
}

void UTL_WildcardStream::Feed(std::u16string_view units) {
  const std::uint64_t at = count_;
  count_ += units.size();
  if (dead_ || units.empty()) return;
  // The first run stands at the text's start.
  const Run& first = runs_.front();
  std::size_t i = 0;
  if (at < first.size()) {
    const std::size_t n = std::min<std::size_t>(first.size() - static_cast<std::size_t>(at), units.size());
    for (; i < n; ++i)
      if (!Takes(first[static_cast<std::size_t>(at) + i], units[i])) {
        dead_ = true;
        return;
      }
  }
  if (!star_) {
    dead_ = count_ > first.size();
    return;
  }
  std::u16string_view hay = units.substr(i);
  if (hay.empty()) return;
  const std::size_t last = runs_.size() - 1;
  // The runs between, each at its leftmost place past the one before: a
  // place they may begin in but not end stays in kept_ for the next piece.
  if (next_ < last) {
    if (!kept_.empty()) {
      joined_.assign(kept_);
      joined_.append(hay);
      hay = joined_;
    }
    while (next_ < last) {
      const Run& run = runs_[next_];
      const std::size_t found = FindRun(run, hay);
      if (found == std::u16string_view::npos) {
        const std::u16string_view rest = hay.substr(hay.size() - std::min(hay.size(), run.size() - 1));
        kept_.assign(rest);  // rest may view joined_, never kept_
        return;
      }
      hay = hay.substr(found + run.size());
      ++next_;
    }
    kept_.clear();
  }
  // The last run: its room and the units it would stand on.
  const std::size_t need = runs_.back().size();
  after_ += hay.size();
  if (hay.size() >= need) {
    kept_.assign(hay.substr(hay.size() - need));
  } else {
    kept_.append(hay);
    if (kept_.size() > need) kept_.erase(0, kept_.size() - need);
  }
}

bool UTL_WildcardStream::Matches() const {
  if (dead_ || count_ == 0) return false;
  const Run& first = runs_.front();
  if (!star_) return count_ == first.size();
  const Run& end = runs_.back();
  if (count_ < first.size() || next_ < runs_.size() - 1 || after_ < end.size()) return false;
  const std::size_t from = kept_.size() - end.size();
  for (std::size_t k = 0; k < end.size(); ++k)
    if (!Takes(end[k], kept_[from + k])) return false;
  return true;
}
