// The AnythingLLM workspace-server client.
#include "ai/ain.h"

#include <charconv>
#include <cstdio>

#include "ai/ai_module_internal.h"
#include "ai/ain_internal.h"
#include "foundation/file_helpers.h"
#include "foundation/http_state.h"
#include "foundation/number_text.h"
#include "foundation/text_ascii.h"
#include "foundation/text_helpers.h"
#include "json/encoding.h"
#include "json/json.h"
#include "platform/codepage.h"
#include "web/http/http_decode.h"
#include "web/http/http_headers.h"
#include "web/http/http_upload.h"
#include "web/http/http_url_coding.h"

namespace {

// Module identity that Log hands to AI_LogStatus with every status line, so each line written by
// this client carries it along with the thread's status record.
constexpr AI_Module kAin{"AIN", 100};
// Every status code here is kBase plus one of the shared AI_k offsets, so this client's codes
// start at 900. kSoft is the only non-zero code that WhenDone still treats as a finished
// operation.
constexpr std::int32_t kBase = 900;
constexpr std::int32_t kSoft = kBase + AI_kSoftWarning;

// Fallback server address, used when the base URL setting is blank or made only of slashes
// (AIN_SetBaseURL) and when the stored value is empty (AIN_GetBaseURL).
constexpr std::string_view kDefaultBaseUrl = "http://127.0.0.1:3001";
// Also serves as a marker. AIN_BuildChatPayload leaves "max_tokens" out of the body when the count
// equals this value, so a request made with the default sends no limit field at all.
constexpr std::uint32_t kDefaultMaxTokens = 4096;
// The payload builders compare against this as text, so only the exact string "0.7" is left out of
// a body. AIN_TemperatureText gives "0.7" for 0.7f, which keeps that comparison matching for the
// float path.
constexpr std::string_view kDefaultTemperature = "0.7";
constexpr std::string_view kDefaultImageSize = "1024x1024";
// Open puts an error answer's content into the form "Error: ...", wrapped in quotes. CopyContent
// tests for this prefix so an error text never reaches the clipboard.
constexpr std::u16string_view kErrorPrefix = u"\"Error: ";

// Process-wide settings, read and written only inside g_settings.With, so each getter and setter
// runs under the guard. Image size and image format are not kept here; they live per thread in
// ThreadState.
struct Settings {
  std::string api_key, model, base_url;
  // 0 means unset; AIN_GetMaxTokens replaces it with the default on read and stores that default.
  std::uint32_t max_tokens = 0;
  std::string temperature, mode;
  std::int32_t clipboard = 0;
};

// The single guarded Settings instance that every AIN_Set and AIN_Get routine goes through.
AI_Guarded<Settings> g_settings;

// Per-thread results: each operation resets `status` and refills the fields its analyser owns, and
// the AIN_GetLast routines read them back. Two threads therefore never see each other's answers or
// status.
struct ThreadState {
  // Holds code, line and log, plus the API key of the current call. The analysers pass that key to
  // AI_HideKey to mask it in any text they keep.
  AI_Status status;
  // The last exchange: raw answer bytes, their decoded text, and the charge AI_HttpRequest fills.
  // AIN_CallAPI and AIN_UploadDocument clear it before sending, so a failed call never leaves an
  // older answer behind.
  AI_Exchange last;
  std::u16string content;
  std::int32_t word_count = 0;
  std::int32_t total_tokens = 0;
  std::string finish_reason;
  // 1 only after an auth answer whose "authenticated" field read as boolean 1; 0 otherwise.
  std::int32_t authenticated = 0;
  std::string chat_id, workspace_slug, thread_id;
  // The index order matches kFields in AIN_AnalyzeUploadDocumentResponse and the AIN_GetDoc
  // getters: 0 location, 1 name, and so on up to 5 chunk source.
  std::string doc[6];  // location, name, title, author, source, chunk source
  std::int32_t doc_words = 0, doc_tokens = 0;
  // `embedding` holds the first embedding array as JSON text. `image` holds the first image, as a
  // URL or as base64, whichever the answer gave.
  std::u16string embedding, image;
  std::string image_format, image_size;
};
// thread_local, so every routine below works on the calling thread's copy without locking.
thread_local ThreadState t;

// Routes through the shared status logger with this module's identity and the calling thread's
// status record.
void Log(std::string_view routine, std::string_view text, std::int32_t code) {
  AI_LogStatus(kAin, t.status, routine, text, code);
}
// Returns the code it logged, so a caller can write `return Fail(...)` in one step.
std::int32_t Fail(std::string_view routine, std::string_view text, std::int32_t code) {
  Log(routine, text, code);
  return code;
}

// ANSI and UTF-16 conversions through the platform code page. Settings and URLs are ANSI, while
// the JSON library reads and writes UTF-16.
std::u16string W(std::string_view ansi) { return PLT_AnsiToUtf16(ansi); }
std::string A(std::u16string_view text) { return PLT_Utf16ToAnsi(text); }

// Number text to a rounded int32: it goes UTF-16 to ANSI, is parsed, rounded to 64 bits, then
// cast. For example u"12.6" becomes 13.
std::int32_t Rounded(std::u16string_view number) {
  return static_cast<std::int32_t>(X_RoundToInt64(X_TextToNumber(A(number))));
}

// A slug or id as one path segment: percent-encoded, so "/" or ".." inside
// it cannot reach another resource (ordinary slugs are unreserved bytes and
// stay as they are).
std::string Segment(std::string_view slug) { return HTP_UrlEncode(W(AI_Trim(slug))); }

// ---- Payload steps --------------------------------------------------------------

// Serialises a finished build, or writes the wording of the step that failed.
std::string Finish(std::string_view routine, AI_Payload& p) {
  // A step in the builder failed. The JSON error is logged only when no status is set yet, so the
  // first reason recorded is the one kept.
  if (p.Failed()) {
    if (t.status.code == 0) Log(routine, "JSW Set Failed: " + AI_JsonErrorText(), kBase + AI_kPayload);
    return {};
  }
  std::string body;
  // A serialisation failure sets the status. BodyOutcome in the caller reads that status and stops
  // before any request goes out.
  if (!p.Serialize(body)) Log(routine, "JSW ToString Failed: " + AI_JsonErrorText(), kBase + AI_kPayload);
  return body;
}

// Logs once when the builder could not start a document; callers return "" on false.
bool Started(std::string_view routine, const AI_Payload& p) {
  if (!p.Started()) Log(routine, "JSW Base Failed: " + AI_JsonErrorText(), kBase + AI_kPayload);
  return p.Started();
}

// ---- Analysis frame ----------------------------------------------------------------

struct Wording {
  // Status texts for Open's four failure steps: empty text, not JSON, parse failure, and an error
  // reported by the service.
  std::string_view empty, not_json, parse, api;
};
// kOther is for answers that must be an object. kListing differs only in its not-JSON wording and
// goes with arrays=true, where a top-level array is allowed.
constexpr Wording kOther{"No decoded JSON.", "Not JSON object.", "Parse Failed: ", "API Error: "};
constexpr Wording kListing{"No decoded JSON.", "Not JSON object/array.", "Parse Failed: ", "API Error: "};

// The steps every analyser starts with: the text present, JSON, parsed, and
// no error reported in it. 0 with the document, or the code written; an
// error answer's message goes quoted into `error_content` when given.
std::int32_t Open(std::string_view routine, const Wording& w, bool arrays, JsonDoc& doc,
                  std::u16string* error_content = nullptr) {
  // Open works on the text AIN_CallAPI decoded. Surrounding blanks are trimmed so a
  // whitespace-only answer counts as empty.
  const std::u16string_view trimmed = TextTrimBlanks(std::u16string_view(t.last.text));
  if (trimmed.empty()) return Fail(routine, w.empty, kBase + AI_kBadArgument);
  // Only the first character is checked. For example, " [1]" passes with arrays=true but fails as
  // not JSON for an object-only analyser.
  if (trimmed.front() != u'{' && !(arrays && trimmed.front() == u'['))
    return Fail(routine, w.not_json, kBase + AI_kNotJson);
  // The parsed document is owned by `doc` and freed when the caller's JsonDoc goes away or is
  // Reset.
  doc.Reset(W_JSON_ParseString(t.last.text));
  if (!doc) return Fail(routine, std::string(w.parse) + AI_JsonErrorText(), kBase + AI_kNotJson);
  // A non-empty "error.message" string makes the answer a service error, even when the HTTP status
  // was 2xx.
  const std::u16string message = W_JSON_GetStringByPath(doc.Get(), u"error.message");
  if (W_JSON_GetLastError() == 0 && !message.empty()) {
    // With a message of `bad key`, `error_content` becomes `"Error: bad key"` including the
    // quotes, with any occurrence of the call's key masked.
    if (error_content) *error_content = AI_HideKey(std::u16string(kErrorPrefix) + message + u"\"", t.status.key);
    return Fail(routine, std::string(w.api) + A(message), kBase + AI_kServiceError);
  }
  // The error.message lookup usually misses, and that miss sets a JSON error. Clearing it here
  // means an analyser's later W_JSON_GetLastError checks reflect only its own lookups.
  AI_ClearJsonError();
  return 0;
}

// The string at the path, or "" with the JSON error cleared.
std::u16string Optional(const JsonDoc& doc, std::u16string_view path) {
  // Used for fields an answer may lack. A missing path yields "" rather than a failure, and the
  // JSON error is cleared so the next lookup starts clean.
  std::u16string value = W_JSON_GetStringByPath(doc.Get(), path);
  if (W_JSON_GetLastError() != 0) {
    value.clear();
    AI_ClearJsonError();
  }
  return value;
}

// The content of a chat answer goes to the clipboard when asked; one past
// the cap stays off it and leaves a soft warning.
void CopyContent(std::string_view routine) {
  // The copy happens only when the setting is 1, the content is non-empty, and the content is not
  // the quoted error text Open writes.
  if (AIN_GetCopyToClipboard() != 1 || t.content.empty() || t.content.starts_with(kErrorPrefix)) return;
  // A failed copy is not an error. It leaves the soft warning, and only when nothing else has been
  // logged, so WhenDone still returns the content.
  if (!AI_CopyToClipboard(t.content) && t.status.code == 0) Log(routine, "Content too large for clipboard.", kSoft);
}

// Words are counted only for a successful analysis with content. A failed or empty answer keeps
// the count at 0.
std::int32_t ChatWords(std::int32_t code) { return code == 0 && !t.content.empty() ? AI_CountWords(A(t.content)) : 0; }

// The text a text-returning operation gives: its result when the operation
// succeeded, a soft warning included.
template <class T>
T WhenDone(const T& value) {
  // On a hard failure the result is the type's empty value, for example u"" or "". A kSoft warning
  // still returns the value.
  return t.status.code == 0 || t.status.code == kSoft ? value : T{};
}

// ---- Operation steps -----------------------------------------------------------------

std::int32_t BuildUrl(std::string_view routine, std::string_view base, std::string_view path,
                      std::string_view failure, std::string& url) {
  // AIN_BuildURL gives "" only when both the override and the setting are blank, or when the path
  // is blank. The failure is logged under the caller's wording.
  url = AIN_BuildURL(base, path);
  if (url.empty()) return Fail(routine, failure, kBase + AI_kNoEndpoint);
  return 0;
}

// A builder's outcome: its own status when it failed with one, the
// operation's wording for an empty body otherwise.
std::int32_t BodyOutcome(std::string_view routine, const std::string& body, std::string_view empty_wording) {
  // Each builder resets the status at its start and logs its own failure, so a non-zero code here
  // means the builder failed. An empty `empty_wording` skips the empty-body check.
  if (t.status.code != 0) return t.status.code;
  if (body.empty() && !empty_wording.empty()) return Fail(routine, empty_wording, kBase + AI_kPayload);
  return 0;
}

std::int32_t CallAndAnalyse(std::string_view method, std::string_view url, std::string_view body,
                            std::string_view key, std::int32_t (*analyse)()) {
  // The analyser runs only after a 0 from AIN_CallAPI, because it reads the t.last.text that call
  // just filled. Otherwise the call's own code is returned.
  const std::int32_t code = AIN_CallAPI(method, url, body, key);
  return code != 0 ? code : analyse();
}

}  // namespace

// Reads names from t.last.text: workspace slugs from a root array or from "workspaces", and model
// ids from "data". It returns the count, 0 for an empty list, or -1 with the reason logged. `out`
// is replaced only when at least one name was read.
std::int32_t INT_AinReadList(std::string_view routine, bool workspaces, std::vector<std::string>& out) {
  const std::u16string_view trimmed = TextTrimBlanks(std::u16string_view(t.last.text));
  if (trimmed.empty()) {
    // An empty body after a successful call is only a soft warning, but the list still counts as
    // failed (-1).
    Log(routine, "API call successful but decoded response is empty.", kSoft);
    return -1;
  }
  if (trimmed.front() != u'{' && !(workspaces && trimmed.front() == u'[')) {
    Log(routine, workspaces ? "Decoded response is not a JSON object/array." : "Decoded response is not a JSON object.",
        kBase + AI_kNotJson);
    return -1;
  }
  JsonDoc doc(W_JSON_ParseString(t.last.text));
  if (!doc) {
    Log(routine, "Parse Failed (Post-Call): " + AI_JsonErrorText(), kBase + AI_kNotJson);
    return -1;
  }
  const std::u16string message = W_JSON_GetStringByPath(doc.Get(), u"error.message");
  if (W_JSON_GetLastError() == 0 && !message.empty()) {
    Log(routine, "API Error in response: " + A(message), kBase + AI_kServiceError);
    return -1;
  }
  AI_ClearJsonError();
  // The empty path means the root value itself. Workspaces are tried as a top-level array first.
  std::u16string array = workspaces ? u"" : u"data";
  std::int32_t count = W_JSON_ArrayGetLength(doc.Get(), array);
  // When the root is not an array, the workspace list is looked for under "workspaces".
  if (count < 0 && workspaces) {
    array = u"workspaces";
    count = W_JSON_ArrayGetLength(doc.Get(), array);
  }
  if (count < 0) {
    Log(routine,
        (workspaces ? "Could not find workspace array. " : "Could not find model array ('data'). ") +
            AI_JsonErrorText(),
        kBase + AI_kNoContent);
    return -1;
  }
  // An empty list returns 0 without touching `out`; ListOperation has already set it to one empty
  // string.
  if (count == 0) return 0;
  // Collected in a local vector so a failure part-way leaves `out` as it was.
  std::vector<std::string> names(static_cast<std::size_t>(count));
  for (std::int32_t i = 0; i < count; ++i) {
    // Builds paths such as "workspaces[2].slug" or "data[0].id". With a root array the path reads
    // "[0].slug".
    const std::u16string path = array + u"[" + W(std::to_string(i)) + u"]." + (workspaces ? u"slug" : u"id");
    const std::u16string name = W_JSON_GetStringByPath(doc.Get(), path);
    // One unreadable element fails the whole list; no partial list is returned.
    if (W_JSON_GetLastError() != 0) {
      Log(routine,
          (workspaces ? "Failed get slug index " : "Failed get model ID index ") + X_SignBlankText(i) + ": " +
              AI_JsonErrorText(),
          kBase + AI_kNoContent);
      return -1;
    }
    names[static_cast<std::size_t>(i)] = A(name);
  }
  out = std::move(names);
  return count;
}

namespace {

// Shared body of the two list operations. `out` is first set to a single empty string, which is
// what a caller sees after any failure or an empty list.
std::int32_t ListOperation(std::string_view routine, bool workspaces, std::string_view key, std::string_view base,
                           std::vector<std::string>& out) {
  out.assign(1, std::string());
  AI_ResetStatus(t.status, false);
  // Workspaces come from the server API, and model ids from its OpenAI-style route.
  const std::string url =
      AIN_BuildURL(base, workspaces ? std::string_view("/api/workspaces") : std::string_view("/v1/openai/models"));
  if (url.empty()) {
    // AIN_BuildURL logs nothing, so this writes the reason unless a status is already set.
    if (t.status.code == 0) Log(routine, workspaces ? "Failed build endpoint" : "Failed build endpoint URL.", kBase + 2);
    return -1;
  }
  // AIN_CallAPI has already logged why the call failed.
  if (AIN_CallAPI("GET", url, {}, key) != 0) return -1;
  const std::int32_t count = INT_AinReadList(routine, workspaces, out);
  // Any status left by the read turns the result into a failure, including the soft warning for an
  // empty body. `out` is reset to one empty string again in that case.
  if (count < 0 || t.status.code != 0) {
    out.assign(1, std::string());
    return -1;
  }
  return count;
}

// The analysers' shared frame for a library routine that only checks the
// list is there.
std::int32_t CheckList(std::string_view routine, bool workspaces) {
  // CheckList follows the same lookup order as INT_AinReadList. It only confirms the array exists
  // and reports 0, not the count.
  AI_ResetStatus(t.status, false);
  JsonDoc doc;
  // Workspaces use the wording that allows a top-level array; models must be an object.
  if (const std::int32_t code = Open(routine, workspaces ? kListing : kOther, workspaces, doc)) return code;
  // The empty path is the root array; the workspace list falls back to "workspaces" and the model
  // list is read from "data".
  std::int32_t count = W_JSON_ArrayGetLength(doc.Get(), workspaces ? u"" : u"data");
  if (count < 0 && workspaces) count = W_JSON_ArrayGetLength(doc.Get(), u"workspaces");
  if (count < 0)
    return Fail(routine,
                (workspaces ? "Could not find workspace array. " : "Could not find model array ('data'). ") +
                    AI_JsonErrorText(),
                kBase + AI_kNoContent);
  return 0;
}

// Empties all six document text fields and both counts, so a failed upload leaves no details from
// an earlier one.
void ClearDocument() {
  for (std::string& field : t.doc) field.clear();
  t.doc_words = t.doc_tokens = 0;
}

}  // namespace

// Replaces the decoded text the analysers read. This lets an analyser run on text that did not
// come from AIN_CallAPI.
void INT_AinSetLastResponse(std::u16string_view text) { t.last.text.assign(text); }

// ---- Status -------------------------------------------------------------------------

void AIN_LogStatus(std::string_view routine, std::string_view text, std::int32_t code) { Log(routine, text, code); }
// Status getters for the calling thread only.
std::int32_t AIN_GetStatusCode() { return t.status.code; }
std::u16string AIN_GetStatusText() { return t.status.line; }
std::string AIN_GetLog() { return t.status.log; }
// Only the value 1 clears the log as well; any other value keeps it.
void AIN_ResetStatus(std::uint8_t clear_log) { AI_ResetStatus(t.status, clear_log == 1); }

// Resets the shared settings for every thread, but resets the per-thread state only for the
// caller.
void AIN_Initialize() {
  g_settings.With([](Settings& s) {
    s = Settings{};
    s.base_url = kDefaultBaseUrl;
    s.max_tokens = kDefaultMaxTokens;
    s.temperature = kDefaultTemperature;
    s.mode = "text";
  });
  t = ThreadState{};
  // -1 means no token count is known, the same value the chat analysers set before reading an
  // answer.
  t.total_tokens = -1;
  // Image format and size start at their defaults here, because ThreadState{} leaves them empty.
  t.image_format = "url";
  t.image_size = kDefaultImageSize;
}

// ---- Settings -----------------------------------------------------------------------

void AIN_SetAPIKey(std::string_view key) {
  // Stored trimmed. An all-blank key stores "", which AIN_CallAPI then reports as missing.
  g_settings.With([&](Settings& s) { s.api_key = AI_Trim(key); });
}
std::string AIN_GetAPIKey() {
  return g_settings.With([](Settings& s) { return s.api_key; });
}

void AIN_SetModel(std::string_view model) {
  g_settings.With([&](Settings& s) { s.model = AI_Trim(model); });
}
std::string AIN_GetModel() {
  return g_settings.With([](Settings& s) { return s.model; });
}

void AIN_SetBaseURL(std::string_view url) {
  std::string value = AI_Trim(url);
  while (!value.empty() && value.back() == '/') value.pop_back();
  if (value.empty()) value = kDefaultBaseUrl;
  g_settings.With([&](Settings& s) { s.base_url = std::move(value); });
}
std::string AIN_GetBaseURL() {
  return g_settings.With([](Settings& s) {
    // Repairs an empty value (Settings{} before AIN_Initialize) and stores the repair under the
    // guard.
    if (s.base_url.empty()) s.base_url = kDefaultBaseUrl;
    return s.base_url;
  });
}

void AIN_SetMaxTokens(std::uint32_t tokens) {
  // Counts below 10 store the default, so both 5 and 0 become 4096.
  g_settings.With([&](Settings& s) { s.max_tokens = tokens >= 10 ? tokens : kDefaultMaxTokens; });
}
std::uint32_t AIN_GetMaxTokens() {
  return g_settings.With([](Settings& s) {
    if (s.max_tokens == 0) s.max_tokens = kDefaultMaxTokens;
    return s.max_tokens;
  });
}

void AIN_SetTemperature(std::string_view text) {
  std::string value(text);
  // An invalid value stores the default while the warning is still logged, so the setting changes
  // either way.
  const AI_Decimal check = AI_CheckDecimal(value, 0.0f, 2.0f, true);
  if (check != AI_Decimal::Ok) value = kDefaultTemperature;
  g_settings.With([&](Settings& s) { s.temperature = value; });
  if (check == AI_Decimal::NotNumeric)
    Log("AIN_SetTemperature", "Value not numeric. Using default.", kBase + AI_kBadArgument);
  else if (check == AI_Decimal::OutOfRange)
    Log("AIN_SetTemperature", "Value out of range (0.0-2.0). Using default.", kBase + AI_kBadArgument);
}
std::string AIN_GetTemperature() {
  return g_settings.With([](Settings& s) { return s.temperature; });
}

void AIN_SetMode(std::string_view mode) {
  // Only "json" in any letter case selects JSON; anything else stores "text".
  const std::string value = AI_Lower(AI_Trim(mode)) == "json" ? "json" : "text";
  g_settings.With([&](Settings& s) { s.mode = value; });
}
std::string AIN_GetMode() {
  return g_settings.With([](Settings& s) {
    if (s.mode.empty()) s.mode = "text";
    return s.mode;
  });
}

void AIN_SetCopyToClipboard(std::int32_t on) {
  // Any non-zero value stores 1, which is the only value CopyContent accepts.
  g_settings.With([&](Settings& s) { s.clipboard = on != 0 ? 1 : 0; });
}
std::int32_t AIN_GetCopyToClipboard() {
  return g_settings.With([](Settings& s) { return s.clipboard; });
}

void AIN_SetImageSize(std::string_view size) {
  // The image size is per thread, unlike the settings under the guard.
  t.image_size = AI_Trim(size);
  if (t.image_size.empty()) t.image_size = kDefaultImageSize;
}
std::string AIN_GetImageSize() {
  if (t.image_size.empty()) t.image_size = kDefaultImageSize;
  return t.image_size;
}

void AIN_SetImageResponseFormat(std::string_view format) {
  // Only "b64_json" in any letter case is kept; anything else becomes "url".
  t.image_format = AI_Lower(AI_Trim(format)) == "b64_json" ? "b64_json" : "url";
}
std::string AIN_GetImageResponseFormat() {
  if (t.image_format.empty()) t.image_format = "url";
  return t.image_format;
}

// ---- Requests -----------------------------------------------------------------------

std::string AIN_BuildURL(std::string_view base_override, std::string_view path) {
  // A non-blank override base wins over the setting. The setting's getter falls back to the
  // default address.
  std::string base = AI_Trim(base_override);
  if (base.empty()) base = AIN_GetBaseURL();
  std::string_view p = TextTrimBlanks(path);
  // A blank path gives "", which BuildUrl reports as a failure.
  if (base.empty() || p.empty()) return {};
  while (!base.empty() && base.back() == '/') base.pop_back();
  if (base.ends_with("/v1") && p.starts_with("/v1/")) p.remove_prefix(3);
  while (!p.empty() && p.front() == '/') p.remove_prefix(1);
  return base + "/" + std::string(p);
}

// An override key wins over the setting. When both are blank the key is "" and `error` carries the
// reason.
std::string AIN_ResolveAPIKey(std::string_view key_override, std::string& error) {
  error.clear();
  std::string key = AI_Trim(key_override);
  if (key.empty()) key = AIN_GetAPIKey();
  if (key.empty()) error = "API key not provided and global key not set.";
  return key;
}

// The negated range test also catches NaN. Such a value yields the stored setting when it checks
// as valid, otherwise the default text.
std::string AIN_TemperatureText(float temperature) {
  if (!(temperature >= 0.0f && temperature <= 2.0f)) {
    std::string setting = AIN_GetTemperature();
    return AI_CheckDecimal(setting, 0.0f, 2.0f, false) == AI_Decimal::Ok ? setting : std::string(kDefaultTemperature);
  }
  // The shortest text that reads back as the same single-precision value
  // (0.7f gives "0.7", not its double's 0.69999999), within eight decimals.
  char buf[64];
  // Fixed notation with no precision gives the shortest text that reads back as the same float.
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, temperature, std::chars_format::fixed);
  std::string text(buf, ec == std::errc() ? end : buf);
  const std::size_t point = text.find('.');
  // A whole number gains a decimal part, so 1.0f gives "1" and then "1.0".
  if (point == std::string::npos) {
    text += ".0";
  } else if (text.size() - point - 1 > 8) {
    std::snprintf(buf, sizeof buf, "%.8f", static_cast<double>(temperature));
    text = buf;
    while (text.back() == '0' && text[text.size() - 2] != '.') text.pop_back();
  }
  return text;
}

std::int32_t AIN_CallAPI(std::string_view method, std::string_view url, std::string_view body,
                         std::string_view key_override) {
  // Routine name written in front of every status line from this call.
  static constexpr std::string_view kR = "AIN_CallAPI";
  // Status, the HTTP error and the last exchange are all cleared first. A call that fails early
  // therefore leaves nothing from an earlier one.
  AI_ResetStatus(t.status, false);
  HTP_ClearLastError(0);
  t.last = AI_Exchange{};
  std::string key = AI_Trim(key_override);
  if (key.empty()) key = AIN_GetAPIKey();
  // An override key wins, otherwise the setting is used. With neither there is no request.
  if (key.empty()) return Fail(kR, "API key not set or provided.", kBase + AI_kNoKey);
  const std::string_view target = TextTrimBlanks(url);
  if (target.empty()) return Fail(kR, "API Endpoint URL cannot be empty.", kBase + AI_kNoEndpoint);
  std::string verb = AI_Trim(method);
  // ASCII upper-casing only, so "post" is accepted as "POST".
  for (char& c : verb) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
  // Only these four verbs are sent; any other method is rejected before a request.
  if (verb != "GET" && verb != "POST" && verb != "PUT" && verb != "DELETE")
    return Fail(kR, "Invalid HTTP Method: " + std::string(method), kBase + AI_kBadArgument);

  HTP_HeaderArray headers;
  // The key goes only in the Authorization header. Every request declares and accepts JSON.
  headers.records = {{u"Authorization", u"Bearer " + W(key)},
                     {u"Content-Type", W(AI_kJsonContentType)},
                     {u"Accept", u"application/json"}};
  // A body is sent only for POST and PUT. GET and DELETE drop any body they are given.
  const std::string_view sent = (verb == "POST" || verb == "PUT") ? body : std::string_view();
  // The key is kept in the status record so the analysers can mask it with AI_HideKey in text they
  // keep.
  t.status.key = key;
  // Returns the HTTP status and fills the raw bytes and the charge. The key is also passed to the
  // request helper itself.
  const std::int32_t result = AI_HttpRequest(verb, url, sent, AI_RequestFlags(0), HTP_GetUserAgentIndex(), headers,
                                             key, t.last.raw, t.last.charge);
  const std::uint32_t error = HTP_GetLastErrorCode();
  // A transport error is checked before the HTTP status, so an answer that never arrived is
  // reported as a failed request.
  if (error != 0) return Fail(kR, AI_RequestFailedText(0), kBase + AI_kHttpFailed);
  const bool ok = result >= 200 && result <= 299;
  // Answer bytes are decoded as JSON content even on a non-2xx status, so the error text can name
  // the service's message.
  if (!t.last.raw.empty()) t.last.text = HTP_DecodeBody(t.last.raw, AI_kJsonContentType);
  // A non-2xx answer is a service error whose text is built from the status and the decoded body.
  if (!ok)
    return Fail(kR, AI_HttpStatusText(result, t.last.text, t.last.raw.empty(), ". Failed to decode error body."),
                kBase + AI_kServiceError);
  // A 2xx answer with bytes that decode to nothing is its own failure. An empty 2xx body is still
  // 0, which lets the delete analyser accept it.
  if (!t.last.raw.empty() && t.last.text.empty())
    return Fail(kR,
                "Decoding successful API response resulted in empty string. HTP Error: " +
                    std::to_string(HTP_GetLastErrorCode()),
                kBase + AI_kEmptyDecode);
  return 0;
}

// ---- Payloads ------------------------------------------------------------------------

std::string AIN_BuildChatPayload(std::u16string_view prompt, std::string_view model, std::uint32_t max_tokens,
                                 std::string_view temperature, std::string_view workspace_slug) {
  static constexpr std::string_view kR = "AIN_BuildChatPayload";
  // Each builder resets the status first so BodyOutcome can tell whether this builder failed.
  AI_ResetStatus(t.status, false);
  AI_Payload p;
  if (!Started(kR, p)) return {};
  // A blank model is sent as "default".
  p.String(u"model", AI_Trim(model).empty() ? u"default" : W(model));
  p.Array(u"messages");
  // A single user message: one object appended to "messages", then its role and content set by
  // index 0.
  p.AppendObject(u"messages");
  p.String(u"messages[0].role", u"user");
  p.String(u"messages[0].content", prompt);
  // Left out when 0 or equal to the default, so the server applies its own limit.
  if (max_tokens > 0 && max_tokens != kDefaultMaxTokens) p.Number(u"max_tokens", max_tokens);
  // Left out only when empty or exactly "0.7". A text such as "0.70" is still sent.
  if (!temperature.empty() && temperature != kDefaultTemperature)
    p.Number(u"temperature", AI_DecimalValue(temperature));
  // A non-streamed request, so the whole answer arrives in one body for AIN_AnalyzeChatResponse.
  p.Boolean(u"stream", false);
  // Added only when non-blank, and sent untrimmed.
  if (!AI_Trim(workspace_slug).empty()) p.String(u"workspace_slug", W(workspace_slug));
  return Finish(kR, p);
}

std::string AIN_BuildCreateThreadPayload(std::string_view user_id, std::string_view thread_slug,
                                         std::string_view thread_name) {
  static constexpr std::string_view kR = "AIN_BuildCreateThreadPayload";
  AI_ResetStatus(t.status, false);
  AI_Payload p;
  if (!Started(kR, p)) return {};
  // All three values go in as given, untrimmed. AIN_CreateThread has already checked that none is
  // blank.
  p.String(u"userId", W(user_id));
  p.String(u"threadSlug", W(thread_slug));
  p.String(u"threadName", W(thread_name));
  return Finish(kR, p);
}

std::string AIN_BuildCreateWorkspacePayload(std::string_view name, std::string_view doc_mode,
                                            std::string_view system_prompt, std::int32_t max_tokens,
                                            float temperature) {
  static constexpr std::string_view kR = "AIN_BuildCreateWorkspacePayload";
  AI_ResetStatus(t.status, false);
  AI_Payload p;
  if (!Started(kR, p)) return {};
  p.String(u"name", W(name));
  // Optional fields are added only when given. A max_tokens of 0 or less is left out.
  if (!doc_mode.empty()) p.String(u"openAiDocMode", W(doc_mode));
  if (!system_prompt.empty()) p.String(u"systemPrompt", W(system_prompt));
  if (max_tokens > 0) p.Number(u"openAiMaxTokens", max_tokens);
  // An out-of-range temperature becomes the setting's text. A result equal to "0.7" is left out.
  const std::string temp = AIN_TemperatureText(temperature);
  if (!temp.empty() && temp != kDefaultTemperature) p.Number(u"openAiTemp", AI_DecimalValue(temp));
  return Finish(kR, p);
}

std::string AIN_BuildEmbeddingsPayload(const std::vector<std::u16string>& inputs) {
  static constexpr std::string_view kR = "AIN_BuildEmbeddingsPayload";
  AI_ResetStatus(t.status, false);
  // No request body for an empty list; the reason is logged as a bad argument.
  if (inputs.empty()) {
    Log(kR, "Inputs array empty.", kBase + AI_kBadArgument);
    return {};
  }
  AI_Payload p;
  if (!Started(kR, p)) return {};
  const std::string model = AIN_GetModel();
  // A blank model setting is sent under a fixed default embedding model name.
  p.String(u"model", model.empty() ? u"anythingllm-embed-default" : W(model));
  p.Array(u"input");
  // One array entry per input, in the caller's order.
  for (const std::u16string& text : inputs) p.AppendString(u"input", text);
  return Finish(kR, p);
}

std::string AIN_BuildExecuteChatPayload(std::u16string_view message, std::string_view mode,
                                        std::string_view workspace_slug) {
  static constexpr std::string_view kR = "AIN_BuildExecuteChatPayload";
  AI_ResetStatus(t.status, false);
  AI_Payload p;
  if (!Started(kR, p)) return {};
  p.String(u"message", message);
  // The mode goes in as given, whereas the thread chat builder narrows it to "chat" or "query".
  p.String(u"mode", W(mode));
  if (!AI_Trim(workspace_slug).empty()) p.String(u"workspaceSlug", W(workspace_slug));
  return Finish(kR, p);
}

std::string AIN_BuildImageGenPayload(std::u16string_view prompt, std::int32_t count, std::string_view size) {
  static constexpr std::string_view kR = "AIN_BuildImageGenPayload";
  AI_ResetStatus(t.status, false);
  // A blank prompt is rejected, and a non-blank one is sent trimmed.
  const std::u16string_view trimmed = TextTrimBlanks(prompt);
  if (trimmed.empty()) {
    Log(kR, "Prompt (U01) cannot be empty.", kBase + AI_kBadArgument);
    return {};
  }
  AI_Payload p;
  if (!Started(kR, p)) return {};
  const std::string model = AIN_GetModel();
  p.String(u"model", model.empty() ? u"anythingllm-image-default" : W(model));
  p.String(u"prompt", trimmed);
  // A count of 0 or less means 1, and a count of 1 is left out of the body.
  const std::int32_t n = count <= 0 ? 1 : count;
  if (n != 1) p.Number(u"n", n);
  std::string chosen = AI_Trim(size);
  // A blank size falls back to the calling thread's image size, whose getter fills in the default.
  if (chosen.empty()) chosen = AIN_GetImageSize();
  if (!chosen.empty()) p.String(u"size", W(chosen));
  // The response format is always sent, either "url" or "b64_json".
  p.String(u"response_format", W(AIN_GetImageResponseFormat()));
  return Finish(kR, p);
}

std::string AIN_BuildExecuteThreadChatPayload(std::string_view thread_id, std::u16string_view message,
                                              std::string_view mode) {
  static constexpr std::string_view kR = "AIN_BuildExecuteThreadChatPayload";
  AI_ResetStatus(t.status, false);
  // The id is trimmed and the message is trimmed of blanks; either one blank returns "" with a
  // bad-argument code.
  const std::string id = AI_Trim(thread_id);
  const std::u16string_view text = TextTrimBlanks(message);
  if (id.empty()) {
    Log(kR, "Thread ID (U01) cannot be empty.", kBase + AI_kBadArgument);
    return {};
  }
  if (text.empty()) {
    Log(kR, "Message (U02) cannot be empty.", kBase + AI_kBadArgument);
    return {};
  }
  AI_Payload p;
  if (!Started(kR, p)) return {};
  const std::string lowered = AI_Lower(AI_Trim(mode));
  p.String(u"threadId", W(id));
  p.String(u"message", text);
  // "Chat" becomes "chat", and any mode other than chat or query becomes "query".
  p.String(u"mode", lowered == "chat" || lowered == "query" ? W(lowered) : u"query");
  return Finish(kR, p);
}

// ---- Analysers ------------------------------------------------------------------------

std::int32_t AIN_AnalyzeAuthResponse() {
  // Routine name for the status lines of this analyser.
  static constexpr std::string_view kR = "AIN_AnalyzeAuthResponse";
  static constexpr Wording kW{"No decoded JSON response available.", "Decoded response not an object.",
                              "Failed to parse auth response: ", "API error: "};
  AI_ResetStatus(t.status, false);
  // Cleared first, so any failure below leaves the thread reported as not authenticated.
  t.authenticated = 0;
  JsonDoc doc;
  if (const std::int32_t code = Open(kR, kW, false, doc)) return code;
  // A missing or non-boolean field is a failure rather than a silent false.
  const std::int32_t value = W_JSON_GetBooleanByPath(doc.Get(), u"authenticated");
  if (W_JSON_GetLastError() != 0) {
    AI_ClearJsonError();
    return Fail(kR, "Field 'authenticated' not found or invalid.", kBase + AI_kNoContent);
  }
  // Only boolean 1 counts; AIN_VerifyAuth relies on this value.
  t.authenticated = value == 1 ? 1 : 0;
  return 0;
}

// Routine name for the status lines of this analyser.
std::int32_t AIN_AnalyzeChatResponse() {
  static constexpr std::string_view kR = "AIN_AnalyzeChatResponse";
  static constexpr Wording kW{"Input JSON empty.", "Input not an object.", "Parse failed: ", "API error: "};
  AI_ResetStatus(t.status, false);
  // All chat results are reset before parsing, so a failed analysis leaves no earlier content.
  t.content.clear();
  t.finish_reason.clear();
  t.word_count = 0;
  t.total_tokens = -1;
  JsonDoc doc;
  // On a service error, t.content receives the quoted "Error: ..." text before the code is
  // returned.
  std::int32_t code = Open(kR, kW, false, doc, &t.content);
  if (code != 0) return code;
  // Reads the OpenAI-style chat completion shape.
  std::u16string content = W_JSON_GetStringByPath(doc.Get(), u"choices[0].message.content");
  if (const std::int32_t error = W_JSON_GetLastError(); error != 0) {
    content.clear();
    // A missing content path leaves empty content with code 0. Any other JSON error fails with its
    // own code, but parsing continues.
    if (error != kJsonErrNotFound) code = Fail(kR, "Content extraction failed: " + AI_JsonErrorText(), kBase + 7);
    AI_ClearJsonError();
  }
  // A missing finish reason is stored as "unknown".
  std::string finish = A(W_JSON_GetStringByPath(doc.Get(), u"choices[0].finish_reason"));
  if (W_JSON_GetLastError() != 0) {
    finish = "unknown";
    AI_ClearJsonError();
  }
  // The token total arrives as number text and is later rounded by Rounded. When the field is
  // missing the count stays -1.
  const std::u16string tokens = W_JSON_GetNumberByPath(doc.Get(), u"usage.total_tokens");
  const bool has_tokens = W_JSON_GetLastError() == 0;
  AI_ClearJsonError();
  // The parsed document is released before the results are stored.
  doc.Reset();
  // Any echo of the call's key in the content is masked.
  t.content = AI_HideKey(std::move(content), t.status.key);
  t.finish_reason = std::move(finish);
  t.total_tokens = has_tokens ? Rounded(tokens) : -1;
  // Word count only on a successful analysis that produced content.
  t.word_count = ChatWords(code);
  if (code == 0) CopyContent(kR);
  return code;
}

// Routine name for the status lines of this analyser.
std::int32_t AIN_AnalyzeCreateThreadResponse() {
  static constexpr std::string_view kR = "AIN_AnalyzeCreateThreadResponse";
  AI_ResetStatus(t.status, false);
  // Cleared first, so a failure leaves AIN_CreateThread no id to return.
  t.thread_id.clear();
  JsonDoc doc;
  if (const std::int32_t code = Open(kR, kOther, false, doc)) return code;
  // The id as text; a service that numbers its threads sends a number,
  // whose text serves as well.
  std::u16string id = W_JSON_GetTypeByPath(doc.Get(), u"thread.id") == kJsonNumber
                          ? W_JSON_GetNumberByPath(doc.Get(), u"thread.id")
                          : W_JSON_GetStringByPath(doc.Get(), u"thread.id");
  // A missing id and an empty id both fail.
  if (W_JSON_GetLastError() != 0 || id.empty()) {
    const std::string why = AI_JsonErrorText();
    AI_ClearJsonError();
    return Fail(kR, "Failed to get 'thread.id'. " + why, kBase + AI_kNoContent);
  }
  t.thread_id = A(id);
  return 0;
}

// Routine name for the status lines of this analyser.
std::int32_t AIN_AnalyzeCreateWorkspaceResponse() {
  static constexpr std::string_view kR = "AIN_AnalyzeCreateWorkspaceResponse";
  AI_ResetStatus(t.status, false);
  // Cleared first, so AIN_CreateWorkspace returns "" unless a slug was read.
  t.workspace_slug.clear();
  JsonDoc doc;
  if (const std::int32_t code = Open(kR, kOther, false, doc)) return code;
  const std::u16string slug = W_JSON_GetStringByPath(doc.Get(), u"workspace.slug");
  // A missing slug and an empty slug both fail.
  if (W_JSON_GetLastError() != 0 || slug.empty()) {
    const std::string why = AI_JsonErrorText();
    AI_ClearJsonError();
    return Fail(kR, "Failed to get 'workspace.slug'. " + why, kBase + AI_kNoContent);
  }
  t.workspace_slug = A(slug);
  return 0;
}

// Routine name for the status lines of this analyser.
std::int32_t AIN_AnalyzeDeleteResponse() {
  static constexpr std::string_view kR = "AIN_AnalyzeDeleteResponse";
  static constexpr Wording kW{"", "Non-empty response not JSON object.", "Parse Failed: ", "API Error: "};
  AI_ResetStatus(t.status, false);
  // An empty body counts as a successful delete, so the empty wording in kW is never reached.
  if (TextTrimBlanks(std::u16string_view(t.last.text)).empty()) return 0;
  JsonDoc doc;
  if (const std::int32_t code = Open(kR, kW, false, doc)) return code;
  // The message is optional; a missing one reads as "".
  const std::string message = A(Optional(doc, u"message"));
  std::string upper = message;
  for (char& c : upper) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
  // A case-insensitive search, so "Workspace deleted" or "success" counts as done.
  if (upper.find("SUCCESS") != std::string::npos || upper.find("DELETED") != std::string::npos) return 0;
  // Any other message, including none, returns the soft code, and the status line quotes the
  // message.
  return Fail(kR, "Delete response unclear: " + message, kSoft);
}

// Routine name for the status lines of this analyser.
std::int32_t AIN_AnalyzeEmbeddingsResponse() {
  static constexpr std::string_view kR = "AIN_AnalyzeEmbeddingsResponse";
  AI_ResetStatus(t.status, false);
  t.embedding.clear();
  JsonDoc doc;
  if (const std::int32_t code = Open(kR, kOther, false, doc)) return code;
  // A node handle of 0 means the path was not found.
  const std::int32_t node = W_JSON_FindNodeByPath(doc.Get(), u"data[0].embedding");
  if (node == 0 || W_JSON_Node_GetType(node) != kJsonArray) {
    AI_ClearJsonError();
    return Fail(kR, "Path 'data[0].embedding' not found or not array.", kBase + AI_kNoContent);
  }
  // The whole first embedding array is kept as JSON text; later vectors in "data" are not read.
  std::u16string text = W_JSON_Node_ToString(node, 0, 0);
  if (W_JSON_GetLastError() != 0)
    return Fail(kR, "Failed to stringify embedding: " + AI_JsonErrorText(), kBase + AI_kNoContent);
  t.embedding = std::move(text);
  return 0;
}

// Routine name for the status lines of this analyser.
std::int32_t AIN_AnalyzeExecuteChatResponse() {
  static constexpr std::string_view kR = "AIN_AnalyzeExecuteChatResponse";
  AI_ResetStatus(t.status, false);
  // All chat results, the chat id included, are reset before parsing.
  t.content.clear();
  t.finish_reason.clear();
  t.chat_id.clear();
  t.word_count = 0;
  t.total_tokens = -1;
  JsonDoc doc;
  // On a service error, t.content receives the quoted error text.
  std::int32_t code = Open(kR, kOther, false, doc, &t.content);
  if (code != 0) return code;
  // Unlike chat completions, a missing "textResponse" fails here. The chat id is still read
  // afterwards.
  std::u16string content = W_JSON_GetStringByPath(doc.Get(), u"textResponse");
  if (W_JSON_GetLastError() != 0) {
    content.clear();
    code = Fail(kR, "Failed to get 'textResponse'. " + AI_JsonErrorText(), kBase + AI_kNoContent);
    AI_ClearJsonError();
  }
  // The chat id is optional and is "" when absent.
  t.chat_id = A(Optional(doc, u"chatId"));
  doc.Reset();
  t.content = AI_HideKey(std::move(content), t.status.key);
  t.word_count = ChatWords(code);
  if (code == 0) CopyContent(kR);
  return code;
}

// Thread chat answers share the workspace chat answer's shape.
std::int32_t AIN_AnalyzeThreadChatResponse() { return AIN_AnalyzeExecuteChatResponse(); }

// Accepts an object or an array, and only checks for "history" or else "chats". The list itself
// stays in t.last.text.
std::int32_t AIN_AnalyzeGetThreadChatsResponse() {
  static constexpr std::string_view kR = "AIN_AnalyzeGetThreadChatsResponse";
  AI_ResetStatus(t.status, false);
  JsonDoc doc;
  if (const std::int32_t code = Open(kR, kListing, true, doc)) return code;
  // "history" was found, so no JSON error is left to clear.
  if (W_JSON_ArrayGetLength(doc.Get(), u"history") >= 0) return 0;
  if (W_JSON_ArrayGetLength(doc.Get(), u"chats") >= 0) {
    // Clears the error left by the failed "history" lookup.
    AI_ClearJsonError();
    return 0;
  }
  return Fail(kR, "Could not find chat array ('history' or 'chats'). " + AI_JsonErrorText(), kBase + AI_kNoContent);
}

// Routine name for the status lines of this analyser.
std::int32_t AIN_AnalyzeGetWorkspaceResponse() {
  static constexpr std::string_view kR = "AIN_AnalyzeGetWorkspaceResponse";
  AI_ResetStatus(t.status, false);
  JsonDoc doc;
  if (const std::int32_t code = Open(kR, kOther, false, doc)) return code;
  // Only confirms the slug is present; its value is not kept.
  W_JSON_GetStringByPath(doc.Get(), u"workspace.slug");
  if (W_JSON_GetLastError() != 0)
    return Fail(kR, "Could not verify workspace slug. " + AI_JsonErrorText(), kBase + AI_kNoContent);
  return 0;
}

// Routine name for the status lines of this analyser.
std::int32_t AIN_AnalyzeImageResponse() {
  static constexpr std::string_view kR = "AIN_AnalyzeImageResponse";
  AI_ResetStatus(t.status, false);
  t.image.clear();
  JsonDoc doc;
  if (const std::int32_t code = Open(kR, kOther, false, doc)) return code;
  // A URL is preferred. The base64 field is read only when the URL is absent or empty.
  std::u16string image = Optional(doc, u"data[0].url");
  if (image.empty()) image = Optional(doc, u"data[0].b64_json");
  if (image.empty()) return Fail(kR, "Could not find 'url' or 'b64_json'.", kBase + AI_kNoContent);
  t.image = AI_HideKey(std::move(image), t.status.key);
  return 0;
}

// Both list analysers only check that the array is there; names are read by INT_AinReadList.
std::int32_t AIN_AnalyzeListWorkspacesResponse() { return CheckList("AIN_AnalyzeListWorkspacesResponse", true); }
std::int32_t AIN_AnalyzeOpenAIModelsResponse() { return CheckList("AIN_AnalyzeOpenAIModelsResponse", false); }

// Routine name for the status lines of this analyser.
std::int32_t AIN_AnalyzeUploadDocumentResponse() {
  static constexpr std::string_view kR = "AIN_AnalyzeUploadDocumentResponse";
  static constexpr std::u16string_view kFields[6] = {u"documents[0].location", u"documents[0].name",
                                                     u"documents[0].title",    u"documents[0].author",
                                                     u"documents[0].source",   u"documents[0].chunkSource"};
  AI_ResetStatus(t.status, false);
  // Cleared first, so a failure leaves no details from an earlier upload.
  ClearDocument();
  JsonDoc doc;
  if (const std::int32_t code = Open(kR, kOther, false, doc)) return code;
  // Each of the six fields is read by the index order shared with t.doc.
  for (int i = 0; i < 6; ++i) t.doc[i] = A(W_JSON_GetStringByPath(doc.Get(), kFields[i]));
  t.doc_words = Rounded(W_JSON_GetNumberByPath(doc.Get(), u"documents[0].wordCount"));
  t.doc_tokens = Rounded(W_JSON_GetNumberByPath(doc.Get(), u"documents[0].tokenCount"));
  // The location and name must be non-empty. On failure every field is cleared again so the
  // getters never return a partial record.
  if (W_JSON_GetLastError() != 0 || t.doc[0].empty() || t.doc[1].empty()) {
    const std::string why = AI_JsonErrorText();
    AI_ClearJsonError();
    ClearDocument();
    return Fail(kR, "Failed to extract doc details. " + why, kBase + AI_kNoContent);
  }
  return 0;
}

// ---- Operations -------------------------------------------------------------------------

std::int32_t AIN_Chat(std::u16string_view prompt, std::string_view key, std::string_view model,
                      std::uint32_t max_tokens, std::string_view temperature, std::string_view workspace_slug) {
  // Routine name for the status lines of the chat operation.
  static constexpr std::string_view kR = "AIN_Chat";
  AI_ResetStatus(t.status, false);
  std::string chosen_model = AI_Trim(model);
  if (chosen_model.empty()) chosen_model = AIN_GetModel();
  // A max_tokens of 0 falls back to the setting, which is itself never 0 after its getter.
  std::uint32_t tokens = max_tokens > 0 ? max_tokens : AIN_GetMaxTokens();
  if (tokens == 0) tokens = kDefaultMaxTokens;
  // An empty temperature is 0; only one out of range falls back to the
  // setting.
  std::string temp = AI_Trim(temperature);
  // A decimal comma is accepted, so "0,5" is read as 0.5.
  for (char& c : temp)
    if (c == ',') c = '.';
  // An empty temperature is 0.0, which is in range and is sent as "0.0".
  const float value = temp.empty() ? 0.0f : static_cast<float>(X_TextToNumber(temp));
  if (!(value >= 0.0f && value <= 2.0f))
    Log(kR, "Invalid optional temperature string passed. Using default/global.", kBase + AI_kBadArgument);
  // An out-of-range value such as 3.5 becomes the setting's text through AIN_TemperatureText.
  temp = AIN_TemperatureText(value);
  std::string url;
  // This operation has no base override and always uses the base URL setting.
  if (const std::int32_t code = BuildUrl(kR, {}, "/v1/chat/completions", "Failed to build endpoint URL.", url))
    return code;
  // Runs the chat payload builder; BodyOutcome reads its status next.
  const std::string body = AIN_BuildChatPayload(prompt, chosen_model, tokens, temp, workspace_slug);
  if (const std::int32_t code = BodyOutcome(kR, body, "Payload generation resulted in empty string.")) return code;
  // Returns AIN_CallAPI's code or the chat analyser's code.
  return CallAndAnalyse("POST", url, body, key, &AIN_AnalyzeChatResponse);
}

// Returns the new thread's id as an int32. 0 means failure, with the reason in the status.
std::int32_t AIN_CreateThread(std::string_view workspace_slug, std::string_view user_id,
                              std::string_view thread_slug, std::string_view thread_name, std::string_view key,
                              std::string_view base) {
  static constexpr std::string_view kR = "AIN_CreateThread";
  AI_ResetStatus(t.status, false);
  const std::pair<std::string_view, std::string_view> checks[] = {
      {workspace_slug, "Workspace slug cannot be empty."},
      {user_id, "User ID cannot be empty."},
      {thread_slug, "Thread slug cannot be empty."},
      {thread_name, "Thread name cannot be empty."},
  };
  // The first blank field is reported, and 0 is returned without a request.
  for (const auto& [value, message] : checks)
    if (AI_Trim(value).empty()) {
      Log(kR, message, kBase + AI_kBadArgument);
      return 0;
    }
  std::string url;
  // The slug is percent-encoded as one path segment of the URL.
  if (BuildUrl(kR, base, "/api/workspace/" + Segment(workspace_slug) + "/thread/new", "Failed build endpoint", url))
    return 0;
  const std::string body = AIN_BuildCreateThreadPayload(user_id, thread_slug, thread_name);
  // A builder failure already carries its own status.
  if (BodyOutcome(kR, body, {}) != 0) return 0;
  if (CallAndAnalyse("POST", url, body, key, &AIN_AnalyzeCreateThreadResponse) != 0) return 0;
  // Kept as a guard for the case where analysis reports success without leaving an id.
  if (t.thread_id.empty()) {
    if (t.status.code == 0) Log(kR, "Analysis successful but failed to get Thread ID string.", kBase + 7);
    return 0;
  }
  std::string text = t.thread_id;
  // An id that is not numeric text, such as a slug, is a soft warning and returns 0.
  if (!X_IsNumeric(text)) {
    Log(kR, "Extracted Thread ID '" + t.thread_id + "' is not numeric, cannot return as LONG.", kSoft);
    return 0;
  }
  const long double value = X_TextToNumber(text);
  const std::int64_t id = X_RoundToInt64(value);
  // Rounding is only sound within the 32-bit range; past it the id would
  // come back as another thread's number.
  const bool fits = value >= -2147483648.5L && value < 2147483647.5L;
  // A value that rounds to 0 but is not the text "0", such as "0.4", is rejected.
  if (!fits || (id == 0 && t.thread_id != "0")) {
    Log(kR, "Extracted Thread ID '" + t.thread_id + "' is not a valid LONG.", kSoft);
    return 0;
  }
  // The range check above keeps this cast from wrapping.
  return static_cast<std::int32_t>(id);
}

// Returns the answer text; the chat id and other results remain in the thread state.
std::u16string AIN_ExecuteChat(std::string_view workspace_slug, std::u16string_view message, std::string_view mode,
                               std::string_view key, std::string_view base) {
  static constexpr std::string_view kR = "AIN_ExecuteChat";
  AI_ResetStatus(t.status, false);
  t.chat_id.clear();
  // The comma operator logs the failure at kBase and then returns u"".
  if (AI_Trim(workspace_slug).empty()) return Fail(kR, "Workspace slug cannot be empty.", kBase), u"";
  if (TextTrimBlanks(message).empty()) return Fail(kR, "Message cannot be empty.", kBase), u"";
  std::string url;
  if (BuildUrl(kR, base, "/api/workspace/" + Segment(workspace_slug) + "/chat", "Failed build endpoint", url))
    return {};
  // The workspace is in the URL, so no slug goes in the body.
  const std::string body = AIN_BuildExecuteChatPayload(message, mode, {});
  if (BodyOutcome(kR, body, {}) != 0) return {};
  // WhenDone returns the content only when the call and analysis succeeded.
  CallAndAnalyse("POST", url, body, key, &AIN_AnalyzeExecuteChatResponse);
  return WhenDone(t.content);
}

// The id or slug travels as one encoded path segment.
std::int32_t AIN_DeleteThread(std::string_view thread, std::string_view key, std::string_view base) {
  static constexpr std::string_view kR = "AIN_DeleteThread";
  AI_ResetStatus(t.status, false);
  // A blank id returns kBase without a request.
  if (AI_Trim(thread).empty()) return Fail(kR, "Thread ID/Slug (U01) cannot be empty.", kBase);
  std::string url;
  if (const std::int32_t code =
          BuildUrl(kR, base, "/api/thread/" + Segment(thread), "Failed to build final endpoint URL.", url))
    return code;
  return CallAndAnalyse("DELETE", url, {}, key, &AIN_AnalyzeDeleteResponse);
}

// Deletes by slug; AIN_AnalyzeDeleteResponse decides what counts as success.
std::int32_t AIN_DeleteWorkspace(std::string_view workspace_slug, std::string_view key, std::string_view base) {
  static constexpr std::string_view kR = "AIN_DeleteWorkspace";
  AI_ResetStatus(t.status, false);
  // A blank slug returns kBase without a request.
  if (AI_Trim(workspace_slug).empty()) return Fail(kR, "Workspace slug (U01) cannot be empty.", kBase);
  std::string url;
  if (const std::int32_t code = BuildUrl(kR, base, "/api/workspace/" + Segment(workspace_slug),
                                         "Failed to build final endpoint URL.", url))
    return code;
  return CallAndAnalyse("DELETE", url, {}, key, &AIN_AnalyzeDeleteResponse);
}

// The result is read through AIN_GetLastEmbedding. It is cleared before validation so a rejected
// call leaves nothing from before.
std::int32_t AIN_Embeddings(const std::vector<std::u16string>& inputs, std::string_view key, std::string_view base) {
  static constexpr std::string_view kR = "AIN_Embeddings";
  AI_ResetStatus(t.status, false);
  t.embedding.clear();
  // An empty input list returns kBase without a request.
  if (inputs.empty()) return Fail(kR, "Inputs array (U01) cannot be empty.", kBase);
  std::string url;
  if (const std::int32_t code = BuildUrl(kR, base, "/v1/embeddings", "Failed to build final endpoint URL.", url))
    return code;
  const std::string body = AIN_BuildEmbeddingsPayload(inputs);
  if (const std::int32_t code = BodyOutcome(kR, body, "Payload builder returned empty string unexpectedly."))
    return code;
  return CallAndAnalyse("POST", url, body, key, &AIN_AnalyzeEmbeddingsResponse);
}

// Returns the first image's URL or base64 text, or "" on failure.
std::u16string AIN_GenerateImage(std::u16string_view prompt, std::string_view key, std::string_view base,
                                 std::int32_t count, std::string_view size) {
  static constexpr std::string_view kR = "AIN_GenerateImage";
  AI_ResetStatus(t.status, false);
  t.image.clear();
  // A blank prompt logs kBase and returns u"".
  if (TextTrimBlanks(prompt).empty()) return Fail(kR, "Prompt cannot be empty.", kBase), u"";
  std::string url;
  if (BuildUrl(kR, base, "/v1/images/generations", "Failed build endpoint", url)) return {};
  const std::string body = AIN_BuildImageGenPayload(prompt, count, size);
  if (BodyOutcome(kR, body, {}) != 0) return {};
  CallAndAnalyse("POST", url, body, key, &AIN_AnalyzeImageResponse);
  // The image is returned even when analysis ended in a soft warning.
  return WhenDone(t.image);
}

// On success returns the whole decoded answer, because the analyser only checks that a chat array
// is present.
std::u16string AIN_GetThreadChats(std::string_view workspace_slug, std::string_view thread_slug,
                                  std::string_view key, std::string_view base) {
  static constexpr std::string_view kR = "AIN_GetThreadChats";
  AI_ResetStatus(t.status, false);
  // Both slugs are required; either one blank stops the call.
  if (AI_Trim(workspace_slug).empty() || AI_Trim(thread_slug).empty())
    return Fail(kR, "Workspace or Thread slug cannot be empty.", kBase), u"";
  std::string url;
  if (BuildUrl(kR, base,
               "/api/workspace/" + Segment(workspace_slug) + "/thread/" + Segment(thread_slug) + "/chats",
               "Failed build endpoint", url))
    return {};
  CallAndAnalyse("GET", url, {}, key, &AIN_AnalyzeGetThreadChatsResponse);
  return WhenDone(t.last.text);
}

// On success returns the whole decoded workspace answer.
std::u16string AIN_GetWorkspaceDetails(std::string_view workspace_slug, std::string_view key, std::string_view base) {
  static constexpr std::string_view kR = "AIN_GetWorkspaceDetails";
  AI_ResetStatus(t.status, false);
  // A blank slug logs kBase and returns u"".
  if (AI_Trim(workspace_slug).empty()) return Fail(kR, "Workspace slug cannot be empty.", kBase), u"";
  std::string url;
  if (BuildUrl(kR, base, "/api/workspace/" + Segment(workspace_slug), "Failed build endpoint", url)) return {};
  CallAndAnalyse("GET", url, {}, key, &AIN_AnalyzeGetWorkspaceResponse);
  return WhenDone(t.last.text);
}

// Returns the slug count, or -1. `out` always holds at least one string after the call.
std::int32_t AIN_ListWorkspaces(std::string_view key, std::string_view base, std::vector<std::string>& out) {
  return ListOperation("AIN_ListWorkspaces", true, key, base, out);
}

// Same contract as AIN_ListWorkspaces, for model ids.
std::int32_t AIN_GetOpenAIModels(std::string_view key, std::string_view base, std::vector<std::string>& out) {
  return ListOperation("AIN_GetOpenAIModels", false, key, base, out);
}

// Succeeds only when the call, the analysis and the reported flag all pass.
std::int32_t AIN_VerifyAuth(std::string_view key, std::string_view base) {
  static constexpr std::string_view kR = "AIN_VerifyAuth";
  AI_ResetStatus(t.status, false);
  std::string url;
  if (const std::int32_t code = BuildUrl(kR, base, "/v1/auth", "Failed to build endpoint URL.", url)) return code;
  if (const std::int32_t code = CallAndAnalyse("GET", url, {}, key, &AIN_AnalyzeAuthResponse)) return code;
  // The analysis succeeded but the server reported false, which becomes a service error.
  if (t.authenticated != 1)
    return Fail(kR, "Authentication check failed (API reported not authenticated or field missing).",
                kBase + AI_kServiceError);
  return 0;
}

// Does not go through AIN_CallAPI, so it repeats that routine's resets of status, HTTP error and
// exchange.
std::int32_t AIN_UploadDocument(std::string_view file_path, std::string_view key, std::string_view base) {
  static constexpr std::string_view kR = "AIN_UploadDocument";
  AI_ResetStatus(t.status, false);
  HTP_ClearLastError(0);
  t.last = AI_Exchange{};
  ClearDocument();
  std::string error;
  const std::string api_key = AIN_ResolveAPIKey(key, error);
  // Fails when neither the override nor the setting holds a key.
  if (api_key.empty()) return Fail(kR, error, kBase + AI_kNoKey);
  const std::string path = AI_Trim(file_path);
  if (path.empty()) return Fail(kR, "File path empty.", kBase);
  // The file must open before any request is made.
  if (F_CanOpen(path) != 1) return Fail(kR, "File not found: " + path, kBase);
  std::string url;
  if (const std::int32_t code = BuildUrl(kR, base, "/api/document/upload", "Failed build endpoint", url)) return code;
  HTP_HeaderArray headers;
  // No Content-Type header is set here, unlike AIN_CallAPI; the file goes to HTP_UploadFile by its
  // path.
  headers.records = {{u"Authorization", u"Bearer " + W(api_key)}, {u"Accept", u"application/json"}};
  // A form field count of 0, with a single default field in the array.
  const HTP_FormFieldArray no_fields{0, {HTP_FormField{}}};
  std::string response;
  // The key is kept for masking, as in AIN_CallAPI.
  t.status.key = api_key;
  const std::int32_t status = HTP_UploadFile("POST", url, path, &no_fields, &headers, AI_RequestFlags(0),
                                             HTP_GetUserAgentIndex(), response);
  // A transport error is reported before the HTTP status.
  if (HTP_GetLastErrorCode() != 0) return Fail(kR, "HTTP Upload Failed: " + HTP_GetLastErrorText(), kBase + 4);
  // The raw answer is masked before decoding, so the decoded text is masked too.
  t.last.raw = AI_HideKey(std::move(response), api_key);
  const std::u16string text = HTP_DecodeBody(t.last.raw, AI_kJsonContentType);
  // On a non-2xx status the decoded text is kept and quoted in the status line.
  if (status < 200 || status > 299) {
    t.last.text = text;
    return Fail(kR, "Upload HTTP Status " + X_SignBlankText(status) + ": " + A(text), kBase + AI_kServiceError);
  }
  // An empty body on success is only a soft warning, with no document details stored.
  if (t.last.raw.empty()) return Fail(kR, "Empty raw response on success.", kSoft);
  if (text.empty()) return Fail(kR, "UTF-8 Decode failed.", kBase + AI_kEmptyDecode);
  t.last.text = text;
  // The analyser reads the t.last.text just stored.
  return AIN_AnalyzeUploadDocumentResponse();
}

// Returns the new workspace's slug, or "" on failure.
std::string AIN_CreateWorkspace(std::string_view name, std::string_view key, std::string_view base,
                                std::string_view doc_mode, std::string_view system_prompt, std::int32_t max_tokens,
                                float temperature) {
  static constexpr std::string_view kR = "AIN_CreateWorkspace";
  AI_ResetStatus(t.status, false);
  t.workspace_slug.clear();
  // The comma operator logs the failure and then returns "".
  if (AI_Trim(name).empty()) return Fail(kR, "Workspace name cannot be empty.", kBase), "";
  std::string url;
  if (BuildUrl(kR, base, "/api/workspace/new", "Failed to build final endpoint URL.", url)) return {};
  const std::string body = AIN_BuildCreateWorkspacePayload(name, doc_mode, system_prompt, max_tokens, temperature);
  if (BodyOutcome(kR, body, "Payload builder returned empty string unexpectedly.") != 0) return {};
  CallAndAnalyse("POST", url, body, key, &AIN_AnalyzeCreateWorkspaceResponse);
  // The slug is returned on success, including after a soft warning.
  return WhenDone(t.workspace_slug);
}

// ---- Results --------------------------------------------------------------------------

std::u16string AIN_GetLastResponse() { return t.last.text; }
// Identical to AIN_GetLastResponse; both return the decoded text.
std::u16string AIN_GetLastDecodedResponse() { return t.last.text; }
// The same decoded text, converted to UTF-8.
std::string AIN_GetLastResponseUtf8() { return INT_WstrToUtf8(t.last.text); }
std::u16string AIN_GetLastContent() { return t.content; }
std::int32_t AIN_GetLastWordCount() { return t.word_count; }
// -1 when the last chat answer carried no token total.
std::int32_t AIN_GetLastTotalTokens() { return t.total_tokens; }
std::string AIN_GetLastFinishReason() { return t.finish_reason; }
std::int32_t AIN_GetLastAuthenticated() { return t.authenticated; }
std::string AIN_GetLastChatId() { return t.chat_id; }
std::string AIN_GetLastWorkspaceSlug() { return t.workspace_slug; }
std::string AIN_GetLastThreadId() { return t.thread_id; }
// Document getters read t.doc by the index order the upload analyser fills.
std::string AIN_GetDocLocation() { return t.doc[0]; }
std::string AIN_GetDocName() { return t.doc[1]; }
std::string AIN_GetDocTitle() { return t.doc[2]; }
std::string AIN_GetDocAuthor() { return t.doc[3]; }
std::string AIN_GetDocSource() { return t.doc[4]; }
std::string AIN_GetDocChunkSource() { return t.doc[5]; }
std::int32_t AIN_GetDocWordCount() { return t.doc_words; }
std::int32_t AIN_GetDocTokenCount() { return t.doc_tokens; }
std::u16string AIN_GetLastEmbedding() { return t.embedding; }
// The URL or base64 text kept by the last image analysis.
std::u16string AIN_GetLastImage() { return t.image; }
