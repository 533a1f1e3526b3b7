// The one request pipeline behind HTP_Request and the traced request, and
// the thread-default entry HTP_HTTPRequest.
#include "web/http/http_request.h"

#include <cstdio>

#include "foundation/http_state.h"
#include "foundation/number_text.h"
#include "foundation/secrets.h"
#include "foundation/sys_helpers.h"
#include "foundation/text_ascii.h"
#include "platform/codepage.h"
#include "web/http/http_internal.h"

namespace {

// The trace's lines; nothing is formatted when the request is not traced.
class Trace {
 public:
  // When off, every method returns without building its text, so untraced requests pay nothing for
  // the trace calls.
  explicit Trace(bool on) : on_(on) {}
  bool on() const { return on_; }
  void Line(std::string_view text) const {
    if (on_) X_DebugPrint(text, "");
  }
  // "    Debug Step: " + announcement.
  void Step(std::string_view announcement) const {
    if (on_) X_DebugPrint("    Debug Step: " + std::string(announcement), "");
  }

 private:
  bool on_;
};

// Upper-case hex without a prefix. A negative flags value shows its 32 bits, e.g. -1 gives
// "FFFFFFFF" and 0x18 gives "18".
std::string Hex(std::uint32_t v) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%X", v);
  return buf;
}

// Trims before upper-casing, so " get " becomes "GET"; the method checks and the HEAD/GET
// comparisons below rely on this form.
std::string Upper(std::string_view s) {
  std::string out(TextTrimBlanks(s));
  for (char& c : out) c = PLT_AnsiToUpper(c);
  return out;
}

void TraceRequest(const Trace& t, std::string_view method, std::string_view url, std::string_view body,
                  std::int32_t flags, std::int32_t index, const HTP_HeaderArray& headers) {
  t.Line("=== [HTP Debug Request Start] ===");
  t.Line("  Request Type: " + Upper(method));
  t.Line("  URL: " + INT_MaskUrlSecrets(url));
  t.Line("  Flags: " + Hex(static_cast<std::uint32_t>(flags)) + " (Decimal: " + X_SignBlankText(flags) + ")");
  t.Line("  User Agent Index: " + X_SignBlankText(index));
  if (!body.empty() && body.data() != nullptr) {
    t.Line("  Payload Size: " + X_SignBlankText(static_cast<std::int64_t>(body.size())) + " bytes");
    std::string preview = "  Payload Preview (Hex): ";
    // At most the first 16 bytes are shown. A 2-byte body "AB" gives "41 42"; a 20-byte body shows
    // 16 pairs, then " ...".
    for (std::size_t i = 0; i < body.size() && i < 16; ++i) {
      char b[4];
      std::snprintf(b, sizeof b, "%02X", static_cast<unsigned char>(body[i]));
      if (i) preview += ' ';
      preview += b;
    }
    if (body.size() > 16) preview += " ...";
    t.Line(preview);
  } else {
    t.Line("  Payload: None");
  }
  t.Line("  Headers:");
  // True only when there are no records. The None() array (one blank record at index 0) still
  // prints one line with an empty name and value.
  if (headers.Upper() < headers.lower) {
    t.Line("    None Provided");
  } else {
    for (std::int32_t i = headers.lower; i <= headers.Upper(); ++i) {
      const HTP_Header& h = headers.At(i);
      // Goes through INT_ShownHeaderLine so credential values appear as "***" in the trace.
      t.Line("    " + INT_ShownHeaderLine(PLT_Utf16ToAnsi(TextTrimBlanks(std::u16string_view(h.name))),
                                         PLT_Utf16ToAnsi(TextTrimBlanks(std::u16string_view(h.value)))));
    }
  }
  t.Line("---------------------------------");
  t.Line("  Executing Core Request Steps...");
}

bool IsOk(std::int32_t status) { return status >= 200 && status <= 299; }

}  // namespace

// Clears the outputs and error state, checks URL and method, then runs the request steps in order.
// Each step runs only while all before it succeeded. It then reads the status, Content-Type and
// (except for HEAD) the body, and decides the result from the status and the body read. Handles
// are closed on every path. The style only changes the recorded context, the two detail texts and
// whether trace lines are written.
std::int32_t INT_RunRequest(const INT_PipelineStyle& style, std::string_view method, std::string_view url,
                            std::string_view body, std::int32_t flags, std::int32_t user_agent_index,
                            const HTP_HeaderArray* headers, std::string& raw_response, std::string& content_type,
                            HTP_BodyCharge* charge) {
  const Trace t(style.trace);
  raw_response.clear();
  content_type.clear();
  HTP_ClearLastError(0);
  // A request that ends before its body tells nothing of the last one's.
  HTP_Result().body_cut = false;
  const std::string_view trimmed_url = TextTrimBlanks(url);
  // The error details below quote the caller's original method text, not this normalized form.
  const std::string verb = Upper(method);
  bool checks_ok = true;
  if (trimmed_url.empty()) {
    HTP_SetLastError(style.context, 12005, style.empty_url_detail, method);
    checks_ok = false;
  } else if (HTP_MethodCode(verb) == -1) {
    HTP_SetLastError(style.context, 12006, style.bad_method_detail, method);
    checks_ok = false;
  }
  // This runs before the trace, so a traced GET, HEAD or DELETE shows "Payload: None" even when a
  // body was passed.
  if (verb == "GET" || verb == "HEAD" || verb == "DELETE") body = {};
  // Untraced, a failed check returns 0 at once. Traced, the request goes on to print its trace and
  // cleanup lines, but checks_ok false skips every network step and the summary.
  if (!checks_ok && !t.on()) return 0;

  HTP_HeaderArray none;
  if (t.on()) TraceRequest(t, method, url, body, flags, user_agent_index, headers ? *headers : none);

  // All start at 0, so the close at the end touches only the handles the steps actually opened.
  HINTERNET session = 0, connection = 0, request = 0;
  std::int32_t result = 0;
  if (checks_ok) {
    HTP_UrlParts parts;
    std::string failed = "Unknown";
    std::int32_t status = 0;
    bool body_failed = false;
    // Each step runs while all before it succeeded.
    auto step = [&](std::string_view announcement, std::string_view ok_line, std::string_view name, auto&& run) {
      // failed stays "Unknown" until a step fails, so it doubles as the flag that every earlier
      // step succeeded.
      if (failed != "Unknown") return false;
      t.Step(announcement);
      if (!run()) {
        failed = name;
        return false;
      }
      t.Line(ok_line);
      return true;
    };
    bool all =
        step("Parsing URL...", "      OK - Parsed URL", "Parse URL", [&] { return INT_ParseURL(trimmed_url, parts); }) &&
        step("Initializing Session...", "      OK - Session Initialized", "Initialize Session",
             [&] { return INT_InitializeSession(user_agent_index, session); }) &&
        step("Configuring Session (Resolve/Connect Timeouts)...", "      OK - Session Configured",
             "Configure Session", [&] { return INT_ConfigureSession(session); }) &&
        step("Connecting to Server...", "      OK - Connected", "Connect To Server",
             [&] { return INT_ConnectToServer(session, parts, connection); }) &&
        step("Creating Request Handle...", "      OK - Request Handle Created", "Create Request",
             [&] { return INT_CreateRequest(connection, verb, parts, flags, request); });
    // The timeout step is split off so the trace can report the receive time-out actually in force
    // before the remaining steps run.
    if (all) {
      all = step("Setting Request Timeouts (Send/Receive)...", "      OK - Request Timeouts Set",
                 "Set Request Timeouts", [&] { return INT_SetRequestTimeouts(request); });
      if (all && t.on())
        t.Line("      VERIFY - Active Receive Timeout: " + X_SignBlankText(HTP_QueryReceiveTimeout(request)) + " ms");
      all = all &&
            step("Setting Request Options (SSL/Redirects)...", "      OK - Request Options Set",
                 "Set Request Options", [&] { return INT_SetRequestOptions(request, parts, flags); }) &&
            step("Adding Request Headers...", "      OK - Request Headers Added", "Add Headers",
                 [&] { return INT_AddHeaders(request, headers); }) &&
            step("Sending Request...", "      OK - Request Sent", "Send Request",
                 [&] { return INT_SendRequest(request, body); }) &&
            step("Receiving Response Headers...", "      OK - Response Headers Received", "Receive Headers",
                 [&] { return INT_ReceiveHeaders(request); });
    }
    if (all) {
      t.Step("Querying Status Code...");
      status = INT_GetStatusCode(request);
      // A 0 status with no recorded error does not count as a failed query; it falls through to
      // the status check below, where 0 is not in 200..299.
      if (status == 0 && HTP_GetLastErrorCode() != 0) {
        t.Line("      FAIL: INT_GetStatusCode failed.");
        failed = "Get Status Code";
        all = false;
      } else {
        // Queried only after a readable status; a missing header leaves content_type empty.
        content_type = PLT_Utf16ToAnsi(INT_QueryHeaderText(request, u"Content-Type"));
        t.Line("      OK - Status Code: " + X_SignBlankText(status));
        t.Line("    Debug Step: Querying Content-Type...");
        t.Line("      OK - Content-Type: " + content_type);
      }
    }
    // A HEAD response has no body, so the read is skipped and raw_response stays empty.
    if (all && verb != "HEAD") {
      t.Step("Receiving Response Body...");
      if (INT_ReceiveResponseRaw(request, raw_response, charge)) {
        t.Line("      OK - Response Body Received (Raw Length=" +
               X_SignBlankText(static_cast<std::int64_t>(raw_response.size())) + ")");
      } else {
        // This changes the result only for a 2xx status; any other status already gives 0.
        body_failed = true;
        t.Line("      WARN: INT_ReceiveResponseRaw failed.");
      }
    }
    if (all) {
      t.Line("  Core Request Steps Completed Successfully.");
      const std::uint32_t code = HTP_GetLastErrorCode();
      if (IsOk(status)) {
        // On a 2xx status a recorded 12019 is cleared; any other recorded code stays, while the
        // result is still the status.
        if (code == 12019) HTP_ClearLastError(0);
        // A body that broke off (cut, time-out, bound) is no success,
        // whatever the status said: its read's error stays.
        result = body_failed ? 0 : status;
      } else {
        t.Line("      >> HTTP Status Error: " + X_SignBlankText(status) + " <<");
        failed = "HTTP Status";
        // The status becomes the error only when nothing else was recorded, or the recorded code
        // is already that status. A body-read failure recorded earlier therefore stays; a plain
        // 404 records 404 with the URL as detail.
        if (code == 0 || code == static_cast<std::uint32_t>(status))
          HTP_SetLastError(style.context, static_cast<std::uint32_t>(status), url,
                           std::string(method) + " HTTP Status Error");
      }
    } else {
      t.Line("      >> CORE STEP FAILED <<");
    }
    t.Line("---------------------------------");
    t.Line("  Execution Result Summary:");
    t.Line("    Function Return Value: " + X_SignBlankText(result));
    if (result == 0) {
      t.Line("    >> Overall Failure indicated by Return Value 0 <<");
      t.Line("    Failed Step: " + failed);
    }
    t.Line("    Final HTP Error: " + HTP_GetLastErrorText());
    t.Line("    Final Raw Response Length: " + X_SignBlankText(static_cast<std::int64_t>(raw_response.size())) +
           " bytes");
  }
  t.Line("  Cleaning up handles...");
  // Reached on every path, including failed checks, where all three handles are still 0.
  INT_CloseRequestHandles(request, connection, session);
  t.Line("  Cleanup complete.");
  t.Line("=== [HTP Debug Request End] ===");
  return result;
}

// No thread defaults, no header copy, no tracing and no charge, so the body's budget share is
// given back when the read ends.
std::int32_t HTP_Request(std::string_view method, std::string_view url, std::string_view body, std::int32_t flags,
                         std::int32_t user_agent_index, const HTP_HeaderArray* headers, std::string& raw_response,
                         std::string& content_type) {
  return INT_RunRequest(INT_kPlainStyle, method, url, body, flags, user_agent_index, headers, raw_response,
                        content_type);
}

namespace {

// HTP_HTTPRequest's steps: thread defaults, a copy of the headers, the
// request plain or traced; the body comes back with its share of the body
// budget. The last response goes first: its memory and share are free
// before the new body arrives.
std::int32_t RunWithThreadDefaults(std::string_view method, std::string_view url, std::string_view body,
                                   std::int32_t flags, std::int32_t user_agent_index, const HTP_HeaderArray* headers,
                                   std::string& raw_response, std::string& content_type, HTP_BodyCharge& charge) {
  HTP_ReleaseLastResponse();
  // A caller cannot ask for "no flags" through this entry: 0 always becomes the thread's default.
  if (flags == 0) flags = HTP_GetDefaultFlags();
  if (user_agent_index == -1) user_agent_index = HTP_GetUserAgentIndex();
  HTP_HeaderArray copy;
  // A null headers pointer becomes an empty array, which the trace shows as "None Provided".
  INT_CopyHeaderArray(headers, copy);
  // Tracing is chosen only when the debug switch is exactly 1.
  return INT_RunRequest(HTP_GetDebug() == 1 ? INT_kTracedStyle : INT_kPlainStyle, method, url, body, flags,
                        user_agent_index, &copy, raw_response, content_type, &charge);
}

}  // namespace

std::int32_t HTP_HTTPRequest(std::string_view method, std::string_view url, std::string_view body,
                             std::int32_t flags, std::int32_t user_agent_index, const HTP_HeaderArray* headers,
                             std::string& raw_response) {
  std::string content_type;
  HTP_BodyCharge charge;
  const std::int32_t result = RunWithThreadDefaults(method, url, body, flags, user_agent_index, headers,
                                                    raw_response, content_type, charge);
  // Stored whatever the result, so the last response always belongs to this call, even a failed
  // one. raw_response is passed without std::move because the caller still reads it; the charge
  // moves to the stored response.
  HTP_StoreLastResponse(raw_response, content_type, std::move(charge));
  return result;
}

std::int32_t HTP_HTTPRequestInPlace(std::string_view method, std::string_view url, std::string_view body,
                                    std::int32_t flags, std::int32_t user_agent_index,
                                    const HTP_HeaderArray* headers) {
  std::string raw, content_type;
  HTP_BodyCharge charge;
  const std::int32_t result =
      RunWithThreadDefaults(method, url, body, flags, user_agent_index, headers, raw, content_type, charge);
  // The local body is moved in, so only the stored last response holds it.
  HTP_StoreLastResponse(std::move(raw), content_type, std::move(charge));
  return result;
}
