// The forms in which a service may echo a secret it was sent (an API key, a
// token, a cookie's value), looked for in texts of bytes and of UTF-16
// units, so that what a client keeps or shows of an answer hides them: the
// language-model clients' kept texts and status lines, and the HTTP
// client's error texts that quote an answer.
//
// Each character of a secret may be written as itself (in a byte text its
// ANSI or its UTF-8 bytes), with a backslash before it, as its JSON short
// escape or \uXXXX, or percent-encoded (%XX of its UTF-8 or ANSI bytes, +
// for a blank); hexadecimal digits in either case. A secret that holds
// percent escapes (one given inside a URL) is also looked for as the text
// they decode to. A secret, or decoded secret, under HTP_kMinSecretChars
// characters is not looked for: so short a text also stands in ordinary
// words.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

constexpr std::size_t HTP_kMinSecretChars = 8;

// Where a form of a secret stands in a text: units [begin, end).
struct HTP_Span {
  std::size_t begin = 0, end = 0;
};

class HTP_SecretForms {
 public:
  // The forms of one secret, or of each of several (ANSI texts).
  explicit HTP_SecretForms(std::string_view secret);
  explicit HTP_SecretForms(const std::vector<std::string>& secrets);
  ~HTP_SecretForms();
  HTP_SecretForms(const HTP_SecretForms&) = delete;
  HTP_SecretForms& operator=(const HTP_SecretForms&) = delete;

  // Nothing to look for.
  bool Empty() const;
  // Each form written as "***": the leftmost first, the longest at a place.
  void Hide(std::string& text) const;
  void Hide(std::u16string& text) const;
  // The places Hide replaces, in order.
  std::vector<HTP_Span> Find(std::u16string_view text) const;
  // Where the longest end of the text (from `from` on) begins that more
  // units could complete into a form; text.size() when no end could. What
  // it leaves is shorter than Longest().
  std::size_t OpenTail(std::u16string_view text, std::size_t from = 0) const;
  std::size_t OpenTail(std::string_view text, std::size_t from = 0) const;
  // The most units one form takes.
  std::size_t Longest() const;
  // A body as it is kept or quoted: each form hidden and, when the body
  // broke off before its end (`whole` false), the end that could begin a
  // form dropped, since the rest that would complete it never came.
  void HideInBody(std::string& body, bool whole) const;

 private:
  struct Impl;
  void Add(std::string_view secret);
  std::unique_ptr<Impl> impl_;
};
