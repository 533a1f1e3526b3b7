// Hiding the secrets a request sent in what its answer holds, in each form a
// service may echo them in.
#include "web/http/http_secret_forms.h"

#include <algorithm>
#include <bitset>

#include "platform/codepage.h"
#include "web/http/http_url_coding.h"

namespace {

constexpr std::u16string_view kShown = u"***";

// One way to write one character of a secret: its units and whether the
// hexadecimal digits among them (written upper-case) match in either case.
struct Spelling {
  std::u16string units;
  bool fold = false;
};

// A secret to look for: per character, every way it may be written.
using Form = std::vector<std::vector<Spelling>>;

char16_t Hex(unsigned v) { return static_cast<char16_t>(v < 10 ? u'0' + v : u'A' + (v - 10)); }

std::u16string Percent(std::string_view bytes) {
  std::u16string out;
  for (unsigned char b : bytes) out += {u'%', Hex(b >> 4), Hex(b & 15u)};
  return out;
}

std::u16string Units(std::string_view bytes) {
  std::u16string out;
  for (unsigned char b : bytes) out += static_cast<char16_t>(b);
  return out;
}

// The spellings of a character (one UTF-16 unit or a surrogate pair) in a
// text of bytes (`bytes`: its ANSI and UTF-8 bytes) or of UTF-16 units (the
// units themselves); then in a JSON string (a backslash before it, its short
// escape, \uXXXX per unit) and percent-encoded (%XX of its UTF-8 bytes and
// of its ANSI byte, + for a blank).
std::vector<Spelling> Spellings(std::u16string_view one, bool bytes) {
  const std::string utf8 = PLT_Utf16ToUtf8(one);
  const std::string ansi = PLT_Utf16ToAnsi(one);
  const bool has_ansi = PLT_AnsiToUtf16(ansi) == one;
  std::vector<std::u16string> literal;
  if (!bytes) {
    literal.emplace_back(one);
  } else {
    if (has_ansi) literal.push_back(Units(ansi));
    if (!has_ansi || utf8 != ansi) literal.push_back(Units(utf8));
  }
  std::vector<Spelling> out;
  for (const std::u16string& units : literal) {
    out.push_back({units});
    out.push_back({u"\\" + units});
  }
  static constexpr std::u16string_view kShort[][2] = {
      {u"\b", u"\\b"}, {u"\f", u"\\f"}, {u"\n", u"\\n"}, {u"\r", u"\\r"}, {u"\t", u"\\t"}};
  for (const auto& pair : kShort)
    if (pair[0] == one) out.push_back({std::u16string(pair[1])});
  std::u16string escaped;
  for (const char16_t c : one)
    escaped += {u'\\', u'u', Hex(c >> 12), Hex(c >> 8 & 15u), Hex(c >> 4 & 15u), Hex(c & 15u)};
  out.push_back({escaped, true});
  out.push_back({Percent(utf8), true});
  if (has_ansi && ansi != utf8) out.push_back({Percent(ansi), true});
  if (one == u" ") out.push_back({u"+"});
  return out;
}

bool Same(char16_t want, char16_t got, bool fold) {
  return want == got || (fold && want >= u'A' && want <= u'F' && got == want + 32);
}

// The index of two units in a filter of pairs.
std::size_t Pair(char16_t a, char16_t b) { return (static_cast<std::size_t>(a & 0xFF) << 8) | (b & 0xFFu); }

// A unit of a spelling and, for a hexadecimal digit that matches in either
// case, its lower case too.
std::vector<char16_t> Cases(const Spelling& sp, std::size_t i) {
  const char16_t c = sp.units[i];
  if (sp.fold && c >= u'A' && c <= u'F') return {c, static_cast<char16_t>(c + 32)};
  return {c};
}

template <class Unit>
char16_t UnitOf(Unit u) {
  return static_cast<char16_t>(static_cast<std::make_unsigned_t<Unit>>(u));
}

// The values a secret stands for: the secret itself and, when it holds
// percent escapes (a key given inside a URL), the text they decode to.
std::vector<std::u16string> Values(std::string_view secret) {
  std::vector<std::u16string> values{PLT_AnsiToUtf16(secret)};
  // An escape takes three bytes for one: nothing shorter, nothing decoded.
  const std::string decoded = HTP_UrlDecodeBytes(secret);
  if (decoded.size() == secret.size()) return values;
  // The bytes a service decodes are UTF-8; a secret that is not stays ANSI.
  std::u16string value = PLT_Utf8ToUtf16(decoded);
  if (PLT_Utf16ToUtf8(value) != decoded) value = PLT_AnsiToUtf16(decoded);
  values.push_back(std::move(value));
  return values;
}

}  // namespace

struct HTP_SecretForms::Impl {
  // For texts of bytes [0] and of UTF-16 units [1].
  std::vector<Form> forms[2];
  std::bitset<65536> first[2];  // the units a form can begin with
  // The first two units a form can begin with, each by its low byte: a
  // quick no for most places where only the first unit fits.
  std::bitset<65536> pairs[2];
  std::size_t longest[2] = {0, 0};

  template <class Unit>
  static constexpr int Kind() {
    return sizeof(Unit) == 1 ? 0 : 1;
  }

  // What the text holds at `at` of one form: the end of the longest whole
  // match (npos for none), and whether the text ends inside a match that
  // more units could complete.
  template <class Unit>
  static std::size_t Match(const Form& form, std::basic_string_view<Unit> text, std::size_t at, bool& open,
                           std::vector<std::size_t>& states, std::vector<std::size_t>& next) {
    states.assign(1, at);
    for (const std::vector<Spelling>& spellings : form) {
      next.clear();
      for (const std::size_t s : states) {
        for (const Spelling& sp : spellings) {
          std::size_t i = 0;
          while (i < sp.units.size() && s + i < text.size() && Same(sp.units[i], UnitOf(text[s + i]), sp.fold)) ++i;
          if (i == sp.units.size())
            next.push_back(s + i);
          else if (s + i == text.size())
            open = true;
        }
      }
      if (next.empty()) return std::u16string::npos;
      std::sort(next.begin(), next.end());
      next.erase(std::unique(next.begin(), next.end()), next.end());
      states.swap(next);
    }
    return states.back();
  }

  // The end of the longest match of any form at `at`, or npos; `open` as
  // in Match.
  template <class Unit>
  std::size_t Longest(std::basic_string_view<Unit> text, std::size_t at, bool& open,
                      std::vector<std::size_t>& states, std::vector<std::size_t>& next) const {
    std::size_t end = std::u16string::npos;
    if (!first[Kind<Unit>()].test(UnitOf(text[at]))) return end;
    if (at + 1 < text.size() && !pairs[Kind<Unit>()].test(Pair(UnitOf(text[at]), UnitOf(text[at + 1])))) return end;
    for (const Form& form : forms[Kind<Unit>()]) {
      const std::size_t e = Match(form, text, at, open, states, next);
      if (e != std::u16string::npos && (end == std::u16string::npos || e > end)) end = e;
    }
    return end;
  }

  template <class Unit>
  std::vector<HTP_Span> Find(std::basic_string_view<Unit> text) const {
    std::vector<HTP_Span> spans;
    std::vector<std::size_t> states, next;
    bool open = false;
    for (std::size_t at = 0; at < text.size();) {
      const std::size_t end = Longest(text, at, open, states, next);
      if (end == std::u16string::npos) {
        ++at;
      } else {
        spans.push_back({at, end});
        at = end;
      }
    }
    return spans;
  }

  // Each match written as "***" in place: a match is never shorter than
  // a secret's 8 characters, so what is written never overtakes what is read.
  template <class Text>
  void Hide(Text& text) const {
    using Unit = typename Text::value_type;
    const std::basic_string_view<Unit> view(text);
    std::vector<std::size_t> states, next;
    bool open = false;
    // Nothing moves before the first match.
    std::size_t r = 0;
    while (r < view.size() && Longest(view, r, open, states, next) == std::u16string::npos) ++r;
    std::size_t w = r;
    while (r < view.size()) {
      const std::size_t end = Longest(view, r, open, states, next);
      if (end == std::u16string::npos) {
        text[w++] = text[r++];
        continue;
      }
      for (char16_t c : kShown) text[w++] = static_cast<Unit>(c);
      r = end;
    }
    text.resize(w);
  }

  template <class Unit>
  std::size_t OpenTail(std::basic_string_view<Unit> text, std::size_t from) const {
    const std::size_t n = text.size();
    const std::size_t reach = longest[Kind<Unit>()];
    std::size_t at = std::max(from, n >= reach ? n - reach + 1 : 0);
    std::vector<std::size_t> states, next;
    for (; at < n; ++at) {
      bool open = false;
      Longest(text, at, open, states, next);
      if (open) return at;
    }
    return n;
  }
};

HTP_SecretForms::HTP_SecretForms(std::string_view secret) : impl_(std::make_unique<Impl>()) { Add(secret); }

HTP_SecretForms::HTP_SecretForms(const std::vector<std::string>& secrets) : impl_(std::make_unique<Impl>()) {
  for (const std::string& secret : secrets) Add(secret);
}

void HTP_SecretForms::Add(std::string_view secret) {
  if (secret.size() < HTP_kMinSecretChars) return;
  for (const std::u16string& value : Values(secret)) {
    if (value.size() < HTP_kMinSecretChars) continue;
    for (int kind = 0; kind < 2; ++kind) {
      Form form;
      std::size_t longest = 0;
      for (std::size_t i = 0; i < value.size(); ++i) {
        const bool pair = value[i] >= 0xD800 && value[i] <= 0xDBFF && i + 1 < value.size() &&
                          value[i + 1] >= 0xDC00 && value[i + 1] <= 0xDFFF;
        form.push_back(Spellings(std::u16string_view(value).substr(i, pair ? 2 : 1), kind == 0));
        i += pair ? 1 : 0;
        std::size_t most = 0;
        for (const Spelling& sp : form.back()) most = std::max(most, sp.units.size());
        longest += most;
      }
      for (const Spelling& sp : form.front()) {
        for (const char16_t a : Cases(sp, 0)) {
          impl_->first[kind].set(a);
          // The second unit: the spelling's own, or the first of the next
          // character's spellings.
          if (sp.units.size() > 1) {
            for (const char16_t b : Cases(sp, 1)) impl_->pairs[kind].set(Pair(a, b));
          } else {
            for (const Spelling& next : form[1])
              for (const char16_t b : Cases(next, 0)) impl_->pairs[kind].set(Pair(a, b));
          }
        }
      }
      impl_->longest[kind] = std::max(impl_->longest[kind], longest);
      impl_->forms[kind].push_back(std::move(form));
    }
  }
}

HTP_SecretForms::~HTP_SecretForms() = default;

bool HTP_SecretForms::Empty() const { return impl_->forms[0].empty(); }
void HTP_SecretForms::Hide(std::string& text) const { impl_->Hide(text); }
void HTP_SecretForms::Hide(std::u16string& text) const { impl_->Hide(text); }
std::vector<HTP_Span> HTP_SecretForms::Find(std::u16string_view text) const { return impl_->Find(text); }
std::size_t HTP_SecretForms::OpenTail(std::u16string_view text, std::size_t from) const {
  return impl_->OpenTail(text, from);
}
std::size_t HTP_SecretForms::OpenTail(std::string_view text, std::size_t from) const {
  return impl_->OpenTail(text, from);
}
std::size_t HTP_SecretForms::Longest() const { return std::max(impl_->longest[0], impl_->longest[1]); }

void HTP_SecretForms::HideInBody(std::string& body, bool whole) const {
  Hide(body);
  if (!whole) body.resize(OpenTail(std::string_view(body)));
}
