#include "platform/codepage.h"

#include <array>
#include <cstdint>

namespace {

constexpr char16_t kReplacement = 0xFFFD;

// Windows-1252 bytes 0x80..0x9F; the five bytes the code page leaves undefined
// map to the C1 control of the same value, as the system's converter does.
constexpr std::array<char16_t, 32> kCp1252High = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Writes the UTF-8 form of a code point at `o` and answers the position
// after it.
char* put_utf8(char* o, std::uint32_t cp) {
  if (cp < 0x80) {
    *o++ = static_cast<char>(cp);
  } else if (cp < 0x800) {
    *o++ = static_cast<char>(0xC0 | (cp >> 6));
    *o++ = static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    *o++ = static_cast<char>(0xE0 | (cp >> 12));
    *o++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    *o++ = static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    *o++ = static_cast<char>(0xF0 | (cp >> 18));
    *o++ = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    *o++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    *o++ = static_cast<char>(0x80 | (cp & 0x3F));
  }
  return o;
}

// A converted text sized for its worst case, cut to what was written; a
// large one gives back the room it did not use.
template <class S>
void finish(S& out, std::size_t written) {
  out.resize(written);
  if (out.capacity() > 4096 && out.capacity() > written + written / 4) out.shrink_to_fit();
}

}  // namespace

std::u16string PLT_Utf8ToUtf16(std::string_view in) {
  // Every byte gives at most one unit (four bytes give a surrogate pair).
  std::u16string out(in.size(), u'\0');
  char16_t* o = out.data();
  const auto* s = reinterpret_cast<const unsigned char*>(in.data());
  std::size_t n = in.size(), i = 0;
  while (i < n) {
    unsigned char b = s[i];
    if (b < 0x80) {
      *o++ = b;
      ++i;
      continue;
    }
    // Length and the valid range of the second byte (Unicode table 3-7).
    int len = 0;
    unsigned char lo = 0x80, hi = 0xBF;
    std::uint32_t cp = 0;
    if (b >= 0xC2 && b <= 0xDF) { len = 2; cp = b & 0x1F; }
    else if (b == 0xE0) { len = 3; cp = b & 0x0F; lo = 0xA0; }
    else if (b >= 0xE1 && b <= 0xEC) { len = 3; cp = b & 0x0F; }
    else if (b == 0xED) { len = 3; cp = b & 0x0F; hi = 0x9F; }
    else if (b >= 0xEE && b <= 0xEF) { len = 3; cp = b & 0x0F; }
    else if (b == 0xF0) { len = 4; cp = b & 0x07; lo = 0x90; }
    else if (b >= 0xF1 && b <= 0xF3) { len = 4; cp = b & 0x07; }
    else if (b == 0xF4) { len = 4; cp = b & 0x07; hi = 0x8F; }
    if (len == 0) {
      *o++ = kReplacement;
      ++i;
      continue;
    }
    std::size_t j = i + 1;
    bool ok = true;
    for (int k = 1; k < len; ++k, ++j) {
      unsigned char c = j < n ? s[j] : 0;
      unsigned char clo = k == 1 ? lo : 0x80, chi = k == 1 ? hi : 0xBF;
      if (j >= n || c < clo || c > chi) {
        ok = false;
        break;
      }
      cp = (cp << 6) | (c & 0x3F);
    }
    if (!ok) {
      // The maximal ill-formed subpart becomes one U+FFFD.
      *o++ = kReplacement;
      i = j;
      continue;
    }
    if (cp >= 0x10000) {
      cp -= 0x10000;
      *o++ = static_cast<char16_t>(0xD800 + (cp >> 10));
      *o++ = static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
    } else {
      *o++ = static_cast<char16_t>(cp);
    }
    i = j;
  }
  finish(out, static_cast<std::size_t>(o - out.data()));
  return out;
}

std::string PLT_Utf16ToUtf8(std::u16string_view in) {
  // Every unit gives at most three bytes (a surrogate pair four for two).
  std::string out(in.size() * 3, '\0');
  char* o = out.data();
  for (std::size_t i = 0; i < in.size(); ++i) {
    std::uint32_t u = in[i];
    if (u < 0x80) {
      *o++ = static_cast<char>(u);
    } else if (u >= 0xD800 && u <= 0xDBFF && i + 1 < in.size() && in[i + 1] >= 0xDC00 && in[i + 1] <= 0xDFFF) {
      o = put_utf8(o, 0x10000 + ((u - 0xD800) << 10) + (in[i + 1] - 0xDC00));
      ++i;
    } else if (u >= 0xD800 && u <= 0xDFFF) {
      o = put_utf8(o, kReplacement);
    } else {
      o = put_utf8(o, u);
    }
  }
  finish(out, static_cast<std::size_t>(o - out.data()));
  return out;
}

std::u16string PLT_AnsiToUtf16(std::string_view in) {
  std::u16string out;
  out.reserve(in.size());
  for (char ch : in) {
    auto b = static_cast<unsigned char>(ch);
    out.push_back(b >= 0x80 && b <= 0x9F ? kCp1252High[b - 0x80] : char16_t(b));
  }
  return out;
}

std::string PLT_Utf16ToAnsi(std::u16string_view in) {
  std::string out;
  out.reserve(in.size());
  for (std::size_t i = 0; i < in.size(); ++i) {
    char16_t u = in[i];
    if (u < 0x80 || (u >= 0xA0 && u <= 0xFF)) {
      out.push_back(static_cast<char>(u));
      continue;
    }
    char mapped = PLT_kAnsiDefaultChar;
    for (std::size_t k = 0; k < kCp1252High.size(); ++k)
      if (kCp1252High[k] == u) {
        mapped = static_cast<char>(0x80 + k);
        break;
      }
    // A surrogate pair is one character and so one default character.
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < in.size() && in[i + 1] >= 0xDC00 && in[i + 1] <= 0xDFFF) ++i;
    out.push_back(mapped);
  }
  return out;
}

namespace {

// Byte -> upper case byte in Windows-1252.
constexpr std::array<unsigned char, 256> kAnsiUpper = [] {
  std::array<unsigned char, 256> t{};
  for (int b = 0; b < 256; ++b) t[b] = static_cast<unsigned char>(b);
  for (int b = 'a'; b <= 'z'; ++b) t[b] = static_cast<unsigned char>(b - 32);
  for (int b = 0xE0; b <= 0xFE; ++b)
    if (b != 0xF7) t[b] = static_cast<unsigned char>(b - 32);
  t[0x9A] = 0x8A;  // š
  t[0x9C] = 0x8C;  // œ
  t[0x9E] = 0x8E;  // ž
  t[0xFF] = 0x9F;  // ÿ
  return t;
}();

constexpr std::array<unsigned char, 256> kAnsiLower = [] {
  std::array<unsigned char, 256> t{};
  for (int b = 0; b < 256; ++b) t[b] = static_cast<unsigned char>(b);
  for (int b = 0; b < 256; ++b)
    if (kAnsiUpper[b] != b) t[kAnsiUpper[b]] = static_cast<unsigned char>(b);
  return t;
}();

}  // namespace

char PLT_AnsiToUpper(char c) { return static_cast<char>(kAnsiUpper[static_cast<unsigned char>(c)]); }

char PLT_AnsiToLower(char c) { return static_cast<char>(kAnsiLower[static_cast<unsigned char>(c)]); }
