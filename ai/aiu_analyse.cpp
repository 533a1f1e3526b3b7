// The OpenAI client's analysers: chat, Responses, embeddings and image
// answers read into the calling thread's result fields.
#include "ai/aiu_internal.h"
#include "foundation/number_text.h"
#include "foundation/text_ascii.h"
#include "foundation/text_helpers.h"
#include "json/json.h"

namespace {

// kNoContent marks every answer that parsed but gave no usable value. kServiceError marks an
// answer carrying the service's own error, and only that code makes Store and the embeddings and
// images endings keep the quoted message.
constexpr std::int32_t kNoContent = kAiuBase + AI_kNoContent;
constexpr std::int32_t kServiceError = kAiuBase + AI_kServiceError;

// The opening steps every analyser shares: the text present, an object, and
// parsed. 0 with the document, else the code written.
struct Opening {
  // routine is the name logged. empty is logged for blank input, and not_object when the first
  // non-blank character is not '{'.
  std::string_view routine, empty, not_object;
};
constexpr Opening kChatOpening{"AnalyzeOpenAIChatResponse", "Input JSON string for analysis is empty.",
                               "Input for analysis does not start with '{'."};
constexpr Opening kResponsesOpening{"AnalyzeOpenAIResponsesResponse", "Input JSON string is empty.",
                                    "Input does not appear to be JSON object."};
constexpr Opening kEmbeddingsOpening{"AnalyzeOpenAIEmbeddingsResponse", "Input JSON string is empty.",
                                     "Input does not appear to be JSON object."};
constexpr Opening kImagesOpening{"AnalyzeOpenAIImagesResponse", "Input JSON string is empty.",
                                 "Input does not appear to be JSON object."};

// The three checks run in order and stop at the first failure. Blank input logs the bare kAiuBase
// code, while a missing '{' and a failed parse both log AI_kNotJson. Only the trimmed view is
// tested, and the parser receives the text as given.
bool Open(const Opening& o, std::u16string_view text, JsonDoc& doc) {
  const std::u16string_view trimmed = TextTrimBlanks(text);
  if (trimmed.empty()) {
    AIU_Log(o.routine, o.empty, kAiuBase);
    return false;
  }
  if (trimmed.front() != u'{') {
    AIU_Log(o.routine, o.not_object, kAiuBase + AI_kNotJson);
    return false;
  }
  // The document takes the parser's handle, and a false document means the parse gave none.
  doc.Reset(W_JSON_ParseString(text));
  if (!doc) {
    AIU_Log(o.routine, "Failed to parse JSON. " + AI_JsonErrorText(), kAiuBase + AI_kNotJson);
    return false;
  }
  return true;
}

// A text read from an answer with the key of the thread's last request hidden.
std::u16string Hidden(std::u16string text) { return AI_HideKey(std::move(text), AIU_State().status.key); }

// The string at the path when it reads without error and is not empty.
bool NonEmptyString(std::int32_t h, std::u16string_view path, std::u16string& out) {
  // The error is read before it is cleared, so the next read starts clean. An empty string counts
  // as absent, so "error.message": "" lets a plain "error" string be tried.
  out = W_JSON_GetStringByPath(h, path);
  const bool ok = W_JSON_GetLastError() == 0 && !out.empty();
  AI_ClearJsonError();
  if (!ok) out.clear();
  return ok;
}

// The service's error message (from "error.message", and from a plain
// "error" string when `plain` is set): 108 with the quoted content.
bool ServiceError(std::string_view routine, std::int32_t h, bool plain, AIU_Results& r) {
  // "error.message" is tried first, and a plain string is accepted only when plain is set (the
  // chat analyser). For example, {"error":"bad"} gives content "Error: bad" in quotes with status
  // kServiceError. Callers negate the true result, so the rest of the analysis is skipped.
  std::u16string message;
  if (!NonEmptyString(h, u"error.message", message) && !(plain && NonEmptyString(h, u"error", message)))
    return false;
  AIU_Log(routine, "API error response: " + AIU_A(message), kServiceError);
  r.content = Hidden(u"\"Error: " + message + u"\"");
  return true;
}

// A usage count: absent gives 0, any other read failure -1.
std::int32_t Tokens(std::int32_t h, std::u16string_view path) {
  // The number text is converted, rounded to a 64-bit integer and narrowed, so "12.6" gives 13. A
  // missing count gives 0, unlike the -1 that ResetResults uses for counts never read.
  const std::u16string number = W_JSON_GetNumberByPath(h, path);
  const std::int32_t error = W_JSON_GetLastError();
  AI_ClearJsonError();
  if (error == kJsonErrNotFound) return 0;
  if (error != 0) return -1;
  return static_cast<std::int32_t>(X_RoundToInt64(X_TextToNumber(AIU_A(number))));
}

void ReadUsage(std::int32_t h, AIU_Results& r) {
  r.prompt_tokens = Tokens(h, u"usage.prompt_tokens");
  r.completion_tokens = Tokens(h, u"usage.completion_tokens");
  r.total_tokens = Tokens(h, u"usage.total_tokens");
}

void ReadFinishReason(std::int32_t h, AIU_Results& r) {
  // Any read error, absence included, gives "unknown"; the error is cleared so later reads are
  // unaffected.
  r.finish_reason = W_JSON_GetStringByPath(h, u"choices[0].finish_reason");
  if (W_JSON_GetLastError() != 0) r.finish_reason = u"unknown";
  AI_ClearJsonError();
}

bool HasChoices(std::string_view routine, std::int32_t h) {
  // A negative length (a read error) and zero both count as no choices.
  const bool any = W_JSON_ArrayGetLength(h, u"choices") > 0;
  AI_ClearJsonError();
  if (!any) AIU_Log(routine, "No 'choices' array found or empty.", kNoContent);
  return any;
}

// The text content at the path: null is empty, a string is the content as
// parsed. `words` names the member in the failure messages.
struct ContentWords {
  // access prefixes the JSON error text, missing is logged when the path is absent (type 0), and
  // type is followed by the numeric type and ").".
  std::string_view access, missing, type;
};
bool ReadContent(std::string_view routine, std::int32_t h, std::u16string_view path, const ContentWords& w,
                 AIU_Results& r) {
  // Not-found is let through here, because absence is reported below as type 0 with its own
  // message.
  const std::int32_t type = W_JSON_GetTypeByPath(h, path);
  const std::int32_t error = W_JSON_GetLastError();
  if (error != 0 && error != kJsonErrNotFound) {
    AIU_Log(routine, std::string(w.access) + AI_JsonErrorText(), kNoContent);
    AI_ClearJsonError();
    return false;
  }
  AI_ClearJsonError();
  // A null content is a success with empty content and a word count of 0.
  if (type == kJsonNull) return true;
  if (type == kJsonString) {
    r.content = Hidden(W_JSON_GetStringByPath(h, path));
    AI_ClearJsonError();
    // The ANSI copy is what the words are counted in.
    r.content_a = AIU_A(r.content);
    r.word_count = AI_CountBlankWords(r.content_a);
    return true;
  }
  // Type 0 means the path is absent. Any other non-null, non-string type, such as a number or an
  // object, is logged with its type number.
  if (type == 0)
    AIU_Log(routine, w.missing, kNoContent);
  else
    AIU_Log(routine, std::string(w.type) + X_SignBlankText(type) + ").", kNoContent);
  return false;
}

// Copies the content when asked: at most the clipboard cap, else the
// warning `too_large` while the status is 0.
void Copy(std::string_view routine, bool copy, const std::u16string& content, std::string_view too_large) {
  // Nothing happens when copying is not asked for or the content is empty. A clipboard failure
  // logs the soft code only while no earlier code is set, so it never replaces a real error.
  if (!copy || content.empty()) return;
  if (!AI_CopyToClipboard(content) && AIU_GetStatusCode() == 0) AIU_Log(routine, too_large, kAiuSoft);
}

// The end of every analysis: a success keeps no warning as status (it stays
// in the log).
void Settle(bool success) {
  // A failure keeps its code. A success clears a soft code left behind, such as the clipboard
  // warning.
  if (success && AIU_GetStatusCode() != 0) AIU_ResetStatus(0);
}

bool CopySwitch(std::int32_t copy_switch) {
  // 0 means never copy and 1 means always copy. Any other value, for example 2, copies only when
  // the clipboard setting is 1.
  return copy_switch == 0 ? false : copy_switch == 1 ? true : AIU_GetCopyToClipboard() == 1;
}

// Stores the values read on success or after a service error; else the
// fields keep their reset values.
void Store(bool success, AIU_Results& r) {
  AIU_Results& out = AIU_State().results;
  if (success) {
    // content_a is rebuilt because the tool-call path sets content without its ANSI copy.
    r.content_a = AIU_A(r.content);
    out = std::move(r);
  } else if (AIU_GetStatusCode() == kServiceError) {
    out.content = std::move(r.content);
    out.content_a = AIU_A(out.content);
  }
}

// The end of the chat and Responses analyses: the values stored, the
// content copied when asked (not after a service error), the status settled.
void FinishTextAnalysis(std::string_view routine, bool success, AIU_Results& r, std::int32_t copy_switch) {
  // Store runs first so Copy reads the stored content. Settle runs last so a clipboard warning
  // does not outlive a success.
  Store(success, r);
  if (AIU_GetStatusCode() != kServiceError)
    Copy(routine, CopySwitch(copy_switch), AIU_State().results.content, "Content too large for clipboard.");
  Settle(success);
}

AIU_Results ResetResults() {
  AIU_Results r;
  // -1 marks a token count that was never read.
  r.prompt_tokens = r.completion_tokens = r.total_tokens = -1;
  return r;
}

}  // namespace

void AnalyzeOpenAIChatResponse(std::u16string_view text, std::int32_t copy_switch) {
  static constexpr std::string_view kR = "AnalyzeOpenAIChatResponse";
  // The thread's results are reset before parsing, so a failed analysis leaves nothing from an
  // earlier answer.
  AIU_State().results = ResetResults();
  AIU_Results r = ResetResults();
  bool success = false;
  JsonDoc doc;
  // The order matters: parse, then the service error (which fills r.content), then the choices
  // check.
  if (Open(kChatOpening, text, doc) && !ServiceError(kR, doc.Get(), true, r) && HasChoices(kR, doc.Get())) {
    const std::int32_t h = doc.Get();
    ReadFinishReason(h, r);
    constexpr std::u16string_view kCalls = u"choices[0].message.tool_calls";
    const std::int32_t calls = W_JSON_FindNodeByPath(h, kCalls);
    AI_ClearJsonError();
    // A present, non-null tool_calls takes precedence over the message content, and the content
    // becomes a fixed marker.
    if (calls != 0 && W_JSON_Node_GetType(calls) != kJsonNull) {
      r.tool_calls = Hidden(W_JSON_Node_ToString(calls, 0, 0));
      if (W_JSON_GetLastError() != 0) {
        AIU_Log(kR, "Failed to serialize tool_calls node. " + AI_JsonErrorText(), kNoContent);
        AI_ClearJsonError();
      } else {
        r.has_tool_calls = 1;
        r.content = u"[Tool Call Requested]";
        success = true;
      }
    } else {
      success = ReadContent(kR, h, u"choices[0].message.content",
                            {"Error accessing message content. ", "No 'content' field found in message.",
                             "'content' field has unexpected type ("},
                            r);
    }
    // Usage is read whether or not the content was found, but Store keeps it only on success.
    ReadUsage(h, r);
    // A failure that logged nothing still ends with a nonzero status.
    if (!success && AIU_GetStatusCode() == 0)
      AIU_Log(kR, "Analysis failed for unknown reason after token extraction.", kNoContent);
  }
  doc.Reset();
  FinishTextAnalysis(kR, success, r, copy_switch);
}

void AnalyzeOpenAIResponsesResponse(std::u16string_view text, std::int32_t copy_switch) {
  static constexpr std::string_view kR = "AnalyzeOpenAIResponsesResponse";
  AIU_State().results = ResetResults();
  AIU_Results r = ResetResults();
  bool success = false;
  JsonDoc doc;
  // Only "error.message" counts as a service error here, not a plain "error" string.
  if (Open(kResponsesOpening, text, doc) && !ServiceError(kR, doc.Get(), false, r) && HasChoices(kR, doc.Get())) {
    const std::int32_t h = doc.Get();
    success = ReadContent(kR, h, u"choices[0].text",
                          {"Error accessing choices[0].text. ", "No 'text' field found in choices[0].",
                           "'text' field has unexpected type ("},
                          r);
    ReadFinishReason(h, r);
    ReadUsage(h, r);
    if (!success && AIU_GetStatusCode() == 0)
      AIU_Log(kR, "Analysis failed for unknown reason after token extraction.", kNoContent);
  }
  doc.Reset();
  FinishTextAnalysis(kR, success, r, copy_switch);
}

void AnalyzeOpenAIEmbeddingsResponse(std::u16string_view text) {
  static constexpr std::string_view kR = "AnalyzeOpenAIEmbeddingsResponse";
  AIU_Thread& t = AIU_State();
  AIU_Results r = t.results;  // prompt and completion tokens stay
  // Every other result field is cleared and total_tokens set to -1. The cleared record is written
  // back before parsing, so a failure leaves exactly this state.
  r.content.clear();
  r.content_a.clear();
  r.tool_calls.clear();
  r.finish_reason.clear();
  r.word_count = 0;
  r.total_tokens = -1;
  r.has_tool_calls = 0;
  t.results = r;
  t.embedding.clear();
  std::vector<long double> vector;
  bool success = false;
  JsonDoc doc;
  if (Open(kEmbeddingsOpening, text, doc) && !ServiceError(kR, doc.Get(), false, r)) {
    const std::int32_t h = doc.Get();
    const std::int32_t items = W_JSON_ArrayGetLength(h, u"data");
    // The node is looked up only when data has items. A negative count with an error other than
    // not-found is reported apart from a missing or empty array.
    const std::int32_t node = items > 0 ? W_JSON_FindNodeByPath(h, u"data[0].embedding") : 0;
    if (items < 0 && W_JSON_GetLastError() != kJsonErrNotFound) {
      AIU_Log(kR, "Error checking 'data' array. " + AI_JsonErrorText(), kNoContent);
    } else if (items <= 0) {
      AIU_Log(kR, "No 'data' array found in response or it is empty.", kNoContent);
    } else if (node == 0) {
      AIU_Log(kR, "No embedding array found at 'data[0].embedding'. " + AI_JsonErrorText(), kNoContent);
    } else if (W_JSON_Node_GetType(node) != kJsonArray) {
      AIU_Log(kR, "Field 'data[0].embedding' is not a JSON array.", kNoContent);
    } else {
      // The error is cleared so the check below reflects only the serialization.
      AI_ClearJsonError();
      // The content is the embedding array's own JSON text; the numbers go to the separate vector.
      r.content = W_JSON_Node_ToString(node, 0, 0);
      if (W_JSON_GetLastError() != 0) {
        AIU_Log(kR, "Failed to serialize embedding array. " + AI_JsonErrorText(), kNoContent);
      } else {
        std::vector<std::int32_t> ids;
        W_JSON_Node_GetChildIDs(node, ids);
        vector.reserve(ids.size());
        success = true;
        // The loop stops at the first bad element, and the partial vector is then discarded.
        for (std::size_t i = 0; i < ids.size() && success; ++i) {
          const std::u16string value = W_JSON_Node_GetValue(ids[i]);
          // A child typed as a number is converted at once. Any other child's text must pass
          // X_IsNumeric; for example, "abc" at index 3 fails with "Non-numeric value 'abc' in
          // embedding idx 3.".
          if (W_JSON_Node_GetType(ids[i]) == kJsonNumber && W_JSON_GetLastError() == 0) {
            // A JSON number's text is ASCII and always numeric.
            vector.push_back(X_TextToNumber(std::string(value.begin(), value.end())));
            continue;
          }
          std::string number = AIU_A(value);
          if (W_JSON_GetLastError() != 0) {
            AIU_Log(kR, "Failed getting embedding value at index " + X_SignBlankText(static_cast<std::int64_t>(i)) +
                            ". " + AI_JsonErrorText(),
                    kNoContent);
            success = false;
          } else if (const std::string shown = number; !X_IsNumeric(number)) {
            AIU_Log(kR, "Non-numeric value '" + shown + "' in embedding idx " +
                            X_SignBlankText(static_cast<std::int64_t>(i)) + ".",
                    kNoContent);
            success = false;
          } else {
            vector.push_back(X_TextToNumber(number));
          }
        }
        // Only the total is read for embeddings, and an absent usage gives 0.
        if (success) r.total_tokens = Tokens(h, u"usage.total_tokens");
      }
    }
    AI_ClearJsonError();
  }
  doc.Reset();
  const std::int32_t code = AIU_GetStatusCode();
  // A success stores the array text, "OK", the total and the vector. A service error stores the
  // quoted message, "ERROR" and -1, and the embedding stays empty.
  if (success || code == kServiceError) {
    t.results.content = std::move(r.content);
    t.results.content_a = AIU_A(t.results.content);
    t.results.finish_reason = success ? u"OK" : u"ERROR";
    t.results.total_tokens = success ? r.total_tokens : -1;
    if (success) t.embedding = std::move(vector);
  }
  // The clipboard setting alone decides the copy here, so after a service error the quoted message
  // is what gets copied.
  Copy(kR, AIU_GetCopyToClipboard() == 1, t.results.content, "Embedding JSON too large for clipboard.");
  Settle(success);
}

void AIU_AnalyzeImagesAs(std::u16string_view text, std::string_view format) {
  static constexpr std::string_view kR = "AnalyzeOpenAIImagesResponse";
  AIU_Thread& t = AIU_State();
  t.results.content.clear();
  t.results.content_a.clear();
  t.results.tool_calls.clear();
  t.results.finish_reason.clear();
  // These counts are reset to 0, not -1, and the prompt and completion counts keep their values.
  t.results.word_count = t.results.total_tokens = t.results.has_tool_calls = 0;
  AIU_Results r;
  bool success = false;
  JsonDoc doc;
  if (Open(kImagesOpening, text, doc) && !ServiceError(kR, doc.Get(), false, r)) {
    const std::int32_t h = doc.Get();
    const bool any = W_JSON_ArrayGetLength(h, u"data") > 0;
    AI_ClearJsonError();
    // Only the exact format "url" reads data[0].url; any other format reads data[0].b64_json.
    const bool url = format == "url";
    if (!any) {
      AIU_Log(kR, "No 'data' array found or empty.", kNoContent);
    } else {
      r.content = Hidden(W_JSON_GetStringByPath(h, url ? u"data[0].url" : u"data[0].b64_json"));
      if (W_JSON_GetLastError() != 0) {
        AIU_Log(kR, std::string(url ? "Error getting image URL. " : "Error getting base64 data. ") + AI_JsonErrorText(),
                kNoContent);
        // A read error leaves no partial content behind.
        r.content.clear();
      } else if (r.content.empty()) {
        AIU_Log(kR, url ? "No image URL found in response." : "No base64 image data found in response.", kNoContent);
      } else {
        success = true;
      }
      AI_ClearJsonError();
    }
    if (!success && AIU_GetStatusCode() == 0)
      AIU_Log(kR, "Analysis failed for unknown reason after prompt extraction.", kNoContent);
  }
  doc.Reset();
  const std::int32_t code = AIU_GetStatusCode();
  if (success || code == kServiceError) {
    t.results.content = std::move(r.content);
    t.results.content_a = AIU_A(t.results.content);
    t.results.finish_reason = success ? u"OK" : u"ERROR";
  }
  // The copy is skipped after a service error, so the quoted message is never copied.
  if (code != kServiceError)
    Copy(kR, AIU_GetCopyToClipboard() == 1, t.results.content, "Image URL/Base64 too large for clipboard.");
  Settle(success);
}

// The format comes from the image-format setting; AIU_AnalyzeImagesAs lets a caller pass its own.
void AnalyzeOpenAIImagesResponse(std::u16string_view text) { AIU_AnalyzeImagesAs(text, AIU_GetImageResponseFormat()); }
