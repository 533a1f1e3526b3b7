// One UTF-8 sequence decoded, inline: the step of every UTF-8 decoder here
// (the code page's, and the JSON reader's that unescapes while it decodes),
// so that all of them replace an invalid sequence the same way.
#pragma once

#include <cstddef>
#include <cstdint>

// The general step of PLT_Utf8DecodeSequence: any sequence, four-byte
// characters and ill-formed subparts included (platform/codepage.cpp).
std::size_t PLT_Utf8DecodeAnySequence(const unsigned char* s, std::size_t i, std::size_t n, std::uint32_t& cp);

// Decodes the sequence that starts with the non-ASCII byte s[i] (i < n): the
// code point, or U+FFFD for a maximal ill-formed subpart; answers the index
// after it. Well-formed two- and three-byte characters (most non-ASCII text)
// are decoded in place, the rest by the general step.
inline std::size_t PLT_Utf8DecodeSequence(const unsigned char* s, std::size_t i, std::size_t n, std::uint32_t& cp) {
  const unsigned char b = s[i];
  if (b >= 0xC2 && b <= 0xDF && i + 1 < n && (s[i + 1] & 0xC0) == 0x80) {
    cp = ((b & 0x1Fu) << 6) | (s[i + 1] & 0x3Fu);
    return i + 2;
  }
  if ((b & 0xF0) == 0xE0 && i + 2 < n && (s[i + 1] & 0xC0) == 0x80 && (s[i + 2] & 0xC0) == 0x80) {
    const std::uint32_t c = ((b & 0x0Fu) << 12) | ((s[i + 1] & 0x3Fu) << 6) | (s[i + 2] & 0x3Fu);
    if (c >= 0x800 && (c < 0xD800 || c > 0xDFFF)) {
      cp = c;
      return i + 3;
    }
  }
  return PLT_Utf8DecodeAnySequence(s, i, n, cp);
}

// Decodes the sequence at the non-ASCII byte s[i] (i < n) into one UTF-16
// unit or a surrogate pair at o; answers the index after it and moves o on.
inline std::size_t PLT_Utf8PutSequence(const unsigned char* s, std::size_t i, std::size_t n, char16_t*& o) {
  std::uint32_t cp;
  i = PLT_Utf8DecodeSequence(s, i, n, cp);
  if (cp >= 0x10000) {
    cp -= 0x10000;
    *o++ = static_cast<char16_t>(0xD800 + (cp >> 10));
    *o++ = static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
  } else {
    *o++ = static_cast<char16_t>(cp);
  }
  return i;
}
