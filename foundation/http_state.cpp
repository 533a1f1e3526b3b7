/*
 * Holds each thread's HTTP settings (timeouts, proxy) and its last result (response bytes with
 * lazily made UTF-16 text, content type, error message and error log), and the process-wide
 * counter that body charges draw from. HTP_Init gives a thread its default settings once and
 * resets its result on each call, keeping only the content type. A stored response carries its
 * HTP_BodyCharge, and releasing or taking the response gives that share back or passes it on.
 */
#include "foundation/http_state.h"

#include <array>
#include <atomic>
#include <cstdio>

#include "foundation/text_ascii.h"
#include "platform/clock.h"
#include "platform/codepage.h"
#include "platform/sys_messages.h"
#include "platform/winhttp.h"

namespace {

// Thread-local, so settings and results made on one thread are never seen by another.
thread_local HTP_ThreadConfig t_config;
thread_local HTP_LastResult t_result;

// Once the error log passes 16384 bytes, only its last 8192 are kept.
constexpr std::size_t kErrorLogLimit = 16384;
constexpr std::size_t kErrorLogKept = 8192;
constexpr std::size_t kUrlShown = 80;

// Ends User-Agent entry 0, the server's own agent.
constexpr char16_t kProductWebAddress[] = u"https://vrk-mcp-server.invalid";

// Indexes 0 to 30 match the range HTP_SetUserAgentIndex accepts; entry 0 is empty because
// HTP_UserAgent builds it.
constexpr std::array<std::u16string_view, 31> kUserAgents = {
    u"",  // entry 0 is built from the product's address
    u"Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/605.1.15 (KHTML, like Gecko) Version/16.1 Safari/605.1.15",
    u"Mozilla/5.0 (Windows NT 10.0; Win64; x64; rv:115.0) Gecko/20100101 Firefox/115.0",
    u"Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Edge/116.0.1938.69",
    u"Mozilla/5.0 (X11; Ubuntu; Linux x86_64; rv:115.0) Gecko/20100101 Firefox/115.0",
    u"Mozilla/5.0 (Macintosh; Intel Mac OS X 13_2_1) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/116.0.0.0 Safari/537.36",
    u"Mozilla/5.0 (iPhone; CPU iPhone OS 16_0 like Mac OS X) AppleWebKit/605.1.15 (KHTML, like Gecko) Version/16.0 Mobile/15E148 Safari/604.1",
    u"Mozilla/5.0 (iPad; CPU OS 16_0 like Mac OS X) AppleWebKit/605.1.15 (KHTML, like Gecko) Version/16.0 Mobile/15E148 Safari/604.1",
    u"Mozilla/5.0 (Linux; Android 13; SM-G991B) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/116.0.5845.95 Mobile Safari/537.36",
    u"Mozilla/5.0 (Linux; Android 13; Pixel 6 Pro) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/116.0.5845.95 Mobile Safari/537.36",
    u"Mozilla/5.0 (Windows NT 10.0; Win64; x64; rv:114.0) Gecko/20100101 Firefox/114.0",
    u"Mozilla/5.0 (Macintosh; Intel Mac OS X 10_14_6) AppleWebKit/605.1.15 (KHTML, like Gecko) Version/14.0 Safari/605.1.15",
    u"Mozilla/5.0 (Windows NT 6.1; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/113.0.0.0 Safari/537.36",
    u"Mozilla/5.0 (Macintosh; Intel Mac OS X 11_2_3) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/113.0.0.0 Safari/537.36",
    u"Mozilla/5.0 (Windows NT 6.3; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/113.0.0.0 Safari/537.36",
    u"Mozilla/5.0 (Windows NT 6.1; WOW64; Trident/7.0; rv:11.0) like Gecko",
    u"Mozilla/4.0 (compatible; MSIE 8.0; Windows NT 6.0; Trident/4.0)",
    u"Mozilla/5.0 (Windows NT 5.1; rv:40.0) Gecko/20100101 Firefox/40.0",
    u"Mozilla/5.0 (Macintosh; PPC Mac OS X 10_5_8) AppleWebKit/533.16 (KHTML, like Gecko) Version/5.0 Safari/533.16",
    u"Opera/9.80 (Windows NT 6.1; WOW64) Presto/2.12.388 Version/12.18",
    u"Mozilla/5.0 (Linux; U; Android 4.0.3; en-us; HTC Sensation Build/IML74K) AppleWebKit/534.30 (KHTML, like Gecko) Version/4.0 Mobile Safari/534.30",
    u"Mozilla/5.0 (iPhone; CPU iPhone OS 10_3 like Mac OS X) AppleWebKit/602.1.50 (KHTML, like Gecko) Version/10.0 Mobile/14E5239e Safari/602.1",
    u"Mozilla/5.0 (Linux; Android 9; SM-J260F) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/113.0.0.0 Mobile Safari/537.36",
    u"Mozilla/5.0 (iPhone; CPU iPhone OS 13_5 like Mac OS X) AppleWebKit/605.1.15 (KHTML, like Gecko) Version/13.1 Mobile/15E148 Safari/604.1",
    u"Mozilla/5.0 (Windows NT 6.0; WOW64; rv:2.0) Gecko/20100101 Firefox/4.0",
    u"Mozilla/5.0 (Macintosh; Intel Mac OS X 10.6; rv:2.0) Gecko/20100101 Firefox/4.0",
    u"Mozilla/5.0 (compatible; MSIE 10.0; Windows NT 6.1; Trident/6.0)",
    u"Mozilla/5.0 (X11; Linux i686; rv:64.0) Gecko/20100101 Firefox/64.0",
    u"Mozilla/5.0 (Windows NT 6.1; Trident/7.0; rv:11.0) like Gecko",
    u"Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/114.0.0.0 Safari/537.36",
    u"Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/116.0.0.0 Safari/537.36",
};

struct ErrorText {
  std::uint32_t code;
  std::string_view text;
};

// Matched exactly, before any system message is looked up.
constexpr ErrorText kErrorTexts[] = {
    {0, "OK"},
    {122, "Insufficient buffer"},
    {12002, "Request timed out"},
    {12005, "Invalid URL format"},
    {12006, "URL scheme not recognized"},
    {12007, "Server name could not be resolved"},
    {12012, "WinHTTP is shutting down"},
    {12015, "Login failed"},
    {12017, "Operation cancelled"},
    {12018, "Incorrect handle type"},
    {12019, "Incorrect handle state"},
    {12029, "Cannot connect to server"},
    {12030, "Connection aborted"},
    {12031, "Connection reset"},
    {12032, "Request must be resent"},
    {12037, "SSL certificate date invalid"},
    {12038, "SSL certificate common name mismatch"},
    {12057, "SSL certificate revocation check failed"},
    {12150, "Header not found"},
    {12156, "Redirect failed"},
    {12157, "Security channel error"},
    {12163, "Internet connection unavailable"},
    {12164, "Server unreachable"},
    {12166, "Proxy server unreachable"},
    {12169, "Redirect requires protocol change"},
    {12170, "SSL certificate revoked"},
    {12172, "WinHTTP not initialized"},
    {12175, "Secure connection failed"},
    {12179, "SSL certificate uses weak signature"},
};

// The position in this array is the method code: GET is 0 and HEAD is 5.
constexpr std::string_view kMethods[] = {"GET", "POST", "PUT", "PATCH", "DELETE", "HEAD"};

// -1 stores 0 (not set); other values of 0 or less the default.
std::int32_t timeout_value(std::int32_t ms, std::int32_t fallback) {
  if (ms == -1) return 0;
  // Example with a fallback of 5000: -1 gives 0, 0 or -7 gives 5000, and 250 stays 250.
  return ms <= 0 ? fallback : ms;
}

std::u16string proxy_field(std::string_view text) {
  std::u16string field = PLT_AnsiToUtf16(TextTrimBlanks(text));
  // Padded with blanks or cut to the fixed field length; the getters trim it again.
  field.resize(kHtpProxyFieldLength, u' ');
  return field;
}

// A URL as error texts show it: no user information (it may hold a
// password) and no query string (it may hold keys or tokens). Texts that are
// not URLs pass unchanged.
std::string url_for_message(std::string_view url) {
  std::string_view::size_type scheme = url.find("://");
  if (scheme == std::string_view::npos) return std::string(url);
  std::string out(url.substr(0, url.find('?')));
  std::string::size_type host = scheme + 3;
  std::string::size_type end = out.find_first_of("/#", host);
  if (end == std::string::npos) end = out.size();
  std::string::size_type at = out.rfind('@', end);
  if (at != std::string::npos && at >= host) out.erase(host, at + 1 - host);
  return out;
}

void append_2(std::string& out, int v) {
  // Only the last two digits are written: 123 gives "23".
  out.push_back(static_cast<char>('0' + v / 10 % 10));
  out.push_back(static_cast<char>('0' + v % 10));
}

}  // namespace

HTP_ThreadConfig& HTP_Config() { return t_config; }

HTP_LastResult& HTP_Result() { return t_result; }

void HTP_Init() {
  // A connect timeout of 0 marks a thread whose defaults are not yet applied, and a receive
  // timeout already set is kept.
  if (t_config.connect_timeout == 0) {
    t_config.resolve_timeout = 5000;
    t_config.connect_timeout = 10000;
    t_config.send_timeout = 15000;
    if (t_config.receive_timeout == 0) t_config.receive_timeout = 60000;
    t_config.use_proxy = 0;
    t_config.proxy_name = proxy_field("");
    t_config.proxy_bypass = proxy_field("<local>");
  }
  // Every other result field is reset, error log and settings held in the result included.
  std::string content_type = std::move(t_result.content_type);
  t_result = HTP_LastResult{};
  t_result.content_type = std::move(content_type);
}

void HTP_SetResolveTimeout(std::int32_t ms) { t_config.resolve_timeout = timeout_value(ms, 5000); }
void HTP_SetConnectTimeout(std::int32_t ms) { t_config.connect_timeout = timeout_value(ms, 10000); }
void HTP_SetSendTimeout(std::int32_t ms) { t_config.send_timeout = timeout_value(ms, 15000); }
void HTP_SetReceiveTimeout(std::int32_t ms) { t_config.receive_timeout = timeout_value(ms, 60000); }

void HTP_SetAllTimeouts(std::int32_t ms) {
  HTP_SetResolveTimeout(ms);
  HTP_SetConnectTimeout(ms);
  HTP_SetSendTimeout(ms);
  HTP_SetReceiveTimeout(ms);
}

void HTP_SetTimeouts(std::int32_t resolve, std::int32_t connect, std::int32_t send, std::int32_t receive) {
  HTP_SetResolveTimeout(resolve);
  HTP_SetConnectTimeout(connect);
  HTP_SetSendTimeout(send);
  // A receive value of 0 here stores 500000, not the 60000 that HTP_SetReceiveTimeout uses.
  t_config.receive_timeout = timeout_value(receive, 500000);
}

std::int32_t HTP_GetResolveTimeout() { return t_config.resolve_timeout; }
std::int32_t HTP_GetConnectTimeout() { return t_config.connect_timeout; }
std::int32_t HTP_GetSendTimeout() { return t_config.send_timeout; }
std::int32_t HTP_GetReceiveTimeout() { return t_config.receive_timeout; }

void HTP_UseProxy(std::uint8_t on) { t_config.use_proxy = on ? 1 : 0; }

void HTP_SetProxy(std::string_view name, std::string_view bypass) {
  t_config.proxy_name = proxy_field(name);
  t_config.proxy_bypass = proxy_field(bypass);
  // Setting a proxy also switches proxy use on.
  t_config.use_proxy = 1;
}

std::u16string HTP_GetProxyName() { return std::u16string(TextTrimControls(t_config.proxy_name)); }
std::u16string HTP_GetProxyBypass() { return std::u16string(TextTrimControls(t_config.proxy_bypass)); }

// An out-of-range index stores 0, the server's own agent.
void HTP_SetUserAgentIndex(std::int32_t index) { t_result.user_agent_index = index < 0 || index > 30 ? 0 : index; }
std::int32_t HTP_GetUserAgentIndex() { return t_result.user_agent_index; }
void HTP_SetDefaultFlags(std::int32_t flags) { t_result.default_flags = flags; }
std::int32_t HTP_GetDefaultFlags() { return t_result.default_flags; }
void HTP_SetAPIKey(std::string_view key) { t_result.api_key = TextTrimBlanks(key); }
std::string HTP_GetAPIKey() { return t_result.api_key; }
void HTP_SetDebug(std::int32_t on) { t_result.debug = on ? 1 : 0; }
std::uint8_t HTP_GetDebug() { return t_result.debug; }
void HTP_SetOptionByte(std::uint8_t on) { t_result.option = on ? 1 : 0; }
std::uint8_t HTP_GetOptionByte() { return t_result.option; }

std::u16string HTP_GetWResult() {
  // The text is converted from UTF-8 once per stored response and cached; an empty body never sets
  // the pending flag.
  if (t_result.response_text_pending) {
    t_result.response_text = PLT_Utf8ToUtf16(t_result.response_bytes);
    t_result.response_text_pending = false;
  }
  return t_result.response_text;
}

void HTP_StoreLastResponse(std::string body, std::string_view content_type, HTP_BodyCharge charge) {
  t_result.response_bytes = std::move(body);
  // The move assignment releases the share of the previous response before taking this one.
  t_result.response_charge = std::move(charge);
  t_result.response_text.clear();
  t_result.response_text_pending = !t_result.response_bytes.empty();
  t_result.content_type.assign(content_type);
}

std::string_view HTP_ViewResult() { return t_result.response_bytes; }

void HTP_ReleaseLastResponse() {
  // Swapped out, not cleared: a cleared string keeps its block.
  std::string().swap(t_result.response_bytes);
  std::u16string().swap(t_result.response_text);
  t_result.response_text_pending = false;
  // Returns the response's share to the body budget; a charge already at zero is left as it is.
  t_result.response_charge.Release();
  t_result.content_type.clear();
}

namespace {

std::atomic<std::uint64_t> g_body_budget_used{0};

}  // namespace

bool HTP_BodyCharge::Grow(std::uint64_t bytes) {
  std::uint64_t used = g_body_budget_used.load(std::memory_order_relaxed);
  for (;;) {
    // The subtraction cannot wrap, because only a growth that fits ever adds to the counter, so
    // the count stays within the budget.
    const bool fits = bytes <= HTP_kBodyBudgetBytes - used;
    // On failure compare_exchange_weak reloads `used`, so the fit is judged again against the new
    // count.
    if (g_body_budget_used.compare_exchange_weak(used, fits ? used + bytes : used - held_, std::memory_order_relaxed)) {
      // A growth that does not fit gives back the whole share: with 10 bytes free and 30 held,
      // asking for 20 lowers the count by 30 and returns false.
      held_ = fits ? held_ + bytes : 0;
      return fits;
    }
  }
}

void HTP_BodyCharge::Release() {
  // Releasing twice is harmless, because the share is zero after the first release.
  if (held_ == 0) return;
  g_body_budget_used.fetch_sub(held_, std::memory_order_relaxed);
  held_ = 0;
}

HTP_BodyCharge& HTP_BodyCharge::operator=(HTP_BodyCharge&& other) noexcept {
  if (this != &other) {
    // The target's own share goes back to the budget before it takes the other's.
    Release();
    held_ = other.held_;
    other.held_ = 0;
  }
  return *this;
}

std::uint64_t HTP_BodyBudgetInUse() { return g_body_budget_used.load(std::memory_order_relaxed); }

std::string HTP_GetLastContentType() { return t_result.content_type; }

std::int32_t HTP_QueryReceiveTimeout(std::uint32_t handle) {
  std::uint32_t ms = 0;
  // Returns 0 when the query fails.
  return WinHttpQueryOption(handle, WINHTTP_OPTION_RECEIVE_TIMEOUT, ms) ? static_cast<std::int32_t>(ms) : 0;
}
std::string HTP_GetResult() { return t_result.response_bytes; }

void HTP_SetLastError(std::string_view context, std::uint32_t code, std::string_view url, std::string_view type) {
  t_result.error_code = code;
  // A code of 0 clears the message but leaves the error log.
  if (code == 0) {
    t_result.error_message.clear();
    return;
  }
  PLT_LocalTime now = PLT_GetLocalTime();
  std::string msg = "[";
  append_2(msg, now.month);
  msg += '-';
  append_2(msg, now.day);
  msg += '-' + std::to_string(now.year) + ' ';
  append_2(msg, now.hour);
  msg += ':';
  append_2(msg, now.minute);
  msg += ':';
  append_2(msg, now.second);
  msg += "] ";
  msg += context;
  // The address has its user information and query removed, is cut to 80 characters, and is always
  // followed by "...".
  if (!url.empty()) msg += " (URL: " + url_for_message(url).substr(0, kUrlShown) + "...)";
  if (!type.empty()) msg += " (Type: " + std::string(type) + ")";
  msg += ": Error ( " + std::to_string(code) + "): ";
  msg += TextTrimBlanks(HTP_ErrorText(code));
  t_result.error_message = msg;
  t_result.error_log += msg;
  t_result.error_log += "\r\n";
  if (t_result.error_log.size() > kErrorLogLimit)
    t_result.error_log.erase(0, t_result.error_log.size() - kErrorLogKept);
}

void HTP_ClearLastError(std::uint8_t flag) {
  t_result.error_message.clear();
  t_result.error_code = 0;
  // Only a flag of 1 clears the log; any other value keeps it.
  if (flag == 1) t_result.error_log.clear();
}

std::uint32_t HTP_GetLastErrorCode() { return t_result.error_code; }

bool HTP_LastBodyCut() { return t_result.body_cut; }

std::string HTP_GetLastErrorText() {
  return t_result.error_message.empty() ? "No errors recorded." : t_result.error_message;
}

std::string HTP_GetErrorLog() { return t_result.error_log; }

std::string HTP_ErrorText(std::uint32_t code) {
  for (const ErrorText& e : kErrorTexts)
    if (e.code == code) return std::string(e.text);
  // Next comes the system's message, cut at its first NUL; failing both, the code in decimal and
  // hex: 300 gives "... 300 (Hex: 12C)".
  std::string_view system = PLT_SystemMessage(code);
  if (!system.empty()) return std::string(system.substr(0, system.find('\0')));
  char hex[16];
  std::snprintf(hex, sizeof hex, "%X", code);
  return "Unknown WinHTTP/System Error Code: " + std::to_string(code) + " (Hex: " + hex + ")";
}

std::int32_t HTP_MethodCode(std::string_view method) {
  std::string name(TextTrimBlanks(method));
  // Trimmed and upper-cased in the ANSI code page, so " post " gives 1 and an unknown name gives
  // -1.
  for (char& c : name) c = PLT_AnsiToUpper(c);
  for (std::size_t i = 0; i < std::size(kMethods); ++i)
    if (name == kMethods[i]) return static_cast<std::int32_t>(i);
  return -1;
}

std::u16string HTP_MethodName(std::int32_t code) {
  // Codes out of range name GET.
  std::string_view name = code >= 0 && code < static_cast<std::int32_t>(std::size(kMethods)) ? kMethods[code] : kMethods[0];
  return PLT_AnsiToUtf16(name);
}

std::u16string HTP_UserAgent(std::int32_t index) {
  // Any index outside 1 to 30 gives the server's own agent, built from a fixed prefix and its web
  // address.
  if (index < 1 || index > 30) return std::u16string(u"Varkel (Win); ") + kProductWebAddress;
  return std::u16string(kUserAgents[static_cast<std::size_t>(index)]);
}

void HTP_TakeLastResponse(std::string& body, HTP_BodyCharge& charge) {
  body = std::move(t_result.response_bytes);
  // The stored string is swapped with an empty one, because a moved-from string's state is not
  // guaranteed empty.
  std::string().swap(t_result.response_bytes);
  std::u16string().swap(t_result.response_text);
  t_result.response_text_pending = false;
  // The caller's old share is released by the move, and the stored result is left holding none;
  // the content type stays.
  charge = std::move(t_result.response_charge);
}
