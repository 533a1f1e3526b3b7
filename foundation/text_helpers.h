// Text helpers on byte texts in the ANSI code page; positions are 1-based.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Replaces `find` by `replacement` from position `start` (0 or less = 1) at
// most `max_count` times (0 or -1 = no limit); the search resumes after each
// inserted replacement. ignore_case 1 compares ANSI upper case.
std::string X_ReplaceText(std::string_view text, std::string_view find, std::string_view replacement,
                          std::int32_t start, std::int32_t max_count, std::int32_t ignore_case);

// Trims the text in place (blanks at both ends and after the first sign),
// then 1 when it is a plain decimal number: only ".-+0123456789", a sign
// only first, at most one ".", not ending in ".".
std::int32_t X_IsNumeric(std::string& text);

// 1 when the whole text matches the mask, ignoring case: "?" any one
// character, "#" one digit, "*" any run (also empty).
std::int32_t X_WildcardMatch(std::string_view text, std::string_view mask);

// Ignore-case search. Forwards: the first match at position start or later.
// Backwards (backwards != 0): the last match ending at least start - 1
// characters before the end. 0 when none.
std::int32_t X_FindNoCase(std::string_view text, std::string_view find, std::int32_t backwards,
                          std::uint32_t start);

// Replaces every ignore-case match of `find` in `text`; the number replaced.
// The fourth argument has no effect.
std::int32_t X_ReplaceAllNoCase(std::string& text, std::string_view find, std::string_view replacement,
                                std::int32_t unused = 0);
