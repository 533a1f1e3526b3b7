// The OpenAI client's request bodies: chat (messages from a history,
// function definitions, sampling), Responses, embeddings, images and speech.
#include "ai/aiu_internal.h"
#include "foundation/text_ascii.h"
#include "json/json.h"
#include "platform/codepage.h"

namespace {

// The "*"-field of the text numbered `n` from 0 (the text between the n-th
// and the next "*"); empty when there is none.
std::string_view Field(std::string_view text, std::size_t n) {
  // Field("tool*abc*done", 1) gives "abc" and Field("tool*abc*done", 2) gives "done". Field("a",
  // 1) gives "". With n = 0, the text before the first star is returned, or the whole text when
  // there is no star.
  std::size_t start = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const std::size_t star = text.find('*', start);
    if (star == std::string_view::npos) return {};
    start = star + 1;
  }
  const std::size_t end = text.find('*', start);
  return text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
}

// Index(u"messages", 2) gives u"messages[2]".
std::u16string Index(std::u16string_view path, std::size_t i) {
  return std::u16string(path) + u"[" + AIU_W(std::to_string(i)) + u"]";
}

// role, and content as [text part, image part].
void TextAndImage(AI_Payload& p, std::u16string_view message, std::u16string_view role, std::string_view text,
                  std::string_view url) {
  const std::u16string m(message);
  p.String(m + u".role", role);
  p.Array(m + u".content");
  // Each element is appended before its members are set. The fixed indices 0 and 1 hold because
  // the content array is created fresh just above.
  p.AppendObject(m + u".content");
  p.String(m + u".content[0].type", u"text");
  p.String(m + u".content[0].text", AIU_W(text));
  p.AppendObject(m + u".content");
  p.String(m + u".content[1].type", u"image_url");
  p.Object(m + u".content[1].image_url");
  p.String(m + u".content[1].image_url.url", AIU_W(url));
}

// One message from history(i) on; the entries it used, 0 for none of the
// forms.
std::size_t Message(AI_Payload& p, std::u16string_view message, const AIU_TextList& history, std::size_t i) {
  // Three forms are read. A tool image takes three entries: an id entry containing "*[image]", a
  // URL entry, and an entry whose field 1 is the text. "user_vision" takes three entries: the
  // marker, the text and the URL. "role*content" takes one entry, or "tool*id*content" for tool
  // replies. A three-entry form with fewer than three entries left returns 0.
  const std::string& entry = history[i];
  const std::size_t left = history.size() - i;
  // Tested first, so "tool*call_1*[image]" becomes a tool message with tool_call_id "call_1"
  // rather than a plain tool message.
  if (entry.find("*[image]") != std::string::npos) {
    if (left < 3) return 0;
    p.String(std::u16string(message) + u".tool_call_id", AIU_W(Field(entry, 1)));
    TextAndImage(p, message, u"tool", Field(history[i + 2], 1), history[i + 1]);
    return 3;
  }
  if (AI_Lower(AI_Trim(entry)) == "user_vision") {
    if (left < 3) return 0;
    TextAndImage(p, message, u"user", history[i + 1], history[i + 2]);
    return 3;
  }
  const std::size_t star = entry.find('*');
  if (star == std::string::npos) return 0;
  // " User *Hi" gives the role "user" and the content "Hi". Only the role is trimmed and
  // lower-cased.
  const std::string role = AI_Lower(AI_Trim(std::string_view(entry).substr(0, star)));
  const std::u16string m(message);
  p.String(m + u".role", AIU_W(role));
  if (role == "tool") {
    p.String(m + u".tool_call_id", AIU_W(Field(entry, 1)));
    p.String(m + u".content", AIU_W(Field(entry, 2)));
  } else {
    // Everything after the first star is content, including any later stars.
    p.String(m + u".content", AIU_W(std::string_view(entry).substr(star + 1)));
  }
  return 1;
}

bool Messages(AI_Payload& p, const AIU_TextList& history) {
  p.Array(u"messages");
  std::size_t j = 0;
  // j counts messages and i counts entries. A three-entry form moves i by 3 while j moves by 1.
  // The loop also stops as soon as any payload step has failed.
  for (std::size_t i = 0; i < history.size() && !p.Failed(); ++j) {
    p.AppendObject(u"messages");
    const std::size_t used = Message(p, Index(u"messages", j), history, i);
    if (used == 0) return false;
    i += used;
  }
  return !p.Failed();
}

// Logs a generic message under the public builder's name only when Messages returned false without
// setting a status.
bool MessagesOrReport(AI_Payload& p, const AIU_TextList& history) {
  if (Messages(p, history)) return true;
  if (AIU_GetStatusCode() == 0)
    AIU_Log("INT_AIU_BuildMessagesArray", "Failed to build messages array.", kAiuBase + AI_kPayload);
  return false;
}

// Empty text means unset, and the member is omitted. SetDecimal clears a rejected value to empty,
// so such a value is never sent.
void Decimal(AI_Payload& p, std::u16string_view name, const std::string& text) {
  if (!text.empty()) p.Number(name, AI_DecimalValue(text));
}

// The four sampling numbers both chat and Responses send.
void Sampling(AI_Payload& p, const AIU_Settings& s) {
  Decimal(p, u"temperature", s.temperature);
  Decimal(p, u"top_p", s.top_p);
  Decimal(p, u"presence_penalty", s.presence);
  Decimal(p, u"frequency_penalty", s.frequency);
}

void Stop(AI_Payload& p, const AIU_Settings& s) {
  if (s.stop.empty()) return;
  p.Array(u"stop");
  // The stored stop text is split by AI_StopPieces, and each piece becomes one element of the
  // "stop" array.
  for (const std::string& piece : AI_StopPieces(s.stop)) p.AppendString(u"stop", AIU_W(piece));
}

// Function definitions from the list when its first element is not empty;
// a definition without a name is skipped and the next one takes its place.
void Tools(AI_Payload& p, const AIU_TextList& tools) {
  if (tools.empty() || tools[0].empty()) return;
  p.Array(u"tools");
  std::size_t kept = 0;
  for (const std::string& tool : tools) {
    const std::size_t star = tool.find('*');
    // An entry with no star or with an empty name is skipped, and kept is not advanced. For
    // example, {"get_time*Returns the time", "*x"} gives a single tools[0] named "get_time" with
    // empty parameters.
    if (star == std::string::npos || star == 0) continue;
    p.AppendObject(u"tools");
    const std::u16string at = Index(u"tools", kept++);
    p.Object(at + u".function");
    p.Object(at + u".function.parameters");
    p.String(at + u".type", u"function");
    p.String(at + u".function.name", AIU_W(std::string_view(tool).substr(0, star)));
    p.String(at + u".function.description", AIU_W(Field(tool, 1)));
  }
}

// A finished build's compact text, or "" with the serialise message.
std::string Finish(AI_Payload& p, std::string_view routine, std::string_view serialize_text) {
  std::string body;
  // Only a non-empty message text is logged. Callers that pass "" check the returned body
  // themselves.
  if (!p.Serialize(body) && !serialize_text.empty())
    AIU_Log(routine, std::string(serialize_text) + AI_JsonErrorText(), kAiuBase + AI_kPayload);
  return body;
}

// The frame of the Responses, embeddings and images builders: the base
// document, the members `fill` sets (false when it wrote its own status),
// the step failure and the serialisation in this module's words.
template <class Fill>
std::string Build(std::string_view routine, Fill fill) {
  AI_Payload p;
  // A default AI_Payload starts its own document, and Started() reports whether that worked.
  if (!p.Started()) {
    AIU_Log(routine, "Failed to create base JSON object. " + AI_JsonErrorText(), kAiuBase + AI_kPayload);
    return {};
  }
  // fill returns false only after logging its own status, so nothing more is logged here.
  if (!fill(p)) return {};
  if (p.Failed()) {
    if (AIU_GetStatusCode() == 0)
      AIU_Log(routine, "Failed adding JSON element. " + AI_JsonErrorText(), kAiuBase + AI_kPayload);
    return {};
  }
  return Finish(p, routine, "Failed to serialize final JSON payload. ");
}

}  // namespace

bool INT_AIU_BuildMessagesArray(std::int32_t document, const AIU_TextList& history) {
  // Wraps the caller's document handle instead of starting a new one, so the "messages" array is
  // written into that document.
  AI_Payload p(document, AI_Payload::Borrowed{});
  return MessagesOrReport(p, history);
}

// Does not reset the status; the public wrappers do. Any failure leaves the body empty and returns
// false. Step and serialise failures after the messages are not logged here.
bool AIU_BuildChatPayload(const AIU_Settings& s, const AIU_TextList& history, const AIU_TextList& tools,
                          std::string& body) {
  body.clear();
  AI_Payload p;
  if (!p.Started() || !MessagesOrReport(p, history)) return false;
  Tools(p, tools);
  p.String(u"model", AIU_W(s.model));
  p.Number(u"max_tokens", s.max_tokens);
  p.Boolean(u"stream", s.stream == 1);
  Sampling(p, s);
  // A seed of 0 is not sent. AIU_SetSeed also maps -1 to 0.
  if (s.seed != 0) p.Number(u"seed", s.seed);
  if (!s.user.empty()) p.String(u"user", AIU_W(s.user));
  Stop(p, s);
  // The default "text" sends no response_format member. Only "json_object" adds one.
  if (s.response_format != "text") {
    p.Object(u"response_format");
    p.String(u"response_format.type", AIU_W(s.response_format));
  }
  if (p.Failed()) return false;
  body = Finish(p, "AIU_CreateOpenAIJSONPayload", "");
  return !body.empty();
}

// The bool result is not used; an empty body signals failure.
std::string AIU_CreateOpenAIJSONPayload(const AIU_TextList& history, const AIU_TextList& tools) {
  AIU_ResetStatus(0);
  std::string body;
  AIU_BuildChatPayload(AIU_SettingsCopy(), history, tools, body);
  return body;
}

std::string AIU_CreateAdvancedJSONPayload(const AIU_TextList& history, const AIU_TextList& tools) {
  AIU_ResetStatus(0);
  std::string body;
  // The generic message is added only when the builder failed without logging.
  if (!AIU_BuildChatPayload(AIU_SettingsCopy(), history, tools, body) && AIU_GetStatusCode() == 0)
    AIU_Log("AIU_CreateAdvancedJSONPayload", "Failed to build JSON payload.", kAiuBase + AI_kPayload);
  return body;
}

std::string AIU_CreatePromptJSONPayload(std::u16string_view prompt, std::string_view base64,
                                        std::string_view mime_type) {
  AIU_ResetStatus(0);
  const AIU_Settings s = AIU_SettingsCopy();
  const std::string text = AIU_A(prompt);
  // Prompt "Hi" with no image gives {"user*Hi"}. With base64 "AAAA" and MIME type "image/png", it
  // gives the user_vision form with the URL "data:image/png;base64,AAAA". Tools, sampling and stop
  // are not sent.
  const AIU_TextList history =
      AI_Trim(base64).empty()
          ? AIU_TextList{"user*" + text}
          : AIU_TextList{"user_vision", text, "data:" + std::string(mime_type) + ";base64," + std::string(base64)};
  AI_Payload p;
  if (!p.Started() || !MessagesOrReport(p, history)) return {};
  p.String(u"model", AIU_W(s.model));
  p.Boolean(u"stream", s.stream == 1);
  p.Number(u"max_tokens", s.max_tokens);
  if (p.Failed()) return {};
  return Finish(p, "AIU_CreatePromptJSONPayload", "");
}

std::string AIU_PreviewJSONPayload(const AIU_TextList& history) {
  // A tools list whose first element is empty adds no "tools" array.
  return AIU_CreateOpenAIJSONPayload(history, AIU_TextList{std::string()});
}

// Builds from the settings passed in rather than the shared ones, so a caller's modified copy is
// what gets sent.
std::string AIU_BuildResponsesPayload(const AIU_Settings& s, std::u16string_view input, std::string_view base64,
                                      std::string_view tools_json) {
  static constexpr std::string_view kR = "AIU_CreateOpenAIResponsesJSONPayload";
  AIU_ResetStatus(0);
  if (s.model.empty()) return AIU_Log(kR, "AIU_Model is not set.", kAiuBase + AI_kNoEndpoint), "";
  // AIU_SetMaxTokens and FillDefaults both replace 0, so this check is reached only by settings
  // that neither ever touched.
  if (s.max_tokens == 0) return AIU_Log(kR, "AIU_MaxToken is not set or invalid.", kAiuBase), "";
  return Build(kR, [&](AI_Payload& p) {
    p.String(u"model", AIU_W(s.model));
    p.String(u"input", input);
    // store is sent as the string "false" or "true", not as a JSON boolean.
    p.String(u"store", AIU_W(s.store));
    p.Number(u"max_tokens", s.max_tokens);
    if (!s.previous_id.empty()) p.String(u"previous_response_id", AIU_W(s.previous_id));
    // Any non-blank image is labelled image/jpeg, whatever its actual type.
    if (const std::string image = AI_Trim(base64); !image.empty())
      p.String(u"image", AIU_W("data:image/jpeg;base64," + image));
    Sampling(p, s);
    Stop(p, s);
    // These checks run after earlier members were added. Returning false makes Build drop the
    // document, so no body is produced.
    if (!s.tools.empty()) {
      AIU_Log(kR, "'tools' parameter is not supported by the legacy Responses API.", kAiuBase);
      return false;
    }
    if (s.response_format != "text") {
      AIU_Log(kR, "'response_format' parameter is not supported by the legacy Responses API.", kAiuBase);
      return false;
    }
    // tools_json is inserted as raw JSON, not as a string.
    if (!tools_json.empty()) p.Raw(u"tools", AIU_W(tools_json));
    if (s.seed != 0) p.Number(u"seed", s.seed);
    if (!s.user.empty()) p.String(u"user", AIU_W(s.user));
    return true;
  });
}

std::string AIU_CreateOpenAIResponsesJSONPayload(std::u16string_view input, std::string_view base64) {
  return AIU_BuildResponsesPayload(AIU_SettingsCopy(), input, base64, {});
}

std::string AIU_CreateOpenAIEmbeddingsJSONPayload(std::u16string_view input) {
  static constexpr std::string_view kR = "AIU_CreateOpenAIEmbeddingsJSONPayload";
  AIU_ResetStatus(0);
  const AIU_Settings s = AIU_SettingsCopy();
  if (s.model.empty()) return AIU_Log(kR, "AIU_Model is not set.", kAiuBase + AI_kNoEndpoint), "";
  // Blank-only input is rejected before any document is built.
  if (TextTrimBlanks(input).empty()) return AIU_Log(kR, "Input text is empty.", kAiuBase), "";
  return Build(kR, [&](AI_Payload& p) {
    p.String(u"model", AIU_W(s.model));
    p.String(u"input", input);
    if (!s.user.empty()) p.String(u"user", AIU_W(s.user));
    return true;
  });
}

std::string AIU_BuildImagesPayload(const AIU_Settings& s, std::u16string_view prompt) {
  static constexpr std::string_view kR = "AIU_CreateOpenAIImagesJSONPayload";
  AIU_ResetStatus(0);
  if (TextTrimBlanks(prompt).empty()) return AIU_Log(kR, "Prompt is empty.", kAiuBase), "";
  // An empty setting takes its default through its setter and keeps it.
  AIU_Settings call = s;
  // Calling a setter with "" stores its default in the shared settings, and the copy then reads it
  // back. For example, an empty size becomes "1024x1024" in both.
  if (call.image_size.empty()) AIU_SetImageSize(""), call.image_size = AIU_GetImageSize();
  if (call.image_quality.empty()) AIU_SetImageQuality(""), call.image_quality = AIU_GetImageQuality();
  if (call.image_format.empty()) AIU_SetImageResponseFormat(""), call.image_format = AIU_GetImageResponseFormat();
  return Build(kR, [&](AI_Payload& p) {
    // The model is fixed and one image is always requested, whatever the model setting holds.
    p.String(u"model", u"dall-e-3");
    p.String(u"prompt", prompt);
    p.Number(u"n", 1);
    p.String(u"size", AIU_W(call.image_size));
    p.String(u"quality", AIU_W(call.image_quality));
    p.String(u"response_format", AIU_W(call.image_format));
    if (!call.user.empty()) p.String(u"user", AIU_W(call.user));
    return true;
  });
}

std::string AIU_CreateOpenAIImagesJSONPayload(std::u16string_view prompt) {
  return AIU_BuildImagesPayload(AIU_SettingsCopy(), prompt);
}

std::string INT_AIU_CreateSpeechJSONPayload(std::u16string_view text, std::string_view voice,
                                            std::string_view model) {
  // Resets no status and logs nothing if starting or adding fails. Any failure returns "".
  AI_Payload p;
  if (!p.Started()) return {};
  p.String(u"model", AIU_W(model));
  p.String(u"input", text);
  p.String(u"voice", AIU_W(voice));
  if (p.Failed()) return {};
  return Finish(p, "INT_AIU_CreateSpeechJSONPayload", "");
}
