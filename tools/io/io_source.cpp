// Tool input sources: choosing the one source a call names and loading it as
// text with LF line ends.
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

#include "foundation/text_ascii.h"
#include "json/encoding.h"
#include "json/json.h"
#include "platform/cpu.h"
#include "server/util/utl_file_errors.h"
#include "server/util/utl_file_format.h"
#include "server/util/utl_file_read.h"
#include "server/util/utl_paths.h"
#include "tools/io/io_internal.h"
#include "tools/io/io_model.h"
#include "tools/io/memory.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__GNUC__) && defined(__x86_64__)
#include <immintrin.h>
#endif

namespace {

using std::u16string;

// Picks a tool's input source from the request and loads it as UTF-16 text with LF line ends,
// recording what was found in a key-value pack. MCP_IO_SelectSource and MCP_IO_LoadSourceByAliases
// accept different parameter names and both insist on exactly one source. Loading goes through
// MCP_IO_ReadSourceTextW and IO_ReadSourceUtf8, which take the direct text, recall a memory key,
// or read and decode a file. A file's encoding is chosen by MCP_IO_DecodeFileBytes, whose UTF-8
// test IO_Utf8ValidLength takes SSE2 or AVX2 steps over ASCII and two-byte characters and judges
// the rest byte by byte. The pack keys written for a file, such as path_abs, file_enc_mode and
// file_line_ending, are the ones the output side reads when writing a result back.
std::u16string W(std::string_view s) { return INT_Utf8ToWstr(s); }
std::string A(std::u16string_view s) { return INT_WstrToUtf8(s); }

// IO_CrToLf rewrites the buffer in place and returns the new length; after_cr starts false because
// the whole text is one piece.
std::string ToLf(std::string text) {
  bool after_cr = false;
  text.resize(IO_CrToLf(text.data(), text.size(), after_cr));
  return text;
}

// Bit 7 of each of eight bytes: a word ANDed with it is zero exactly when all eight bytes are
// ASCII.
constexpr std::uint64_t kHighBits = 0x8080808080808080ull;

// memcpy reads eight bytes at any alignment; the caller must have eight bytes available from p.
std::uint64_t Load8(const char* p) {
  std::uint64_t w;
  std::memcpy(&w, p, 8);
  return w;
}

// How many bytes of `bits` (bit 7 of each byte at most) have it set: the
// multiplication adds them up in the top byte. std::popcount is a library
// call on this target, which costs more than the whole step.
std::size_t HighBitCount(std::uint64_t bits) { return static_cast<std::size_t>(((bits >> 7) * 0x0101010101010101ull) >> 56); }

// UTF-16 code units of a (valid) UTF-8 text: one per lead byte, two for a
// four-byte sequence; eight bytes a step (bit 7 of each byte, set for a
// continuation byte 10xxxxxx and for a four-byte lead 1111xxxx).
std::size_t Utf16Length(std::string_view s) {
  std::size_t n = 0, i = 0;
  for (; i + 8 <= s.size(); i += 8) {
    const std::uint64_t w = Load8(s.data() + i);
    // A continuation byte has bit 7 set and bit 6 clear. w << 1 moves each byte's bit 6 into its
    // bit 7 place, so ~(w << 1) keeps bit 7 only where bit 6 was clear; the bit carried in from
    // the byte below lands in bit 0 and is masked away.
    const std::uint64_t continuation = w & ~(w << 1) & kHighBits;
    // Bits 7, 6, 5 and 4 all set mark a four-byte lead. For U+1F600 (F0 9F 98 80) there are three
    // continuation bytes and one four-byte lead, so 4 - 3 + 1 = 2 units, a surrogate pair; for é
    // (C3 A9) it is 2 - 1 = 1.
    const std::uint64_t four = w & (w << 1) & (w << 2) & (w << 3) & kHighBits;
    n += 8 - HighBitCount(continuation) + HighBitCount(four);
  }
  for (; i < s.size(); ++i) {
    const auto c = static_cast<unsigned char>(s[i]);
    // The tail follows the same rule one byte at a time. Bytes F8..FF would also count as
    // four-byte leads, which is why the text must be valid.
    n += (c & 0xC0) != 0x80 ? (c >= 0xF0 ? 2 : 1) : 0;
  }
  return n;
}

std::int32_t Fail(u16string& code, u16string& message, std::u16string_view c, std::u16string_view m) {
  MCP_IO_SetError(code, message, c, m);
  return 0;
}

std::string Arg(std::string_view name) { return "params.arguments." + std::string(name); }

// The JSON library's loose string reading, backslash sequences decoded when
// `unescape`; false for an array or object.
bool ReadLoose(std::int32_t request, std::string_view name, std::string& out, bool unescape = true) {
  std::int32_t err = 0;
  JSON_ExtractString(request, Arg(name), out, 0, 0, 0, 0, unescape ? 1 : 0, 1, "", err);
  return err == 0;
}

}  // namespace

std::int32_t MCP_IO_HasParam(std::int32_t request, std::string_view path) {
  // Presence only: any node at the path counts, whatever its type.
  return W_JSON_FindNodeByPath(request, W(path)) != 0 ? 1 : 0;
}

std::int32_t MCP_IO_GetStringParam(std::int32_t request, std::string_view path, std::int32_t allow_empty,
                                   std::string& value) {
  // Returns 0 when the path is absent and -1 when the node is not a string. It returns 1 with the
  // value, or 2 with the value cleared when allow_empty is 0 and the string is empty or only
  // blanks. A returned value is not trimmed.
  value.clear();
  const std::int32_t node = W_JSON_FindNodeByPath(request, W(path));
  if (node == 0) return 0;
  if (W_JSON_Node_GetType(node) != kJsonString) return -1;
  value = A(W_JSON_GetStringByNode(node));
  if (allow_empty || !TextTrimBlanks(std::string_view(value)).empty()) return 1;
  value.clear();
  return 2;
}

void MCP_IO_SetError(u16string& code, u16string& message, std::u16string_view new_code,
                     std::u16string_view new_message) {
  code.assign(new_code);
  message.assign(new_message);
}

std::int32_t MCP_IO_SelectSource(std::int32_t request, std::string_view text_name, std::int32_t& kind,
                                 u16string& name, u16string& text, u16string& code, u16string& message) {
  kind = 0;
  name.clear();
  text.clear();
  code.clear();
  message.clear();
  // The direct text's parameter name is the caller's, trimmed, with "text" when it is blank; tw
  // carries it into the messages.
  std::string t(TextTrimBlanks(text_name));
  if (t.empty()) t = "text";
  const u16string tw = W(t);
  // Only presence counts here, so a source parameter that is null or empty still selects its style
  // and is judged later.
  const bool file = MCP_IO_HasParam(request, Arg("file_path")), mem = MCP_IO_HasParam(request, Arg("source_memory_key")),
             direct = MCP_IO_HasParam(request, Arg(t)), stype = MCP_IO_HasParam(request, Arg("source_type")),
             sname = MCP_IO_HasParam(request, Arg("source_name"));
  // The new style (file_path, source_memory_key, direct text) and the legacy pair exclude each
  // other.
  if ((file || mem || direct) && (stype || sname))
    return Fail(code, message, u"INVALID_PARAMETER",
                u"Do not mix 'file_path/source_memory_key/" + tw +
                    u"' with legacy 'source_type/source_name'. Provide exactly one source style.");
  if (!file && !mem && !direct) {
    // The legacy pair needs both values as strings. The type is trimmed and lower-cased, so " File
    // " is accepted as file, and the name is trimmed.
    if (stype && sname) {
      std::string type, sn;
      if (MCP_IO_GetStringParam(request, Arg("source_type"), 1, type) < 0)
        return Fail(code, message, u"INVALID_PARAMETER", u"Parameter 'source_type' must be a string.");
      if (MCP_IO_GetStringParam(request, Arg("source_name"), 1, sn) < 0)
        return Fail(code, message, u"INVALID_PARAMETER", u"Parameter 'source_name' must be a string.");
      type = TextLowerAscii(TextTrimBlanks(std::string_view(type)));
      sn = std::string(TextTrimBlanks(std::string_view(sn)));
      if (type.empty())
        return Fail(code, message, u"INVALID_PARAMETER",
                    u"Parameter 'source_type' must not be empty. Allowed: 'memory' or 'file'.");
      if (sn.empty()) return Fail(code, message, u"INVALID_PARAMETER", u"Parameter 'source_name' must not be empty.");
      if (type != "memory" && type != "file")
        return Fail(code, message, u"INVALID_PARAMETER", u"Unsupported 'source_type'. Allowed: 'memory' or 'file'.");
      kind = type == "memory" ? kIoKindMemory : kIoKindFile;
      name = W(sn);
      return 1;
    }
    if (stype || sname)
      return Fail(code, message, u"MISSING_PARAMETER", u"Legacy source style requires both 'source_type' and 'source_name'.");
    return Fail(code, message, u"MISSING_PARAMETER",
                u"No data source provided. Specify exactly one of: file_path, source_memory_key, " + tw +
                    u" (or legacy source_type/source_name).");
  }
  if (int(file) + int(mem) + int(direct) > 1)
    return Fail(code, message, u"INVALID_PARAMETER",
                u"Multiple data sources provided. Specify exactly one of: file_path, source_memory_key, " + tw + u".");
  // Maps MCP_IO_GetStringParam's results to errors (-1 not a string, 2 blank, 0 absent); on
  // success it sets kind and the trimmed name.
  auto named = [&](std::string_view arg, std::int32_t k) {
    std::string v;
    const std::int32_t r = MCP_IO_GetStringParam(request, Arg(arg), 0, v);
    const u16string a = W(arg);
    if (r == -1) return Fail(code, message, u"INVALID_PARAMETER", u"Parameter '" + a + u"' must be a string.");
    if (r == 2) return Fail(code, message, u"INVALID_PARAMETER", u"Parameter '" + a + u"' must not be empty.");
    if (r == 0) return Fail(code, message, u"MISSING_PARAMETER", u"Parameter '" + a + u"' is missing.");
    kind = k;
    name = W(TextTrimBlanks(std::string_view(v)));
    return 1;
  };
  if (file) return named("file_path", kIoKindFile);
  if (mem) return named("source_memory_key", kIoKindMemory);
  // The text is taken from its node as it is (no UTF-8 copy of it).
  const std::int32_t node = W_JSON_FindNodeByPath(request, W(Arg(t)));
  if (node == 0) return Fail(code, message, u"INTERNAL_ERROR", u"Direct text key presence mismatch.");
  if (W_JSON_Node_GetType(node) != kJsonString)
    return Fail(code, message, u"INVALID_PARAMETER", u"Parameter '" + tw + u"' must be a string.");
  // Unlike the file and memory names, the direct text may be empty and is not trimmed.
  kind = kIoKindText;
  text = W_JSON_GetStringByNode(node);
  INT_WstrMendInPlace(text);
  return 1;
}

std::int32_t MCP_IO_LoadSourceByAliases(std::int32_t request, std::u16string_view fallback, std::int32_t flags,
                                        std::int32_t& kind, u16string& name, u16string& text, std::string& pack,
                                        std::string& bytes, u16string& code, u16string& message) {
  kind = 0;
  name.clear();
  text.clear();
  pack.clear();
  bytes.clear();
  code.clear();
  message.clear();
  // Aliases fall into three groups; within a group at most one may be present, and at most one
  // group may be used.
  static constexpr std::array<std::string_view, 3> kFile = {"file_path", "source_file", "path"};
  static constexpr std::array<std::string_view, 4> kMem = {"source_memory_key", "memory_key", "source_key", "key"};
  static constexpr std::array<std::string_view, 2> kText = {"text", "input"};
  // Counts every present alias of a group and returns the first one in group order, or an empty
  // view when none is present.
  auto first = [&](auto& group, int& count) -> std::string_view {
    std::string_view hit;
    count = 0;
    for (std::string_view n : group)
      if (MCP_IO_HasParam(request, Arg(n))) {
        if (hit.empty()) hit = n;
        ++count;
      }
    return hit;
  };
  int nf = 0, nm = 0, nt = 0;
  const std::string_view f = first(kFile, nf), m = first(kMem, nm), t = first(kText, nt);
  if (nf > 1) return Fail(code, message, u"INVALID_PARAMETER", u"Provide only ONE of: file_path / source_file / path.");
  if (nm > 1)
    return Fail(code, message, u"INVALID_PARAMETER",
                u"Provide only ONE of: source_memory_key / memory_key / source_key / key.");
  if (nt > 1) return Fail(code, message, u"INVALID_PARAMETER", u"Provide only ONE of: text / input.");
  if ((nf > 0) + (nm > 0) + (nt > 0) > 1)
    return Fail(code, message, u"INVALID_PARAMETER",
                u"Mixed input sources. Provide exactly ONE source group (file OR memory OR text).");
  std::string v;
  if (!f.empty()) {
    // A path keeps its backslashes: "C:\temp" is a folder, not a TAB.
    if (!ReadLoose(request, f, v, false))
      return Fail(code, message, u"INVALID_PARAMETER", u"Parameter '" + W(f) + u"' must be a string.");
    v = std::string(TextTrimBlanks(std::string_view(v)));
    if (v.empty()) return Fail(code, message, u"INVALID_PARAMETER", u"File path must not be empty.");
    kind = kIoKindFile;
    name = W(v);
  } else if (!m.empty()) {
    // A memory key is read with backslash sequences decoded, unlike a path.
    if (!ReadLoose(request, m, v))
      return Fail(code, message, u"INVALID_PARAMETER", u"Parameter '" + W(m) + u"' must be a string.");
    v = std::string(TextTrimBlanks(std::string_view(v)));
    if (v.empty()) return Fail(code, message, u"INVALID_PARAMETER", u"Memory key must not be empty.");
    kind = kIoKindMemory;
    name = W(v);
  } else if (!t.empty()) {
    // Direct text is taken as read, neither trimmed nor checked for emptiness, so an empty text is
    // a valid source.
    if (!ReadLoose(request, t, v))
      return Fail(code, message, u"INVALID_PARAMETER", u"Parameter '" + W(t) + u"' must be a string.");
    kind = kIoKindText;
    text = W(v);
  } else if (!fallback.empty()) {
    // The fallback is used only when no alias of any group is present, and only when it is
    // non-empty.
    kind = kIoKindText;
    text.assign(fallback);
  } else {
    return Fail(code, message, u"MISSING_PARAMETER", u"No input source specified (file_path/source_memory_key/text).");
  }
  // A copy is needed because MCP_IO_ReadSourceTextW clears text before it reads direct; a view of
  // text itself would be empty by then.
  const u16string direct = text;
  if (!MCP_IO_ReadSourceTextW(kind, name, direct, text, pack, bytes, code, message)) {
    // A loader that failed without setting an error still yields a code and message.
    if (code.empty()) code = u"LOAD_FAILED";
    if (message.empty()) message = u"Failed to load input source.";
    return 0;
  }
  // Normalization runs only when flags are given, on text the loader has already folded to LF.
  if (flags != 0 && !MCP_IO_NormalizeText(flags, text, pack, code, message)) {
    if (code.empty()) code = u"NORMALIZE_FAILED";
    if (message.empty()) message = u"Failed to normalize input text.";
    return 0;
  }
  return 1;
}

namespace {

#if defined(__SSE2__)
// The check's steps over ASCII and two-byte characters only, from the
// character at `i` on: every byte is ASCII, a lead byte C2..DF or a
// continuation byte, and the continuation bytes stand exactly one after the
// lead bytes (a lead byte in a step's last place has its continuation byte
// first in the next step). The steps do not wait on one another: the next
// one's bytes are at hand before this one is judged. Answers where they
// stopped (the start of a character); a step holding anything else sets
// `wide_from` past itself, and the check judges it character by character.
std::size_t TwoByteSteps16(std::string_view b, std::size_t i, std::size_t& wide_from) {
  const std::size_t n = b.size();
  // lead_before is 1 when the previous step ended in a lead byte, whose continuation must then be
  // the first byte of this step.
  unsigned lead_before = 0;
  std::size_t step = i;
  for (; step + 16 <= n; step += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b.data() + step));
    const auto high = static_cast<unsigned>(_mm_movemask_epi8(v));
    // A step of pure ASCII with no pending continuation needs no more checks.
    if ((high | lead_before) == 0) continue;
    const __m128i top = _mm_set1_epi8(static_cast<char>(0x80));
    const __m128i x = _mm_xor_si128(v, top);  // 0x80..0xFF as 0..127, ASCII below 0
    // x above 0x41 and below 0x60 means v is C2..DF, the two-byte leads; C0 and C1 are left out
    // because they only start overlong forms.
    const auto lead = static_cast<unsigned>(_mm_movemask_epi8(
        _mm_and_si128(_mm_cmpgt_epi8(x, _mm_set1_epi8(0x41)), _mm_cmplt_epi8(x, _mm_set1_epi8(0x60)))));
    const __m128i two_top_bits = _mm_and_si128(v, _mm_set1_epi8(static_cast<char>(0xC0)));
    // Continuation bytes are those whose top two bits are 10.
    const auto cont = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(two_top_bits, top)));
    // A step fails when a high byte is neither lead nor continuation (a three- or four-byte lead,
    // C0, C1 or F5..FF), or when the continuations are not exactly the leads moved one place on.
    // For a step starting C3 A9 41, lead is bit 0 and cont is bit 1, and 1 << 1 == 2 passes; an A9
    // with no lead before it fails.
    if ((high & ~(lead | cont)) != 0 || cont != (((lead << 1) | lead_before) & 0xFFFFu)) {
      wide_from = step + 16;
      break;
    }
    // The mask keeps 16 bits, so a lead in place 15 is carried to the next step through
    // lead_before instead.
    lead_before = lead >> 15;
  }
  // A pending lead at the end is not yet confirmed, so the answer moves back one byte to start at
  // that lead, where the byte-by-byte check judges it.
  return step - lead_before;
}
#endif

#if defined(__GNUC__) && defined(__x86_64__)
// The sum of 32 byte counters.
__attribute__((target("avx2"))) std::size_t SumBytes32(__m256i counts) {
  // _mm256_sad_epu8 against zero adds each group of eight byte counters into one 64-bit lane, and
  // the four lanes are then added.
  const __m256i sums = _mm256_sad_epu8(counts, _mm256_setzero_si256());
  return static_cast<std::size_t>(_mm256_extract_epi64(sums, 0) + _mm256_extract_epi64(sums, 1) +
                                  _mm256_extract_epi64(sums, 2) + _mm256_extract_epi64(sums, 3));
}

// The same steps thirty-two bytes at a time, on a processor with AVX2. With
// kCount they also count the LF and CR bytes of the steps they take into
// `tally` (its `upto` where they stopped): one pass for both.
template <bool kCount>
__attribute__((target("avx2"))) std::size_t TwoByteSteps32(std::string_view b, std::size_t i, std::size_t& wide_from,
                                                           IO_LineFeedTally* tally) {
  const std::size_t n = b.size();
  std::uint32_t lead_before = 0;
  std::size_t step = i;
  // As signed bytes: continuation bytes below -64, lead bytes -62..-33.
  const __m256i below_cont = _mm256_set1_epi8(-64), below_lead = _mm256_set1_epi8(-63);
  const __m256i above_lead = _mm256_set1_epi8(-32);
  // Byte counters of LF, summed every 255 steps before one could overflow.
  const __m256i lf = _mm256_set1_epi8('\n'), cr = _mm256_set1_epi8('\r');
  __m256i counts = _mm256_setzero_si256(), crs = _mm256_setzero_si256();
  unsigned counted_steps = 0;
  for (; step + 32 <= n; step += 32) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b.data() + step));
    if (const auto high = static_cast<std::uint32_t>(_mm256_movemask_epi8(v)); (high | lead_before) != 0) {
      const auto lead = static_cast<std::uint32_t>(_mm256_movemask_epi8(
          _mm256_and_si256(_mm256_cmpgt_epi8(v, below_lead), _mm256_cmpgt_epi8(above_lead, v))));
      const auto cont = static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpgt_epi8(below_cont, v)));
      // The same test as TwoByteSteps16; here the 32-bit lead << 1 drops bit 31 by itself, so no
      // mask is needed.
      if ((high & ~(lead | cont)) != 0 || cont != ((lead << 1) | lead_before)) {
        wide_from = step + 32;
        break;
      }
      lead_before = lead >> 31;
    }
    // Counting runs for every step taken, ASCII or not; a failing step breaks before it is
    // counted, so the counts cover exactly the bytes before tally->upto. Each matching byte
    // compares as -1, so subtracting it adds one to that byte's counter.
    if (kCount) {
      counts = _mm256_sub_epi8(counts, _mm256_cmpeq_epi8(v, lf));
      crs = _mm256_or_si256(crs, _mm256_cmpeq_epi8(v, cr));
      if (++counted_steps == 255) {
        tally->lf += SumBytes32(counts);
        counts = _mm256_setzero_si256();
        counted_steps = 0;
      }
    }
  }
  if (kCount) {
    tally->lf += SumBytes32(counts);
    // CR is recorded only as present or absent, ORed into any earlier tally.
    tally->cr = tally->cr || _mm256_movemask_epi8(crs) != 0;
    // upto is the first byte not counted; it may lie one past a pending lead byte that the return
    // value steps back to.
    tally->upto = step;
  }
  return step - lead_before;
}
#endif

}  // namespace

// Returns the length of the longest prefix of b that is valid UTF-8, which is where the first byte
// not part of a complete, well-formed character starts. For example, "ab\xC3" gives 2, and a fully
// valid text gives b.size(). tally is filled only with AVX2, by the first wide run from byte 0.
std::size_t IO_Utf8ValidLength(std::string_view b, IO_LineFeedTally* tally) {
  auto at = [&](std::size_t i) { return static_cast<unsigned char>(b[i]); };
  std::size_t i = 0;
  const std::size_t n = b.size();
  // cont checks that byte k exists and lies in lo..hi, so a character cut off by the end of b
  // counts as invalid.
  auto cont = [&](std::size_t k, unsigned lo = 0x80, unsigned hi = 0xBF) {
    return k < n && at(k) >= lo && at(k) <= hi;
  };
  // Where the check may next take many bytes a step: after a step that
  // held anything but ASCII and two-byte characters, the rest of that step
  // goes character by character.
  std::size_t wide_from = 0;
  while (i < n) {
#if defined(__GNUC__) && defined(__x86_64__)
    // The counting version runs only for the run from byte 0, so tally covers one stretch from the
    // start; later wide runs do not count.
    if (i >= wide_from && PLT_CpuHasAvx2())
      i = tally && i == 0 ? TwoByteSteps32<true>(b, i, wide_from, tally) : TwoByteSteps32<false>(b, i, wide_from, tally);
#endif
#if defined(__SSE2__)
    // SSE2 takes what AVX2 leaves: after an AVX2 run that ended near the end, 16-byte steps may
    // still fit. After a run that stopped at a failing step, wide_from is already past i and this
    // is skipped.
    if (i >= wide_from) i = TwoByteSteps16(b, i, wide_from);
    if (i == n) break;
#endif
    // Runs of ASCII sixteen bytes a step.
    while (i + 16 <= n && ((Load8(b.data() + i) | Load8(b.data() + i + 8)) & kHighBits) == 0) i += 16;
    // The ASCII bytes before the next one that is not, in one step.
    if (i + 8 <= n) {
      const std::uint64_t high = Load8(b.data() + i) & kHighBits;
      if (high == 0) {
        i += 8;
        continue;
      }
      // countr_zero of the high bits, divided by 8, is the index of the first byte with bit 7 set
      // under little-endian loading; i moves to that byte.
      i += static_cast<std::size_t>(std::countr_zero(high)) / 8;
    }
    if (i == n) break;
    const unsigned c = at(i);
    if (c < 0x80) {
      ++i;
    } else if (c >= 0xC2 && c <= 0xDF) {
      if (!cont(i + 1)) break;
      i += 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
      // E0 needs a second byte A0..BF to rule out overlong forms, and ED one of 80..9F to rule out
      // surrogate halves.
      const unsigned lo = c == 0xE0 ? 0xA0 : 0x80, hi = c == 0xED ? 0x9F : 0xBF;
      if (!cont(i + 1, lo, hi) || !cont(i + 2)) break;
      i += 3;
    } else if (c >= 0xF0 && c <= 0xF4) {
      // F0 needs a second byte 90..BF against overlong forms, and F4 one of 80..8F so that nothing
      // exceeds U+10FFFF.
      const unsigned lo = c == 0xF0 ? 0x90 : 0x80, hi = c == 0xF4 ? 0x8F : 0xBF;
      if (!cont(i + 1, lo, hi) || !cont(i + 2) || !cont(i + 3)) break;
      i += 4;
    } else {
      // 80..C1 and F5..FF cannot start a character, so the valid prefix ends here.
      break;
    }
  }
  return i;
}

// Chooses a decoding mode from the bytes alone. An empty file is ansi, a UTF-16 mark gives utf16le
// or utf16be, and a UTF-8 mark gives utf8bom. Markless UTF-16, as judged by
// UTL_LooksUtf16WithoutMark, gives utf16le; otherwise fully valid UTF-8 is utf8 and anything else
// ansi.
void MCP_IO_DecodeFileBytes(std::string_view b, std::string& mode) {
  auto at = [&](std::size_t i) { return static_cast<unsigned char>(b[i]); };
  if (b.empty()) {
    mode = "ansi";
    return;
  }
  if (b.size() >= 2 && at(0) == 0xFF && at(1) == 0xFE) {
    mode = "utf16le";
    return;
  }
  if (b.size() >= 2 && at(0) == 0xFE && at(1) == 0xFF) {
    mode = "utf16be";
    return;
  }
  if (b.size() > 2 && at(0) == 0xEF && b.size() >= 3 && at(1) == 0xBB && at(2) == 0xBF) {
    mode = "utf8bom";
    return;
  }
  // UTF-16LE without a mark is also valid UTF-8 (every other byte NUL):
  // read so, it would come back as 8-bit text with NULs between its letters.
  if (UTL_LooksUtf16WithoutMark(b)) {
    mode = "utf16le";
    return;
  }
  mode = IO_Utf8ValidLength(b) == b.size() ? "utf8" : "ansi";
}

// Turns bytes in a given mode into UTF-8 without touching line ends. utf8 is taken as it is,
// without a validity test, and utf8bom drops its first three bytes. utf16le accepts the bytes with
// or without their mark, but not an odd byte count after it; utf16be and unknown modes are
// refused.
std::int32_t IO_DecodeFileText(std::string_view bytes, std::string_view mode, std::string& utf8, u16string& code,
                               u16string& message) {
  utf8.clear();
  if (mode == "utf8bom") {
    utf8 = bytes.substr(3);
  } else if (mode == "utf8") {
    utf8 = bytes;
  } else if (mode == "ansi") {
    utf8 = A(INT_AnsiToWstr(bytes));
  } else if (mode == "utf16le") {
    const std::string_view rest = bytes.substr(bytes.starts_with("\xFF\xFE") ? 2 : 0);
    if (rest.size() % 2 != 0)
      return Fail(code, message, u"FILE_DECODE_ERROR", u"Invalid UTF-16LE byte length in file.");
    utf8 = A(INT_ByteStringToWstr(rest));
  } else if (mode == "utf16be") {
    return Fail(code, message, u"FILE_DECODE_ERROR", u"UTF-16BE is not supported for DataTools file decoding.");
  } else {
    return Fail(code, message, u"FILE_DECODE_ERROR", u"Unsupported/unknown encoding mode: " + W(mode));
  }
  return 1;
}

// Mode detection, decoding and LF folding in one step, for bytes already at hand.
std::int32_t IO_FileBytesToText(std::string_view bytes, std::string& text, u16string& code, u16string& message) {
  std::string mode;
  MCP_IO_DecodeFileBytes(bytes, mode);
  if (!IO_DecodeFileText(bytes, mode, text, code, message)) return 0;
  text = ToLf(std::move(text));
  return 1;
}

// The name is trimmed before it is resolved, and the resolved path must name an existing file; on
// success path holds the resolved path.
std::int32_t IO_FindFileSource(std::u16string_view name, u16string& path, u16string& code, u16string& message) {
  path.clear();
  const std::string given(TextTrimBlanks(std::string_view(A(name))));
  if (given.empty()) return Fail(code, message, u"INVALID_PARAMETER", u"File path is empty.");
  path = UTL_ResolvePath(W(given));
  if (path.empty()) return Fail(code, message, u"BAD_PATH", u"file_path could not be resolved.");
  if (!UTL_IsExistingFile(path))
    return Fail(code, message, u"FILE_NOT_FOUND", u"File not found or not accessible: " + path);
  return 1;
}

// The code and message come from IO_FileReadFailure, which is given FILE_READ_ERROR and a generic
// message as its defaults.
std::int32_t IO_FileSourceReadFailed(std::u16string_view path, u16string& code, u16string& message) {
  const auto [c, m] = IO_FileReadFailure(path, u"FILE_READ_ERROR", u"Could not read file bytes: " + u16string(path));
  return Fail(code, message, c, m);
}

std::int32_t MCP_IO_ReadSourceTextW(std::int32_t kind, std::u16string_view name, std::u16string_view direct,
                                    u16string& text, std::string& pack, std::string& bytes, u16string& code,
                                    u16string& message) {
  std::string utf8;
  text.clear();
  // A direct text without a CR to turn into LF is what the way through UTF-8
  // would make of it without taking that way.
  if (kind == kIoKindText && INT_WstrFindUnit(direct, u'\r') == direct.npos) {
    // IO_ReadSourceUtf8 is still called, with an empty direct text, so the outputs are cleared and
    // the pack gets its source keys. Any text_chars it sets is then replaced with the UTF-16
    // length of the text itself.
    if (!IO_ReadSourceUtf8(kind, name, u"", utf8, pack, bytes, code, message)) return 0;
    text.assign(direct);
    INT_WstrMendInPlace(text);
    MCP_IO_PackSet(pack, "text_chars", std::to_string(text.size()));
    return 1;
  }
  if (!IO_ReadSourceUtf8(kind, name, direct, utf8, pack, bytes, code, message)) return 0;
  text = W(utf8);
  return 1;
}

std::int32_t IO_ReadSourceUtf8(std::int32_t kind, std::u16string_view name, std::u16string_view direct,
                               std::string& out, std::string& pack, std::string& bytes, u16string& code,
                               u16string& message, bool keep_bytes, bool count_units) {
  out.clear();
  pack.clear();
  bytes.clear();
  code.clear();
  message.clear();
  // Every output starts empty, so on failure the pack holds at most the source keys set below.
  if (kind < kIoKindText || kind > kIoKindFile)
    return Fail(code, message, u"INTERNAL_ERROR", u"MCP_IO_ReadSourceTextW: Unsupported SrcKind.");
  static constexpr const char* kKinds[] = {"", "text", "memory", "file"};
  // kKinds is indexed by kind after the range check; src_kind_id keeps the number.
  MCP_IO_PackSet(pack, "src_kind", kKinds[kind]);
  MCP_IO_PackSet(pack, "src_kind_id", std::to_string(kind));
  MCP_IO_PackSet(pack, "src_name", A(name));
  std::string utf8;
  if (kind == kIoKindText) {
    utf8 = A(direct);
    MCP_IO_PackSet(pack, "src_direct", "1");
  } else if (kind == kIoKindMemory) {
    // The key is trimmed for the lookup, and found alone decides success, so a key holding an
    // empty value is a valid source.
    const std::string key(TextTrimBlanks(std::string_view(A(name))));
    if (key.empty()) return Fail(code, message, u"INVALID_PARAMETER", u"Memory key is empty.");
    std::int32_t found = 0, from_temp = 0;
    std::string tier;
    utf8 = MCP_MemoryRecallEx(W(key), found, from_temp, tier);
    if (!found) return Fail(code, message, u"MEMORY_KEY_NOT_FOUND", u"Memory key not found: '" + W(key) + u"'.");
    MCP_IO_PackSet(pack, "mem_is_temp", from_temp ? "1" : "0");
    MCP_IO_PackSet(pack, "mem_persistence", tier);
  } else {
    u16string path;
    if (!IO_FindFileSource(name, path, code, message)) return 0;
    if (!UTL_ReadFileBytes(path, bytes)) return IO_FileSourceReadFailed(path, code, message);
    auto at = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
    // The mark flags are taken from the raw bytes, before decoding drops a mark.
    const bool bom16 = bytes.size() >= 2 && at(0) == 0xFF && at(1) == 0xFE;
    const bool bom8 = bytes.size() >= 3 && at(0) == 0xEF && at(1) == 0xBB && at(2) == 0xBF;
    std::string mode;
    MCP_IO_DecodeFileBytes(bytes, mode);
    mode = TextLowerAscii(TextTrimBlanks(std::string_view(mode)));
    std::int32_t enc = 0, mark = 0, done = 0;
    u16string eol;
    // UTL_DetectFileFormat judges the file separately, from its path. Its encoding id, mark flag
    // and line ending are what IO_WriteResult compares against after a write-back, and done says
    // whether that detection succeeded.
    UTL_DetectFileFormat(path, enc, eol, mark, done);
    const std::size_t file_bytes = bytes.size();
    // Without keep_bytes, a UTF-8 file's bytes become the text by swap, so bytes is empty
    // afterwards and IO_WriteResult reads the file again for its rollback copy.
    if (!keep_bytes && mode == "utf8") {
      utf8.swap(bytes);  // the text is the file's bytes: no copy
    } else if (!IO_DecodeFileText(bytes, mode, utf8, code, message)) {
      return 0;
    }
    MCP_IO_PackSet(pack, "path_abs", A(path));
    // The length is the one taken before the swap, since bytes may be empty by now.
    MCP_IO_PackSet(pack, "file_bytes_len", std::to_string(file_bytes));
    MCP_IO_PackSet(pack, "file_enc_mode", mode);
    MCP_IO_PackSet(pack, "file_bom_utf16le", bom16 ? "1" : "0");
    MCP_IO_PackSet(pack, "file_bom_utf8", bom8 ? "1" : "0");
    MCP_IO_PackSet(pack, "file_analyze_ok", std::to_string(done));
    MCP_IO_PackSet(pack, "file_enc_id", std::to_string(enc));
    MCP_IO_PackSet(pack, "file_bom_flag", std::to_string(mark));
    MCP_IO_PackSet(pack, "file_line_ending", A(eol));
  }
  // Text, memory and file sources are all folded to LF here. text_chars counts the UTF-16 units
  // the converted text will have.
  out = ToLf(std::move(utf8));
  MCP_IO_PackSet(pack, "norm_eol", "LF");
  if (count_units) MCP_IO_PackSet(pack, "text_chars", std::to_string(Utf16Length(out)));
  return 1;
}

// Applies the steps in flags: kIoNormNul removes NUL characters, kIoNormEol folds CR and CRLF to
// LF, and kIoNormTrailingLf adds one LF to a non-empty text that does not end in one. Returns 1 on
// every path and records the flags and what changed in the pack.
std::int32_t MCP_IO_NormalizeText(std::int32_t flags, u16string& text, std::string& pack, u16string& code,
                                  u16string& message) {
  code.clear();
  message.clear();
  if (flags == 0) {
    MCP_IO_PackSet(pack, "norm_flags", "0");
    return 1;
  }
  bool nul = false, eol = false, trailing = false;
  // The text takes the way through UTF-8 (which also mends a lone surrogate
  // half) only when that changes it: most texts need none of the steps.
  const bool work = ((flags & kIoNormNul) && INT_WstrFindUnit(text, u'\0') != text.npos) ||
                    ((flags & kIoNormEol) && INT_WstrFindUnit(text, u'\r') != text.npos) ||
                    ((flags & kIoNormTrailingLf) && !text.empty() && text.back() != u'\n');
  // A text that needs no step is only mended in place; its UTF-8 form is never built.
  if (!work) INT_WstrMendInPlace(text);
  if (work) {
    std::string t = A(text);
    // NULs are removed before line ends are folded and before the final LF is judged, so a text
    // ending in "a\0" gets its LF right after "a".
    if ((flags & kIoNormNul) && t.find('\0') != t.npos) {
      std::string kept;
      for (char c : t)
        if (c != '\0') kept += c;
      t.swap(kept);
      nul = true;
    }
    if ((flags & kIoNormEol) && t.find('\r') != t.npos) {
      t = ToLf(std::move(t));
      eol = true;
    }
    if ((flags & kIoNormTrailingLf) && !t.empty() && t.back() != '\n') {
      t += '\n';
      trailing = true;
    }
    text = W(t);
  }
  MCP_IO_PackSet(pack, "norm_flags", std::to_string(flags));
  // norm_eol is set to LF whenever kIoNormEol is asked for, whether or not a CR was found.
  if (eol || (flags & kIoNormEol)) MCP_IO_PackSet(pack, "norm_eol", "LF");
  if (nul) MCP_IO_PackSet(pack, "norm_nul_removed", "1");
  if (trailing) MCP_IO_PackSet(pack, "norm_trailing_lf", "1");
  return 1;
}
