// Whole-file readers: raw bytes, UTF-8 turned ANSI, raw UTF-16LE, and text
// decoded by its byte-order mark.
#include <cstdint>

#include "json/encoding.h"
#include "platform/file.h"
#include "platform/file_info.h"
#include "server/util/text_util.h"
#include "server/util/utl_file_errors.h"
#include "server/util/utl_file_format.h"
#include "server/util/utl_file_read.h"
#include "server/util/utl_internal.h"

namespace {


// Any failure leaves `bytes` empty and the file error number recorded. At
// most max_bytes + 1 bytes are ever held, so a file that grows while it is
// read cannot take more memory than its bound.
bool read_whole(std::u16string_view path, std::string& bytes, std::uint64_t max_bytes = UTL_kMaxSourceFileBytes) {
  bytes.clear();
  utl::SetLastFileError(0);
  if (!UTL_IsExistingFile(path)) {
    utl::FailWith(2);
    return false;
  }
  PLT_File file;
  std::uint32_t err = file.Open(path, PLT_kOpenRead | PLT_kOpenLockShared);
  std::uint64_t size = 0;
  if (!err) err = file.Size(size);
  if (!err && size > max_bytes) err = utl::kWinFileTooLarge;
  // The size is a hint only: the loop reads to the true end.
  std::size_t chunk = size > 0 && size < (1u << 26) ? static_cast<std::size_t>(size) + 1 : 1u << 16;
  while (!err) {
    if (bytes.size() > max_bytes) {
      err = utl::kWinFileTooLarge;
      break;
    }
    // One byte past the bound is enough to see the file is longer.
    if (const std::uint64_t room = max_bytes - bytes.size(); room < chunk) chunk = static_cast<std::size_t>(room) + 1;
    std::size_t old = bytes.size(), got = 0;
    bytes.resize(old + chunk);
    err = file.Read(bytes.data() + old, chunk, got);
    bytes.resize(old + got);
    if (got < chunk) break;
    chunk = 1u << 16;
  }
  if (err) {
    bytes.clear();
    utl::FailWith(err);
    return false;
  }
  return true;
}

}  // namespace

std::u16string UTL_FileTooLargeText(std::u16string_view path, std::uint64_t max_bytes) {
  PLT_FileInfo info;
  if (PLT_FileInfoOf(path, info) != 0 || info.kind != PLT_PathKind::File || info.size <= max_bytes) return {};
  return u"File Too Large: The file at '" + std::u16string(path) + u"' holds " +
         INT_PlainNumberW(static_cast<std::int64_t>(info.size)) + u" bytes; at most " +
         INT_PlainNumberW(static_cast<std::int64_t>(max_bytes)) + u" bytes are read.";
}

std::int32_t UTL_ReadFileBytes(std::u16string_view path, std::string& bytes) {
  return read_whole(path, bytes) ? 1 : 0;
}

std::int32_t UTL_ReadFileUtf8(std::u16string_view path, std::string& text) {
  text.clear();
  std::string bytes;
  if (!read_whole(path, bytes)) return 0;
  std::string_view body = bytes;
  if (body.starts_with("\xEF\xBB\xBF")) body.remove_prefix(3);
  text = INT_WstrToAnsi(INT_Utf8ToWstr(body));
  return 1;
}

std::int32_t UTL_ReadFileWide(std::u16string_view path, std::u16string& text) {
  text.clear();
  std::string bytes;
  if (!read_whole(path, bytes)) return 0;
  text = INT_ByteStringToWstr(bytes);
  return 1;
}

bool UTL_ReadTextFile_W(std::u16string_view path, std::u16string& text, std::uint64_t max_bytes) {
  text.clear();
  std::string bytes;
  if (!read_whole(path, bytes, max_bytes)) return false;
  const std::int32_t code = utl::EncodingOf(bytes, false);
  const std::string_view body = std::string_view(bytes).substr(utl::MarkLength(code));
  text = code == UTL_kEncUtf16Bom ? INT_ByteStringToWstr(body) : INT_Utf8ToWstr(body);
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
  code = utl::EncodingOf(all, true);
  mark = utl::MarkLength(code) > 0 ? 1 : 0;
  const std::string_view body = std::string_view(all).substr(utl::MarkLength(code));
  if (utl::IsUtf16(code)) {
    wide = INT_ByteStringToWstr(body);
    line_ending = utl::LineEndingOf(std::u16string_view(wide));
  } else {
    bytes = body;
    line_ending = utl::LineEndingOf(body);
  }
  done = 1;
}
