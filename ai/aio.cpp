// The OpenRouter client.
#include "ai/aio.h"

#include "ai/ai_module_internal.h"
#include "foundation/http_state.h"
#include "foundation/number_text.h"
#include "foundation/text_ascii.h"
#include "foundation/text_helpers.h"
#include "json/base64.h"
#include "json/encoding.h"
#include "json/json.h"
#include "platform/codepage.h"
#include "web/http/http_decode.h"

namespace {

// The module identity that Log hands to AI_LogStatus with every status line this client writes.
constexpr AI_Module kAio{"AIO", 100};
// Every status code here is 700 plus a shared offset, such as 700 + AI_kBadArgument; a few steps
// add fixed offsets instead: 707 for an analysis that found nothing, 709 for a file write, 710 for
// a Base64 decode and 712 for the streaming notice.
constexpr std::int32_t kBase = 700;
constexpr std::int32_t kSoft = kBase + AI_kSoftWarning;

constexpr std::string_view kDefaultModel = "openai/gpt-4o";
constexpr std::string_view kDefaultBaseUrl = "https://openrouter.ai/api/v1";
// The endpoint defaults are complete URLs of their own. No request in this client joins a path to
// base_url, so changing the base URL leaves the chat, embeddings and images endpoints as they are.
constexpr std::string_view kDefaultChat = "https://openrouter.ai/api/v1/chat/completions";
constexpr std::string_view kDefaultEmbeddings = "https://openrouter.ai/api/v1/embeddings";
constexpr std::string_view kDefaultImages = "https://openrouter.ai/api/v1/images/generations";
// The chat and vision payloads leave out a max_tokens equal to this value, so setting exactly 4096
// sends no max_tokens member at all.
constexpr std::int32_t kDefaultMaxTokens = 4096;
// The image size is sent only when it differs from this value. The size normaliser also falls back
// to it for any text it cannot read.
constexpr std::string_view kDefaultSize = "1024x1024";
// A content or result that starts with this marker is an error text, for example "Error:Invalid
// model" with its quotes. The clipboard copy skips such content, and a failed analysis builds its
// content with this prefix.
constexpr std::u16string_view kErrorMarker = u"\"Error:";

// The process-wide settings. An empty decimal text, seed, stop list or raw JSON text, and a top_k
// or top_logprobs of 0, each leave their member out of every payload.
struct Settings {
  std::string api_key, model, site_url, app_title, base_url, chat, embeddings, images;
  std::int32_t max_tokens = 0;
  std::string temperature, top_p;
  std::int32_t top_k = 0;
  std::string min_p, top_a, logit_bias, seed;
  std::int32_t top_logprobs = 0, stream = 0;
  std::string stop, presence, frequency, tools, tool_choice, response_format, messages, user;
  // retries is the limit a request uses when its caller passes a negative count; clipboard is 1 or
  // 0.
  std::int32_t retries = 0, clipboard = 0;
  std::string image_size, image_quality, image_format;
};

// Anything not set here starts empty or zero, so the sampling, tool, seed and stop members stay
// out of payloads until a setter fills them.
Settings Defaults() {
  Settings s;
  s.model = kDefaultModel;
  s.base_url = kDefaultBaseUrl;
  s.chat = kDefaultChat;
  s.embeddings = kDefaultEmbeddings;
  s.images = kDefaultImages;
  s.max_tokens = kDefaultMaxTokens;
  s.retries = 1;
  s.image_size = kDefaultSize;
  s.image_quality = "standard";
  s.image_format = "url";
  return s;
}

// Shared by all threads. Setters change it inside With, and each operation takes one Copy at its
// start, so a single request builds its payload and picks its endpoint from the same snapshot.
AI_Guarded<Settings> g_settings;

// The analysed answer of the calling thread's last chat, vision, embeddings or image request. A
// total_tokens of -1 means the count is unknown; 0 means the answer carried no usage.
struct Results {
  std::u16string content;
  std::string tool_calls;
  std::int32_t word_count = 0;
  std::string finish_reason;
  std::int32_t prompt_tokens = 0, completion_tokens = 0, total_tokens = 0;
  std::int32_t has_tool_calls = 0;
  std::u16string result;
  std::string result_utf8;
};

// Per-thread state, so a request on one thread never overwrites another thread's status, raw
// answer or results.
struct ThreadState {
  AI_Status status;
  AI_Exchange last;
  Results results;
  bool image_is_url = false;  // the last image answer gave a URL, no bytes
};
thread_local ThreadState t;

// Every status line of this module goes to the calling thread's status, with the module identity
// added.
void Log(std::string_view routine, std::string_view text, std::int32_t code) {
  AI_LogStatus(kAio, t.status, routine, text, code);
}

// W and A convert between the program's ANSI code page and UTF-16, for JSON paths, payload values
// and log texts.
std::u16string W(std::string_view ansi) { return PLT_AnsiToUtf16(ansi); }
std::string A(std::u16string_view text) { return PLT_Utf16ToAnsi(text); }

// The UTF-16 number text is turned into ANSI, read as a number and rounded; for example "12.6"
// gives 13.
std::int32_t Rounded(std::u16string_view number) {
  return static_cast<std::int32_t>(X_RoundToInt64(X_TextToNumber(A(number))));
}

// The number at the path, or `fallback` with the JSON error cleared.
std::int32_t NumberOr(std::int32_t handle, std::u16string_view path, std::int32_t fallback) {
  // The JSON library reports a missing or non-numeric path only through its last error. The error
  // is cleared before returning the fallback so that later checks in the same analyser do not see
  // it.
  const std::u16string text = W_JSON_GetNumberByPath(handle, path);
  if (W_JSON_GetLastError() != 0) {
    AI_ClearJsonError();
    return fallback;
  }
  return Rounded(text);
}

std::string Url(std::string_view url, std::string_view fallback) {
  std::string value = AI_Trim(url);
  if (value.empty()) value = fallback;
  while (!value.empty() && value.back() == '/') value.pop_back();
  return value;
}

// The sampling setters' rule: "" silently; not a number or out of range ""
// with the setter's warning; else the normalised text.
template <class Test>
void SetSampling(std::string Settings::*field, std::string_view routine, std::string_view text, Test in_range,
                 std::string_view out_of_range) {
  // An invalid value stores "" and never stores a default number, so the member simply drops out
  // of payloads. For example, temperature "3" logs the out-of-range warning and no temperature is
  // sent.
  std::string value(text);
  float number = 0;
  const AI_Decimal read = AI_ReadDecimal(value, true, number);
  if (read == AI_Decimal::Empty) {
    value.clear();
  } else if (read == AI_Decimal::NotNumeric) {
    value.clear();
    Log(routine, "Value is not numeric. Using default.", kBase + AI_kBadArgument);
  } else if (!in_range(number)) {
    value.clear();
    Log(routine, out_of_range, kBase + AI_kBadArgument);
  }
  // The lock is held only for the store, after parsing and logging are done.
  g_settings.With([&](Settings& s) { s.*field = std::move(value); });
}

template <class T>
T Get(T Settings::*field) {
  // Returns a copy taken under the lock, never a reference into the shared settings.
  return g_settings.With([&](Settings& s) { return s.*field; });
}

// The text is stored trimmed and unchecked; raw JSON settings are checked only when a payload
// embeds them.
void SetTrimmed(std::string Settings::*field, std::string_view text) {
  std::string value = AI_Trim(text);
  g_settings.With([&](Settings& s) { s.*field = std::move(value); });
}

// ---- Payloads ------------------------------------------------------------------------

// The wordings of one builder's JSON failures.
struct Words {
  // base is the wording for a document that would not start, add for a member that failed, and
  // serialize for the last step. Each wording is followed by the library's error text.
  std::string_view routine, base, add, serialize;
};
// Vision uses slightly different wordings from the other three builders; callers matching on log
// text should keep this in mind.
constexpr Words kChatWords{"AIO_CreateJSONPayload", "Failed create base JSON. ", "Failed adding JSON element",
                           "Failed serialize JSON payload. "};
constexpr Words kVisionWords{"AIO_CreateVisionJSONPayload", "Failed base JSON parse. ", "Failed add JSON element",
                             "Failed serialize JSON. "};
constexpr Words kEmbeddingsWords{"AIO_CreateEmbeddingsJSONPayload", "Failed create base JSON. ",
                                 "Failed add JSON element", "Failed serialize JSON payload. "};
constexpr Words kImagesWords{"AIO_CreateImagesJSONPayload", "Failed create base JSON. ", "Failed add JSON element",
                             "Failed serialize JSON payload. "};

// Builds one payload: `fill` sets the members and returns false when it
// wrote its own failure. A seed warning lets the build go on, so a failure
// is written unless one is already.
template <class Fill>
std::string Build(const Words& w, Fill fill) {
  // Build first checks that the document started. It then runs fill, checks the accumulated member
  // failure and finally serialises. Each of these steps logs with the builder's routine name and
  // code 700 + AI_kPayload.
  AI_Payload p;
  if (!p.Started()) {
    Log(w.routine, std::string(w.base) + AI_JsonErrorText(), kBase + AI_kPayload);
    return {};
  }
  // When fill returns false, it has already logged a more precise reason, so Build returns empty
  // without writing a second line.
  if (!fill(p)) return {};
  if (p.Failed()) {
    const std::string error = AI_JsonErrorText();
    Log(w.routine,
        error.empty() ? std::string(w.add) + " (Unknown JSW Error)." : std::string(w.add) + ". JSW: " + error,
        kBase + AI_kPayload);
    return {};
  }
  std::string body;
  // A serialise failure is logged, and whatever Serialize left in body is returned.
  if (!p.Serialize(body)) Log(w.routine, std::string(w.serialize) + AI_JsonErrorText(), kBase + AI_kPayload);
  return body;
}

// A raw JSON member; false with its own wording when the text is not JSON.
bool RawMember(AI_Payload& p, std::string_view routine, std::string_view name, std::string_view json) {
  // An unset raw setting is skipped and counts as success, so optional members such as tools cost
  // nothing when empty.
  if (json.empty()) return true;
  p.Raw(W(name), W(json));
  if (!p.Failed()) return true;
  Log(routine, "Failed set raw '" + std::string(name) + "'. " + AI_JsonErrorText(), kBase + AI_kPayload);
  return false;
}

// The sampling members chat and vision share.
void Sampling(AI_Payload& p, const Settings& s) {
  // Decimal settings were already validated by SetSampling, so an empty text is the only case left
  // out here.
  auto decimal = [&p](std::u16string_view name, const std::string& text) {
    if (!text.empty()) p.Number(name, AI_DecimalValue(text));
  };
  // Only max_tokens is compared with its default; every other sampling member is sent whenever it
  // is set.
  if (s.max_tokens != kDefaultMaxTokens) p.Number(u"max_tokens", s.max_tokens);
  decimal(u"temperature", s.temperature);
  decimal(u"top_p", s.top_p);
  if (s.top_k > 0) p.Number(u"top_k", s.top_k);
  decimal(u"min_p", s.min_p);
  decimal(u"top_a", s.top_a);
  decimal(u"presence_penalty", s.presence);
  decimal(u"frequency_penalty", s.frequency);
}

// Seed, stop and user, which chat and vision also share.
void SeedStopUser(AI_Payload& p, const Settings& s, std::string_view routine) {
  // A seed that is not numeric only warns. The build goes on without a seed, and the warning stays
  // as the status unless a later failure replaces it.
  if (!s.seed.empty()) {
    std::string seed = s.seed;
    if (X_IsNumeric(seed))
      p.Number(u"seed", AI_DecimalValue(seed));
    else
      Log(routine, "Seed value is not numeric. Ignoring.", kBase + AI_kBadArgument);
  }
  if (!s.stop.empty()) {
    // The stored stop text is split by AI_StopPieces, and each piece becomes one string in the
    // "stop" array.
    p.Array(u"stop");
    for (const std::string& piece : AI_StopPieces(s.stop)) p.AppendString(u"stop", W(piece));
  }
  if (!s.user.empty()) p.String(u"user", W(s.user));
}

std::string ChatPayload(const Settings& s, std::u16string_view prompt) {
  const std::string_view kR = kChatWords.routine;
  // The status is cleared first, so the status after the call reflects only this build.
  AI_ResetStatus(t.status, false);
  if (s.model.empty()) {
    Log(kR, "Model not set.", kBase + AI_kNoEndpoint);
    return {};
  }
  return Build(kChatWords, [&](AI_Payload& p) {
    p.String(u"model", W(s.model));
    // A raw messages setting replaces the whole conversation, and the prompt argument is then
    // ignored.
    if (!s.messages.empty()) {
      if (!RawMember(p, kR, "messages", s.messages)) return false;
    } else {
      p.Array(u"messages");
      p.AppendObject(u"messages");
      // The "messages[0]" paths rely on AppendObject having just created element 0 of the empty
      // array.
      p.String(u"messages[0].role", u"user");
      p.String(u"messages[0].content", prompt);
    }
    Sampling(p, s);
    if (!RawMember(p, kR, "logit_bias", s.logit_bias)) return false;
    // Log probabilities are requested only when top_logprobs is 1 or more, and the count goes with
    // them.
    if (s.top_logprobs > 0) {
      p.Boolean(u"logprobs", true);
      p.Number(u"top_logprobs", s.top_logprobs);
    }
    if (!RawMember(p, kR, "tools", s.tools)) return false;
    // "auto" and "none" are matched in any case but sent with the setting's own casing as a plain
    // string; anything else must be raw JSON such as an object naming a function.
    const std::string choice = AI_Lower(s.tool_choice);
    if (choice == "auto" || choice == "none")
      p.String(u"tool_choice", W(s.tool_choice));
    else if (!RawMember(p, kR, "tool_choice", s.tool_choice))
      return false;
    if (!RawMember(p, kR, "response_format", s.response_format)) return false;
    SeedStopUser(p, s, kR);
    return true;
  });
}

std::string VisionPayload(const Settings& s, std::u16string_view prompt, std::string_view base64,
                          std::string_view mime) {
  // The checks run in order and only the first failure is logged. For example, an empty model with
  // empty image data reports only "Model not set."
  const std::string_view kR = kVisionWords.routine;
  AI_ResetStatus(t.status, false);
  if (s.model.empty()) {
    Log(kR, "Model not set.", kBase + AI_kNoEndpoint);
  } else if (s.max_tokens <= 0) {
    Log(kR, "MaxToken invalid.", kBase + AI_kBadArgument);
  } else if (AI_Trim(base64).empty()) {
    Log(kR, "Image Base64 data is empty.", kBase + AI_kBadArgument);
  } else if (AI_Trim(mime).empty()) {
    Log(kR, "Image MIME type is empty.", kBase + AI_kBadArgument);
  }
  // The status was cleared above, so a nonzero code here can only come from the checks just made.
  if (t.status.code != 0) return {};
  return Build(kVisionWords, [&](AI_Payload& p) {
    p.String(u"model", W(s.model));
    // The prompt, MIME type and Base64 image together form the single user message.
    p.UserWithImage(prompt, mime, base64);
    Sampling(p, s);
    SeedStopUser(p, s, kR);
    return true;
  });
}

// Sends one input text. A blank input is refused before any JSON is built.
std::string EmbeddingsPayload(const Settings& s, std::u16string_view input) {
  const std::string_view kR = kEmbeddingsWords.routine;
  AI_ResetStatus(t.status, false);
  if (s.model.empty()) {
    Log(kR, "Model not set.", kBase + AI_kNoEndpoint);
    return {};
  }
  if (TextTrimBlanks(input).empty()) {
    Log(kR, "Input text is empty.", kBase + AI_kBadArgument);
    return {};
  }
  return Build(kEmbeddingsWords, [&](AI_Payload& p) {
    p.String(u"model", W(s.model));
    p.String(u"input", input);
    return true;
  });
}

std::string ImagesPayload(const Settings& s, std::u16string_view prompt) {
  const std::string_view kR = kImagesWords.routine;
  AI_ResetStatus(t.status, false);
  if (s.model.empty()) {
    Log(kR, "Model not set.", kBase + AI_kNoEndpoint);
    return {};
  }
  if (TextTrimBlanks(prompt).empty()) {
    Log(kR, "Prompt is empty.", kBase + AI_kBadArgument);
    return {};
  }
  return Build(kImagesWords, [&](AI_Payload& p) {
    p.String(u"model", W(s.model));
    p.String(u"prompt", prompt);
    // Exactly one image is always requested, so the analyser reads only data[0].
    p.Number(u"n", 1);
    if (!s.image_size.empty() && s.image_size != kDefaultSize) p.String(u"size", W(s.image_size));
    if (!s.image_quality.empty() && s.image_quality != "standard") p.String(u"quality", W(s.image_quality));
    // The format setters only ever store "url" or "b64_json", so after Defaults this member is
    // always present.
    if (!s.image_format.empty()) p.String(u"response_format", W(s.image_format));
    if (!s.user.empty()) p.String(u"user", W(s.user));
    return true;
  });
}

// ---- Operations' steps ------------------------------------------------------------------

// AIO_CallAPI's request: the answer kept as the thread's last raw response,
// the only copy of it; true when it may be decoded.
bool CallApi(std::string_view payload, std::string_view endpoint, std::string_view key_override,
             std::int32_t flags, std::int32_t retries) {
  // The override key wins over the setting. A negative retries argument falls back to the setting,
  // and the checks run in the order key, endpoint, payload, logging the first one missing.
  static constexpr std::string_view kR = "AIO_CallAPI";
  AI_ResetStatus(t.status, false);
  HTP_ClearLastError(0);
  // The last exchange is cleared before any check, so a refused call leaves no stale raw answer
  // from an earlier request.
  t.last = AI_Exchange{};
  std::string key = AI_Trim(key_override);
  if (key.empty()) key = AIO_GetAPIKey();
  const std::string url = AI_Trim(endpoint);
  const std::int32_t limit = retries >= 0 ? retries : AIO_GetRetries();
  if (key.empty()) return Log(kR, "API key not set.", kBase + AI_kNoKey), false;
  if (url.empty()) return Log(kR, "API Endpoint is empty.", kBase + AI_kNoEndpoint), false;
  if (TextTrimBlanks(payload).empty()) return Log(kR, "Payload is empty.", kBase + AI_kBadArgument), false;
  HTP_HeaderArray headers;
  // Four slots hold Authorization, Content-Type, and the optional HTTP-Referer and X-Title
  // headers.
  headers.records.resize(4);
  AIO_BuildHeaders(headers, key);
  // The key is remembered in the thread's status, so the analysers can mask it with AI_HideKey in
  // every content and result.
  t.status.key = key;
  const AI_Outcome out = AI_PostWithRetries(url, payload, AI_RequestFlags(flags), 0, headers, key, limit, 400,
                                            t.last.raw, t.last.charge);
  AI_ReportRetried(kAio, t.status, kBase, kR, out, AI_kJsonContentType, t.last.raw, t.last.text);
  // The return value is true only when the outcome has no error; the status written by
  // AI_ReportRetried says which failure it was.
  return out.error == 0;
}

// Decodes the last request's answer: false with the reason written when the
// decoder failed or a body decoded to nothing.
bool Decode(std::string_view routine, const std::string& raw, std::u16string& decoded, bool detailed) {
  // detailed chooses the chat wording or the shorter wording used by the embeddings and image
  // requests.
  decoded = HTP_DecodeBody(raw, AI_kJsonContentType);
  if (const std::uint32_t error = HTP_GetLastErrorCode(); error != 0) {
    Log(routine,
        detailed ? "Failed to decode API response. HTP Error: " + X_SignBlankText(error)
                 : "Decode Failed. " + HTP_GetLastErrorText(),
        kBase + AI_kEmptyDecode);
    return false;
  }
  // An empty raw body that decodes to nothing is accepted; only a non-empty body that decodes to
  // blanks fails.
  if (TextTrimBlanks(std::u16string_view(decoded)).empty() && !raw.empty()) {
    Log(routine, detailed ? "Decoding API response resulted in empty string." : "Decode empty.",
        kBase + AI_kEmptyDecode);
    return false;
  }
  return true;
}

// An empty payload means the builder has already logged its reason, so nothing is sent. After
// sending, the thread's status code decides whether to go on, not CallApi's return value.
std::u16string ChatOperation(std::string_view routine, const std::string& payload, const Settings& s) {
  if (payload.empty()) return {};
  CallApi(payload, s.chat, {}, 0, -1);
  if (t.status.code != 0) return {};
  std::u16string decoded;
  if (!Decode(routine, t.last.raw, decoded, true)) return {};
  // A clipboard mode of -1 leaves the decision to the copy-to-clipboard setting. Errors of the
  // analyser stay in the status, and content is returned either way.
  AIO_AnalyzeResponse(decoded, -1);
  return t.results.content;
}

// Embeddings and images: the payload sent, the answer decoded and analysed;
// true when the analyser succeeded.
bool ResultOperation(std::string_view routine, const std::string& payload, const std::string& endpoint,
                     std::int32_t (*analyse)(std::u16string_view)) {
  // A payload builder that failed has left its code in the status, so the request is never sent
  // with an empty body.
  if (t.status.code != 0) return false;
  CallApi(payload, endpoint, {}, 0, -1);
  if (t.status.code != 0) return false;
  std::u16string decoded;
  if (!Decode(routine, t.last.raw, decoded, false)) return false;
  return analyse(decoded) == 0;
}

// The frame of the embeddings and images analysers: 0 with the document, or
// the code written.
std::int32_t OpenResult(std::string_view routine, std::u16string_view answer, JsonDoc& doc) {
  // Result fields are cleared and total_tokens set to -1 before any check, so a failure leaves no
  // answer from an earlier call.
  AI_ResetStatus(t.status, false);
  t.results.result.clear();
  t.results.result_utf8.clear();
  t.results.prompt_tokens = t.results.completion_tokens = 0;
  t.results.total_tokens = -1;
  t.last.text.assign(answer);
  const std::u16string_view trimmed = TextTrimBlanks(answer);
  if (trimmed.empty()) {
    Log(routine, "Input JSON string is empty.", kBase + AI_kBadArgument);
  } else if (trimmed.front() != u'{') {
    Log(routine, "Input does not start with '{'.", kBase + AI_kNotJson);
  } else if (doc.Reset(W_JSON_ParseString(answer)); !doc) {
    Log(routine, "Failed to parse JSON. " + AI_JsonErrorText(), kBase + AI_kNotJson);
  } else {
    // Only "error.message" counts as a service error here, unlike the chat analyser, which also
    // tries "error" and "message".
    const std::u16string message = W_JSON_GetStringByPath(doc.Get(), u"error.message");
    if (W_JSON_GetLastError() == 0 && !message.empty())
      Log(routine, "API returned error: " + A(message), kBase + AI_kServiceError);
    AI_ClearJsonError();
  }
  return t.status.code;
}

// Stores a result analysed, or reports a failure not reported yet.
std::int32_t CloseResult(std::string_view routine, bool ok, std::u16string result) {
  // On success, the key is masked before both the UTF-16 result and its UTF-8 copy are stored, and
  // the status is cleared.
  if (ok) {
    result = AI_HideKey(std::move(result), t.status.key);
    t.results.result_utf8 = INT_WstrToUtf8(result);
    t.results.result = std::move(result);
    AI_ResetStatus(t.status, false);
  } else if (t.status.code == 0) {
    Log(routine, "Analysis failed for unknown reason.", kBase + AI_kNoContent);
  }
  return t.status.code;
}

}  // namespace

// ---- Status -------------------------------------------------------------------------

void AIO_LogStatus(std::string_view routine, std::string_view text, std::int32_t code) { Log(routine, text, code); }
std::int32_t AIO_GetStatusCode() { return t.status.code; }
std::u16string AIO_GetStatusText() { return t.status.line; }
std::string AIO_GetLog() { return t.status.log; }
// The log is cleared only for exactly 1; any other value keeps it.
void AIO_ResetStatus(std::uint8_t clear_log) { AI_ResetStatus(t.status, clear_log == 1); }

// JSON documents are not released here: other threads' requests may hold
// theirs, and every routine of this module frees its own.
void AIO_Initialize() {
  HTP_ClearLastError(1);
  AI_ResetStatus(t.status, true);
  g_settings.With([](Settings& s) { s = Defaults(); });
  t.last = AI_Exchange{};
  t.results = Results{};
  // -1 marks the token total as unknown until an answer is analysed.
  t.results.total_tokens = -1;
}
void AIO_ResetDefaults() { AIO_Initialize(); }

// ---- Settings -----------------------------------------------------------------------

void AIO_SetAPIKey(std::string_view key) { SetTrimmed(&Settings::api_key, key); }
std::string AIO_GetAPIKey() { return Get(&Settings::api_key); }
void AIO_SetModel(std::string_view model) {
  // A blank model restores the default model and never leaves the setting empty.
  SetTrimmed(&Settings::model, AI_Trim(model).empty() ? kDefaultModel : model);
}
std::string AIO_GetModel() { return Get(&Settings::model); }
void AIO_SetSiteUrl(std::string_view url) { SetTrimmed(&Settings::site_url, url); }
std::string AIO_GetSiteUrl() { return Get(&Settings::site_url); }
void AIO_SetAppTitle(std::string_view title) { SetTrimmed(&Settings::app_title, title); }
std::string AIO_GetAppTitle() { return Get(&Settings::app_title); }
// base_url is stored and returned, but none of this client's requests reads it.
void AIO_SetBaseUrl(std::string_view url) { SetTrimmed(&Settings::base_url, Url(url, kDefaultBaseUrl)); }
std::string AIO_GetBaseUrl() { return Get(&Settings::base_url); }
void AIO_SetChatEndpoint(std::string_view url) { SetTrimmed(&Settings::chat, Url(url, kDefaultChat)); }
std::string AIO_GetChatEndpoint() { return Get(&Settings::chat); }
void AIO_SetEmbeddingsEndpoint(std::string_view url) {
  SetTrimmed(&Settings::embeddings, Url(url, kDefaultEmbeddings));
}
std::string AIO_GetEmbeddingsEndpoint() { return Get(&Settings::embeddings); }
void AIO_SetImagesEndpoint(std::string_view url) { SetTrimmed(&Settings::images, Url(url, kDefaultImages)); }
std::string AIO_GetImagesEndpoint() { return Get(&Settings::images); }

void AIO_SetMaxTokens(std::int32_t tokens) {
  // Zero or a negative count restores 4096, which the payloads then omit.
  g_settings.With([&](Settings& s) { s.max_tokens = tokens > 0 ? tokens : kDefaultMaxTokens; });
}
std::int32_t AIO_GetMaxTokens() { return Get(&Settings::max_tokens); }
void AIO_SetTopK(std::int32_t k) {
  // A negative k is stored as 0, and 0 keeps top_k out of the payloads.
  g_settings.With([&](Settings& s) { s.top_k = k < 0 ? 0 : k; });
}
std::int32_t AIO_GetTopK() { return Get(&Settings::top_k); }
void AIO_SetTopLogprobs(std::int32_t n) {
  // 0 turns log probabilities off. A negative count is stored as 0.
  g_settings.With([&](Settings& s) { s.top_logprobs = n < 0 ? 0 : n; });
}
std::int32_t AIO_GetTopLogprobs() { return Get(&Settings::top_logprobs); }

void AIO_SetTemperature(std::string_view text) {
  // The temperature range is 0.0 to 2.0 inclusive; "2.0" is kept and "2.01" is dropped with a
  // warning.
  SetSampling(
      &Settings::temperature, "AIO_SetTemperature", text, [](float v) { return v >= 0.0f && v <= 2.0f; },
      "Value out of range (0.0-2.0). Using default.");
}
std::string AIO_GetTemperature() { return Get(&Settings::temperature); }
void AIO_SetTopP(std::string_view text) {
  // top_p accepts 0.0 through 1.0 inclusive.
  SetSampling(
      &Settings::top_p, "AIO_SetTopP", text, [](float v) { return v >= 0.0f && v <= 1.0f; },
      "Value out of range (0.0-1.0). Using default.");
}
std::string AIO_GetTopP() { return Get(&Settings::top_p); }
void AIO_SetMinP(std::string_view text) {
  // min_p excludes 0 itself, so "0" is dropped with the range warning while "0.01" is kept.
  SetSampling(
      &Settings::min_p, "AIO_SetMinP", text, [](float v) { return v > 0.0f && v <= 1.0f; },
      "Value out of range (>0.0-1.0). Using default.");
}
std::string AIO_GetMinP() { return Get(&Settings::min_p); }
void AIO_SetTopA(std::string_view text) {
  // top_a has no upper bound; only values above 0 are kept.
  SetSampling(
      &Settings::top_a, "AIO_SetTopA", text, [](float v) { return v > 0.0f; },
      "Value must be greater than 0.0. Using default.");
}
std::string AIO_GetTopA() { return Get(&Settings::top_a); }
void AIO_SetPresencePenalty(std::string_view text) {
  // Both penalties accept -2.0 through 2.0 inclusive.
  SetSampling(
      &Settings::presence, "AIO_SetPresencePenalty", text, [](float v) { return v >= -2.0f && v <= 2.0f; },
      "Value out of range (-2.0-2.0). Using default.");
}
std::string AIO_GetPresencePenalty() { return Get(&Settings::presence); }
void AIO_SetFrequencyPenalty(std::string_view text) {
  SetSampling(
      &Settings::frequency, "AIO_SetFrequencyPenalty", text, [](float v) { return v >= -2.0f && v <= 2.0f; },
      "Value out of range (-2.0-2.0). Using default.");
}
std::string AIO_GetFrequencyPenalty() { return Get(&Settings::frequency); }

// These raw JSON texts are not validated when set. Text that is not JSON makes every later chat
// payload fail with "Failed set raw".
void AIO_SetLogitBias(std::string_view json) { SetTrimmed(&Settings::logit_bias, json); }
std::string AIO_GetLogitBias() { return Get(&Settings::logit_bias); }
void AIO_SetSeed(std::string_view seed) { SetTrimmed(&Settings::seed, seed); }
std::string AIO_GetSeed() { return Get(&Settings::seed); }
void AIO_SetTools(std::string_view json) { SetTrimmed(&Settings::tools, json); }
std::string AIO_GetTools() { return Get(&Settings::tools); }
void AIO_SetToolChoice(std::string_view choice) { SetTrimmed(&Settings::tool_choice, choice); }
std::string AIO_GetToolChoice() { return Get(&Settings::tool_choice); }
void AIO_SetResponseFormat(std::string_view json) { SetTrimmed(&Settings::response_format, json); }
std::string AIO_GetResponseFormat() { return Get(&Settings::response_format); }
void AIO_SetMessagesJSON(std::string_view json) { SetTrimmed(&Settings::messages, json); }
std::string AIO_GetMessagesJSON() { return Get(&Settings::messages); }
void AIO_SetUser(std::string_view user) { SetTrimmed(&Settings::user, user); }
std::string AIO_GetUser() { return Get(&Settings::user); }
// The list is normalised by AI_JoinStop, and SeedStopUser splits it again into the "stop" array.
void AIO_SetStop(std::string_view list) { SetTrimmed(&Settings::stop, AI_JoinStop(list)); }
std::string AIO_GetStop() { return Get(&Settings::stop); }

void AIO_SetStream(std::int32_t on) {
  g_settings.With([&](Settings& s) { s.stream = on != 0 ? 1 : 0; });
  // The flag is stored, but no payload reads it. Turning it on only logs 712.
  if (on != 0) Log("AIO_SetStream", "Streaming is currently not implemented in this AIO library.", kBase + 12);
}
std::int32_t AIO_GetStream() { return Get(&Settings::stream); }

void AIO_SetRetries(std::int32_t retries) {
  std::int32_t value = retries;
  // -1 asks for the default count of 1 without a warning. Other negative counts also give 1 but
  // log a warning. Counts above AI_kMaxRetries are clamped and logged, and 0 is kept as given.
  if (retries == -1) {
    value = 1;
  } else if (retries > AI_kMaxRetries) {
    value = AI_kMaxRetries;
    Log("AIO_SetRetries", "Retry count > 10 clamped to 10.", kBase + AI_kBadArgument);
  } else if (retries < 0) {
    value = 1;
    Log("AIO_SetRetries", "Invalid retry count. Using default.", kBase + AI_kBadArgument);
  }
  g_settings.With([&](Settings& s) { s.retries = value; });
}
std::int32_t AIO_GetRetries() { return Get(&Settings::retries); }

void AIO_SetCopyToClipboard(std::int32_t on) {
  // Only 1 turns copying on; any other value, including 2, turns it off.
  g_settings.With([&](Settings& s) { s.clipboard = on == 1 ? 1 : 0; });
}
std::int32_t AIO_GetCopyToClipboard() { return Get(&Settings::clipboard); }

void AIO_NormalizeImageSize(std::string_view text, std::string& result) {
  // Any size it cannot read leaves the default. Input is trimmed and lower-cased, so " 1792X1024 "
  // is accepted exactly.
  result = kDefaultSize;
  std::string value = AI_Lower(AI_Trim(text));
  if (value.empty()) return;
  if (value == "1024x1024" || value == "1792x1024" || value == "1024x1792") {
    result = value;
    return;
  }
  long double n = 0;
  std::string whole = value;
  // A bare number is read whole, and otherwise the part before the first "x" is read. For example,
  // "2000x500" reads 2000, while "wide" has no "x" and keeps the default.
  if (X_IsNumeric(whole)) {
    n = X_TextToNumber(whole);
  } else if (const std::size_t x = value.find('x'); x != std::string::npos) {
    n = X_TextToNumber(value.substr(0, x));
  } else {
    return;
  }
  // Zero or a negative width keeps the default, so "0x0" gives "1024x1024".
  if (!(n > 0)) return;
  const std::int64_t size = X_RoundToInt64(n);
  // The rounded width picks the nearest supported shape. For example, 512 gives "1024x1024", 1200
  // gives "1024x1792", and 1500 gives "1792x1024".
  result = size <= 1024 ? "1024x1024" : size <= 1407 ? "1024x1792" : "1792x1024";
}

void AIO_SetImageSize(std::string_view size) {
  std::string value;
  AIO_NormalizeImageSize(size, value);
  g_settings.With([&](Settings& s) { s.image_size = std::move(value); });
}
std::string AIO_GetImageSize() { return Get(&Settings::image_size); }
void AIO_SetImageQuality(std::string_view quality) {
  // Anything other than "hd" in any case stores "standard", which the payload then omits.
  const std::string value = AI_Lower(AI_Trim(quality)) == "hd" ? "hd" : "standard";
  g_settings.With([&](Settings& s) { s.image_quality = value; });
}
std::string AIO_GetImageQuality() { return Get(&Settings::image_quality); }
void AIO_SetImageResponseFormat(std::string_view format) {
  // Any text other than "b64_json" stores "url", so the setting is never empty.
  const std::string value = AI_Lower(AI_Trim(format)) == "b64_json" ? "b64_json" : "url";
  g_settings.With([&](Settings& s) { s.image_format = value; });
}
std::string AIO_GetImageResponseFormat() { return Get(&Settings::image_format); }

// ---- Requests -----------------------------------------------------------------------

std::string AIO_CreateJSONPayload(std::u16string_view prompt) { return ChatPayload(g_settings.Copy(), prompt); }
std::string AIO_CreateVisionJSONPayload(std::u16string_view prompt, std::string_view base64,
                                        std::string_view mime_type) {
  return VisionPayload(g_settings.Copy(), prompt, base64, mime_type);
}
std::string AIO_CreateEmbeddingsJSONPayload(std::u16string_view input) {
  return EmbeddingsPayload(g_settings.Copy(), input);
}
std::string AIO_CreateImagesJSONPayload(std::u16string_view prompt) { return ImagesPayload(g_settings.Copy(), prompt); }

void AIO_BuildHeaders(HTP_HeaderArray& headers, std::string_view key) {
  // Fewer than two records leave the array untouched. Otherwise every record is cleared first, so
  // slots left over from earlier use end up empty.
  if (headers.records.size() < 2) return;
  for (HTP_Header& h : headers.records) h = HTP_Header{};
  const auto [site, title] =
      g_settings.With([](Settings& s) { return std::pair<std::string, std::string>(s.site_url, s.app_title); });
  std::size_t at = 0;
  headers.records[at++] = {u"Authorization", u"Bearer " + W(key)};
  headers.records[at++] = {u"Content-Type", u"application/json"};
  // The referer and title are added only when set and when room remains, in that order.
  if (!site.empty() && at < headers.records.size()) headers.records[at++] = {u"HTTP-Referer", W(site)};
  if (!title.empty() && at < headers.records.size()) headers.records[at++] = {u"X-Title", W(title)};
}

void AIO_CallAPI(std::string_view payload, std::string_view endpoint, std::string_view key_override,
                 std::int32_t flags, std::int32_t retries, std::string& raw) {
  // raw is cleared first, so a caller always ends with either this request's answer or nothing.
  raw.clear();
  // The caller's own copy; after a failed request it stays empty.
  if (CallApi(payload, endpoint, key_override, flags, retries)) raw = t.last.raw;
}

// ---- Analysers ------------------------------------------------------------------------

std::int32_t AIO_AnalyzeResponse(std::u16string_view answer, std::int32_t clipboard_mode) {
  static constexpr std::string_view kR = "AIO_AnalyzeResponse";
  // All results are replaced before any check, so even an early failure leaves no answer from an
  // earlier call.
  AI_ResetStatus(t.status, false);
  Results r;
  r.total_tokens = -1;
  t.results = r;
  t.last.text.assign(answer);
  const std::u16string_view trimmed = TextTrimBlanks(answer);
  if (trimmed.empty()) {
    Log(kR, "Input JSON string is empty.", kBase + AI_kBadArgument);
    return t.status.code;
  }
  if (trimmed.front() != u'{') {
    Log(kR, "Input does not start with '{'.", kBase + AI_kNotJson);
    return t.status.code;
  }
  // A mode of 0 never copies, 1 always copies, and any other value follows the copy-to-clipboard
  // setting.
  const bool copy = clipboard_mode == 0 ? false : clipboard_mode == 1 ? true : AIO_GetCopyToClipboard() == 1;
  JsonDoc doc(W_JSON_ParseString(answer));
  if (!doc) {
    Log(kR, "Failed to parse JSON. " + AI_JsonErrorText(), kBase + AI_kNotJson);
    return t.status.code;
  }
  const std::int32_t h = doc.Get();
  bool success = false;
  std::u16string error;
  // The first non-empty string among these three paths is the service's error. A path holding an
  // object yields nothing and the next path is tried.
  for (std::u16string_view path : {u"error.message", u"error", u"message"}) {
    error = W_JSON_GetStringByPath(h, path);
    const bool found = W_JSON_GetLastError() == 0 && !error.empty();
    AI_ClearJsonError();
    if (found) break;
    error.clear();
  }
  if (!error.empty()) {
    Log(kR, "API returned error: " + A(error), kBase + AI_kServiceError);
    // For example, the error "Invalid model" becomes the content "Error:Invalid model" with its
    // quotes, with any echoed key masked.
    r.content = AI_HideKey(std::u16string(kErrorMarker) + error + u"\"", t.status.key);
  } else if (const std::int32_t choices = W_JSON_GetArraySizeByPath(h, u"choices"); choices <= 0) {
    const std::int32_t why = W_JSON_GetLastError();
    Log(kR,
        why == 0 || why == kJsonErrNotFound ? "No 'choices' array found or empty."
                                            : "Failed to get 'choices' array length. " + AI_JsonErrorText(),
        kBase + AI_kNoContent);
    AI_ClearJsonError();
  } else {
    constexpr std::u16string_view kCalls = u"choices[0].message.tool_calls";
    constexpr std::u16string_view kContent = u"choices[0].message.content";
    const std::int32_t calls = W_JSON_FindNodeByPath(h, kCalls);
    AI_ClearJsonError();
    // A tool-call array takes priority over the message text, and the content becomes a fixed
    // placeholder.
    if (calls != 0 && W_JSON_Node_GetType(calls) == kJsonArray) {
      r.tool_calls = AI_HideKey(A(W_JSON_Node_ToString(calls, 0, 0)), t.status.key);
      r.content = u"[Tool Call Requested]";
      success = true;
    } else if (const std::int32_t type = W_JSON_GetTypeByPath(h, kContent); type == 0 || type == kJsonNull) {
      AI_ClearJsonError();  // no content: a success with nothing to say
      success = true;
    } else {
      r.content = AI_HideKey(W_JSON_GetStringByPath(h, kContent), t.status.key);
      success = W_JSON_GetLastError() == 0;
      if (!success) {
        r.content.clear();
        Log(kR, "Failed extract content. " + AI_JsonErrorText(), kBase + AI_kNoContent);
        AI_ClearJsonError();
      }
    }
    // Words are counted only for plain text content, never for tool calls or empty content.
    if (success && r.tool_calls.empty() && !r.content.empty()) r.word_count = AI_CountWords(A(r.content));
    r.finish_reason = A(W_JSON_GetStringByPath(h, u"choices[0].finish_reason"));
    if (W_JSON_GetLastError() != 0) {
      // A missing or unreadable finish reason is stored as "unknown", never as an empty string.
      r.finish_reason = "unknown";
      AI_ClearJsonError();
    }
    // An answer without usage counts nothing; a usage that cannot be read
    // leaves the total unknown.
    const bool usage = W_JSON_FindNodeByPath(h, u"usage") != 0;
    AI_ClearJsonError();
    r.prompt_tokens = NumberOr(h, u"usage.prompt_tokens", 0);
    r.completion_tokens = NumberOr(h, u"usage.completion_tokens", 0);
    r.total_tokens = NumberOr(h, u"usage.total_tokens", usage ? -1 : 0);
    if (!success) {
      if (t.status.code == 0) Log(kR, "Analysis failed: Could not extract content or tool calls.", kBase + 7);
      // An error text already in the content is kept; otherwise the content becomes the generic
      // failure marker.
      if (!r.content.starts_with(kErrorMarker)) r.content = std::u16string(kErrorMarker) + u"Analysis failed.\"";
    }
  }
  // The document is released before the results are stored and before the clipboard is used.
  doc.Reset();
  r.has_tool_calls = r.tool_calls.empty() ? 0 : 1;
  r.result = r.content;
  r.result_utf8 = INT_WstrToUtf8(r.content);
  t.results = std::move(r);
  const std::int32_t code = t.status.code;
  // Only real content under status 0 is copied. A failed copy is logged as the soft warning only
  // when the status was 0.
  if (copy && (code == 0 || code == kBase + AI_kServiceError) && !t.results.content.empty() &&
      !t.results.content.starts_with(kErrorMarker) && !AI_CopyToClipboard(t.results.content) && code == 0)
    Log(kR, "Content too large for clipboard.", kSoft);
  // A successful analysis returns 0. Any warning logged along the way, including the clipboard
  // warning, remains only in the log.
  if (success && t.status.code != 0 && t.status.code != kBase + AI_kServiceError) AI_ResetStatus(t.status, false);
  return t.status.code;
}

// The result is the JSON text of the first embedding array, such as "[0.12,-0.4]". Its token
// counts are read even when extraction failed.
std::int32_t AIO_AnalyzeEmbeddingsResponse(std::u16string_view answer) {
  static constexpr std::string_view kR = "AIO_AnalyzeEmbeddingsResponse";
  JsonDoc doc;
  if (OpenResult(kR, answer, doc) != 0) return CloseResult(kR, false, {});
  const std::int32_t h = doc.Get();
  std::u16string result;
  bool ok = false;
  // Only data[0] is read, because the payload always carries a single input.
  const std::int32_t node = W_JSON_FindNodeByPath(h, u"data[0].embedding");
  AI_ClearJsonError();
  if (node != 0 && W_JSON_Node_GetType(node) == kJsonArray) {
    result = W_JSON_Node_ToString(node, 0, 0);
    ok = W_JSON_GetLastError() == 0;
    if (!ok) Log(kR, "Failed to stringify embedding array. " + AI_JsonErrorText(), kBase + AI_kNoContent);
  } else {
    Log(kR, "Embedding array 'data[0].embedding' not found or not an array.", kBase + AI_kNoContent);
  }
  AI_ClearJsonError();
  t.results.prompt_tokens = NumberOr(h, u"usage.prompt_tokens", 0);
  // A missing total leaves -1 (unknown), while a missing prompt count gives 0.
  t.results.total_tokens = NumberOr(h, u"usage.total_tokens", -1);
  return CloseResult(kR, ok, ok ? std::move(result) : std::u16string());
}

std::int32_t AIO_AnalyzeImagesResponse(std::u16string_view answer) {
  static constexpr std::string_view kR = "AIO_AnalyzeImagesResponse";
  // image_is_url is reset before any check, so a failed analysis never claims that a URL was
  // returned.
  t.image_is_url = false;
  JsonDoc doc;
  if (OpenResult(kR, answer, doc) != 0) return CloseResult(kR, false, {});
  std::u16string result;
  // The URL is tried first and then the Base64 data. The flag ends true only when a URL was found,
  // because after a miss on both it reflects the last path tried.
  for (std::u16string_view path : {u"data[0].url", u"data[0].b64_json"}) {
    result = W_JSON_GetStringByPath(doc.Get(), path);
    const bool found = W_JSON_GetLastError() == 0 && !result.empty();
    AI_ClearJsonError();
    t.image_is_url = path == u"data[0].url";
    if (found) break;
    result.clear();
  }
  if (result.empty()) Log(kR, "Could not find 'url' or 'b64_json' in 'data[0]'.", kBase + AI_kNoContent);
  const bool ok = !result.empty();
  return CloseResult(kR, ok, std::move(result));
}

// ---- Operations -------------------------------------------------------------------------

std::u16string AIO_ChatCompletion(std::u16string_view prompt) {
  static constexpr std::string_view kR = "AIO_ChatCompletion";
  AI_ResetStatus(t.status, false);
  const Settings s = g_settings.Copy();
  // The endpoint is checked before the payload is built, so a missing endpoint reports that rather
  // than any payload problem.
  if (s.chat.empty()) return Log(kR, "Chat Endpoint not set.", kBase + AI_kNoEndpoint), u"";
  return ChatOperation(kR, ChatPayload(s, prompt), s);
}

std::u16string AIO_VisionCompletion(std::u16string_view prompt, std::string_view base64, std::string_view mime_type) {
  static constexpr std::string_view kR = "AIO_VisionCompletion";
  AI_ResetStatus(t.status, false);
  const Settings s = g_settings.Copy();
  // Vision shares the chat endpoint and the same analyser; it differs only in its payload.
  if (s.chat.empty()) return Log(kR, "Chat Endpoint not set.", kBase + AI_kNoEndpoint), u"";
  return ChatOperation(kR, VisionPayload(s, prompt, base64, mime_type), s);
}

std::u16string AIO_GenerateEmbeddings(std::u16string_view input) {
  static constexpr std::string_view kR = "AIO_GenerateEmbeddings";
  AI_ResetStatus(t.status, false);
  const Settings s = g_settings.Copy();
  if (s.embeddings.empty()) return Log(kR, "Embeddings Endpoint not set.", kBase + AI_kNoEndpoint), u"";
  const std::string payload = EmbeddingsPayload(s, input);
  // The returned result has the key masked; on failure the reason stays in the thread's status.
  return ResultOperation(kR, payload, s.embeddings, &AIO_AnalyzeEmbeddingsResponse) ? t.results.result : u"";
}

std::u16string AIO_GenerateImageURL(std::u16string_view prompt) {
  static constexpr std::string_view kR = "AIO_GenerateImageURL";
  AI_ResetStatus(t.status, false);
  Settings s = g_settings.Copy();
  if (s.images.empty()) return Log(kR, "Images Endpoint not set.", kBase + AI_kNoEndpoint), u"";
  // The format goes into this call's payload; the setting keeps it too, but
  // another thread's image request reads its own copy.
  AIO_SetImageResponseFormat("url");
  // The snapshot gets the format as well, because it was copied before the setter ran.
  s.image_format = "url";
  const std::string payload = ImagesPayload(s, prompt);
  return ResultOperation(kR, payload, s.images, &AIO_AnalyzeImagesResponse) ? t.results.result : u"";
}

std::string AIO_GenerateImageToFile(std::u16string_view prompt, std::string_view path) {
  static constexpr std::string_view kR = "AIO_GenerateImageToFile";
  AI_ResetStatus(t.status, false);
  Settings s = g_settings.Copy();
  if (s.images.empty()) return Log(kR, "Images Endpoint not set.", kBase + AI_kNoEndpoint), "";
  const std::string target = AI_Trim(path);
  if (target.empty()) return Log(kR, "File path empty.", kBase + AI_kBadArgument), "";
  // After the call, the shared setting stays "b64_json" for later image requests on every thread.
  AIO_SetImageResponseFormat("b64_json");
  s.image_format = "b64_json";
  const std::string payload = ImagesPayload(s, prompt);
  if (!ResultOperation(kR, payload, s.images, &AIO_AnalyzeImagesResponse)) return {};
  // An answer with a URL in place of the bytes has nothing to write.
  if (t.results.result.empty() || t.image_is_url)
    return Log(kR, "Analysis successful but no Base64 content.", kSoft), "";
  // The HTP error is cleared first, so an empty decode can be told apart from a failed one.
  HTP_ClearLastError(0);
  const std::string bytes = HTP_Decode_Base64(A(t.results.result));
  if (bytes.empty()) {
    if (HTP_GetLastErrorCode() == 0)
      Log(kR, "Base64 Decode empty.", kBase + 10);
    else
      Log(kR, "Base64 Decode Failed. HTP Err: " + HTP_GetLastErrorText(), kBase + 10);
    return {};
  }
  // A failed write returns empty and logs code 709 with the target path.
  if (AI_ReplaceFile(target, bytes) != 0)
    return Log(kR, "Failed write image file '" + target + "' using F_BJ.", kBase + 9), "";
  // On success, the path is returned trimmed, exactly as it was written.
  return target;
}

// ---- Results ------------------------------------------------------------------------

std::u16string AIO_GetLastResponse() { return t.last.text; }
// The raw answer of the thread's last request is held only here, and it is cleared when the next
// request starts.
std::string AIO_GetLastRawResponse() { return t.last.raw; }
std::u16string AIO_GetLastContent() { return t.results.content; }
std::string AIO_GetLastToolCalls() { return t.results.tool_calls; }
std::int32_t AIO_GetLastWordCount() { return t.results.word_count; }
std::string AIO_GetLastFinishReason() { return t.results.finish_reason; }
std::int32_t AIO_GetLastPromptTokens() { return t.results.prompt_tokens; }
std::int32_t AIO_GetLastCompletionTokens() { return t.results.completion_tokens; }
// -1 means the last answer had usage data but no readable total.
std::int32_t AIO_GetLastTotalTokens() { return t.results.total_tokens; }
std::int32_t AIO_GetLastHasToolCalls() { return t.results.has_tool_calls; }
std::u16string AIO_GetLastResult() { return t.results.result; }
// The UTF-8 copy is made at the same moment as the result, so the two always match.
std::string AIO_GetLastResultUtf8() { return t.results.result_utf8; }
