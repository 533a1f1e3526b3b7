// The screen-capture library: its texts and grids on their own, and its
// captures on a private virtual display with a known pattern.
#include "tools/system/screen_capture.h"

#include <gtest/gtest.h>

#include <cstring>

#include "platform/clipboard.h"
#include "tests/support/env_guard.h"
#include "tests/support/private_daemon.h"
#include "tests/support/temp_folder.h"

// Xlib's macros would break the test framework's headers.
#include <X11/Xlib.h>

using namespace std::string_literals;

namespace {

std::uint32_t U32(const std::string& b, std::size_t at) {
  std::uint32_t v;
  std::memcpy(&v, b.data() + at, 4);
  return v;
}
std::uint16_t U16(const std::string& b, std::size_t at) {
  std::uint16_t v;
  std::memcpy(&v, b.data() + at, 2);
  return v;
}

void ExpectRect(const SCR_Rect& r, std::int32_t l, std::int32_t t, std::int32_t rr, std::int32_t b) {
  EXPECT_EQ(r.left, l);
  EXPECT_EQ(r.top, t);
  EXPECT_EQ(r.right, rr);
  EXPECT_EQ(r.bottom, b);
}

TEST(ScreenCapture, CaptureValuesCoordinatesAndCells) {
  EXPECT_EQ(SCR_GetCaptureValue("Source=Desk; File= C:\\a b.bmp ;x=1", "file", "-"), "C:\\a b.bmp");
  EXPECT_EQ(SCR_GetCaptureValue("resize_fit={1,2,3,4}", "fit", "-"), "{1,2,3,4}");  // a plain text search
  EXPECT_EQ(SCR_GetCaptureValue("a=1", "b", "-"), "-");
  SCR_Rect r;
  EXPECT_EQ(SCR_ParseCoordsStrict("{100, 100,300,200}", r), 1);
  ExpectRect(r, 100, 100, 300, 200);
  EXPECT_EQ(SCR_ParseCoordsStrict("{640,480}", r), 0);
  EXPECT_EQ(SCR_ParseCoordsStrict("800x600", r), 0);
  EnvGuard env;
  env.Set("DISPLAY", nullptr);  // the default rectangle is then empty
  SCR_ParseCoordsLenient("{640,480}", r, 0);
  ExpectRect(r, 0, 0, 640, 480);
  SCR_ParseCoordsLenient("{10,,20,30}", r, 0);
  ExpectRect(r, 10, 0, 20, 30);
  SCR_ParseCoordsLenient("{300,300,100,100}", r, 0);
  ExpectRect(r, 0, 0, 0, 0);
  SCR_ParseCoordsLenient("{1,2,x,4}", r, 0);
  ExpectRect(r, 0, 0, 0, 0);
  SCR_SetCoordParseMode(1);
  EXPECT_EQ(SCR_ParseCoords("nonsense", r), 1);
  SCR_SetCoordParseMode(0);
  EXPECT_EQ(SCR_ParseCoords("nonsense", r), 0);

  const SCR_Rect screen{0, 0, 800, 600};
  SCR_CellOfRect(screen, "c2", 4, 3, r);
  ExpectRect(r, 400, 200, 600, 400);
  SCR_CellOfRect(screen, "2:3", 4, 3, r);
  ExpectRect(r, 200, 400, 400, 600);
  SCR_CellOfRect(screen, "Z9", 4, 3, r);
  ExpectRect(r, 600, 400, 800, 600);
  SCR_CellOfRect(screen, "C0", 4, 3, r);
  ExpectRect(r, 0, 0, 800, 600);
  SCR_CellOfRect(screen, "A1", 0, 3, r);
  ExpectRect(r, 0, 0, 800, 600);
  std::string t = "aXbXc";
  SCR_ReplaceAll(t, "X", "XX");
  EXPECT_EQ(t, "aXXbXXc");
}

TEST(ScreenCapture, WithoutADisplayNothingIsCaptured) {
  EnvGuard env;
  env.Set("DISPLAY", nullptr);
  EXPECT_EQ(SCR_CaptureVirtualScreen(), 0u);
  EXPECT_EQ(SCR_CaptureByRequest("source=desk;target=clip", 0), 0);
  EXPECT_EQ(SCR_CaptureByRequest("source=window;hwnd=5", 0), 0);
}

TEST(ScreenCapture, ImagesResizeAndWriteBothFormats) {
  SCR_Image img = SCR_NewImage(3, 2);
  SCR_SetImagePixel(img, 0, 0, 0x112233);
  SCR_SetImagePixel(img, 2, 1, 0xAABBCC);
  std::string bmp = SCR_ImageToBmpFile(img);
  ASSERT_EQ(bmp.size(), 54u + 12u * 2);  // rows of 9 bytes padded to 12
  EXPECT_EQ(bmp.substr(0, 2), "BM");
  EXPECT_EQ(U32(bmp, 2), bmp.size());
  EXPECT_EQ(U32(bmp, 10), 54u);
  EXPECT_EQ(U32(bmp, 14), 40u);
  EXPECT_EQ(U32(bmp, 18), 3u);
  EXPECT_EQ(U32(bmp, 22), 2u);
  EXPECT_EQ(U16(bmp, 28), 24u);
  EXPECT_EQ(bmp.substr(54 + 6, 3), "\xCC\xBB\xAA");  // bottom row first, blue-green-red
  EXPECT_EQ(bmp.substr(54 + 12, 3), "\x33\x22\x11");
  std::string dib = SCR_ImageToDib(img);
  ASSERT_EQ(dib.size(), 40u + 3 * 2 * 4);
  EXPECT_EQ(U16(dib, 14), 32u);
  EXPECT_EQ(U32(dib, 40 + 8), 0xAABBCCu);

  SCR_ResetState();
  SCR_Image big = SCR_NewImage(1600, 900);
  SCR_Image fit = SCR_ResizeBitmap(big, 800, 600, 0);  // consumes big
  EXPECT_EQ(SCR_ImageWidth(big), 0);
  EXPECT_EQ(SCR_ImageWidth(fit), 800);
  EXPECT_EQ(SCR_ImageHeight(fit), 450);
  double sx, sy;
  SCR_GetScaleFactors(sx, sy);
  EXPECT_EQ(sx, 0.5);
  EXPECT_EQ(sy, 0.5);
  SCR_Image exact = SCR_ResizeBitmap(fit, 80, 60, 1);
  EXPECT_EQ(SCR_ImageHeight(exact), 60);
  SCR_GetScaleFactors(sx, sy);
  EXPECT_DOUBLE_EQ(sx, 0.1);
  EXPECT_DOUBLE_EQ(sy, 60.0 / 450);
  EXPECT_EQ(SCR_ResizeBitmap(exact, 0, 10, 1), 0u);  // released, no picture
  EXPECT_EQ(SCR_ImageWidth(exact), 0);
  SCR_ReleaseImage(img);
  TempFolder dir;
  EXPECT_EQ(SCR_SaveBitmapToFile(0, dir.ansi("x.bmp")), 0);
}

// On an 800 x 600 display: a window at (100, 100) of 200 x 100, red on its
// left half and blue on its right.
TEST(ScreenCapture, CapturesWhatTheRequestTextNames) {
  PrivateDisplay display("800x600x24");
  if (!display.ok()) GTEST_SKIP() << "no Xvfb";
  EnvGuard env;
  env.Set("DISPLAY", &display.name());
  Display* d = XOpenDisplay(display.name().c_str());
  ASSERT_NE(d, nullptr);
  Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), 100, 100, 200, 100, 0, 0, 0xFF0000);
  XSetWindowAttributes attr;
  attr.override_redirect = True;
  XChangeWindowAttributes(d, w, CWOverrideRedirect, &attr);
  XMapWindow(d, w);
  XSync(d, False);
  GC gc = XCreateGC(d, w, 0, nullptr);
  XSetForeground(d, gc, 0x0000FF);
  XFillRectangle(d, w, gc, 100, 0, 100, 100);
  XSync(d, False);
  TempFolder dir;

  // The four numbers are corners: a 200 x 100 picture of the window.
  const std::string file = dir.ansi("a.bmp");
  ASSERT_EQ(SCR_CaptureByRequest("rect;coords={100,100,300,200};target=file;file=" + file, 0), 1);
  std::string bmp = dir.get("a.bmp");
  ASSERT_EQ(bmp.size(), 54u + 600u * 100);
  EXPECT_EQ(U32(bmp, 18), 200u);
  EXPECT_EQ(U32(bmp, 22), 100u);
  EXPECT_EQ(bmp.substr(54, 3), "\0\0\xFF"s);          // bottom-left: red
  EXPECT_EQ(bmp.substr(54 + 199 * 3, 3), "\xFF\0\0"s);  // bottom-right: blue
  SCR_Rect last;
  SCR_GetLastCaptureRect(last);
  ExpectRect(last, 100, 100, 300, 200);

  PLT_ClipboardEmpty();
  ASSERT_EQ(SCR_CaptureByRequest("source=desk;target=clip", 0), 1);
  std::string dib;
  ASSERT_TRUE(PLT_ClipboardGetDib(dib));
  EXPECT_EQ(dib.size(), 40u + 800u * 600 * 4);
  EXPECT_EQ(U16(dib, 14), 32u);
  EXPECT_EQ(U32(dib, 40 + ((599 - 150) * 800 + 150) * 4), 0xFF0000u);  // screen (150, 150)

  // The grid over the last capture (the whole screen).
  SCR_Rect cell;
  SCR_GetCellRect("{C2, A1}", 4, 3, cell);
  ExpectRect(cell, 400, 200, 450, 267);
  std::int32_t cx, cy;
  SCR_GetCellCenter("C2", 4, 3, cx, cy);
  EXPECT_EQ(cx, 500);
  EXPECT_EQ(cy, 300);

  // A fit to half size: picture points map back to the screen.
  ASSERT_EQ(SCR_CaptureByRequest("rect;coords={100,50,500,450};resize_fit={0,0,200,200};target=none", 0), 1);
  std::int32_t x = 10, y = 20;
  SCR_ImageToScreen(x, y);
  EXPECT_EQ(x, 120);
  EXPECT_EQ(y, 90);
  EXPECT_EQ(SCR_CaptureByRequest("source=desk;resize=800x600;target=none", 0), 0);
  EXPECT_EQ(SCR_CaptureByRequest("source=desk;resize={0,0,80,60};file=" + dir.ansi("s.bmp"), 0), 1);
  EXPECT_EQ(U32(dir.get("s.bmp"), 18), 80u);

  // Windows: none, the client area printed by the window, the frame copied.
  EXPECT_EQ(SCR_CaptureByRequest("source=window;hwnd=0", 0), 0);
  const std::string id = std::to_string(w);
  ASSERT_EQ(SCR_CaptureByRequest("source=window;mode=client;method=print;hwnd=" + id + ";file=" + dir.ansi("w.bmp"), 0), 1);
  EXPECT_EQ(U32(dir.get("w.bmp"), 18), 200u);
  ASSERT_EQ(SCR_CaptureByRequest("source=window;method=legacy;target=file;file=" + dir.ansi("l.bmp"), w), 1);
  EXPECT_EQ(U32(dir.get("l.bmp"), 22), 100u);
  // "file=" without a source captures nothing; a source with the path last
  // takes the path to the end of the text.
  EXPECT_EQ(SCR_CaptureByRequest("file=" + dir.ansi("n.bmp"), 0), 0);
  ASSERT_EQ(SCR_CaptureByRequest("source=desktop;target=file;file=" + dir.ansi("o.bmp") + ";x=1", 0), 1);
  EXPECT_EQ(dir.get("o.bmp").substr(0, 2), "BM");

  XFreeGC(d, gc);
  XDestroyWindow(d, w);
  XCloseDisplay(d);
}

}  // namespace
