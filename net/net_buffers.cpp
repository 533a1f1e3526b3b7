// Per-socket pushback buffers: data received and not taken yet, on the ANSI
// (bytes) or the Unicode (UTF-16) side. Each socket's buffer lives in its
// socket block under the socket's lock, so a take moves an offset instead of
// copying the rest, and a closed socket's buffer goes with it. Debug lines
// give lengths, never contents.
#include "foundation/log_line.h"
#include "json/encoding.h"
#include "net/net_internal.h"

// From the Unicode side the UTF-16 text becomes UTF-8 with the held-back tail bytes after it, so
// bytes a line reader kept end up last in the byte run. From no side it just starts an empty byte
// run.
void NetBuffer::MakeAnsi() {
  if (side == Side::Ansi) return;
  if (side == Side::Wide) {
    std::string text = INT_WstrToUtf8(w.View());
    text += utf8_tail;
    a.Assign(text);
    w.Clear();
    utf8_tail.clear();
  } else {
    a.Clear();
  }
  side = Side::Ansi;
  // scanned restarts at 0 whenever the held text is rebuilt on another side, here and in MakeWide.
  scanned = 0;
}

// Reads the byte run as UTF-8. utf8_tail is left alone here; SideOf<char16_t>::Make folds it in
// afterwards.
void NetBuffer::MakeWide() {
  if (side == Side::Wide) return;
  if (side == Side::Ansi) {
    w.Assign(INT_Utf8ToWstr(a.View()));
    a.Clear();
  } else {
    w.Clear();
  }
  side = Side::Wide;
  scanned = 0;
}

void NetBuffer::SetAnsi(std::string_view text) {
  // Reset drops both runs, the tail and has_odd first, so the new text replaces everything held
  // rather than joining it.
  Reset();
  side = Side::Ansi;
  a.Assign(text);
}

void NetBuffer::SetWide(std::u16string_view text) {
  Reset();
  side = Side::Wide;
  w.Assign(text);
}

// Side None with both runs, the tail and scanned emptied is the "no buffer" state that every
// routine below tests.
void NetBuffer::Reset() {
  side = Side::None;
  a.Clear();
  w.Clear();
  scanned = 0;
  utf8_tail.clear();
  has_odd = false;
}

namespace {

// 0 and 0xFFFFFFFF are never handles, so they are turned away before any lookup.
bool valid(NW_Socket s) { return s != 0 && s != NW_kInvalidSocket; }

// Whether each side has an entry, as the lines show it (1 or 0).
int on_ansi(const NetBuffer& b) { return b.side == NetBuffer::Side::Ansi; }
int on_wide(const NetBuffer& b) { return b.side == NetBuffer::Side::Wide; }

// Runs fn on the socket's buffer under its lock; a socket that is not live
// has no buffer (fn gets an empty stand-in).
template <class Fn>
auto on_buffer(NW_Socket s, Fn fn) {
  // The lock is taken only for a live socket; otherwise fn works on the local buffer, whose side
  // is None, so reads see nothing and changes vanish on return.
  NetRef r = NW_Internal_Acquire(s);
  NetBuffer none;
  std::unique_lock<std::mutex> lk;
  if (r) lk = std::unique_lock<std::mutex>(r->mu);
  return fn(r ? r->buf : none);
}

void log_invalid(const char* routine, NW_Socket s) {
  MCP_LogLine(1) << routine << ": Invalid socket handle " << s;
}

}  // namespace

void NW_Initialize_BufferSystem() {
  MCP_Log(3, "NW_Initialize_BufferSystem: Initialized. g_pSocketBuffersA=1, g_pSocketBuffersW=1");
}

void NW_Cleanup_BufferSystem() {
  MCP_Log(3, "NW_Cleanup_BufferSystem: Starting cleanup.");
  // Resets every live socket's buffer; the sockets themselves stay open.
  NW_Internal_ForEachBuffer([](NetBuffer& b) { b.Reset(); });
  MCP_Log(3, "NW_Cleanup_BufferSystem: Cleanup complete.");
}

std::int32_t NW_CreateSocketBuffer(NW_Socket s) {
  NetRef r = valid(s) ? NW_Internal_Acquire(s) : NetRef();
  if (!r) {
    log_invalid("NW_CreateSocketBuffer", s);
    return 0;
  }
  std::lock_guard<std::mutex> lk(r->mu);
  NetBuffer& b = r->buf;
  MCP_LogLine(3) << "NW_CreateSocketBuffer: Socket " << s << ", LnSsTreGot=" << on_ansi(b)
                 << ", LnWsTreGot=" << on_wide(b);
  // A buffer on either side is kept with its data; only side None gets a new empty ANSI run. Both
  // paths return 1.
  if (b.side != NetBuffer::Side::None) {
    MCP_LogLine(3) << "NW_CreateSocketBuffer: Buffer already exists for socket " << s;
  } else {
    b.SetAnsi({});
    MCP_LogLine(3) << "NW_CreateSocketBuffer: Created new ANSI buffer for socket " << s;
  }
  return 1;
}

void NW_DestroySocketBuffer(NW_Socket s) {
  if (!valid(s)) {
    log_invalid("NW_DestroySocketBuffer", s);
    return;
  }
  on_buffer(s, [&](NetBuffer& b) {
    MCP_LogLine(3) << "NW_DestroySocketBuffer: Socket " << s << ", Before: LnSsTreGot=" << on_ansi(b)
                   << ", LnWsTreGot=" << on_wide(b);
    b.Reset();
    MCP_LogLine(3) << "NW_DestroySocketBuffer: Socket " << s << ", After: LnSsTreGot=" << on_ansi(b)
                   << ", LnWsTreGot=" << on_wide(b);
  });
}

namespace {

// What differs between the two sides: the run, the conversion onto the
// side, and the words of the lines.
template <class C>
struct SideOf;

template <>
struct SideOf<char> {
  static constexpr NetBuffer::Side kSide = NetBuffer::Side::Ansi;
  static constexpr const char* kLetter = "A";
  static constexpr const char* kKind = "ANSI";
  static constexpr const char* kUnits = "bytes";
  static NetRun<char>& Run(NetBuffer& b) { return b.a; }
  static void Make(NetBuffer& b) { b.MakeAnsi(); }
  static void Set(NetBuffer& b, std::string_view t) { b.SetAnsi(t); }
  // The entry's length as this side would hold it.
  static std::size_t Length(NetBuffer& b) {
    // From the Unicode side the length is the UTF-8 size of the converted text plus the tail, e.g.
    // one UTF-16 unit for "é" counts 2 bytes.
    return b.side == kSide ? b.a.Size() : INT_WstrToUtf8(b.w.View()).size() + b.utf8_tail.size();
  }
};

template <>
struct SideOf<char16_t> {
  static constexpr NetBuffer::Side kSide = NetBuffer::Side::Wide;
  static constexpr const char* kLetter = "W";
  static constexpr const char* kKind = "Unicode";
  static constexpr const char* kUnits = "chars";
  static NetRun<char16_t>& Run(NetBuffer& b) { return b.w; }
  static void Make(NetBuffer& b) {
    b.MakeWide();
    // Bytes a line reader held back come before anything added (as what
    // they are on their own: an incomplete sequence).
    if (!b.utf8_tail.empty()) {
      // Converting the tail alone happens only when it is not empty; afterwards it is gone, so it
      // cannot be added twice.
      b.w.Append(INT_Utf8ToWstr(b.utf8_tail));
      b.utf8_tail.clear();
    }
  }
  static void Set(NetBuffer& b, std::u16string_view t) { b.SetWide(t); }
  static std::size_t Length(NetBuffer& b) {
    // From the ANSI side the count is UTF-16 units after conversion, e.g. the 3 UTF-8 bytes of one
    // character below U+10000 count 1.
    return b.side == kSide ? b.w.Size() : INT_Utf8ToWstr(b.a.View()).size();
  }
};

template <class C>
void log_set(NW_Socket s, std::size_t length) {
  MCP_LogLine(3) << "NW_SetSocketBuffer" << SideOf<C>::kLetter << ": Set " << SideOf<C>::kKind
                 << " buffer for socket " << s << ", Length=" << length;
}

template <class C>
std::int32_t set_side(NW_Socket s, std::basic_string_view<C> text) {
  NetRef r = valid(s) ? NW_Internal_Acquire(s) : NetRef();
  if (!r) {
    MCP_LogLine(1) << "NW_SetSocketBuffer" << SideOf<C>::kLetter << ": Invalid socket handle " << s;
    return 0;
  }
  std::lock_guard<std::mutex> lk(r->mu);
  SideOf<C>::Set(r->buf, text);
  log_set<C>(s, text.size());
  return 1;
}

template <class C>
std::int32_t append_side(NW_Socket s, std::basic_string_view<C> data) {
  if (!valid(s)) return 0;
  // Empty data returns 1 without creating a buffer or changing its side.
  if (data.empty()) return 1;
  NetRef r = NW_Internal_Acquire(s);
  if (!r) return 0;
  std::lock_guard<std::mutex> lk(r->mu);
  NetBuffer& b = r->buf;
  if (b.side == NetBuffer::Side::None) {
    MCP_LogLine(3) << "NW_AppendToSocketBuffer" << SideOf<C>::kLetter << ": Auto-creating buffer for socket " << s;
    SideOf<C>::Set(b, {});
  }
  // Taken before Make, which changes the side; the "Set" line is logged only when the entry had to
  // cross sides.
  const bool moved = b.side != SideOf<C>::kSide;
  SideOf<C>::Make(b);
  SideOf<C>::Run(b).Append(data);
  if (moved) log_set<C>(s, SideOf<C>::Run(b).Size());
  return 1;
}

template <class C>
std::basic_string<C> get_side(NW_Socket s) {
  if (!valid(s)) {
    MCP_LogLine(1) << "NW_GetSocketBuffer" << SideOf<C>::kLetter << ": Invalid socket handle " << s;
    return {};
  }
  std::basic_string<C> text;
  if (NetRef r = NW_Internal_Acquire(s)) {
    std::lock_guard<std::mutex> lk(r->mu);
    // An entry on the other side gives "" rather than a conversion, so a get never moves the
    // buffer.
    if (r->buf.side == SideOf<C>::kSide) text = SideOf<C>::Run(r->buf).View();
  }
  MCP_LogLine(3) << "NW_GetSocketBuffer" << SideOf<C>::kLetter << ": Retrieved buffer for socket " << s
                 << ", Length=" << text.size();
  return text;
}

template <class C>
std::basic_string<C> read_side(NW_Socket s, std::int32_t n) {
  const std::string name = std::string("NW_ReadFromSocketBuffer") + SideOf<C>::kLetter + ": ";
  // n of 0 or less is refused with an empty result and no lock taken.
  if (!valid(s) || n <= 0) {
    MCP_LogLine(1) << name << "Invalid parameters for socket " << s;
    return {};
  }
  return on_buffer(s, [&](NetBuffer& b) -> std::basic_string<C> {
    MCP_LogLine(3) << name << "BEFORE read - Socket " << s << ", LnSsTreGot=" << on_ansi(b)
                   << ", LnWsTreGot=" << on_wide(b);
    if (b.side == NetBuffer::Side::None) {
      MCP_LogLine(3) << name << "Socket " << s << " has no buffer.";
      return {};
    }
    // The length is measured as this side would hold it, so an empty entry returns before any
    // conversion.
    const std::size_t length = SideOf<C>::Length(b);
    MCP_LogLine(3) << name << "Socket " << s << ", Requested " << n << " " << SideOf<C>::kUnits
                   << ", Buffer contains " << length << " " << SideOf<C>::kUnits;
    if (length == 0) {
      MCP_LogLine(3) << name << "Socket " << s << " buffer is empty.";
      return {};
    }
    // A read moves the whole entry to the side asked for; a later read of the other side converts
    // it back.
    SideOf<C>::Make(b);
    NetRun<C>& run = SideOf<C>::Run(b);
    // substr stops at what is held, so asking for 10 of 4 units gives 4, and Drop removes exactly
    // those from the front.
    std::basic_string<C> out(run.View().substr(0, static_cast<std::size_t>(n)));
    run.Drop(out.size());
    // The front moved, so scanned starts over.
    b.scanned = 0;
    MCP_LogLine(3) << name << "Reading " << out.size() << " " << SideOf<C>::kUnits << " from socket " << s;
    MCP_LogLine(3) << name << "Leftover buffer length " << run.Size() << " for socket " << s;
    log_set<C>(s, run.Size());
    return out;
  });
}

}  // namespace

std::int32_t NW_SetSocketBufferA(NW_Socket s, std::string_view text) { return set_side(s, text); }
std::int32_t NW_SetSocketBufferW(NW_Socket s, std::u16string_view text) { return set_side(s, text); }
std::int32_t NW_AppendToSocketBufferA(NW_Socket s, std::string_view data) { return append_side(s, data); }
std::int32_t NW_AppendToSocketBufferW(NW_Socket s, std::u16string_view data) { return append_side(s, data); }
std::string NW_GetSocketBufferA(NW_Socket s) { return get_side<char>(s); }
std::u16string NW_GetSocketBufferW(NW_Socket s) { return get_side<char16_t>(s); }
std::string NW_ReadFromSocketBufferA(NW_Socket s, std::int32_t n) { return read_side<char>(s, n); }
std::u16string NW_ReadFromSocketBufferW(NW_Socket s, std::int32_t n) { return read_side<char16_t>(s, n); }

void NW_ClearSocketBuffer(NW_Socket s) {
  if (!valid(s)) {
    log_invalid("NW_ClearSocketBuffer", s);
    return;
  }
  on_buffer(s, [&](NetBuffer& b) {
    if (b.side == NetBuffer::Side::Ansi) {
      b.SetAnsi({});
      MCP_LogLine(3) << "NW_ClearSocketBuffer: Cleared ANSI buffer for socket " << s;
    } else if (b.side == NetBuffer::Side::Wide) {
      b.SetWide({});
      MCP_LogLine(3) << "NW_ClearSocketBuffer: Cleared Unicode buffer for socket " << s;
    } else {
      MCP_LogLine(3) << "NW_ClearSocketBuffer: No buffer to clear for socket " << s;
    }
  });
}

std::int32_t NW_ConsumeSocketBuffer(NW_Socket s, std::int32_t n, std::int32_t unicode) {
  if (!valid(s) || n <= 0) return 0;
  if (unicode) {
    // n counts bytes, so n / 2 UTF-16 units are read; e.g. n = 8 asks for 4 units, and when only 3
    // are held those 3 are still taken and the result is 0.
    std::u16string got = NW_ReadFromSocketBufferW(s, n / 2);
    return static_cast<std::int32_t>(got.size()) * 2 == n;
  }
  // The same holds for bytes: whatever was held is taken even when it is fewer than n, and the
  // result is then 0.
  return static_cast<std::int32_t>(NW_ReadFromSocketBufferA(s, n).size()) == n;
}
