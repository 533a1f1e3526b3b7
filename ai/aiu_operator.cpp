// The OpenAI client's operator steps (a chat request whose answer is the
// model's tool calls, as lines or, with clicks scaled to the real screen,
// as JSON) and the computer-use request.
#include "ai/aiu_internal.h"
#include "foundation/http_state.h"
#include "foundation/number_text.h"
#include "foundation/text_helpers.h"
#include "json/encoding.h"
#include "json/json.h"
#include "web/http/http_decode.h"

namespace {

// The raw tool list sent with the computer-use request. It declares a fixed 1024 by 768 browser
// display, independent of any settings.
constexpr std::string_view kComputerTool =
    R"([{ "type": "computer_use_preview", "display_width": 1024, "display_height": 768, "environment": "browser" }])";
constexpr std::string_view kComputerModel = "computer-use-preview";

bool IsOk(std::int32_t status) { return status >= 200 && status <= 299; }

// The JSON path of one tool call. For example, i = 2 gives u"choices[0].message.tool_calls[2]".
std::u16string Call(std::size_t i) {
  return u"choices[0].message.tool_calls[" + AIU_W(std::to_string(i)) + u"]";
}

// The arguments of a call as sent: an object as compact JSON, a string as
// its text (the service sends the arguments as a JSON text), else "{}".
std::u16string Arguments(std::int32_t h, std::u16string_view path) {
  const std::int32_t node = W_JSON_FindNodeByPath(h, path);
  AI_ClearJsonError();
  // A node of 0 (path not found) gets type 0 and so falls through to "{}". The JSON error from the
  // failed lookup is cleared before that.
  const std::int32_t type = node ? W_JSON_Node_GetType(node) : 0;
  if (type == kJsonObject) return W_JSON_Node_ToString(node, 0, 0);
  if (type == kJsonString) return W_JSON_GetStringByNode(node);
  return u"{}";
}

// A coordinate by its value: a number, or a string that holds one; else 0.
float Coordinate(std::int32_t h, std::u16string_view key) {
  // Both 512 and "512" give 512.0. A non-numeric string, a boolean or a missing key gives 0.
  const std::int32_t node = W_JSON_FindNodeByPath(h, key);
  AI_ClearJsonError();
  const std::int32_t type = node ? W_JSON_Node_GetType(node) : 0;
  if (type != kJsonNumber && type != kJsonString) return 0;
  std::string text = AIU_A(W_JSON_Node_GetValue(node));
  return X_IsNumeric(text) ? static_cast<float>(X_TextToNumber(text)) : 0.0f;
}

// Both factors start at 1, so a click is left unchanged when the geometry gives no usable pair.
struct Scale {
  float x = 1, y = 1;
};

// Reads "key*value" entries; keys are trimmed and lower-cased. For example,
// {"real_screen_width*1920", "ai_view_width*1024"} gives x = 1920 / 1024 = 1.875, and y stays 1.
// Entries without a star are skipped, and a repeated key overwrites the earlier value.
Scale ScaleOf(const AIU_TextList& geometry) {
  float real_w = 0, real_h = 0, view_w = 0, view_h = 0;
  for (const std::string& entry : geometry) {
    const std::size_t star = entry.find('*');
    if (star == std::string::npos) continue;
    const std::string key = AI_Lower(AI_Trim(std::string_view(entry).substr(0, star)));
    const float value = static_cast<float>(X_TextToNumber(AI_Trim(std::string_view(entry).substr(star + 1))));
    if (key == "real_screen_width") real_w = value;
    else if (key == "real_screen_height") real_h = value;
    else if (key == "ai_view_width") view_w = value;
    else if (key == "ai_view_height") view_h = value;
  }
  Scale s;
  // A zero on either side keeps the factor at 1 and avoids dividing by zero.
  if (real_w != 0 && view_w != 0) s.x = real_w / view_w;
  if (real_h != 0 && view_h != 0) s.y = real_h / view_h;
  return s;
}

// A "mouse_click" call's arguments with x and y scaled (as numbers), written
// back as a JSON text; arguments that are not a JSON object stay as sent.
void ScaleClick(std::int32_t h, std::u16string_view call, Scale scale) {
  const std::u16string path = std::u16string(call) + u".function.arguments";
  const std::u16string arguments = W_JSON_GetStringByPath(h, path);
  AI_ClearJsonError();
  JsonDoc args(W_JSON_ParseString(arguments));
  AI_ClearJsonError();
  // A parse failure or a non-object root returns without touching the response document.
  if (!args || W_JSON_Node_GetType(W_JSON_Node_GetRootNode(args.Get())) != kJsonObject) return;
  const float x = Coordinate(args.Get(), u"x");
  const float y = Coordinate(args.Get(), u"y");
  // A missing x is read as 0 and written back as 0. With x = 512 and a factor of 1.875, the value
  // written is 960.
  W_JSON_ObjectSetNumberByPath(args.Get(), u"x", static_cast<double>(scale.x * x));
  W_JSON_ObjectSetNumberByPath(args.Get(), u"y", static_cast<double>(scale.y * y));
  const std::u16string rewritten = W_JSON_ToString(args.Get(), 0, 0);
  // The rewritten arguments go back as a JSON string, the same form the service sent. They are
  // written only if serialising raised no error.
  if (W_JSON_GetLastError() == 0) W_JSON_ObjectSetStringByPath(h, path, rewritten);
  AI_ClearJsonError();
}

}  // namespace

// Turns the response into one "id|name|arguments" line per tool call and returns the count. With
// no tool-call array, it returns one "null|speak|content" line and 1, or 0 when there is no
// content either. A parse failure or a malformed call gives -1.
std::int32_t AIU_AnalyzeResponseForToolCalls(std::u16string_view text, AIU_TextList& results) {
  static constexpr std::string_view kR = "AIU_AnalyzeResponseForToolCalls";
  results.clear();
  JsonDoc doc(W_JSON_ParseString(text));
  if (!doc) {
    AIU_Log(kR, "Failed to parse JSON response. " + AI_JsonErrorText(), kAiuBase + AI_kNotJson);
    return -1;
  }
  const std::int32_t h = doc.Get();
  // A negative length is treated as no tool-call array. An empty array (length 0) skips both
  // branches, so it returns 0 with no lines, even when content is present.
  const std::int32_t n = W_JSON_ArrayGetLength(h, u"choices[0].message.tool_calls");
  AI_ClearJsonError();
  if (n < 0) {
    const std::u16string content = W_JSON_GetStringByPath(h, u"choices[0].message.content");
    AI_ClearJsonError();
    if (content.empty()) return 0;
    results.push_back("null|speak|" + INT_WstrToUtf8(content));
    return 1;
  }
  for (std::int32_t i = 0; i < n; ++i) {
    const std::u16string p = Call(static_cast<std::size_t>(i));
    const std::u16string id = W_JSON_GetStringByPath(h, p + u".id");
    const std::u16string name = W_JSON_GetStringByPath(h, p + u".function.name");
    AI_ClearJsonError();
    // One call missing its id or name discards every line collected so far, so the caller gets all
    // calls or none.
    if (id.empty() || name.empty()) {
      AIU_Log(kR, "Malformed tool_call object found in response at index " + std::to_string(i), kAiuBase + AI_kNoContent);
      results.clear();
      return -1;
    }
    results.push_back(INT_WstrToUtf8(id + u"|" + name + u"|" + Arguments(h, p + u".function.arguments")));
  }
  return n;
}

std::int32_t AIU_Operator_RunStep(const AIU_TextList& history, const AIU_TextList& tools, AIU_TextList& results) {
  static constexpr std::string_view kR = "AIU_Operator_RunStep";
  results.clear();
  // AIU_CreateAdvancedJSONPayload resets the status, so the checks below see only this step's
  // messages.
  const std::string body = AIU_CreateAdvancedJSONPayload(history, tools);
  if (AIU_GetStatusCode() != 0) return -1;
  const AIU_Settings s = AIU_SettingsCopy();
  std::string raw;
  HTP_BodyCharge charge;
  const std::int32_t status = AIU_Post(s.chat, s.api_key, body, AIU_Flags(false), AI_kJsonContentType, raw, charge);
  if (!IsOk(status)) {
    if (AIU_GetStatusCode() == 0) AIU_Log(kR, "HTTP Request Failed: " + std::to_string(status), kAiuBase + AI_kHttpFailed);
    return -1;
  }
  const std::int32_t n = AIU_AnalyzeResponseForToolCalls(HTP_DecodeBody(raw, AI_kJsonContentType), results);
  // A status set during the analysis turns the count into -1.
  return AIU_GetStatusCode() != 0 ? -1 : n;
}

std::int32_t AIU_Operator_RunScaledStep(const AIU_TextList& history, const AIU_TextList& tools,
                                        const AIU_TextList& geometry, AIU_TextList& results) {
  // results[0] is always an empty slot, even on failure.
  results.assign(1, std::string());
  AIU_ResetStatus(0);
  // This builder resets the status again and logs no generic message of its own. Hence the extra
  // empty-body check.
  const std::string body = AIU_CreateOpenAIJSONPayload(history, tools);
  if (AIU_GetStatusCode() != 0 || body.empty()) return -1;
  const AIU_Settings s = AIU_SettingsCopy();
  std::string raw;
  HTP_BodyCharge charge;
  // A failed post returns -1 and adds no message here; only what AIU_Post itself logged remains.
  if (!IsOk(AIU_Post(s.chat, s.api_key, body, AIU_Flags(false), "application/json", raw, charge))) return -1;
  return AIU_ReadScaledAnswer(HTP_DecodeBody(raw, ""), geometry, results);
}

// Slot 0 stays empty, and call i's full JSON object, with its mouse_click arguments already
// scaled, goes to slot i + 1. When the tool-call array is missing or empty, the content text goes
// to slot 1 and the result is 1. A parse failure returns -1 with only the empty slot.
std::int32_t AIU_ReadScaledAnswer(std::u16string_view answer, const AIU_TextList& geometry, AIU_TextList& results) {
  results.assign(1, std::string());
  const Scale scale = ScaleOf(geometry);
  JsonDoc doc(W_JSON_ParseString(answer));
  AI_ClearJsonError();
  if (!doc) return -1;
  const std::int32_t h = doc.Get();
  const std::int32_t n = W_JSON_ArrayGetLength(h, u"choices[0].message.tool_calls");
  AI_ClearJsonError();
  if (n <= 0) {
    const std::u16string content = W_JSON_GetStringByPath(h, u"choices[0].message.content");
    AI_ClearJsonError();
    results.push_back(AIU_A(content));
    return 1;
  }
  results.resize(static_cast<std::size_t>(n) + 1);
  for (std::int32_t i = 0; i < n; ++i) {
    const std::u16string p = Call(static_cast<std::size_t>(i));
    const std::int32_t node = W_JSON_FindNodeByPath(h, p);
    AI_ClearJsonError();
    // A call whose node is missing leaves its slot empty, so call i stays at slot i + 1.
    if (node == 0) continue;
    const std::u16string name = W_JSON_GetStringByPath(h, p + u".function.name");
    AI_ClearJsonError();
    if (name == u"mouse_click") ScaleClick(h, p, scale);
    // ScaleClick has already rewritten the arguments inside the response document, so the
    // serialised node carries the scaled coordinates.
    results[static_cast<std::size_t>(i) + 1] = AIU_A(W_JSON_Node_ToString(node, 0, 0));
    AI_ClearJsonError();
  }
  return n;
}

std::u16string AIU_ComputerUse(std::u16string_view instruction) {
  static constexpr std::string_view kR = "AIU_ComputerUse";
  AIU_ResetStatus(0);
  AIU_Settings call = AIU_SettingsCopy();
  // Both checks use the snapshot, so they test the settings this request will actually use.
  if (call.api_key.empty()) return AIU_Log(kR, "API key not set.", kAiuBase + AI_kNoKey), u"";
  if (call.responses.empty()) return AIU_Log(kR, "Responses endpoint not set.", kAiuBase + AI_kNoEndpoint), u"";
  // The model and the tool belong to this request only: the shared settings
  // are not switched under other threads' requests.
  call.model = kComputerModel;
  // Cleared in the copy so that the settings' tools text does not go with this request. The only
  // tool list sent is kComputerTool.
  call.tools.clear();
  std::u16string response;
  AIU_CallResponsesWith(call, instruction, 0, response, {}, kComputerTool);
  // If the shared model is empty, AIU_SetModel("") stores the default model.
  if (AIU_GetModel().empty()) AIU_SetModel("");
  if (AIU_GetStatusCode() != 0) return {};
  AnalyzeOpenAIResponsesResponse(response, -1);
  return AIU_GetStatusCode() == 0 ? AIU_GetLastContent() : std::u16string();
}
