/*
 * Runs the operator routines against the loopback stub and checks four things: what they return,
 * what they leave in the results list, the status they record and the request they send. RunStep
 * turns a chat reply into "id|name|arguments" lines. RunScaledStep returns the raw call objects
 * with click coordinates rescaled to the real screen. ComputerUse sends a fixed Responses request
 * and leaves the caller's model and tools as they were. The last test pushes a marker key through
 * every request routine and every failure kind, and checks that it shows up only in the
 * Authorization header.
 */
#include "ai/aiu_internal.h"
#include "foundation/http_state.h"
#include "tests/ai/aiu_fixture.h"

namespace {

using ai_stub::ToolCall;

struct AiuOperatorTest : AiuTest {
  // Routes the chat path to a 200 reply with the given body; the case loop relies on each call
  // replacing the answer left by the one before.
  void Answer(const std::string& body) { stub.Route(std::string(ai_stub::kChatPath), ai_stub::Json(200, body)); }
};

TEST_F(AiuOperatorTest, StepLines) {
  struct Case {
    std::string name, answer;
    std::int32_t result, code;
    AIU_TextList lines;
  } cases[] = {
      {"two calls in order",
       ai_stub::ToolCallsBody({{"c1", "click", R"("{\"x\": 5}")"}, {"c2", "type", R"({"text":"hi"})"}}), 2, 0,
       {R"(c1|click|{"x": 5})", R"(c2|type|{"text":"hi"})"}},
      {"arguments neither text nor object", ai_stub::ToolCallsBody({{"c1", "wait", "7"}}), 1, 0, {"c1|wait|{}"}},
      {"malformed id", ai_stub::ToolCallsBody({{"c1", "click", R"("{}")"}, {"", "type", R"("{}")"}}), -1, 107, {}},
      {"speak", ai_stub::ChatBody({.content = "Done, caf\xC3\xA9."}), 1, 0, {"null|speak|Done, caf\xC3\xA9."}},
      {"neither", ai_stub::ChatBody({.content_json = "null"}), 0, 0, {}},
      {"no calls", R"({"choices":[{"message":{"tool_calls":[]}}]})", 0, 0, {}},
  };
  // Arguments sent as JSON text are unwrapped with their own spacing kept, while an object is
  // written compactly. Arguments of any other type read as {}. One call with an empty id fails the
  // whole step with 107 and no lines, though the call before it was sound. Content without tool
  // calls gives one line with id null and name speak, its UTF-8 kept. A null content or an empty
  // tool_calls array gives no line.
  for (const Case& c : cases) {
    Answer(c.answer);
    // The list starts non-empty, so each case shows that RunStep clears it, the failing one
    // included.
    AIU_TextList results{"stale"};
    EXPECT_EQ(AIU_Operator_RunStep({"user*Click it"}, {"click*Clicks", "type*Types"}, results), c.result) << c.name;
    EXPECT_EQ(AIU_GetStatusCode(), c.code) << c.name;
    EXPECT_EQ(results, c.lines) << c.name;
  }
  // An empty function name is malformed as well; the status line names the analyser and the index
  // of the call.
  Answer(ai_stub::ToolCallsBody({{"c1", "", R"("{}")"}}));
  AIU_TextList results;
  EXPECT_EQ(AIU_Operator_RunStep({"user*x"}, {"f*d"}, results), -1);
  EXPECT_EQ(Status(), Line("AIU_AnalyzeResponseForToolCalls", 107, "Malformed tool_call object found in response at index 0"));
  // The tool definition reached the request with an empty parameters object and its members in
  // name order, as in every body compared in these tests.
  EXPECT_NE(stub.Last().body.find(R"("tools":[{"function":{"description":"d","name":"f","parameters":{}})"),
            std::string::npos);

  // The analyser also takes reply text directly; only the prefix of its status line is compared,
  // since the parser's own message follows it.
  EXPECT_EQ(AIU_AnalyzeResponseForToolCalls(u"{oops", results), -1);
  EXPECT_TRUE(Status().starts_with(Line("AIU_AnalyzeResponseForToolCalls", 106, "Failed to parse JSON response. ")));
  // A failing HTTP reply is recorded under RunStep's own name with code 104, unlike the scaled
  // step below.
  stub.Route(std::string(ai_stub::kChatPath), ai_stub::Json(500, "{}"));
  EXPECT_EQ(AIU_Operator_RunStep({"user*x"}, {}, results), -1);
  EXPECT_EQ(Status(), Line("AIU_Operator_RunStep", 104, "HTTP Request Failed: 0"));
  EXPECT_EQ(AIU_Operator_RunStep({"bad entry"}, {}, results), -1);
  EXPECT_EQ(AIU_GetStatusCode(), 103);
}

TEST_F(AiuOperatorTest, ScaledStep) {
  // Keys are matched regardless of case and unknown keys are ignored. Both axes scale by 1920/1024
  // = 1080/576 = 1.875, so a click at 512,288 in the model's view lands at 960,540 on the screen.
  const AIU_TextList screen{"Real_Screen_Width*1920", "real_screen_height*1080", "ai_view_width*1024",
                            "ai_view_height*576", "other*5"};
  const std::string other = R"({"function":{"arguments":"{\"text\":\"hi\"}","name":"type"},"id":"c2","type":"function"})";
  struct Case {
    std::string name, arguments;
    AIU_TextList geometry;
    std::string expected;  // the click's arguments as sent back
  } cases[] = {
      {"numbers", R"("{\"x\":512,\"y\":288}")", screen, R"({\"x\":960,\"y\":540})"},
      {"numeric strings", R"("{\"x\":\"512\",\"y\":\"288\",\"button\":\"left\"}")", screen,
       R"({\"button\":\"left\",\"x\":960,\"y\":540})"},
      {"no view sizes", R"("{\"x\":\"12\",\"y\":7.5}")", {"real_screen_width*1920"}, R"({\"x\":12,\"y\":7.5})"},
      {"unparsable", R"("x=512")", screen, "x=512"},
  };
  // Numeric strings become numbers before scaling and other members stay, re-sorted by name.
  // Without the view sizes the coordinates are left unscaled, though "12" still becomes 12.
  // Arguments that are not JSON pass through unchanged.
  for (const Case& c : cases) {
    Answer(ai_stub::ToolCallsBody({{"c1", "mouse_click", c.arguments}, {"c2", "type", R"("{\"text\":\"hi\"}")"}}));
    AIU_TextList results;
    // The return counts the tool calls; the list holds one more entry, an empty first one,
    // followed by each call object in reply order.
    ASSERT_EQ(AIU_Operator_RunScaledStep({"user*Click"}, {"mouse_click*Clicks"}, c.geometry, results), 2) << c.name;
    ASSERT_EQ(results.size(), 3u);
    EXPECT_EQ(results[0], "");
    EXPECT_EQ(results[1], R"({"function":{"arguments":")" + c.expected +
                              R"(","name":"mouse_click"},"id":"c1","type":"function"})")
        << c.name;
    EXPECT_EQ(results[2], other);
  }
  EXPECT_EQ(stub.Last().Get("Content-Type"), "application/json");
  Answer(ai_stub::ChatBody({.content = "Nothing to click."}));
  AIU_TextList results;
  EXPECT_EQ(AIU_Operator_RunScaledStep({"user*x"}, {}, screen, results), 1);
  EXPECT_EQ(results, (AIU_TextList{"", "Nothing to click."}));
  stub.Route(std::string(ai_stub::kChatPath), ai_stub::Json(500, "{}"));
  EXPECT_EQ(AIU_Operator_RunScaledStep({"user*x"}, {}, screen, results), -1);
  EXPECT_EQ(AIU_GetStatusCode(), 0);  // request failures have no line of their own
  Answer("not json");
  EXPECT_EQ(AIU_Operator_RunScaledStep({"user*x"}, {}, screen, results), -1);
}

TEST_F(AiuOperatorTest, ComputerUse) {
  stub.Route(std::string(ai_stub::kResponsesPath), ai_stub::Json(200, ai_stub::ResponsesBody("Clicked.")));
  AIU_SetModel("my-model");
  EXPECT_EQ(AIU_ComputerUse(u"Open the menu"), u"Clicked.");
  // The body carries a fixed model and the computer_use_preview tool for a 1024x768 browser
  // display, whatever model is set; store goes as the text "false".
  EXPECT_EQ(stub.Last().body,
            R"({"input":"Open the menu","max_tokens":4096,"model":"computer-use-preview","store":"false",)"
            R"("tools":[{"display_height":768,"display_width":1024,"environment":"browser",)"
            R"("type":"computer_use_preview"}]})");
  EXPECT_EQ(AIU_GetModel(), "my-model");
  EXPECT_EQ(AIU_GetTools(), "");
  // A tools setting stays the caller's (and stays refused by Responses
  // requests of its own).
  AIU_SetTools("[1]");
  // With a tools setting present, ComputerUse still succeeds and puts the setting back afterwards,
  // while a plain Responses request refuses it with code 100.
  EXPECT_EQ(AIU_ComputerUse(u"x"), u"Clicked.");
  EXPECT_EQ(AIU_GetTools(), "[1]");
  EXPECT_EQ(AIU_ResponsesCompletion(u"x", ""), u"");
  EXPECT_EQ(AIU_GetStatusCode(), 100);
  // The settings read the same after a failed request.
  stub.Route(std::string(ai_stub::kResponsesPath), ai_stub::Json(500, "{}"));
  EXPECT_EQ(AIU_ComputerUse(u"x"), u"");
  EXPECT_EQ(AIU_GetStatusCode(), 104);
  EXPECT_EQ(AIU_GetModel(), "my-model");
  EXPECT_EQ(AIU_GetTools(), "[1]");
  // A model never set reads the default afterwards.
  AIU_SettingsRecord().With([](AIU_Settings& s) { s.model.clear(); });
  AIU_ComputerUse(u"x");
  EXPECT_EQ(AIU_GetModel(), "gpt-4.1-nano");
  AIU_SetAPIKey("");
  EXPECT_EQ(AIU_ComputerUse(u"x"), u"");
  EXPECT_EQ(Status(), Line("AIU_ComputerUse", 101, "API key not set."));
}

// A marker key through every way a request can fail, with the HTTP debug
// switch on: it reaches no status line, log or HTTP error text, only the
// Authorization header.
TEST_F(AiuOperatorTest, MarkerKeyIsShownNowhere) {
  constexpr std::string_view kMarker = "sk-MARKER-7f3a9c";
  AIU_SetAPIKey(kMarker);
  // With the switch on, the HTTP layer traces to stderr; each run's capture is checked together
  // with the other outputs.
  HTP_SetDebug(1);
  AIU_TextList results;
  std::string traces;
  const std::function<void()> runs[] = {
      [] { AIU_ChatCompletion(u"q", "", ""); },
      [] { AIU_ChatCompletion_WithHistory({"user*q"}); },
      [] { AIU_ResponsesCompletion(u"q", ""); },
      [] { AIU_GenerateEmbeddings(u"q"); },
      [] { AIU_GenerateImageURL(u"q"); },
      [] { AIU_SpeechToText("C:\\no\\such.mp3", "", u""); },
      [] { AIU_TextToSpeech(u"q", "C:\\no\\such\\dir\\x.mp3"); },
      [&] { AIU_Operator_RunStep({"user*q"}, {}, results); },
      [] { AIU_ComputerUse(u"q"); },
  };
  // Three failures: a 401 error object, an error object under a 200 status, and a chat reply cut
  // short.
  for (const ai_stub::Reply& reply : {ai_stub::Json(401, ai_stub::ErrorObjectBody("bad key")),
                                      ai_stub::Json(200, ai_stub::ErrorObjectBody("bad key")),
                                      ai_stub::CutBody(ai_stub::ChatReply({}), 5)}) {
    // The fallback answers every path, so each routine meets the same reply; the lambda holds its
    // own copy of it.
    stub.Fallback([reply](const ai_stub::Request&) { return reply; });
    for (const auto& run : runs) {
      stub.Clear();
      testing::internal::CaptureStderr();
      run();
      const std::string trace = testing::internal::GetCapturedStderr();
      traces += trace;
      const std::string shown = Status() + AIU_GetLog() + HTP_GetLastErrorText() + HTP_GetErrorLog() + trace;
      EXPECT_EQ(shown.find("MARKER"), std::string::npos) << shown;
      for (const ai_stub::Request& r : stub.Requests()) {
        EXPECT_EQ(r.Get("Authorization"), "Bearer " + std::string(kMarker));
        // Equal first and last positions mean the marker occurs at most once in the raw request;
        // with the check above, that places it only inside the header.
        EXPECT_EQ(r.raw.find("MARKER"), r.raw.rfind("MARKER")) << r.raw;
      }
    }
  }
  HTP_SetDebug(0);
  // Without this check, the checks above would also pass if nothing had been captured.
  EXPECT_NE(traces.find("Authorization"), std::string::npos);  // the trace was seen
}

}  // namespace
