/*
 * Tests screen and window capture. With no DISPLAY, every call fails. On a private X display, a
 * window is drawn with Xlib and read back through the platform calls for screen bounds, screen
 * copies, window rectangles, point mapping and window prints.
 */
#include "platform/screen.h"

#include <gtest/gtest.h>

#include "tests/support/env_guard.h"
#include "tests/support/private_daemon.h"

// Xlib's macros (None, Bool, Status) would break the test framework's headers.
#include <X11/Xlib.h>

namespace {

TEST(Screen, WithoutADisplayEverythingFailsCleanly) {
  EnvGuard env;
  env.Set("DISPLAY", nullptr);
  PLT_ScreenRect r;
  PLT_Pixels px;
  EXPECT_FALSE(PLT_ScreenBounds(r));
  EXPECT_FALSE(PLT_ScreenCopy(PLT_ScreenRect{0, 0, 10, 10}, px));
  EXPECT_FALSE(PLT_DisplayWindowExists(1));
  EXPECT_FALSE(PLT_DisplayWindowRect(1, true, r));
  EXPECT_FALSE(PLT_DisplayWindowPrint(1, false, px));
  EXPECT_EQ(PLT_DisplayForegroundWindow(), 0u);
}

// A window at (40, 30) of 100 x 60 whose left half is red and right half
// blue, drawn on a private display.
TEST(Screen, CopiesTheScreenAndAWindow) {
  PrivateDisplay display;
  if (!display.ok()) GTEST_SKIP() << "no Xvfb";
  EnvGuard env;
  env.Set("DISPLAY", &display.name());
  Display* d = XOpenDisplay(display.name().c_str());
  ASSERT_NE(d, nullptr);
  Window root = DefaultRootWindow(d);
  Window w = XCreateSimpleWindow(d, root, 40, 30, 100, 60, 0, 0, 0xFF0000);
  XSetWindowAttributes attr;
  // With override_redirect set, the window manager does not place the window, so it stays at (40,
  // 30).
  attr.override_redirect = True;
  XChangeWindowAttributes(d, w, CWOverrideRedirect, &attr);
  XMapWindow(d, w);
  GC gc = XCreateGC(d, w, 0, nullptr);
  XSetForeground(d, gc, 0x0000FF);
  XSync(d, False);
  XFillRectangle(d, w, gc, 50, 0, 50, 60);
  // This sync makes sure the blue fill has reached the server before the platform calls read the
  // screen.
  XSync(d, False);

  PLT_ScreenRect bounds;
  ASSERT_TRUE(PLT_ScreenBounds(bounds));
  // The private display is 320 by 240 pixels.
  EXPECT_EQ(bounds.right, 320);
  EXPECT_EQ(bounds.bottom, 240);

  // Part of this rectangle lies off the screen: black there.
  PLT_Pixels px;
  // The rectangle runs from x -10 to 150 and from y 20 to 100, which gives 160 by 80 pixels;
  // column 0 of the copy is screen x -10.
  ASSERT_TRUE(PLT_ScreenCopy(PLT_ScreenRect{-10, 20, 150, 100}, px));
  ASSERT_EQ(px.width, 160);
  ASSERT_EQ(px.height, 80);
  // at(x, y) reads the copy row by row. Because the copy starts at screen (-10, 20), copy point
  // (60, 15) is screen point (50, 35).
  auto at = [&](int x, int y) { return px.data[static_cast<std::size_t>(y * px.width + x)]; };
  EXPECT_EQ(at(0, 30), 0u);                // off screen
  EXPECT_EQ(at(10 + 40 + 10, 10 + 5), 0xFF0000u);   // screen (50, 35): red half
  EXPECT_EQ(at(10 + 40 + 90, 10 + 50), 0x0000FFu);  // screen (130, 80): blue half

  EXPECT_TRUE(PLT_DisplayWindowExists(static_cast<std::uint32_t>(w)));
  EXPECT_FALSE(PLT_DisplayWindowExists(0x7FFFFF));
  PLT_ScreenRect r;
  ASSERT_TRUE(PLT_DisplayWindowRect(static_cast<std::uint32_t>(w), false, r));
  EXPECT_EQ(r.left, 40);
  EXPECT_EQ(r.top, 30);
  EXPECT_EQ(r.right, 140);
  EXPECT_EQ(r.bottom, 90);
  std::int32_t x = 5, y = 6;
  // Window point (5, 6) maps to screen point (45, 36) by adding the window's origin.
  ASSERT_TRUE(PLT_DisplayWindowToScreen(static_cast<std::uint32_t>(w), x, y));
  EXPECT_EQ(x, 45);
  EXPECT_EQ(y, 36);
  ASSERT_TRUE(PLT_DisplayWindowPrint(static_cast<std::uint32_t>(w), false, px));
  ASSERT_EQ(px.width, 100);
  EXPECT_EQ(px.data[0], 0xFF0000u);
  EXPECT_EQ(px.data[99], 0x0000FFu);
  // A zero width, or a side over PLT_kScreenMaxSide, is refused.
  EXPECT_FALSE(PLT_ScreenCopy(PLT_ScreenRect{0, 0, 0, 10}, px));
  EXPECT_FALSE(PLT_ScreenCopy(PLT_ScreenRect{0, 0, PLT_kScreenMaxSide + 1, 1}, px));

  XFreeGC(d, gc);
  XDestroyWindow(d, w);
  XCloseDisplay(d);
}

}  // namespace
