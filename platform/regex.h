// The regular-expression facility of the text tools: linear-time matching
// over UTF-8 byte texts (no backtracking, so no pattern can make a search
// take more than time proportional to its subject). Letters match without
// regard to case unless the pattern holds the escape "\c", which is taken
// out and makes the whole pattern case-sensitive. Positions are 1-based
// byte positions, lengths are in bytes. One object serves one thread at a
// time: it keeps the groups of its last match.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

struct PLT_RegexImpl;

class PLT_Regex {
 public:
  PLT_Regex();
  ~PLT_Regex();
  PLT_Regex(PLT_Regex&&) noexcept;
  PLT_Regex& operator=(PLT_Regex&&) noexcept;

  // false with the engine's reason when the pattern is refused.
  bool Compile(std::string_view pattern, std::string& error);

  // The first match that begins at or after `start` (1-based; below 1 counts
  // as 1): true with its 1-based position and byte length (which may be 0).
  bool Search(std::string_view subject, std::size_t start, std::size_t& pos, std::size_t& len) const;

  // Appends to `out` the replacement for the match last found by Search
  // (whose subject must still be alive): "\0" the whole match, "\1".."\9" the groups (empty when the
  // group does not exist or took no part), "\\" one backslash; any other
  // character stands for itself.
  void AppendReplacement(std::string_view replacement, std::string& out) const;

 private:
  std::unique_ptr<PLT_RegexImpl> impl_;
};
