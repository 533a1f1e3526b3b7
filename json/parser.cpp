// The JSON parser: one value by recursive descent into a new document of the
// node store. Strict where JSON is strict; lenient in the system's fixed
// points (literals after their first letter ignore case, raw control
// characters inside strings). Nesting deeper than kJsonMaxDepth is a syntax
// error, so network input cannot exhaust the stack.
#include <string>

#include "foundation/http_state.h"
#include "json/blanks_internal.h"
#include "json/encoding.h"
#include "json/errors_internal.h"
#include "json/json_internal.h"
#include "json/store_internal.h"

namespace {

constexpr char16_t kDq = u'"';

bool IsSpace(char16_t c) { return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r'; }

char16_t Lower(char16_t c) { return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c + 32) : c; }

class Parser {
 public:
  Parser(const char16_t* text, std::size_t length) : s_(text), n_(length) {}

  std::int32_t Root() {
    if (!CheckForValidStart()) return 0;
    std::int32_t node = ParseValue(-1);
    if (!node) return 0;
    SkipWhitespace();
    if (pos_ < n_) {
      JsonFail("INT_ParseJsonRoot",
               JsonMsg() << "Unexpected trailing characters found after JSON value starting near position "
                         << Sp(Pos()),
               kJsonErrSyntax);
      W_JSON_Node_Free(node);
      return 0;
    }
    return node;
  }

 private:
  // 1-based position of the current character, as messages give it.
  std::int64_t Pos() const { return static_cast<std::int64_t>(pos_) + 1; }

  void SkipWhitespace() {
    while (pos_ < n_ && IsSpace(s_[pos_])) ++pos_;
  }

  bool CheckForValidStart() {
    SkipWhitespace();
    if (pos_ >= n_) {
      JsonFail("W_JSON_CheckForValidStart", "Unexpected EOF after skipping whitespace.", kJsonErrSyntax);
      return false;
    }
    char16_t c = s_[pos_];
    bool ok = c == u'{' || c == u'[' || c == kDq || c == u't' || c == u'f' || c == u'n' || c == u'-' ||
              (c >= u'0' && c <= u'9');
    if (!ok) {
      JsonFail("W_JSON_CheckForValidStart",
               JsonMsg() << "Invalid JSON start character '" << c << "' found at position " << Sp(Pos()),
               kJsonErrSyntax);
    }
    return ok;
  }

  std::int32_t ParseValue(std::int32_t parent) {
    SkipWhitespace();
    if (pos_ >= n_) {
      JsonFail("W_JSON_ParseValue", "Unexpected end of JSON text while expecting a value.", kJsonErrSyntax);
      return 0;
    }
    char16_t c = s_[pos_];
    switch (c) {
      case u'{':
      case u'[': {
        if (depth_ >= kJsonMaxDepth) {
          JsonFail("W_JSON_ParseValue",
                   JsonMsg() << "Nesting deeper than " << kJsonMaxDepth << " levels near position " << Sp(Pos()),
                   kJsonErrSyntax);
          return 0;
        }
        ++depth_;
        std::int32_t node = c == u'{' ? ParseObject(parent) : ParseArray(parent);
        --depth_;
        return node;
      }
      case kDq:
        return ParseText(parent);
      case u't':
      case u'f':
        return ParseBoolean(parent);
      case u'n':
        return ParseNull(parent);
      default:
        if (c == u'-' || (c >= u'0' && c <= u'9')) return ParseNumber(parent);
        JsonFail("W_JSON_ParseValue",
                 JsonMsg() << "Unexpected character '" << c << "' found when expecting start of value at position "
                           << Sp(Pos()),
                 kJsonErrSyntax);
        return 0;
    }
  }

  std::int32_t Fail(std::int32_t node) {
    W_JSON_Node_Free(node);
    return 0;
  }

  // ParseValue has seen the opening brace or bracket, and the quotation mark
  // of a string, before it calls the routine that reads on from there.
  std::int32_t ParseObject(std::int32_t parent) {
    std::int64_t start = Pos();
    ++pos_;
    std::int32_t object = JsonCreateNode(kJsonObject, parent, std::u16string());
    if (!object) return 0;
    bool expect_key = true, expect_comma = false, any = false;
    for (;;) {
      SkipWhitespace();
      if (pos_ >= n_) {
        JsonFail("W_JSON_ParseObject", JsonMsg() << "Unterminated object literal starting near position " << Sp(start),
                 kJsonErrSyntax);
        return Fail(object);
      }
      char16_t c = s_[pos_];
      if (c == u'}') {
        if (expect_key && any) {
          JsonFail("INT_JSON_HandleObjectEnd",
                   JsonMsg() << "Invalid syntax: Unexpected '}' found near position " << Sp(Pos())
                             << " (likely after a comma).",
                   kJsonErrSyntax);
          return Fail(object);
        }
        ++pos_;
        return object;
      }
      if (c == u',') {
        if (!expect_comma) {
          JsonFail("INT_JSON_HandleObjectComma", JsonMsg() << "Unexpected comma ',' found near position " << Sp(Pos()),
                   kJsonErrSyntax);
          return Fail(object);
        }
        ++pos_;
        expect_comma = false;
        expect_key = true;
        continue;
      }
      if (expect_key) {
        if (!ParseObjectPair(object)) return Fail(object);
        expect_key = false;
        expect_comma = true;
        any = true;
        continue;
      }
      JsonFail("W_JSON_ParseObject",
               JsonMsg() << "Unexpected token '" << c << "' found inside object near position " << Sp(Pos()),
               kJsonErrSyntax);
      return Fail(object);
    }
  }

  bool ParseObjectPair(std::int32_t object) {
    static constexpr std::string_view kR = "INT_JSON_ParseObjectPair";
    if (s_[pos_] != kDq) {
      JsonFail(kR, JsonMsg() << "Expected double quote '" << kDq << "' for object key near position " << Sp(Pos()),
               kJsonErrSyntax);
      return false;
    }
    std::u16string_view raw;
    if (!ParseStringRaw(raw)) {
      std::string inner = JsonLastErrorAnsi();
      JsonFail("W_JSON_ParseKey", JsonMsg() << "Failed to parse object key: " << inner, W_JSON_GetLastError());
      return false;
    }
    SkipWhitespace();
    if (pos_ >= n_) {
      JsonFail(kR, JsonMsg() << "Unexpected EOF after key " << kDq << raw << kDq << " (expected ':').",
               kJsonErrSyntax);
      return false;
    }
    if (s_[pos_] != u':') {
      JsonFail(kR, JsonMsg() << "Missing colon ':' after key " << kDq << raw << kDq << " near position " << Sp(Pos()),
               kJsonErrSyntax);
      return false;
    }
    ++pos_;
    SkipWhitespace();
    if (pos_ >= n_) {
      JsonFail(kR, JsonMsg() << "Unexpected EOF after colon for key " << kDq << raw << kDq << " (expected value).",
               kJsonErrSyntax);
      return false;
    }
    std::int32_t value = ParseValue(object);
    if (!value) return false;
    // Keys are unescaped like string values, so that a key written back by the
    // serializer (which escapes it) reads the same when parsed again.
    std::u16string key;
    if (raw.find(u'\\') != std::u16string_view::npos) {
      key = INT_JsonUnescapeW(raw);
    } else {
      key.assign(raw);
    }
    std::u16string_view trimmed = JsonTrimBlanks(key);
    if (trimmed.empty()) {
      JsonFail("INT_AddChildToObject", JsonMsg() << "Missing key for Object parent " << Sp(object) << ".",
               kJsonErrArg);
      W_JSON_Node_Free(value);
      return false;
    }
    if (JsonAttachMember(object, value, trimmed) != 0) {
      W_JSON_Node_Free(value);
      return false;
    }
    return true;
  }

  std::int32_t ParseArray(std::int32_t parent) {
    static constexpr std::string_view kR = "W_JSON_ParseArray";
    std::int64_t start = Pos();
    ++pos_;
    std::int32_t array = JsonCreateNode(kJsonArray, parent, std::u16string());
    if (!array) return 0;
    bool expect_comma = false, any = false;
    for (;;) {
      SkipWhitespace();
      if (pos_ >= n_) {
        JsonFail(kR, JsonMsg() << "Unterminated array literal starting near position " << Sp(start), kJsonErrSyntax);
        return Fail(array);
      }
      char16_t c = s_[pos_];
      if (!expect_comma) {
        if (c == u']') {
          if (any) {
            JsonFail(kR, JsonMsg() << "Unexpected ']' found after comma near position " << Sp(Pos()) << ". Value expected.",
                     kJsonErrSyntax);
            return Fail(array);
          }
          ++pos_;
          return array;
        }
        if (c == u',') {
          JsonFail(kR, JsonMsg() << "Unexpected comma ',' found when value was expected near position " << Sp(Pos()),
                   kJsonErrSyntax);
          return Fail(array);
        }
        std::int32_t value = ParseValue(array);
        if (!value) return Fail(array);
        if (JsonAttachElement(array, value) != 0) {
          W_JSON_Node_Free(value);
          return Fail(array);
        }
        expect_comma = true;
        any = true;
      } else {
        if (c == u',') {
          ++pos_;
          expect_comma = false;
        } else if (c == u']') {
          ++pos_;
          return array;
        } else {
          JsonFail(kR,
                   JsonMsg() << "Unexpected token '" << c << "' found inside array near position " << Sp(Pos())
                             << ". Expected comma or ']'.",
                   kJsonErrSyntax);
          return Fail(array);
        }
      }
    }
  }

  // The characters between two double quotes, escapes kept; the current
  // character is the opening one.
  bool ParseStringRaw(std::u16string_view& raw) {
    std::size_t q = pos_;
    std::size_t i = pos_ + 1;
    while (i < n_) {
      char16_t c = s_[i];
      if (c == kDq) break;
      i += c == u'\\' ? 2 : 1;
    }
    if (i >= n_) {
      JsonFail("W_JSON_ParseStringRaw",
               JsonMsg() << "Unterminated string literal starting near position " << Sp(static_cast<std::int64_t>(q) + 1),
               kJsonErrSyntax);
      return false;
    }
    raw = std::u16string_view(s_ + q + 1, i - q - 1);
    pos_ = i + 1;
    return true;
  }

  std::int32_t ParseText(std::int32_t parent) {
    std::u16string_view raw;
    if (!ParseStringRaw(raw)) {
      std::string inner = JsonLastErrorAnsi();
      JsonFail("W_JSON_ParseText", JsonMsg() << "Failed during raw string parsing: " << inner, W_JSON_GetLastError());
      return 0;
    }
    std::u16string value = raw.find(u'\\') == std::u16string_view::npos ? std::u16string(raw) : INT_JsonUnescapeW(raw);
    return Created(JsonCreateNode(kJsonString, parent, std::move(value)), "W_JSON_ParseText",
                   "Node creation failed for string value.");
  }

  std::int32_t Created(std::int32_t node, std::string_view routine, std::string_view message) {
    if (!node && W_JSON_GetLastError() == 0) JsonFail(routine, message, kJsonErrMemory);
    return node;
  }

  std::int32_t ParseNumber(std::int32_t parent) {
    static constexpr std::string_view kR = "W_JSON_ParseNumber";
    const std::size_t s = pos_;
    const std::size_t length = JsonScanNumber(std::u16string_view(s_ + s, n_ - s));
    const bool ok = length > 0;
    if (!ok) {
      if (W_JSON_GetLastError() == 0) {
        JsonFail(kR, JsonMsg() << "Invalid JSON number format near position " << Sp(static_cast<std::int64_t>(s) + 1),
                 kJsonErrSyntax);
      }
      return 0;
    }
    pos_ = s + length;
    return Created(JsonCreateNode(kJsonNumber, parent, std::u16string(s_ + s, length)), kR,
                   "Node creation failed for number.");
  }

  bool Matches(std::u16string_view word) const {
    if (n_ - pos_ < word.size()) return false;
    for (std::size_t k = 0; k < word.size(); ++k)
      if (Lower(s_[pos_ + k]) != word[k]) return false;
    return true;
  }

  std::int32_t ParseBoolean(std::int32_t parent) {
    static constexpr std::string_view kR = "W_JSON_ParseBoolean";
    std::u16string value;
    if (Matches(u"true")) {
      value = u"true";
    } else if (Matches(u"false")) {
      value = u"false";
    } else {
      JsonFail(kR, JsonMsg() << "Expected 'true' or 'false' literal near position " << Sp(Pos()), kJsonErrSyntax);
      return 0;
    }
    pos_ += value.size();
    return Created(JsonCreateNode(kJsonBoolean, parent, std::move(value)), kR, "Node creation failed for boolean value.");
  }

  std::int32_t ParseNull(std::int32_t parent) {
    static constexpr std::string_view kR = "W_JSON_ParseNull";
    if (!Matches(u"null")) {
      JsonFail(kR, JsonMsg() << "Expected 'null' literal near position " << Sp(Pos()), kJsonErrSyntax);
      return 0;
    }
    pos_ += 4;
    return Created(JsonCreateNode(kJsonNull, parent, std::u16string()), kR, "Node creation failed for null value.");
  }

  const char16_t* s_;
  std::size_t n_;
  std::size_t pos_ = 0;
  std::int32_t depth_ = 0;
};

// Cleans the text: NULs removed, no-break spaces outside strings made blanks,
// one leading byte-order mark dropped, blanks trimmed. The text is copied only
// when it holds something to remove or replace.
std::u16string_view PrepareJsonText(std::u16string_view text, std::u16string& storage) {
  bool needs_copy = false;
  for (char16_t c : text) {
    if (c == 0 || c == 0x00A0) {
      needs_copy = true;
      break;
    }
  }
  std::u16string_view t = text;
  if (needs_copy) {
    storage.clear();
    storage.reserve(text.size());
    bool in_string = false, escaped = false;
    for (char16_t c : text) {
      if (c == 0) continue;
      if (in_string) {
        if (escaped) {
          escaped = false;
        } else if (c == u'\\') {
          escaped = true;
        } else if (c == kDq) {
          in_string = false;
        }
      } else if (c == kDq) {
        in_string = true;
      } else if (c == 0x00A0) {
        c = u' ';
      }
      storage.push_back(c);
    }
    t = storage;
  }
  if (!t.empty() && (t[0] == 0xFEFF || t[0] == 0xFFFE)) t.remove_prefix(1);
  return JsonTrimBlanks(t);
}

std::int32_t ParseEffective(std::u16string_view text) {
  std::u16string storage;
  std::u16string_view t = PrepareJsonText(text, storage);
  if (t.empty()) {
    JsonFail("W_JSON_ParseString", "Input JSON text is empty after trimming and BOM removal.", kJsonErrSyntax);
    return 0;
  }
  Parser parser(t.data(), t.size());
  std::int32_t root = parser.Root();
  if (!root) return 0;
  return INT_AllocateDocument(root);
}

}  // namespace

std::int32_t W_JSON_ParseString(std::u16string_view text) {
  JsonGate gate;
  JsonClearError();
  return ParseEffective(text);
}

std::u16string INT_GetEffectiveJsonInput(const std::u16string_view* text) {
  JsonGate gate;
  static constexpr std::string_view kR = "INT_GetEffectiveJsonInput";
  if (text != nullptr) return std::u16string(*text);
  std::u16string body = HTP_GetWResult();
  if (body.empty()) {
    JsonFail(kR, "Fallback function (HTP_GetWResult) returned an empty string.", kJsonErrArg);
    return {};
  }
  if (body.compare(0, 7, u"\"Error:") == 0) {
    JsonFail(kR, "Fallback function (HTP_GetWResult) returned an error message string.", kJsonErrArg);
    return {};
  }
  return body;
}

std::int32_t W_JSON_ParseString() {
  JsonGate gate;
  JsonClearError();
  std::u16string body = INT_GetEffectiveJsonInput(nullptr);
  if (W_JSON_GetLastError() != 0) return 0;
  return ParseEffective(body);
}

bool INT_PrepareJsonText(std::u16string& text) {
  std::u16string storage;
  std::u16string cleaned(PrepareJsonText(text, storage));
  text.swap(cleaned);
  return !text.empty();
}

std::int32_t INT_ParseJsonRoot(std::u16string_view text) {
  JsonGate gate;
  Parser parser(text.data(), text.size());
  return parser.Root();
}

namespace {
bool IsHexUnit(char16_t c) { return (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'F') || (c >= u'a' && c <= u'f'); }

// The value of exactly four hex digits; -1 for anything else.
std::int32_t Hex4(std::u16string_view text) {
  if (text.size() != 4 || !INT_IsHexText(text)) return -1;
  std::int32_t v = 0;
  for (char16_t c : text) v = v * 16 + (c <= u'9' ? c - u'0' : (c | 0x20) - u'a' + 10);
  return v;
}
}  // namespace

bool INT_IsDigitChar(std::u16string_view text) { return text.size() == 1 && text[0] >= u'0' && text[0] <= u'9'; }

bool INT_IsHexText(std::u16string_view text) {
  for (char16_t c : text)
    if (!IsHexUnit(c)) return false;
  return true;
}

bool INT_IsHighSurrogateHex(std::u16string_view text) {
  std::int32_t v = Hex4(text);
  return v >= 0xD800 && v <= 0xDBFF;
}

bool INT_IsLowSurrogateEscape(std::u16string_view text) {
  if (text.size() != 6 || text[0] != u'\\' || text[1] != u'u') return false;
  std::int32_t v = Hex4(text.substr(2));
  return v >= 0xDC00 && v <= 0xDFFF;
}

std::u16string INT_CombineSurrogateHex(std::u16string_view high, std::u16string_view low) {
  std::int32_t h = Hex4(high), l = Hex4(low);
  if (h < 0xD800 || h > 0xDBFF || l < 0xDC00 || l > 0xDFFF) return {};
  return {static_cast<char16_t>(h), static_cast<char16_t>(l)};
}

std::int32_t INT_CharCodeSum(std::u16string_view text) {
  std::uint32_t sum = 0;  // wraps as the 32-bit sum does
  for (char16_t c : text) sum += c;
  return static_cast<std::int32_t>(sum);
}

std::u16string INT_JsonBackslash() { return u"\\"; }
std::u16string INT_JsonEscapedQuote() { return u"\\\""; }

std::u16string W_JSON_UnicodeToString(std::uint32_t cp) {
  if (cp > 0x10FFFF) return {};
  if (cp <= 0xFFFF) return std::u16string(1, static_cast<char16_t>(cp));
  cp -= 0x10000;
  return {static_cast<char16_t>(0xD800 + cp / 0x400), static_cast<char16_t>(0xDC00 + cp % 0x400)};
}

std::u16string W_JSON_StringToWString(std::string_view bytes) {
  if (bytes.size() % 2 != 0) {
    JsonFail("W_JSON_StringToWString", "Input STRING has odd byte length, invalid for raw UTF-16LE copy.", kJsonErrArg);
    return {};
  }
  return INT_ByteStringToWstr(bytes);
}
