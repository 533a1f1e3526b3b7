// The HTTP client's per-thread state: each thread's client settings
// (time-outs, proxy), its last response and last error with an error log,
// and its request defaults; plus the client's fixed vocabulary (error texts,
// method codes and names, User-Agent texts). No value is shared between
// threads, so nothing here takes a lock. A new thread starts with every
// field zero or empty.
//
// Other subsystems record their own failures here too (HTP_SetLastError):
// the clipboard writer, the safe file savers, the knowledge-base writer.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

constexpr std::size_t kHtpProxyFieldLength = 256;

// What the response bodies the HTTP client holds at once take together, in
// the whole process: bodies being read into memory and every thread's last
// response. A read that would pass it fails with 8 and drops what it read.
constexpr std::uint64_t HTP_kBodyBudgetBytes = 256ull << 20;

// A body's share of that budget; given back when dropped or released, and
// moved along with the body it stands for.
class HTP_BodyCharge {
 public:
  HTP_BodyCharge() = default;
  HTP_BodyCharge(HTP_BodyCharge&& other) noexcept : held_(other.held_) { other.held_ = 0; }
  HTP_BodyCharge& operator=(HTP_BodyCharge&& other) noexcept;
  HTP_BodyCharge(const HTP_BodyCharge&) = delete;
  HTP_BodyCharge& operator=(const HTP_BodyCharge&) = delete;
  ~HTP_BodyCharge() { Release(); }
  // Takes `bytes` more of the budget. When that would pass it, takes nothing
  // and gives back all it held in the same step (the body it stands for is
  // to be dropped), so a body refused never stands in another's way: false.
  bool Grow(std::uint64_t bytes);
  void Release();
  std::uint64_t Held() const { return held_; }

 private:
  std::uint64_t held_ = 0;
};

// What all bodies hold of the budget now.
std::uint64_t HTP_BodyBudgetInUse();

struct HTP_ThreadConfig {
  std::int32_t resolve_timeout = 0;  // ms; 0 = not set, the platform default stays
  std::int32_t connect_timeout = 0;
  std::int32_t send_timeout = 0;
  std::int32_t receive_timeout = 0;
  std::uint8_t use_proxy = 0;
  // Fixed fields of 256 units padded with blanks (empty until first set).
  std::u16string proxy_name;
  std::u16string proxy_bypass;
};

struct HTP_LastResult {
  // The last body decoded from UTF-8; made on first read when
  // response_text_pending says it lags behind response_bytes.
  std::u16string response_text;
  bool response_text_pending = false;
  std::string response_bytes;    // the last body as received
  HTP_BodyCharge response_charge;  // its share of the body budget
  std::string error_log;         // every message + CR LF; cut to its last 8192 bytes past 16384
  std::uint32_t error_code = 0;
  std::string error_message;
  std::uint8_t debug = 0;
  std::string content_type;
  std::int32_t user_agent_index = 0;
  std::uint8_t option = 0;
  std::int32_t default_flags = 0;
  std::string api_key;
  bool body_cut = false;  // HTP_LastBodyCut
};

// The calling thread's state; the HTTP client reads its settings and writes
// the response fields here after each request.
HTP_ThreadConfig& HTP_Config();
HTP_LastResult& HTP_Result();

// Defaults for a thread whose settings were never set, and a clean result.
void HTP_Init();

// Time-outs in ms: -1 stores 0 (not set); other values of 0 or less store
// the default (5000, 10000, 15000, 60000); larger values are stored.
void HTP_SetResolveTimeout(std::int32_t ms);
void HTP_SetConnectTimeout(std::int32_t ms);
void HTP_SetSendTimeout(std::int32_t ms);
void HTP_SetReceiveTimeout(std::int32_t ms);
void HTP_SetAllTimeouts(std::int32_t ms);
// As the single setters, but the receive default is 500000.
void HTP_SetTimeouts(std::int32_t resolve, std::int32_t connect, std::int32_t send, std::int32_t receive);
std::int32_t HTP_GetResolveTimeout();
std::int32_t HTP_GetConnectTimeout();
std::int32_t HTP_GetSendTimeout();
std::int32_t HTP_GetReceiveTimeout();

void HTP_UseProxy(std::uint8_t on);
// Name and bypass list (ANSI), trimmed and kept in fixed fields of 256
// units; switches the proxy on.
void HTP_SetProxy(std::string_view name, std::string_view bypass);
// The fields without the blanks and control characters at both ends.
std::u16string HTP_GetProxyName();
std::u16string HTP_GetProxyBypass();

// Outside 0..30 stores 0.
void HTP_SetUserAgentIndex(std::int32_t index);
std::int32_t HTP_GetUserAgentIndex();
void HTP_SetDefaultFlags(std::int32_t flags);
std::int32_t HTP_GetDefaultFlags();
// Stored trimmed of blanks.
void HTP_SetAPIKey(std::string_view key);
std::string HTP_GetAPIKey();
void HTP_SetDebug(std::int32_t on);
std::uint8_t HTP_GetDebug();
void HTP_SetOptionByte(std::uint8_t on);
std::uint8_t HTP_GetOptionByte();

// The last response text (decoded from the last body on first read) and the
// last body.
std::u16string HTP_GetWResult();
std::string HTP_GetResult();
// Stores a request's outcome as the thread's last body (moved in when the
// caller keeps no copy), text and Content-Type; `charge` is the body's share
// of the body budget.
void HTP_StoreLastResponse(std::string body, std::string_view content_type, HTP_BodyCharge charge = {});
// The last body in place, valid until the thread's next request or release.
std::string_view HTP_ViewResult();
// Drops the last body, its text and its Content-Type, and gives back its
// share of the body budget: before a request that will replace them, and
// once a connection's calls are done with them.
void HTP_ReleaseLastResponse();
std::string HTP_GetLastContentType();

// The receive time-out (ms) set on an HTTP stack handle, 0 when it cannot be
// read.
std::int32_t HTP_QueryReceiveTimeout(std::uint32_t handle);

// Records an error of the calling thread: code 0 only empties the message;
// any other code builds "[MM-DD-YYYY hh:mm:ss] " + context, then
// " (URL: " + the url's first 80 characters + "...)" and " (Type: " type ")"
// when given, then ": Error ( " code "): " + HTP_ErrorText(code), and adds it
// to the error log. A URL is written without its user information and its
// query string.
void HTP_SetLastError(std::string_view context, std::uint32_t code, std::string_view url, std::string_view type);
// Empties the message and the code; flag 1 empties the error log too.
void HTP_ClearLastError(std::uint8_t flag);
std::uint32_t HTP_GetLastErrorCode();
// The last message, or "No errors recorded.".
std::string HTP_GetLastErrorText();
std::string HTP_GetErrorLog();
// The text of a WinHTTP or system error code; never empty.
std::string HTP_ErrorText(std::uint32_t code);

// "GET" 0, "POST" 1, "PUT" 2, "PATCH" 3, "DELETE" 4, "HEAD" 5 (blanks and
// case ignored); anything else -1.
std::int32_t HTP_MethodCode(std::string_view method);
// The name of a method code; "GET" for any other code.
std::u16string HTP_MethodName(std::int32_t code);
// The User-Agent text of an index 0..30; entry 0 outside that range.
std::u16string HTP_UserAgent(std::int32_t index);

// Whether the last body the thread read into memory (a request's answer, an
// upload's, a download's error page) broke off before its end: its
// Content-Length not reached, a chunked body without its last chunk, a read
// that failed or passed a bound. Such a body may end in the beginning of a
// secret whose rest never came. Each body read sets it.
bool HTP_LastBodyCut();

// Moves the last body out to the caller together with its share of the body
// budget, so the caller's copy is the only one and stays counted; the
// thread's last response is left empty (its text too), the Content-Type
// kept.
void HTP_TakeLastResponse(std::string& body, HTP_BodyCharge& charge);
