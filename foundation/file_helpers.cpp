/*
 * Implements the whole-file reads and writes, existence and size tests, and folder creation
 * declared in the header. Names are converted from the ANSI code page to UTF-16 before each
 * platform call. The tests go through one exact-name lookup, which refuses wildcard names. Each
 * call opens its own file, so these functions share no state except the lock that orders appends.
 */
#include "foundation/file_helpers.h"

#include <mutex>

#include "platform/codepage.h"
#include "platform/file.h"
#include "platform/file_info.h"

namespace {

// Held for a whole F_AppendText, so two threads of this process never interleave their seek and
// write.
std::mutex g_append_lock;

std::u16string wide(std::string_view name) { return PLT_AnsiToUtf16(name); }

bool has_wildcard(std::string_view name) { return name.find_first_of("*?") != std::string_view::npos; }

// The entry the file search would find for exactly this name.
bool find_entry(std::string_view name, PLT_FileInfo& info) {
  // Wildcards are refused so that the lookup can only find the entry of this exact name.
  if (name.empty() || has_wildcard(name)) return false;
  return PLT_FileInfoOf(wide(name), info) == 0;
}

}  // namespace

std::int32_t F_EE(std::string_view name, std::string& content) {
  content.clear();
  std::u16string path = wide(name);
  if (PLT_PathKindOf(path) == PLT_PathKind::Folder) return 0;
  PLT_File file;
  if (file.Open(path, PLT_kOpenRead | PLT_kOpenLockShared) != 0) return 0;
  std::uint64_t size = 0;
  if (file.Size(size) != 0) return 0;
  std::string bytes(size, '\0');
  std::size_t got = 0;
  // An empty file skips the read and returns 1 with empty content.
  if (size && file.Read(bytes.data(), bytes.size(), got) != 0) return 0;
  // A file that shrank meanwhile gives what is there.
  bytes.resize(got);
  content = std::move(bytes);
  return 1;
}

std::int32_t F_BJ(std::string_view name, std::string_view content) {
  // Cleared first so that a read-only file can still be opened for writing.
  F_ClearAttributes(name);
  PLT_File file;
  if (file.Open(wide(name), PLT_kOpenWrite | PLT_kOpenCreate | PLT_kOpenLockExclusive) != 0) return 0;
  if (file.Write(content.data(), content.size()) != 0) return 0;
  // Cuts the file at the end of what was written: an old 100-byte file rewritten with 40 bytes
  // ends at 40 bytes.
  return file.TruncateHere() == 0 ? 1 : 0;
}

std::int32_t F_AppendText(std::string_view name, std::string_view text) {
  std::lock_guard<std::mutex> hold(g_append_lock);
  PLT_File file;
  if (file.Open(wide(name), PLT_kOpenRead | PLT_kOpenWrite | PLT_kOpenCreate | PLT_kOpenLockExclusive) != 0)
    return 0;
  // The seek comes first, so the write always lands after the current last byte, and the truncate
  // that follows leaves the length as written.
  if (file.SeekEnd() != 0 || file.Write(text.data(), text.size()) != 0) return 0;
  return file.TruncateHere() == 0 ? 1 : 0;
}

void F_ClearAttributes(std::string_view name) {
  if (F_Exists(name)) PLT_ClearReadOnly(wide(name));
}

std::int32_t F_Exists(std::string_view path) {
  while (!path.empty() && (path.back() == ' ' || path.back() == '\\' || path.back() == '/' || path.back() == '\0'))
    path.remove_suffix(1);
  if (path.empty()) return 0;
  std::string name(path);
  if (name.size() == 2 && name[1] == ':') name += '\\';  // a bare drive names its root
  PLT_FileInfo info;
  return find_entry(name, info) ? 1 : 0;
}

std::int32_t F_CanOpen(std::string_view path) {
  std::u16string w = wide(path);
  PLT_File file;
  // Close runs even when Open failed. Results range over 0 to 3, and 2 alone means a folder that
  // would not open for reading.
  std::int32_t result = file.Open(w, PLT_kOpenRead | PLT_kOpenLockShared) == 0 ? 1 : 0;
  file.Close();
  if (PLT_PathKindOf(w) == PLT_PathKind::Folder) result += 2;
  return result;
}

void F_MakeDirs(std::string_view path) {
  while (!path.empty() && static_cast<unsigned char>(path.front()) <= 32) path.remove_prefix(1);
  while (!path.empty() && static_cast<unsigned char>(path.back()) <= 32) path.remove_suffix(1);
  while (!path.empty() && path.back() == '\\') path.remove_suffix(1);
  std::string p(path);
  // Each level then ends in a backslash: "C:\a\b" becomes "C:\a\b\", and the loop tries "C:\a\"
  // and "C:\a\b\".
  p += '\\';
  bool drive = p.size() >= 3 && p.compare(1, 2, ":\\") == 0;
  bool network = p.size() >= 2 && p.compare(0, 2, "\\\\") == 0;
  if (!drive && !network) return;
  // Starting at 3 skips the drive root "C:\"; a network path also tries its server and share
  // levels.
  for (std::size_t i = 3; i < p.size(); ++i) {
    if (p[i] != '\\') continue;
    std::u16string level = wide(std::string_view(p).substr(0, i + 1));
    if (PLT_PathKindOf(level) != PLT_PathKind::Folder) PLT_MakeFolder(level);  // failures: the next level still tries
  }
}

std::int64_t F_Size(std::string_view name) {
  PLT_FileInfo info;
  return find_entry(name, info) ? static_cast<std::int64_t>(info.size) : -1;
}

std::int64_t F_SizeQ(std::string_view name) {
  PLT_FileInfo info;
  // Unlike F_Size, a missing file or a wildcard name reads as 0 rather than -1.
  return find_entry(name, info) ? static_cast<std::int64_t>(info.size) : 0;
}

std::int32_t F_WriteTime(std::string_view name, PLT_LocalTime& time) {
  PLT_FileInfo info;
  if (!find_entry(name, info)) return 0;
  time = PLT_LocalTimeOf(info.write_seconds, info.write_nanoseconds);
  return 1;
}
