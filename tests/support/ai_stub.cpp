/*
 * Builds canned HTTP replies for tests that stand in for an AI service: chat completions, errors,
 * embeddings, images, workspaces, uploads and server-sent event streams. Every body is assembled
 * as literal JSON text, and all strings go through JsonString, with fixed ids and timestamps so
 * the output is the same on every run. InPieces and CutBody turn body offsets into offsets on the
 * wire by adding the header length, so a Reply can pause or be cut partway through its body.
 * FailFirst queues a run of identical failures ahead of one success.
 */
#include "tests/support/ai_stub.h"

#include <cstdio>
#include <string>

namespace ai_stub {

namespace {

// This is the length of the status line and headers: the serialized reply minus its body.
std::size_t HeadBytes(const Reply& reply) { return reply.Wire().size() - reply.body.size(); }

}  // namespace

std::string JsonString(std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out = "\"";
  for (char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    switch (ch) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20) {
          out += "\\u00";
          out += kHex[c >> 4];
          out += kHex[c & 15];
        } else {
          out += ch;
        }
    }
  }
  return out + "\"";
}

Reply Json(int status, std::string body) { return Reply::Status(status, std::move(body), "application/json"); }

std::string ChatBody(const Chat& chat) {
  std::string choice = "{";
  // An empty finish_reason leaves the member out entirely.
  if (!chat.finish_reason.empty()) choice += "\"finish_reason\":" + JsonString(chat.finish_reason) + ",";
  // A non-empty content_json is inserted raw, which lets a test send null or a non-string value.
  // Otherwise the plain content is escaped.
  choice += "\"index\":0,\"message\":{\"content\":" +
            (chat.content_json.empty() ? JsonString(chat.content) : chat.content_json) + ",\"role\":\"assistant\"}}";
  std::string body = "{\"choices\":[" + choice + "],\"created\":1700000000,\"id\":\"chatcmpl-stub\",\"model\":" +
                     JsonString(chat.model) + ",\"object\":\"chat.completion\"";
  // The usage block is added only when asked for, and its token counts are copied as given.
  if (chat.usage)
    body += ",\"usage\":{\"completion_tokens\":" + std::to_string(chat.completion_tokens) +
            ",\"prompt_tokens\":" + std::to_string(chat.prompt_tokens) +
            ",\"total_tokens\":" + std::to_string(chat.total_tokens) + "}";
  return body + "}";
}

Reply ChatReply(const Chat& chat, int status) { return Json(status, ChatBody(chat)); }

std::string ErrorObjectBody(std::string_view message) {
  return "{\"error\":{\"message\":" + JsonString(message) + ",\"type\":\"stub_error\"}}";
}

std::string ErrorStringBody(std::string_view message) { return "{\"error\":" + JsonString(message) + "}"; }

std::string EmbeddingsBody(std::size_t values) {
  std::string body = "{\"data\":[{\"embedding\":[";
  char buf[32];
  for (std::size_t i = 0; i < values; ++i) {
    // Value i is (i+1) with six digits after "0.", so i = 0 gives 0.000001. The modulo keeps it to
    // six digits, so the value wraps to 0.000000 at i = 999999.
    std::snprintf(buf, sizeof buf, "%s0.%06zu", i ? "," : "", (i + 1) % 1000000);
    body += buf;
  }
  return body +
         "],\"index\":0,\"object\":\"embedding\"}],\"model\":\"stub-model\",\"object\":\"list\","
         "\"usage\":{\"prompt_tokens\":5,\"total_tokens\":5}}";
}

std::string ImagesBody(std::string_view member, std::string_view value) {
  return "{\"created\":1700000000,\"data\":[{" + JsonString(member) + ":" + JsonString(value) + "}]}";
}

std::string WorkspacesBody(const std::vector<std::string>& slugs, bool root_array) {
  std::string list = "[";
  // Ids count from 1, and each slug also serves as the name.
  for (std::size_t i = 0; i < slugs.size(); ++i)
    list += (i ? ",{\"id\":" : "{\"id\":") + std::to_string(i + 1) + ",\"name\":" + JsonString(slugs[i]) +
            ",\"slug\":" + JsonString(slugs[i]) + "}";
  list += "]";
  // The flag chooses between a bare array and one wrapped in a "workspaces" member.
  return root_array ? list : "{\"workspaces\":" + list + "}";
}

std::string WorkspaceChatBody(std::string_view text, std::string_view chat_id_json) {
  // chat_id_json is inserted unescaped, so the caller supplies a JSON number, string or null.
  return "{\"chatId\":" + std::string(chat_id_json) +
         ",\"close\":true,\"error\":null,\"id\":\"stub\",\"sources\":[],\"textResponse\":" + JsonString(text) +
         ",\"type\":\"textResponse\"}";
}

std::string UploadBody(std::string_view location, std::string_view name) {
  return "{\"documents\":[{\"chunkSource\":\"localfile://stub\",\"location\":" + JsonString(location) +
         ",\"name\":" + JsonString(name) +
         ",\"title\":\"Stub Title\",\"author\":\"Stub Author\",\"source\":\"stub source\","
         "\"tokenCount\":42.6,\"wordCount\":7}],\"error\":null,\"success\":true}";
}

std::string SseDeltaEvent(std::string_view delta_json, int choice) {
  // Each event is one "data: " line followed by a blank line, which ends the event.
  return "data: {\"choices\":[{\"delta\":" + std::string(delta_json) + ",\"finish_reason\":null,\"index\":" +
         std::to_string(choice) +
         "}],\"created\":1700000000,\"id\":\"chatcmpl-stub\",\"model\":\"stub-model\","
         "\"object\":\"chat.completion.chunk\"}\n\n";
}

std::string ToolCallDelta(int index, std::string_view arguments) {
  // The arguments fragment is sent as a JSON string, so partial JSON can be split across deltas.
  return "{\"tool_calls\":[{\"function\":{\"arguments\":" + JsonString(arguments) + "},\"index\":" +
         std::to_string(index) + "}]}";
}

std::string SseBody(const std::vector<std::string>& deltas, bool done) {
  std::string out;
  for (const std::string& d : deltas) out += SseDeltaEvent("{\"content\":" + JsonString(d) + "}");
  // The [DONE] line is left out when done is false, for tests of a stream that never finishes.
  if (done) out += "data: [DONE]\n\n";
  return out;
}

Reply SseReply(const std::vector<std::string>& deltas, bool done) {
  return Reply::Ok(SseBody(deltas, done), "text/event-stream");
}

Reply InPieces(Reply reply, const std::vector<std::size_t>& body_offsets, int ms) {
  const std::size_t head = HeadBytes(reply);
  // Pauses are added after any already present, each one at the header length plus the body
  // offset.
  for (std::size_t at : body_offsets) reply.pauses.push_back(Pause{head + at, ms});
  return reply;
}

Reply CutBody(Reply reply, std::size_t body_bytes) {
  // cut_at counts wire bytes, so the headers always go out in full and the body stops after
  // body_bytes.
  reply.cut_at = HeadBytes(reply) + body_bytes;
  return reply;
}

// With zero failures only the success is returned.
std::vector<Reply> FailFirst(std::size_t failures, const Reply& failure, const Reply& success) {
  std::vector<Reply> replies(failures, failure);
  replies.push_back(success);
  return replies;
}

}  // namespace ai_stub
