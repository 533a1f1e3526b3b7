// The served root: the one folder file serving reads from. A path is judged
// twice: as text (folded, by whole components) before anything is opened,
// so neither ".." nor a sibling folder whose name starts like the root's
// passes; then the file is opened beneath the root's folder, which is held
// open, so a link inside the root that leads out of it reaches nothing.
//
// The root follows its path: a request looks whether the path still names
// the folder held, at most once in kRootLookMs (the look is a system call
// on every request otherwise). When the folder was renamed away or
// replaced, the folder now at the path is held in its place (the one that
// went is no longer served); when nothing is there, nothing is served
// (404) until a folder is there again. Within the interval a request may
// still be served from the folder that went: it was the root a moment ago,
// and nothing outside any root is reached.
#include <atomic>
#include <memory>
#include <mutex>

#include "foundation/log_line.h"
#include "foundation/text_ascii.h"
#include "net/net_files.h"
#include "net/net_protocols_internal.h"
#include "platform/clock.h"
#include "platform/file_beneath.h"
#include "server/util/text_util.h"
#include "server/util/utl_paths.h"

namespace {

constexpr std::uint64_t kRootLookMs = 1000;

struct Root {
  std::u16string path;  // full path without a trailing "\" (but "C:\")
  PLT_FolderBeneath folder;
  std::atomic<std::uint64_t> looked{0};  // tick of the last look at the path
};

std::mutex g_root_mu;
std::shared_ptr<Root> g_root;  // null: none

bool rooted(std::u16string_view path) {
  return UTL_IsAbsolutePath(path) || (!path.empty() && (path[0] == u'\\' || path[0] == u'/'));
}

bool within(std::u16string_view full, std::u16string_view root) {
  if (root.empty() || full.size() < root.size() || full.compare(0, root.size(), root) != 0) return false;
  return full.size() == root.size() || root.back() == u'\\' || full[root.size()] == u'\\';
}

std::shared_ptr<Root> served_root() {
  std::lock_guard<std::mutex> lk(g_root_mu);
  return g_root;
}

// The root with the folder its path names now; null when none is set, a
// root without an open folder when nothing is at its path.
std::shared_ptr<Root> current_root() {
  std::shared_ptr<Root> root = served_root();
  if (!root) return root;
  const std::uint64_t now = PLT_TickMs();
  if (root->folder.IsOpen() && now - root->looked.load(std::memory_order_relaxed) < kRootLookMs) return root;
  if (root->folder.IsStillAt()) {
    root->looked.store(now, std::memory_order_relaxed);
    return root;
  }
  auto moved = std::make_shared<Root>();
  moved->path = root->path;
  if (moved->folder.Open(moved->path) != 0) return moved;
  moved->looked.store(now, std::memory_order_relaxed);
  std::lock_guard<std::mutex> lk(g_root_mu);
  if (g_root == root) g_root = moved;
  return moved;
}

}  // namespace

std::int32_t NW_SetServedRoot(std::u16string_view folder) {
  std::shared_ptr<Root> root;
  std::int32_t result = 1;
  if (!TextTrimBlanks(folder).empty()) {
    root = std::make_shared<Root>();
    root->path = UTL_PathFull(folder);
    if (root->path.size() > 3 && root->path.back() == u'\\') root->path.pop_back();
    if (root->folder.Open(root->path) != 0) {
      MCP_LogLine(1) << u"NW_SetServedRoot: Not a folder: " << folder;
      root.reset();
      result = 0;
    } else {
      root->looked.store(PLT_TickMs(), std::memory_order_relaxed);
    }
  }
  std::lock_guard<std::mutex> lk(g_root_mu);
  g_root = std::move(root);
  return result;
}

std::u16string INT_ServedRoot() {
  const std::shared_ptr<Root> root = served_root();
  return root ? root->path : std::u16string();
}

std::u16string INT_ServedRoot_Resolve(std::u16string_view path) {
  const std::u16string root = INT_ServedRoot();
  if (root.empty() || TextTrimBlanks(path).empty()) return {};
  const std::u16string full = UTL_PathFull(rooted(path) ? std::u16string(path) : UTL_JoinPath(root, path));
  return within(full, root) ? full : std::u16string();
}

PLT_Beneath INT_ServedRoot_Open(std::u16string_view full, std::int64_t& file, std::int64_t& size,
                                std::uint32_t& error) {
  file = -1;
  size = 0;
  error = 0;
  const std::shared_ptr<Root> root = current_root();
  if (!root || !within(full, root->path)) return PLT_Beneath::Outside;
  PLT_File opened;
  std::uint64_t bytes = 0;
  const PLT_Beneath found = root->folder.OpenFile(full.substr(root->path.size()), opened, bytes, error);
  if (found != PLT_Beneath::Opened) return found;
  file = NW_Internal_FileAdd(std::move(opened));
  if (file < 0) {
    error = 4;  // too many open files
    return PLT_Beneath::Failed;
  }
  size = static_cast<std::int64_t>(bytes);
  return found;
}
