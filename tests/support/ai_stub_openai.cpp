// The OpenAI answers of the language-model stub.
#include "tests/support/ai_stub.h"

namespace ai_stub {

namespace {

// These are the same token counts as the defaults of the Chat struct.
constexpr std::string_view kUsage = R"("usage":{"completion_tokens":7,"prompt_tokens":11,"total_tokens":18})";

}  // namespace

// text_json is inserted unescaped, so callers can pass null, a number or an object, as well as a
// string already quoted by JsonString.
std::string ResponsesBodyJson(std::string_view text_json) {
  return R"({"choices":[{"finish_reason":"stop","index":0,"text":)" + std::string(text_json) +
         R"(}],"created":1700000000,"id":"cmpl-stub","model":"stub-model","object":"text_completion",)" +
         std::string(kUsage) + "}";
}

std::string ResponsesBody(std::string_view text, std::string_view finish_reason) {
  std::string body = ResponsesBodyJson(JsonString(text));
  const std::string stop = R"("finish_reason":"stop")";
  // The template always holds this member, so find cannot miss. The text is escaped by JsonString,
  // so its quotes cannot form the pattern, and the template's own member comes before the text
  // anyway.
  body.replace(body.find(stop), stop.size(), R"("finish_reason":)" + JsonString(finish_reason));
  return body;
}

std::string ToolCallsBody(const std::vector<ToolCall>& calls) {
  std::string list;
  for (const ToolCall& c : calls) {
    if (!list.empty()) list += ",";
    // arguments_json goes in unescaped; an empty `calls` gives "tool_calls":[].
    list += R"({"function":{"arguments":)" + c.arguments_json + R"(,"name":)" + JsonString(c.name) + R"(},"id":)" +
            JsonString(c.id) + R"(,"type":"function"})";
  }
  return R"({"choices":[{"finish_reason":"tool_calls","index":0,"message":{"content":null,"role":"assistant",)"
         R"("tool_calls":[)" +
         list + R"(]}}],"id":"chatcmpl-stub","model":"stub-model","object":"chat.completion",)" + std::string(kUsage) +
         "}";
}

Reply TranscriptionReply(std::string_view text) { return Reply::Ok(std::string(text), "text/plain; charset=utf-8"); }

Reply AudioReply(std::string bytes) { return Reply::Ok(std::move(bytes), "audio/mpeg"); }

}  // namespace ai_stub
