/*
 * Turns response bodies into UTF-16 text. A Content-Type is parsed into a lower-cased charset,
 * which is looked up in a small code-page table, and the bytes are converted by that code page,
 * with failures recorded in the thread's HTTP error state. HTP_DecodeBodyHead does the same for
 * only a body's start. An upper-case reading of the charset serves the UTF-8 test of an open
 * request, and a table built once puts back characters whose UTF-8 bytes were read as ANSI text.
 */
#include "web/http/http_decode.h"

#include <array>
#include <vector>

#include "foundation/http_state.h"
#include "foundation/text_ascii.h"
#include "platform/codepage.h"
#include "platform/last_error.h"
#include "web/http/http_request.h"

namespace {

std::string AnsiLower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = PLT_AnsiToLower(c);
  return out;
}

struct Charset {
  std::string_view name;
  std::uint32_t code_page;
};

// Names are lower case and matched exactly, so callers must pass a lower-cased charset, as
// INT_ParseContentType gives.
constexpr Charset kCharsets[] = {
    {"utf-8", 65001}, {"iso-8859-1", 28591}, {"windows-1252", 1252},
    {"us-ascii", 20127}, {"ascii", 20127}, {"iso-8859-15", 28605},
};

// The characters the repair puts back, in the order it applies them; a
// pair is a character followed by the variation selector 16.
constexpr std::array<std::array<char32_t, 2>, 27> kRepairs = {{
    {0x00E4, 0}, {0x00C4, 0}, {0x00F6, 0}, {0x00D6, 0}, {0x00FC, 0}, {0x00DC, 0}, {0x00DF, 0},
    {0x1F600, 0}, {0x1F602, 0}, {0x1F62D, 0}, {0x1F525, 0}, {0x1F60D, 0}, {0x1F622, 0},
    {0x1F4AA, 0}, {0x1F633, 0}, {0x1F6B6, 0}, {0x2642, 0xFE0F}, {0x2640, 0xFE0F}, {0x1F4AD, 0},
    {0x2728, 0}, {0x1F4F8, 0}, {0x1F4AC, 0}, {0x1F608, 0}, {0x1F480, 0}, {0x1F4A8, 0},
    {0x1F4A1, 0}, {0x1F6AB, 0},
}};

// Past U+FFFF the code point becomes a surrogate pair: for 0x1F600, 0x1F600 less 0x10000 is
// 0xF600, which gives 0xD800+0x3D = 0xD83D and 0xDC00+0x200 = 0xDE00.
void AppendCodePoint(std::u16string& out, char32_t cp) {
  if (cp >= 0x10000) {
    cp -= 0x10000;
    out += static_cast<char16_t>(0xD800 + (cp >> 10));
    out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
  } else {
    out += static_cast<char16_t>(cp);
  }
}

struct Repair {
  std::u16string broken, fixed;
};

// Built on first use. Each fixed text is the entry's code points, and a 0 in the second slot adds
// nothing; the broken form is the UTF-8 bytes of that text read back through the ANSI code page.
const std::vector<Repair>& Repairs() {
  static const std::vector<Repair> table = [] {
    std::vector<Repair> t;
    for (const auto& entry : kRepairs) {
      Repair r;
      for (char32_t cp : entry)
        if (cp) AppendCodePoint(r.fixed, cp);
      r.broken = PLT_AnsiToUtf16(PLT_Utf16ToUtf8(r.fixed));
      t.push_back(std::move(r));
    }
    return t;
  }();
  return table;
}

}  // namespace

void INT_ParseContentType(std::string_view value, std::string& media_type, std::string& charset) {
  charset.clear();
  std::size_t semi = value.find(';');
  media_type = AnsiLower(TextTrimBlanks(value.substr(0, semi)));
  // Walks the parameter after each ';', passing over a piece with no '=' or another name; the
  // first charset ends the search. Example: 'Text/HTML; Charset="UTF-8"' gives media 'text/html'
  // and charset 'utf-8'.
  while (semi != std::string_view::npos) {
    const std::size_t start = semi + 1;
    semi = value.find(';', start);
    const std::string_view piece = TextTrimBlanks(value.substr(start, semi == std::string_view::npos ? value.npos : semi - start));
    const std::size_t eq = piece.find('=');
    if (eq == std::string_view::npos) continue;
    if (AnsiLower(TextTrimBlanks(piece.substr(0, eq))) != "charset") continue;
    std::string_view v = piece.substr(eq + 1);
    v = TextTrimBlanks(v.substr(0, v.find('=')));
    charset = AnsiLower(v);
    if (charset.size() > 1 && charset.front() == '"' && charset.back() == '"')
      charset = charset.substr(1, charset.size() - 2);
    return;
  }
}

std::uint32_t INT_CharsetToCodePage(std::string_view charset) {
  for (const Charset& c : kCharsets)
    if (c.name == charset) return c.code_page;
  // Any name not in the table, including an empty one, falls back to 65001.
  return 65001;
}

namespace {

// The charset a Content-Type names, UTF-8 when none.
std::string BodyCharset(std::string_view content_type) {
  std::string media, charset;
  if (!content_type.empty()) INT_ParseContentType(content_type, media, charset);
  return charset.empty() ? "utf-8" : charset;
}

// The bytes in the charset's code page, as HTP_DecodeBody reports them.
std::u16string DecodeAs(const std::string& charset, std::string_view bytes) {
  std::u16string text;
  // An empty result counts as a failure too, so a returned text is empty only when the error was
  // set.
  if (!PLT_CodePageToUtf16(INT_CharsetToCodePage(charset), bytes, text) || text.empty()) {
    HTP_SetLastError("MultiByteToWideChar (Convert)", 1113, "Decoding Error (Charset: " + charset + ")", "");
    return {};
  }
  HTP_Result().error_code = 0;
  return text;
}

}  // namespace

std::u16string HTP_DecodeBody(std::string_view raw, std::string_view content_type) {
  if (raw.empty()) return {};
  return DecodeAs(BodyCharset(content_type), raw);
}

std::u16string HTP_DecodeBodyHead(std::string_view raw, std::string_view content_type, std::size_t units,
                                  std::size_t& whole_units) {
  whole_units = 0;
  if (raw.empty()) return {};
  const std::string charset = BodyCharset(content_type);
  std::string_view head;
  // whole_units has to be the whole decoded length, counted without decoding the whole body.
  if (INT_CharsetToCodePage(charset) == 65001) {
    whole_units = PLT_Utf8Utf16Length(raw);
    // Whole sequences, the converter's own steps, each giving a unit or two:
    // their text is the whole text's beginning.
    std::size_t end = 0;
    for (std::size_t n = 0; n < units && end < raw.size(); ++n) end = PLT_Utf8NextSequence(raw, end);
    // Example: 'héllo' with units 3 takes h, the two bytes of é, and l: four bytes that give three
    // units.
    head = raw.substr(0, end);
  } else {
    // The other code pages give one unit per byte.
    whole_units = raw.size();
    head = raw.substr(0, units);
  }
  // An empty head (units 0) still decodes one byte, so the error state is set as it is for a
  // decoded body; the cut then leaves nothing.
  std::u16string text = DecodeAs(charset, head.empty() ? raw.substr(0, 1) : head);
  if (text.size() > units) text.resize(units);
  return text;
}

std::u16string HTP_ConvertUtf8ToWString(std::string_view bytes, std::int32_t& error_code) {
  error_code = 0;
  return PLT_Utf8ToUtf16(bytes);
}

std::u16string HTP_HandleContentTypeConversion(HINTERNET request, std::string_view raw) {
  if (request == 0) {
    HTP_SetLastError("HTP_HandleContentTypeConversion", 6, "Invalid request handle provided.", "");
    return u"\"Error: Invalid request handle.\"";
  }
  if (raw.empty()) return {};
  const std::string content_type = PLT_Utf16ToAnsi(INT_QueryHeaderText(request, u"Content-Type"));
  // An empty header with error 0 or 12150 is not reported, and the body is then decoded as UTF-8;
  // any other code comes back inside the text.
  if (content_type.empty() && HTP_GetLastErrorCode() != 12150 && HTP_GetLastErrorCode() != 0)
    return PLT_AnsiToUtf16("\"Error: Could not retrieve Content-Type header. " + HTP_GetLastErrorText() + "\"");
  std::u16string text = HTP_DecodeBody(raw, content_type);
  if (!text.empty() || HTP_GetLastErrorCode() == 0) return text;
  return PLT_AnsiToUtf16("\"Error: Decoding failed. " + HTP_GetLastErrorText() + "\"");
}

std::string INT_CharsetFromContentType(std::u16string_view content_type) {
  const std::string text(TextTrimBlanks(PLT_Utf16ToAnsi(content_type)));
  std::string upper = text;
  for (char& c : upper) c = PLT_AnsiToUpper(c);
  // Upper-casing keeps each character in its place, so the offset found in the copy is used on the
  // original. Quotes of both kinds are dropped before the cut at ';': 'text/html; charset="UTF-8";
  // x=1' gives UTF-8.
  const std::size_t at = upper.find("CHARSET=");
  if (at == std::string::npos) return {};
  std::string value;
  for (char c : std::string_view(text).substr(at + 8))
    if (c != '"' && c != '\'') value += c;
  return std::string(TextTrimBlanks(std::string_view(value).substr(0, value.find(';'))));
}

bool INT_IsUtf8Response(HINTERNET request) {
  std::string charset = INT_CharsetFromContentType(INT_QueryHeaderText(request, u"Content-Type"));
  for (char& c : charset) c = PLT_AnsiToUpper(c);
  return charset == "UTF-8" || charset == "UTF8";
}

// Entries are applied in table order. After each replacement the search resumes past the inserted
// text, so that text is not scanned again for the same entry.
void INT_RepairMojibake(std::u16string& text) {
  if (text.empty()) return;
  for (const Repair& r : Repairs()) {
    std::size_t pos = 0;
    while ((pos = text.find(r.broken, pos)) != std::u16string::npos) {
      text.replace(pos, r.broken.size(), r.fixed);
      pos += r.fixed.size();
    }
  }
}
