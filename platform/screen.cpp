/*
 * Reads the screen and window facts through Xlib. Each public call opens its own connection to the
 * display named by DISPLAY, and that connection closes when the call returns. Xlib reports errors
 * to OnXError, which only sets a per-thread flag. After each request that can fail, Synced waits
 * for the server to answer and takes that flag, so the failing call answers false. Pixels come
 * back as 0xRRGGBB words, row by row.
 */
#include "platform/screen.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <mutex>

namespace {

// Xlib's default error handler ends the process; ours notes the error for
// the calling thread, and the call that caused it answers false.
thread_local bool t_x_error = false;

// The return value is ignored by Xlib; the flag is what Synced reads.
int OnXError(Display*, XErrorEvent*) {
  t_x_error = true;
  return 0;
}

struct DisplayCloser {
  void operator()(Display* d) const { XCloseDisplay(d); }
};
using Conn = std::unique_ptr<Display, DisplayCloser>;

Conn Open() {
  static std::once_flag once;
  // Runs once per process, before any connection is opened, so that XInitThreads precedes other
  // Xlib calls and the error handler is in place from the first request.
  std::call_once(once, [] {
    XInitThreads();
    XSetErrorHandler(OnXError);
  });
  const char* name = std::getenv("DISPLAY");
  if (!name || !*name) return nullptr;
  // Clears a flag left by an earlier call on this thread, so it cannot fail this one.
  t_x_error = false;
  return Conn(XOpenDisplay(name));
}

// True when no X error came since the last check.
bool Synced(Display* d) {
  // The round trip makes the server answer every request sent so far, so any error has already
  // reached OnXError.
  XSync(d, False);
  bool ok = !t_x_error;
  t_x_error = false;
  return ok;
}

bool Exists(Display* d, Window w) {
  if (w == 0) return false;
  XWindowAttributes attr;
  return XGetWindowAttributes(d, w, &attr) != 0 && Synced(d);
}

// The ancestor just below the root: the frame a window manager puts around a
// top-level window, or the window itself without one.
Window TopLevel(Display* d, Window w) {
  Window root = DefaultRootWindow(d);
  // Climbs the parent chain until the parent is the root; the 64-level cap ends the walk even if
  // the chain never reaches it.
  for (int depth = 0; depth < 64; ++depth) {
    Window r, parent, *children = nullptr;
    unsigned n = 0;
    if (!XQueryTree(d, w, &r, &parent, &children, &n)) return w;
    if (children) XFree(children);
    if (parent == root || parent == 0) return w;
    w = parent;
  }
  return w;
}

bool AreaOf(Display* d, Window w, PLT_ScreenRect& rect) {
  XWindowAttributes attr;
  if (!XGetWindowAttributes(d, w, &attr) || !Synced(d)) return false;
  int x = 0, y = 0;
  Window child;
  // Maps the window's origin into root coordinates. A window at (100, 50) that is 640 by 480 gives
  // {100, 50, 740, 530}.
  if (!XTranslateCoordinates(d, w, DefaultRootWindow(d), 0, 0, &x, &y, &child) || !Synced(d)) return false;
  // The border belongs to the frame, not to the content.
  rect = PLT_ScreenRect{x, y, x + attr.width, y + attr.height};
  return true;
}

// Reads a drawable's area into pixels; the caller has bounded its size.
bool Grab(Display* d, Drawable src, int x, int y, int w, int h, PLT_Pixels& out, int dx, int dy) {
  XImage* img = XGetImage(d, src, x, y, static_cast<unsigned>(w), static_cast<unsigned>(h), AllPlanes, ZPixmap);
  if (!img || !Synced(d)) {
    if (img) XDestroyImage(img);
    return false;
  }
  unsigned long rm = img->red_mask, gm = img->green_mask, bm = img->blue_mask;
  // Scales each channel to 0..255 by its mask. For 0xFF0000 the shift is 16 and the max is 255, so
  // the value is unchanged. For the 5-bit mask 0xF800 the max is 31, so 31 becomes 255.
  auto channel = [](unsigned long pixel, unsigned long mask) -> std::uint32_t {
    if (!mask) return 0;
    int shift = __builtin_ctzl(mask);
    unsigned long v = (pixel & mask) >> shift, max = mask >> shift;
    return static_cast<std::uint32_t>(max ? v * 255 / max : 0);
  };
  for (int row = 0; row < h; ++row)
    for (int col = 0; col < w; ++col) {
      unsigned long p = XGetPixel(img, col, row);
      // Each source pixel goes to (row + dy, col + dx) of the output, so a clipped grab lands in
      // its place within the full requested area.
      out.data[static_cast<std::size_t>(row + dy) * static_cast<std::size_t>(out.width) + static_cast<std::size_t>(col + dx)] =
          channel(p, rm) << 16 | channel(p, gm) << 8 | channel(p, bm);
    }
  XDestroyImage(img);
  return true;
}

// Takes 64-bit sizes, so a right minus left that overflows 32 bits is still compared correctly.
bool Sized(std::int64_t w, std::int64_t h) { return w > 0 && h > 0 && w <= PLT_kScreenMaxSide && h <= PLT_kScreenMaxSide; }

void Blank(PLT_Pixels& out, int w, int h) {
  out.width = w;
  out.height = h;
  // Zero fill: any part not read stays black.
  out.data.assign(static_cast<std::size_t>(w) * static_cast<std::size_t>(h), 0);
}

}  // namespace

bool PLT_ScreenBounds(PLT_ScreenRect& rect) {
  Conn d = Open();
  if (!d) return false;
  Screen* s = DefaultScreenOfDisplay(d.get());
  rect = PLT_ScreenRect{0, 0, WidthOfScreen(s), HeightOfScreen(s)};
  return true;
}

bool PLT_ScreenCopy(const PLT_ScreenRect& rect, PLT_Pixels& out) {
  std::int64_t w = std::int64_t{rect.right} - rect.left, h = std::int64_t{rect.bottom} - rect.top;
  if (!Sized(w, h)) return false;
  Conn d = Open();
  if (!d) return false;
  Screen* s = DefaultScreenOfDisplay(d.get());
  Blank(out, static_cast<int>(w), static_cast<int>(h));
  // Only the part that lies on the screen is read.
  std::int32_t l = std::max(rect.left, 0), t = std::max(rect.top, 0);
  std::int32_t r = std::min(rect.right, WidthOfScreen(s)), b = std::min(rect.bottom, HeightOfScreen(s));
  // A rect wholly off the screen succeeds with an all-black image.
  if (r <= l || b <= t) return true;
  return Grab(d.get(), DefaultRootWindow(d.get()), l, t, r - l, b - t, out, l - rect.left, t - rect.top);
}

bool PLT_DisplayWindowExists(std::uint32_t window) {
  Conn d = Open();
  return d && Exists(d.get(), window);
}

bool PLT_DisplayWindowRect(std::uint32_t window, bool frame, PLT_ScreenRect& rect) {
  Conn d = Open();
  if (!d || !Exists(d.get(), window)) return false;
  Window w = frame ? TopLevel(d.get(), window) : window;
  if (!AreaOf(d.get(), w, rect)) return false;
  if (frame) {
    XWindowAttributes attr;
    // If this second query fails, the rect is still returned, just without the border added.
    if (XGetWindowAttributes(d.get(), w, &attr) && Synced(d.get())) {
      rect.left -= attr.border_width;
      rect.top -= attr.border_width;
      rect.right += attr.border_width;
      rect.bottom += attr.border_width;
    }
  }
  return true;
}

bool PLT_DisplayWindowToScreen(std::uint32_t window, std::int32_t& x, std::int32_t& y) {
  Conn d = Open();
  if (!d || !Exists(d.get(), window)) return false;
  int sx = 0, sy = 0;
  Window child;
  // x and y go in as window coordinates and come back as root coordinates.
  if (!XTranslateCoordinates(d.get(), window, DefaultRootWindow(d.get()), x, y, &sx, &sy, &child) ||
      !Synced(d.get()))
    return false;
  x = sx;
  y = sy;
  return true;
}

bool PLT_DisplayWindowPrint(std::uint32_t window, bool frame, PLT_Pixels& out) {
  Conn d = Open();
  if (!d || !Exists(d.get(), window)) return false;
  Window w = frame ? TopLevel(d.get(), window) : window;
  XWindowAttributes attr;
  if (!XGetWindowAttributes(d.get(), w, &attr) || !Synced(d.get())) return false;
  // Only a window that is mapped and viewable is read, at its own full size.
  if (attr.map_state != IsViewable || !Sized(attr.width, attr.height)) return false;
  Blank(out, attr.width, attr.height);
  return Grab(d.get(), w, 0, 0, attr.width, attr.height, out, 0, 0);
}

std::uint32_t PLT_DisplayForegroundWindow() {
  Conn d = Open();
  if (!d) return 0;
  // Passing True returns None when the atom was never created, so no new atom is made on the
  // server.
  Atom active = XInternAtom(d.get(), "_NET_ACTIVE_WINDOW", True);
  if (active != None) {
    Atom type;
    int format;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(d.get(), DefaultRootWindow(d.get()), active, 0, 1, False, XA_WINDOW, &type, &format, &count,
                           &after, &data) == Success &&
        data) {
      // Format-32 property data reaches the client as an array of long, so one item reads as a
      // Window.
      Window w = count == 1 && format == 32 ? *reinterpret_cast<Window*>(data) : 0;
      XFree(data);
      if (w) return static_cast<std::uint32_t>(w);
    }
  }
  Window focus = 0;
  int revert = 0;
  XGetInputFocus(d.get(), &focus, &revert);
  // PointerRoot, None and the root window each mean no window has the focus, and all three give 0.
  if (focus == PointerRoot || focus == None || focus == DefaultRootWindow(d.get())) return 0;
  return static_cast<std::uint32_t>(focus);
}
