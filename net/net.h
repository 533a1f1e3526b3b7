// The socket library: a TCP toolkit that programs call directly (no tool
// reaches it). Start-up and clean-up, socket handles and their last error,
// per-socket pushback buffers, listening, accepting and connecting, receives
// and sends within a time-out, CR LF lines, the FIN / FIN-ACK and ACK
// exchanges, and addresses. File streams are in net/net_files.h.
//
// Conventions:
// - A socket handle is a 32-bit id, never 0 or 0xFFFFFFFF; NW_kInvalidSocket
//   (read as a signed number: -1) stands for none. A closed, stale or forged
//   id fails like a Windows socket call on a non-socket (error 10038).
// - Receives give a byte count above 0, 0 when the peer closed, -1 on
//   failure, -2 when nothing came in time. Sockets the library returns are
//   non-blocking; every wait is a poll with its own deadline.
// - Time-outs are whole seconds unless a name says otherwise; errors are
//   Windows socket error numbers, kept per thread (NW_GetLastError).
// - Texts are byte texts (ANSI code page) unless they are std::u16string;
//   UTF-16 texts go on the wire as UTF-8.
// - Public routines log through MCP_Log; debug lines show transferred bytes
//   by their length only, since traffic may carry credentials.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/net_socket.h"

using NW_Socket = std::uint32_t;
constexpr NW_Socket NW_kInvalidSocket = 0xFFFFFFFFu;

// Address families, socket types and resolver flags (Windows values).
enum : std::int32_t {
  NW_kAfUnspec = 0,
  NW_kAfInet = 2,
  NW_kAfInet6 = 23,
  NW_kSockStream = 1,
  NW_kIpProtoTcp = 6,
  NW_kAiPassive = 1,
};

// Socket events (NW_AsyncSelect's mask, NW_LogSocketEvent's codes).
enum : std::int32_t {
  NW_kFdRead = 1,
  NW_kFdWrite = 2,
  NW_kFdAccept = 8,
  NW_kFdConnect = 16,
  NW_kFdClose = 32,
};

// Windows socket error numbers the library's texts and results name.
enum : std::int32_t {
  NW_kWsaNotSock = 10038,
  NW_kWsaWouldBlock = 10035,
  NW_kWsaNotConn = 10057,
  NW_kWsaTimedOut = 10060,
  NW_kWsaConnRefused = 10061,
};

// A descriptor set as NW_Select takes it: a count and at most 64 handles.
constexpr std::uint32_t NW_kSetSize = 64;
struct NW_FdSet {
  std::uint32_t fd_count = 0;
  NW_Socket fd_array[NW_kSetSize] = {};
};
// Adds a handle while the set holds fewer than 64.
void NW_FdSetAdd(NW_FdSet& set, NW_Socket s);
bool NW_FdIsSet(const NW_FdSet& set, NW_Socket s);

struct NW_TimeVal {
  std::int32_t tv_sec = 0;
  std::int32_t tv_usec = 0;
};

// A socket address record in the Windows layout (family 2 or 23 in the first
// 16-bit field, then the port in network order). Routines that take one take
// its length beside it, as the system's do.
using NW_SockAddr = PLT_NetAddr;

struct NW_Linger {
  std::uint16_t l_onoff = 0;
  std::uint16_t l_linger = 0;
};

// Resolver hints and one resolved address (family, type, protocol, record).
using NW_AddrHints = PLT_NetHints;
using NW_AddrInfo = PLT_NetAddrInfo;

// ---- Start-up, handles and conventions ----
// 1 ready, 0 failed. Each call adds a reference; NW_Cleanup(0) releases one.
std::int32_t NW_Initialize();
// 1 ready; 0 not ready (auto = 1 starts the library when needed).
std::int32_t NW_CheckInit(std::int32_t auto_start);
// force = 1 ends the library's use (a later call starts anew); any other
// value releases one reference.
void NW_Cleanup(std::int32_t force);
// Drops the socket's buffers and closes it; a thread waiting on it wakes.
void NW_CloseSocket(NW_Socket s);
std::int32_t NW_GetLastError();
std::int32_t NW_CaptureLastError();
void NW_SetLastError(std::int32_t code);
void NW_ClearLastError();
// select's contract over poll: count is ignored, each set and the time value
// may be null (no time value = no limit). The number of ready sockets (the
// sets keep only those), 0 when the time ran out, -1 on failure.
std::int32_t NW_Select(std::int32_t count, NW_FdSet* read, NW_FdSet* write, NW_FdSet* except,
                       const NW_TimeVal* timeout);
void NW_SetHexDump(std::int32_t on);

// ---- Pushback buffers ----
// Received data not taken yet, held per socket on one of two sides: bytes
// (the ANSI side) or UTF-16 (the Unicode side); going to the other side
// converts the text (UTF-8 <-> UTF-16). Only live sockets have buffers.
void NW_Initialize_BufferSystem();
void NW_Cleanup_BufferSystem();
std::int32_t NW_CreateSocketBuffer(NW_Socket s);
void NW_DestroySocketBuffer(NW_Socket s);
std::int32_t NW_SetSocketBufferA(NW_Socket s, std::string_view text);
std::int32_t NW_SetSocketBufferW(NW_Socket s, std::u16string_view text);
std::int32_t NW_AppendToSocketBufferA(NW_Socket s, std::string_view data);
std::int32_t NW_AppendToSocketBufferW(NW_Socket s, std::u16string_view data);
std::string NW_GetSocketBufferA(NW_Socket s);
std::u16string NW_GetSocketBufferW(NW_Socket s);
void NW_ClearSocketBuffer(NW_Socket s);
std::string NW_ReadFromSocketBufferA(NW_Socket s, std::int32_t n);
std::u16string NW_ReadFromSocketBufferW(NW_Socket s, std::int32_t n);
std::int32_t NW_ConsumeSocketBuffer(NW_Socket s, std::int32_t n, std::int32_t unicode);

// ---- Listening, accepting and options ----
// ip empty = every address; IPv6 listeners take IPv6 only.
NW_Socket NW_Listen(std::string_view ip, std::int32_t port, std::int32_t backlog);
// Time-out 0 or less = 30 s. ip is the peer's "address:port" text.
NW_Socket NW_Accept(NW_Socket listener, std::string& ip, std::int32_t& port, std::int32_t timeout = 0);
std::int32_t NW_GetPeerInfo(NW_Socket s, std::string& text);
std::int32_t NW_GetClientInfo(NW_Socket s, std::string& ip, std::int32_t& port);
std::int32_t NW_SetNonBlocking(NW_Socket s, std::int32_t on);
// direction: 0 receive, 1 send, 2 both. A listening socket: -1 (10057).
std::int32_t NW_ShutdownSocket(NW_Socket s, std::int32_t direction);
// The window's event loop posts `message` (wparam = the socket, lparam =
// event | error << 16) for the events of the mask; mask 0 ends it. -1
// (10022) when no event loop delivers the window's messages.
std::int32_t NW_AsyncSelect(NW_Socket s, std::uint32_t window, std::uint32_t message, std::int32_t mask);
std::int32_t NW_SetSendTimeout(NW_Socket s, std::int32_t ms);
std::int32_t NW_SetRecvTimeout(NW_Socket s, std::int32_t ms);
std::int32_t NW_GetRecvTimeout(NW_Socket s, std::int32_t& ms);
std::int32_t NW_SetReuseAddr(NW_Socket s, std::int32_t value);
std::int32_t NW_SetLinger(NW_Socket s, NW_Linger linger);
// The local address as a 16-byte record (an IPv6 address does not fit: 10014).
std::int32_t NW_GetSockName(NW_Socket s, NW_SockAddr& out);

// ---- Connecting ----
struct NW_ConnectContext {
  NW_AddrHints hints;
  std::string host;  // at most 255 characters
  std::string port;  // at most 31 characters
  std::vector<NW_AddrInfo> addresses;
};
// Tries each resolved address with the whole time-out (0 or less = 30 s).
NW_Socket NW_Connect(std::string_view host, std::int32_t port, std::int32_t timeout = 0);
std::int32_t NW_Connect_InitHints(std::string_view host, std::int32_t port, NW_AddrHints& hints,
                                  std::string& host_text, std::string& port_text);
std::int32_t NW_Connect_ResolveAddresses(NW_ConnectContext& context);

// ---- Receive and send within a time-out ----
// One take: buffered bytes first, else one receive that does not wait.
// Unicode mode delivers whole UTF-16LE units (an odd byte waits for its pair).
std::int32_t NW_RecvAsync(NW_Socket s, void* dest, std::int32_t size, std::int32_t timeout, std::int32_t unicode);
// Fills the front of `text` (its length is the room); its length stays.
std::int32_t NW_Recv(NW_Socket s, std::string& text, std::int32_t seconds);
std::int32_t NW_RecvWithTimeoutMs(NW_Socket s, std::string& text, std::int32_t size, std::int32_t ms);
// 1 when `text` is now exactly n bytes; 0 on failure (what came is put back
// in front of the buffer); -1 when the library is not ready.
std::int32_t NW_RecvExact(NW_Socket s, std::int32_t n, std::string& text, std::int32_t seconds);
std::int32_t NW_Send(NW_Socket s, std::string_view data, std::int32_t seconds);
std::int32_t NW_SendW(NW_Socket s, std::u16string_view text, std::int32_t seconds);
std::int32_t NW_TrySend(NW_Socket s, std::string_view data);
// 1 readable now, -2 not now, -1 failure.
std::int32_t NW_RecvAsync_CheckReadiness(NW_Socket s);

// ---- Lines ----
// A line ends in CR LF (not included); what follows stays buffered. At most
// 75,000,000 bytes wait for their CR LF.
constexpr std::int32_t NW_kMaxLineBytes = 75000000;
std::int32_t NW_LineInput(NW_Socket s, std::string& line, std::int32_t seconds);
std::int32_t NW_LineInputW(NW_Socket s, std::u16string& line, std::int32_t seconds);
std::int32_t NW_Print(NW_Socket s, std::string_view text, std::int32_t seconds);
std::int32_t NW_PrintW(NW_Socket s, std::u16string_view text, std::int32_t seconds);
std::int32_t NW_EchoLine(NW_Socket s, std::int32_t seconds);
std::int32_t NW_EchoLineW(NW_Socket s, std::int32_t seconds);

// ---- Closing handshake and acknowledgement ----
enum : std::int32_t { NW_kRoleInitiator = 1, NW_kRoleResponder = 2 };
std::int32_t NW_PerformGracefulShutdown(NW_Socket s, std::int32_t seconds, std::int32_t role);
std::int32_t NW_ClientReadAck(NW_Socket s);

// ---- Addresses, event log and support ----
std::int32_t NW_ResolveHost(std::string_view host, std::string& address, std::int32_t unused = 0);
std::int32_t NW_ReverseLookup(std::string_view address, std::string& host, std::int32_t unused = 0);
std::int32_t NW_SockAddrToText(const NW_SockAddr& record, std::int32_t length, std::string& text);
std::int32_t NW_TextToSockAddr(std::string_view text, NW_SockAddr& record, std::int32_t& length,
                               std::int32_t unused = 0);
std::string NW_GetAddrInfoErrorText(std::int32_t code);
void NW_LogSocketEvent(NW_Socket s, std::int32_t event, std::int32_t error);
NW_Socket NW_AcceptClientInfo(NW_Socket listener, std::int32_t timeout, std::string& address, std::int32_t& port);
// A thread by its number (platform/thread.h); 1 when it ended within the
// time and its exit code was read (the number is then closed).
std::int32_t NW_WaitThread(std::uint32_t thread, std::int32_t seconds, std::int32_t& exit_code);
// Shows the text, then "Press any key to continue..." (without a terminal
// both are logged and nothing waits).
void NW_ShowPause(std::string_view text);
