// The tool input model's view of outside bytes: a file's encoding as the
// decoder recognises it (also when the file is read in small blocks, each
// checked as it comes), the lines of a range taken from those blocks, the
// text handed out in pieces from them, FindText's search of the file as it
// reads it, and find-and-replace over the text it gives.
#include <algorithm>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "fuzz/fuzz_input.h"
#include "fuzz/fuzz_scratch.h"
#include "json/encoding.h"
#include "server/rpc/tool_results.h"
#include "server/util/utl_wildcard.h"
#include "tools/io/data_tools.h"
#include "tools/io/io_internal.h"
#include "tools/io/io_model.h"

namespace {

// The bytes as the file `name` of the harness's scratch folder; its path.
std::string ScratchFile(const char* name, std::string_view bytes) {
  static const FuzzScratch scratch("vrk_io_source_fuzz_");
  const std::string path = (scratch.folder() / name).string();
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
  return path;
}

// The bytes as a file read in blocks of `block` bytes: the mode it is given
// is the one the whole bytes are, the blocks hand out the text's bytes (none
// of a file that may be UTF-16), and their LF and CR are the text's.
void CheckBlocks(std::string_view bytes, const std::string& mode, std::size_t block) {
  const std::string path = ScratchFile("blocks.txt", bytes);
  INT_IO_SetFileBlockBytes(block);
  IO_FileBlocks file;
  std::u16string code, message;
  FUZZ_CHECK(IO_OpenFileBlocks(INT_Utf8ToWstr(path), file, code, message) == 1);
  std::string text;
  std::size_t lf = 0;
  bool cr = false;
  std::int32_t more;
  while ((more = IO_NextFileBlock(file, code, message)) > 0) {
    text.append(file.block);
    lf += file.block_lf;
    cr = cr || file.block_cr;
  }
  INT_IO_SetFileBlockBytes(0);
  FUZZ_CHECK(more == 0);
  FUZZ_CHECK(IO_FileBlocksMode(file) == mode);
  if (file.whole) {
    FUZZ_CHECK(file.Bytes() == bytes);
    return;
  }
  const std::string_view expected = bytes.substr(mode == "utf8bom" ? 3 : 0);
  FUZZ_CHECK(text == expected);
  FUZZ_CHECK(lf == static_cast<std::size_t>(std::count(expected.begin(), expected.end(), '\n')));
  FUZZ_CHECK(cr == (expected.find('\r') != expected.npos) && cr == file.cr);
}

// The text that the same file hands out in pieces from blocks of `block`
// bytes (each CR LF or character that an edge cuts made whole, the file
// read again at most once when bytes not UTF-8 turn it ANSI) is the whole
// bytes' text, or the whole bytes' error.
void CheckText(std::string_view bytes, std::size_t block) {
  const std::string path = ScratchFile("text.txt", bytes);
  std::string expected;
  std::u16string code, message;
  const bool decoded = IO_FileBytesToText(bytes, expected, code, message) != 0;
  INT_IO_SetFileBlockBytes(block);
  IO_FileText file;
  std::u16string got_code, got_message;
  FUZZ_CHECK(IO_OpenFileText(INT_Utf8ToWstr(path), file, got_code, got_message) == 1);
  std::string text;
  int again = 0;
  std::int32_t more;
  while ((more = IO_NextFileText(file, got_code, got_message)) > 0) {
    if (more == 2) {
      text.clear();
      ++again;
    }
    text.append(file.piece);
  }
  INT_IO_SetFileBlockBytes(0);
  FUZZ_CHECK(again <= 1);
  FUZZ_CHECK(more == (decoded ? 0 : -1));
  if (decoded) FUZZ_CHECK(text == expected);
  else FUZZ_CHECK(got_code == code && got_message == message);
}

// The lines of bytes split at CR LF, CR and LF.
std::vector<std::string> SplitLines(std::string_view bytes) {
  std::vector<std::string> lines;
  if (bytes.empty()) return lines;
  lines.emplace_back();
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] != '\r' && bytes[i] != '\n') {
      lines.back() += bytes[i];
      continue;
    }
    if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') ++i;
    lines.emplace_back();
  }
  return lines;
}

// The lines first..first+count-1 of the bytes fed in pieces of `block`
// bytes (cutting CR LF pairs and lines anywhere), and their number, are
// the bytes' own.
void CheckPieces(std::string_view bytes, std::size_t block, std::int64_t first, std::int64_t count) {
  const std::vector<std::string> lines = SplitLines(bytes);
  IO_LineRange range(first, count);
  for (std::size_t at = 0; at < bytes.size(); at += block) {
    const std::string_view piece = bytes.substr(at, block);
    range.Feed(piece, piece.find('\r') != piece.npos,
               static_cast<std::size_t>(std::count(piece.begin(), piece.end(), '\n')));
  }
  range.Finish();
  FUZZ_CHECK(range.Total() == static_cast<std::int64_t>(lines.size()));
  const std::size_t from = static_cast<std::size_t>(first - 1);
  const std::size_t wanted = from < lines.size() ? std::min(lines.size() - from, static_cast<std::size_t>(count)) : 0;
  FUZZ_CHECK(range.Count() == wanted);
  for (std::size_t k = 0; k < range.Count(); ++k) FUZZ_CHECK(range.Line(k) == lines[from + k]);
}

// The lines first..first+count-1 taken from the same blocks are the whole
// text's, as are their number and encoding, wherever a block edge falls
// (inside a CR LF or a character).
void CheckLineRange(std::string_view bytes, std::size_t block, std::int64_t first, std::int64_t count) {
  const std::string path = ScratchFile("lines.txt", bytes);
  std::string text;
  std::u16string code, message;
  if (!IO_FileBytesToText(bytes, text, code, message)) return;
  std::vector<std::string_view> lines;
  if (!text.empty())
    for (std::size_t from = 0;;) {
      const std::size_t lf = text.find('\n', from);
      lines.push_back(std::string_view(text).substr(from, lf == text.npos ? text.npos : lf - from));
      if (lf == text.npos) break;
      from = lf + 1;
    }
  INT_IO_SetFileBlockBytes(block);
  IO_LineRange range(first, count);
  bool ansi = false;
  const std::int32_t fed = IO_FeedFileLines(INT_Utf8ToWstr(path), range, ansi, code, message);
  INT_IO_SetFileBlockBytes(0);
  FUZZ_CHECK(fed == 1);
  range.Finish();
  FUZZ_CHECK(range.Total() == static_cast<std::int64_t>(lines.size()));
  const std::size_t from = static_cast<std::size_t>(first - 1);
  const std::size_t wanted = from < lines.size() ? std::min(lines.size() - from, static_cast<std::size_t>(count)) : 0;
  FUZZ_CHECK(range.Count() == wanted);
  for (std::size_t k = 0; k < range.Count(); ++k) {
    const std::string line = ansi ? INT_WstrToUtf8(INT_AnsiToWstr(range.Line(k))) : std::string(range.Line(k));
    FUZZ_CHECK(line == lines[from + k]);
  }
}

// The bytes with one of them (at `at`, within them) changed; none when empty.
std::string Flipped(std::string_view bytes, std::size_t at) {
  std::string out(bytes);
  if (!out.empty()) out[at % out.size()] ^= 0x20;
  return out;
}

// FindText's search of the file read in blocks of `block` bytes (a line a
// block cuts kept up to a block, longer ones searched as they come and the
// ones the report quotes read again) reports what the search of the whole
// bytes' text reports, every occurrence, a start line and the case switch
// included, also when the file changes between its two reads.
void CheckFind(std::string_view bytes, const std::string& find, std::size_t block, std::uint8_t flags) {
  const std::string path = ScratchFile("find.txt", bytes);
  std::string text;
  std::u16string code, message;
  if (!IO_FileBytesToText(bytes, text, code, message)) return;
  const std::int32_t occurrence = flags & 0x40 ? 0 : (flags >> 2) % 3 + 1;
  const std::int32_t start = (flags >> 4) % 3 + 1;
  const std::int32_t case_sensitive = flags & 1;
  std::int64_t whole_matches = 0, file_matches = 0;
  const std::u16string whole =
      UTL_FindTextInText(text, find, occurrence, start, case_sensitive, MCP_kMaxResultItems, whole_matches);
  INT_IO_SetFileBlockBytes(block);
  std::u16string report;
  const bool read = IO_FindTextInFile(INT_Utf8ToWstr(path), find, occurrence, start, case_sensitive, report,
                                      file_matches, code, message);
  INT_IO_SetFileBlockBytes(0);
  FUZZ_CHECK(read);
  FUZZ_CHECK(report == whole && file_matches == whole_matches);

  // The file made `other` between the two reads (the quoted lines' second
  // read): the report is still the first text's, or the call fails saying
  // the file changed (or the changed file cannot be read); never a quote of
  // the bytes that came instead. A file that only grew, keeping its text and
  // how it is read, is answered.
  const std::string others[] = {std::string(bytes) + "\nmore\n", std::string(bytes) + "more",
                                Flipped(bytes, find.size() * 31 + flags),
                                std::string(bytes.substr(0, find.size() * 7 % (bytes.size() + 1)))};
  for (const std::string& other : others) {
    ScratchFile("find.txt", bytes);
    INT_IO_SetFileBlockBytes(block);
    INT_IO_SetBetweenFindTextReads([&] { ScratchFile("find.txt", other); });
    const bool answered = IO_FindTextInFile(INT_Utf8ToWstr(path), find, occurrence, start, case_sensitive, report,
                                            file_matches, code, message);
    INT_IO_SetBetweenFindTextReads({});
    INT_IO_SetFileBlockBytes(0);
    if (answered) {
      FUZZ_CHECK(report == whole && file_matches == whole_matches);
      continue;
    }
    // Else the changed file's own fault, as reading it whole finds it (a
    // file of UTF-16 cut to an odd length).
    std::string other_text, mode, other_mode;
    std::u16string other_code, other_message;
    const bool decodes = IO_FileBytesToText(other, other_text, other_code, other_message) != 0;
    if (!(code == u"FILE_READ_ERROR" && message.starts_with(u"The file changed while it was read: ")))
      FUZZ_CHECK(!decodes && code == other_code);
    MCP_IO_DecodeFileBytes(bytes, mode);
    MCP_IO_DecodeFileBytes(other, other_mode);
    const bool grew = decodes && other_text.starts_with(text);
    FUZZ_CHECK(!(grew && mode == other_mode));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzInput in(data, size);
  const std::uint8_t flags = in.Byte();
  const std::string find(in.Until('\x01'));
  const std::string_view bytes = in.Rest();

  std::string mode;
  MCP_IO_DecodeFileBytes(bytes, mode);
  FUZZ_CHECK(mode == "utf16le" || mode == "utf16be" || mode == "utf8bom" || mode == "utf8" || mode == "ansi");
  // Bytes are called UTF-8 exactly when they are well formed, that is when
  // they survive the round trip (unless a mark or the look of UTF-16 named
  // them otherwise first).
  const bool well_formed = INT_WstrToUtf8(INT_Utf8ToWstr(bytes)) == bytes;
  if (mode == "utf8") FUZZ_CHECK(well_formed);
  if (mode == "ansi" && !bytes.empty()) FUZZ_CHECK(!well_formed);
  // Blocks of 1 to 9 bytes, or of 16 to 144 past the start a file is judged
  // by (fewer reads for a longer input).
  const std::size_t block = ((flags >> 1) % 9 + 1) * (bytes.size() > 600 ? 16 : 1);
  CheckBlocks(bytes, mode, block);
  CheckText(bytes, (flags & 0x20) ? block : (flags >> 1) % 9 + 1);
  const auto first = static_cast<std::int64_t>(find.size() % 7 + 1);
  CheckLineRange(bytes, block, first, (flags >> 6) + 1);
  CheckPieces(bytes, (flags >> 1) % 9 + 1, first, (flags >> 6) + 1);
  // A text to find as a tool argument holds it: UTF-8 (wildcards and all).
  CheckFind(bytes, INT_WstrToUtf8(INT_Utf8ToWstr(find)), block, flags);

  // The same bytes as UTF-16 units, as a text argument may hold them: mended
  // in place as the trip through UTF-8 mends them, and a unit found where
  // find() finds it.
  std::u16string units(bytes.size() / 2, u'\0');
  for (std::size_t i = 0; i < units.size(); ++i)
    units[i] = static_cast<char16_t>(static_cast<unsigned char>(bytes[2 * i]) |
                                     static_cast<unsigned char>(bytes[2 * i + 1]) << 8);
  for (const char16_t unit : {u'\r', u'\0', static_cast<char16_t>(flags * 257)})
    FUZZ_CHECK(INT_WstrFindUnit(units, unit) == units.find(unit));
  std::u16string mended = units;
  INT_WstrMendInPlace(mended);
  FUZZ_CHECK(mended == INT_Utf8ToWstr(INT_WstrToUtf8(units)));

  // Replacement works on the text a source read yields (valid UTF-8).
  const std::string text = INT_WstrToUtf8(INT_Utf8ToWstr(bytes));
  const std::string needle = INT_WstrToUtf8(INT_Utf8ToWstr(find));
  std::string result, error;
  std::int32_t count = 0, changed = 0;
  const std::int32_t ok = INT_ReplaceText(text, needle, "", flags & 1, result, count, changed, error);
  FUZZ_CHECK(ok == (needle.empty() ? 0 : 1));
  if (ok && (flags & 1)) FUZZ_CHECK(result.size() + static_cast<std::size_t>(count) * needle.size() == text.size());
  if (ok) FUZZ_CHECK(changed == (result != text ? 1 : 0));
  return 0;
}
