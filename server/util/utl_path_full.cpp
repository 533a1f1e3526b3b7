// The full form of a path, folded as text (no file system access).
#include <vector>

#include "foundation/log.h"
#include "foundation/text_ascii.h"
#include "platform/vdrive.h"
#include "server/util/text_util.h"
#include "server/util/utl_paths.h"

namespace {

constexpr std::size_t kMaxPath = 32767;

bool is_letter(char16_t c) { return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z'); }

// prefix + the components of `rest` with "." and ".." folded away.
std::u16string fold(std::u16string_view prefix, std::u16string_view rest, bool keep_trailing) {
  std::vector<std::u16string_view> parts;
  std::size_t at = 0;
  while (at <= rest.size()) {
    std::size_t end = rest.find(u'\\', at);
    if (end == std::u16string_view::npos) end = rest.size();
    std::u16string_view part = rest.substr(at, end - at);
    if (part == u"..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != u".") {
      parts.push_back(part);
    }
    at = end + 1;
  }
  std::u16string out(prefix);
  for (std::u16string_view part : parts) {
    out += u'\\';
    out += part;
  }
  if (parts.empty() || keep_trailing) out += u'\\';
  return out;
}

std::u16string full_path(std::u16string p) {
  for (char16_t& c : p)
    if (c == u'/') c = u'\\';
  if (p.starts_with(u"\\\\?\\")) return p;
  const bool trailing = p.size() > 1 && p.back() == u'\\';
  if (p.starts_with(u"\\\\")) {
    // \\server\share stays; what follows folds below it.
    std::size_t server_end = p.find(u'\\', 2);
    if (server_end == std::u16string::npos) return p;
    std::size_t share_end = p.find(u'\\', server_end + 1);
    if (share_end == std::u16string::npos) return p;
    return fold(std::u16string_view(p).substr(0, share_end), std::u16string_view(p).substr(share_end), trailing);
  }
  if (p.size() > 2 && p[1] == u':' && is_letter(p[0]) && p[2] == u'\\')
    return fold(std::u16string_view(p).substr(0, 2), std::u16string_view(p).substr(2), trailing);
  // Only a path that is not whole asks the system for the current folder.
  const std::u16string current = PLT_CurrentFolder();
  if (p.size() >= 2 && p[1] == u':' && is_letter(p[0])) {
    // "X:name": the current folder when it is on that drive, else its root.
    const bool same = current.size() >= 2 && (current[0] | 0x20) == (p[0] | 0x20);
    std::u16string base = same ? current : std::u16string(p.substr(0, 2)) + u"\\";
    return full_path(base + u"\\" + p.substr(2));
  }
  if (p.starts_with(u"\\")) return fold(std::u16string_view(current).substr(0, 2), p, trailing);
  return full_path(current + u"\\" + p);
}

}  // namespace

std::u16string UTL_PathFull(std::u16string_view path) {
  if (TextTrimBlanks(path).empty()) {
    MCP_Log(1, "UTL_PathFull: Empty or invalid input path");
    return {};
  }
  const std::u16string_view given = path.substr(0, kMaxPath);
  std::u16string result = full_path(std::u16string(given));
  MCP_LogLine(3) << u"UTL_PathFull: Successfully resolved \"" << given << u"\" to \"" << result << u"\"";
  return result;
}
