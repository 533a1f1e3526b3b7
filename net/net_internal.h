// What the socket library's files share: socket blocks and their counted
// references, the pushback buffer's storage, deadlines and waits, the
// internal steps of the public routines, and the test seams. Not for
// callers of the library.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>
#include <string>
#include <string_view>

#include "net/net.h"
#include "platform/clock.h"
#include "platform/file.h"
#include "platform/net_socket.h"

// ---- Buffer storage ----
// A run of units with a taken front: a take moves an offset, and the rest
// moves down only once the taken part outgrows it, so taking line after line
// off a large buffer never copies what stays. Growth doubles; an emptied run
// larger than 1 MiB gives its memory back.
template <class C>
class NetRun {
 public:
  std::basic_string_view<C> View() const { return {data_.get() + begin_, end_ - begin_}; }
  std::size_t Size() const { return end_ - begin_; }
  bool Empty() const { return end_ == begin_; }
  void Assign(std::basic_string_view<C> text) {
    Clear();
    Append(text);
  }
  void Append(std::basic_string_view<C> text) {
    if (text.empty()) return;
    std::memcpy(Space(text.size()), text.data(), text.size() * sizeof(C));
    end_ += text.size();
  }
  // Room for n more units at the end; Commit says how many were written.
  C* Space(std::size_t n) {
    if (cap_ - end_ < n) Grow(n);
    return data_.get() + end_;
  }
  void Commit(std::size_t n) { end_ += n; }
  void Drop(std::size_t n) {
    begin_ += n < Size() ? n : Size();
    if (begin_ == end_) {
      Clear();
    } else if (begin_ > end_ - begin_) {
      std::memmove(data_.get(), data_.get() + begin_, (end_ - begin_) * sizeof(C));
      end_ -= begin_;
      begin_ = 0;
    }
  }
  void Prepend(std::basic_string_view<C> text) {
    if (text.empty()) return;
    if (begin_ >= text.size()) {
      begin_ -= text.size();
      std::memcpy(data_.get() + begin_, text.data(), text.size() * sizeof(C));
      return;
    }
    std::basic_string<C> rest(View());
    Clear();
    Append(text);
    Append(rest);
  }
  void Clear() {
    begin_ = end_ = 0;
    if (cap_ * sizeof(C) > kKeepBytes) {
      data_.reset();
      cap_ = 0;
    }
  }

 private:
  static constexpr std::size_t kKeepBytes = 1 << 20;
  // Makes room for n more units: the live units move to the front, into a
  // larger run when the present one cannot hold them and n more.
  void Grow(std::size_t n) {
    const std::size_t live = end_ - begin_;
    std::size_t cap = cap_ < 256 ? 256 : cap_;
    while (cap - live < n) cap *= 2;
    if (cap == cap_) {
      std::memmove(data_.get(), data_.get() + begin_, live * sizeof(C));
    } else {
      std::unique_ptr<C[]> grown(new C[cap]);
      if (live) std::memcpy(grown.get(), data_.get() + begin_, live * sizeof(C));
      data_ = std::move(grown);
      cap_ = cap;
    }
    begin_ = 0;
    end_ = live;
  }
  std::unique_ptr<C[]> data_;
  std::size_t cap_ = 0, begin_ = 0, end_ = 0;
};

// A socket's pushback buffer: no entry, or an entry (possibly empty) on one
// side. Guarded by its socket's lock.
struct NetBuffer {
  enum class Side : std::uint8_t { None, Ansi, Wide };
  Side side = Side::None;
  NetRun<char> a;
  NetRun<char16_t> w;
  // Units from the front known to hold no CR LF (a line search goes on
  // from there when more arrives).
  std::size_t scanned = 0;
  // The start of a UTF-8 sequence that the UTF-16 line reader received
  // without its end; it belongs after the Unicode side's text.
  std::string utf8_tail;
  // A Unicode receive's odd byte, waiting for its pair.
  bool has_odd = false;
  char odd = 0;

  // The entry moved to one side (created empty when there is none).
  void MakeAnsi();
  void MakeWide();
  void SetAnsi(std::string_view text);
  void SetWide(std::u16string_view text);
  // No entry (the carried bytes go too).
  void Reset();
};

// ---- Socket blocks ----
struct NetSocket {
  PLT_NetFd fd = PLT_kNoNetFd;
  NW_Socket id = 0;
  // The registry's reference while the id is live, plus one per caller; the
  // descriptor closes with the last one, so no call reaches a reused one.
  std::atomic<std::int32_t> refs{1};
  std::mutex mu;  // the buffer lock: the buffer, and receives that feed it
  NetBuffer buf;
  std::atomic<std::uint32_t> watch_window{0};  // NW_AsyncSelect's window, 0 none
  std::atomic<bool> no_delay{false};           // TCP_NODELAY known to be on
  // Accepted and not read from yet: the peer has most likely sent already,
  // so the first read tries a receive before it waits.
  std::atomic<bool> fresh{false};
};

// A counted reference to a live socket, or nothing.
class NetRef {
 public:
  NetRef() = default;
  explicit NetRef(NetSocket* s) : s_(s) {}
  ~NetRef() { Reset(); }
  NetRef(NetRef&& o) noexcept : s_(o.s_) { o.s_ = nullptr; }
  NetRef& operator=(NetRef&& o) noexcept {
    if (this != &o) {
      Reset();
      s_ = o.s_;
      o.s_ = nullptr;
    }
    return *this;
  }
  NetRef(const NetRef&) = delete;
  NetRef& operator=(const NetRef&) = delete;
  explicit operator bool() const { return s_ != nullptr; }
  NetSocket* operator->() const { return s_; }
  NetSocket& operator*() const { return *s_; }
  void Reset();

 private:
  NetSocket* s_ = nullptr;
};

// The socket behind a live id; empty for 0, 0xFFFFFFFF or a closed, stale or
// forged id (WinSock's error is then 10038).
NetRef NW_Internal_Acquire(NW_Socket s);
// Registers an open descriptor; NW_kInvalidSocket (the descriptor closed,
// error 10024) when the registry is full.
NW_Socket NW_Internal_Adopt(PLT_NetFd fd);
// Ends a live id: 0, or 10038 when it was not live. A thread waiting on the
// socket wakes; the descriptor closes once no call uses it.
std::int32_t NW_Internal_Close(NW_Socket s);
// Closes a socket that never reached the caller (a failed step's), without
// the buffer lines of NW_CloseSocket; gives NW_kInvalidSocket.
NW_Socket NW_Internal_Discard(NW_Socket s);
// Runs `fn` on every live socket's buffer, under its lock.
void NW_Internal_ForEachBuffer(const std::function<void(NetBuffer&)>& fn);

// ---- Errors, deadlines and waits ----
// A thread's last socket error is per thread; WinSock's current error is the
// platform's (PLT_NetLastError).
void NW_Internal_SetThreadError(std::int32_t code);

// The master deadline: the tick at entry + seconds x 1000, exceeded once it
// is less than the tick count.
struct NetDeadline {
  std::int64_t at = 0;
  // Formed with a second or more to run: the first test cannot find it
  // passed, so it skips the clock (a read of it is a system call on some
  // virtual machines, and a line costs a few).
  mutable bool fresh = false;
  bool Exceeded() const {
    if (fresh) {
      fresh = false;
      return false;
    }
    return at < static_cast<std::int64_t>(PLT_TickMs());
  }
  // The wait that ends once the deadline is exceeded (at least 0 ms).
  std::int64_t WaitMs() const {
    std::int64_t left = at - static_cast<std::int64_t>(PLT_TickMs()) + 1;
    return left < 0 ? 0 : left;
  }
};
NetDeadline NW_Internal_Deadline(std::int64_t seconds);
// The loop of NW_Send (its checks done): the whole text within the deadline.
std::int32_t NW_Internal_Send(NW_Socket s, std::string_view data, const NetDeadline& deadline);

// Waits for one socket (PLT_kNetRead / PLT_kNetWrite / both) up to ms (< 0
// = no limit): what became ready (> 0), 0 when the time ran out, -1 on
// failure (WinSock's error set).
std::int32_t NW_Internal_Wait(const NetSocket& s, std::uint8_t want, std::int64_t ms);
// A receive or accept happened, or a send would block: the event can come
// again for NW_AsyncSelect's window.
void NW_Internal_Rearm(const NetSocket& s, std::int32_t event);

// ---- Addresses ----
// At most n bytes of a text (host and port texts are cut, not refused).
std::string_view NW_Internal_Cut(std::string_view text, std::size_t n);

// ---- File numbers ----
// An open file behind a file number, with its position (bytes from the
// start) as the library's reads and writes moved it.
struct NetFile {
  PLT_File file;
  std::uint64_t position = 0;
};
// A number for an open file (> 0), or -1 when the registry is full.
std::int64_t NW_Internal_FileAdd(PLT_File file);
// The file behind a live number, or null.
std::shared_ptr<NetFile> NW_Internal_File(std::int64_t number);
// Appends up to n bytes from the file's position to `out` (fewer only at
// its end) and moves the position on: 0, or the read's Windows error code
// (`out` as it was). Growing `out` may throw std::bad_alloc.
std::uint32_t NW_Internal_FileReadAppend(NetFile& f, std::string& out, std::size_t n);

// ---- Working files ----
// A working file beside the target under a fresh random name (target +
// "." + 8 hex digits + ".tmp"), created exclusively with mode 0600, so a
// link planted at any name is never followed: its name, or "" when none
// could be made.
std::u16string NW_Internal_OpenWorkingFile(std::u16string_view target, PLT_File& file);
// Gives the working file the target's mode, closes it and renames it over
// the target in one step: 1, or 0 with the working file deleted.
std::int32_t NW_Internal_CommitWorkingFile(PLT_File& file, std::u16string_view working, std::u16string_view target);

// ---- Internal steps ----
// Listening (hints: passive, any family, stream, TCP).
NW_AddrHints INT_Listen_InitHints();
std::int32_t INT_Listen_ResolveAddress(std::string_view ip, std::string_view port_text, const NW_AddrHints& hints,
                                       std::vector<NW_AddrInfo>& list);
NW_Socket INT_Listen_CreateAndBindSocket(const NW_AddrInfo& address, std::int32_t backlog);
std::int32_t NW_Accept_WaitForConnection(NW_Socket listener, std::int32_t seconds);
NW_Socket NW_Accept_AcceptAndConfigure(NW_Socket listener, std::string& ip, std::int32_t& port);

// Connecting.
std::int32_t NW_Connect_CountAddresses(const std::vector<NW_AddrInfo>& list);
NW_Socket NW_Connect_TryAddresses(const std::vector<NW_AddrInfo>& list, std::int32_t seconds, std::string_view host);
NW_Socket NW_Connect_TryAddress(const NW_AddrInfo& address, std::int32_t seconds);

// Receiving: the checks of NW_RecvAsync, and one receive appended to the
// buffer (bytes, 0 closed, -1 failure, -2 nothing now).
std::int32_t NW_RecvAsync_ValidateInputs(NW_Socket s, const void* dest, std::int32_t size, std::int32_t timeout,
                                         std::int32_t unicode);
std::int32_t NW_RecvAsync_Receive(NW_Socket s, std::int32_t size, std::int32_t unicode);

// One receive of at most `max` bytes appended to the socket's buffer (the
// ANSI side, or the Unicode side as UTF-16LE units), as
// NW_RecvAsync_Receive; the caller does not hold the socket's lock.
// `now`: the receive never waits, even on a blocking socket.
std::int32_t NW_Internal_ReceiveInto(NetSocket& s, std::size_t max, bool unicode, bool now = false);
// Whether the socket's buffer holds something to take.
bool NW_Internal_HasBuffered(NetSocket& s);

// Lines: NW_LineInput's reader with the caller's deadline and at most
// max_line bytes before the CR LF (never more than NW_kMaxLineBytes); its
// lines carry `name`. 1 a line, 0 failed (logged), -3 when more bytes came
// without CR LF (not logged; they stay buffered).
std::int32_t NW_Internal_LineInput(const char* name, NW_Socket s, std::string& line, const NetDeadline& deadline,
                                   std::size_t max_line);
// Splits the first CR LF line off `text` (1), or leaves it (0).
std::int32_t NW_TakeLine(std::string& text, std::string& line);
// "" when the text may be printed, else the reason.
std::string NW_ValidatePrintInput(NW_Socket s, std::string_view text, std::int32_t limit);
// The text + CR LF; "" with the reason when it does not fit the limit.
std::string NW_AppendCrLf(std::string_view text, std::int32_t limit, std::string& reason);
std::string NW_ValidatePrintWInput(NW_Socket s, std::u16string_view text);
std::u16string NW_AppendWideCrLf(std::u16string_view text, std::int32_t limit, std::string& reason);

// ---- Test seams ----
// The next start-up fails once with `code` (0 = off).
void NW_Internal_FailNextStartup(std::int32_t code);
// The start-up reference count (0 = WinSock not started).
std::int32_t NW_Internal_ReferenceCount();
