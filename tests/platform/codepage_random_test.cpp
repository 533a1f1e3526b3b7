// The block-wise UTF-8 <-> UTF-16 conversions against a plain one-unit-at-a-
// time reference on random texts full of ASCII runs, multi-byte sequences,
// invalid bytes, truncated sequences and lone surrogates.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "platform/codepage.h"

namespace {

// Unit that the reference decoder emits for each rejected lead byte or cut-off sequence, and that
// the reference encoder emits for each unpaired surrogate.
constexpr char16_t kFffd = 0xFFFD;

// Reference decoder that reads one sequence at a time and writes one U+FFFD for each bad lead byte
// or maximal valid prefix. For example, "\xE2\x82x" has lead E2 (length 3), and 82 is accepted.
// The loop stops at 'x' with j pointing at it, so the output is one U+FFFD and then 'x'.
std::u16string RefUtf8ToUtf16(std::string_view in) {
  std::u16string out;
  const auto* s = reinterpret_cast<const unsigned char*>(in.data());
  std::size_t n = in.size(), i = 0;
  while (i < n) {
    unsigned char b = s[i];
    if (b < 0x80) {
      out += static_cast<char16_t>(b);
      ++i;
      continue;
    }
    int len = 0;
    // Only the second byte gets a narrower range. E0 needs A0..BF (no overlongs), ED needs 80..9F
    // (no surrogates), F0 needs 90..BF, and F4 needs 80..8F (nothing above U+10FFFF).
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
    // C0, C1, F5..FF and stray continuation bytes 80..BF leave len at 0. Each is replaced alone
    // and scanning moves on by one byte.
    if (len == 0) {
      out += kFffd;
      ++i;
      continue;
    }
    std::size_t j = i + 1;
    bool ok = true;
    for (int k = 1; k < len; ++k, ++j) {
      // From the third byte on, every continuation byte takes the full range 80..BF.
      unsigned char clo = k == 1 ? lo : 0x80, chi = k == 1 ? hi : 0xBF;
      if (j >= n || s[j] < clo || s[j] > chi) {
        ok = false;
        break;
      }
      cp = (cp << 6) | (s[j] & 0x3F);
    }
    // On failure, j still points at the rejected byte, which was not consumed, so that byte is
    // decoded again as a possible new lead. On success, j points just past the sequence.
    i = j;
    if (!ok) {
      out += kFffd;
    } else if (cp >= 0x10000) {
      cp -= 0x10000;
      out += static_cast<char16_t>(0xD800 + (cp >> 10));
      out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
    } else {
      out += static_cast<char16_t>(cp);
    }
  }
  return out;
}

// Writes the shortest form for the range cp falls in, for example 0xE9 -> C3 A9. It does not
// reject surrogate values, so RandomUtf8 can also produce encoded surrogates.
void PutUtf8(std::string& o, std::uint32_t cp) {
  if (cp < 0x80) {
    o += static_cast<char>(cp);
  } else if (cp < 0x800) {
    o += static_cast<char>(0xC0 | (cp >> 6));
    o += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    o += static_cast<char>(0xE0 | (cp >> 12));
    o += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    o += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    o += static_cast<char>(0xF0 | (cp >> 18));
    o += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    o += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    o += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// `lone` is set when an unpaired surrogate went out as U+FFFD.
std::string RefUtf16ToUtf8(std::u16string_view in, bool* lone = nullptr) {
  std::string out;
  for (std::size_t i = 0; i < in.size(); ++i) {
    std::uint32_t u = in[i];
    // A high surrogate pairs only with an immediately following low one. A low surrogate followed
    // by a high one gives two lone surrogates.
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < in.size() && in[i + 1] >= 0xDC00 && in[i + 1] <= 0xDFFF) {
      // Example: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, written as four bytes.
      PutUtf8(out, 0x10000 + ((u - 0xD800) << 10) + (in[i + 1] - 0xDC00));
      ++i;
    } else if (u >= 0xD800 && u <= 0xDFFF) {
      PutUtf8(out, kFffd);
      if (lone) *lone = true;
    } else {
      PutUtf8(out, u);
    }
  }
  return out;
}

// Xorshift generator with a fixed nonzero seed, so every run sees the same inputs and the "input
// #k" in a failure message reproduces it.
struct Rng {
  std::uint64_t s = 0x2545F4914F6CDD1Dull;
  std::uint32_t Next() {
    s ^= s << 13;
    s ^= s >> 7;
    s ^= s << 17;
    return static_cast<std::uint32_t>(s >> 16);
  }
  // n must not be zero. Every call in this file passes at least 1.
  std::uint32_t Below(std::uint32_t n) { return Next() % n; }
};

// Bytes biased to the decoder's boundaries: ASCII runs across block edges,
// sequences of every length, their first bytes' edge values, cut sequences.
std::string RandomUtf8(Rng& r) {
  static constexpr unsigned char kEdges[] = {0x7F, 0x80, 0xBF, 0xC0, 0xC1, 0xC2, 0xDF, 0xE0, 0xED, 0xEF,
                                             0xF0, 0xF4, 0xF5, 0xFF, 0x9F, 0xA0, 0x8F, 0x90};
  std::string s;
  // From 0 to 7 parts, so empty inputs also occur.
  const std::uint32_t parts = r.Below(8);
  for (std::uint32_t p = 0; p < parts; ++p) {
    switch (r.Below(6)) {
      case 0: s.append(r.Below(20), static_cast<char>('a' + r.Below(26))); break;
      case 1: s += static_cast<char>(kEdges[r.Below(sizeof kEdges)]); break;
      case 2: s += static_cast<char>(r.Below(256)); break;
      case 3: {
        static constexpr std::uint32_t kTop[] = {0x80, 0x800, 0x10000, 0x110000};
        // Picks the upper bound first, so one-, two-, three- and four-byte forms come about
        // equally often.
        std::uint32_t cp = r.Below(kTop[r.Below(4)]);
        std::string seq;
        PutUtf8(seq, cp);
        // Keeps 0 to size bytes, so the full sequence can also survive.
        if (r.Below(4) == 0) seq.resize(r.Below(static_cast<std::uint32_t>(seq.size()) + 1));  // cut short
        s += seq;
        break;
      }
      case 4: s += "\xED\xA0\x80"; break;  // an encoded surrogate
      // A NUL byte, which must be decoded like any ASCII byte and must not end the text.
      default: s += '\0'; break;
    }
  }
  return s;
}

std::u16string RandomUtf16(Rng& r) {
  std::u16string s;
  const std::uint32_t parts = r.Below(8);
  for (std::uint32_t p = 0; p < parts; ++p) {
    switch (r.Below(6)) {
      case 0: s.append(r.Below(12), static_cast<char16_t>('A' + r.Below(26))); break;
      // Any unit from D800 to DFFF. A high one followed by a low one from the next part forms a
      // valid pair.
      case 1: s += static_cast<char16_t>(0xD800 + r.Below(0x800)); break;  // a lone surrogate, perhaps
      case 2: s += u"\U0001F600"; break;
      case 3: s += static_cast<char16_t>(r.Below(0x10000)); break;
      // Values 0x80..0x7FF, the range that encodes to two bytes.
      case 4: s += static_cast<char16_t>(0x80 + r.Below(0x780)); break;
      default: s += static_cast<char16_t>(r.Below(0x80)); break;
    }
  }
  return s;
}

TEST(CodepageRandom, Utf8DecodeMatchesReference) {
  Rng r;
  for (int k = 0; k < 1000000; ++k) {
    const std::string in = RandomUtf8(r);
    const std::u16string want = RefUtf8ToUtf16(in);
    ASSERT_EQ(PLT_Utf8ToUtf16(in), want) << "input #" << k;
    // The length function must agree, in UTF-16 units, with what the decoder produced.
    ASSERT_EQ(PLT_Utf8Utf16Length(in), want.size()) << "input #" << k;
  }
}

TEST(CodepageRandom, Utf16EncodeMatchesReference) {
  Rng r;
  for (int k = 0; k < 1000000; ++k) {
    const std::u16string in = RandomUtf16(r);
    bool want_lone = false;
    const std::string want = RefUtf16ToUtf8(in, &want_lone);
    ASSERT_EQ(PLT_Utf16ToUtf8(in), want) << "input #" << k;
    // Written in place: room for three bytes a unit, the count answered.
    std::string direct(3 * in.size(), '\0');
    bool lone = false;
    direct.resize(PLT_Utf16EncodeInto(in, direct.data(), &lone));
    ASSERT_EQ(direct, want) << "input #" << k;
    ASSERT_EQ(lone, want_lone) << "input #" << k;
  }
}

// Both append functions are expected to leave the existing text in front and add the converted
// text after it.
TEST(CodepageRandom, AppendKeepsWhatIsThere) {
  std::u16string wide = u"ab";
  PLT_Utf8AppendUtf16("c\xC3\xA9\xFF", wide);
  EXPECT_EQ(wide, u"abc\u00E9\uFFFD");
  std::string narrow = "x";
  PLT_Utf16AppendUtf8(u"y\u00E9", narrow);
  EXPECT_EQ(narrow, "xy\xC3\xA9");
}

}  // namespace
