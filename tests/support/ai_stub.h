// A language-model service on loopback, for the tests and benchmarks of the
// AI clients: the scripted server of http_stub.h (routes with replies in
// turn, timed pieces, cuts at any byte, stalls, silence, request recording,
// multipart splitting) plus builders of the answers the clients read, in
// each service's wire format. Tests point every endpoint setting at
// Server::Url(...); nothing leaves the machine.
//
//   ai_stub::Server stub;
//   stub.Route(ai_stub::kChatPath, ai_stub::ChatReply({.content = "Hi"}));
//   AIX_SetEndpoint(stub.Url(ai_stub::kChatPath));
//   ... stub.Last().body is the payload sent ...
//
// Every builder takes and writes UTF-8. A service's answers are added here
// as its client is built.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/http_stub.h"

namespace ai_stub {

using http_stub::Header;
using http_stub::Pause;
using http_stub::Reply;
using http_stub::Request;
using http_stub::Server;

// The path of the chat-completions services (the OpenAI-compatible client's
// default endpoint has "/openai" before it).
constexpr std::string_view kChatPath = "/v1/chat/completions";

// `text` as a JSON string, quotes included; bytes above 127 pass as they are.
std::string JsonString(std::string_view text);

// A reply of JSON text ("application/json").
Reply Json(int status, std::string body);

// ---- Chat completions ------------------------------------------------------

struct Chat {
  std::string content = "Hello from the stub.";
  // When not empty, the JSON text put as "content" instead of the string
  // (null, [1,2], {}, ...).
  std::string content_json{};
  std::string finish_reason = "stop";  // "" leaves the member out
  bool usage = true;
  int prompt_tokens = 11, completion_tokens = 7, total_tokens = 18;
  std::string model = "stub-model";
};

// {"choices":[{"finish_reason":...,"index":0,"message":{"content":...,
// "role":"assistant"}}],"created":..,"id":..,"model":..,"object":
// "chat.completion","usage":{...}}
std::string ChatBody(const Chat& chat);
Reply ChatReply(const Chat& chat, int status = 200);

// {"error":{"message":m,"type":"stub_error"}} and {"error":m}.
std::string ErrorObjectBody(std::string_view message);
std::string ErrorStringBody(std::string_view message);

// ---- Embeddings and images ---------------------------------------------------

// {"data":[{"embedding":[v0,v1,...],"index":0,"object":"embedding"}],
// "model":"stub-model","object":"list","usage":{"prompt_tokens":5,
// "total_tokens":5}}: `values` numbers (0.001, 0.002, ...).
std::string EmbeddingsBody(std::size_t values);
// {"created":1700000000,"data":[{"<member>":value}]}: member "url" or
// "b64_json".
std::string ImagesBody(std::string_view member, std::string_view value);

// ---- Workspace server ----------------------------------------------------------

// The workspace list: {"workspaces":[{"id":1,"name":..,"slug":..},...]}, or
// the array alone when `root_array`.
std::string WorkspacesBody(const std::vector<std::string>& slugs, bool root_array = false);
// A workspace chat answer: {"chatId":<chat_id_json>,"close":true,"error":
// null,"id":"stub","sources":[],"textResponse":..,"type":"textResponse"}.
std::string WorkspaceChatBody(std::string_view text, std::string_view chat_id_json = "\"c-1\"");
// A document upload answer with one document of the given location and name.
std::string UploadBody(std::string_view location, std::string_view name);

// ---- Streamed chat (server-sent events) --------------------------------------

// One event: "data: " + a chunk whose choices[0] is the choice of that
// "index" with `delta_json` (a JSON object text) as its delta + "\n\n".
std::string SseDeltaEvent(std::string_view delta_json, int choice = 0);
// A delta with a piece of a tool call's arguments:
// {"tool_calls":[{"function":{"arguments":..},"index":index}]}.
std::string ToolCallDelta(int index, std::string_view arguments);
// One event per delta (SseDeltaEvent of {"content":delta}), then
// "data: [DONE]\n\n" when `done`.
std::string SseBody(const std::vector<std::string>& deltas, bool done = true);
// The events as a "text/event-stream" reply.
Reply SseReply(const std::vector<std::string>& deltas, bool done = true);

// ---- Scripting ------------------------------------------------------------------

// The reply with a pause of `ms` before each of the body's byte offsets
// given (offsets count from the body's first byte, after the head).
Reply InPieces(Reply reply, const std::vector<std::size_t>& body_offsets, int ms);
// The reply cut after `body_bytes` bytes of its body: the connection closes
// there.
Reply CutBody(Reply reply, std::size_t body_bytes);
// `failures` times the failure, then the success for every later request.
std::vector<Reply> FailFirst(std::size_t failures, const Reply& failure, const Reply& success);

// ---- Gemini ----------------------------------------------------------------------

// One part of a generateContent answer: a text, a function call (JSON
// object text), or both; an empty member is left out.
struct GeminiPart {
  GeminiPart(std::string t, std::string call = "") : text(std::move(t)), function_call_json(std::move(call)) {}
  std::string text;
  std::string function_call_json;
};
// {"candidates":[{"content":{"parts":[...],"role":"model"},"finishReason":
// ..}],"usageMetadata":{"totalTokenCount":n}}; `parts_member` false leaves
// "parts" out, an empty finish reason the member, a negative count the
// usage.
std::string GeminiBody(const std::vector<GeminiPart>& parts, std::string_view finish_reason = "STOP",
                       int total_tokens = 42, bool parts_member = true);
// {"promptFeedback":{"blockReason":reason}}
std::string GeminiBlockBody(std::string_view reason);
// {"predictions":[{"bytesBase64Encoded":b64,"mimeType":"image/png"}]}
std::string ImagenBody(std::string_view base64);
// A generateContent answer with a text part, then the image as
// {"inlineData":{"data":b64,"mimeType":"image/png"}}.
std::string GeminiImageBody(std::string_view base64);

struct GeminiModel {
  std::string name;  // "models/gemini-x"
  std::string description;
  int input_limit = -1, output_limit = -1;  // negative: left out
  // JSON text of "supportedGenerationMethods"; empty leaves it out.
  std::string methods_json;
};
// {"models":[{...},...]}
std::string GeminiModelsBody(const std::vector<GeminiModel>& models);

// ---- OpenAI: Responses, tool calls, transcription and speech -------------------

constexpr std::string_view kResponsesPath = "/v1/responses";
constexpr std::string_view kEmbeddingsPath = "/v1/embeddings";
constexpr std::string_view kImagesPath = "/v1/images/generations";
constexpr std::string_view kTranscriptionPath = "/v1/audio/transcriptions";
constexpr std::string_view kSpeechPath = "/v1/audio/speech";

// {"choices":[{"finish_reason":..,"index":0,"text":<text_json>}],...,
// "usage":{...}}: the text as JSON ("null", a number, ...) or a string.
std::string ResponsesBody(std::string_view text, std::string_view finish_reason = "stop");
std::string ResponsesBodyJson(std::string_view text_json);

struct ToolCall {
  std::string id, name;
  // The arguments as JSON: usually a JSON string holding the arguments'
  // text, as the service sends them.
  std::string arguments_json;
};
// A chat answer whose message asks for the calls (content null), with usage.
std::string ToolCallsBody(const std::vector<ToolCall>& calls);

// The transcription's plain text answer ("text/plain; charset=utf-8").
Reply TranscriptionReply(std::string_view text);
// Audio bytes ("audio/mpeg").
Reply AudioReply(std::string bytes);

}  // namespace ai_stub
