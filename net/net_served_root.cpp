// The served root: the one folder file serving reads from. A path is judged
// twice: as text (folded, by whole components) before anything is opened,
// and by the file actually opened (links resolved), so neither "..", a
// sibling folder whose name starts like the root's, nor a link inside the
// root that points out of it reaches a file outside.
#include <mutex>

#include "foundation/log_line.h"
#include "foundation/text_ascii.h"
#include "net/net_files.h"
#include "net/net_protocols_internal.h"
#include "platform/file.h"
#include "server/util/text_util.h"
#include "server/util/utl_paths.h"

namespace {

std::mutex g_root_mu;
std::u16string g_root;  // full path without a trailing "\" (but "C:\"), "" none

bool rooted(std::u16string_view path) {
  return UTL_IsAbsolutePath(path) || (!path.empty() && (path[0] == u'\\' || path[0] == u'/'));
}

bool within(std::u16string_view full, std::u16string_view root) {
  if (root.empty() || full.size() < root.size() || full.compare(0, root.size(), root) != 0) return false;
  return full.size() == root.size() || root.back() == u'\\' || full[root.size()] == u'\\';
}

}  // namespace

std::int32_t NW_SetServedRoot(std::u16string_view folder) {
  std::u16string full;
  std::int32_t result = 1;
  if (!TextTrimBlanks(folder).empty()) {
    full = UTL_PathFull(folder);
    if (full.size() > 3 && full.back() == u'\\') full.pop_back();
    if (PLT_PathKindOf(full) != PLT_PathKind::Folder) {
      MCP_LogLine(1) << u"NW_SetServedRoot: Not a folder: " << folder;
      full.clear();
      result = 0;
    }
  }
  std::lock_guard<std::mutex> lk(g_root_mu);
  g_root = std::move(full);
  return result;
}

std::u16string INT_ServedRoot() {
  std::lock_guard<std::mutex> lk(g_root_mu);
  return g_root;
}

std::u16string INT_ServedRoot_Resolve(std::u16string_view path) {
  const std::u16string root = INT_ServedRoot();
  if (root.empty() || TextTrimBlanks(path).empty()) return {};
  const std::u16string full = UTL_PathFull(rooted(path) ? std::u16string(path) : UTL_JoinPath(root, path));
  return within(full, root) ? full : std::u16string();
}

bool INT_ServedRoot_Holds(std::int64_t file) {
  const std::u16string root = INT_ServedRoot();
  const std::shared_ptr<NetFile> f = NW_Internal_File(file);
  return !root.empty() && f && f->file.LiesWithin(root);
}
