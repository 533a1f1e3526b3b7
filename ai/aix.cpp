// The OpenAI-compatible chat client: settings, status, payloads, the
// retried request, the answer analyser and the one-call operations.
#include <atomic>

#include "ai/aix_internal.h"
#include "foundation/http_state.h"
#include "foundation/number_text.h"
#include "foundation/text_ascii.h"
#include "json/json.h"
#include "platform/codepage.h"
#include "web/http/http_decode.h"
#include "web/http/http_headers.h"

namespace {

// Module identity handed to AI_LogStatus and AI_ReportRetried, so every status and log line
// written here is tagged with this module.
constexpr AI_Module kAix{"AIX", 100};

constexpr std::string_view kDefaultModel = "llama3-8b-8192";
constexpr std::string_view kDefaultEndpoint = "https://api.groq.com/openai/v1/chat/completions";
constexpr std::uint32_t kDefaultMaxTokens = 4096;
// Upper bound for max_tokens. MaxTokensRule replaces values outside 1..kMaxMaxTokens with the
// default, and CheckModelAndTokens rejects them outright.
constexpr std::uint32_t kMaxMaxTokens = 128000;
constexpr std::u16string_view kSystemMessage = u"You are Grok, a helpful assistant.";

// The bits of AIX_Settings::given.
enum : std::uint32_t {
  // One bit per setting. Store ORs in the bit of the field it wrote, and AIX_LazyInit keeps
  // exactly the fields whose bit is set. kAll is (1 << 14) - 1, which sets all fourteen bits.
  kKey = 1u << 0, kModel = 1u << 1, kEndpoint = 1u << 2, kMaxTokens = 1u << 3, kTemperature = 1u << 4,
  kTopP = 1u << 5, kPresence = 1u << 6, kFrequency = 1u << 7, kStream = 1u << 8, kStop = 1u << 9,
  kFormat = 1u << 10, kSeed = 1u << 11, kUser = 1u << 12, kClipboard = 1u << 13, kAll = (1u << 14) - 1,
};

// Settings with the module's defaults for model, endpoint, max tokens and response format; every
// other field keeps its AIX_Settings initial value. Because given is kAll, a Defaults() value
// counts every field as given.
AIX_Settings Defaults() {
  AIX_Settings s;
  s.model = kDefaultModel;
  s.endpoint = kDefaultEndpoint;
  s.max_tokens = kDefaultMaxTokens;
  s.response_format = "text";
  s.given = kAll;
  return s;
}

// Settings shared by all threads. Each read and write in this file goes through With or Copy,
// never the object directly.
AI_Guarded<AIX_Settings> g_settings;
// exchange(true) returns the previous value, so only the first caller of AIX_InitOnce passes its
// guard.
std::atomic<bool> g_init_once{false};
// Guard for AIX_LazyInit: the merge with defaults runs on its first call only.
std::atomic<bool> g_defaults_given{false};

// What the last AnalyzeGrokResponse stored. ClearResults empties it at the start of each analysis,
// so a failed analysis leaves these getters empty.
struct Results {
  std::u16string content;
  std::string content_ansi;
  std::u16string finish_reason;
  std::int32_t total_tokens = 0, prompt_tokens = 0, completion_tokens = 0, word_count = 0;
};

struct ThreadState {
  AI_Status status;
  Results results;
};
// thread_local: each thread has its own status and results, while g_settings is shared by all of
// them.
thread_local ThreadState t;

// Conversions between the ANSI code page and UTF-16. Settings are kept as ANSI strings, and
// payload members and content are UTF-16.
std::u16string W(std::string_view ansi) { return PLT_AnsiToUtf16(ansi); }
std::string A(std::u16string_view text) { return PLT_Utf16ToAnsi(text); }

// Writes the field and sets its given bit inside the same With call, so a reader never sees one
// without the other.
template <class F>
void Store(std::uint32_t bit, F&& f) {
  g_settings.With([&](AIX_Settings& s) {
    f(s);
    s.given |= bit;
  });
}

template <class T>
T Get(T AIX_Settings::*field) {
  // Reads the member inside With and returns it by value, so the caller holds no reference into
  // the shared settings.
  return g_settings.With([&](AIX_Settings& s) { return s.*field; });
}

// The decimal setters' rule: the normalised text within the range, else "".
void SetDecimal(std::string AIX_Settings::*field, std::uint32_t bit, std::string_view text, float lo, float hi) {
  // A value out of range is stored as "" and the bit is still set. For example, temperature "3"
  // with range 0..2 becomes "", and the builders then omit that member.
  std::string value(text);
  if (AI_CheckDecimal(value, lo, hi, false) != AI_Decimal::Ok) value.clear();
  Store(bit, [&](AIX_Settings& s) { s.*field = std::move(value); });
}

std::uint32_t MaxTokensRule(std::uint32_t tokens) {
  // For example, 0 and 200000 both become 4096, while 1 and 128000 are kept.
  return tokens >= 1 && tokens <= kMaxMaxTokens ? tokens : kDefaultMaxTokens;
}

// The members chat and vision share after "messages" and "max_tokens".
void Sampling(AI_Payload& p, const AIX_Settings& s) {
  // An empty setting means "not sent": the member is added only when the stored text is non-empty.
  if (!s.temperature.empty()) p.Number(u"temperature", AI_DecimalValue(s.temperature));
  if (!s.top_p.empty()) p.Number(u"top_p", AI_DecimalValue(s.top_p));
}

void StopFormatSeed(AI_Payload& p, const AIX_Settings& s) {
  if (!s.stop.empty()) {
    p.Array(u"stop");
    // The stored stop text is split by AI_StopPieces, and each piece becomes one string of the
    // "stop" array.
    for (const std::string& piece : AI_StopPieces(s.stop)) p.AppendString(u"stop", W(piece));
  }
  // AIX_SetResponseFormat only stores "json_object" or "text", so "text" adds nothing here.
  if (s.response_format == "json_object") {
    p.Object(u"response_format");
    p.String(u"response_format.type", u"json_object");
  }
  // A seed of 0 is omitted; AIX_SetSeed maps -1 to 0, so -1 also means no seed.
  if (s.seed != 0) p.Number(u"seed", s.seed);
}

// The checks both builders start with; false with the status written.
bool CheckModelAndTokens(std::string_view routine, const AIX_Settings& s) {
  // Resets the thread's status without clearing its log, so callers can test t.status.code after
  // any builder.
  AI_ResetStatus(t.status, false);
  if (s.model.empty()) {
    AIX_Log(routine, "AIX_Model is not set.", AIX_kBase + AI_kNoEndpoint);
    return false;
  }
  // Repeats MaxTokensRule's range as a hard check because CallGrok copies a caller's max_tokens
  // straight into the settings. For example, 200000 reaches this check and the build fails.
  if (s.max_tokens < 1 || s.max_tokens > kMaxMaxTokens) {
    AIX_Log(routine, "AIX_MaxToken out of range.", AIX_kBase + AI_kBadArgument);
    return false;
  }
  return true;
}

// The end of both builders: the failed step, or the serialised text.
std::string Finish(AI_Payload& p, std::string_view routine, std::string_view add, std::string_view serialize) {
  if (p.Failed()) {
    // Logs only when no earlier step already wrote a status, so the first error's text is the one
    // kept.
    if (t.status.code == 0) AIX_Log(routine, std::string(add) + AI_JsonErrorText(), AIX_kBase + AI_kPayload);
    return {};
  }
  std::string body;
  // A serialisation failure is logged, and t.status.code then tells the caller the body is not to
  // be sent.
  if (!p.Serialize(body)) AIX_Log(routine, std::string(serialize) + AI_JsonErrorText(), AIX_kBase + AI_kPayload);
  return body;
}

std::string BuildVisionPayload(const AIX_Settings& s, std::u16string_view prompt, std::string_view base64,
                               std::string_view mime_type) {
  static constexpr std::string_view kR = "AIX_CreateGrokVisionPayload";
  // Takes the settings by value so AIX_VisionCompletion can build from the snapshot it also posts
  // with.
  if (!CheckModelAndTokens(kR, s)) return {};
  if (AI_Trim(base64).empty()) {
    AIX_Log(kR, "Image Base64 data is empty.", AIX_kBase + AI_kBadArgument);
    return {};
  }
  if (AI_Trim(mime_type).empty()) {
    AIX_Log(kR, "Image MIME type is empty.", AIX_kBase + AI_kBadArgument);
    return {};
  }
  AI_Payload p;
  if (!p.Started()) {
    AIX_Log(kR, "Failed base JSON parse. " + AI_JsonErrorText(), AIX_kBase + AI_kPayload);
    return {};
  }
  p.String(u"model", W(s.model));
  // Unlike the chat payload there is no system message and no "stream" member, and presence and
  // frequency penalties are sent only here.
  p.UserWithImage(prompt, mime_type, base64);
  p.Number(u"max_tokens", s.max_tokens);
  Sampling(p, s);
  StopFormatSeed(p, s);
  if (!s.presence.empty()) p.Number(u"presence_penalty", AI_DecimalValue(s.presence));
  if (!s.frequency.empty()) p.Number(u"frequency_penalty", AI_DecimalValue(s.frequency));
  if (!s.user.empty()) p.String(u"user", W(s.user));
  return Finish(p, kR, "Failed add JSON element. ", "Failed serialize JSON. ");
}

void ClearResults() { t.results = Results{}; }

// The retried POST of a payload with the JSON headers of `key`.
AI_Outcome Post(std::string_view endpoint, std::string_view key, std::string_view body, std::int32_t flags,
                std::int32_t retries, std::string& raw, HTP_BodyCharge& charge) {
  // The key is stored in the thread's status so AnalyzeGrokResponse can hide it in any content it
  // returns.
  t.status.key.assign(key);
  HTP_HeaderArray headers;
  HTP_BuildJsonHeaders(headers, key, AI_kJsonContentType);
  // Retries, headers and the key are passed through to AI_PostWithRetries, and the body lands in
  // raw together with its charge.
  return AI_PostWithRetries(endpoint, body, flags, 0, headers, key, retries, 400, raw, charge);
}

// A 2xx answer decoded and analysed: the content, or "" with the status.
std::u16string AnalyseRaw(std::string_view routine, const std::string& raw, std::string_view decode_failed) {
  // Errors from the decode are read from the HTTP layer's last error code, not from the returned
  // text.
  const std::u16string text = HTP_DecodeBody(raw, AI_kJsonContentType);
  if (const std::uint32_t error = HTP_GetLastErrorCode(); error != 0) {
    AIX_Log(routine, std::string(decode_failed) + X_SignBlankText(error), AIX_kBase + AI_kEmptyDecode);
    return {};
  }
  // A non-empty body that decodes to blank text is a failure. An empty body falls through, and
  // AnalyzeGrokResponse then logs it as empty input.
  if (TextTrimBlanks(std::u16string_view(text)).empty() && !raw.empty()) {
    AIX_Log(routine, "Decoding API response resulted in empty string.", AIX_kBase + AI_kEmptyDecode);
    return {};
  }
  // -1 lets the AIX_SetCopyToClipboard setting decide whether the content is copied.
  AnalyzeGrokResponse(text, -1);
  return t.status.code == 0 ? t.results.content : u"";
}

}  // namespace

// ---- Shared with the streaming file -------------------------------------------------

AIX_Settings AIX_CopySettings() { return g_settings.Copy(); }

void AIX_Log(std::string_view routine, std::string_view text, std::int32_t code) {
  // Writes into the calling thread's status, never another thread's.
  AI_LogStatus(kAix, t.status, routine, text, code);
}

AI_Status& AIX_Status() { return t.status; }

void AIX_LazyInit() {
  // A later call returns at once, even if settings were changed since.
  if (g_defaults_given.exchange(true)) return;
  const AIX_Settings d = Defaults();
  g_settings.With([&](AIX_Settings& s) {
    const std::uint32_t given = s.given;
    // Starts from the defaults and copies back each field whose given bit is set. For example, if
    // only AIX_SetModel ran before, the model is kept and the endpoint becomes kDefaultEndpoint.
    AIX_Settings merged = d;
    auto keep = [&](std::uint32_t bit, auto AIX_Settings::*field) {
      if (given & bit) merged.*field = s.*field;
    };
    keep(kKey, &AIX_Settings::api_key);
    keep(kModel, &AIX_Settings::model);
    keep(kEndpoint, &AIX_Settings::endpoint);
    keep(kMaxTokens, &AIX_Settings::max_tokens);
    keep(kTemperature, &AIX_Settings::temperature);
    keep(kTopP, &AIX_Settings::top_p);
    keep(kPresence, &AIX_Settings::presence);
    keep(kFrequency, &AIX_Settings::frequency);
    keep(kStream, &AIX_Settings::stream);
    keep(kStop, &AIX_Settings::stop);
    keep(kFormat, &AIX_Settings::response_format);
    keep(kSeed, &AIX_Settings::seed);
    keep(kUser, &AIX_Settings::user);
    keep(kClipboard, &AIX_Settings::clipboard);
    // merged.given comes from Defaults, so afterwards all bits are set.
    s = merged;
  });
}

// Takes settings by value so CallGrok can pass a copy carrying its per-call key, endpoint, model
// and token overrides.
std::string AIX_BuildChatPayload(const AIX_Settings& s, std::u16string_view prompt) {
  static constexpr std::string_view kR = "AIX_CreateGrokJSONPayload";
  if (!CheckModelAndTokens(kR, s)) return {};
  AI_Payload p;
  if (!p.Started()) {
    AIX_Log(kR, "Failed to create base JSON object. " + AI_JsonErrorText(), AIX_kBase + AI_kPayload);
    return {};
  }
  p.String(u"model", W(s.model));
  // The fixed system message always goes before the user's prompt.
  p.SystemAndUser(kSystemMessage, prompt);
  p.Number(u"max_tokens", s.max_tokens);
  Sampling(p, s);
  // Only a stream value of exactly 1 adds "stream"; AIX_SetStream stores 0 or 1.
  if (s.stream == 1) p.Boolean(u"stream", true);
  StopFormatSeed(p, s);
  if (!s.user.empty()) p.String(u"user", W(s.user));
  return Finish(p, kR, "Failed adding JSON element. ", "Failed to serialize final JSON payload. ");
}

// ---- Status ----------------------------------------------------------------------------

void AIX_LogStatus(std::string_view routine, std::string_view text, std::int32_t code) {
  AIX_Log(routine, text, code);
}
// Only a clear_log of exactly 1 clears the log; every other value keeps it.
void AIX_ResetStatus(std::uint8_t clear_log) { AI_ResetStatus(t.status, clear_log == 1); }
std::int32_t AIX_GetStatusCode() { return t.status.code; }
std::u16string AIX_GetStatusText() { return t.status.line; }
std::string AIX_GetLog() { return t.status.log; }

// ---- Initialisation ------------------------------------------------------------------------

void AIX_InitOnce() {
  // Later calls return at once, even after AIX_Initialize.
  if (g_init_once.exchange(true)) return;
  const AIX_Settings d = Defaults();
  // Goes through the public setters so each default passes the setters' rules and sets its given
  // bit.
  AIX_SetAPIKey(d.api_key);
  AIX_SetModel(d.model);
  AIX_SetEndpoint(d.endpoint);
  AIX_SetMaxTokens(d.max_tokens);
  AIX_SetTemperature(d.temperature);
  AIX_SetTopP(d.top_p);
  AIX_SetPresencePenalty(d.presence);
  AIX_SetFrequencyPenalty(d.frequency);
  AIX_SetStream(d.stream);
  AIX_SetStop(d.stop);
  AIX_SetResponseFormat(d.response_format);
  AIX_SetSeed(d.seed);
  AIX_SetUser(d.user);
  AIX_SetCopyToClipboard(d.clipboard);
  ClearResults();
  HTP_SetTimeouts(5000, 10000, 15000, 360000);
  HTP_SetDefaultFlags(0);
  HTP_SetUserAgentIndex(0);
}

// Unlike AIX_InitOnce this runs on every call. Its results and status reset reach only the calling
// thread, and it leaves both once-guards as they are.
void AIX_Initialize() {
  HTP_ClearLastError(1);
  AI_ResetStatus(t.status, true);
  // Replaces every setting at once, and given becomes kAll through Defaults.
  g_settings.With([](AIX_Settings& s) { s = Defaults(); });
  ClearResults();
  AIX_ResetStream();
}

// ---- Settings ------------------------------------------------------------------------------

void AIX_SetAPIKey(std::string_view key) {
  // The key is trimmed, and a blank key is stored as "". CallGrok and AIX_VisionCompletion then
  // refuse to send.
  std::string value = AI_Trim(key);
  Store(kKey, [&](AIX_Settings& s) { s.api_key = std::move(value); });
}
std::string AIX_GetAPIKey() { return Get(&AIX_Settings::api_key); }

void AIX_SetModel(std::string_view model) {
  std::string value = AI_Trim(model);
  // A blank model falls back to kDefaultModel, so the setter never stores "".
  if (value.empty()) value = kDefaultModel;
  Store(kModel, [&](AIX_Settings& s) { s.model = std::move(value); });
}
std::string AIX_GetModel() { return Get(&AIX_Settings::model); }

void AIX_SetEndpoint(std::string_view url) {
  std::string value = AI_Trim(url);
  // A blank URL falls back to kDefaultEndpoint.
  if (value.empty()) value = kDefaultEndpoint;
  Store(kEndpoint, [&](AIX_Settings& s) { s.endpoint = std::move(value); });
}
std::string AIX_GetEndpoint() { return Get(&AIX_Settings::endpoint); }

void AIX_SetMaxTokens(std::uint32_t tokens) {
  // Out-of-range counts are replaced with the default, not rejected.
  Store(kMaxTokens, [&](AIX_Settings& s) { s.max_tokens = MaxTokensRule(tokens); });
}
std::uint32_t AIX_GetMaxTokens() { return Get(&AIX_Settings::max_tokens); }

void AIX_SetTemperature(std::string_view text) { SetDecimal(&AIX_Settings::temperature, kTemperature, text, 0, 2); }
std::string AIX_GetTemperature() { return Get(&AIX_Settings::temperature); }
void AIX_SetTopP(std::string_view text) { SetDecimal(&AIX_Settings::top_p, kTopP, text, 0, 1); }
std::string AIX_GetTopP() { return Get(&AIX_Settings::top_p); }
void AIX_SetPresencePenalty(std::string_view text) { SetDecimal(&AIX_Settings::presence, kPresence, text, -2, 2); }
std::string AIX_GetPresencePenalty() { return Get(&AIX_Settings::presence); }
void AIX_SetFrequencyPenalty(std::string_view text) {
  SetDecimal(&AIX_Settings::frequency, kFrequency, text, -2, 2);
}
std::string AIX_GetFrequencyPenalty() { return Get(&AIX_Settings::frequency); }

void AIX_SetStream(std::int32_t on) {
  // -1 and 0 mean off; any other value, such as 5, is stored as 1.
  Store(kStream, [&](AIX_Settings& s) { s.stream = on == -1 || on == 0 ? 0 : 1; });
}
std::int32_t AIX_GetStream() { return Get(&AIX_Settings::stream); }

void AIX_SetStop(std::string_view list) {
  // AI_JoinStop's normal form is what StopFormatSeed later splits with AI_StopPieces.
  std::string value = AI_JoinStop(list);
  Store(kStop, [&](AIX_Settings& s) { s.stop = std::move(value); });
}
std::string AIX_GetStop() { return Get(&AIX_Settings::stop); }

void AIX_SetResponseFormat(std::string_view format) {
  // For example, " JSON_Object " becomes "json_object"; any other text is stored as "text".
  std::string value = AI_Lower(AI_Trim(format));
  if (value != "json_object") value = "text";
  Store(kFormat, [&](AIX_Settings& s) { s.response_format = std::move(value); });
}
std::string AIX_GetResponseFormat() { return Get(&AIX_Settings::response_format); }

void AIX_SetSeed(std::int32_t seed) {
  // -1 becomes 0, the value StopFormatSeed leaves out.
  Store(kSeed, [&](AIX_Settings& s) { s.seed = seed == -1 ? 0 : seed; });
}
std::int32_t AIX_GetSeed() { return Get(&AIX_Settings::seed); }

void AIX_SetUser(std::string_view user) {
  std::string value = AI_Trim(user);
  Store(kUser, [&](AIX_Settings& s) { s.user = std::move(value); });
}
std::string AIX_GetUser() { return Get(&AIX_Settings::user); }

void AIX_SetCopyToClipboard(std::int32_t on) {
  Store(kClipboard, [&](AIX_Settings& s) { s.clipboard = on == -1 || on == 0 ? 0 : 1; });
}
std::int32_t AIX_GetCopyToClipboard() { return Get(&AIX_Settings::clipboard); }

// ---- Payloads -----------------------------------------------------------------------------------

std::string AIX_CreateGrokJSONPayload(std::u16string_view prompt) {
  // One Copy gives the builder a single consistent snapshot, even if another thread changes
  // settings meanwhile.
  return AIX_BuildChatPayload(g_settings.Copy(), prompt);
}

std::string AIX_CreateGrokVisionPayload(std::u16string_view prompt, std::string_view base64,
                                        std::string_view mime_type) {
  return BuildVisionPayload(g_settings.Copy(), prompt, base64, mime_type);
}

// ---- Requests -------------------------------------------------------------------------------------

namespace {

// AIX_CallGrokAPI's steps; the answer's body comes with its share of the
// body budget.
void CallGrok(std::u16string_view prompt, std::string_view endpoint, std::string_view model,
              std::string_view api_key, std::int32_t max_tokens, std::int32_t flags, std::int32_t retries,
              std::string& raw, HTP_BodyCharge& charge) {
  static constexpr std::string_view kR = "AIX_CallGrokAPI";
  // Merges the defaults with earlier setter calls before the settings are copied.
  AIX_LazyInit();
  raw.clear();
  AI_ResetStatus(t.status, false);
  HTP_ClearLastError(0);
  // A local copy, so the per-call overrides below never reach the shared settings.
  AIX_Settings s = g_settings.Copy();
  auto override_with = [](std::string& setting, std::string_view given) {
    std::string value = AI_Trim(given);
    if (!value.empty()) setting = std::move(value);
  };
  override_with(s.api_key, api_key);
  override_with(s.endpoint, endpoint);
  override_with(s.model, model);
  // The call's own model and max tokens go into its payload.
  if (max_tokens > 0) s.max_tokens = static_cast<std::uint32_t>(max_tokens);
  if (s.max_tokens == 0) s.max_tokens = kDefaultMaxTokens;
  // A negative retry count means 3 attempts at retrying.
  if (retries < 0) retries = 3;
  // The checks run in this order, and only the first missing value is logged.
  if (s.api_key.empty()) return AIX_Log(kR, "API key not set.", AIX_kBase + AI_kNoKey);
  if (s.endpoint.empty()) return AIX_Log(kR, "Endpoint not set.", AIX_kBase + AI_kNoEndpoint);
  if (s.model.empty()) return AIX_Log(kR, "Model not set.", AIX_kBase + AI_kNoEndpoint);
  const std::string body = AIX_BuildChatPayload(s, prompt);
  // The builder writes the thread's status on failure, so a non-zero code means there is no body
  // to send.
  if (t.status.code != 0) return;
  const AI_Outcome out = Post(s.endpoint, s.api_key, body, AI_RequestFlags(flags), retries, raw, charge);
  std::u16string unused;
  // Writes the outcome, including a non-2xx answer, into the thread's status; the decoded text it
  // can return is not needed here.
  AI_ReportRetried(kAix, t.status, AIX_kBase, kR, out, AI_kJsonContentType, raw, unused);
  if (out.error != 0) {
    // Swapping with an empty string frees the buffer, not only its contents, before the charge is
    // released.
    std::string().swap(raw);
    charge.Release();
  }
}

}  // namespace

void AIX_CallGrokAPI(std::u16string_view prompt, std::string_view endpoint, std::string_view model,
                     std::string_view api_key, std::int32_t max_tokens, std::int32_t flags, std::int32_t retries,
                     std::string& raw) {
  // The body becomes the caller's: its share of the budget ends here.
  HTP_BodyCharge charge;
  // raw is filled only after a request was sent; any earlier failure leaves it cleared.
  CallGrok(prompt, endpoint, model, api_key, max_tokens, flags, retries, raw, charge);
}

void AnalyzeGrokResponse(std::u16string_view answer, std::int32_t clipboard_choice) {
  static constexpr std::string_view kR = "AnalyzeGrokResponse";
  // Clears first, so every early return below leaves the results empty.
  ClearResults();
  const std::u16string_view trimmed = TextTrimBlanks(answer);
  if (trimmed.empty()) return AIX_Log(kR, "Input JSON string for analysis is empty.", AIX_kBase + AI_kBadArgument);
  if (trimmed.front() != u'{') return AIX_Log(kR, "Input does not appear to be JSON object.", AIX_kBase + AI_kNotJson);
  // 0 means never copy, 1 means always, and any other value follows AIX_GetCopyToClipboard.
  const bool copy = clipboard_choice == 0 ? false : clipboard_choice == 1 ? true : AIX_GetCopyToClipboard() == 1;
  JsonDoc doc(W_JSON_ParseString(answer));
  if (!doc) return AIX_Log(kR, "JSON Parse fail. " + AI_JsonErrorText(), AIX_kBase + AI_kNotJson);
  // The handle every path query below reads. doc.Reset frees it before the results are stored.
  const std::int32_t h = doc.Get();
  Results r;
  bool success = false;
  std::u16string message = W_JSON_GetStringByPath(h, u"error.message");
  // When "error.message" cannot be read, "error" itself is tried as a string. The JSON error is
  // cleared after each checked lookup, so each check sees only its own lookup.
  if (W_JSON_GetLastError() != 0) {
    AI_ClearJsonError();
    message = W_JSON_GetStringByPath(h, u"error");
  }
  const bool error_answer = W_JSON_GetLastError() == 0 && !message.empty();
  AI_ClearJsonError();
  if (error_answer) {
    AIX_Log(kR, "API error response: " + A(message), AIX_kBase + AI_kServiceError);
    // An error answer still yields content: the quoted message with the key hidden. The
    // service-error check further down stores it.
    r.content = AI_HideKey(u"\"Error: " + message + u"\"", t.status.key);
  } else if (W_JSON_GetArraySizeByPath(h, u"choices") <= 0) {
    AI_ClearJsonError();
    AIX_Log(kR, "No 'choices' array found or empty.", AIX_kBase + AI_kNoContent);
  } else {
    // A finish reason that cannot be read becomes "unknown" and does not fail the analysis.
    r.finish_reason = W_JSON_GetStringByPath(h, u"choices[0].finish_reason");
    if (W_JSON_GetLastError() != 0) r.finish_reason = u"unknown";
    AI_ClearJsonError();
    constexpr std::u16string_view kContent = u"choices[0].message.content";
    const std::int32_t type = W_JSON_GetTypeByPath(h, kContent);
    const std::int32_t error = W_JSON_GetLastError();
    // Only a missing path or a null value counts as an answer without text; any other lookup error
    // fails.
    if (error != 0 && error != kJsonErrNotFound) {
      AIX_Log(kR, "Error retrieving text content. " + AI_JsonErrorText(), AIX_kBase + AI_kNoContent);
    } else if (error == kJsonErrNotFound || type == kJsonNull) {
      // Counted as success with empty content, so the finish reason and token counts are still
      // stored.
      success = true;
    } else if (type == kJsonString) {
      // The parsed string is the content: unescaping it again would turn a
      // written backslash-n into a line break.
      r.content = AI_HideKey(W_JSON_GetStringByPath(h, kContent), t.status.key);
      // The word count is taken from the ANSI form of the content after the key was hidden.
      r.word_count = AI_CountBlankWords(A(r.content));
      success = W_JSON_GetLastError() == 0;
    } else {
      AIX_Log(kR, "'content' field unexpected type (" + X_SignBlankText(type) + ").", AIX_kBase + AI_kNoContent);
    }
    AI_ClearJsonError();
    auto tokens = [h](std::u16string_view path) -> std::int32_t {
      const std::u16string n = W_JSON_GetNumberByPath(h, path);
      const bool ok = W_JSON_GetLastError() == 0;
      AI_ClearJsonError();
      // A missing or unreadable count becomes 0. Otherwise the number text, such as "57", is
      // converted and rounded to an integer.
      return ok ? static_cast<std::int32_t>(X_RoundToInt64(X_TextToNumber(A(n)))) : 0;
    };
    r.total_tokens = tokens(u"usage.total_tokens");
    r.prompt_tokens = tokens(u"usage.prompt_tokens");
    r.completion_tokens = tokens(u"usage.completion_tokens");
    // Makes sure a failed analysis always leaves a non-zero status code.
    if (!success && t.status.code == 0)
      AIX_Log(kR, "Analysis failed for unknown reason after metadata extraction.", AIX_kBase + AI_kNoContent);
  }
  doc.Reset();
  const bool service_error = t.status.code == AIX_kBase + AI_kServiceError;
  // Results are stored only on success or on a service error; any other failure keeps them
  // cleared.
  if (!success && !service_error) return;
  r.content_ansi = A(r.content);
  t.results = std::move(r);
  // An error answer is never copied, even when copying is on.
  if (copy && !t.results.content.empty() && !service_error) {
    if (!AI_CopyToClipboard(t.results.content) && t.status.code == 0)
      AIX_Log(kR, "Content too large for clipboard.", AIX_kSoft);
  }
  // The clipboard warning stays in the log only.
  if (success && t.status.code != 0) AI_ResetStatus(t.status, false);
}

std::u16string AIX_ChatCompletion(std::u16string_view prompt) {
  AI_ResetStatus(t.status, false);
  std::string raw;
  HTP_BodyCharge charge;
  // Blank overrides, 0 tokens and -1 retries: the shared settings with 3 retries. CallGrok reports
  // non-2xx answers itself, so the status code is the only check needed.
  CallGrok(prompt, "", "", "", 0, 0, -1, raw, charge);
  if (t.status.code != 0) return {};
  // The charge lives until this returns, that is until raw has been analysed and is destroyed.
  return AnalyseRaw("AIX_ChatCompletion", raw, "Failed to decode API response. HTP Error: ");
}

std::u16string AIX_VisionCompletion(std::u16string_view prompt, std::string_view base64,
                                    std::string_view mime_type) {
  static constexpr std::string_view kR = "AIX_VisionCompletion";
  AIX_LazyInit();
  AI_ResetStatus(t.status, false);
  HTP_ClearLastError(0);
  const AIX_Settings s = g_settings.Copy();
  // The model is checked by the vision builder, so only the key and endpoint are checked here.
  if (s.api_key.empty()) return AIX_Log(kR, "API key not set.", AIX_kBase + AI_kNoKey), u"";
  if (s.endpoint.empty()) return AIX_Log(kR, "Endpoint not set.", AIX_kBase + AI_kNoEndpoint), u"";
  const std::string body = BuildVisionPayload(s, prompt, base64, mime_type);
  if (t.status.code != 0) return {};
  std::string raw;
  HTP_BodyCharge charge;
  // Always 3 retries, and no per-call overrides as the chat call has.
  const AI_Outcome out = Post(s.endpoint, s.api_key, body, AI_RequestFlags(0), 3, raw, charge);
  if (out.error != 0) return AIX_Log(kR, AI_RequestFailedText(0), AIX_kBase + AI_kHttpFailed), u"";
  // Unlike the chat path, non-2xx answers are reported here. The body is decoded so the service's
  // message can go into the status text.
  if (out.result < 200 || out.result > 299) {
    const std::u16string decoded = HTP_DecodeBody(raw, AI_kJsonContentType);
    AIX_Log(kR, AI_HttpStatusText(out.result, decoded, raw.empty(), ". Failed to decode error body."),
            AIX_kBase + AI_kServiceError);
    return {};
  }
  return AnalyseRaw(kR, raw, "Failed decode API response. HTP Error: ");
}

// ---- Results -------------------------------------------------------------------------------------

std::u16string AIX_GetLastContent() { return t.results.content; }
// The ANSI form is made once, when the results are stored, and not on each get.
std::string AIX_GetLastContentAnsi() { return t.results.content_ansi; }
std::u16string AIX_GetLastFinishReason() { return t.results.finish_reason; }
std::int32_t AIX_GetLastTotalTokens() { return t.results.total_tokens; }
std::int32_t AIX_GetLastPromptTokens() { return t.results.prompt_tokens; }
std::int32_t AIX_GetLastCompletionTokens() { return t.results.completion_tokens; }
// Each getter reads the calling thread's results from its last AnalyzeGrokResponse.
std::int32_t AIX_GetLastWordCount() { return t.results.word_count; }
