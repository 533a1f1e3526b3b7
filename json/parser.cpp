// The JSON parser: one value by recursive descent into a new document of the
// node store. Strict where JSON is strict; lenient in the system's fixed
// points (literals after their first letter ignore case, raw control
// characters inside strings). Nesting deeper than kJsonMaxDepth is a syntax
// error, so network input cannot exhaust the stack.
#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <string_view>
#include <type_traits>

#include "foundation/http_state.h"
#include "json/blanks_internal.h"
#include "json/encoding.h"
#include "json/errors_internal.h"
#include "json/json_internal.h"
#include "json/store_internal.h"
#include "platform/codepage.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

constexpr char16_t kDq = u'"';

bool IsSpace(char16_t c) { return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r'; }

char16_t Lower(char16_t c) { return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c + 32) : c; }

// The parser reads UTF-16 text, or UTF-8 bytes straight from the wire. Every
// character that steers it is ASCII, which both forms hold as one unit of
// the same value, so one parser serves both; only string contents are
// converted, and a position or a character a message shows is worked out
// (on the UTF-8 side) when the message is written, in UTF-16 units as the
// text the system converts would give them.
inline char16_t U(char16_t c) { return c; }
inline char16_t U(char c) { return static_cast<unsigned char>(c); }

#if defined(__SSE2__)
// The ASCII bytes of `raw` as UTF-16 units at d (room for raw.size()): a
// text of four bytes or more goes in blocks, the last one overlapping the
// one before it.
void WidenAscii(std::string_view raw, char16_t* d) {
  const char* s = raw.data();
  const std::size_t n = raw.size();
  const __m128i zero = _mm_setzero_si128();
  if (n >= 8) {
    std::size_t k = 0;
    for (; k + 16 <= n; k += 16) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + k));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(d + k), _mm_unpacklo_epi8(v, zero));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(d + k + 8), _mm_unpackhi_epi8(v, zero));
    }
    if (k + 8 <= n) {
      const __m128i v = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(s + k));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(d + k), _mm_unpacklo_epi8(v, zero));
      k += 8;
    }
    if (k < n) {
      const __m128i v = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(s + n - 8));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(d + n - 8), _mm_unpacklo_epi8(v, zero));
    }
    return;
  }
  if (n >= 4) {
    std::uint32_t first, last;
    std::memcpy(&first, s, 4);
    std::memcpy(&last, s + n - 4, 4);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(d + n - 4),
                     _mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(last)), zero));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(d), _mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(first)), zero));
    return;
  }
  if (n > 0) {  // one to three bytes: the first, the middle and the last
    d[0] = static_cast<unsigned char>(s[0]);
    d[n / 2] = static_cast<unsigned char>(s[n / 2]);
    d[n - 1] = static_cast<unsigned char>(s[n - 1]);
  }
}
#else
void WidenAscii(std::string_view raw, char16_t* d) {
  for (std::size_t k = 0; k < raw.size(); ++k) d[k] = static_cast<unsigned char>(raw[k]);
}
#endif

// The children read so far of every container open, innermost last; a
// container takes its own when it closes. Every entry is a node read from
// the text, so a stack never needs more entries than the text has units:
// that bounds its growth.
template <class T>
class PendingStack {
 public:
  explicit PendingStack(std::size_t bound) : bound_(bound) {}
  ~PendingStack() { std::free(data_); }
  PendingStack(const PendingStack&) = delete;
  PendingStack& operator=(const PendingStack&) = delete;

  // False when memory runs out.
  bool Push(const T& v) {
    if (size_ == room_ && !Grow()) [[unlikely]]
      return false;
    data_[size_++] = v;
    return true;
  }
  T* At(std::size_t k) { return data_ + k; }
  std::size_t Size() const { return size_; }
  void Cut(std::size_t size) { size_ = size; }

 private:
  // The first room is small enough for the allocator's per-thread cache:
  // most documents are requests of a few members, and a larger first block
  // would go to the one shared heap, whose lock many client threads meet.
  [[gnu::noinline]] bool Grow() {
    const std::size_t room = std::min(room_ == 0 ? std::size_t{16} : 2 * room_, bound_);
    if (room <= room_) return false;
    T* grown = static_cast<T*>(std::realloc(data_, room * sizeof(T)));
    if (!grown) return false;
    if (room * sizeof(T) >= (std::size_t{256} << 10)) PLT_HeapAdviseGrowth();
    data_ = grown;
    room_ = room;
    return true;
  }

  T* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t room_ = 0;
  std::size_t bound_;
};

// The string contents `raw` (escapes kept) as UTF-16 in `out`.
void Widen(std::u16string_view raw, std::u16string& out) { out.assign(raw); }
void Widen(std::string_view raw, std::u16string& out) {
  out.clear();
  PLT_Utf8AppendUtf16(raw, out);
}

template <class CharT>
class Parser {
  using View = std::basic_string_view<CharT>;

 public:
  Parser(const CharT* text, std::size_t length) : s_(text), n_(length), elements_(length), members_(length) {}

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
  std::int64_t Pos() const { return Pos(pos_); }
  std::int64_t Pos(std::size_t at) const {
    if constexpr (std::is_same_v<CharT, char16_t>) {
      return static_cast<std::int64_t>(at) + 1;
    } else {
      return static_cast<std::int64_t>(PLT_Utf8Utf16Length(View(s_, at))) + 1;
    }
  }

  // The UTF-16 unit at `at`, for messages (the first of a pair).
  char16_t UnitAt(std::size_t at) const {
    if constexpr (std::is_same_v<CharT, char16_t>) {
      return s_[at];
    } else {
      if (U(s_[at]) < 0x80) return U(s_[at]);
      return PLT_Utf8ToUtf16(View(s_ + at, std::min<std::size_t>(4, n_ - at)))[0];
    }
  }

  // Raw string contents as UTF-16, for messages.
  std::u16string Shown(View raw) const {
    std::u16string wide;
    Widen(raw, wide);
    return wide;
  }

  // The contents of a raw string as UTF-16, unescaped, written straight into
  // a fresh node's text (empty); false when memory runs out. Plain ASCII is
  // only widened.
  bool Decode(View raw, bool ascii, bool escaped, JsonText& out) {
    if constexpr (sizeof(CharT) == 2) {
      std::size_t n = raw.size();
      char16_t* d = out.PrepareEmpty(n);
      if (!d) return false;
      std::memcpy(d, raw.data(), n * sizeof(char16_t));
      if (escaped) {
        n = INT_JsonUnescapeInPlace(d, n);
        out.Shrink(n);
      }
      return true;
    } else {
      if (!ascii || escaped) return DecodeUtf8(raw, out);
      char16_t* d = out.PrepareEmpty(raw.size());
      if (!d) return false;
      WidenAscii(raw, d);
      return true;
    }
  }

  // UTF-8 contents with escapes or non-ASCII characters: decoded and
  // unescaped in one pass, a short text on the stack, a long one in the
  // parser's scratch text, then copied into the node at the size it came to.
  [[gnu::noinline]] bool DecodeUtf8(View raw, JsonText& out) {
    if (raw.size() <= JsonText::kInline) {
      // In place in the text at once; read no further than the string, so
      // that nothing is written past its room.
      char16_t* d = out.PrepareEmpty(raw.size());
      out.Shrink(JsonDecodeUnescaped(raw, raw.size(), d));
      return true;
    }
    const std::size_t readable = static_cast<std::size_t>(s_ + n_ - raw.data());
    char16_t short_units[kShortText + kJsonDecodeSlack];
    char16_t* units = short_units;
    if (raw.size() > kShortText) {
      try {
        if (scratch_.size() < raw.size() + kJsonDecodeSlack) scratch_.resize(raw.size() + kJsonDecodeSlack);
      } catch (const std::bad_alloc&) {
        return false;
      }
      units = scratch_.data();
    }
    const std::size_t n = JsonDecodeUnescaped(raw, readable, units);
    char16_t* d = out.PrepareEmpty(n);
    if (!d) return false;
    std::memcpy(d, units, n * sizeof(char16_t));
    return true;
  }
  static constexpr std::size_t kShortText = 256;

  // Most texts on the wire are compact: the unit looked at first is mostly
  // no blank, which one compare tells.
  void SkipWhitespace() {
    while (pos_ < n_) {
      const char16_t c = U(s_[pos_]);
      if (c > u' ' || !IsSpace(c)) return;
      ++pos_;
    }
  }

  bool CheckForValidStart() {
    SkipWhitespace();
    if (pos_ >= n_) {
      JsonFail("W_JSON_CheckForValidStart", "Unexpected EOF after skipping whitespace.", kJsonErrSyntax);
      return false;
    }
    char16_t c = U(s_[pos_]);
    bool ok = c == u'{' || c == u'[' || c == kDq || c == u't' || c == u'f' || c == u'n' || c == u'-' ||
              (c >= u'0' && c <= u'9');
    if (!ok) {
      JsonFail("W_JSON_CheckForValidStart",
               JsonMsg() << "Invalid JSON start character '" << UnitAt(pos_) << "' found at position " << Sp(Pos()),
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
    return ParseValueHere(parent);
  }

  // A value that starts at the current unit (no blank, not the end).
  std::int32_t ParseValueHere(std::int32_t parent) {
    char16_t c = U(s_[pos_]);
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
                 JsonMsg() << "Unexpected character '" << UnitAt(pos_) << "' found when expecting start of value at position "
                           << Sp(Pos()),
                 kJsonErrSyntax);
        return 0;
    }
  }

  std::int32_t Fail(std::int32_t node) {
    W_JSON_Node_Free(node);
    return 0;
  }

  // A container that fails takes the children read so far with it.
  std::int32_t FailArray(std::int32_t node, std::size_t base) {
    for (std::size_t k = base; k < elements_.Size(); ++k) JsonReleaseSubtree(*elements_.At(k));
    elements_.Cut(base);
    return Fail(node);
  }
  std::int32_t FailObject(std::int32_t node, std::size_t base) {
    for (std::size_t k = base; k < members_.Size(); ++k) JsonReleaseSubtree(members_.At(k)->id);
    members_.Cut(base);
    return Fail(node);
  }

  // The container closes: it takes the children read for it in one run.
  std::int32_t CloseArray(std::int32_t node, std::size_t base) {
    if (!JsonAdoptElements(JsonSlot(node), elements_.At(base), elements_.Size() - base)) {
      JsonFail("INT_AddChildToArray", JsonMsg() << "Failed to create new list for array node " << Sp(node),
               kJsonErrMemory);
      return FailArray(node, base);
    }
    elements_.Cut(base);
    return node;
  }
  std::int32_t CloseObject(std::int32_t node, std::size_t base) {
    if (!JsonAdoptMembers(JsonSlot(node), members_.At(base), members_.Size() - base)) {
      const std::int32_t first = members_.At(base)->id;
      JsonFail("JSON_ObjTree_AddOrUpdate",
               JsonMsg() << "WsLnTreSet failed for key '" << JsonSlot(first).key.view() << "', NodeID " << first
                         << ". Tree Lib Error: " << kJsonErrMemory,
               kJsonErrTree);
      return FailObject(node, base);
    }
    members_.Cut(base);
    return node;
  }

  // ParseValue has seen the opening brace or bracket, and the quotation mark
  // of a string, before it calls the routine that reads on from there.
  std::int32_t ParseObject(std::int32_t parent) {
    const std::size_t start = pos_;
    ++pos_;
    std::int32_t object = JsonCreateNode(kJsonObject, parent);
    if (!object) return 0;
    const std::size_t base = members_.Size();
    // A key or the closing brace first; after a member a comma or the brace;
    // after a comma a key.
    if (!InObject(start)) return FailObject(object, base);
    char16_t c = U(s_[pos_]);
    if (c == u'}') {
      ++pos_;
      return CloseObject(object, base);
    }
    for (;;) {
      if (c == u',') {
        JsonFail("INT_JSON_HandleObjectComma", JsonMsg() << "Unexpected comma ',' found near position " << Sp(Pos()),
                 kJsonErrSyntax);
        return FailObject(object, base);
      }
      if (!ParseObjectPair(object) || !InObject(start)) return FailObject(object, base);
      c = U(s_[pos_]);
      if (c == u'}') {
        ++pos_;
        return CloseObject(object, base);
      }
      if (c != u',') {
        JsonFail("W_JSON_ParseObject",
                 JsonMsg() << "Unexpected token '" << UnitAt(pos_) << "' found inside object near position " << Sp(Pos()),
                 kJsonErrSyntax);
        return FailObject(object, base);
      }
      ++pos_;
      if (!InObject(start)) return FailObject(object, base);
      c = U(s_[pos_]);
      if (c == u'}') {
        JsonFail("INT_JSON_HandleObjectEnd",
                 JsonMsg() << "Invalid syntax: Unexpected '}' found near position " << Sp(Pos())
                           << " (likely after a comma).",
                 kJsonErrSyntax);
        return FailObject(object, base);
      }
    }
  }

  // Skips blanks inside the Object or Array that opened at `start`; false
  // at the text's end.
  bool Inside(std::size_t start, bool object) {
    SkipWhitespace();
    if (pos_ < n_) [[likely]]
      return true;
    JsonFail(object ? std::string_view("W_JSON_ParseObject") : kArrayR,
             JsonMsg() << "Unterminated " << (object ? "object" : "array") << " literal starting near position "
                       << Sp(Pos(start)),
             kJsonErrSyntax);
    return false;
  }
  bool InObject(std::size_t start) {
    if (pos_ < n_ && U(s_[pos_]) > u' ') [[likely]]
      return true;
    return Inside(start, true);
  }
  bool InArray(std::size_t start) {
    if (pos_ < n_ && U(s_[pos_]) > u' ') [[likely]]
      return true;
    return Inside(start, false);
  }

  // JsonText::Prefix of the key whose units are `raw` as they stand.
  std::uint64_t PlainPrefix(View raw) const {
    if constexpr (sizeof(CharT) == 1) {
      // Four bytes at once where the text has them (the key's value and
      // more follow it), each widened to a unit in its place.
      if (static_cast<std::size_t>(s_ + n_ - raw.data()) >= 4) [[likely]] {
        std::uint32_t w;
        std::memcpy(&w, raw.data(), 4);
        if (raw.size() < 4) w &= (std::uint32_t{1} << (8 * raw.size())) - 1;
        std::uint64_t v = __builtin_bswap32(w);  // the first byte on top
        v = (v | (v << 16)) & 0x0000FFFF0000FFFFull;
        return (v | (v << 8)) & 0x00FF00FF00FF00FFull;
      }
    }
    std::uint64_t prefix = 0;
    const std::size_t n = std::min<std::size_t>(raw.size(), 4);
    for (std::size_t k = 0; k < n; ++k) prefix |= std::uint64_t{U(raw[k])} << (48 - 16 * k);
    return prefix;
  }

  // The colon after a key and the blanks around it, up to the value.
  bool ColonAfterKey(View raw) {
    static constexpr std::string_view kR = "INT_JSON_ParseObjectPair";
    SkipWhitespace();
    if (pos_ >= n_) {
      JsonFail(kR, JsonMsg() << "Unexpected EOF after key " << kDq << Shown(raw) << kDq << " (expected ':').",
               kJsonErrSyntax);
      return false;
    }
    if (U(s_[pos_]) != u':') {
      JsonFail(kR, JsonMsg() << "Missing colon ':' after key " << kDq << Shown(raw) << kDq << " near position " << Sp(Pos()),
               kJsonErrSyntax);
      return false;
    }
    ++pos_;
    SkipWhitespace();
    if (pos_ >= n_) {
      JsonFail(kR, JsonMsg() << "Unexpected EOF after colon for key " << kDq << Shown(raw) << kDq << " (expected value).",
               kJsonErrSyntax);
      return false;
    }
    return true;
  }

  bool ParseObjectPair(std::int32_t object) {
    static constexpr std::string_view kR = "INT_JSON_ParseObjectPair";
    if (U(s_[pos_]) != kDq) {
      JsonFail(kR, JsonMsg() << "Expected double quote '" << kDq << "' for object key near position " << Sp(Pos()),
               kJsonErrSyntax);
      return false;
    }
    View raw;
    if (!ParseStringRaw(raw)) {
      std::string inner = JsonLastErrorAnsi();
      JsonFail("W_JSON_ParseKey", JsonMsg() << "Failed to parse object key: " << inner, W_JSON_GetLastError());
      return false;
    }
    const bool key_escaped = raw_escaped_, key_ascii = raw_ascii_;
    // Mostly the colon and then the value follow at once.
    if (pos_ + 1 < n_ && U(s_[pos_]) == u':' && U(s_[pos_ + 1]) > u' ') [[likely]] {
      ++pos_;
    } else if (!ColonAfterKey(raw)) {
      return false;
    }
    std::int32_t value = ParseValueHere(object);
    if (!value) return false;
    // Keys are unescaped like string values, so that a key written back by the
    // serializer (which escapes it) reads the same when parsed again. The key
    // goes straight into the member's slot.
    JsonText& key = JsonSlot(value).key;
    if (!Decode(raw, key_ascii, key_escaped, key)) {
      JsonFail(kR, "Node creation failed for object key.", kJsonErrMemory);
      W_JSON_Node_Free(value);
      return false;
    }
    // A key that reads as its raw units (most) has their prefix and blanks;
    // the rest are looked at once decoded (reading the units just written
    // back at once would wait for them).
    std::uint64_t prefix;
    const bool plain = !key_escaped && (sizeof(CharT) == 2 || key_ascii);
    if (plain && !raw.empty() && U(raw.front()) != u' ' && U(raw.back()) != u' ') [[likely]] {
      prefix = PlainPrefix(raw);
    } else {
      const std::u16string_view k = key.view();
      if (k.empty() || k.front() == u' ' || k.back() == u' ') {
        std::u16string_view trimmed = JsonTrimBlanks(k);
        if (trimmed.empty()) {
          JsonFail("INT_AddChildToObject", JsonMsg() << "Missing key for Object parent " << Sp(object) << ".",
                   kJsonErrArg);
          W_JSON_Node_Free(value);
          return false;
        }
        key.assign(trimmed);
      }
      prefix = key.Prefix();
    }
    if (!members_.Push(JsonParsedMember{prefix, value})) {
      JsonFail("JSON_ObjTree_AddOrUpdate",
               JsonMsg() << "WsLnTreSet failed for key '" << key.view() << "', NodeID " << value
                         << ". Tree Lib Error: " << kJsonErrMemory,
               kJsonErrTree);
      W_JSON_Node_Free(value);
      return false;
    }
    return true;
  }

  static constexpr std::string_view kArrayR = "W_JSON_ParseArray";

  std::int32_t ParseArray(std::int32_t parent) {
    const std::size_t start = pos_;
    ++pos_;
    std::int32_t array = JsonCreateNode(kJsonArray, parent);
    if (!array) return 0;
    const std::size_t base = elements_.Size();
    // A value or the closing bracket first; after a value a comma or the
    // bracket; after a comma a value.
    if (!InArray(start)) return FailArray(array, base);
    char16_t c = U(s_[pos_]);
    if (c == u']') {
      ++pos_;
      return CloseArray(array, base);
    }
    for (;;) {
      if (c == u',') {
        JsonFail(kArrayR, JsonMsg() << "Unexpected comma ',' found when value was expected near position " << Sp(Pos()),
                 kJsonErrSyntax);
        return FailArray(array, base);
      }
      std::int32_t value = ParseValueHere(array);
      if (!value) return FailArray(array, base);
      if (!elements_.Push(value)) {
        JsonFail(kArrayR, JsonMsg() << "Failed to create new list for array node " << Sp(array), kJsonErrMemory);
        W_JSON_Node_Free(value);
        return FailArray(array, base);
      }
      if (!InArray(start)) return FailArray(array, base);
      c = U(s_[pos_]);
      if (c == u']') {
        ++pos_;
        return CloseArray(array, base);
      }
      if (c != u',') {
        JsonFail(kArrayR,
                 JsonMsg() << "Unexpected token '" << UnitAt(pos_) << "' found inside array near position " << Sp(Pos())
                           << ". Expected comma or ']'.",
                 kJsonErrSyntax);
        return FailArray(array, base);
      }
      ++pos_;
      if (!InArray(start)) return FailArray(array, base);
      c = U(s_[pos_]);
      if (c == u']') {
        JsonFail(kArrayR, JsonMsg() << "Unexpected ']' found after comma near position " << Sp(Pos()) << ". Value expected.",
                 kJsonErrSyntax);
        return FailArray(array, base);
      }
    }
  }

  // The characters between two double quotes, escapes kept; the current
  // character is the opening one.
  [[gnu::always_inline]] bool ParseStringRaw(View& raw) {
    const std::size_t q = pos_;
    std::size_t i = q + 1;
    unsigned high = 0;  // not 0 when a unit above 127 was seen
    bool escaped = false, closed = false;
#if defined(__SSE2__)
    if constexpr (sizeof(CharT) == 1) {
      // Sixteen bytes at a time while they lie within the text (most
      // strings end in their first block), every backslash of a block and
      // the byte it escapes passed over without loading the block again.
      unsigned skip = 0;  // 1: the block opens with a byte escaped at the end of the one before
      while (i + 16 <= n_) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s_ + i));
        const unsigned quotes = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8('"'))));
        const unsigned top = static_cast<unsigned>(_mm_movemask_epi8(v));
        unsigned hits = (quotes | static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8('\\'))))) &
                        ~skip;
        skip = 0;
        while (hits != 0) {
          const unsigned first = hits & (0u - hits);
          if (first & quotes) {
            high |= top & (first - 1);
            i += static_cast<std::size_t>(std::countr_zero(first));
            closed = true;
            break;
          }
          escaped = true;
          hits &= ~((first << 2) - 1);  // the backslash and the byte after it
          skip = first >> 15;
        }
        if (closed) break;
        high |= top;
        i += 16;
      }
      if (skip) {
        if (i < n_) high |= U(s_[i]) & 0xFF80u;
        ++i;
      }
    }
#endif
    // One unit at a time: UTF-16 texts and the last bytes of a UTF-8 one.
    while (!closed && i < n_) {
      const CharT c = s_[i];
      if (c == CharT('"')) {
        closed = true;
      } else if (c == CharT('\\')) {
        escaped = true;
        if (i + 1 < n_) high |= U(s_[i + 1]) & 0xFF80u;  // the escaped unit counts too
        i += 2;
      } else {
        high |= U(c) & 0xFF80u;
        ++i;
      }
    }
    raw_escaped_ = escaped;
    raw_ascii_ = high == 0;
    if (!closed) [[unlikely]] return Unterminated(q);
    raw = View(s_ + q + 1, i - q - 1);
    pos_ = i + 1;
    return true;
  }

  [[gnu::cold, gnu::noinline]] bool Unterminated(std::size_t q) {
    JsonFail("W_JSON_ParseStringRaw", JsonMsg() << "Unterminated string literal starting near position " << Sp(Pos(q)),
             kJsonErrSyntax);
    return false;
  }

  std::int32_t ParseText(std::int32_t parent) {
    if constexpr (sizeof(CharT) == 1) {
      // A short string is read and decoded in one pass; a long one, or one
      // the text ends inside of, the way a key is.
      const std::size_t from = pos_ + 1;
      const std::size_t readable = n_ - std::min(from, n_);
      char16_t units[kShortText + kJsonDecodeSlack];
      std::size_t end;
      const std::size_t n =
          JsonDecodeStringUtf8(s_ + from, std::min(readable, kShortText), readable, units, end);
      if (end != std::string_view::npos) {
        pos_ = from + end + 1;
        std::int32_t node = Created(JsonCreateNode(kJsonString, parent), "W_JSON_ParseText",
                                    "Node creation failed for string value.");
        if (!node) return 0;
        char16_t* d = JsonSlot(node).value.PrepareEmpty(n);
        if (!d) {
          JsonFail("W_JSON_ParseText", "Node creation failed for string value.", kJsonErrMemory);
          return Fail(node);
        }
        std::memcpy(d, units, n * sizeof(char16_t));
        return node;
      }
    }
    View raw;
    if (!ParseStringRaw(raw)) {
      std::string inner = JsonLastErrorAnsi();
      JsonFail("W_JSON_ParseText", JsonMsg() << "Failed during raw string parsing: " << inner, W_JSON_GetLastError());
      return 0;
    }
    std::int32_t node = Created(JsonCreateNode(kJsonString, parent), "W_JSON_ParseText",
                                "Node creation failed for string value.");
    if (node && !Decode(raw, raw_ascii_, raw_escaped_, JsonSlot(node).value)) {
      JsonFail("W_JSON_ParseText", "Node creation failed for string value.", kJsonErrMemory);
      return Fail(node);
    }
    return node;
  }

  std::int32_t Created(std::int32_t node, std::string_view routine, std::string_view message) {
    if (!node && W_JSON_GetLastError() == 0) JsonFail(routine, message, kJsonErrMemory);
    return node;
  }

  std::int32_t ParseNumber(std::int32_t parent) {
    static constexpr std::string_view kR = "W_JSON_ParseNumber";
    const std::size_t s = pos_;
    const std::size_t length = JsonScanNumber(View(s_ + s, n_ - s));
    const bool ok = length > 0;
    if (!ok) {
      if (W_JSON_GetLastError() == 0) {
        JsonFail(kR, JsonMsg() << "Invalid JSON number format near position " << Sp(Pos(s)),
                 kJsonErrSyntax);
      }
      return 0;
    }
    pos_ = s + length;
    std::int32_t node = Created(JsonCreateNode(kJsonNumber, parent), kR, "Node creation failed for number.");
    if (node && !Decode(View(s_ + s, length), true, false, JsonSlot(node).value)) {
      JsonFail(kR, "Node creation failed for number.", kJsonErrMemory);
      return Fail(node);
    }
    return node;
  }

  bool Matches(std::u16string_view word) const {
    if (n_ - pos_ < word.size()) return false;
    for (std::size_t k = 0; k < word.size(); ++k)
      if (Lower(U(s_[pos_ + k])) != word[k]) return false;
    return true;
  }

  std::int32_t ParseBoolean(std::int32_t parent) {
    static constexpr std::string_view kR = "W_JSON_ParseBoolean";
    std::u16string_view value;
    if (Matches(u"true")) {
      value = u"true";
    } else if (Matches(u"false")) {
      value = u"false";
    } else {
      JsonFail(kR, JsonMsg() << "Expected 'true' or 'false' literal near position " << Sp(Pos()), kJsonErrSyntax);
      return 0;
    }
    pos_ += value.size();
    return Created(JsonCreateNode(kJsonBoolean, parent, value), kR, "Node creation failed for boolean value.");
  }

  std::int32_t ParseNull(std::int32_t parent) {
    static constexpr std::string_view kR = "W_JSON_ParseNull";
    if (!Matches(u"null")) {
      JsonFail(kR, JsonMsg() << "Expected 'null' literal near position " << Sp(Pos()), kJsonErrSyntax);
      return 0;
    }
    pos_ += 4;
    return Created(JsonCreateNode(kJsonNull, parent), kR, "Node creation failed for null value.");
  }

  const CharT* s_;
  std::size_t n_;
  std::u16string scratch_;  // long texts on their way into a node
  PendingStack<std::int32_t> elements_;      // of the Arrays open
  PendingStack<JsonParsedMember> members_;  // of the Objects open
  bool raw_escaped_ = false;  // the last raw string held a backslash
  bool raw_ascii_ = false;    // ... and only ASCII
  std::size_t pos_ = 0;
  std::int32_t depth_ = 0;
};

// Where a character stands while the text is cleaned: a no-break space
// outside strings becomes a blank.
struct CleanState {
  bool in_string = false;
  bool escaped = false;

  char16_t Clean(char16_t c) {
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
      return u' ';
    }
    return c;
  }
};

// Whether a NUL or a no-break space stands in the text, eight units a step.
bool HoldsNulOrNoBreakSpace(std::u16string_view text) {
  const char16_t* p = text.data();
  const std::size_t n = text.size();
  std::size_t i = 0;
#if defined(__SSE2__)
  const __m128i nul = _mm_setzero_si128();
  const __m128i nbsp = _mm_set1_epi16(0x00A0);
  for (; i + 8 <= n; i += 8) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
    if (_mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi16(v, nul), _mm_cmpeq_epi16(v, nbsp))) != 0) return true;
  }
#endif
  for (; i < n; ++i)
    if (p[i] == 0 || p[i] == 0x00A0) return true;
  return false;
}

// Cleans the text: NULs removed, no-break spaces outside strings made blanks,
// one leading byte-order mark dropped, blanks trimmed. The text is copied only
// when it holds something to remove or replace.
std::u16string_view PrepareJsonText(std::u16string_view text, std::u16string& storage) {
  bool needs_copy = HoldsNulOrNoBreakSpace(text);
  std::u16string_view t = text;
  if (needs_copy) {
    storage.clear();
    storage.reserve(text.size());
    CleanState state;
    for (char16_t c : text) {
      if (c == 0) continue;
      storage.push_back(state.Clean(c));
    }
    t = storage;
  }
  if (!t.empty() && (t[0] == 0xFEFF || t[0] == 0xFFFE)) t.remove_prefix(1);
  return JsonTrimBlanks(t);
}

// Whether a NUL or a no-break space (C2 A0) stands in the UTF-8 text, in
// one pass over it.
bool HoldsNulOrNoBreakSpace(std::string_view text) {
  const char* p = text.data();
  const std::size_t n = text.size();
  std::size_t i = 0;
  // A hit is a NUL, or a C2 that a no-break space may start.
  auto found = [&](std::size_t k) { return p[k] == 0 || (k + 1 < n && p[k + 1] == '\xA0'); };
#if defined(__SSE2__)
  const __m128i nul = _mm_setzero_si128();
  const __m128i lead = _mm_set1_epi8(static_cast<char>(0xC2));
  for (; i + 16 <= n; i += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
    unsigned hits = static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, nul), _mm_cmpeq_epi8(v, lead))));
    for (; hits != 0; hits &= hits - 1)
      if (found(i + static_cast<std::size_t>(std::countr_zero(hits)))) return true;
  }
#endif
  for (; i < n; ++i)
    if ((p[i] == 0 || p[i] == '\xC2') && found(i)) return true;
  return false;
}

// The same cleaning on UTF-8 bytes, with positions and characters as the
// converted text would have them: where something must go, the text is
// rewritten as its conversion would read (an invalid sequence as U+FFFD), so
// that dropping a NUL joins no bytes into a character the conversion never
// saw.
std::string_view PrepareJsonText(std::string_view text, std::string& storage) {
  bool needs_copy = HoldsNulOrNoBreakSpace(text);
  std::string_view t = text;
  if (needs_copy) {
    storage.clear();
    storage.reserve(text.size());
    CleanState state;
    std::u16string units;
    std::size_t i = 0;
    while (i < text.size()) {
      const std::size_t next = PLT_Utf8NextSequence(text, i);
      units.clear();
      PLT_Utf8AppendUtf16(text.substr(i, next - i), units);
      i = next;
      if (units[0] == 0) continue;
      units[0] = state.Clean(units[0]);
      PLT_Utf16AppendUtf8(units, storage);
    }
    t = storage;
  }
  if (t.starts_with("\xEF\xBB\xBF") || t.starts_with("\xEF\xBF\xBE")) t.remove_prefix(3);
  return JsonTrimBlanks(t);
}

template <class CharT>
std::int32_t ParseEffective(std::basic_string_view<CharT> text) {
  std::basic_string<CharT> storage;
  std::basic_string_view<CharT> t = PrepareJsonText(text, storage);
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

std::int32_t W_JSON_ParseUtf8(std::string_view utf8) {
  JsonGate gate;
  JsonClearError();
  return ParseEffective(utf8);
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
  return ParseEffective(std::u16string_view(body));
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
