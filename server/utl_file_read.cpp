// Whole-file readers: raw bytes, UTF-8 turned ANSI, raw UTF-16LE, and text
// decoded by its byte-order mark.
#include "json/encoding.h"
#include "platform/codepage.h"
#include "platform/file.h"
#include "server/utl_files.h"
#include "server/utl_internal.h"

namespace {

bool starts(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

// Any failure leaves `bytes` empty and the file error number recorded.
bool read_whole(std::u16string_view path, std::string& bytes) {
  // bytes is cleared and the error number reset first, so each failing path below leaves bytes
  // empty and a success leaves error 0.
  bytes.clear();
  utl::SetLastFileError(0);
  // A missing path fails with error number 2 before any open is tried.
  if (!UTL_IsExistingFile(path)) {
    utl::FailWith(2);
    return false;
  }
  PLT_File file;
  std::uint32_t err = file.Open(path, PLT_kOpenRead | PLT_kOpenLockShared);
  std::uint64_t size = 0;
  // Size is asked only after a successful Open; a failing Open or Size skips the loop and reaches
  // the error branch.
  if (!err) err = file.Size(size);
  // The size is a hint only: the loop reads to the true end.
  std::size_t chunk = size > 0 && size < (1u << 26) ? static_cast<std::size_t>(size) + 1 : 1u << 16;
  // The first read asks one byte more than the size, so a file of that size ends in one short
  // read: 100 bytes with a chunk of 101. A read that fills its chunk goes on in 64 KiB reads until
  // one comes up short, maybe with 0 bytes.
  while (!err) {
    std::size_t old = bytes.size(), got = 0;
    bytes.resize(old + chunk);
    err = file.Read(bytes.data() + old, chunk, got);
    bytes.resize(old + got);
    if (got < chunk) break;
    chunk = 1u << 16;
  }
  // An error after some reads still drops every byte read.
  if (err) {
    bytes.clear();
    utl::FailWith(err);
    return false;
  }
  return true;
}

}  // namespace

std::int32_t UTL_ReadFileBytes(std::u16string_view path, std::string& bytes) {
  return read_whole(path, bytes) ? 1 : 0;
}

std::int32_t UTL_ReadFileUtf8(std::u16string_view path, std::string& text) {
  text.clear();
  std::string bytes;
  if (!read_whole(path, bytes)) return 0;
  std::string_view body = bytes;
  // A UTF-8 mark is dropped before the text goes through UTF-16 to the ANSI code page.
  if (starts(body, "\xEF\xBB\xBF")) body.remove_prefix(3);
  text = PLT_Utf16ToAnsi(PLT_Utf8ToUtf16(body));
  return 1;
}

std::int32_t UTL_ReadFileWide(std::u16string_view path, std::u16string& text) {
  text.clear();
  std::string bytes;
  if (!read_whole(path, bytes)) return 0;
  text = INT_ByteStringToWstr(bytes);
  return 1;
}

bool UTL_ReadTextFile_W(std::u16string_view path, std::u16string& text) {
  text.clear();
  std::string bytes;
  if (!read_whole(path, bytes)) return false;
  std::string_view b = bytes;
  // Only FF FE and EF BB BF are taken as marks; any other start is read as UTF-8, mark-less UTF-16
  // included.
  if (starts(b, "\xFF\xFE"))
    text = INT_ByteStringToWstr(b.substr(2));
  else if (starts(b, "\xEF\xBB\xBF"))
    text = PLT_Utf8ToUtf16(b.substr(3));
  else
    text = PLT_Utf8ToUtf16(b);
  return true;
}

void UTL_ReadTextFileEx(std::u16string_view path, std::string& bytes, std::u16string& wide, std::int32_t& code,
                        std::u16string& line_ending, std::int32_t& mark, std::int32_t& done) {
  bytes.clear();
  wide.clear();
  line_ending.clear();
  code = mark = done = 0;
  std::string all;
  if (!read_whole(path, all)) return;
  std::string_view b = all;
  if (starts(b, "\xFF\xFE")) {
    code = UTL_kEncUtf16Bom;
    mark = 1;
    wide = INT_ByteStringToWstr(b.substr(2));
  } else if (starts(b, "\xEF\xBB\xBF")) {
    code = UTL_kEncUtf8Bom;
    mark = 1;
    bytes = b.substr(3);
  } else {
    if (utl::LooksUtf16WithoutMark(b)) {
      code = UTL_kEncUtf16NoBom;
      wide = INT_ByteStringToWstr(b);
    } else {
      code = UTL_kEncBytes;
      bytes = b;
    }
  }
  // The line ending is judged on whichever buffer holds the text, the UTF-16 one for both UTF-16
  // codes.
  line_ending = code == UTL_kEncUtf16Bom || code == UTL_kEncUtf16NoBom
                    ? utl::LineEndingOf(std::u16string_view(wide))
                    : utl::LineEndingOf(std::string_view(bytes));
  done = 1;
}
