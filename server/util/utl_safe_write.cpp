// Safe whole-file saves and the plain writers of the tools.
#include <cstdio>

#include "foundation/http_state.h"
#include "foundation/log.h"
#include "json/encoding.h"
#include "platform/clock.h"
#include "platform/file.h"
#include "server/util/text_util.h"
#include "server/util/utl_file_errors.h"
#include "server/util/utl_file_read.h"
#include "server/util/utl_safe_write.h"
#include "server/util/utl_internal.h"

namespace {

constexpr std::uint32_t kFileError = 7;
constexpr int kNameTries = 20;

std::string ansi(std::u16string_view s) { return INT_WstrToAnsi(s); }

// The seconds since local midnight as plain decimal text, the fraction kept
// and its trailing zeros dropped.
std::string seconds_text() {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.3f", PLT_LocalSecondsOfDay());
  std::string s = buf;
  while (s.back() == '0') s.pop_back();
  if (s.back() == '.') s.pop_back();
  return s;
}

std::int32_t random_1000_9999() {
  std::uint32_t r = 0;
  PLT_RandomBytes(&r, sizeof r);
  return static_cast<std::int32_t>(1000 + r % 9000);
}

// Writes the bytes to a new temporary file beside the target and renames it
// over the target; on any failure the temporary file is gone and the target
// as it was.
std::int32_t safe_save(std::u16string_view path, std::string_view bytes, std::string_view context,
                       std::string_view failure) {
  PLT_File file;
  std::u16string temp;
  std::uint32_t err = 0;
  // A fresh name every time: the exclusive create fails rather than reuse a
  // name that someone took in the meantime.
  for (int i = 0; i < kNameTries; ++i) {
    temp = UTL_MakeTempFileName(path);
    if (temp.empty()) {
      HTP_SetLastError(context, kFileError, "Could not generate a temporary file path.", "");
      return 0;
    }
    err = file.Open(temp, PLT_kOpenRead | PLT_kOpenWrite | PLT_kOpenNew);
    if (err != 183 && err != 80) break;
  }
  bool created = err == 0;
  if (!err) err = file.Write(bytes.data(), bytes.size());
  if (!err) err = file.SetModeLike(path);
  if (!err) err = file.Sync();
  file.Close();
  if (!err) err = PLT_RenameFile(temp, path);
  if (!err) return 1;
  if (created) PLT_DeleteFile(temp);
  HTP_SetLastError(context, kFileError, std::string(failure) + ansi(path), "");
  utl::FailWith(err);
  return 0;
}

}  // namespace

std::u16string UTL_MakeTempFileName(std::u16string_view path) {
  if (path.size() > 260) return {};
  std::size_t sep = path.find_last_of(u"\\:");
  if (sep == path.npos) return {};
  const std::u16string folder(path.substr(0, sep + 1));
  for (;;) {
    std::u16string name = folder + u"~" + INT_Utf8ToWstr(seconds_text() + std::to_string(random_1000_9999())) + u".tmp";
    if (PLT_PathKindOf(name) == PLT_PathKind::None) return name;
  }
}

bool UTL_IsTempFileName(std::u16string_view name) {
  if (name.size() < 6 || !name.starts_with(u"~") || !name.ends_with(u".tmp")) return false;
  const std::u16string_view middle = name.substr(1, name.size() - 5);
  return middle.find_first_not_of(u"0123456789.") == std::u16string_view::npos;
}

std::int32_t UTL_SafeSaveFile_S(std::u16string_view path, std::string_view bytes) {
  return safe_save(path, bytes, "UTL_SafeSaveFile_S", "File save failed for: ");
}

std::int32_t UTL_SafeSaveFile_W(std::u16string_view path, std::u16string_view text) {
  return safe_save(path, INT_WstrToByteString(text), "UTL_SafeSaveFile_W", "Unicode file save failed for: ");
}

namespace {

std::int32_t replace_checked(std::u16string_view path, const std::string& bytes) {
  utl::SetLastFileError(0);
  if (!UTL_SafeSaveFile_S(path, bytes)) return 0;
  std::string back;
  if (!UTL_ReadFileBytes(path, back) || back != bytes) {
    utl::SetLastFileError(0);
    MCP_Log(1, "UTL_ReplaceFile_Text: " + ansi(path) + "\r\n Verification failed. File content does not match expectation.");
    return 0;
  }
  return -1;
}

// A failed append (a full disk, a short write) leaves the file as it was:
// cut back to its old length, or gone when the append made it.
void UndoAppend(PLT_File& file, std::u16string_view path, std::uint64_t old_size, bool existed) {
  if (!file.IsOpen()) return;
  if (!existed) {
    file.Close();
    PLT_DeleteFile(path);
  } else if (file.Seek(old_size) == 0) {
    file.TruncateHere();
  }
}

}  // namespace

std::int32_t UTL_ReplaceFile_Text(std::u16string_view path, std::string_view text) {
  return replace_checked(path, utl::CrLfLineEnds(text));
}

std::int32_t UTL_ReplaceFile_TextW(std::u16string_view path, std::u16string_view text) {
  return replace_checked(path, "\xFF\xFE" + INT_WstrToByteString(utl::CrLfLineEnds(text)));
}

// The written bytes are checked through the same handle, still under the
// exclusive lock, so another writer cannot slip in between write and check.
std::int32_t UTL_WriteFile_Text(std::u16string_view path_in, std::string_view text_in, std::int32_t append) {
  const std::string text = utl::CrLfLineEnds(text_in);
  MCP_LogLine(3) << "UTL_WriteFile_Text: Attempting to write to path: '" << path_in << "', Mode: "
                 << (append ? "APPEND" : "OVERWRITE");
  std::u16string path(path_in);
  for (int i = 0; i < 2; ++i) path = utl::ReplaceAll<char16_t>(path, u"\\\\", u"\\");
  const std::string p = ansi(path);
  utl::SetLastFileError(0);

  PLT_File file;
  std::uint64_t start = 0;
  const bool existed = UTL_IsExistingFile(path);
  std::uint32_t err = file.Open(path, PLT_kOpenRead | PLT_kOpenWrite | PLT_kOpenCreate | PLT_kOpenLockExclusive |
                                          (append ? 0u : PLT_kOpenTruncate));
  if (!err && append) err = file.Size(start);
  if (!err) err = file.Seek(start);
  if (!err) err = file.Write(text.data(), text.size());
  if (err) {
    MCP_Log(1, "UTL_WriteFile_Text: Write operation failed for path: '" + p + "'. OS Error Code: " +
                   std::to_string(utl::FailWith(err)));
    if (append) UndoAppend(file, path, start, existed);
    return 0;
  }
  if (!UTL_IsExistingFile(path)) {
    MCP_Log(1, "UTL_WriteFile_Text:" + p + "\r\n Verification failed. File does not exist at path: '" + p +
                   "' after write attempt.");
    return 0;
  }
  MCP_LogLine(3) << "UTL_WriteFile_Text:" << p << "\r\n File exists after write attempt. Verifying content...";
  // Overwrite: the whole file must be the text. Append: the file must have
  // grown by exactly the text, and end with it.
  std::uint64_t size = 0;
  std::string back(text.size(), '\0');
  std::size_t got = 0;
  err = file.Size(size);
  if (!err) err = file.Seek(start);
  if (!err) err = file.Read(back.data(), back.size(), got);
  if (err) {
    MCP_Log(1, "UTL_WriteFile_Text: Verification failed. Could not read back file '" + p +
                   "' after write. OS Error Code: " + std::to_string(UTL_FileErrorFromWinError(err)));
    return 0;
  }
  back.resize(got);
  if (size != start + text.size() || back != text) {
    MCP_Log(1, "UTL_WriteFile_Text: " + p + "\r\n Verification failed. File exists but content does not match expectation.");
    if (append) UndoAppend(file, path, start, existed);
    return 0;
  }
  MCP_LogLine(3) << "UTL_WriteFile_Text: " << p
                 << "\r\n Verification successful. File exists and content matches expected.";
  return -1;
}

std::int32_t UTL_WriteFile_TextW(std::u16string_view path, std::u16string_view text, std::int32_t append) {
  std::string bytes = INT_WstrToByteString(utl::CrLfLineEnds(text));
  utl::SetLastFileError(0);
  PLT_File file;
  const bool existed = UTL_IsExistingFile(path);
  std::uint32_t err = file.Open(path, PLT_kOpenRead | PLT_kOpenWrite | PLT_kOpenCreate | PLT_kOpenLockExclusive);
  std::uint64_t size = 0;
  if (!err && append) err = file.Size(size);
  if (!err && append) err = file.SeekEnd();
  // A new or empty file gets its mark, whichever way it is written.
  if (!err && (!append || size == 0)) bytes.insert(0, "\xFF\xFE");
  if (!err) err = file.Write(bytes.data(), bytes.size());
  if (!err && !append) err = file.TruncateHere();
  if (err) {
    utl::FailWith(err);
    if (append) UndoAppend(file, path, size, existed);
    return 0;
  }
  return 1;
}

bool UTL_WriteFileBytes(std::u16string_view path, std::string_view bytes) {
  utl::SetLastFileError(0);
  PLT_File file;
  std::uint32_t err = file.Open(path, PLT_kOpenRead | PLT_kOpenWrite | PLT_kOpenCreate | PLT_kOpenLockExclusive);
  if (!err) err = file.Write(bytes.data(), bytes.size());
  if (!err) err = file.TruncateHere();
  if (err) {
    utl::FailWith(err);
    return false;
  }
  return true;
}
