/*
 * Tests the `AID_` chat client end to end against the stub server: how its setters normalise or
 * default their input, the exact JSON payload, a full request and reply, the status codes for
 * failures, and replies with missing members. Each fixture test first initialises the client, then
 * sets a key and points the endpoint at the stub. That is why `AidBeforeInit` checks the
 * uninitialised state separately and skips when an earlier test has already initialised it. Status
 * lines are compared against lines built with the module tag "AID".
 */
#include "ai/aid.h"
#include "tests/ai/ai_fixture.h"

using ai_stub::Reply;

namespace {

struct AidTest : AiTest {
  void SetUp() override {
    AiTest::SetUp();
    AID_Initialize();
    AID_SetAPIKey("sk-test");
    AID_SetEndpoint(stub.Url(ai_stub::kChatPath));
  }
  // `Status` converts the UTF-16 status text to narrow text with `A`; `Line` builds the expected
  // status line for this module.
  std::string Status() const { return A(AID_GetStatusText()); }
  std::string Line(std::string_view routine, std::int32_t code, std::string_view text) const {
    return AiTest::Line("AID", routine, code, text);
  }
  ai_stub::Server stub;
};

// Runs first in a fresh process (each test does under ctest): the settings
// are empty until an initialisation.
TEST(AidBeforeInit, SettingsAreEmptyUntilInitialised) {
  if (!AID_GetModel().empty()) GTEST_SKIP() << "initialised by an earlier test in this process";
  EXPECT_EQ(AID_GetMaxTokens(), 0u);
  // The codes are checked in order: 801 while the key is empty, then 802 while the endpoint is
  // empty. An empty model also reports 802, this time from the payload build.
  EXPECT_EQ(AID_CallAPI(u"x"), 801);
  AID_SetAPIKey("k");
  EXPECT_EQ(AID_CallAPI(u"x"), 802);
  EXPECT_NE(PLT_Utf16ToAnsi(AID_GetStatusText()).find("Endpoint not set."), std::string::npos);
  AID_SetEndpoint("http://127.0.0.1:9/v1/chat/completions");
  EXPECT_EQ(AID_CreatePayload(u"x"), "");
  EXPECT_EQ(AID_GetStatusCode(), 802);
  EXPECT_NE(PLT_Utf16ToAnsi(AID_GetStatusText()).find("Model not set."), std::string::npos);
  EXPECT_EQ(AID_GetLastTotalTokens(), 0);  // not -1 before an initialisation
}

TEST_F(AidTest, Setters) {
  // Initialisation leaves one OK line as both the status and the whole log.
  EXPECT_EQ(Status(), Line("AID_Initialize", 0, ""));
  EXPECT_EQ(AID_GetLog(), Line("AID_Initialize", 0, ""));
  // A blank model falls back to the default model, and other names are trimmed.
  AID_SetModel("  ");
  EXPECT_EQ(AID_GetModel(), "deepseek-chat");
  AID_SetModel(" deepseek-reasoner ");
  EXPECT_EQ(AID_GetModel(), "deepseek-reasoner");
  // Spaces and trailing slashes are stripped, and an empty endpoint restores the default.
  AID_SetEndpoint(" http://h/v1/chat/completions// ");
  EXPECT_EQ(AID_GetEndpoint(), "http://h/v1/chat/completions");
  AID_SetEndpoint("");
  EXPECT_EQ(AID_GetEndpoint(), "https://api.deepseek.com/v1/chat/completions");
  // Zero max tokens becomes 1024. The response format is lowercased, and any value other than json
  // becomes text. A nonzero clipboard flag, -7 here, is stored as 1.
  AID_SetMaxTokens(0);
  EXPECT_EQ(AID_GetMaxTokens(), 1024u);
  AID_SetResponseFormat(" JSON ");
  EXPECT_EQ(AID_GetResponseFormat(), "json");
  AID_SetResponseFormat("xml");
  EXPECT_EQ(AID_GetResponseFormat(), "text");
  AID_SetCopyToClipboard(-7);
  EXPECT_EQ(AID_GetCopyToClipboard(), 1);
  AID_SetAPIKey("  k  ");
  EXPECT_EQ(AID_GetAPIKey(), "k");

  struct Temp {
    std::string in, stored;
    std::int32_t code;
    std::string warning;
  } temps[] = {
      {"1,5", "1.5", 0, ""},
      {" 0.3 ", "0.3", 0, ""},
      {"", "0.7", 0, ""},
      {"2.5", "0.7", 800, "Value out of range (0.0-2.0). Using default."},
      {"warm", "0.7", 800, "Value is not numeric. Using default."},
  };
  for (const Temp& t : temps) {
    // Resetting before each setter call leaves only that call's warning in the status. An empty
    // input keeps the default 0.7 with no warning, while a bad or out-of-range input keeps it with
    // code 800.
    AID_ResetStatus(0);
    AID_SetTemperature(t.in);
    EXPECT_EQ(AID_GetTemperature(), t.stored) << t.in;
    EXPECT_EQ(AID_GetStatusCode(), t.code) << t.in;
    EXPECT_EQ(Status(), t.code ? Line("AID_SetTemperature", t.code, t.warning) : "") << t.in;
  }
  // A warning stays until the next build resets the status.
  AID_CreatePayload(u"x");
  EXPECT_EQ(AID_GetStatusCode(), 0);
}

TEST_F(AidTest, PayloadsByteForByte) {
  const std::string system = R"({"content":"You are the allknowing Yoga-Master you will output in )";
  // The keys come out in alphabetical order. With the settings as initialised, `max_tokens` and
  // `response_format` are absent. The system message ends with the format name.
  EXPECT_EQ(AID_CreatePayload(u"Hi"), R"({"messages":[)" + system + R"(text","role":"system"},)" +
                                          R"({"content":"Hi","role":"user"}],"model":"deepseek-chat",)"
                                          R"("stream":false,"temperature":0.7})");
  AID_SetResponseFormat("JSON");
  AID_SetMaxTokens(2000);
  AID_SetTemperature("1,25");
  AID_SetModel("m");
  EXPECT_EQ(AID_CreatePayload(u"\u6F22\U0001F600 \"q\"\n"),
            R"({"max_tokens":2000,"messages":[)" + system + R"(json","role":"system"},)" +
                R"({"content":"\u6F22\uD83D\uDE00 \"q\"\n","role":"user"}],"model":"m",)"
                R"("response_format":{"type":"json_object"},"stream":false,"temperature":1.25})");
  EXPECT_EQ(AID_GetStatusCode(), 0);
}

TEST_F(AidTest, ChatCompletionAgainstTheStub) {
  stub.Route(std::string(ai_stub::kChatPath), ai_stub::ChatReply({.content = "one, two! (three)"}));
  EXPECT_EQ(AID_ChatCompletion(u"Hello \u6F22\U0001F600"), u"one, two! (three)");
  EXPECT_EQ(AID_GetStatusCode(), 0);
  const ai_stub::Request got = stub.Last();
  EXPECT_EQ(got.method, "POST");
  EXPECT_EQ(got.target, ai_stub::kChatPath);
  EXPECT_EQ(got.Get("Content-Type"), "application/json; charset=utf-8");
  EXPECT_EQ(got.Get("Authorization"), "Bearer sk-test");
  // The body sent equals a payload built on its own from the same text.
  EXPECT_EQ(got.body, AID_CreatePayload(u"Hello \u6F22\U0001F600"));
  EXPECT_NE(got.body.find(R"("content":"Hello \u6F22\uD83D\uDE00")"), std::string::npos);
  EXPECT_EQ(AID_GetLastFinishReason(), "stop");
  // The 18 tokens come from the stub's standard chat reply body.
  EXPECT_EQ(AID_GetLastTotalTokens(), 18);
  EXPECT_EQ(AID_GetLastWordCount(), 3);
  EXPECT_EQ(AID_GetLastRawResponse(), ai_stub::ChatBody({.content = "one, two! (three)"}));
  // The last response is the raw response widened with `W8`.
  EXPECT_EQ(AID_GetLastResponse(), W8(AID_GetLastRawResponse()));
}

TEST_F(AidTest, FailureCodes) {
  struct Case {
    std::string name;
    Reply reply;
    std::int32_t call, analyze;
    std::string text;           // the status line's text, after the code
    std::u16string content;     // the content field afterwards
  } cases[] = {
      {"error answer", ai_stub::Json(200, ai_stub::ErrorObjectBody("quota")), 0, 808, "API returned error: quota",
       u"\"Error: quota\""},
      {"not JSON", Reply::Ok("plain words"), 0, 806, "Input does not appear to be JSON.", u""},
      {"empty body", Reply::Ok(""), 0, 800, "Input JSON string is empty.", u""},
      {"no choices", ai_stub::Json(200, R"({"choices":[]})"), 0, 807, "Failed get content. ", u""},
      {"content array", ai_stub::ChatReply({.content_json = "[1]"}), 0, 807, "Failed get content. ", u""},
      {"500 with body", ai_stub::Json(500, "{\"e\":1}"), 804, 0, "HTTP Request Failed. HTP Code:  500, Msg: ", u""},
  };
  for (const Case& c : cases) {
    stub.Route(std::string(ai_stub::kChatPath), c.reply);
    stub.Clear();
    // `AnalyzeResponse` runs only when the call itself succeeded. Each case sends exactly one
    // request, so 500 is not retried here. Statuses are compared by prefix because some texts end
    // in the client's or library's own error text. After every failure the total token count is
    // -1, and an error object leaves its message quoted in the content field.
    EXPECT_EQ(AID_CallAPI(u"q"), c.call) << c.name;
    EXPECT_EQ(stub.Count(), 1u) << c.name;
    if (c.call == 0) {
      EXPECT_EQ(AID_AnalyzeResponse(), c.analyze) << c.name;
    }
    EXPECT_EQ(Status().substr(0, Line(c.call ? "AID_CallAPI" : "AID_AnalyzeResponse", c.call + c.analyze, c.text).size()),
              Line(c.call ? "AID_CallAPI" : "AID_AnalyzeResponse", c.call + c.analyze, c.text))
        << c.name;
    EXPECT_EQ(AID_GetLastContent(), c.content) << c.name;
    EXPECT_EQ(AID_GetLastTotalTokens(), -1) << c.name;
  }
  // The route still returns the last case's 500, so the whole call yields an empty string.
  EXPECT_EQ(AID_ChatCompletion(u"q"), u"");

  // A 401 goes out once and is reported with the client's own text.
  stub.Route(std::string(ai_stub::kChatPath), ai_stub::Json(401, ai_stub::ErrorObjectBody("bad key")));
  stub.Clear();
  // The 401 is sent once, and the raw response still keeps the error body.
  EXPECT_EQ(AID_CallAPI(u"q"), 804);
  EXPECT_EQ(stub.Count(), 1u);
  EXPECT_EQ(Status(), Line("AID_CallAPI", 804, "HTTP Request Failed. HTP Code:  401, Msg: " + HTP_GetLastErrorText()));
  EXPECT_EQ(AID_GetLastRawResponse(), ai_stub::ErrorObjectBody("bad key"));

  // The parse failure names the JSON library's reason.
  stub.Route(std::string(ai_stub::kChatPath), ai_stub::Json(200, "{\"a\":"));
  // A truncated body fails parsing with 806, and the status includes the library's reason in
  // brackets.
  EXPECT_EQ(AID_ChatCompletion(u"q"), u"");
  EXPECT_EQ(AID_GetStatusCode(), 806);
  EXPECT_NE(Status().find("Failed parse JSON. ["), std::string::npos);

  AID_SetAPIKey("");
  EXPECT_EQ(AID_CallAPI(u"q"), 801);
  EXPECT_EQ(Status(), Line("AID_CallAPI", 801, "API key not set."));
}

TEST_F(AidTest, AnswersWithMissingMembers) {
  struct Case {
    std::string body;
    std::u16string content;
    std::string finish;
    std::int32_t total, words;
  } cases[] = {
      {ai_stub::ChatBody({.content_json = "null"}), u"", "stop", 18, 0},
      {R"({"choices":[{"message":{"content":"a b"}}]})", u"a b", "unknown", -1, 2},
      {R"({"choices":[{"message":{"content":"x"},"finish_reason":"length"}],"usage":{"total_tokens":"9"}})", u"x",
       "length", -1, 1},
      {R"({"choices":[{"message":{"content":"x"}}],"usage":{"total_tokens":2.5}})", u"x", "unknown", 2, 1},
      {R"({"choices":[{}]})", u"", "unknown", -1, 0},
      // A backslash and n written out in the content stay as they are.
      {R"({"choices":[{"message":{"content":"a\\nb"}}]})", u"a\\nb", "unknown", -1, 1},
  };
  for (const Case& c : cases) {
    stub.Route(std::string(ai_stub::kChatPath), ai_stub::Json(200, c.body));
    // Missing members do not change the status from 0. A missing finish reason becomes "unknown".
    // A missing or string token count becomes -1, while 2.5 becomes 2. Null or missing content
    // gives an empty string and zero words.
    EXPECT_EQ(AID_ChatCompletion(u"q"), c.content) << c.body;
    EXPECT_EQ(AID_GetStatusCode(), 0) << c.body;
    EXPECT_EQ(AID_GetLastFinishReason(), c.finish) << c.body;
    EXPECT_EQ(AID_GetLastTotalTokens(), c.total) << c.body;
    EXPECT_EQ(AID_GetLastWordCount(), c.words) << c.body;
  }
}

TEST_F(AidTest, ClipboardAndOneTimeSetUp) {
  stub.Route(std::string(ai_stub::kChatPath), ai_stub::ChatReply({.content = "copied"}));
  HTP_SetClipboard(u"old");
  AID_ChatCompletion(u"q");
  // Copying is off by default after initialisation, so the clipboard keeps "old" until the flag is
  // set.
  EXPECT_EQ(INT_GetClipboardText(), u"old");
  AID_SetCopyToClipboard(1);
  AID_ChatCompletion(u"q");
  EXPECT_EQ(INT_GetClipboardText(), u"copied");

  // The first `AID_InitOnce` sets the receive and send timeouts and clears the key. Later calls
  // change neither.
  AID_InitOnce();
  EXPECT_EQ(HTP_GetReceiveTimeout(), 360000);
  EXPECT_EQ(HTP_GetSendTimeout(), 10000);
  EXPECT_EQ(AID_GetAPIKey(), "");
  AID_SetAPIKey("k2");
  AID_InitOnce();  // later calls do nothing
  EXPECT_EQ(AID_GetAPIKey(), "k2");
}

}  // namespace
