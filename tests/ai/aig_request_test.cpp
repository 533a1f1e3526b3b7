// The Gemini client against the stub: the chat request and the analysis of
// its answers, the caller's URL and time-out rules, the key kept out of
// sight, and threads running side by side.
#include <thread>

#include "ai/aig.h"
#include "tests/ai/ai_fixture.h"

using ai_stub::GeminiPart;

namespace {

constexpr std::string_view kModels = "/v1beta/models";
constexpr std::string_view kChat = "/v1beta/models/gemini-2.5-flash:generateContent";

struct AigRequestTest : AiTest {
  void SetUp() override {
    AiTest::SetUp();
    AIG_Initialize();
    AIG_SetAPIKey("test-key");
    AIG_SetBaseURL(stub.Url(kModels));
  }
  static std::string Status() { return A(AIG_GetStatusText()); }
  ai_stub::Server stub;
};

TEST_F(AigRequestTest, ChatAnswers) {
  stub.Route(std::string(kChat), ai_stub::Json(200, ai_stub::GeminiBody({{"Hello "}, {"world, friend"}}, "STOP", 17)));
  EXPECT_EQ(AIG_ChatCompletion(u"Hi", "", ""), u"Hello world, friend");
  EXPECT_EQ(AIG_GetStatusCode(), 0);
  EXPECT_EQ(AIG_GetLastFinishReason(), u"STOP");
  EXPECT_EQ(AIG_GetLastTotalTokens(), 17);
  EXPECT_EQ(AIG_GetLastWordCount(), 3);
  EXPECT_EQ(AIG_GetLastHasFunctionCall(), 0);
  EXPECT_EQ(AIG_GetLastFunctionCalls(), "");
  const ai_stub::Request sent = stub.Last();
  EXPECT_EQ(sent.method, "POST");
  EXPECT_EQ(sent.target, kChat);  // no key in the URL
  EXPECT_EQ(sent.Get("x-goog-api-key"), "test-key");
  EXPECT_EQ(sent.Get("Content-Type"), "application/json");
  EXPECT_EQ(sent.body, AIG_CreateGoogleJSONPayload(u"Hi", "", ""));
  EXPECT_EQ(A(AIG_GetLastResponse()), ai_stub::GeminiBody({{"Hello "}, {"world, friend"}}, "STOP", 17));

  // An image goes along as a second part.
  EXPECT_EQ(AIG_ChatCompletion(u"What?", "QUJD", "image/png"), u"Hello world, friend");
  EXPECT_NE(stub.Last().body.find(R"({"inline_data":{"data":"QUJD","mime_type":"image/png"}})"), std::string::npos);
}

TEST_F(AigRequestTest, AnalysisOfEachAnswerShape) {
  // Function calls without text.
  AIG_AnalyzeGoogleResponse(W8(ai_stub::GeminiBody({{"", R"({"args":{"a":1},"name":"f"})"},
                                                     {"", R"({"name":"g"})"}},
                                                    "STOP", -1)),
                            0);
  EXPECT_EQ(AIG_GetStatusCode(), 0);
  EXPECT_EQ(AIG_GetLastHasFunctionCall(), 1);
  EXPECT_EQ(AIG_GetLastFunctionCalls(), R"([{"args":{"a":1},"name":"f"},{"name":"g"}])");
  EXPECT_EQ(AIG_GetLastContent(), u"");
  EXPECT_EQ(AIG_GetLastWordCount(), 1);
  EXPECT_EQ(AIG_GetLastTotalTokens(), 0);

  // Text in UTF-8 both ways.
  AIG_AnalyzeGoogleResponse(W8(ai_stub::GeminiBody({{"caf\xC3\xA9 ok"}})), 0);
  EXPECT_EQ(AIG_GetLastContent(), u"caf\u00e9 ok");
  EXPECT_EQ(AIG_GetLastContentUtf8(), "caf\xC3\xA9 ok");
  EXPECT_EQ(AIG_GetLastHasFunctionCall(), 0);

  // No parts and no finish reason.
  AIG_AnalyzeGoogleResponse(W8(ai_stub::GeminiBody({}, "", -1, false)), 0);
  EXPECT_EQ(AIG_GetStatusCode(), 0);
  EXPECT_EQ(AIG_GetLastFinishReason(), u"EMPTY_RESPONSE");
  EXPECT_EQ(AIG_GetLastContent(), u"");
  EXPECT_EQ(AIG_GetLastWordCount(), 1);

  struct Case {
    std::string answer;
    std::int32_t code;
    std::string text;
    std::u16string content, finish;
  } cases[] = {
      {ai_stub::ErrorObjectBody("quota gone"), 208, "API Returned Error: quota gone", u"Error: quota gone", u"UNKNOWN"},
      {ai_stub::GeminiBlockBody("SAFETY"), 208, "Prompt Blocked: SAFETY",
       u"[BLOCK] Response blocked due to safety settings: SAFETY", u"SAFETY"},
      {"", 200, "Input JSON is empty.", u"", u""},
      {"{not json", 206, "JSON Parse Failed: ", u"", u""},
      {R"({"candidates":[]})", 207, "No candidates returned.", u"", u""},
  };
  for (const Case& c : cases) {
    AIG_AnalyzeGoogleResponse(W8(ai_stub::GeminiBody({{"kept"}})), 0);
    AIG_ResetStatus(0);
    AIG_AnalyzeGoogleResponse(W8(c.answer), 0);
    EXPECT_EQ(AIG_GetStatusCode(), c.code) << c.answer;
    const std::string expected = Line("AIG", "AIG_AnalyzeGoogleResponse", c.code, c.text);
    EXPECT_EQ(Status().substr(0, expected.size()), expected);
    // Failures that read no answer keep the previous results.
    EXPECT_EQ(AIG_GetLastContent(), c.content.empty() ? u"kept" : c.content) << c.answer;
    if (!c.finish.empty()) {
      EXPECT_EQ(AIG_GetLastFinishReason(), c.finish);
    }
  }

  // The one-call operation returns nothing for a block.
  stub.Route(std::string(kChat), ai_stub::Json(200, ai_stub::GeminiBlockBody("OTHER")));
  EXPECT_EQ(AIG_ChatCompletion(u"Hi", "", ""), u"");
  EXPECT_EQ(AIG_GetStatusCode(), 208);
}

TEST_F(AigRequestTest, ClipboardChoice) {
  const std::u16string answer = W8(ai_stub::GeminiBody({{"to the clipboard"}}));
  HTP_SetClipboard(u"before");
  AIG_AnalyzeGoogleResponse(answer, -1);  // the thread's switch is off
  EXPECT_EQ(INT_GetClipboardText(), u"before");
  AIG_AnalyzeGoogleResponse(answer, 2);
  EXPECT_EQ(INT_GetClipboardText(), u"to the clipboard");
  AIG_SetCopyToClipboard(1);
  AIG_AnalyzeGoogleResponse(W8(ai_stub::GeminiBlockBody("SAFETY")), -1);
  EXPECT_EQ(INT_GetClipboardText(), u"[BLOCK] Response blocked due to safety settings: SAFETY");
}

TEST_F(AigRequestTest, CallerFailuresAndUrls) {
  // A refused request: 204 with the body quoted after "Response: ".
  stub.Route(std::string(kChat), ai_stub::Json(400, R"({"error":{"message":"bad"}})"));
  AIG_AnalyzeGoogleResponse(W8(ai_stub::GeminiBody({{"earlier"}})), 0);
  EXPECT_EQ(AIG_ChatCompletion(u"Hi", "", ""), u"");
  EXPECT_EQ(AIG_GetStatusCode(), 204);
  const std::string line = Status();
  const std::string head = Line("AIG", "AIG_CallAPI", 204, "HTTP Transport Failed (Status 0).\r\nHTP Internal: ");
  EXPECT_EQ(line.substr(0, head.size()), head);
  EXPECT_TRUE(line.ends_with("\r\nResponse: {\"error\":{\"message\":\"bad\"}}")) << line;
  EXPECT_EQ(AIG_GetLastContent(), u"earlier");

  // Long bodies are cut at 2000 characters, empty ones named.
  stub.Route(std::string(kChat), ai_stub::Json(500, std::string(2500, 'z')));
  EXPECT_EQ(AIG_CallAPI("POST", AIG_BuildModelURL(), "{}"), 204);
  EXPECT_TRUE(Status().ends_with("Response: [Response too large/binary, truncated]: " + std::string(2000, 'z') + "..."));
  stub.Route(std::string(kChat), ai_stub::Json(503, ""));
  EXPECT_EQ(AIG_CallAPI("POST", AIG_BuildModelURL(), "{}"), 204);
  EXPECT_TRUE(Status().ends_with("Response: [No Body Returned]"));

  // A URL the caller built with its own key goes out unchanged and alone.
  stub.Route(std::string(kChat), ai_stub::Json(200, ai_stub::GeminiBody({{"ok"}})));
  const std::string own = AIG_BuildModelURL() + "?alt=json&key=own-key";
  EXPECT_EQ(AIG_CallAPI("POST", own, "{}"), 0);
  EXPECT_EQ(stub.Last().target, std::string(kChat) + "?alt=json&key=own-key");
  EXPECT_FALSE(stub.Last().Has("x-goog-api-key"));
  EXPECT_EQ(AIG_GetLastResponse(), W8(ai_stub::GeminiBody({{"ok"}})));
  // A failure keeps the last response text.
  stub.Route(std::string(kChat), ai_stub::Json(502, "gone"));
  EXPECT_EQ(AIG_CallAPI("POST", AIG_BuildModelURL(), "{}"), 204);
  EXPECT_EQ(AIG_GetLastResponse(), W8(ai_stub::GeminiBody({{"ok"}})));

  // Missing key and an unsupported model name.
  AIG_SetAPIKey("");
  EXPECT_EQ(AIG_ChatCompletion(u"Hi", "", ""), u"");
  EXPECT_EQ(Status(), Line("AIG", "AIG_ChatCompletion", 201, "API Key missing."));
  for (const ai_stub::Request& r : stub.Requests()) EXPECT_EQ(r.target.find("key=test"), std::string::npos);
}

TEST_F(AigRequestTest, ReceiveTimeoutRaisedForTheCallOnly) {
  // The answer comes after 500 ms: within the raised time-out, past the
  // thread's own 100 ms.
  stub.Route(std::string(kChat), ai_stub::InPieces(ai_stub::Json(200, ai_stub::GeminiBody({{"late"}})), {0}, 500));
  stub.Route(std::string(kModels),
             ai_stub::InPieces(ai_stub::Json(200, ai_stub::GeminiModelsBody({{"models/m", "", -1, -1, ""}})), {0}, 500));
  HTP_SetReceiveTimeout(100);
  EXPECT_EQ(AIG_ChatCompletion(u"Hi", "", ""), u"late");
  EXPECT_EQ(HTP_GetReceiveTimeout(), 100);
  // The model list keeps the thread's time-out.
  EXPECT_EQ(AIG_ListModels(), "Error: HTTP Transport Failed.");
  EXPECT_EQ(HTP_GetReceiveTimeout(), 100);
  // Also after a failed call; time-outs of 0 and above 180000 stay as they are.
  stub.Route(std::string(kChat), ai_stub::Json(500, ""));
  EXPECT_EQ(AIG_CallAPI("POST", AIG_BuildModelURL(), "{}"), 204);
  EXPECT_EQ(HTP_GetReceiveTimeout(), 100);
  HTP_SetReceiveTimeout(200000);
  EXPECT_EQ(AIG_CallAPI("POST", AIG_BuildModelURL(), "{}"), 204);
  EXPECT_EQ(HTP_GetReceiveTimeout(), 200000);
}

TEST_F(AigRequestTest, MarkerKeyIsShownNowhere) {
  constexpr std::string_view kMarker = "gk-MARKER-5e1d0b";
  AIG_SetAPIKey(kMarker);
  HTP_SetDebug(1);
  ::testing::internal::CaptureStderr();
  stub.Route(std::string(kChat), ai_stub::Json(401, R"({"error":{"message":"denied"}})"));
  AIG_ChatCompletion(u"Hi", "", "");
  const std::string after_chat = Status() + AIG_GetLog();
  AIG_SetModel("imagen-4.0");
  stub.Route("/v1beta/models/imagen-4.0:predict", ai_stub::Json(403, "{}"));
  AIG_GenerateImage(u"cat", "", 1);
  stub.Route(std::string(kModels), ai_stub::Json(500, "{}"));
  AIG_ListModels();
  // A URL the caller built with the key: its query is shown nowhere.
  AIG_CallAPI("POST", AIG_BuildModelURL() + "?key=" + std::string(kMarker), "{}");
  // A server that is not there.
  AIG_SetBaseURL("http://127.0.0.1:1/v1beta/models");
  AIG_ChatCompletion(u"Hi", "", "");
  HTP_SetDebug(0);
  const std::string err = ::testing::internal::GetCapturedStderr();
  const std::string shown = after_chat + Status() + AIG_GetLog() + HTP_GetLastErrorText() + HTP_GetErrorLog() + err;
  EXPECT_EQ(shown.find(kMarker), std::string::npos) << shown;
  EXPECT_NE(err.find("[Chat] Starting..."), std::string::npos);
  EXPECT_NE(AIG_GetLog().find("Error (204)"), std::string::npos);
  for (const ai_stub::Request& r : stub.Requests()) {
    if (r.target.find("key=") != std::string::npos) continue;  // the caller's own URL
    EXPECT_EQ(r.Get("x-goog-api-key"), kMarker);
  }
}

TEST_F(AigRequestTest, ThreadsWithTheirOwnModels) {
  stub.Route("/v1beta/models/alpha:generateContent", ai_stub::Json(200, ai_stub::GeminiBody({{"from alpha"}})));
  stub.Route("/v1beta/models/beta:generateContent", ai_stub::Json(200, ai_stub::GeminiBody({{"from beta"}})));
  const std::string base = stub.Url(kModels);
  auto run = [&](std::string model, std::u16string& last, int& good) {
    // A new thread has no method of its own until it sets one.
    AIG_SetMethod("");
    AIG_SetBaseURL(base);
    AIG_SetModel(model);
    for (int i = 0; i < 20; ++i) {
      last = AIG_ChatCompletion(u"Hi", "", "");
      good += last == u"from " + PLT_AnsiToUtf16(model) ? 1 : 0;
    }
  };
  std::u16string a, b;
  int good_a = 0, good_b = 0;
  std::thread ta(run, "alpha", std::ref(a), std::ref(good_a));
  std::thread tb(run, "beta", std::ref(b), std::ref(good_b));
  // Process settings changed meanwhile on this thread.
  for (int i = 0; i < 20; ++i) AIG_SetTemperature(i % 2 ? 0.5f : 3.0f);
  ta.join();
  tb.join();
  EXPECT_EQ(good_a, 20);
  EXPECT_EQ(good_b, 20);
  EXPECT_EQ(AIG_GetModel(), "gemini-2.5-flash");
}

}  // namespace
