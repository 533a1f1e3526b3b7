// The tools/list cache: the last built text and its dirty flag.
#include "server/tools/tools_list_cache.h"

#include "foundation/log.h"
#include "server/tools/tool_directory_internal.h"

namespace {

struct ToolsListCache {
  // Shared with the replies being written from it: a reader takes a
  // reference under the lock and copies outside it.
  std::shared_ptr<const std::string> text = std::make_shared<const std::string>();
  bool dirty = true;
  // Counts the changes that made the cache dirty, so that a rebuild that
  // began before a change does not clear the flag that change set.
  std::uint64_t generation = 0;
};

ToolsListCache g_cache;  // under INT_ToolCacheLock()

bool LooksLikeArray(std::string_view text) {
  const std::size_t first = text.find_first_not_of(' ');
  return first != std::string_view::npos && text[first] == '[';
}

}  // namespace

std::mutex& INT_ToolCacheLock() {
  static std::mutex lock;
  return lock;
}

void INT_ToolsListCacheMarkDirtyLocked() {
  g_cache.dirty = true;
  ++g_cache.generation;
}

void MCP_MarkToolCacheDirty() {
  {
    std::lock_guard<std::mutex> hold(INT_ToolCacheLock());
    INT_ToolsListCacheMarkDirtyLocked();
  }
  MCP_Log(2, "Tool cache has been marked as dirty due to a runtime configuration change.");
}

bool INT_ToolsListCacheRead(std::string& text) {
  std::shared_ptr<const std::string> shared;
  bool dirty;
  {
    std::lock_guard<std::mutex> hold(INT_ToolCacheLock());
    shared = g_cache.text;
    dirty = g_cache.dirty;
  }
  text = *shared;
  return dirty;
}

void INT_ToolsListCacheStore(std::string text) {
  auto shared = std::make_shared<const std::string>(std::move(text));
  std::lock_guard<std::mutex> hold(INT_ToolCacheLock());
  g_cache.text = std::move(shared);
  g_cache.dirty = false;
}

bool INT_ToolsListCacheFresh(std::shared_ptr<const std::string>& text, std::uint64_t& generation) {
  std::lock_guard<std::mutex> hold(INT_ToolCacheLock());
  generation = g_cache.generation;
  if (g_cache.dirty || !LooksLikeArray(*g_cache.text)) return false;
  text = g_cache.text;
  return true;
}

void INT_ToolsListCacheStoreBuilt(std::shared_ptr<const std::string> text, std::uint64_t generation) {
  std::lock_guard<std::mutex> hold(INT_ToolCacheLock());
  if (g_cache.generation != generation) return;
  g_cache.text = std::move(text);
  g_cache.dirty = false;
}
