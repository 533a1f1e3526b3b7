// What the HTTP client's files share: the one request pipeline, run plain or
// traced, and the small text helpers of its error and trace lines.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "foundation/http_state.h"
#include "web/http/http_request.h"

// The differences between the plain and the traced request: the context
// their own checks record, two detail texts, and whether lines are written.
struct INT_PipelineStyle {
  std::string_view context;
  std::string_view empty_url_detail;
  std::string_view bad_method_detail;
  bool trace;
};

constexpr INT_PipelineStyle INT_kPlainStyle{"HTP_Request", "URL is empty", "Invalid Request Type", false};
constexpr INT_PipelineStyle INT_kTracedStyle{"HTP_Debug_HTTPRequest", "URL empty", "Invalid Type", true};

// The request; the body read takes its share of the body budget into
// `charge` (given back on return when none is given).
std::int32_t INT_RunRequest(const INT_PipelineStyle& style, std::string_view method, std::string_view url,
                            std::string_view body, std::int32_t flags, std::int32_t user_agent_index,
                            const HTP_HeaderArray* headers, std::string& raw_response, std::string& content_type,
                            HTP_BodyCharge* charge = nullptr);

// How a body read ended: whole, stopped by its sink, past its limit (the
// stack's code 8), past its total time or under its floor (12002; both
// left to the caller to record, as the limit), or failed in the stack,
// recorded with the detail as "WinHttpQueryDataAvailable" when the size
// query that waits for the first bytes failed, else "WinHttpReadData".
enum class INT_BodyEnd { kWhole, kStopped, kOverLimit, kPastTotal, kUnderFloor, kFailed };
// Reads the body of a request whose head was received into `sink`, which
// takes each piece as it arrives and answers false to stop; `bounds.stop`
// answering true stops it too.
INT_BodyEnd INT_ReadBody(HINTERNET request, std::string_view detail, PLT_HttpReadBounds bounds,
                         const std::function<bool(const char*, std::size_t)>& sink);

// The time bounds of a body read into memory: HTP_kBodyReadMaxMs,
// HTP_kBodyFloorBytes and HTP_kBodyFloorWindowMs (the whole time and the
// window each at least the request's receive time-out), or for the whole
// process the shorter ones a test sets (all 0 gives the stated ones again).
struct INT_BodyReadTimes {
  std::uint32_t total_ms = 0;
  std::uint64_t floor_bytes = 0;
  std::uint32_t floor_window_ms = 0;
};
void INT_SetBodyReadTimes(const INT_BodyReadTimes& times);

// "Name: value" of a header as errors and traces show it: "Name: ***" when
// it may carry a credential (INT_IsCredentialHeaderName).
std::string INT_ShownHeaderLine(std::string_view name, std::string_view value);

// The text with every value of a credential header the request sent written as
// "***", wherever it stands: an error text that quotes the service's answer
// must not show a key the service echoed. A value "Scheme credential"
// (Authorization: Bearer ...) also hides its credential standing alone.
// Values of HTP_kMinSecretChars or more are hidden in every form a service
// may echo them in (web/http/http_secret_forms.h), shorter ones as they are;
// a text that is a body that broke off (`whole` false) loses the end that
// could begin one of those forms.
std::string INT_MaskSentSecrets(std::string_view text, const HTP_HeaderArray& sent, bool whole = true);

// The blank-padded or cut text fields of records.
std::u16string INT_CutUnits(std::u16string_view text, std::size_t units);
