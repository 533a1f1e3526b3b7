// Line-end counts and the readable views of texts that the request trace and
// the tools show: visible line ends, a shortened preview and a hex dump.
#include "server/util/utl_text_view.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "platform/cpu.h"

namespace {

// Bytes and 64-bit words as a processor's vectors of 16 and of 32 bytes.
typedef unsigned char Bytes16 __attribute__((vector_size(16)));
typedef std::uint64_t Words16 __attribute__((vector_size(16)));
typedef unsigned char Bytes32 __attribute__((vector_size(32)));
typedef std::uint64_t Words32 __attribute__((vector_size(32)));

// The LF bytes of the whole steps of one vector in [b, e) and, with kCr,
// whether a CR byte is among them (or'ed into `cr`): a byte counter for
// each place of the vector, summed every 255 steps before one could
// overflow; b moves past the steps taken.
template <class Bytes, class Words, bool kCr>
[[gnu::always_inline]] inline std::size_t CountLfSteps(const char*& from, const char* e, bool& cr) {
  constexpr std::size_t kWidth = sizeof(Bytes);
  const char* b = from;
  std::size_t n = 0;
  Bytes crs{};
  while (static_cast<std::size_t>(e - b) >= kWidth) {
    const std::size_t steps = std::min<std::size_t>(static_cast<std::size_t>(e - b) / kWidth, 255);
    Bytes counts{};
    for (std::size_t s = 0; s < steps; ++s, b += kWidth) {
      Bytes v;
      std::memcpy(&v, b, kWidth);
      counts -= reinterpret_cast<Bytes>(v == '\n');
      if (kCr) crs |= reinterpret_cast<Bytes>(v == '\r');
    }
    // Within each word: byte pairs, then its four 16-bit sums.
    Words w = reinterpret_cast<Words>(counts);
    w = (w & 0x00FF00FF00FF00FFull) + ((w >> 8) & 0x00FF00FF00FF00FFull);
    w = (w * 0x0001000100010001ull) >> 48;
    for (std::size_t k = 0; k < kWidth / 8; ++k) n += w[k];
  }
  const Words any_cr = reinterpret_cast<Words>(crs);
  for (std::size_t k = 0; k < kWidth / 8; ++k) cr = cr || any_cr[k] != 0;
  from = b;
  return n;
}

#if defined(__x86_64__)
template <bool kCr>
__attribute__((target("avx2"))) std::size_t CountLf32(const char*& b, const char* e, bool& cr) {
  return CountLfSteps<Bytes32, Words32, kCr>(b, e, cr);
}
#endif

// Thirty-two bytes a step on a processor with AVX2, else sixteen; the rest
// one at a time.
template <bool kCr>
std::size_t CountLf(std::string_view text, bool& cr) {
  const char* b = text.data();
  const char* const e = b + text.size();
  std::size_t n = 0;
#if defined(__x86_64__)
  if (PLT_CpuHasAvx2()) n += CountLf32<kCr>(b, e, cr);
#endif
  n += CountLfSteps<Bytes16, Words16, kCr>(b, e, cr);
  for (; b < e; ++b) {
    n += *b == '\n' ? 1 : 0;
    if (kCr) cr = cr || *b == '\r';
  }
  return n;
}

}  // namespace

void UTL_CountLineEndings(std::u16string_view text, std::int32_t& crlf, std::int32_t& cr, std::int32_t& lf) {
  crlf = cr = lf = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == u'\r') {
      if (i + 1 < text.size() && text[i + 1] == u'\n') {
        ++crlf;
        ++i;
      } else {
        ++cr;
      }
    } else if (text[i] == u'\n') {
      ++lf;
    }
  }
}

std::size_t UTL_CountLineFeeds(std::string_view text, bool* holds_cr) {
  bool cr = false;
  if (!holds_cr) return CountLf<false>(text, cr);
  const std::size_t n = CountLf<true>(text, cr);
  *holds_cr = cr;
  return n;
}

std::int32_t UTL_CountTextLines(std::u16string_view text) {
  if (text.empty()) return 0;
  std::int32_t crlf, cr, lf;
  UTL_CountLineEndings(text, crlf, cr, lf);
  return 1 + crlf + cr + lf;
}

void UTL_ShowLineEnds(std::string& text) {
  if (text.empty()) return;
  std::string out;
  out.reserve(text.size() + 16);
  for (std::size_t i = 0; i < text.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
      out += "<CRLF>";
      ++i;
    } else if (c == '\r') {
      out += "<CR>";
    } else if (c == '\n') {
      out += "<LF>";
    } else if ((c < 32 && c != '\t') || c == 127) {
      out += '.';
    } else {
      out += static_cast<char>(c);
    }
  }
  text.swap(out);
}

std::string UTL_PreviewText(std::string_view text, std::int32_t head, std::int32_t tail) {
  const std::int64_t h = head < 0 ? 0 : head, t = tail < 0 ? 0 : tail;
  const std::int64_t len = static_cast<std::int64_t>(text.size());
  if (h + t + 40 >= len) {
    std::string whole(text);
    UTL_ShowLineEnds(whole);
    return whole;
  }
  // Here h < len, so both parts lie inside the text.
  const std::int64_t tail_len = std::min(t, len - h);
  std::string head_part(text.substr(0, static_cast<std::size_t>(h)));
  std::string tail_part(text.substr(static_cast<std::size_t>(len - tail_len)));
  UTL_ShowLineEnds(head_part);
  UTL_ShowLineEnds(tail_part);
  const std::int64_t omitted = std::max<std::int64_t>(0, len - h - tail_len);
  return head_part + "...<omitted " + std::to_string(omitted) + " of " + std::to_string(len) + ">..." + tail_part;
}

std::string UTL_HexDump(std::string_view bytes, std::string_view title, std::int32_t limit) {
  if (bytes.empty()) return "  (HexDump: String is empty)";
  std::size_t shown = bytes.size();
  if (limit > 0 && static_cast<std::size_t>(limit) < shown) shown = static_cast<std::size_t>(limit);
  std::string out;
  if (!title.empty()) out.append(title);
  char cell[32];
  for (std::size_t off = 0; off < shown; off += 16) {
    if (!out.empty()) out += "\r\n";
    std::snprintf(cell, sizeof cell, "%08zX  ", off);
    out += cell;
    std::string chars;
    for (std::size_t i = 0; i < 16; ++i) {
      if (off + i < shown) {
        unsigned char c = static_cast<unsigned char>(bytes[off + i]);
        std::snprintf(cell, sizeof cell, "%02X ", c);
        out += cell;
        chars += c >= 32 && c <= 126 ? static_cast<char>(c) : '.';
      } else {
        out += "   ";
        chars += ' ';
      }
      if (i == 7) out += ' ';
    }
    out += " |" + chars + "|";
  }
  if (shown < bytes.size())
    out += "\r\n  (... dumped " + std::to_string(shown) + " of " + std::to_string(bytes.size()) + " bytes ...)";
  return out;
}
