// The screen and its windows, through X11 on the display that DISPLAY names.
// Without a display every call answers false (or 0), never more. Window
// handles are the display's window ids. Each call opens its own connection,
// so any thread may call.
#pragma once

#include <cstdint>
#include <vector>

struct PLT_ScreenRect {
  std::int32_t left = 0, top = 0, right = 0, bottom = 0;  // right and bottom lie outside
};

// Pixels as 0x00RRGGBB, rows from the top.
struct PLT_Pixels {
  std::int32_t width = 0, height = 0;
  std::vector<std::uint32_t> data;
};

// Bounds of one copy: 16384 x 16384 pixels.
constexpr std::int32_t PLT_kScreenMaxSide = 16384;

// The whole screen (all monitors: the root window).
bool PLT_ScreenBounds(PLT_ScreenRect& rect);
// The pixels of a screen rectangle; what lies outside the screen is black.
// False without a display, for an empty rectangle or one past the bound.
bool PLT_ScreenCopy(const PLT_ScreenRect& rect, PLT_Pixels& out);

// Whether the id names a window of the display.
bool PLT_DisplayWindowExists(std::uint32_t window);
// The window's outer frame (its top-level ancestor, decorations included) or
// its own area, in screen coordinates.
bool PLT_DisplayWindowRect(std::uint32_t window, bool frame, PLT_ScreenRect& rect);
// A point of the window's own area in screen coordinates.
bool PLT_DisplayWindowToScreen(std::uint32_t window, std::int32_t& x, std::int32_t& y);
// The window draws itself: its own content (frame: its top-level ancestor's),
// whatever covers it on the screen where the display keeps its content.
bool PLT_DisplayWindowPrint(std::uint32_t window, bool frame, PLT_Pixels& out);
// The active window (the window manager's, else the input focus); 0 for none.
std::uint32_t PLT_DisplayForegroundWindow();
