// A wildcard pattern matched against a text whose units come in pieces, so
// the line search can judge a line of any length while keeping only about
// the pattern's length of it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The pattern's rules are UTL_WildcardMatch's ("*", "?", "#", "\" before a
// unit); after Start, Feed and Matches give the answer UTL_WildcardMatch
// gives for the whole text the pieces make (an empty text never matches).
// The pattern is cut at its "*" runs into runs of one-unit tokens: the first
// run stands at the text's start, the last at its end, and each run between
// is taken at its leftmost place after the one before, which finds a match
// whenever one exists.
class UTL_WildcardStream {
 public:
  explicit UTL_WildcardStream(std::u16string_view pattern);
  void Start();
  void Feed(std::u16string_view units);
  bool Matches() const;

 private:
  struct Token {
    char16_t unit;
    std::uint8_t kind;  // kLiteral, kAny or kDigit
  };
  using Run = std::vector<Token>;
  static bool Takes(const Token& token, char16_t unit);
  static std::size_t FindRun(const Run& run, std::u16string_view hay);

  std::vector<Run> runs_;  // one run without a "*"; else the first, those between, the last
  bool star_ = false;
  std::uint64_t count_ = 0;  // the units so far
  bool dead_ = false;        // no text that starts with these units matches
  std::size_t next_ = 1;     // the run looked for next; runs_.size() - 1 once only the last is left
  std::u16string kept_;      // a run between: units a match may still begin in; the last run: the last units
  std::uint64_t after_ = 0;  // the units past the run found last (the last run's room)
  std::u16string joined_;
};
