// Window handles without a desktop: a window is an id with an exists flag and
// a record of the WM_CLOSE posted to it. The placeholder host window and the
// status window model get their handles here.
#pragma once

#include <cstdint>

using PLT_Window = std::uint32_t;

// A new window handle, never 0 (0 when the registry is full).
PLT_Window PLT_WindowCreate();
bool PLT_WindowExists(PLT_Window w);
// Ends the window; its handle no longer exists. 0 and stale handles are ignored.
void PLT_WindowDestroy(PLT_Window w);
// Records a WM_CLOSE for the window's owner; false when it does not exist.
bool PLT_WindowPostClose(PLT_Window w);
// Number of WM_CLOSE messages posted to a live window.
std::uint32_t PLT_WindowCloseCount(PLT_Window w);
