#include "foundation/sys_helpers.h"
#include "platform/process.h"

std::int32_t X_EnumWindowProc(std::uint32_t window, std::uint32_t process_id) {
  // Without a desktop no window has an owning process, a parent or a
  // visible state to match; the search goes on.
  static_cast<void>(window);
  static_cast<void>(process_id);
  return 1;
}

std::uint32_t X_FindProcessWindow(std::uint32_t process_id) {
  // The headless stand-in has no top-level windows to enumerate, so there is
  // no search whose result would need guarding.
  static_cast<void>(process_id);
  return 0;
}

std::int32_t X_CloseProcess(std::uint32_t process_id, std::uint32_t wait_ms) {
  if (wait_ms == 0) wait_ms = 10000;
  PLT_Process process;
  if (process.Open(process_id) != 0) return 0;
  if (X_FindProcessWindow(process_id) > 0) {
    // A window would get WM_CLOSE here; the process then has wait_ms to end
    // by itself, and one that did is closed.
    if (process.WaitEnd(wait_ms)) return 1;
  }
  // One that ended on its own before the kill is closed all the same.
  return process.Kill() == 0 || process.Ended() ? 1 : 0;
}

std::int32_t X_ProcessAlive(std::uint32_t process_id) {
  if (process_id == 0) return 0;
  return PLT_ProcessAlive(process_id);
}
