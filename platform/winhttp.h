// The HTTP stack: WinHTTP's synchronous calls, options and 12xxx error codes
// over libcurl. A session holds the agent text, the proxy setting and the
// time-outs; a connection resolves and connects at once (to the proxy when
// one applies) and hands that socket to the request; a request sends (TLS
// handshake and request at WinHttpSendRequest), receives the head
// (WinHttpReceiveResponse, redirects followed there) and hands over the body
// in pieces as it arrives. Every call runs on the calling thread: one libcurl
// multi handle per request is pumped only inside these calls, and paused
// while the request's buffer is full. Failures leave a Windows error code as
// the thread's last error (platform/last_error.h).
//
// What the stack guarantees, whatever the caller sets:
// - only http and https, also after redirects; at most 10 redirects (then
//   12156); https to http is not followed (the 3xx is the answer); 301, 302
//   and 303 go on as GET without a body, 307 and 308 keep method and body;
// - HTTP/1.1; no Accept, Expect, Content-Type or Accept-Encoding unless the
//   caller adds one; bodies are never decompressed; header text is
//   Windows-1252 both ways;
// - the proxy is only the session's named proxy; proxy environment variables
//   are never read;
// - a response head is at most 256 KiB (past it 12183);
// - headers added with PLT_WINHTTP_ADDREQ_FLAG_ORIGIN_ONLY go only to the
//   scheme, host and port the request was opened for, never along a redirect
//   to another origin.
//
// Time-outs are per phase, in ms, 12002 past one: resolve, connect (both 60 s
// together when 0), send (TLS handshake and request; the longest wait for the
// peer to take bytes) and receive (the longest silence while waiting for the
// head or the body); 0 means 30 s for send and receive.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "platform/http_head.h"

// A handle id (platform/handles.h); 0 is none.
using HINTERNET = std::uint32_t;

// Access types of WinHttpOpen.
constexpr std::uint32_t WINHTTP_ACCESS_TYPE_NO_PROXY = 1;
constexpr std::uint32_t WINHTTP_ACCESS_TYPE_NAMED_PROXY = 3;

// Options (32-bit values).
constexpr std::uint32_t WINHTTP_OPTION_RESOLVE_TIMEOUT = 2;
constexpr std::uint32_t WINHTTP_OPTION_CONNECT_TIMEOUT = 3;
constexpr std::uint32_t WINHTTP_OPTION_SEND_TIMEOUT = 5;
constexpr std::uint32_t WINHTTP_OPTION_RECEIVE_TIMEOUT = 6;
constexpr std::uint32_t WINHTTP_OPTION_SECURITY_FLAGS = 31;
constexpr std::uint32_t WINHTTP_OPTION_URL = 34;
constexpr std::uint32_t WINHTTP_OPTION_DISABLE_FEATURE = 63;
constexpr std::uint32_t WINHTTP_OPTION_SECURE_PROTOCOLS = 84;
// This stack's own: on a request, 1..100 ms after which WinHttpReceiveResponse,
// WinHttpQueryDataAvailable and WinHttpReadData give up a wait with error 997
// ("nothing yet"; the silence keeps counting towards the receive time-out);
// 0 (the default) waits for bytes, the end or the time-out.
constexpr std::uint32_t PLT_WINHTTP_OPTION_WAIT_SLICE = 0x10001;

constexpr std::uint32_t WINHTTP_DISABLE_REDIRECTS = 2;

constexpr std::uint32_t SECURITY_FLAG_IGNORE_UNKNOWN_CA = 0x100;
constexpr std::uint32_t SECURITY_FLAG_IGNORE_CERT_WRONG_USAGE = 0x200;
constexpr std::uint32_t SECURITY_FLAG_IGNORE_CERT_CN_INVALID = 0x1000;
constexpr std::uint32_t SECURITY_FLAG_IGNORE_CERT_DATE_INVALID = 0x2000;

constexpr std::uint32_t WINHTTP_FLAG_SECURE_PROTOCOL_TLS1 = 0x80;
constexpr std::uint32_t WINHTTP_FLAG_SECURE_PROTOCOL_TLS1_1 = 0x200;
constexpr std::uint32_t WINHTTP_FLAG_SECURE_PROTOCOL_TLS1_2 = 0x800;
constexpr std::uint32_t WINHTTP_FLAG_SECURE_PROTOCOL_TLS1_3 = 0x2000;

// WinHttpOpenRequest (and this stack's WinHttpConnect) flag.
constexpr std::uint32_t WINHTTP_FLAG_SECURE = 0x00800000;

// WinHttpAddRequestHeaders modifiers.
constexpr std::uint32_t WINHTTP_ADDREQ_FLAG_ADD = 0x20000000;
constexpr std::uint32_t WINHTTP_ADDREQ_FLAG_REPLACE = 0x80000000;
// This stack's own: the header goes only to the request's own origin.
constexpr std::uint32_t PLT_WINHTTP_ADDREQ_FLAG_ORIGIN_ONLY = 0x00000001;

// WinHttpQueryHeaders levels.
constexpr std::uint32_t WINHTTP_QUERY_CONTENT_TYPE = 1;
constexpr std::uint32_t WINHTTP_QUERY_CONTENT_LENGTH = 5;
constexpr std::uint32_t WINHTTP_QUERY_STATUS_CODE = 19;
constexpr std::uint32_t WINHTTP_QUERY_STATUS_TEXT = 20;
constexpr std::uint32_t WINHTTP_QUERY_RAW_HEADERS_CRLF = 22;
constexpr std::uint32_t WINHTTP_QUERY_LOCATION = 33;
constexpr std::uint32_t WINHTTP_QUERY_CUSTOM = 65535;
constexpr std::uint32_t WINHTTP_QUERY_FLAG_NUMBER = 0x20000000;

// WinHttpSendRequest's total length for a body whose size is not known
// beforehand: it goes out in chunks, ended by WinHttpReceiveResponse.
constexpr std::uint64_t PLT_WINHTTP_UNKNOWN_LENGTH = ~std::uint64_t{0};

// Error codes this stack leaves.
enum : std::uint32_t {
  PLT_kHttpNotEnoughMemory = 8,
  PLT_kHttpInvalidHandle = 6,
  PLT_kHttpInvalidParameter = 87,
  PLT_kHttpInsufficientBuffer = 122,
  PLT_kHttpPending = 997,
  PLT_kHttpTimeout = 12002,
  PLT_kHttpInternalError = 12004,
  PLT_kHttpInvalidUrl = 12005,
  PLT_kHttpUnrecognizedScheme = 12006,
  PLT_kHttpNameNotResolved = 12007,
  PLT_kHttpInvalidOption = 12009,
  PLT_kHttpOperationCancelled = 12017,
  PLT_kHttpIncorrectHandleType = 12018,
  PLT_kHttpIncorrectHandleState = 12019,
  PLT_kHttpCannotConnect = 12029,
  PLT_kHttpConnectionError = 12030,
  PLT_kHttpHeaderNotFound = 12150,
  PLT_kHttpInvalidServerResponse = 12152,
  PLT_kHttpRedirectFailed = 12156,
  PLT_kHttpSecureFailure = 12175,
  PLT_kHttpHeaderSizeOverflow = 12183,
};

constexpr int PLT_kHttpMaxRedirects = 10;

// Opens a session; 0 on failure. The proxy list is "host:port" or
// "http=host:port;https=host:port" entries (split by ";" or blanks); the
// bypass list names hosts that go direct ("*" wildcards, "<local>" for a
// name without a dot; any case).
HINTERNET WinHttpOpen(std::u16string_view agent, std::uint32_t access_type, std::u16string_view proxy,
                      std::u16string_view bypass, std::uint32_t flags);

// Resolves the host and connects to it, or to the session's proxy when one
// applies to the host and scheme (`flags` WINHTTP_FLAG_SECURE names https;
// the host is a name, an IPv4 literal or an IPv6 literal without brackets).
// Port 0 is the scheme's default port. 0 on failure: 12007 (the name or the
// proxy's does not resolve), 12029 (refused, unreachable), 12002 (time-out),
// 12005 (an empty host).
HINTERNET WinHttpConnect(HINTERNET session, std::u16string_view host, std::uint16_t port, std::uint32_t flags);

// A request on a connection; `object` is the path with its query, sent as
// given (bytes above 127 as UTF-8, blanks and controls percent-encoded).
HINTERNET WinHttpOpenRequest(HINTERNET connection, std::u16string_view verb, std::u16string_view object,
                             std::u16string_view version, std::uint32_t flags);

// Sets or reads a 32-bit option on a session or request (the time-outs on
// either, the rest on a request). Unknown options fail with 12009.
bool WinHttpSetOption(HINTERNET handle, std::uint32_t option, std::uint32_t value);
bool WinHttpQueryOption(HINTERNET handle, std::uint32_t option, std::uint32_t& value);
// Reads a text option of a request: WINHTTP_OPTION_URL, the URL the answer
// came from (the last hop's after redirects, with its port and query; 12019
// before the request was sent). Other options fail with 12009.
bool WinHttpQueryOption(HINTERNET handle, std::uint32_t option, std::u16string& value);

// Adds header lines ("Name: value", several separated by CR LF); a line with
// NUL, a lone CR or LF, or without a name fails with 87.
bool WinHttpAddRequestHeaders(HINTERNET request, std::u16string_view headers, std::uint32_t modifiers);

// Sends the request: TLS handshake, head and the optional data, whose bytes
// are copied (a redirect that keeps the body sends them again). A total
// length above the optional data's announces a body that WinHttpWriteData
// completes; PLT_WINHTTP_UNKNOWN_LENGTH sends it in chunks. Failures: 12175
// (TLS), 12029, 12030, 12002.
bool WinHttpSendRequest(HINTERNET request, std::u16string_view extra_headers, const void* optional,
                        std::size_t optional_length, std::uint64_t total_length);

// Sends more body bytes after WinHttpSendRequest; returns once the stack has
// taken them all.
bool WinHttpWriteData(HINTERNET request, const void* data, std::size_t length, std::size_t& written);

// Waits for the response head (following redirects). 12002 on silence past
// the receive time-out, 12030 when the peer closes, 12152 for a reply that is
// not HTTP, 12156 for too many redirects or one to another scheme, 12183 for
// an oversized head, 997 after the wait slice.
bool WinHttpReceiveResponse(HINTERNET request);

// Queries the final response's head. Text levels answer UTF-16 into
// `buffer` (a size in bytes; without a buffer, or too small, 122 and the
// size needed, in bytes, without a terminator, in `length`); with
// WINHTTP_QUERY_FLAG_NUMBER a 32-bit number. `name` is the header name of
// WINHTTP_QUERY_CUSTOM. 12150 when the header is missing.
bool WinHttpQueryHeaders(HINTERNET request, std::uint32_t level, std::u16string_view name, void* buffer,
                         std::uint32_t& length);

// The number of body bytes that can be read at once without waiting,
// waiting for the first ones; 0 at the end of the body.
bool WinHttpQueryDataAvailable(HINTERNET request, std::uint32_t& available);

// Reads up to `length` body bytes, waiting for the first; 0 at the end.
bool WinHttpReadData(HINTERNET request, void* buffer, std::uint32_t length, std::uint32_t& read);

// What ends a whole read (PLT_WinHttpReadAll) before the body's end:
// - bytes past `limit`: they are not handed over, and the read fails with 8;
// - the read not whole `total_ms` after it began: 12002;
// - a window of `floor_window_ms` (windows follow one another from the
//   read's start) that brought fewer than `floor_bytes`, when the read has
//   brought at least `floor_bytes` in all as the window ends: 12002. A read
//   that brought less (a body shorter than the floor always has) holds too
//   little to matter and is left alone; one that brought more meets the
//   floor also by bringing its rest within the window, however little;
// - 0 leaves either time bound out; the receive time-out still bounds each
//   silence;
// - `stop`, when given, answering true: asked at least every 100 ms while
//   the read waits, it ends the read as the sink's false does.
struct PLT_HttpReadBounds {
  std::uint64_t limit = ~std::uint64_t{0};
  std::uint32_t total_ms = 0;
  std::uint64_t floor_bytes = 0;
  std::uint32_t floor_window_ms = 0;
  std::function<bool()> stop;
};

// Which of those bounds ended a whole read with 12002 (silence is none).
enum class PLT_HttpReadCut { kNone, kTotal, kFloor };

// Reads the rest of the body into `sink`, which takes each piece as it
// arrives and answers false to stop (the call then fails and leaves the
// last error to the caller). Past a bound of `bounds` it fails with that
// bound's code, and `cut`, when given, says which time bound it was.
bool PLT_WinHttpReadAll(HINTERNET request, const std::function<bool(const char*, std::size_t)>& sink,
                        const PLT_HttpReadBounds& bounds, PLT_HttpReadCut* cut = nullptr);

bool WinHttpCloseHandle(HINTERNET handle);

// The parts of a URL "scheme://[user[:password]@]host[:port][/path][?extra]".
struct PLT_UrlComponents {
  std::uint32_t scheme = 0;  // 1 http, 2 https, 0 another scheme
  std::u16string scheme_name;
  std::u16string host;
  std::uint16_t port = 0;
  std::u16string user;
  std::u16string password;
  std::u16string path;   // from the first "/" on, without the query
  std::u16string extra;  // "?..." and "#...", empty when none
};

// Splits a URL. Fails with 12006 for a text without a scheme, 12005 for a
// malformed authority (a port that is not a number up to 65535, a host with
// blanks, controls, "\" or "#").
bool WinHttpCrackUrl(std::u16string_view url, PLT_UrlComponents& parts);

// The file of trusted certificate authorities that https requests check
// against (PEM); empty means the system's bundle. Loaded once per change.
void PLT_HttpSetCaFile(std::string_view path);
