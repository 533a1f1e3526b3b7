/*
 * Reads and writes the containers' text forms: a binary image of length-prefixed byte items, and
 * line files with CR LF line ends and paths in the ANSI code page. Parsing an image gives views
 * into that image, so the views last only as long as the image does. Saving writes CR LF after
 * every line. Loading reads the whole file, cuts it at the first 0x1A byte and splits it at CR
 * with an optional LF. File failures come back as 154 and are not raised.
 */
#include "foundation/cont_io_internal.h"

#include "foundation/cont_core.h"
#include "foundation/file_helpers.h"
#include "platform/codepage.h"
#include "platform/dir.h"
#include "platform/file.h"
#include "platform/file_info.h"

bool ContImageTextItems(std::string_view image, std::size_t unit, std::vector<std::string_view>& items) {
  items.clear();
  // An empty image is a valid empty list; a non-empty one needs at least the 4-byte count.
  if (image.empty()) return true;
  std::size_t at = 0;
  auto read_int32 = [&](std::int32_t& v) {
    if (image.size() - at < 4) return false;
    std::memcpy(&v, image.data() + at, 4);
    at += 4;
    return true;
  };
  std::int32_t count = 0;
  if (!read_int32(count) || count < 0) return false;
  // Every item takes at least 4 bytes, which bounds a forged count.
  if (static_cast<std::size_t>(count) > (image.size() - at) / 4) return false;
  items.reserve(static_cast<std::size_t>(count));
  for (std::int32_t i = 0; i < count; ++i) {
    std::int32_t length = 0;
    if (!read_int32(length) || length < 0) return false;
    auto bytes = static_cast<std::size_t>(length);
    // Each length must be a whole number of units: with unit 2 a length of 3 is refused. Bytes
    // after the last item are not checked.
    if (bytes % unit != 0 || image.size() - at < bytes) return false;
    items.push_back(image.substr(at, bytes));
    at += bytes;
  }
  return true;
}

std::int32_t ContFileSaveLines(std::string_view file_name, const std::vector<std::string_view>& lines) {
  std::u16string path = PLT_AnsiToUtf16(file_name);
  PLT_File file;
  // Root passes the permission bits: a read-only file is refused here.
  if (PLT_FileIsReadOnly(path)) return kContFile;
  unsigned flags = PLT_kOpenWrite | PLT_kOpenCreate | PLT_kOpenTruncate | PLT_kOpenLockExclusive;
  // The open truncates an existing file and holds an exclusive lock while it is written.
  if (file.Open(path, flags) != 0) return kContFile;
  std::string bytes = ContJoinLines(lines);
  return file.Write(bytes.data(), bytes.size()) != 0 ? kContFile : 0;
}

std::int32_t ContFileLoadLines(std::string_view file_name, std::vector<std::string>& lines) {
  lines.clear();
  std::string bytes;
  if (F_EE(file_name, bytes) != 1) return kContFile;
  // The lines are copied because `bytes` is a local buffer.
  for (std::string_view line : ContReadLines(bytes)) lines.emplace_back(line);
  return 0;
}

std::vector<std::string_view> ContReadLines(std::string_view bytes) {
  bytes = bytes.substr(0, bytes.find('\x1A'));
  std::vector<std::string_view> lines;
  std::size_t at = 0;
  while (at < bytes.size()) {
    std::size_t cr = bytes.find('\r', at);
    if (cr == std::string_view::npos) {
      lines.push_back(bytes.substr(at));
      break;
    }
    lines.push_back(bytes.substr(at, cr - at));
    at = cr + 1;
    // Example: "a\r\nb\rc" gives a, b and c. A final CR LF adds no empty line.
    if (at < bytes.size() && bytes[at] == '\n') ++at;
  }
  return lines;
}

std::vector<std::string_view> ContSplitLines(std::string_view text) {
  std::vector<std::string_view> pieces;
  std::size_t at = 0;
  // Only CR LF pairs split the text; a lone CR stays in its piece. Example: "a\r\n\r\nb" gives a,
  // an empty piece and b.
  for (std::size_t d; (d = text.find("\r\n", at)) != std::string_view::npos; at = d + 2)
    pieces.push_back(text.substr(at, d - at));
  if (at < text.size()) pieces.push_back(text.substr(at));
  return pieces;
}

std::string ContJoinLines(const std::vector<std::string_view>& lines) {
  std::size_t total = 0;
  for (std::string_view line : lines) total += line.size() + 2;
  std::string out;
  out.reserve(total);
  for (std::string_view line : lines) {
    out += line;
    out += "\r\n";
  }
  return out;
}

std::vector<std::string> ContFolderFiles(std::string_view folder, std::string_view pattern, bool paths) {
  std::vector<std::string> names;
  std::u16string base = PLT_AnsiToUtf16(folder);
  if (!PLT_FolderExists(base)) return names;
  while (!base.empty() && base.back() == u'\\') base.pop_back();
  base += u'\\';
  std::vector<PLT_FindData> found;
  // A failed search gives an empty list, the same result as a folder that does not exist.
  if (PLT_FindFiles(base + PLT_AnsiToUtf16(pattern), found) != 0) return names;
  // The folder keeps its own bytes in the paths.
  while (!folder.empty() && folder.back() == '\\') folder.remove_suffix(1);
  std::string ansi_base = std::string(folder) + '\\';
  for (const PLT_FindData& f : found) {
    // Directories, hidden files and system files are left out.
    if (f.directory || f.hidden || f.system) continue;
    names.push_back(paths ? ansi_base + PLT_Utf16ToAnsi(f.name) : PLT_Utf16ToAnsi(f.name));
  }
  return names;
}
