// The Gemini answers of the language-model stub.
#include "tests/support/ai_stub.h"

namespace ai_stub {

// Each part puts "functionCall" before "text", with a comma only when both are set, and a part
// with both empty becomes "{}". With `parts_member` false the content is just {"role":"model"}.
// For example, parts {"hi"} with the defaults give
// {"candidates":[{"content":{"parts":[{"text":"hi"}],"role":"model"},"finishReason":"STOP"}],"usageMetadata":{"totalTokenCount":42}}.
std::string GeminiBody(const std::vector<GeminiPart>& parts, std::string_view finish_reason, int total_tokens,
                       bool parts_member) {
  std::string content = "{";
  if (parts_member) {
    content += "\"parts\":[";
    for (std::size_t i = 0; i < parts.size(); ++i) {
      std::string part;
      if (!parts[i].function_call_json.empty()) part += "\"functionCall\":" + parts[i].function_call_json;
      if (!parts[i].text.empty()) part += std::string(part.empty() ? "" : ",") + "\"text\":" + JsonString(parts[i].text);
      content += (i ? ",{" : "{") + part + "}";
    }
    content += "],";
  }
  content += "\"role\":\"model\"}";
  // The candidate object stays open here so the optional finishReason can be appended; the closing
  // brace is added with the candidates array.
  std::string candidate = "{\"content\":" + content;
  if (!finish_reason.empty()) candidate += ",\"finishReason\":" + JsonString(finish_reason);
  std::string body = "{\"candidates\":[" + candidate + "}]";
  // Only a negative count drops usageMetadata; zero is still written.
  if (total_tokens >= 0) body += ",\"usageMetadata\":{\"totalTokenCount\":" + std::to_string(total_tokens) + "}";
  return body + "}";
}

std::string GeminiBlockBody(std::string_view reason) {
  return "{\"promptFeedback\":{\"blockReason\":" + JsonString(reason) + "}}";
}

std::string ImagenBody(std::string_view base64) {
  return "{\"predictions\":[{\"bytesBase64Encoded\":" + JsonString(base64) + ",\"mimeType\":\"image/png\"}]}";
}

std::string GeminiImageBody(std::string_view base64) {
  // The text part always comes before the image part, and this answer carries no usageMetadata.
  return "{\"candidates\":[{\"content\":{\"parts\":[{\"text\":\"Here is the image.\"},{\"inlineData\":{\"data\":" +
         JsonString(base64) + ",\"mimeType\":\"image/png\"}}],\"role\":\"model\"},\"finishReason\":\"STOP\"}]}";
}

// Members are written in name order; description and name are always present, the limits only when
// not negative, and methods_json is inserted unescaped, so it must already be valid JSON.
std::string GeminiModelsBody(const std::vector<GeminiModel>& models) {
  std::string body = "{\"models\":[";
  for (std::size_t i = 0; i < models.size(); ++i) {
    const GeminiModel& m = models[i];
    std::string entry = "{\"description\":" + JsonString(m.description);
    if (m.input_limit >= 0) entry += ",\"inputTokenLimit\":" + std::to_string(m.input_limit);
    entry += ",\"name\":" + JsonString(m.name);
    if (m.output_limit >= 0) entry += ",\"outputTokenLimit\":" + std::to_string(m.output_limit);
    if (!m.methods_json.empty()) entry += ",\"supportedGenerationMethods\":" + m.methods_json;
    body += (i ? "," : "") + entry + "}";
  }
  return body + "]}";
}

}  // namespace ai_stub
