// The byte level of reading one HTTP/1.1 request on an accepted connection:
// request line, headers, body (Content-Length or chunked, with 100-continue).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "server/http/connection.h"

// Header names and values in order of arrival, trimmed of blanks.
struct INT_HTP_Headers {
  std::vector<std::string> names;
  std::vector<std::string> values;
  std::size_t Count() const { return names.size(); }
};

// Bounds on outside input; past one the request is refused and the
// connection closed.
constexpr std::size_t INT_HTP_kMaxRequestLine = 4096;
constexpr std::size_t INT_HTP_kMaxHeaderLines = 200;
constexpr std::size_t INT_HTP_kMaxHeaderBytes = 64 * 1024;
constexpr std::size_t INT_HTP_kMaxBodyBytes = 32 * 1024 * 1024;
// How far ahead of the bytes received a body's buffer is made ready.
constexpr std::size_t INT_HTP_kBodyStepBytes = 1024 * 1024;
// Bytes of request bodies read or being served at once, across connections;
// a request beyond it is answered 503.
constexpr std::size_t INT_HTP_kMaxBodyBytesInFlight = 64 * 1024 * 1024;
// Overall deadlines: the whole head, and the whole body, must arrive within
// these, however slowly the bytes come (408 beyond). The request line has
// the "session_timeout_sec" setting.
constexpr std::uint64_t INT_HTP_kHeadDeadlineMs = 30000;
constexpr std::uint64_t INT_HTP_kBodyDeadlineMs = 120000;
// A request refused before its body was read ends with a lingering close
// (SRV_ConnLingerOnClose): what the client still sends is dropped, up to
// the body's bound, while bytes come at least every INT_HTP_kLingerSilenceMs,
// for INT_HTP_kLingerMs at most.
constexpr std::int64_t INT_HTP_kLingerSilenceMs = 2000;
constexpr std::int64_t INT_HTP_kLingerMs = 10000;

// time_out_sec 0 = the "session_timeout_sec" setting.
std::int32_t INT_HTP_ReadRequestLine(SRV_Conn c, std::string& method, std::string& path, std::string& version,
                                     std::int32_t time_out_sec);
std::int32_t INT_HTP_ReadHeaders(SRV_Conn c, INT_HTP_Headers& h);
// Reads the body that the headers announce; the bytes it holds count
// against the bodies in flight until INT_HTP_ReleaseBodyBudget (or the
// thread's next ReadBody).
std::int32_t INT_HTP_ReadBody(SRV_Conn c, const INT_HTP_Headers& h, std::string& body);
void INT_HTP_ReleaseBodyBudget();
std::size_t INT_HTP_BodyBytesInFlight();

// How the headers frame a body: a length (0 none) or chunked. False when the
// framing is ambiguous or malformed (a Content-Length that is not a plain
// decimal, differing Content-Lengths, Content-Length with Transfer-Encoding,
// a Transfer-Encoding other than "chunked").
struct INT_HTP_BodyFraming {
  std::int64_t length = 0;
  bool chunked = false;
};
bool INT_HTP_GetBodyFraming(const INT_HTP_Headers& h, INT_HTP_BodyFraming& out);
std::int32_t INT_HTP_ParseHexSize(std::string_view text);
// The HTTP status that the last failed header or body read of the calling
// thread calls for: 413 for a body over its bound, else 400.
std::int32_t INT_HTP_ReadFailureStatus();

// Whether the client asked to be told before it sends its body: an Expect
// header of 100-continue, in any letter case.
bool INT_HTP_ExpectsContinue(const INT_HTP_Headers& h);

// The value of the first header of that name, empty when none.
std::string INT_HTP_FindHeader(const INT_HTP_Headers& h, std::string_view name);
// Whether a header of that name came, whatever its value (empty included).
bool INT_HTP_HasHeader(const INT_HTP_Headers& h, std::string_view name);
std::string INT_HTP_StripQuery(std::string_view path);
