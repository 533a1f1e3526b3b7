// The Hugging Face inference client.
#include "ai/aih.h"

#include "ai/ai_module_internal.h"
#include "foundation/file_helpers.h"
#include "foundation/http_state.h"
#include "foundation/number_text.h"
#include "foundation/text_ascii.h"
#include "foundation/text_helpers.h"
#include "json/json.h"
#include "platform/codepage.h"
#include "web/http/http_decode.h"
#include "web/http/http_mime.h"

namespace {

// The module tag passed to the shared status writer and retry reporting for every log line this
// file writes.
constexpr AI_Module kAih{"AIH", 100};
// Added to the shared AI_k codes, so every status this client reports falls in its own range.
constexpr std::int32_t kBase = 600;
// The number of attempts passed to AI_PostWithRetries for each request.
constexpr std::int32_t kRetries = 3;
// The largest image file sent: it goes out whole as the request body, and
// again on each retry.
constexpr std::int64_t kMaxImageBytes = std::int64_t{64} << 20;

// AIH_Initialize uses these defaults, and the setters fall back to them when given blank text.
constexpr std::string_view kDefaultModel = "gpt2";
constexpr std::string_view kDefaultBase = "https://api-inference.huggingface.co/models/";
constexpr std::string_view kDefaultLabels = "positive,negative,neutral";
constexpr std::string_view kJsonType = "application/json";

// Process-wide and read under the lock through Copy(), so each request works from one snapshot.
// Sampling values are kept as text, so "" means the parameter is left out of the payload.
struct Settings {
  std::string api_key, model, base;
  std::int32_t task_type = 0, max_new_tokens = 0, min_length = 0;
  std::string temperature, top_p, top_k, repetition_penalty;
  std::int32_t do_sample = 0;
  std::string labels;
  std::int32_t clipboard = 0;
};

AI_Guarded<Settings> g_settings;

// Each analysis resets all of these. AIH_Initialize keeps only score.
struct Results {
  std::u16string content, result_json, answer, embeddings;
  std::int32_t word_count = 0;
  std::u16string finish_reason;
  std::int32_t total_tokens = 0;
  float score = 0;
};

// Per thread: the status, the last request/answer exchange and the parsed results, so concurrent
// callers don't see each other's answers.
struct ThreadState {
  AI_Status status;
  AI_Exchange last;
  Results results;
};
thread_local ThreadState t;

void Log(std::string_view routine, std::string_view text, std::int32_t code) {
  AI_LogStatus(kAih, t.status, routine, text, code);
}

std::u16string W(std::string_view ansi) { return PLT_AnsiToUtf16(ansi); }
std::string A(std::u16string_view text) { return PLT_Utf16ToAnsi(text); }

// The sampling setters' rule: "" silently; a text that is not a number, or
// a value the test refuses, "" with the setter's warning; else the text as
// the number check left it.
template <class Test>
std::string Sampling(std::string_view routine, std::string_view text, Test in_range, std::string_view out_of_range) {
  // "" returns "" with no log line. "abc" logs the not-numeric warning, and "150" for temperature
  // logs the out-of-range text. Both return "", so the parameter is then left out. Accepted text
  // is returned as AI_ReadDecimal left it.
  std::string value(text);
  float number = 0;
  switch (AI_ReadDecimal(value, false, number)) {
    case AI_Decimal::Empty:
      return {};
    case AI_Decimal::Ok:
      if (in_range(number)) return value;
      Log(routine, out_of_range, kBase + AI_kBadArgument);
      return {};
    default:
      Log(routine, "Value is not numeric. Using default.", kBase + AI_kBadArgument);
      return {};
  }
}

// A compact text of the node at the path, or "" when there is none.
std::u16string NodeText(std::int32_t handle, std::u16string_view path) {
  // A node handle of 0 means the path was not found.
  const std::int32_t node = W_JSON_FindNodeByPath(handle, path);
  if (node == 0) return {};
  return W_JSON_Node_ToString(node, 0, 0);
}

// A string member that is present and not empty, else "" (a missing member
// and a JSON error count as not found and are cleared).
std::u16string Found(std::int32_t handle, std::u16string_view path) {
  // A failed lookup can leave a JSON error. Clearing it here keeps one missing member from failing
  // the next lookup or the caller's checks.
  std::u16string value = W_JSON_GetStringByPath(handle, path);
  if (W_JSON_GetLastError() != 0) {
    value.clear();
    AI_ClearJsonError();
  }
  return value;
}

// The analysis of a parsed answer by the task type; false with the reason
// written (or left for the caller's generic line) when it is not there.
bool ReadByTask(std::int32_t type, std::int32_t handle, Results& r) {
  // Uses the caller's routine name, so these lines read as coming from AnalyzeInferenceResponse.
  static constexpr std::string_view kR = "AnalyzeInferenceResponse";
  // Logs the reason and returns false, so each case's "found || missing(...)" yields false after
  // logging.
  auto missing = [](std::string_view text) {
    Log(kR, text, kBase + AI_kNoContent);
    return false;
  };
  switch (type) {
    case 1:
      // The parsed string is the content: unescaping it again would turn a
      // written-out backslash and "n" into a line break.
      r.content = Found(handle, u"[0].generated_text");
      return !r.content.empty() || missing("Could not find 'generated_text' in response.");
    case 2:
      // A missing "[0]" is cleared and reported here, before NodeText and Found read it.
      if (W_JSON_FindNodeByPath(handle, u"[0]") == 0) {
        AI_ClearJsonError();
        return missing("Could not find classification result array '[0]'.");
      }
      r.result_json = NodeText(handle, u"[0]");
      // A nested list of label/score objects puts the best label at [0][0], and a flat list puts
      // it at [0]. Both shapes are tried in that order.
      r.content = Found(handle, u"[0][0].label");
      if (r.content.empty()) r.content = Found(handle, u"[0].label");
      return !r.content.empty() || missing("Could not find primary 'label' in classification result.");
    case 3:
      // The whole answer is kept as the result JSON, and the content is the "sequence" text.
      r.result_json = NodeText(handle, u"");
      r.content = Found(handle, u"sequence");
      return !r.content.empty() || missing("Could not find 'sequence' in zero-shot response.");
    case 4:
      // The answer is stored in both fields: content feeds the common result and answer feeds
      // AIH_GetLastAnswer.
      r.content = r.answer = Found(handle, u"answer");
      return !r.content.empty() || missing("Could not find 'answer' in QA response.");
    case 5:
      r.content = Found(handle, u"[0].summary_text");
      return !r.content.empty() || missing("Could not find 'summary_text' in response.");
    case 6: {
      if (W_JSON_GetTypeByPath(handle, u"") != kJsonArray) {
        AI_ClearJsonError();
        return missing("Could not find valid embeddings array in response.");
      }
      // One input gives a flat vector, several a vector per input: the
      // first inner vector when there is one, else the whole vector (its
      // first element alone would be a single number).
      const bool nested = W_JSON_GetTypeByPath(handle, u"[0]") == kJsonArray;
      AI_ClearJsonError();
      r.embeddings = NodeText(handle, nested ? u"[0]" : u"");
      r.content = u"[Embeddings Data]";
      return true;
    }
    case 7:
    case 8:
      // Image tasks keep the whole answer as JSON and put a fixed marker in content, so they count
      // as successful whenever the answer parsed.
      r.result_json = NodeText(handle, u"");
      r.content = u"[Image Task Result JSON]";
      return true;
    default:
      Log(kR, "Unknown AIH_TaskType specified for analysis: " + X_SignBlankText(type), kBase + AI_kBadArgument);
      return false;
  }
}

// Decodes the last request's answer and analyses it: the content, or "".
std::u16string DecodeAndAnalyse(std::string_view routine, const std::string& raw, std::int32_t clipboard_mode) {
  // Any HTP error code set by the decode ends the call before analysis.
  const std::u16string decoded = HTP_DecodeBody(raw, AI_kJsonContentType);
  if (const std::uint32_t error = HTP_GetLastErrorCode(); error != 0) {
    Log(routine, "Failed to decode API response. HTP Error: " + X_SignBlankText(error), kBase + AI_kEmptyDecode);
    return {};
  }
  // Blank text from a non-empty body is an error. An empty body passes through, and the analysis
  // then logs it as empty input.
  if (TextTrimBlanks(std::u16string_view(decoded)).empty() && !raw.empty()) {
    Log(routine, "Decoding API response resulted in empty string.", kBase + AI_kEmptyDecode);
    return {};
  }
  AnalyzeInferenceResponse(decoded, clipboard_mode);
  // The content is returned only when the analysis left the status at 0. Any logged failure or
  // remaining warning gives "".
  return t.status.code == 0 ? t.results.content : std::u16string();
}

// The checks both operations start with; 0 or the code written.
std::int32_t CheckSettings(std::string_view routine, const Settings& s) {
  // Logs only the first missing setting, in the order key, base, model. It returns the whole
  // status code, so callers reset the status first.
  if (s.api_key.empty()) {
    Log(routine, "API key not set.", kBase + AI_kNoKey);
  } else if (s.base.empty()) {
    Log(routine, "BaseEndPoint not set.", kBase + AI_kNoEndpoint);
  } else if (s.model.empty()) {
    Log(routine, "Model not set.", kBase + AI_kNoEndpoint);
  }
  return t.status.code;
}

}  // namespace

// ---- Status -------------------------------------------------------------------------

void AIH_LogStatus(std::string_view routine, std::string_view text, std::int32_t code) { Log(routine, text, code); }
std::int32_t AIH_GetStatusCode() { return t.status.code; }
std::u16string AIH_GetStatusText() { return t.status.line; }
std::string AIH_GetLog() { return t.status.log; }
void AIH_ResetStatus(std::uint8_t clear_log) { AI_ResetStatus(t.status, clear_log == 1); }

void AIH_Initialize() {
  HTP_ClearLastError(1);
  AI_ResetStatus(t.status, true);
  g_settings.With([](Settings& s) {
    s = Settings{};
    s.model = kDefaultModel;
    s.base = kDefaultBase;
    s.task_type = 1;
    s.max_new_tokens = 50;
    s.do_sample = 1;
    s.labels = kDefaultLabels;
  });
  // Every other result, the last exchange and the status go back to their empty state.
  const float score = t.results.score;  // the one result an initialisation keeps
  t.last = AI_Exchange{};
  t.results = Results{};
  t.results.score = score;
}

// ---- Settings -----------------------------------------------------------------------

void AIH_SetAPIKey(std::string_view key) {
  // A blank key is stored as blank, with no default. CheckSettings and CallInference refuse to
  // send without one.
  g_settings.With([&](Settings& s) { s.api_key = AI_Trim(key); });
}
std::string AIH_GetAPIKey() {
  return g_settings.With([](Settings& s) { return s.api_key; });
}

void AIH_SetModel(std::string_view model) {
  std::string value = AI_Trim(model);
  if (value.empty()) value = kDefaultModel;
  g_settings.With([&](Settings& s) { s.model = std::move(value); });
}
std::string AIH_GetModel() {
  return g_settings.With([](Settings& s) { return s.model; });
}

void AIH_SetBaseEndpoint(std::string_view url) {
  std::string value = AI_Trim(url);
  if (value.empty()) value = kDefaultBase;
  // A trailing slash is ensured because the request URL is the base followed directly by the model
  // name.
  if (value.back() != '/') value += '/';
  g_settings.With([&](Settings& s) { s.base = std::move(value); });
}
std::string AIH_GetBaseEndpoint() {
  return g_settings.With([](Settings& s) { return s.base; });
}

void AIH_SetTaskType(std::int32_t type) {
  // Values outside 1–8 become 1, so 9 or 0 selects type 1.
  g_settings.With([&](Settings& s) { s.task_type = type >= 1 && type <= 8 ? type : 1; });
}
std::int32_t AIH_GetTaskType() {
  return g_settings.With([](Settings& s) { return s.task_type; });
}

void AIH_SetMaxNewTokens(std::int32_t tokens) {
  // Values outside 1–4096 become 50, the same value AIH_Initialize sets.
  g_settings.With([&](Settings& s) { s.max_new_tokens = tokens >= 1 && tokens <= 4096 ? tokens : 50; });
}
std::int32_t AIH_GetMaxNewTokens() {
  return g_settings.With([](Settings& s) { return s.max_new_tokens; });
}

void AIH_SetMinLength(std::int32_t length) {
  // Values outside 0–1024 become 0.
  g_settings.With([&](Settings& s) { s.min_length = length >= 0 && length <= 1024 ? length : 0; });
}
std::int32_t AIH_GetMinLength() {
  return g_settings.With([](Settings& s) { return s.min_length; });
}

void AIH_SetDoSample(std::int32_t on) {
  g_settings.With([&](Settings& s) { s.do_sample = on != 0 ? 1 : 0; });
}
std::int32_t AIH_GetDoSample() {
  return g_settings.With([](Settings& s) { return s.do_sample; });
}

void AIH_SetCandidateLabels(std::string_view labels) {
  std::string value = AI_Trim(labels);
  if (value.empty()) value = kDefaultLabels;
  g_settings.With([&](Settings& s) { s.labels = std::move(value); });
}
std::string AIH_GetCandidateLabels() {
  return g_settings.With([](Settings& s) { return s.labels; });
}

void AIH_SetCopyToClipboard(std::int32_t on) {
  // 0 and -1 turn copying off, and any other value turns it on.
  g_settings.With([&](Settings& s) { s.clipboard = on == 0 || on == -1 ? 0 : 1; });
}
std::int32_t AIH_GetCopyToClipboard() {
  return g_settings.With([](Settings& s) { return s.clipboard; });
}

void AIH_SetTemperature(std::string_view text) {
  std::string value = Sampling(
      "AIH_SetTemperature", text, [](float v) { return v >= 0.0f && v <= 100.0f; },
      "Value out of range (0.0-100.0). Using default.");
  g_settings.With([&](Settings& s) { s.temperature = std::move(value); });
}
std::string AIH_GetTemperature() {
  return g_settings.With([](Settings& s) { return s.temperature; });
}

void AIH_SetTopP(std::string_view text) {
  std::string value = Sampling(
      "AIH_SetTopP", text, [](float v) { return v >= 0.0f && v <= 1.0f; },
      "Value out of range (0.0-1.0). Using default.");
  g_settings.With([&](Settings& s) { s.top_p = std::move(value); });
}
std::string AIH_GetTopP() {
  return g_settings.With([](Settings& s) { return s.top_p; });
}

void AIH_SetTopK(std::string_view text) {
  std::string value = Sampling(
      "AIH_SetTopK", text, [](float v) { return X_RoundToInt64(v) >= 0; },
      "Value must be non-negative. Using default.");
  g_settings.With([&](Settings& s) { s.top_k = std::move(value); });
}
std::string AIH_GetTopK() {
  return g_settings.With([](Settings& s) { return s.top_k; });
}

void AIH_SetRepetitionPenalty(std::string_view text) {
  std::string value = Sampling(
      "AIH_SetRepetitionPenalty", text, [](float v) { return v > 0.0f; },
      "Value must be greater than 0.0. Using default.");
  g_settings.With([&](Settings& s) { s.repetition_penalty = std::move(value); });
}
std::string AIH_GetRepetitionPenalty() {
  return g_settings.With([](Settings& s) { return s.repetition_penalty; });
}

// ---- Requests -----------------------------------------------------------------------

std::string AIH_CreateInferenceJSONPayload(std::u16string_view input) {
  static constexpr std::string_view kR = "AIH_CreateInferenceJSONPayload";
  // The status code is reset but the log is kept.
  AI_ResetStatus(t.status, false);
  const Settings s = g_settings.Copy();
  if (s.model.empty()) {
    Log(kR, "AIH_Model is not set.", kBase + AI_kNoEndpoint);
    return {};
  }
  // Image tasks are rejected before the range check with their own code (kBase + 12), which
  // AIH_InferenceImage also uses.
  if (s.task_type == 7 || s.task_type == 8) {
    Log(kR, "Image tasks require binary upload, not supported by this JSON payload function.", kBase + 12);
    return {};
  }
  if (s.task_type < 1 || s.task_type > 8) {
    Log(kR, "Invalid AIH_TaskType specified: " + X_SignBlankText(s.task_type), kBase + AI_kBadArgument);
    return {};
  }
  std::u16string question, context;
  // "What?|Some text|more" gives the question "What?" and the context "Some text"; anything after
  // a second bar is ignored. Without a bar, or with an empty context, the call fails. An empty
  // question is not checked.
  if (s.task_type == 4) {
    const std::size_t bar = input.find(u'|');
    question = input.substr(0, bar);
    if (bar != std::u16string_view::npos) {
      const std::u16string_view rest = input.substr(bar + 1);
      context = rest.substr(0, rest.find(u'|'));
    }
    if (context.empty()) {
      Log(kR, "QA task requires 'question|context' format.", kBase + AI_kBadArgument);
      return {};
    }
  }
  AI_Payload p;
  if (!p.Started()) {
    Log(kR, "Failed create base JSON. " + AI_JsonErrorText(), kBase + AI_kPayload);
    return {};
  }
  // Only the sampling values that were set are written. Their stored text is turned back into a
  // number for the payload.
  auto sampling = [&p](std::u16string_view path, const std::string& text) {
    if (!text.empty()) p.Number(path, AI_DecimalValue(text));
  };
  switch (s.task_type) {
    case 1:
      p.String(u"inputs", input);
      p.Object(u"parameters");
      p.Number(u"parameters.max_new_tokens", s.max_new_tokens);
      p.Number(u"parameters.min_length", s.min_length);
      sampling(u"parameters.temperature", s.temperature);
      sampling(u"parameters.top_p", s.top_p);
      sampling(u"parameters.top_k", s.top_k);
      sampling(u"parameters.repetition_penalty", s.repetition_penalty);
      p.Boolean(u"parameters.do_sample", s.do_sample != 0);
      break;
    case 3:
      p.String(u"inputs", input);
      p.Object(u"parameters");
      p.Array(u"parameters.candidate_labels");
      // Labels split on commas, trimmed, with blank pieces skipped, so " a, ,b" gives ["a","b"].
      // An empty setting falls back to the default labels.
      for (std::string_view rest = s.labels.empty() ? kDefaultLabels : std::string_view(s.labels);;) {
        const std::size_t comma = rest.find(',');
        const std::string piece = AI_Trim(rest.substr(0, comma));
        if (!piece.empty()) p.AppendString(u"parameters.candidate_labels", W(piece));
        if (comma == std::string_view::npos) break;
        rest.remove_prefix(comma + 1);
      }
      break;
    case 4:
      p.Object(u"inputs");
      p.String(u"inputs.question", question);
      p.String(u"inputs.context", context);
      break;
    case 5:
      p.String(u"inputs", input);
      p.Object(u"parameters");
      // Summarisation sends the max-new-tokens setting as "max_length".
      p.Number(u"parameters.max_length", s.max_new_tokens);
      p.Number(u"parameters.min_length", s.min_length);
      break;
    default:  // 2 and 6: the input alone
      p.String(u"inputs", input);
      break;
  }
  if (p.Failed()) {
    // An earlier code is not overwritten: only a builder failure with no status set yet logs this
    // line.
    if (t.status.code == 0) Log(kR, "Failed adding JSON element. " + AI_JsonErrorText(), kBase + AI_kPayload);
    return {};
  }
  std::string body;
  // When serialisation fails, the line is logged and whatever text was produced is returned.
  // Callers check the status rather than the body.
  if (!p.Serialize(body)) Log(kR, "Failed serialize JSON payload. " + AI_JsonErrorText(), kBase + AI_kPayload);
  return body;
}

namespace {

// AIH_CallInferenceAPI's request: the answer kept as the thread's last raw
// response, the only copy of it; true when it may be analysed.
bool CallInference(std::string_view payload, std::string_view content_type, std::int32_t binary) {
  // Clears the previous exchange first, so after a refused or failed call no earlier answer is
  // left to read.
  static constexpr std::string_view kR = "AIH_CallInferenceAPI";
  AI_ResetStatus(t.status, false);
  HTP_ClearLastError(0);
  t.last = AI_Exchange{};
  const Settings s = g_settings.Copy();
  // The comma operator logs and then returns false, in the order key, payload, base, model,
  // content type.
  if (s.api_key.empty()) return Log(kR, "API key not set.", kBase + AI_kNoKey), false;
  if (payload.empty()) return Log(kR, "Payload is empty.", kBase + AI_kBadArgument), false;
  if (s.base.empty()) return Log(kR, "BaseEndPoint not set.", kBase + AI_kNoEndpoint), false;
  if (s.model.empty()) return Log(kR, "Model not set.", kBase + AI_kNoEndpoint), false;
  if (content_type.empty()) return Log(kR, "Content-Type header is required.", kBase + 11), false;

  HTP_HeaderArray headers;
  // The key goes in a Bearer header. Accept is open, because image tasks may answer with any type.
  headers.records = {{u"Authorization", u"Bearer " + W(s.api_key)},
                     {u"Content-Type", W(content_type)},
                     {u"Accept", u"*/*"}};
  const std::int32_t flags = binary != 0 ? 32 : AI_RequestFlags(0);
  // Stored so that the key is masked in any reported text and in later analysis output.
  t.status.key = s.api_key;
  // The URL is the base plus the model name, which relies on the base's trailing slash. The raw
  // answer and its charge are written straight into the thread's last exchange.
  const AI_Outcome out = AI_PostWithRetries(s.base + s.model, payload, flags, 0, headers, s.api_key, kRetries, 400,
                                            t.last.raw, t.last.charge);
  // Turns the retry outcome into status lines and fills the decoded text of the last exchange.
  AI_ReportRetried(kAih, t.status, kBase, kR, out, content_type, t.last.raw, t.last.text);
  return out.error == 0;
}

}  // namespace

void AIH_CallInferenceAPI(std::string_view payload, std::string_view content_type, std::int32_t binary,
                          std::string& raw) {
  // Cleared first, so a failed call always leaves the caller's buffer empty.
  raw.clear();
  // The caller's own copy; after a failed request it stays empty.
  if (CallInference(payload, content_type, binary)) raw = t.last.raw;
}

void AnalyzeInferenceResponse(std::u16string_view answer, std::int32_t clipboard_mode) {
  static constexpr std::string_view kR = "AnalyzeInferenceResponse";
  const Settings s = g_settings.Copy();
  Results r;
  r.finish_reason = u"N/A";
  r.total_tokens = -1;
  // The thread's results are reset before parsing, so a failure never leaves the previous call's
  // content readable. Score is reset to 0 here too.
  t.results = r;
  bool ok = false;
  const std::u16string_view trimmed = TextTrimBlanks(answer);
  // Only text whose first non-blank character is "{" or "[" is treated as JSON-like.
  const bool json_like = !trimmed.empty() && (trimmed.front() == u'{' || trimmed.front() == u'[');
  if (trimmed.empty()) {
    Log(kR, "Input decoded string is empty.", kBase + AI_kBadArgument);
  } else if (!json_like && s.task_type != 1) {
    Log(kR, "Input does not appear to be JSON object or array for non-TextGen task.", kBase + AI_kNotJson);
  } else if (JsonDoc doc(W_JSON_ParseString(answer)); !doc) {
    if (json_like) {
      Log(kR, "JSON Parse fail. " + AI_JsonErrorText(), kBase + AI_kNotJson);
    } else {
      AI_ClearJsonError();
      r.content.assign(answer);  // a plain-text generation
      ok = true;
    }
  } else if (const std::u16string error = Found(doc.Get(), u"error"); !error.empty()) {
    Log(kR, "API returned error: " + A(error), kBase + AI_kServiceError);
    r.content = u"\"Error: " + error + u"\"";
  } else {
    ok = ReadByTask(s.task_type, doc.Get(), r);
  }
  // The key is masked in every text that may echo the request, before any of them is stored.
  for (std::u16string* text : {&r.content, &r.answer, &r.result_json})
    *text = AI_HideKey(std::move(*text), t.status.key);
  const bool service_error = t.status.code == kBase + AI_kServiceError;
  if (ok) {
    const bool counted = s.task_type == 1 || s.task_type == 4 || s.task_type == 5;
    // Words are counted only for generated text, QA answers and summaries. Other tasks report 0.
    r.word_count = counted && !r.content.empty() ? AI_CountBlankWords(A(r.content)) : 0;
  } else if (t.status.code == 0) {
    Log(kR, "Analysis failed for task type " + X_SignBlankText(s.task_type), kBase + AI_kNoContent);
  }
  // Results are kept on success or on a service error, so the error text is readable. Otherwise
  // the reset results stay, with finish_reason also cleared.
  if (ok || service_error) t.results = std::move(r);
  else t.results.finish_reason.clear();
  // Mode 0 never copies, mode 1 always copies, and any other mode follows the
  // AIH_SetCopyToClipboard setting.
  const bool copy = clipboard_mode == 0 ? false : clipboard_mode == 1 ? true : s.clipboard == 1;
  // A failed copy is only a soft warning, and it is logged only when no other code is set.
  if (copy && !t.results.content.empty() && !service_error && !AI_CopyToClipboard(t.results.content) &&
      t.status.code == 0)
    Log(kR, "Generated text too large for clipboard.", kBase + AI_kSoftWarning);
  // After a success, a non-service code such as the clipboard warning is reset while its log line
  // is kept. DecodeAndAnalyse then still returns the content.
  if (ok && t.status.code != 0 && !service_error) AI_ResetStatus(t.status, false);
}

// Runs the checks, builds the payload, posts it and analyses the answer in that order. Each step's
// status is checked before the next step.
std::u16string AIH_Inference(std::u16string_view input, std::int32_t clipboard_mode) {
  static constexpr std::string_view kR = "AIH_Inference";
  AI_ResetStatus(t.status, false);
  if (CheckSettings(kR, g_settings.Copy()) != 0) return {};
  const std::string payload = AIH_CreateInferenceJSONPayload(input);
  if (t.status.code != 0) return {};
  // The boolean result is not needed, because the status code already records any failure.
  CallInference(payload, kJsonType, 0);
  if (t.status.code != 0) return {};
  return DecodeAndAnalyse(kR, t.last.raw, clipboard_mode);
}

// The checks run in this order: settings, path, task type, MIME type, size, then read. Only tasks
// 7 and 8 are accepted, and the file's bytes are sent as the body.
std::u16string AIH_InferenceImage(std::string_view image_path, std::int32_t clipboard_mode) {
  static constexpr std::string_view kR = "AIH_InferenceImage";
  AI_ResetStatus(t.status, false);
  const Settings s = g_settings.Copy();
  if (CheckSettings(kR, s) != 0) return {};
  const std::string path = AI_Trim(image_path);
  if (path.empty()) return Log(kR, "Image file path is empty.", kBase + AI_kBadArgument), u"";
  if (s.task_type != 7 && s.task_type != 8)
    return Log(kR, "This function only supports image tasks (Classification/Object Detection).", kBase + 12), u"";
  // The type comes from the file extension only. An extension with no known type maps to
  // octet-stream and is refused.
  const std::string mime = HTP_GetMimeTypeByExtension(path);
  if (mime == "application/octet-stream")
    return Log(kR, "Cannot determine image MIME type from file extension.", kBase + AI_kBadArgument), u"";
  if (F_Size(image_path) > kMaxImageBytes)
    return Log(kR, "Image file too large: " + std::string(image_path) + ".", kBase + 9), u"";
  std::string bytes;
  // Any result other than 1 is a read failure, and an empty file is refused as well.
  if (F_EE(image_path, bytes) != 1 || bytes.empty())
    return Log(kR, "Failed to read image file: " + std::string(image_path), kBase + 9), u"";
  // The raw bytes go out with the detected MIME type as Content-Type.
  CallInference(bytes, mime, 0);
  if (t.status.code != 0) return {};
  return DecodeAndAnalyse(kR, t.last.raw, clipboard_mode);
}

// ---- Results ------------------------------------------------------------------------

std::u16string AIH_GetLastResponse() { return t.last.text; }
// The undecoded body, which is the same text AIH_CallInferenceAPI copies to its caller.
std::string AIH_GetLastRawResponse() { return t.last.raw; }
std::u16string AIH_GetLastContent() { return t.results.content; }
// The same text as AIH_GetLastContent.
std::u16string AIH_GetLastGeneratedText() { return t.results.content; }
// The content converted through the ANSI code page.
std::string AIH_GetLastContentA() { return A(t.results.content); }
std::u16string AIH_GetLastResultJSON() { return t.results.result_json; }
std::u16string AIH_GetLastAnswer() { return t.results.answer; }
std::u16string AIH_GetLastEmbedding() { return t.results.embeddings; }
std::int32_t AIH_GetLastWordCount() { return t.results.word_count; }
std::u16string AIH_GetLastFinishReason() { return t.results.finish_reason; }
// Each analysis sets this to -1, and nothing shown sets it again.
std::int32_t AIH_GetLastTotalTokens() { return t.results.total_tokens; }
// The analysis resets score to 0. Only AIH_Initialize keeps it unchanged.
float AIH_GetLastScore() { return t.results.score; }
