/*
 * Compares two UTF-16 texts without regard to case by turning each into a stream of collation
 * elements and comparing the streams on two levels. Cursor reads one code point at a time, joining
 * surrogate pairs, and folds its case. Expand then maps it to zero, one or two elements. Each
 * element's primary weight orders by class and then by rank, and its secondary weight records the
 * accent. Combining marks that follow a character are added into the secondary weight of the
 * element before them. PLT_CompareNoCase returns at the first primary difference, and only a tie
 * to the end lets the first secondary difference decide.
 */
#include "platform/collate.h"

#include <array>
#include <cstdint>
#include "platform/textcase.h"

namespace {

// Primary weights: the class in the high bits, the rank inside it below.
constexpr std::uint32_t kSpace = 0x100000;
// Ranks added to the lower classes stay below 0x100000 (the highest symbol rank is below 0x10000),
// so every space sorts before every symbol, and every symbol before every digit. kOther is last,
// so its larger ranks cannot overtake another class.
constexpr std::uint32_t kSymbol = 0x200000;
constexpr std::uint32_t kDigit = 0x300000;
constexpr std::uint32_t kLatin = 0x400000;
constexpr std::uint32_t kOther = 0x500000;

// Secondary weights. Accents that have a combining mark weigh as that mark
// (mark - 0x2FF), so a precomposed letter equals base + mark.
constexpr std::uint8_t kGrave = 1, kAcute = 2, kCircumflex = 3, kTilde = 4, kMacron = 5,
                       kBreve = 7, kDotAbove = 8, kDiaeresis = 9, kRing = 11,
                       kDoubleAcute = 12, kCaron = 13, kCedilla = 0x28, kOgonek = 0x29;
// Variants without a combining mark.
constexpr std::uint8_t kStroke = 0x71, kDotless = 0x72, kEng = 0x73, kKra = 0x74,
                       kMiddleDot = 0x75, kEth = 0x76, kApostrophe = 0x77, kLigature = 0x78,
                       kWide = 0x79, kSuper = 0x7A, kSharpS = 0x7B, kThorn = 0x7C,
                       kNoBreak = 0x7E, kNativeDigit = 0x7F;
// Mark weights run from 1 (U+0300) to 0x70 (U+036F), just below the variant weights that start at
// 0x71, so the two sets never collide.
constexpr std::uint32_t kMarkCount = 0x70;  // U+0300..U+036F

struct Latin {
  char base[3];  // one or two letters, "" when not a letter
  std::uint8_t accent;
};

// Lower-case Latin-1 and Latin Extended-A letters (U+00C0..U+017F) as their
// base letters and accents; upper case is folded away before the lookup.
constexpr std::array<Latin, 0xC0> MakeLatinTable() {
  std::array<Latin, 0xC0> t{};
  struct Entry {
    char16_t c;
    const char* base;
    std::uint8_t accent;
  };
  constexpr Entry entries[] = {
      {0xDF, "ss", kSharpS},     {0xE0, "a", kGrave},       {0xE1, "a", kAcute},
      {0xE2, "a", kCircumflex},  {0xE3, "a", kTilde},       {0xE4, "a", kDiaeresis},
      {0xE5, "a", kRing},        {0xE6, "ae", kLigature},   {0xE7, "c", kCedilla},
      {0xE8, "e", kGrave},       {0xE9, "e", kAcute},       {0xEA, "e", kCircumflex},
      {0xEB, "e", kDiaeresis},   {0xEC, "i", kGrave},       {0xED, "i", kAcute},
      {0xEE, "i", kCircumflex},  {0xEF, "i", kDiaeresis},   {0xF0, "d", kEth},
      {0xF1, "n", kTilde},       {0xF2, "o", kGrave},       {0xF3, "o", kAcute},
      {0xF4, "o", kCircumflex},  {0xF5, "o", kTilde},       {0xF6, "o", kDiaeresis},
      {0xF8, "o", kStroke},      {0xF9, "u", kGrave},       {0xFA, "u", kAcute},
      {0xFB, "u", kCircumflex},  {0xFC, "u", kDiaeresis},   {0xFD, "y", kAcute},
      {0xFE, "th", kThorn},      {0xFF, "y", kDiaeresis},   {0x101, "a", kMacron},
      {0x103, "a", kBreve},      {0x105, "a", kOgonek},     {0x107, "c", kAcute},
      {0x109, "c", kCircumflex}, {0x10B, "c", kDotAbove},   {0x10D, "c", kCaron},
      {0x10F, "d", kCaron},      {0x111, "d", kStroke},     {0x113, "e", kMacron},
      {0x115, "e", kBreve},      {0x117, "e", kDotAbove},   {0x119, "e", kOgonek},
      {0x11B, "e", kCaron},      {0x11D, "g", kCircumflex}, {0x11F, "g", kBreve},
      {0x121, "g", kDotAbove},   {0x123, "g", kCedilla},    {0x125, "h", kCircumflex},
      {0x127, "h", kStroke},     {0x129, "i", kTilde},      {0x12B, "i", kMacron},
      {0x12D, "i", kBreve},      {0x12F, "i", kOgonek},     {0x130, "i", kDotAbove},
      {0x131, "i", kDotless},    {0x133, "ij", kLigature},  {0x135, "j", kCircumflex},
      {0x137, "k", kCedilla},    {0x138, "k", kKra},        {0x13A, "l", kAcute},
      {0x13C, "l", kCedilla},    {0x13E, "l", kCaron},      {0x140, "l", kMiddleDot},
      {0x142, "l", kStroke},     {0x144, "n", kAcute},      {0x146, "n", kCedilla},
      {0x148, "n", kCaron},      {0x149, "n", kApostrophe}, {0x14B, "n", kEng},
      {0x14D, "o", kMacron},     {0x14F, "o", kBreve},      {0x151, "o", kDoubleAcute},
      {0x153, "oe", kLigature},  {0x155, "r", kAcute},      {0x157, "r", kCedilla},
      {0x159, "r", kCaron},      {0x15B, "s", kAcute},      {0x15D, "s", kCircumflex},
      {0x15F, "s", kCedilla},    {0x161, "s", kCaron},      {0x163, "t", kCedilla},
      {0x165, "t", kCaron},      {0x167, "t", kStroke},     {0x169, "u", kTilde},
      {0x16B, "u", kMacron},     {0x16D, "u", kBreve},      {0x16F, "u", kRing},
      {0x171, "u", kDoubleAcute}, {0x173, "u", kOgonek},    {0x175, "w", kCircumflex},
      {0x177, "y", kCircumflex}, {0x17A, "z", kAcute},      {0x17C, "z", kDotAbove},
      {0x17E, "z", kCaron},
  };
  for (const Entry& e : entries) {
    // Code points without an entry, upper case among them, keep an empty base, which Expand tests
    // before using the table.
    Latin& l = t[e.c - 0xC0];
    l.base[0] = e.base[0];
    // For a one-letter base this copies its terminator, so base[1] is zero exactly when the base
    // is one letter.
    l.base[1] = e.base[1];
    l.accent = e.accent;
  }
  return t;
}

constexpr std::array<Latin, 0xC0> kLatin1AndExtA = MakeLatinTable();

// Latin Extended Additional: the base letter of each upper/lower pair, from
// U+1E00 and from U+1EA0 (the accents weigh by code point).
constexpr char kLatinAdditional1E00[] =
    "abbbcdddddeeeeefghhhhhiikkkllllmmmnnnnoooopprrrrssssstttt"
    "uuuuuvvwwwwwxxyzzz";
constexpr char kLatinAdditional1EA0[] = "aaaaaaaaaaaaeeeeeeeeiioooooooooooouuuuuuuyyyy";
// Each string holds one letter per upper/lower pair (two code points) plus its terminator, so
// these sizes pin the ranges that Expand indexes.
static_assert(sizeof kLatinAdditional1E00 == (0x1E96 - 0x1E00) / 2 + 1);
static_assert(sizeof kLatinAdditional1EA0 == (0x1EFA - 0x1EA0) / 2 + 1);

struct Elem {
  std::uint32_t primary;
  std::uint32_t secondary;
};

bool IsCombiningMark(char32_t c) { return c >= 0x300 && c < 0x300 + kMarkCount; }

bool IsIgnorable(char32_t c) {
  return c == 0xAD || (c >= 0x200B && c <= 0x200F) || c == 0x2060 || c == 0xFEFF;
}

bool IsSpace(char32_t c) {
  return c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 ||
         c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

bool IsSymbol(char32_t c) {
  if (c < 0x80) return true;  // ASCII letters, digits and controls are taken earlier
  return (c >= 0xA1 && c <= 0xBF) || c == 0xD7 || c == 0xF7 ||
         (c >= 0x2010 && c <= 0x2027) || (c >= 0x2030 && c <= 0x205E) ||
         (c >= 0x20A0 && c <= 0x20CF) || (c >= 0x2100 && c <= 0x214F) ||
         (c >= 0x2190 && c <= 0x2BFF) || (c >= 0x3001 && c <= 0x303F) ||
         (c >= 0xD800 && c <= 0xDFFF) || (c >= 0xFF01 && c <= 0xFF0F) ||
         (c >= 0xFF1A && c <= 0xFF20) || (c >= 0xFF3B && c <= 0xFF40) ||
         (c >= 0xFF5B && c <= 0xFF65);
}

// Example: 'c' weighs kLatin + 2; only lower-case letters are passed in.
std::uint32_t LetterWeight(char letter) { return kLatin + static_cast<std::uint32_t>(letter - 'a'); }

// secondary is reset before each stage, so a matched digit carries its stage's weight: 0 for
// ASCII, kWide for fullwidth, kSuper for superscript, and kNativeDigit for the three native sets.
int DigitOf(char32_t c, std::uint32_t& secondary) {
  secondary = 0;
  if (c >= '0' && c <= '9') return static_cast<int>(c - '0');
  secondary = kWide;
  if (c >= 0xFF10 && c <= 0xFF19) return static_cast<int>(c - 0xFF10);
  secondary = kSuper;
  if (c == 0xB9) return 1;
  // 0xB2 and 0xB3 give 2 and 3 by subtracting 0xB0, while 0xB9 needs its own case.
  if (c == 0xB2 || c == 0xB3) return static_cast<int>(c - 0xB0);
  secondary = kNativeDigit;
  if (c >= 0x660 && c <= 0x669) return static_cast<int>(c - 0x660);
  if (c >= 0x6F0 && c <= 0x6F9) return static_cast<int>(c - 0x6F0);
  if (c >= 0x966 && c <= 0x96F) return static_cast<int>(c - 0x966);
  return -1;
}

// Greek and Cyrillic letters that order as a base letter with an accent.
bool AccentedOther(char32_t c, Elem& e) {
  struct Map {
    char16_t c, base;
    std::uint8_t accent;
  };
  static constexpr Map kMaps[] = {
      {0x3AC, 0x3B1, kAcute}, {0x3AD, 0x3B5, kAcute},     {0x3AE, 0x3B7, kAcute},
      {0x3AF, 0x3B9, kAcute}, {0x3CA, 0x3B9, kDiaeresis}, {0x3CB, 0x3C5, kDiaeresis},
      {0x3CC, 0x3BF, kAcute}, {0x3CD, 0x3C5, kAcute},     {0x3CE, 0x3C9, kAcute},
      {0x451, 0x435, kDiaeresis},
  };
  for (const Map& m : kMaps) {
    if (m.c == c) {
      // The base code point becomes the rank in the kOther class, so the accented letter ties with
      // its base at the primary level.
      e = {kOther + m.base, m.accent};
      return true;
    }
  }
  return false;
}

// The collation elements of one folded character: 0, 1 or 2 of them.
int Expand(char32_t c, Elem out[2]) {
  if (IsIgnorable(c)) return 0;
  // Controls and the ASCII space keep their code point as rank in the space class, with no accent.
  if (c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x20) {
    out[0] = {kSpace + c, 0};
    return 1;
  }
  if (IsSpace(c)) {
    // Every other space ties with U+0020 at the primary level and differs only by the kNoBreak
    // accent.
    out[0] = {kSpace + 0x20, kNoBreak};
    return 1;
  }
  std::uint32_t secondary = 0;
  int digit = DigitOf(c, secondary);
  if (digit >= 0) {
    out[0] = {kDigit + static_cast<std::uint32_t>(digit), secondary};
    return 1;
  }
  if (c >= 'a' && c <= 'z') {
    out[0] = {LetterWeight(static_cast<char>(c)), 0};
    return 1;
  }
  if (c == 0xAA || c == 0xBA) {  // the ordinal indicators read as letters
    out[0] = {LetterWeight(c == 0xAA ? 'a' : 'o'), kSuper};
    return 1;
  }
  // Two-letter bases expand to two elements: 0xE6 gives a with kLigature, then a plain e.
  if (c >= 0xC0 && c < 0x180 && kLatin1AndExtA[c - 0xC0].base[0]) {
    const Latin& l = kLatin1AndExtA[c - 0xC0];
    out[0] = {LetterWeight(l.base[0]), l.accent};
    if (!l.base[1]) return 1;
    out[1] = {LetterWeight(l.base[1]), 0};
    return 2;
  }
  if (c >= 0x1E00 && c <= 0x1E95) {
    // Example: U+1E03 indexes (0x1E03 - 0x1E00) / 2 = 1, which is 'b', with secondary 0x103, above
    // every single accent weight.
    out[0] = {LetterWeight(kLatinAdditional1E00[(c - 0x1E00) / 2]), 0x100 + (c & 0xFF)};
    return 1;
  }
  if (c >= 0x1EA0 && c <= 0x1EF9) {
    out[0] = {LetterWeight(kLatinAdditional1EA0[(c - 0x1EA0) / 2]), 0x100 + (c & 0xFF)};
    return 1;
  }
  if (c >= 0xFF41 && c <= 0xFF5A) {
    out[0] = {LetterWeight(static_cast<char>('a' + (c - 0xFF41))), kWide};
    return 1;
  }
  if (AccentedOther(c, out[0])) return 1;
  // A mark reaches Expand only when Cursor::Next has not just produced an element, as at the start
  // of the text.
  if (IsSymbol(c) || IsCombiningMark(c)) {  // a mark with no letter before it
    out[0] = {kSymbol + c, 0};
    return 1;
  }
  out[0] = {kOther + c, 0};
  return 1;
}

// Walks a text's collation elements; combining marks join the accents of
// the element before them.
class Cursor {
 public:
  explicit Cursor(std::u16string_view s) : s_(s) {}

  // The second element of a two-letter expansion waits in second_ and is returned by the following
  // call, before any new character is read.
  bool Next(Elem& e) {
    if (pending_) {
      e = second_;
      pending_ = false;
      return true;
    }
    Elem out[2];
    int n = 0;
    // Ignorable characters expand to nothing, so reading goes on until an element appears or the
    // text ends.
    while (n == 0) {
      if (pos_ >= s_.size()) return false;
      n = Expand(PLT_CaseFold(Read()), out);
    }
    // Marks join the last element, so in a two-letter expansion they weigh on its second letter.
    Elem& last = out[n - 1];
    while (pos_ < s_.size() && IsCombiningMark(s_[pos_])) {
      // Example: e followed by U+0301 gets 0 * 0x80 + 2 = 2, which equals kAcute, so it ties with
      // the precomposed é.
      last.secondary = last.secondary * 0x80 + (s_[pos_] - 0x2FF);
      ++pos_;
    }
    e = out[0];
    if (n == 2) {
      second_ = out[1];
      pending_ = true;
    }
    return true;
  }

 private:
  char32_t Read() {
    char32_t c = s_[pos_++];
    // A lone surrogate is returned as itself and later weighs as a symbol.
    if (c >= 0xD800 && c <= 0xDBFF && pos_ < s_.size() && s_[pos_] >= 0xDC00 &&
        s_[pos_] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (s_[pos_++] - 0xDC00);
    }
    return c;
  }

  std::u16string_view s_;
  std::size_t pos_ = 0;
  Elem second_{};
  bool pending_ = false;
};

}  // namespace

// Answers 1 when a sorts first, 2 when the texts are equal, and 3 when b sorts first.
int PLT_CompareNoCase(std::u16string_view a, std::u16string_view b) {
  Cursor ca(a), cb(b);
  Elem ea{}, eb{};
  int accents = 2;  // the first accent difference, used when the letters tie
  for (;;) {
    bool ha = ca.Next(ea), hb = cb.Next(eb);
    if (!ha || !hb) {
      // The text that runs out first is a prefix of the other and sorts first, whatever the
      // accents so far.
      if (ha) return 3;
      if (hb) return 1;
      return accents;
    }
    // Example: "e" against "é" ties here, then secondary 0 below 2 sets accents to 1, so "e" sorts
    // first.
    if (ea.primary != eb.primary) return ea.primary < eb.primary ? 1 : 3;
    if (accents == 2 && ea.secondary != eb.secondary) accents = ea.secondary < eb.secondary ? 1 : 3;
  }
}
