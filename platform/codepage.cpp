/*
 * Converts between UTF-8, UTF-16 and single-byte code pages by sizing first and writing second.
 * Each length pass walks the text exactly as its matching write pass does, so the append functions
 * resize the string once and fill it in place. Both directions skip eight ASCII bytes or four
 * ASCII units at a time through a masked 64-bit load, and fall back to one sequence at a time.
 * Windows-1252 maps 0x80..0x9F through kCp1252High and every other byte to the code point of the
 * same value, and its case tables are built at compile time.
 */
#include "platform/codepage.h"

#include <array>
#include <cstdint>
#include <cstring>

#include "platform/utf8_sequence.h"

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
  // Example: U+00E9 is below 0x800 and goes out as 0xC3 0xA9; U+20AC needs three bytes, 0xE2 0x82
  // 0xAC.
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

// A word ANDed with one of these masks is zero only when every byte, or every 16-bit unit, in it
// is below 0x80; each lane is tested alike, so byte order does not matter.
constexpr std::uint64_t kHighBits8 = 0x8080808080808080ull;   // a byte of 8 at 0x80 or above
constexpr std::uint64_t kHighBits16 = 0xFF80FF80FF80FF80ull;  // a unit of 4 at 0x80 or above

// Text runs are mostly ASCII: both directions step over them a block of
// eight bytes (four units) at a time, and decode one sequence otherwise.
inline std::uint64_t Load64(const void* p) {
  std::uint64_t w;
  // memcpy makes a load from any alignment well defined.
  std::memcpy(&w, p, sizeof w);
  return w;
}

}  // namespace

std::size_t PLT_Utf8DecodeAnySequence(const unsigned char* s, std::size_t i, std::size_t n, std::uint32_t& cp) {
  const unsigned char b = s[i];
  // Length and the valid range of the second byte (Unicode table 3-7).
  int len = 0;
  unsigned char lo = 0x80, hi = 0xBF;
  if (b >= 0xC2 && b <= 0xDF) { len = 2; cp = b & 0x1F; }
  else if (b == 0xE0) { len = 3; cp = b & 0x0F; lo = 0xA0; }
  else if (b >= 0xE1 && b <= 0xEC) { len = 3; cp = b & 0x0F; }
  else if (b == 0xED) { len = 3; cp = b & 0x0F; hi = 0x9F; }
  else if (b >= 0xEE && b <= 0xEF) { len = 3; cp = b & 0x0F; }
  else if (b == 0xF0) { len = 4; cp = b & 0x07; lo = 0x90; }
  else if (b >= 0xF1 && b <= 0xF3) { len = 4; cp = b & 0x07; }
  else if (b == 0xF4) { len = 4; cp = b & 0x07; hi = 0x8F; }
  // A lead byte outside the ranges above, such as 0x80 or 0xC0, gives one U+FFFD, and the next
  // byte is read afresh.
  if (len == 0) {
    cp = kReplacement;
    return i + 1;
  }
  // Example: E0 A0 80 takes len 3 and cp 0, then cp 0x20, then 0x800, so it decodes to U+0800.
  std::size_t j = i + 1;
  for (int k = 1; k < len; ++k, ++j) {
    // Example: E0 80 fails here because 0x80 is below lo 0xA0, so j is i+1; only the lead byte
    // becomes U+FFFD, and 0x80 is read next as a lead of its own.
    if (j >= n || s[j] < lo || s[j] > hi) {
      cp = kReplacement;  // the subpart read so far is one U+FFFD
      return j;
    }
    cp = (cp << 6) | (s[j] & 0x3F);
    // Only the second byte has a narrowed range; later continuation bytes take the full
    // 0x80..0xBF.
    lo = 0x80;
    hi = 0xBF;
  }
  return j;
}

namespace {

// Counts the units Utf8Decode writes, with the same block and sequence steps, so the count is
// exact.
std::size_t Utf16Length(const unsigned char* s, std::size_t n) {
  std::size_t units = 0, i = 0;
  while (i < n) {
    if (i + 8 <= n && (Load64(s + i) & kHighBits8) == 0) {
      i += 8;
      units += 8;
    } else if (s[i] < 0x80) {
      ++i;
      ++units;
    } else {
      std::uint32_t cp;
      i = PLT_Utf8DecodeSequence(s, i, n, cp);
      // A code point at or above 0x10000 needs a surrogate pair.
      units += cp >= 0x10000 ? 2 : 1;
    }
  }
  return units;
}

// Writes the units of s[0..n) at o (room counted by Utf16Length, or n);
// answers the number written.
std::size_t Utf8Decode(const unsigned char* s, std::size_t n, char16_t* o) {
  char16_t* const first = o;
  std::size_t i = 0;
  while (i < n) {
    if (i + 8 <= n && (Load64(s + i) & kHighBits8) == 0) {
      for (int k = 0; k < 8; ++k) o[k] = s[i + k];
      o += 8;
      i += 8;
    } else if (s[i] < 0x80) {
      *o++ = s[i++];
    } else {
      i = PLT_Utf8PutSequence(s, i, n, o);
    }
  }
  return static_cast<std::size_t>(o - first);
}

inline bool IsHigh(std::uint32_t u) { return u >= 0xD800 && u <= 0xDBFF; }
inline bool IsLow(std::uint32_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

// Counts the bytes Utf8Encode writes: one for a unit below 0x80, two below 0x800, four for a valid
// surrogate pair, and three for anything else.
std::size_t Utf8Length(const char16_t* s, std::size_t n) {
  std::size_t bytes = 0, i = 0;
  while (i < n) {
    if (i + 4 <= n && (Load64(s + i) & kHighBits16) == 0) {
      i += 4;
      bytes += 4;
      continue;
    }
    std::uint32_t u = s[i++];
    if (u < 0x80) {
      bytes += 1;
    } else if (u < 0x800) {
      bytes += 2;
    } else if (IsHigh(u) && i < n && IsLow(s[i])) {
      bytes += 4;
      ++i;
    } else {
      bytes += 3;  // a lone surrogate is U+FFFD, three bytes too
    }
  }
  return bytes;
}

// Writes the bytes of s[0..n) at o (room counted by Utf8Length, or 3n);
// answers the position after them. `lone` is set when an unpaired surrogate
// went out as U+FFFD.
char* Utf8Encode(const char16_t* s, std::size_t n, char* o, bool& lone) {
  std::size_t i = 0;
  while (i < n) {
    if (i + 4 <= n && (Load64(s + i) & kHighBits16) == 0) {
      for (int k = 0; k < 4; ++k) o[k] = static_cast<char>(s[i + k]);
      o += 4;
      i += 4;
      continue;
    }
    std::uint32_t u = s[i++];
    if (u < 0x80) {
      *o++ = static_cast<char>(u);
    } else if (IsHigh(u) && i < n && IsLow(s[i])) {
      // Example: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = U+1F600, four bytes.
      o = put_utf8(o, 0x10000 + ((u - 0xD800) << 10) + (s[i] - 0xDC00));
      ++i;
    } else if (IsHigh(u) || IsLow(u)) {
      // Only ever set, never cleared, so the caller sets the starting value.
      lone = true;
      o = put_utf8(o, kReplacement);
    } else {
      o = put_utf8(o, u);
    }
  }
  return o;
}

const unsigned char* Bytes(std::string_view in) { return reinterpret_cast<const unsigned char*>(in.data()); }

}  // namespace

std::u16string PLT_Utf8ToUtf16(std::string_view in) {
  std::u16string out;
  PLT_Utf8AppendUtf16(in, out);
  return out;
}

std::string PLT_Utf16ToUtf8(std::u16string_view in) {
  std::string out;
  PLT_Utf16AppendUtf8(in, out);
  return out;
}

std::size_t PLT_Utf8Utf16Length(std::string_view utf8) { return Utf16Length(Bytes(utf8), utf8.size()); }

std::size_t PLT_Utf8NextSequence(std::string_view utf8, std::size_t i) {
  if (static_cast<unsigned char>(utf8[i]) < 0x80) return i + 1;
  std::uint32_t cp;
  return PLT_Utf8DecodeSequence(Bytes(utf8), i, utf8.size(), cp);
}

std::size_t PLT_Utf8DecodeInto(std::string_view utf8, char16_t* out) {
  return Utf8Decode(Bytes(utf8), utf8.size(), out);
}

void PLT_Utf8AppendUtf16(std::string_view in, std::u16string& out) {
  const std::size_t at = out.size();
  // Utf8Decode writes exactly the counted units into the new tail, after whatever out already
  // held.
  out.resize(at + Utf16Length(Bytes(in), in.size()));
  Utf8Decode(Bytes(in), in.size(), out.data() + at);
}

void PLT_Utf16AppendUtf8(std::u16string_view in, std::string& out) {
  const std::size_t at = out.size();
  out.resize(at + Utf8Length(in.data(), in.size()));
  bool lone = false;
  Utf8Encode(in.data(), in.size(), out.data() + at, lone);
}

std::size_t PLT_Utf16EncodeInto(std::u16string_view utf16, char* out, bool* lone) {
  bool replaced = false;
  const char* end = Utf8Encode(utf16.data(), utf16.size(), out, replaced);
  // *lone is only set, never cleared, so one flag can be carried across several calls.
  if (lone && replaced) *lone = true;
  return static_cast<std::size_t>(end - out);
}

std::u16string PLT_AnsiToUtf16(std::string_view in) {
  std::u16string out;
  // Every byte becomes exactly one unit.
  out.reserve(in.size());
  for (char ch : in) {
    auto b = static_cast<unsigned char>(ch);
    out.push_back(b >= 0x80 && b <= 0x9F ? kCp1252High[b - 0x80] : char16_t(b));
  }
  return out;
}

std::size_t PLT_AnsiToUtf8Into(std::string_view in, char* out) {
  char* o = out;
  const char* p = in.data();
  const char* const end = p + in.size();
  while (p < end) {
    // Copies whole ASCII blocks until a block holds a byte at or above 0x80 or fewer than eight
    // bytes remain.
    for (; end - p >= 8; p += 8, o += 8) {
      const std::uint64_t w = Load64(p);
      if (w & kHighBits8) break;
      std::memcpy(o, &w, 8);
    }
    // That block, or the short tail, is converted byte by byte before the block loop resumes, so a
    // high byte costs at most eight single steps.
    const char* const stop = end - p >= 8 ? p + 8 : end;
    for (; p < stop; ++p) {
      const auto b = static_cast<unsigned char>(*p);
      // Bytes 0xA0..0xFF are their own code points: 0xE9 becomes U+00E9 in two bytes, and 0x80
      // becomes U+20AC in three.
      o = b < 0x80 ? (*o = *p, o + 1) : put_utf8(o, b <= 0x9F ? kCp1252High[b - 0x80] : b);
    }
  }
  return static_cast<std::size_t>(o - out);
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
    // Other units are searched backwards in kCp1252High; U+20AC is at index 0 and so gives byte
    // 0x80.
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
  // 0xF7 is left as it is, and 0xDF lies below this range, so it has no upper case here.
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

bool PLT_CodePageToUtf16(std::uint32_t code_page, std::string_view bytes, std::u16string& out) {
  switch (code_page) {
    // UTF-8 and Windows-1252 return through their own converters; the three single-byte pages
    // break out into the shared loop below.
    case 65001: out = PLT_Utf8ToUtf16(bytes); return true;
    case 1252: out = PLT_AnsiToUtf16(bytes); return true;
    case 28591:
    case 28605:
    case 20127: break;
    default: return false;
  }
  // These pages give one unit per byte, so out takes the byte count up front; 28591 keeps every
  // byte as the code point of the same value.
  out.resize(bytes.size());
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const auto b = static_cast<unsigned char>(bytes[i]);
    char16_t c = b;
    // Only bytes above 0x7F change for 20127; every other byte keeps its value.
    if (code_page == 20127 && b > 0x7F) {
      c = kReplacement;
    } else if (code_page == 28605) {
      // ISO-8859-15 differs from Latin-1 in eight places.
      switch (b) {
        case 0xA4: c = 0x20AC; break;
        case 0xA6: c = 0x0160; break;
        case 0xA8: c = 0x0161; break;
        case 0xB4: c = 0x017D; break;
        case 0xB8: c = 0x017E; break;
        case 0xBC: c = 0x0152; break;
        case 0xBD: c = 0x0153; break;
        case 0xBE: c = 0x0178; break;
        default: break;
      }
    }
    out[i] = c;
  }
  return true;
}
