// TCP sockets over POSIX with poll. Failures are Windows socket error numbers
// (10000 + ...), which the system shows in its texts; one table maps errno.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <string>

using PLT_Socket = int;
constexpr PLT_Socket PLT_kNoSocket = -1;

// Windows socket error numbers the system's texts name.
enum : std::int32_t {
  PLT_kWsaInterrupted = 10004,
  PLT_kWsaTooManyOpen = 10024,
  PLT_kWsaWouldBlock = 10035,
  PLT_kWsaInProgress = 10036,
  PLT_kWsaNotSocket = 10038,
  PLT_kWsaAddrInUse = 10048,
  PLT_kWsaConnAborted = 10053,
  PLT_kWsaConnReset = 10054,
  PLT_kWsaNotConn = 10057,
  PLT_kWsaTimedOut = 10060,
  PLT_kWsaConnRefused = 10061,
};

// errno to the Windows socket error number (10000 + ... ); 0 for 0.
std::int32_t PLT_WsaFromErrno(int err);

// Opens a listening TCP socket on 127.0.0.1 (loopback_only) or on every
// address; port 0 takes a free port. 0 or a Windows socket error number.
std::int32_t PLT_SockListen(bool loopback_only, std::uint16_t port, PLT_Socket& out);

// The local port of a socket, 0 when unknown.
std::uint16_t PLT_SockLocalPort(PLT_Socket s);

// Accepts one pending connection without blocking; 0 or an error number
// (PLT_kWsaWouldBlock when none is pending).
std::int32_t PLT_SockAccept(PLT_Socket listener, PLT_Socket& out);

// Connects to 127.0.0.1:port (tests and local clients). 0 or an error number.
std::int32_t PLT_SockConnectLoopback(std::uint16_t port, PLT_Socket& out);

// Receives up to n bytes, waiting at most timeout_ms for the first.
// 0 with got = 0 means the peer closed; PLT_kWsaTimedOut when nothing came.
std::int32_t PLT_SockRecv(PLT_Socket s, char* buf, std::size_t n, std::int64_t timeout_ms, std::size_t& got);

// Sends every byte, waiting at most timeout_ms each time the socket cannot
// take more. 0 or an error number (PLT_kWsaTimedOut on the time-out).
std::int32_t PLT_SockSend(PLT_Socket s, const char* data, std::size_t n, std::int64_t timeout_ms);
// Sends the texts one after another, with as few calls as the socket takes
// (one for a whole answer that fits its buffer), at most PLT_kSockMaxParts
// of them; `sent` gives how many bytes went out, also on failure.
constexpr std::size_t PLT_kSockMaxParts = 8;
std::int32_t PLT_SockSendParts(PLT_Socket s, std::span<const std::string_view> parts, std::int64_t timeout_ms,
                               std::size_t& sent);

// Stops both directions (a blocked receive on another thread returns).
void PLT_SockShutdown(PLT_Socket s);
// Ends the sending direction only: the peer reads what was sent and then the
// end of the stream, while receives go on.
void PLT_SockShutdownSend(PLT_Socket s);

void PLT_SockClose(PLT_Socket s);
