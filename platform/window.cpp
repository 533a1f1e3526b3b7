#include "platform/window.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/handles.h"

namespace {

constexpr std::uint32_t kWindowMagic = 0x574E4457;  // "WDNW"

struct WindowBlock {
  std::atomic<std::uint32_t> closes{0};
};

// Ended windows: another thread may have looked one up a moment ago, so the
// blocks stay until the process ends. Windows are few (a handful per run).
std::mutex g_ended_mu;
std::vector<std::unique_ptr<WindowBlock>> g_ended;

}  // namespace

PLT_Window PLT_WindowCreate() {
  auto* b = new WindowBlock;
  PLT_Window w = PLT_HandleAddT(kWindowMagic, b);
  if (w == 0) delete b;
  return w;
}

bool PLT_WindowExists(PLT_Window w) { return PLT_HandleGetT<WindowBlock>(w, kWindowMagic) != nullptr; }

void PLT_WindowDestroy(PLT_Window w) {
  WindowBlock* b = PLT_HandleDropT<WindowBlock>(w, kWindowMagic);
  if (!b) return;
  std::lock_guard<std::mutex> lk(g_ended_mu);
  g_ended.emplace_back(b);
}

bool PLT_WindowPostClose(PLT_Window w) {
  WindowBlock* b = PLT_HandleGetT<WindowBlock>(w, kWindowMagic);
  if (!b) return false;
  b->closes.fetch_add(1);
  return true;
}

std::uint32_t PLT_WindowCloseCount(PLT_Window w) {
  WindowBlock* b = PLT_HandleGetT<WindowBlock>(w, kWindowMagic);
  return b ? b->closes.load() : 0;
}
