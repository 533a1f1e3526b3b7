// The HTML text helpers. Letter case follows the system's per-unit upper
// case (platform/textcase.h) wherever a tag or entity name is compared, so a
// comparison unit by unit finds what upper-casing the text and searching it
// would, without making an upper-cased copy.
#include "web/tools/html_text.h"

#include <algorithm>

#include "platform/textcase.h"

namespace {

constexpr std::int32_t kDefaultMaxChars = 50000;
constexpr std::uint64_t kMinInputCap = 20000;
constexpr std::size_t kHtmlTestUnits = 4096;
constexpr std::size_t kTagKeyUnits = 16;
constexpr std::size_t kTagPeekUnits = 8;

// Whether the units of `text` from `at` on, upper-cased, begin with `upper`
// (which holds no lower-case letter).
bool StartsNoCase(std::u16string_view text, std::size_t at, std::u16string_view upper) {
  if (text.size() - at < upper.size()) return false;
  for (std::size_t i = 0; i < upper.size(); ++i)
    if (PLT_UpperChar(text[at + i]) != upper[i]) return false;
  return true;
}

// The first position at or after `from` where the text, upper-cased, holds
// `upper`; npos when none. `upper` begins with "<", which only "<" is
// upper-cased to.
std::size_t FindNoCase(std::u16string_view text, std::size_t from, std::u16string_view upper) {
  for (std::size_t at = text.find(upper.front(), from); at != text.npos; at = text.find(upper.front(), at + 1))
    if (StartsNoCase(text, at, upper)) return at;
  return text.npos;
}

bool IsSpace(char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; }

// br, p, div, li and their closing forms, and every tag whose name begins
// with H, end a line.
bool IsBreakTag(std::u16string_view key) {
  static constexpr std::u16string_view kBreaks[] = {u"BR", u"P", u"/P", u"DIV", u"/DIV", u"LI", u"/LI"};
  return (!key.empty() && key.front() == u'H') || std::find(std::begin(kBreaks), std::end(kBreaks), key) != std::end(kBreaks);
}

// The value of the leading digits of `digits` in the base, -1 when it lies
// above 65535; digit text that starts with another character reads as 0.
std::int32_t LeadingValue(std::u16string_view digits, int base) {
  std::int32_t value = 0;
  for (char16_t c : digits) {
    int d;
    if (c >= u'0' && c <= u'9') d = c - u'0';
    else if (base == 16 && c >= u'A' && c <= u'F') d = c - u'A' + 10;
    else if (base == 16 && c >= u'a' && c <= u'f') d = c - u'a' + 10;
    else break;
    value = value * base + d;
    if (value > 0xFFFF) return -1;
  }
  return value;
}

// Appends what the candidate "&...;" stands for; false when it stands for
// nothing and is to be kept as it is.
bool AppendEntity(std::u16string_view cand, std::u16string& out) {
  static constexpr struct {
    std::u16string_view name;
    char16_t unit;
  } kNamed[] = {{u"&AMP;", u'&'}, {u"&LT;", u'<'},   {u"&GT;", u'>'},   {u"&QUOT;", u'"'},
                {u"&#39;", u'\''}, {u"&APOS;", u'\''}, {u"&NBSP;", u' '}};
  for (const auto& n : kNamed) {
    if (cand.size() == n.name.size() && StartsNoCase(cand, 0, n.name)) {
      out += n.unit;
      return true;
    }
  }
  if (!StartsNoCase(cand, 0, u"&#")) return false;
  const bool hex = cand.size() > 3 && PLT_UpperChar(cand[2]) == u'X';
  const std::u16string_view digits = cand.substr(hex ? 3 : 2, cand.size() - (hex ? 3 : 2) - 1);
  if (digits.empty()) return false;
  const std::int32_t value = LeadingValue(digits, hex ? 16 : 10);
  if (value < 0) return false;
  out += static_cast<char16_t>(value);
  return true;
}

}  // namespace

bool INT_Web_LooksLikeHtml(std::u16string_view text) {
  static constexpr std::u16string_view kMarkers[] = {u"<HTML", u"<!DOCTYPE", u"<BODY", u"<HEAD", u"<SCRIPT", u"<DIV"};
  const std::u16string_view piece = text.substr(0, kHtmlTestUnits);
  for (std::size_t at = piece.find(u'<'); at != piece.npos; at = piece.find(u'<', at + 1))
    for (std::u16string_view m : kMarkers)
      if (StartsNoCase(piece, at, m)) return true;
  return false;
}

std::u16string INT_Web_DecodeEntities(std::u16string_view text) {
  std::u16string out;
  out.reserve(text.size());
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t amp = text.find(u'&', pos);
    if (amp == text.npos) break;
    out.append(text.substr(pos, amp - pos));
    const std::size_t semi = text.find(u';', amp);
    if (semi == text.npos) {
      pos = amp;
      break;
    }
    const std::u16string_view cand = text.substr(amp, semi - amp + 1);
    if (!AppendEntity(cand, out)) out.append(cand);
    pos = semi + 1;
  }
  if (pos < text.size()) out.append(text.substr(pos));
  return out;
}

std::u16string INT_Web_HtmlToText(std::u16string_view html, std::int32_t max_chars, std::int32_t& truncated) {
  truncated = 0;
  const std::size_t limit = static_cast<std::size_t>(max_chars < 1 ? kDefaultMaxChars : max_chars);
  // In 64 bits: six times a large max_chars does not fit 32.
  const std::uint64_t cap = std::max<std::uint64_t>(6 * static_cast<std::uint64_t>(limit), kMinInputCap);
  if (html.size() > cap) {
    html = html.substr(0, static_cast<std::size_t>(cap));
    truncated = 1;
  }
  std::u16string out;
  out.reserve(std::min(html.size(), limit) + 2);
  bool space = true, in_tag = false, in_comment = false, in_script = false, in_style = false;
  char16_t key[kTagKeyUnits];
  std::size_t key_len = 0;
  std::size_t pos = 0;
  while (pos < html.size()) {
    if (out.size() >= limit) {
      truncated = 1;
      break;
    }
    if (in_script || in_style) {
      // The end tag is then read as an ordinary tag.
      pos = FindNoCase(html, pos, in_script ? u"</SCRIPT" : u"</STYLE");
      if (pos == html.npos) break;
      in_script = in_style = false;
      in_tag = true;
    }
    if (in_comment) {
      const std::size_t end = html.find(u"-->", pos);
      if (end == html.npos) break;
      pos = end + 3;
      in_comment = false;
      continue;
    }
    const char16_t c = html[pos];
    if (in_tag) {
      if (c == u'>') {
        in_tag = false;
        for (std::size_t i = 0; i < key_len; ++i) key[i] = PLT_UpperChar(key[i]);
        if (IsBreakTag(std::u16string_view(key, key_len))) {
          if (!out.ends_with(u"\r\n")) out += u"\r\n";
          space = true;
        }
        key_len = 0;
      } else if (key_len == 0) {
        if (c != u'<' && !IsSpace(c)) key[key_len++] = c;
      } else if (!IsSpace(c) && key_len < kTagKeyUnits) {
        key[key_len++] = c;
      }
      ++pos;
      continue;
    }
    if (c == u'<') {
      if (html.substr(pos, 4) == u"<!--") {
        in_comment = true;
        pos += 4;
        continue;
      }
      in_tag = true;
      key_len = 0;
      const std::u16string_view peek = html.substr(pos + 1, kTagPeekUnits);
      in_script = StartsNoCase(peek, 0, u"SCRIPT");
      in_style = StartsNoCase(peek, 0, u"STYLE");
    } else if (IsSpace(c)) {
      if (!space) {
        out += u' ';
        space = true;
      }
    } else {
      out += c;
      space = false;
    }
    ++pos;
  }
  std::u16string text = INT_Web_DecodeEntities(out);
  const std::size_t first = text.find_first_not_of(u' ');
  if (first == text.npos) return {};
  text.erase(text.find_last_not_of(u' ') + 1);
  text.erase(0, first);
  return text;
}
