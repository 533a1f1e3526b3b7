// What every language-model client module shares: the per-thread status
// (code, status line, log) and its log/status routine, the hiding of the
// key, the settings lock, the setter rules, word counts, the JSON payload
// steps, the single-try and the retrying request, the clipboard cap and the
// writers of image files. Each module (aid.h, aix.h, ...) keeps its own
// settings record behind an AI_Guarded, its own thread_local results, and
// its own texts; the routines here take the module's prefix and status
// codes as arguments.
//
// A service may echo the caller's key in any answer (an error text quoting
// it is common), so the key of the thread's latest request is hidden in
// every status line and in every text a module keeps from an answer.
//
// Status codes: each module owns a block of one hundred (x00 .. x99); the
// last two digits mean the same in every module (AI_kBadArgument ...).
// Numbers inside message texts are written in the sign-blank form
// (X_SignBlankText: "HTTP Status  401"); the code in a status line is plain.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/clock.h"
#include "platform/file.h"
#include "web/http/http_request.h"
#include "web/http/http_secret_forms.h"

// ---- Modules and status ------------------------------------------------------

// The last two digits of a status code.
enum : std::int32_t {
  AI_kBadArgument = 0,
  AI_kNoKey = 1,
  AI_kNoEndpoint = 2,
  AI_kPayload = 3,
  AI_kHttpFailed = 4,
  AI_kEmptyDecode = 5,
  AI_kNotJson = 6,
  AI_kNoContent = 7,
  AI_kServiceError = 8,
  AI_kSoftWarning = 99,
};

struct AI_Module {
  std::string_view prefix;  // "AID": the tag of every status line
  std::int32_t line_cap;    // log lines kept; 0 = no line cap
  bool log_untrimmed = false;  // the log takes the line as it is, blanks included
};

// A log past this many characters keeps only its last AI_kLogKeepChars.
constexpr std::size_t AI_kLogMaxChars = 16384;
constexpr std::size_t AI_kLogKeepChars = 8192;

// One module's status on one thread (each module keeps it thread_local).
struct AI_Status {
  std::int32_t code = 0;
  std::u16string line;  // the last status line
  std::string log;      // status lines, oldest first, joined by CR LF
  // The key the thread's latest request of the module sent: a reset keeps
  // it, so the analysis after a request still hides it.
  std::string key;
};

// Writes a status line: "[MM-DD-YYYY HH:MM:SS] [" prefix ":" routine "]"
// then ": OK." for code 0 (the text is not shown) or " Error (" code "): "
// text with the status's key hidden; the line becomes the status line and,
// trimmed of blanks (unless the module keeps it untrimmed), the log's last
// line; then the line cap and the character cap apply.
void AI_LogStatus(const AI_Module& module, AI_Status& status, std::string_view routine, std::string_view text,
                  std::int32_t code);
// Code 0 and an empty status line; the log too when clear_log.
void AI_ResetStatus(AI_Status& status, bool clear_log);

// ---- Keys ----------------------------------------------------------------------

// The forms in which a service may echo a key (web/http/http_secret_forms.h:
// as it is, JSON-escaped, percent-encoded, decoded from a URL); keys under
// AI_kMinHiddenKey characters are not looked for, since so short a text
// also stands in ordinary words.
constexpr std::size_t AI_kMinHiddenKey = HTP_kMinSecretChars;
using AI_Span = HTP_Span;
using AI_KeyForms = HTP_SecretForms;

// The forms of `key`, made once for the key the calling thread last asked
// for: every status line and kept text of a request hides the same key.
// Valid until the thread asks for another key.
const AI_KeyForms& AI_KeyFormsOf(std::string_view key);

// The text with every form of the key (an ANSI text) written as "***".
std::string AI_HideKey(std::string text, std::string_view key);
std::u16string AI_HideKey(std::u16string text, std::string_view key);

// Hides the key in a text handed out in pieces: a key split between two
// pieces is in neither alone, so the end of what came that could begin a
// form of it waits for the next piece or the finish. What waits is shorter
// than the key's longest form. A text that broke off (a stream that stopped
// before its answer ended) hands on nothing of what waits: the rest that
// would complete a key never comes.
class AI_KeyTail {
 public:
  explicit AI_KeyTail(std::string_view key) : forms_(key) {}
  // What can go out now: the text held back, then the piece, the key
  // hidden, less an end that could begin the key.
  std::u16string Feed(std::u16string_view piece);
  // At the end of the text: the text held back when the text came `whole`,
  // else nothing.
  std::u16string Finish(bool whole = true);
  // The units held back now.
  std::size_t Waiting() const { return held_.size(); }

 private:
  AI_KeyForms forms_;
  std::u16string held_;
};

// ---- Time and pauses ---------------------------------------------------------

// Tests replace the local time of the status stamps and the pauses between
// tries (to compare lines exactly and to record the pauses without waiting);
// nullptr restores the clock and the real pause. Set while no request runs.
using AI_LocalTimeHook = PLT_LocalTime (*)();
using AI_SleepHook = void (*)(std::uint64_t ms);
void AI_SetTestHooks(AI_LocalTimeHook local_time, AI_SleepHook sleep);
PLT_LocalTime AI_LocalTime();
void AI_Sleep(std::uint64_t ms);

// ---- Settings ----------------------------------------------------------------

// A module's process-wide settings: the lock is held only to store a value or
// to copy the record, never across a request (a request copies the record at
// its start, so a setter on another thread takes effect from the next one).
template <class T>
class AI_Guarded {
 public:
  T Copy() const {
    std::lock_guard<std::mutex> lock(m_);
    return value_;
  }
  // Runs f on the record under the lock and returns its result.
  template <class F>
  decltype(auto) With(F&& f) {
    std::lock_guard<std::mutex> lock(m_);
    return f(value_);
  }

 private:
  mutable std::mutex m_;
  T value_{};
};

// Blanks at both ends removed.
std::string AI_Trim(std::string_view text);
// Windows-1252 lower case.
std::string AI_Lower(std::string_view text);

enum class AI_Decimal { Ok, Empty, NotNumeric, OutOfRange };
// The rule of the decimal-text settings: trimmed (empty gives Empty), ","
// read as "." when comma_is_point, then X_IsNumeric (which also normalises
// the text) and the value as a single-precision number within lo..hi. The
// normalised text is left in `text` when Ok.
AI_Decimal AI_CheckDecimal(std::string& text, float lo, float hi, bool comma_is_point);
// The value of a decimal text that passed the check.
double AI_DecimalValue(std::string_view text);
// The same rule for modules whose ranges are not one closed interval (above
// 0.0, an integer not negative): Empty, NotNumeric, or Ok with the
// normalised text left in `text` and its single-precision value; the caller
// tests the range.
AI_Decimal AI_ReadDecimal(std::string& text, bool comma_is_point, float& value);

// The stop-list rule: the text split at ","; of the first `limit` pieces
// (four for the chat services, every piece when 0), those not empty once
// trimmed, trimmed.
std::vector<std::string> AI_StopPieces(std::string_view list, int limit = 4);
// Those pieces joined by ",".
std::string AI_JoinStop(std::string_view list);

// Pieces between blanks and , . ; : ! ? ( ) CR LF that are not empty.
std::int32_t AI_CountWords(std::string_view text);
// 0 for an empty text, else one more than its blanks.
std::int32_t AI_CountBlankWords(std::string_view text);

// ---- Payloads ----------------------------------------------------------------

// The steps that build a JSON request body: a document parsed from "{}",
// then members set by path in order (an array made by setting "" and turning
// it into an Array, an element object by appending "" and turning it into an
// Object). The first step that fails stops the build; Failed() tells it and
// the module writes its own message. The document is freed on every path.
class AI_Payload {
 public:
  AI_Payload();  // parses "{}"; Started() false when that failed
  // Steps on a document its owner keeps (and frees).
  struct Borrowed {};
  AI_Payload(std::int32_t handle, Borrowed) : handle_(handle), owned_(false) {}
  ~AI_Payload();
  AI_Payload(const AI_Payload&) = delete;
  AI_Payload& operator=(const AI_Payload&) = delete;

  bool Started() const { return handle_ != 0; }
  bool Failed() const { return failed_; }
  void String(std::u16string_view path, std::u16string_view value);
  void Number(std::u16string_view path, double value);
  void Boolean(std::u16string_view path, bool value);
  void Array(std::u16string_view path);
  void Object(std::u16string_view path);
  // Appends an element to the Array at `path` and makes it an Object.
  void AppendObject(std::u16string_view path);
  // "messages" as a system message and the user's prompt.
  void SystemAndUser(std::u16string_view system, std::u16string_view prompt);
  // "messages" as one user message of a text part and an image part whose
  // URL is the data URL of the Windows-1252 MIME type and Base64 text.
  void UserWithImage(std::u16string_view prompt, std::string_view mime, std::string_view base64);
  void AppendString(std::u16string_view path, std::u16string_view value);
  // A member set from JSON text as it is (a setting that holds raw JSON).
  void Raw(std::u16string_view path, std::u16string_view json);
  // The compact text (ASCII: the serializer escapes every unit above 127);
  // false when the JSON library then reports an error.
  bool Serialize(std::string& out);
  std::int32_t Handle() const { return handle_; }

 private:
  void Step(std::int32_t result);
  std::int32_t handle_ = 0;
  bool owned_ = true;
  bool failed_ = false;
};

// The calling thread's last JSON error message in the ANSI code page.
std::string AI_JsonErrorText();
// Clears the calling thread's JSON error (so a missing optional member does
// not leak into the next read).
void AI_ClearJsonError();

// ---- Requests ----------------------------------------------------------------

// The flags of a request: `flags` as given when not 0; else the thread's
// default flags without the certificate-check bit (8), as a value the HTTP
// client takes as given (32, which sets no flag, is added).
std::int32_t AI_RequestFlags(std::int32_t flags);

constexpr const char* AI_kJsonContentType = "application/json; charset=utf-8";

// Most retries a caller makes, whatever it is asked for.
constexpr std::int32_t AI_kMaxRetries = 10;

// What a request left: the HTTP result (2xx, or 0), the tries made, and the
// HTTP client's error code after the last one.
struct AI_Outcome {
  std::int32_t result = 0;
  std::int32_t tries = 0;
  std::uint32_t error = 0;
};

// One request of a module, read where the HTTP client keeps the body and
// then taken from it (HTP_TakeLastResponse) with its share of the body
// budget: the thread's last response keeps no copy, so the module's copy is
// the only one, counted while `charge` lives, and the key's forms are
// hidden in it; a body that broke off (HTP_LastBodyCut) loses the end that
// could begin one. The result as HTP_HTTPRequest's.
std::int32_t AI_HttpRequest(std::string_view method, std::string_view url, std::string_view body,
                            std::int32_t flags, std::int32_t user_agent_index, const HTP_HeaderArray& headers,
                            std::string_view key, std::string& raw, HTP_BodyCharge& charge);

// POSTs the body up to retries + 1 times (retries clamped to 0..10),
// pausing 500 x 2^attempt ms (AI_Sleep) between tries, each try as
// AI_HttpRequest. The raw response and the client's error are cleared before
// each try. A try ends the loop when it succeeded, when it was answered with
// a final status (lowest_final .. 499 other than 429: 400 for most modules),
// or when the request was refused before it went out (87, 122, 12005,
// 12006): trying again cannot change those.
AI_Outcome AI_PostWithRetries(std::string_view url, std::string_view body, std::int32_t flags,
                              std::int32_t user_agent_index, const HTP_HeaderArray& headers, std::string_view key,
                              std::int32_t retries, std::int32_t lowest_final, std::string& raw,
                              HTP_BodyCharge& charge);

// The outcome of a retried request as its status line under `routine`:
// base + 4 with the tries made after an HTTP client error (the caller then
// empties the raw response it hands out), base + 8 for an answer outside
// 2xx without one (its body decoded with the content type into `text`, or
// "[Undecodable Error Body]"); nothing for a 2xx answer. The status code
// afterwards.
std::int32_t AI_ReportRetried(const AI_Module& module, AI_Status& status, std::int32_t base, std::string_view routine,
                              const AI_Outcome& outcome, std::string_view content_type, std::string_view raw,
                              std::u16string& text);

// "HTTP Request Failed. HTP Code: " code ", Msg: " the client's error text;
// with tries above 0 "HTTP Request Failed after " tries " attempts. HTP
// Code: ..." instead.
std::string AI_RequestFailedText(std::int32_t tries);
// The text of an answer outside 2xx that came without a client error:
// "HTTP Status " status ". Response: " decoded when the decoded body is not
// empty or the body is; else "HTTP Status " status + undecodable_tail
// (". Failed to decode error body." or " received. Failed to decode error
// body.").
std::string AI_HttpStatusText(std::int32_t status, std::u16string_view decoded, bool raw_empty,
                              std::string_view undecodable_tail);

// The single-try request of the modules without retries: POST `body` with
// the JSON headers of `key` (which becomes the status's key), classify the
// outcome and write its status line under `routine` (base + 4, 5 or 8;
// nothing for success). Fills the raw response (the key hidden, counted
// while the exchange keeps it) and, on success, the decoded text (empty for
// an empty body).
struct AI_Exchange {
  std::string raw;
  HTP_BodyCharge charge;  // the raw response's share of the body budget
  std::u16string text;
};
std::int32_t AI_PostOnce(const AI_Module& module, AI_Status& status, std::int32_t base, std::string_view routine,
                         std::string_view endpoint, std::string_view key, std::string_view body,
                         std::int32_t flags, std::int32_t user_agent_index, AI_Exchange& out);

// ---- Clipboard ---------------------------------------------------------------

// The largest content the clipboard is given (UTF-16 units: 1 MiB).
constexpr std::size_t AI_kClipboardMaxUnits = 524288;
// Puts the content on the clipboard when it is within the cap; false (and
// nothing copied) when it is longer.
bool AI_CopyToClipboard(std::u16string_view content);

// ---- Binary output files -----------------------------------------------------

// Most numbered names tried for one file.
constexpr std::int32_t AI_kMaxUniqueTries = 10000;

// The path itself when nothing exists there, else the first free name of
// base + "_" + n + extension (n = 1 .. 10000; the extension is the file
// name's own from its last ".", never a folder's); "" when none is free.
std::string AI_UniqueFileName(std::string_view path);

// A file whose name the module makes itself: the bytes go into a new file
// created exclusively (never replacing one) at the path or, when that name
// is taken, at the first free numbered name; on any failure the file it
// made is removed, so no partial file stays. 0 or the Windows error code;
// `written` names the file written.
std::uint32_t AI_WriteNewFile(std::string_view path, std::string_view bytes, std::string& written);

// A file the caller names: the bytes replace it whole, through a new
// temporary file beside it (created exclusively, mode 0600) renamed over it
// only once written; on failure the old file stays and no temporary file is
// left. 0 or the Windows error code.
std::uint32_t AI_ReplaceFile(std::string_view path, std::string_view bytes);
