// The walk that every "*" mask matcher of the server shares (folder masks,
// tool-name masks, the tools' wildcard patterns); each keeps its own rules
// for what one mask token matches.
#pragma once

#include <cstddef>

// Whether a mask of mask_len units covers a text of text_len units.
// `is_star(m)` tells whether the token at mask unit m is a "*" (any run, the
// empty one too); `match_one(m, t)` tries any other token at m against text
// unit t and gives the number of mask units the token takes, 0 when it does
// not match. One "*" is noted and no recursion used: on a mismatch the last
// "*" takes one more unit and the walk resumes behind it, so the work is at
// most mask length times text length and the stack stays flat.
template <class IsStar, class MatchOne>
bool PLT_WildcardWalk(std::size_t mask_len, std::size_t text_len, IsStar is_star, MatchOne match_one) {
  constexpr std::size_t kNone = static_cast<std::size_t>(-1);
  std::size_t m = 0, t = 0, resume_m = kNone, resume_t = 0;
  while (t < text_len) {
    if (m < mask_len && is_star(m)) {
      resume_m = ++m;
      resume_t = t;
      continue;
    }
    if (m < mask_len) {
      if (std::size_t step = match_one(m, t)) {
        m += step;
        ++t;
        continue;
      }
    }
    if (resume_m == kNone) return false;
    m = resume_m;
    t = ++resume_t;
  }
  while (m < mask_len && is_star(m)) ++m;
  return m == mask_len;
}
