// Accepted TCP connections, named by positive numbers that are never reused
// within a run (so a number kept after a close can never reach a later
// connection). Each connection reads through its own buffer: the request
// line, header and body readers share what one receive brought in.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "platform/socket.h"

using SRV_Conn = std::int32_t;

// Connection error numbers shown in the log texts.
enum : std::int32_t {
  SRV_kConnTimeout = 24,
  SRV_kConnNoConnection = 52,
  SRV_kConnNotNetwork = 54,
  SRV_kConnSocketFailure = 57,
  SRV_kConnInProgress = 70,
};

// The connection error number that a socket error code (10xxx) stands for.
std::int32_t SRV_ConnErrorFromSocket(std::int32_t wsa);

// The time-out of every single receive and send of an accepted connection.
constexpr std::int64_t SRV_kConnTimeoutMs = 60000;

// Takes ownership of an accepted socket; 0 when it cannot be registered (the
// socket is then closed).
SRV_Conn SRV_ConnAdopt(PLT_Socket s, std::int64_t timeout_ms = SRV_kConnTimeoutMs);

// Receives up to n bytes (buffered bytes first), waiting at most the
// connection's time-out, or timeout_ms when it is 0 or more. 0 with an empty
// out means the client closed; else a connection error number.
std::int32_t SRV_ConnRecv(SRV_Conn c, std::size_t n, std::string& out, std::int64_t timeout_ms = -1);

// The same into `dst`: buffered bytes first, else one receive straight into
// it (a large body is read without a copy per piece). *got 0 with 0 means
// the client closed.
std::int32_t SRV_ConnRecvInto(SRV_Conn c, char* dst, std::size_t n, std::size_t* got);

// An overall deadline (a tick count of PLT_TickMs; 0 none) for what is read
// next: no receive waits past it, and once it has passed every receive that
// needs the network fails with 24 at once.
void SRV_ConnSetDeadline(SRV_Conn c, std::uint64_t tick_ms);
bool SRV_ConnDeadlinePassed(SRV_Conn c);

// Puts bytes back in front of what the next receive gives.
void SRV_ConnUnread(SRV_Conn c, std::string_view data);

// Receives a line up to LF (not returned); CR bytes are dropped; at most
// 65536 bytes. On close, or a time-out after some bytes, what arrived comes
// back without error; 24 when nothing arrived within the time-out.
std::int32_t SRV_ConnRecvLine(SRV_Conn c, std::string& line);

// Sends every byte. 0 or a connection error number.
std::int32_t SRV_ConnSend(SRV_Conn c, std::string_view data);

// Sends the texts one after another (at most PLT_kSockMaxParts), in as few
// calls as the socket takes; `sent` gives how many bytes went out. 0 or a
// connection error number.
std::int32_t SRV_ConnSendParts(SRV_Conn c, std::span<const std::string_view> parts, std::size_t& sent);

// Closes the connection and ends its number; 52 when it was not open.
std::int32_t SRV_ConnClose(SRV_Conn c);

// Bounds on what a lingering close drops: the bytes, the longest silence
// between them, and the whole wait.
struct SRV_ConnLinger {
  std::size_t max_bytes;
  std::int64_t silence_ms;
  std::int64_t total_ms;
};
// Makes the close of this connection a lingering one, for an answer given
// before the client's request was read whole: the sending side ends first
// (the client reads the answer, then the end of the stream), and what the
// client still sends is read and dropped until it closes or a bound is
// reached. A close with bytes unread resets the connection, which can take
// the answer with it, and fails the send of a client still sending its body.
// SRV_ConnCloseAll never lingers, and ends a lingering close at once.
void SRV_ConnLingerOnClose(SRV_Conn c, const SRV_ConnLinger& bounds);

bool SRV_ConnIsOpen(SRV_Conn c);

// Closes every open connection (the end of the process), waking the threads
// that wait on them.
void SRV_ConnCloseAll();

// The last error number of the connection (0 when none, 52 when unknown).
std::int32_t SRV_ConnLastError(SRV_Conn c);

// The allowed origin that asked on this connection, named back in the
// response headers; empty when none.
void SRV_ConnSetOrigin(SRV_Conn c, std::string origin);
std::string SRV_ConnOrigin(SRV_Conn c);
