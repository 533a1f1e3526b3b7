// Whole-file readers: raw bytes, UTF-8 turned ANSI, raw UTF-16LE, and text
// decoded by its byte-order mark.
#include <algorithm>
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
  UTL_BlockFile file;
  if (!UTL_OpenBlockFile(path, file, max_bytes)) return false;
  // The size is a hint only: the loop reads to the true end.
  std::size_t chunk = file.size > 0 && file.size < (1u << 26) ? static_cast<std::size_t>(file.size) + 1 : 1u << 16;
  // The first chunk is the size when opened plus one, so a file that did not grow ends in a single
  // read: a 100-byte file asks for 101, gets 100, and returns. A size of 0, or of 64 MiB and more,
  // starts with 64 KiB chunks instead.
  for (;;) {
    std::size_t old = bytes.size(), got = 0;
    // The string is grown before the read so the block lands in its own storage, then cut back to
    // the bytes actually read, so no unread tail is kept.
    bytes.resize(old + chunk);
    const bool read = UTL_ReadFileBlock(file, bytes.data() + old, chunk, got) != 0;
    bytes.resize(old + got);
    if (!read) {
      bytes.clear();
      return false;
    }
    // A short read means the end was reached. A full chunk may mean more follows, so another 64
    // KiB is asked for. A file exactly one chunk long needs one more read that gets 0.
    if (got < chunk) return true;
    chunk = 1u << 16;
  }
}

}  // namespace

std::int32_t UTL_OpenBlockFile(std::u16string_view path, UTL_BlockFile& f, std::uint64_t max_bytes) {
  // Every field is reset first, so a reused UTL_BlockFile starts fresh, and a failed open leaves
  // size and done at 0 with the file closed.
  f.file.Close();
  f.size = f.done = 0;
  f.max_bytes = max_bytes;
  // Cleared up front so that a successful open leaves 0 as the last file error.
  utl::SetLastFileError(0);
  if (!UTL_IsExistingFile(path)) {
    utl::FailWith(2);
    return 0;
  }
  std::uint32_t err = f.file.Open(path, PLT_kOpenRead | PLT_kOpenLockShared);
  // Each step runs only while err is still 0, so the first failure is the one recorded.
  if (!err) err = f.file.Size(f.size);
  // An over-long file is refused on its opened size before any byte is read.
  if (!err && f.size > max_bytes) err = utl::kWinFileTooLarge;
  if (err) {
    f.file.Close();
    utl::FailWith(err);
    return 0;
  }
  return 1;
}

std::int32_t UTL_ReadFileBlock(UTL_BlockFile& f, char* into, std::size_t n, std::size_t& got) {
  got = 0;
  // One byte past the bound is enough to see the file is longer.
  if (const std::uint64_t room = f.max_bytes - std::min(f.done, f.max_bytes); room < n)
    n = static_cast<std::size_t>(room) + 1;
  // When less than n is left under the bound, n becomes room + 1. With max_bytes 10 and done 8,
  // room is 2, so a request for 100 reads at most 3 bytes, and an 11th byte shows that the file is
  // too long.
  std::uint32_t err = f.file.Read(into, n, got);
  f.done += got;
  // The bytes past the bound are not handed over: got goes back to 0 and the file is closed, so
  // the caller sees a failure rather than a cut-off file.
  if (!err && f.done > f.max_bytes) err = utl::kWinFileTooLarge;
  if (err) {
    got = 0;
    f.file.Close();
    utl::FailWith(err);
    return 0;
  }
  return 1;
}

std::int32_t UTL_RewindBlockFile(UTL_BlockFile& f) {
  // done is reset before the seek, so the bound counts from the start again; a failed seek still
  // closes the file.
  f.done = 0;
  if (const std::uint32_t err = f.file.Seek(0); err != 0) {
    f.file.Close();
    utl::FailWith(err);
    return 0;
  }
  return 1;
}

std::u16string UTL_FileTooLargeText(std::u16string_view path, std::uint64_t max_bytes) {
  PLT_FileInfo info;
  // Gives "" when the info cannot be had, when the path is not a regular file, or when the file
  // fits within the bound, so the text appears only for a file that is really too long.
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
  // Only the UTF-8 mark is dropped; any other leading bytes go through to the conversion.
  if (body.starts_with("\xEF\xBB\xBF")) body.remove_prefix(3);
  text = INT_WstrToAnsi(INT_Utf8ToWstr(body));
  return 1;
}

std::int32_t UTL_ReadFileWide(std::u16string_view path, std::u16string& text) {
  text.clear();
  std::string bytes;
  if (!read_whole(path, bytes)) return 0;
  // No mark is looked for, so a leading FF FE stays in the text as U+FEFF.
  text = INT_ByteStringToWstr(bytes);
  return 1;
}

bool UTL_ReadTextFile_W(std::u16string_view path, std::u16string& text, std::uint64_t max_bytes) {
  text.clear();
  std::string bytes;
  if (!read_whole(path, bytes, max_bytes)) return false;
  // With guessing off, a file without a mark is always decoded as UTF-8, even when its bytes look
  // like UTF-16LE.
  const std::int32_t code = utl::EncodingOf(bytes, false);
  // MarkLength is 0 for code 5, so substr(0) keeps the whole file; for code 3 the two bytes FF FE
  // are skipped.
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
  // With guessing on, a file without a mark may come back as code 4 and be decoded as UTF-16LE.
  code = utl::EncodingOf(all, true);
  // mark is 1 only for codes 2 and 3, the codes that have a mark.
  mark = utl::MarkLength(code) > 0 ? 1 : 0;
  const std::string_view body = std::string_view(all).substr(utl::MarkLength(code));
  if (utl::IsUtf16(code)) {
    wide = INT_ByteStringToWstr(body);
    // For UTF-16 text the line ending is looked for in the decoded code units, so a CR LF is
    // matched as two units rather than as bytes with zeros between them.
    line_ending = utl::LineEndingOf(std::u16string_view(wide));
  } else {
    bytes = body;
    line_ending = utl::LineEndingOf(body);
  }
  // Set last, so that done 1 means every output was filled; after a failed read all outputs stay
  // empty or 0.
  done = 1;
}
