// The header block of file responses: the standard lines (status,
// Content-Type, Content-Length, Server, Connection, Date) and the caller's
// custom header records. Failures go to the thread's JSON error channel.
#include <cstdio>
#include <stdexcept>

#include "foundation/number_text.h"
#include "foundation/text_ascii.h"
#include "json/encoding.h"
#include "json/json.h"
#include "net/net_protocols_internal.h"
#include "platform/clock.h"

namespace {

// Every failure in this file's helpers is reported under this one name, so the JSON error channel
// names the builder rather than the helper that refused.
constexpr const char* kName = "NW_Internal_BuildFileHeaders";
constexpr std::string_view kDefaultMime = "application/octet-stream";
constexpr std::size_t kNameUnits = 255;
constexpr std::size_t kValueUnits = 1023;

// Returns false so that a check can report and leave in one statement; in the int32_t checks this
// becomes 0.
bool fail(std::string_view text, std::int32_t code) {
  W_JSON_SetError(kName, text, code);
  return false;
}

}  // namespace

// Formats the current UTC time as day name, two-digit day, month name, four-digit year, hh:mm:ss
// and GMT. A weekday or month out of range gives an empty text instead of indexing past the name
// tables, and the builder reports that as a failure.
std::string INT_HttpDateNow() {
  static constexpr const char* kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  const PLT_LocalTime t = PLT_GetUtcTime();
  if (t.day_of_week < 0 || t.day_of_week > 6 || t.month < 1 || t.month > 12) return {};
  char text[40];
  std::snprintf(text, sizeof text, "%s, %02d %s %04d %02d:%02d:%02d GMT", kDays[t.day_of_week], t.day,
                kMonths[t.month - 1], t.year, t.hour, t.minute, t.second);
  return text;
}

// Returns 1 when every input passes, else 0 with the reason set under code 1. A MIME type of only
// blanks passes here and is replaced by the default in the standard lines, while a reason of only
// blanks is refused. A line break in either would let the value start a header line of its own.
std::int32_t INT_FileHeaders_Check(std::int32_t status, std::string_view reason, std::int64_t length,
                                   std::string_view mime, std::int32_t keep_alive, const NW_HttpHeaderArray* custom) {
  if (status < 100 || status > 599) return fail("Invalid status code: " + X_SignBlankText(status), 1);
  if (reason.empty()) return fail("Empty status text", 1);
  if (length < 0) return fail("Negative content length: " + X_SignBlankText(length), 1);
  if (mime.empty()) return fail("Empty MIME type", 1);
  if (keep_alive != 0 && keep_alive != 1) return fail("Invalid keep-alive flag: " + X_SignBlankText(keep_alive), 1);
  if (custom && (custom->lower < 0 || custom->Upper() < custom->lower))
    return fail("Invalid custom header array bounds", 1);
  if (TextTrimBlanks(reason).empty()) return fail("Header input validation failed", 1);
  if (INT_Http_HasLineBreak(reason) || INT_Http_HasLineBreak(mime)) return fail("Invalid header text", 1);
  return true;
}

std::string INT_FileHeaders_Standard(std::int32_t status, std::string_view reason, std::int64_t length,
                                     std::string_view mime, std::int32_t keep_alive) {
  if (TextTrimBlanks(mime).empty()) mime = kDefaultMime;
  std::string block;
  block.reserve(160 + reason.size() + mime.size());
  block.append("HTTP/1.1 ").append(std::to_string(status)).append(" ").append(reason).append("\r\n");
  block.append("Content-Type: ").append(mime).append("\r\n");
  block.append("Content-Length: ").append(X_SignBlankText(length)).append("\r\n");
  block.append("Server: Corvane-NW/1.0\r\n");
  // Only 1 selects keep-alive, and the check has already refused anything but 0 and 1.
  block.append(keep_alive == 1 ? "Connection: keep-alive\r\n" : "Connection: close\r\n");
  return block;
}

std::int32_t INT_FileHeaders_AppendCustom(std::string& block, const NW_HttpHeaderArray& custom) {
  for (const NW_HttpHeader& h : custom.records) {
    // Names are cut to 255 UTF-16 units and values to 1023 before conversion. A record whose name
    // is blank is skipped rather than refused.
    const std::u16string_view name = std::u16string_view(h.name).substr(0, kNameUnits);
    if (TextTrimBlanks(name).empty()) continue;
    const std::string n = INT_WstrToAnsi(name);
    const std::string v = INT_WstrToAnsi(std::u16string_view(h.value).substr(0, kValueUnits));
    // A line break here returns 0 when some custom lines may already be appended, and the builder
    // then discards the whole block.
    if (INT_Http_HasLineBreak(n) || INT_Http_HasLineBreak(v)) return 0;
    block.append(n).append(": ").append(v).append("\r\n");
  }
  return 1;
}

std::string NW_Internal_BuildFileHeaders(std::int32_t status, std::string_view reason, std::int64_t length,
                                         std::string_view mime, std::int32_t keep_alive,
                                         const NW_HttpHeaderArray* custom) {
  try {
    // The block is built in this order: status and standard lines, Date, custom records, then the
    // empty line that ends the head. On any failure the caller gets an empty text, with the reason
    // on the error channel: code 1 for bad input, 7 for a failed build step or allocation.
    if (!INT_FileHeaders_Check(status, reason, length, mime, keep_alive, custom)) return {};
    std::string block = INT_FileHeaders_Standard(status, reason, length, mime, keep_alive);
    if (block.empty()) {
      fail("Failed to build standard headers", 7);
      return {};
    }
    const std::string date = INT_HttpDateNow();
    if (date.empty()) {
      fail("Failed to format date header", 7);
      return {};
    }
    block.append("Date: ").append(date).append("\r\n");
    if (custom && !INT_FileHeaders_AppendCustom(block, *custom)) {
      fail("Invalid header text", 1);
      return {};
    }
    block.append("\r\n");
    return block;
  } catch (const std::bad_alloc&) {
    fail("Runtime error: " + X_SignBlankText(7), 7);
    return {};
  }
}
