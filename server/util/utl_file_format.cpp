// File encoding and line-ending detection, line counting, and the two line
// readers over open files.
#include <algorithm>

#include "foundation/log.h"
#include "json/encoding.h"
#include "server/util/utl_file_errors.h"
#include "server/util/utl_file_format.h"
#include "server/util/utl_internal.h"

namespace {

constexpr std::size_t kChunk = 8192;

// Reads up to n bytes from the start of an open file.
std::uint32_t read_head(PLT_File& file, std::size_t n, std::string& out) {
  out.assign(n, '\0');
  std::size_t got = 0;
  std::uint32_t err = file.Seek(0);
  if (!err) err = file.Read(out.data(), n, got);
  out.resize(got);
  return err;
}

// A new chunk when the buffer is used up; false at the end of the file (a
// read failure counts as the end).
bool refill(UTL_LineFile& f) {
  if (f.pos < f.buffer.size()) return true;
  f.buffer.resize(kChunk);
  std::size_t got = 0;
  if (f.file.Read(f.buffer.data(), kChunk, got) != 0) got = 0;
  f.buffer.resize(got);
  f.pos = 0;
  return got > 0;
}

// Appends up to n more bytes to the buffer, to see what follows a CR that
// ends it.
void extend(UTL_LineFile& f, std::size_t n) {
  std::size_t old = f.buffer.size(), got = 0;
  f.buffer.resize(old + n);
  if (f.file.Read(f.buffer.data() + old, n, got) != 0) got = 0;
  f.buffer.resize(old + got);
}

std::uint16_t unit_at(const std::string& b, std::size_t i) {
  return static_cast<std::uint16_t>(static_cast<unsigned char>(b[i]) | (static_cast<unsigned char>(b[i + 1]) << 8));
}

// The number of lines the line readers would give, counted in place: no
// line is held, so a file of one huge line costs no more memory than one of
// many short ones. Wide files end lines at whole code units only.
std::int32_t count_lines(UTL_LineFile& f, bool wide) {
  std::int64_t count = 0;
  bool open = false, after_cr = false;
  std::string units;  // wide: a unit split between two chunks, then the chunk
  while (refill(f)) {
    std::string_view b = std::string_view(f.buffer).substr(f.pos);
    f.pos = f.buffer.size();
    if (wide && !units.empty()) {
      units.append(b);
      b = units;
    }
    const std::size_t step = wide ? 2 : 1;
    std::size_t i = 0;
    for (; i + step <= b.size(); i += step) {
      const std::uint32_t c = wide ? static_cast<std::uint32_t>(static_cast<unsigned char>(b[i]) |
                                                                (static_cast<unsigned char>(b[i + 1]) << 8))
                                   : static_cast<unsigned char>(b[i]);
      if (after_cr && c == 0x0A) {
        after_cr = false;
        continue;
      }
      after_cr = c == 0x0D;
      if (c == 0x0D || c == 0x0A) {
        ++count;
        open = false;
      } else {
        open = true;
      }
    }
    std::string rest(b.substr(i));
    units.swap(rest);
  }
  // A last line without an end is a line; so is a lone odd byte.
  if (open || !units.empty()) ++count;
  return static_cast<std::int32_t>(std::min<std::int64_t>(count, INT32_MAX));
}

}  // namespace

bool UTL_LooksUtf16WithoutMark(std::string_view bytes) {
  if (bytes.size() < 2 || bytes.size() % 2 != 0) return false;
  for (std::size_t i = 1; i < bytes.size() && i < 512; i += 2)
    if (bytes[i] != 0) return false;
  return true;
}

std::int32_t UTL_LineFile::Open(std::u16string_view path, std::uint64_t start, std::uint64_t max_bytes) {
  buffer.clear();
  pos = 0;
  std::uint32_t err = file.Open(path, PLT_kOpenRead | PLT_kOpenLockShared);
  std::uint64_t size = 0;
  if (!err) err = file.Size(size);
  if (!err && size > max_bytes) err = utl::kWinFileTooLarge;
  if (!err && start) err = file.Seek(start);
  if (err) {
    file.Close();
    return utl::FailWith(err);
  }
  return 0;
}

std::int32_t UTL_ReadNextLine(UTL_LineFile& f, std::string& line) {
  line.clear();
  while (refill(f)) {
    std::size_t end = f.buffer.find_first_of("\r\n", f.pos);
    if (end == std::string::npos) {
      line.append(f.buffer, f.pos, std::string::npos);
      f.pos = f.buffer.size();
      continue;
    }
    line.append(f.buffer, f.pos, end - f.pos);
    f.pos = end + 1;
    if (f.buffer[end] == '\r') {
      if (f.pos == f.buffer.size()) extend(f, 1);
      if (f.pos < f.buffer.size() && f.buffer[f.pos] == '\n') ++f.pos;
    }
    return 1;
  }
  return line.empty() ? 0 : 1;
}

// Line ends are looked for at whole code units only (even offsets from where
// reading began), so a unit such as U+0D30 followed by U+0A00 never reads as
// a CR LF straddling two characters.
std::int32_t UTL_ReadNextLineW(UTL_LineFile& f, std::u16string& line) {
  line.clear();
  std::string bytes;
  bool ended = false;
  while (!ended && refill(f)) {
    std::size_t i = f.pos;
    for (; i + 1 < f.buffer.size(); i += 2) {
      std::uint16_t u = unit_at(f.buffer, i);
      if (u != 0x0D && u != 0x0A) continue;
      bytes.append(f.buffer, f.pos, i - f.pos);
      f.pos = i + 2;
      if (u == 0x0D) {
        if (f.pos == f.buffer.size()) extend(f, 2);
        if (f.pos + 1 < f.buffer.size() && unit_at(f.buffer, f.pos) == 0x0A) f.pos += 2;
      }
      ended = true;
      break;
    }
    if (!ended) {
      bytes.append(f.buffer, f.pos, std::string::npos);
      f.pos = f.buffer.size();
    }
  }
  line = INT_ByteStringToWstr(bytes);
  return ended || !bytes.empty() ? 1 : 0;
}

void UTL_DetectFileFormat(std::u16string_view path, std::int32_t& code, std::u16string& line_ending,
                          std::int32_t& mark, std::int32_t& done) {
  code = mark = done = 0;
  line_ending.clear();
  if (!UTL_IsExistingFile(path)) return;
  PLT_File file;
  if (file.Open(path, PLT_kOpenRead | PLT_kOpenLockShared) != 0) return;
  std::string head;
  if (read_head(file, 4096, head) != 0) return;
  code = utl::EncodingOf(head, false);
  mark = utl::MarkLength(code) > 0 ? 1 : 0;
  const std::string_view h = head;
  // UTF-16LE without a mark keeps its code (5), but its line ends are read
  // as units: as bytes, CR LF there is CR NUL LF NUL, which reads as LF.
  line_ending = code == UTL_kEncUtf16Bom ? utl::LineEndingOf(std::u16string_view(INT_ByteStringToWstr(h.substr(2))))
                : UTL_LooksUtf16WithoutMark(h.substr(0, h.size() & ~std::size_t{1}))
                    ? utl::LineEndingOf(std::u16string_view(INT_ByteStringToWstr(h)))
                    : utl::LineEndingOf(h);
  done = 1;
}

std::int32_t UTL_AnalyzeFile(std::u16string_view path, std::int32_t& code, std::int32_t& lines) {
  code = lines = 0;
  if (!UTL_IsExistingFile(path)) return 0;
  std::uint64_t start = 0;
  std::int32_t enc = UTL_kEncBytes;
  UTL_LineFile f;
  std::int32_t number = f.Open(path);
  if (!number) {
    std::string head;
    if (std::uint32_t err = read_head(f.file, 512, head)) number = utl::FailWith(err);
    enc = utl::EncodingOf(head, true);
    start = utl::MarkLength(enc);
    if (!number)
      if (std::uint32_t err = f.file.Seek(start)) number = utl::FailWith(err);
  }
  if (number) {
    MCP_Log(3, "UTL_AnalyzeFile Error: " + std::to_string(number) + " - " + INT_WstrToAnsi(UTL_FileErrorText(number)) +
                   " for path: " + INT_WstrToAnsi(path));
    return 0;
  }
  code = enc;
  lines = count_lines(f, utl::IsUtf16(enc));
  return 1;
}

std::int32_t UTL_CountFileLines(std::u16string_view path) {
  if (!UTL_IsExistingFile(path)) return 0;
  UTL_LineFile f;
  // Counting holds no line, so a file of any length can be counted.
  if (f.Open(path, 0, UINT64_MAX) != 0) return 0;
  return count_lines(f, false);
}
