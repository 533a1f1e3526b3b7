/*
 * Tests the AIX completion module against a local stub HTTP server. It covers how setters validate
 * and normalise input, the exact JSON of chat and vision payloads, the request the module sends,
 * retry counts and back-off pauses, how answers are analysed into content, tokens and status,
 * clipboard copying, and the capped status log. Each fixture test starts from AIX_Initialize and
 * points the module at its own stub with a known key. Status lines are compared with AiTest::Line
 * under the tag of the routine that wrote them.
 */
#include <atomic>
#include <functional>
#include <thread>

#include "ai/aix.h"
#include "json/json.h"
#include "tests/ai/ai_fixture.h"

using ai_stub::Reply;

namespace {

// The stub serves this path, and the endpoint is the stub URL with it, so each request arrives
// with exactly this target.
constexpr std::string_view kChat = "/openai/v1/chat/completions";

struct AixTest : AiTest {
  void SetUp() override {
    AiTest::SetUp();
    // Initialising first, then setting key and endpoint, makes every request in these tests reach
    // this fixture's stub with the key "gk-key".
    AIX_Initialize();
    AIX_SetAPIKey("gk-key");
    AIX_SetEndpoint(stub.Url(kChat));
  }
  std::string Status() const { return A(AIX_GetStatusText()); }
  std::string Line(std::string_view routine, std::int32_t code, std::string_view text) const {
    return AiTest::Line("AIX", routine, code, text);
  }
  // The status line up to the length of the expected beginning.
  std::string StatusStart(std::size_t n) const { return Status().substr(0, n); }
  // As a member, the stub exists before SetUp runs, so its Url can be used there.
  ai_stub::Server stub;
};

// The first request of the process gives defaults only to what was never
// set: the key set before it survives. (Only meaningful before any other
// test of the module ran in this process.)
TEST(AixFirstUse, FirstRequestKeepsWhatTheCallerSet) {
  // An empty model means no request has yet applied the defaults, so the test only says something
  // in a fresh process.
  if (!AIX_GetModel().empty()) GTEST_SKIP() << "the module was set up by an earlier test";
  // With no model set, the payload builder returns an empty string.
  EXPECT_EQ(AIX_CreateGrokJSONPayload(u"x"), "");  // nothing set yet: no model
  ai_stub::Server stub;
  stub.Route(std::string(kChat), ai_stub::ChatReply({.content = "seen"}));
  AIX_SetAPIKey("first-key");
  AIX_SetEndpoint(stub.Url(kChat));
  EXPECT_EQ(AIX_VisionCompletion(u"p", "QUJD", "image/png"), u"seen");
  EXPECT_EQ(AIX_GetStatusCode(), 0) << PLT_Utf16ToAnsi(AIX_GetStatusText());
  EXPECT_EQ(stub.Last().Get("Authorization"), "Bearer first-key");
  // The first request filled in the default model and a max-token count of 4096, while keeping the
  // key and endpoint set before it.
  EXPECT_NE(stub.Last().body.find("\"model\":\"llama3-8b-8192\""), std::string::npos);
  EXPECT_EQ(AIX_GetMaxTokens(), 4096u);
}

// Rows run in order against the same module state. Out-of-range text numbers (temperature 2.5,
// top_p 1.1, frequency penalty -2.1) read back empty, surrounding blanks are trimmed, blank stop
// items are dropped and only three remain, and an unknown response format becomes "text".
TEST_F(AixTest, Setters) {
  struct Text {
    void (*set)(std::string_view);
    std::string (*get)();
    std::string in, stored;
  } texts[] = {
      {AIX_SetTemperature, AIX_GetTemperature, "abc", ""},
      {AIX_SetTemperature, AIX_GetTemperature, "2.5", ""},
      {AIX_SetTemperature, AIX_GetTemperature, " 1.5 ", "1.5"},
      {AIX_SetTemperature, AIX_GetTemperature, "2", "2"},
      {AIX_SetTopP, AIX_GetTopP, "1.1", ""},
      {AIX_SetTopP, AIX_GetTopP, "0.9", "0.9"},
      {AIX_SetPresencePenalty, AIX_GetPresencePenalty, "-2", "-2"},
      {AIX_SetFrequencyPenalty, AIX_GetFrequencyPenalty, "-2.1", ""},
      {AIX_SetStop, AIX_GetStop, "a, ,b,c,d,e", "a,b,c"},
      {AIX_SetStop, AIX_GetStop, "  ", ""},
      {AIX_SetResponseFormat, AIX_GetResponseFormat, "JSON_OBJECT", "json_object"},
      {AIX_SetResponseFormat, AIX_GetResponseFormat, "json", "text"},
      {AIX_SetModel, AIX_GetModel, "  ", "llama3-8b-8192"},
      {AIX_SetModel, AIX_GetModel, " m1 ", "m1"},
      {AIX_SetEndpoint, AIX_GetEndpoint, "", "https://api.groq.com/openai/v1/chat/completions"},
      {AIX_SetUser, AIX_GetUser, " u ", "u"},
      {AIX_SetAPIKey, AIX_GetAPIKey, " k ", "k"},
  };
  for (const Text& c : texts) {
    c.set(c.in);
    EXPECT_EQ(c.get(), c.stored) << c.in;
  }
  // Negative seeds other than -1 are kept. -1 reads back 0, and stream and clipboard flags clamp
  // any positive value to 1.
  struct Number {
    void (*set)(std::int32_t);
    std::int32_t (*get)();
    std::int32_t in, stored;
  } numbers[] = {
      {AIX_SetSeed, AIX_GetSeed, -1, 0},   {AIX_SetSeed, AIX_GetSeed, -5, -5},
      {AIX_SetStream, AIX_GetStream, -1, 0}, {AIX_SetStream, AIX_GetStream, 5, 1},
      {AIX_SetCopyToClipboard, AIX_GetCopyToClipboard, -1, 0},
      {AIX_SetCopyToClipboard, AIX_GetCopyToClipboard, 2, 1},
  };
  for (const Number& c : numbers) {
    c.set(c.in);
    EXPECT_EQ(c.get(), c.stored) << c.in;
  }
  // 128000 is the largest count kept; 128001 and 0 both become 4096.
  for (auto [in, stored] : {std::pair{128000u, 128000u}, {128001u, 4096u}, {0u, 4096u}, {1u, 1u}}) {
    AIX_SetMaxTokens(in);
    EXPECT_EQ(AIX_GetMaxTokens(), stored) << in;
  }
  EXPECT_EQ(Status(), "");  // setters write no status
}

// Keys come out in alphabetical order, and the default system message comes before the user's.
TEST_F(AixTest, PayloadsByteForByte) {
  EXPECT_EQ(AIX_CreateGrokJSONPayload(u"Hi"),
            R"({"max_tokens":4096,"messages":[{"content":"You are Grok, a helpful assistant.","role":"system"},)"
            R"({"content":"Hi","role":"user"}],"model":"llama3-8b-8192"})");
  AIX_SetTemperature("0.5");
  AIX_SetTopP("0.9");
  AIX_SetPresencePenalty("-1");
  AIX_SetFrequencyPenalty("1");
  AIX_SetStream(1);
  AIX_SetStop("a, ,b,c,d,e");
  AIX_SetResponseFormat("json_object");
  AIX_SetSeed(-5);
  AIX_SetUser("u1");
  AIX_SetMaxTokens(100);
  EXPECT_EQ(AIX_CreateGrokJSONPayload(u"漢😀"),
            R"({"max_tokens":100,"messages":[{"content":"You are Grok, a helpful assistant.","role":"system"},)"
            R"({"content":"\u6F22\uD83D\uDE00","role":"user"}],"model":"llama3-8b-8192",)"
            R"("response_format":{"type":"json_object"},"seed":-5,"stop":["a","b","c"],"stream":true,)"
            R"("temperature":0.5,"top_p":0.9,"user":"u1"})");
  // The vision request: one user message with the image as a data URL, the
  // penalties, no system message and no "stream".
  EXPECT_EQ(AIX_CreateGrokVisionPayload(u"What?", "QUJD", "image/png"),
            R"({"frequency_penalty":1,"max_tokens":100,"messages":[{"content":[{"text":"What?","type":"text"},)"
            R"({"image_url":{"url":"data:image/png;base64,QUJD"},"type":"image_url"}],"role":"user"}],)"
            R"("model":"llama3-8b-8192","presence_penalty":-1,"response_format":{"type":"json_object"},)"
            R"("seed":-5,"stop":["a","b","c"],"temperature":0.5,"top_p":0.9,"user":"u1"})");
  EXPECT_EQ(Status(), "");

  // A blank Base64 string or MIME type gives an empty payload and a 400 status from the vision
  // builder.
  struct Refusal {
    std::function<std::string()> build;
    std::string routine;
    std::int32_t code;
    std::string text;
  } refusals[] = {
      {[] { return AIX_CreateGrokVisionPayload(u"p", "  ", "image/png"); }, "AIX_CreateGrokVisionPayload", 400,
       "Image Base64 data is empty."},
      {[] { return AIX_CreateGrokVisionPayload(u"p", "QQ==", " "); }, "AIX_CreateGrokVisionPayload", 400,
       "Image MIME type is empty."},
  };
  for (const Refusal& c : refusals) {
    EXPECT_EQ(c.build(), "");
    EXPECT_EQ(Status(), Line(c.routine, c.code, c.text));
  }
}

TEST_F(AixTest, ChatCompletionAnswersAndRequest) {
  stub.Route(std::string(kChat), ai_stub::ChatReply({.content = "Two words here"}));
  EXPECT_EQ(AIX_ChatCompletion(u"漢😀"), u"Two words here");
  EXPECT_EQ(AIX_GetStatusCode(), 0);
  EXPECT_EQ(AIX_GetLastContentAnsi(), "Two words here");
  EXPECT_EQ(AIX_GetLastFinishReason(), u"stop");
  // "Two words here" counts 3 words. Tokens 11, 7 and 18 come from the stub's default usage block.
  EXPECT_EQ(AIX_GetLastWordCount(), 3);
  EXPECT_EQ(AIX_GetLastPromptTokens(), 11);
  EXPECT_EQ(AIX_GetLastCompletionTokens(), 7);
  EXPECT_EQ(AIX_GetLastTotalTokens(), 18);
  const ai_stub::Request r = stub.Last();
  EXPECT_EQ(r.method, "POST");
  EXPECT_EQ(r.target, kChat);
  EXPECT_EQ(r.Get("Authorization"), "Bearer gk-key");
  EXPECT_EQ(r.Get("Content-Type"), "application/json; charset=utf-8");
  // Index 1 is the user message, because index 0 is the system one.
  const JsonDoc doc(W_JSON_ParseUtf8(r.body));
  EXPECT_EQ(U8(W_JSON_GetStringByPath(doc.Get(), u"messages[1].content")), "漢😀");
  // Stream was never set, so the key is absent.
  EXPECT_EQ(r.body.find("stream"), std::string::npos);
  EXPECT_TRUE(TakePauses().empty());
}

TEST_F(AixTest, CallGrokApiOverridesReachThePayload) {
  stub.Route(std::string(kChat), ai_stub::ChatReply({}));
  ai_stub::Server other;
  other.Route("/x", ai_stub::ChatReply({}));
  std::string raw;
  // The padded URL is trimmed, and model, key and max tokens come from the call. A count of 0 for
  // stub requests proves the configured endpoint was bypassed.
  AIX_CallGrokAPI(u"p", " " + other.Url("/x") + " ", "m-call", "call-key", 77, 0, 0, raw);
  EXPECT_EQ(AIX_GetStatusCode(), 0);
  EXPECT_EQ(raw, ai_stub::ChatBody({}));
  EXPECT_EQ(stub.Count(), 0u);
  const ai_stub::Request r = other.Last();
  EXPECT_EQ(r.Get("Authorization"), "Bearer call-key");
  EXPECT_NE(r.body.find("\"model\":\"m-call\""), std::string::npos) << r.body;
  EXPECT_NE(r.body.find("\"max_tokens\":77"), std::string::npos) << r.body;
  // A max-token count above the service's bound is refused by the payload.
  AIX_CallGrokAPI(u"p", "", "", "", 128001, 0, 0, raw);
  EXPECT_EQ(Status(), Line("AIX_CreateGrokJSONPayload", 400, "AIX_MaxToken out of range."));
  AIX_SetAPIKey("");
  // An empty key stops the call with 401 before any request.
  AIX_CallGrokAPI(u"p", "", "", "", 0, 0, 0, raw);
  EXPECT_EQ(Status(), Line("AIX_CallGrokAPI", 401, "API key not set."));
}

// 503 and 429 take four requests with pauses of 500, 1000 and 2000 ms, while 401 is final after
// one. Either way the status is 404 with the HTTP code in its text, and the last content is empty.
TEST_F(AixTest, RetriesEndOnFinalAnswers) {
  struct Case {
    std::string name;
    std::function<void()> run;
    Reply reply;
    std::size_t requests;
    std::vector<std::uint64_t> pauses;
    std::string status_start;
  } cases[] = {
      {"chat 503", [] { AIX_ChatCompletion(u"p"); }, ai_stub::Json(503, "{}"), 4, {500, 1000, 2000},
       Line("AIX_CallGrokAPI", 404, "HTTP Request Failed after  4 attempts. HTP Code:  503, Msg: ")},
      {"chat 401", [] { AIX_ChatCompletion(u"p"); }, ai_stub::Json(401, "{}"), 1, {},
       Line("AIX_CallGrokAPI", 404, "HTTP Request Failed after  1 attempts. HTP Code:  401, Msg: ")},
      {"chat 429", [] { AIX_ChatCompletion(u"p"); }, ai_stub::Json(429, "{}"), 4, {500, 1000, 2000},
       Line("AIX_CallGrokAPI", 404, "HTTP Request Failed after  4 attempts. HTP Code:  429")},
      {"vision 503", [] { AIX_VisionCompletion(u"p", "QQ==", "image/png"); }, ai_stub::Json(503, "{}"), 4,
       {500, 1000, 2000}, Line("AIX_VisionCompletion", 404, "HTTP Request Failed. HTP Code:  503, Msg: ")},
      {"vision 401", [] { AIX_VisionCompletion(u"p", "QQ==", "image/png"); }, ai_stub::Json(401, "{}"), 1, {},
       Line("AIX_VisionCompletion", 404, "HTTP Request Failed. HTP Code:  401, Msg: ")},
  };
  for (const Case& c : cases) {
    // Clearing recorded requests and draining pauses makes each case's counts its own.
    stub.Clear();
    TakePauses();
    stub.Route(std::string(kChat), c.reply);
    c.run();
    EXPECT_EQ(stub.Count(), c.requests) << c.name;
    EXPECT_EQ(TakePauses(), c.pauses) << c.name;
    EXPECT_EQ(StatusStart(c.status_start.size()), c.status_start) << c.name;
    EXPECT_EQ(AIX_GetLastContent(), u"") << c.name;
  }
  // A URL refused before anything went out is not tried again.
  std::string raw;
  // A URL refused before sending, code 12006, is tried once even with five retries allowed.
  AIX_CallGrokAPI(u"p", "ftp://host/x", "", "", 0, 0, 5, raw);
  EXPECT_EQ(StatusStart(Line("AIX_CallGrokAPI", 404, "HTTP Request Failed after  1 attempts. HTP Code:  12006").size()),
            Line("AIX_CallGrokAPI", 404, "HTTP Request Failed after  1 attempts. HTP Code:  12006"));
  // Retries past ten are ten.
  stub.Route(std::string(kChat), ai_stub::Json(500, "{}"));
  stub.Clear();
  // Fifty retries are held to ten, giving 11 requests. The last pause is 500 ms doubled nine
  // times, 256000 ms.
  AIX_CallGrokAPI(u"p", "", "", "", 0, 0, 50, raw);
  EXPECT_EQ(stub.Count(), 11u);
  EXPECT_EQ(TakePauses().back(), 500ull << 9);
}

// Error bodies give 408 with the message quoted as content. Missing usage gives total 0, a missing
// finish reason reads "unknown", and JSON null content counts as success.
TEST_F(AixTest, AnalysisOfAnswers) {
  struct Case {
    std::string name, answer;
    std::int32_t code;
    std::string status_text;  // after the routine's tag
    std::u16string content;
    std::int32_t words, total;
    std::u16string finish;
  } cases[] = {
      {"error object", ai_stub::ErrorObjectBody("x"), 408, "API error response: x", u"\"Error: x\"", 0, 0, u""},
      {"error string", ai_stub::ErrorStringBody("x"), 408, "API error response: x", u"\"Error: x\"", 0, 0, u""},
      {"null content", ai_stub::ChatBody({.content_json = "null"}), 0, "", u"", 0, 18, u"stop"},
      {"array content", ai_stub::ChatBody({.content_json = "[1,2]"}), 407, "'content' field unexpected type ( 2).",
       u"", 0, 0, u""},
      {"no usage, no finish", ai_stub::ChatBody({.content = "a b", .finish_reason = "", .usage = false}), 0, "",
       u"a b", 2, 0, u"unknown"},
      // The parsed string is the content: a written backslash-n stays one.
      {"escapes", ai_stub::ChatBody({.content = "a\\nb \"q\""}), 0, "", u"a\\nb \"q\"", 2, 18, u"stop"},
      {"no choices", R"({"choices":[]})", 407, "No 'choices' array found or empty.", u"", 0, 0, u""},
      {"not an object", "[1]", 406, "Input does not appear to be JSON object.", u"", 0, 0, u""},
      {"blank", "  ", 400, "Input JSON string for analysis is empty.", u"", 0, 0, u""},
      {"broken", "{\"a\":", 406, "JSON Parse fail. ", u"", 0, 0, u""},
  };
  for (const Case& c : cases) {
    // Resetting before each case keeps one case's status out of the next.
    AIX_ResetStatus(0);
    // Choice 0 keeps these analyses from touching the clipboard.
    AnalyzeGrokResponse(W8(c.answer), 0);
    EXPECT_EQ(AIX_GetStatusCode(), c.code) << c.name;
    const std::string expected = c.code == 0 ? "" : Line("AnalyzeGrokResponse", c.code, c.status_text);
    EXPECT_EQ(StatusStart(expected.size()), expected) << c.name;
    EXPECT_EQ(AIX_GetLastContent(), c.content) << c.name;
    EXPECT_EQ(AIX_GetLastWordCount(), c.words) << c.name;
    EXPECT_EQ(AIX_GetLastTotalTokens(), c.total) << c.name;
    EXPECT_EQ(AIX_GetLastFinishReason(), c.finish) << c.name;
  }
  // The one-call operation gives nothing for a service error.
  stub.Route(std::string(kChat), ai_stub::Json(200, ai_stub::ErrorObjectBody("x")));
  EXPECT_EQ(AIX_ChatCompletion(u"p"), u"");
  EXPECT_EQ(AIX_GetStatusCode(), 408);
}

TEST_F(AixTest, ClipboardTakesAtMostHalfAMebicharacter) {
  AIX_SetCopyToClipboard(1);
  // 524288 characters are copied. One more leaves "old", three characters, on the clipboard and
  // logs a 499 line, yet the call's status stays 0.
  for (std::size_t n : {std::size_t{524288}, std::size_t{524289}}) {
    HTP_SetClipboard(u"old");
    stub.Route(std::string(kChat), ai_stub::ChatReply({.content = std::string(n, 'c')}));
    EXPECT_EQ(AIX_ChatCompletion(u"p").size(), n);
    EXPECT_EQ(AIX_GetStatusCode(), 0) << n;
    EXPECT_EQ(INT_GetClipboardText().size(), n == 524288 ? n : 3) << n;
    const bool warned = AIX_GetLog().find("Error (499): Content too large for clipboard.") != std::string::npos;
    EXPECT_EQ(warned, n == 524289) << n;
    // Resetting with 1 also empties the log, as the status test shows, so the next size's warning
    // check sees only its own lines.
    AIX_ResetStatus(1);
  }
  // Choice 0 never copies; -1 follows the setting.
  HTP_SetClipboard(u"old");
  AnalyzeGrokResponse(W8(ai_stub::ChatBody({.content = "new"})), 0);
  EXPECT_EQ(INT_GetClipboardText(), u"old");
  AnalyzeGrokResponse(W8(ai_stub::ChatBody({.content = "new"})), -1);
  EXPECT_EQ(INT_GetClipboardText(), u"new");
}

TEST_F(AixTest, StatusLinesAndLogCap) {
  // Code 0 drops the text, giving a status line with nothing after the tag.
  AIX_LogStatus("R", "ignored", 0);
  EXPECT_EQ(Status(), Line("R", 0, ""));
  // Of 120 lines, the log keeps the last 100, joined by CRLF. The status keeps the padding, while
  // the log entry loses its trailing blanks.
  for (int i = 0; i < 120; ++i) AIX_LogStatus("R", "  line " + std::to_string(i) + "  ", 402);
  EXPECT_EQ(Status(), Line("R", 402, "  line 119  "));
  const std::string log = AIX_GetLog();
  std::size_t lines = 1;
  for (std::size_t at = log.find("\r\n"); at != std::string::npos; at = log.find("\r\n", at + 2)) ++lines;
  EXPECT_EQ(lines, 100u);
  EXPECT_TRUE(log.ends_with("Error (402):   line 119"));
  AIX_ResetStatus(1);
  EXPECT_EQ(AIX_GetLog(), "");
  // After the reset, InitOnce applies the defaults again, model included.
  AIX_InitOnce();  // defaults through the setters, once
  EXPECT_EQ(AIX_GetModel(), "llama3-8b-8192");
}

// Settings change on another thread while requests run: each request works
// on its own copy (run under ThreadSanitizer by scripts/tsan.sh).
TEST_F(AixTest, SettersOnAnotherThread) {
  stub.Route(std::string(kChat), ai_stub::ChatReply({.content = "ok"}));
  std::atomic<bool> done{false};
  // The setter thread keeps changing temperature, model and stream until every request has
  // finished.
  std::thread setter([&] {
    for (int i = 0; !done; ++i) {
      AIX_SetTemperature(i % 2 ? "0.5" : "1");
      AIX_SetModel(i % 2 ? "a" : "b");
      AIX_SetStream(i % 2);
    }
  });
  // Every answer must still be "ok" while settings change underneath.
  for (int i = 0; i < 20; ++i) EXPECT_EQ(AIX_ChatCompletion(u"p"), u"ok");
  done = true;
  setter.join();
}

}  // namespace
