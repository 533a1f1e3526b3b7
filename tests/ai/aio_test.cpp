/*
 * Runs the AIO chat library against a local stub HTTP server. It covers the setters and their
 * range warnings, the byte-exact JSON payloads built from the settings, request headers, retry
 * pauses, response analysis, embeddings, image generation to a URL or a file, and use from several
 * threads. Before every test the AioTest fixture re-initialises the library and points all three
 * endpoints at its own stub, so each request lands on routes the test registers. Settings and
 * status are process-wide library state, so each assertion depends on the calls made before it
 * within the same test.
 */
#include <algorithm>
#include <filesystem>
#include <functional>
#include <thread>

#include "ai/aio.h"
#include "foundation/number_text.h"
#include "json/base64.h"
#include "json/json.h"
#include "tests/ai/ai_fixture.h"
#include "tests/support/temp_folder.h"

using ai_stub::Reply;

namespace {

// Request paths served by the stub; the fixture joins each one to the stub's base URL to form an
// endpoint.
constexpr std::string_view kChat = "/api/v1/chat/completions";
constexpr std::string_view kEmbeddings = "/api/v1/embeddings";
constexpr std::string_view kImages = "/api/v1/images/generations";

struct AioTest : AiTest {
  // AIO_Initialize comes before the setters because it brings every setting back to its default,
  // as the later tests rely on when they call it mid-test to start clean.
  void SetUp() override {
    AiTest::SetUp();
    AIO_Initialize();
    AIO_SetAPIKey("or-key");
    AIO_SetChatEndpoint(stub.Url(kChat));
    AIO_SetEmbeddingsEndpoint(stub.Url(kEmbeddings));
    AIO_SetImagesEndpoint(stub.Url(kImages));
  }
  // The library reports status as UTF-16; A narrows it so it compares with the std::string built
  // by Line.
  std::string Status() const { return A(AIO_GetStatusText()); }
  // Builds the expected status line for an AIO routine, a code and a message through the shared
  // AiTest helper.
  std::string Line(std::string_view routine, std::int32_t code, std::string_view text) const {
    return AiTest::Line("AIO", routine, code, text);
  }
  ai_stub::Server stub;
};

// Library state lives for the whole process, so once any test has run AIO_Initialize the model is
// no longer empty, the uninitialised state cannot be seen any more, and the test skips.
TEST(AioBeforeInit, SettingsAreEmptyUntilInitialised) {
  if (!AIO_GetModel().empty()) GTEST_SKIP() << "initialised by an earlier test in this process";
  EXPECT_EQ(AIO_GetRetries(), 0);
  EXPECT_EQ(AIO_GetChatEndpoint(), "");
  EXPECT_EQ(AIO_ChatCompletion(u"x"), u"");
  // The first 22 characters of the status, which come before the bracketed routine tag, are cut
  // off so only the tag, code and message are compared.
  EXPECT_EQ(PLT_Utf16ToAnsi(AIO_GetStatusText()).substr(22), "[AIO:AIO_ChatCompletion] Error (702): Chat Endpoint not set.");
  EXPECT_EQ(AIO_GetLastTotalTokens(), 0);
}

TEST_F(AioTest, Setters) {
  // Each case pairs a setter with its getter; an empty stored value means the input was rejected
  // and the getter reports empty, and a non-empty warning is the code 700 status that rejection
  // leaves.
  struct Sampling {
    void (*set)(std::string_view);
    std::string (*get)();
    std::string routine, in, stored, warning;
  } cases[] = {
      {AIO_SetTemperature, AIO_GetTemperature, "AIO_SetTemperature", "0,7", "0.7", ""},
      {AIO_SetTemperature, AIO_GetTemperature, "AIO_SetTemperature", "2.5", "",
       "Value out of range (0.0-2.0). Using default."},
      {AIO_SetTemperature, AIO_GetTemperature, "AIO_SetTemperature", "warm", "", "Value is not numeric. Using default."},
      {AIO_SetTopP, AIO_GetTopP, "AIO_SetTopP", "1.1", "", "Value out of range (0.0-1.0). Using default."},
      {AIO_SetMinP, AIO_GetMinP, "AIO_SetMinP", "0", "", "Value out of range (>0.0-1.0). Using default."},
      {AIO_SetMinP, AIO_GetMinP, "AIO_SetMinP", "1", "1", ""},
      {AIO_SetTopA, AIO_GetTopA, "AIO_SetTopA", "0", "", "Value must be greater than 0.0. Using default."},
      {AIO_SetPresencePenalty, AIO_GetPresencePenalty, "AIO_SetPresencePenalty", "-2", "-2", ""},
      {AIO_SetPresencePenalty, AIO_GetPresencePenalty, "AIO_SetPresencePenalty", "-2.1", "",
       "Value out of range (-2.0-2.0). Using default."},
      {AIO_SetFrequencyPenalty, AIO_GetFrequencyPenalty, "AIO_SetFrequencyPenalty", " 2 ", "2", ""},
  };
  for (const Sampling& c : cases) {
    // Clearing the status first means the status check below sees only this setter's warning, or
    // nothing.
    AIO_ResetStatus(0);
    c.set(c.in);
    EXPECT_EQ(c.get(), c.stored) << c.routine << " " << c.in;
    EXPECT_EQ(Status(), c.warning.empty() ? "" : Line(c.routine, 700, c.warning)) << c.routine << " " << c.in;
  }
  // 11 is clamped to 10 with a warning, and -5 falls back to 1 with a warning; -1 also becomes 1,
  // but silently, while 0 and 10 are kept as given.
  struct Retry {
    std::int32_t in, stored;
    std::string warning;
  } retries[] = {
      {11, 10, "Retry count > 10 clamped to 10."}, {-5, 1, "Invalid retry count. Using default."},
      {-1, 1, ""}, {0, 0, ""}, {10, 10, ""},
  };
  for (const Retry& c : retries) {
    AIO_ResetStatus(0);
    AIO_SetRetries(c.in);
    EXPECT_EQ(AIO_GetRetries(), c.stored) << c.in;
    EXPECT_EQ(Status(), c.warning.empty() ? "" : Line("AIO_SetRetries", 700, c.warning)) << c.in;
  }
  // A single number picks an orientation: 1407 still gives portrait 1024x1792, while 1408 gives
  // landscape. A WxH pair chooses by its shape: 1500x900 is wider, so landscape, and 512x512 is
  // square. Blank, negative or unknown input gives 1024x1024, and case and surrounding blanks are
  // ignored.
  struct Size {
    std::string in, stored;
  } sizes[] = {{"1300", "1024x1792"}, {"2000", "1792x1024"}, {"512x512", "1024x1024"}, {"1500x900", "1792x1024"},
               {"square", "1024x1024"}, {" 1792X1024 ", "1792x1024"}, {"", "1024x1024"}, {"-5", "1024x1024"},
               {"1407", "1024x1792"}, {"1408", "1792x1024"}};
  for (const Size& c : sizes) {
    AIO_SetImageSize(c.in);
    EXPECT_EQ(AIO_GetImageSize(), c.stored) << c.in;
  }
  // The payload test keeps four of "a,b,c,d,e". Here the blank second item still takes one of
  // those four places and is then dropped, leaving three.
  AIO_SetStop("a, ,b,c,d,e");
  EXPECT_EQ(AIO_GetStop(), "a,b,c");
  // Quality is lower-cased, and an unknown word falls back to "standard".
  AIO_SetImageQuality("HD");
  EXPECT_EQ(AIO_GetImageQuality(), "hd");
  AIO_SetImageQuality("ultra");
  EXPECT_EQ(AIO_GetImageQuality(), "standard");
  AIO_SetImageResponseFormat(" B64_JSON ");
  EXPECT_EQ(AIO_GetImageResponseFormat(), "b64_json");
  // Trailing slashes are stripped from an endpoint.
  AIO_SetChatEndpoint("http://h/api/v1/chat/completions//");
  EXPECT_EQ(AIO_GetChatEndpoint(), "http://h/api/v1/chat/completions");
  // An empty base URL restores the default.
  AIO_SetBaseUrl("");
  EXPECT_EQ(AIO_GetBaseUrl(), "https://openrouter.ai/api/v1");
  AIO_SetMaxTokens(-3);
  EXPECT_EQ(AIO_GetMaxTokens(), 4096);
  AIO_SetTopK(-1);
  EXPECT_EQ(AIO_GetTopK(), 0);
  // A switch value other than 0 or 1 falls back to 0.
  AIO_SetCopyToClipboard(2);
  EXPECT_EQ(AIO_GetCopyToClipboard(), 0);
  // The stream value is stored as 1, yet the setter leaves a 712 status saying streaming is not
  // implemented.
  AIO_SetStream(5);
  EXPECT_EQ(AIO_GetStream(), 1);
  EXPECT_EQ(Status(), Line("AIO_SetStream", 712, "Streaming is currently not implemented in this AIO library."));
}

// Expected strings list keys in alphabetical order, and any unset setting is left out, so the
// default payload holds only messages and model.
TEST_F(AioTest, PayloadsByteForByte) {
  EXPECT_EQ(AIO_CreateJSONPayload(u"Hi"), R"({"messages":[{"content":"Hi","role":"user"}],"model":"openai/gpt-4o"})");
  AIO_SetMaxTokens(1024);
  AIO_SetTemperature("0.5");
  AIO_SetTopP("0.9");
  AIO_SetTopK(40);
  AIO_SetMinP("0.1");
  AIO_SetTopA("0.2");
  AIO_SetPresencePenalty("-1");
  AIO_SetFrequencyPenalty("1");
  AIO_SetLogitBias(R"({"50256":-100})");
  AIO_SetSeed("42");
  AIO_SetTopLogprobs(3);
  AIO_SetStop("a,b,c,d,e");
  AIO_SetTools(R"([{"type":"function"}])");
  AIO_SetToolChoice("Auto");
  AIO_SetResponseFormat(R"({"type":"json_object"})");
  AIO_SetUser("u1");
  // "logprobs":true appears only because top_logprobs is set, and tool_choice keeps its given case
  // "Auto".
  EXPECT_EQ(AIO_CreateJSONPayload(u"Hi"),
            R"({"frequency_penalty":1,"logit_bias":{"50256":-100},"logprobs":true,"max_tokens":1024,)"
            R"("messages":[{"content":"Hi","role":"user"}],"min_p":0.1,"model":"openai/gpt-4o","presence_penalty":-1,)"
            R"("response_format":{"type":"json_object"},"seed":42,"stop":["a","b","c","d"],"temperature":0.5,)"
            R"("tool_choice":"Auto","tools":[{"type":"function"}],"top_a":0.2,"top_k":40,"top_logprobs":3,)"
            R"("top_p":0.9,"user":"u1"})");
  // The vision payload keeps the sampling settings but leaves out logit_bias, logprobs, tools,
  // tool_choice and response_format. The image part is a data URL made from the MIME type and the
  // Base64 text.
  EXPECT_EQ(AIO_CreateVisionJSONPayload(u"What?", "QUJD", "image/png"),
            R"({"frequency_penalty":1,"max_tokens":1024,"messages":[{"content":[{"text":"What?","type":"text"},)"
            R"({"image_url":{"url":"data:image/png;base64,QUJD"},"type":"image_url"}],"role":"user"}],"min_p":0.1,)"
            R"("model":"openai/gpt-4o","presence_penalty":-1,"seed":42,"stop":["a","b","c","d"],"temperature":0.5,)"
            R"("top_a":0.2,"top_k":40,"top_p":0.9,"user":"u1"})");
  // Embeddings carry only input and model, and the input keeps its surrounding blanks; user is not
  // sent even though it is set.
  EXPECT_EQ(AIO_CreateEmbeddingsJSONPayload(u" text "), R"({"input":" text ","model":"openai/gpt-4o"})");
  // Quality and size are left out until they are set explicitly, even though their getters report
  // defaults; n is always 1 here.
  EXPECT_EQ(AIO_CreateImagesJSONPayload(u" a cat"),
            R"({"model":"openai/gpt-4o","n":1,"prompt":" a cat","response_format":"url","user":"u1"})");
  AIO_SetImageQuality("hd");
  AIO_SetImageSize("1792x1024");
  EXPECT_EQ(AIO_CreateImagesJSONPayload(u"cat"),
            R"({"model":"openai/gpt-4o","n":1,"prompt":"cat","quality":"hd","response_format":"url",)"
            R"("size":"1792x1024","user":"u1"})");

  // Raw members and messages grafted in, or refused by name.
  AIO_Initialize();
  // A JSON object given as tool_choice is grafted in as an object rather than a string.
  AIO_SetToolChoice(R"({"type":"function","function":{"name":"f"}})");
  // Raw messages replace the message built from the prompt, so "ignored" never reaches the
  // payload.
  AIO_SetMessagesJSON(R"([{"role":"system","content":"s"}])");
  EXPECT_EQ(AIO_CreateJSONPayload(u"ignored"),
            R"({"messages":[{"content":"s","role":"system"}],"model":"openai/gpt-4o",)"
            R"("tool_choice":{"function":{"name":"f"},"type":"function"}})");
  // Malformed raw JSON makes the whole build fail with 703, naming the member. Only the start of
  // the status is compared because the message goes on past it.
  struct Refusal {
    std::function<void()> set;
    std::int32_t code;
    std::string text;
  } refusals[] = {
      {[] { AIO_SetToolChoice("required please"); }, 703, "Failed set raw 'tool_choice'. "},
      {[] { AIO_SetMessagesJSON("[oops"); }, 703, "Failed set raw 'messages'. "},
      {[] { AIO_SetLogitBias("{1}"); }, 703, "Failed set raw 'logit_bias'. "},
  };
  for (const Refusal& c : refusals) {
    AIO_Initialize();
    c.set();
    EXPECT_EQ(AIO_CreateJSONPayload(u"x"), "");
    EXPECT_EQ(Status().substr(0, Line("AIO_CreateJSONPayload", c.code, c.text).size()),
              Line("AIO_CreateJSONPayload", c.code, c.text));
  }
  // A seed that is no number is left out with a warning; the build goes on.
  AIO_Initialize();
  // A non-numeric seed is left out with a 700 warning, and the payload is still built.
  AIO_SetSeed("abc");
  EXPECT_EQ(AIO_CreateJSONPayload(u"x"), R"({"messages":[{"content":"x","role":"user"}],"model":"openai/gpt-4o"})");
  EXPECT_EQ(Status(), Line("AIO_CreateJSONPayload", 700, "Seed value is not numeric. Ignoring."));

  // Blank-only input counts as empty in these checks: " " for the Base64 data and "  " for
  // embeddings, even though a non-blank embeddings input is sent untrimmed.
  struct Check {
    std::function<std::string()> build;
    std::string routine, text;
  } checks[] = {
      {[] { return AIO_CreateVisionJSONPayload(u"p", " ", "image/png"); }, "AIO_CreateVisionJSONPayload",
       "Image Base64 data is empty."},
      {[] { return AIO_CreateVisionJSONPayload(u"p", "QQ==", ""); }, "AIO_CreateVisionJSONPayload",
       "Image MIME type is empty."},
      {[] { return AIO_CreateEmbeddingsJSONPayload(u"  "); }, "AIO_CreateEmbeddingsJSONPayload",
       "Input text is empty."},
      {[] { return AIO_CreateImagesJSONPayload(u""); }, "AIO_CreateImagesJSONPayload", "Prompt is empty."},
  };
  for (const Check& c : checks) {
    EXPECT_EQ(c.build(), "");
    EXPECT_EQ(Status(), Line(c.routine, 700, c.text));
  }
}

// The builder fills four records in a fixed order: Authorization, Content-Type, then Referer and
// X-Title. An optional header moves up into slot 2 when the one before it is absent, and unused
// slots get empty names.
TEST_F(AioTest, HeaderRecords) {
  struct Case {
    std::string site, title;
    std::vector<std::string> names;
  } cases[] = {
      {"", "", {"Authorization", "Content-Type", "", ""}},
      {"https://site", "", {"Authorization", "Content-Type", "HTTP-Referer", ""}},
      {"", "My App", {"Authorization", "Content-Type", "X-Title", ""}},
      {"https://site", "My App", {"Authorization", "Content-Type", "HTTP-Referer", "X-Title"}},
  };
  for (const Case& c : cases) {
    AIO_SetSiteUrl(c.site);
    AIO_SetAppTitle(c.title);
    HTP_HeaderArray h;
    // Pre-filling every slot with "Old" shows that all four are overwritten.
    h.records.assign(4, HTP_Header{u"Old", u"v"});
    AIO_BuildHeaders(h, "k");
    std::vector<std::string> names;
    for (const HTP_Header& r : h.records) names.push_back(A(r.name));
    EXPECT_EQ(names, c.names) << c.site << c.title;
    EXPECT_EQ(h.records[0].value, u"Bearer k");
    EXPECT_EQ(h.records[1].value, u"application/json");
  }
  // With fewer than four records the builder leaves the existing record's name as it was.
  HTP_HeaderArray one;
  one.records.assign(1, HTP_Header{u"Keep", u"me"});
  AIO_BuildHeaders(one, "k");
  EXPECT_EQ(one.records[0].name, u"Keep");

  // On the wire, with an override key while no key is stored.
  stub.Route(std::string(kChat), ai_stub::ChatReply({}));
  AIO_SetAPIKey("");
  std::string raw;
  // The override key " over " is trimmed and sent as "Bearer over", although the stored key is
  // empty.
  AIO_CallAPI("{}", stub.Url(kChat), " over ", 0, 0, raw);
  EXPECT_EQ(AIO_GetStatusCode(), 0);
  EXPECT_EQ(stub.Last().Get("Authorization"), "Bearer over");
  EXPECT_EQ(stub.Last().Get("HTTP-Referer"), "https://site");
  EXPECT_EQ(stub.Last().Get("X-Title"), "My App");
  EXPECT_EQ(stub.Last().Get("Content-Type"), "application/json");
  EXPECT_EQ(raw, ai_stub::ChatBody({}));
}

// A setting of N gives N+1 requests, and the pauses start at 500 and double each time; 10 retries
// end at 256000.
TEST_F(AioTest, RetriesAndTheirPauses) {
  struct Case {
    std::int32_t setting;
    std::size_t requests;
    std::vector<std::uint64_t> pauses;
  } cases[] = {
      {0, 1, {}},
      {2, 3, {500, 1000}},
      {10, 11, {500, 1000, 2000, 4000, 8000, 16000, 32000, 64000, 128000, 256000}},
  };
  stub.Route(std::string(kChat), ai_stub::Json(502, "{}"));
  for (const Case& c : cases) {
    AIO_SetRetries(c.setting);
    stub.Clear();
    // Discards pauses recorded earlier so that only this case's pauses are compared.
    TakePauses();
    EXPECT_EQ(AIO_ChatCompletion(u"q"), u"");
    EXPECT_EQ(stub.Count(), c.requests) << c.setting;
    EXPECT_EQ(TakePauses(), c.pauses) << c.setting;
    EXPECT_EQ(Status(), Line("AIO_CallAPI", 704,
                             "HTTP Request Failed after " + X_SignBlankText(static_cast<std::int64_t>(c.requests)) +
                                 " attempts. HTP Code:  502, Msg: " + HTP_GetLastErrorText()));
  }
  // Success after failures; a final answer ends the tries at once.
  AIO_SetRetries(3);
  // One 429 followed by success gives exactly one pause of 500.
  stub.Route(std::string(kChat), ai_stub::FailFirst(1, Reply::Status(429), ai_stub::ChatReply({.content = "ok"})));
  EXPECT_EQ(AIO_ChatCompletion(u"q"), u"ok");
  EXPECT_EQ(TakePauses(), std::vector<std::uint64_t>{500});
  // A 401 ends the tries after a single request despite three retries, and the raw error body is
  // still kept.
  stub.Route(std::string(kChat), ai_stub::Json(401, ai_stub::ErrorObjectBody("No auth credentials found")));
  stub.Clear();
  EXPECT_EQ(AIO_ChatCompletion(u"q"), u"");
  EXPECT_EQ(stub.Count(), 1u);
  EXPECT_EQ(AIO_GetLastRawResponse(), ai_stub::ErrorObjectBody("No auth credentials found"));
  // A header that would break the request line never reaches the wire.
  for (std::string bad : {std::string("https://a\r\nX-Evil: 1"), std::string("t\nx"), std::string("t\0x", 3)}) {
    AIO_Initialize();
    AIO_SetAPIKey("or-key");
    AIO_SetChatEndpoint(stub.Url(kChat));
    AIO_SetRetries(5);
    AIO_SetAppTitle(bad);
    stub.Clear();
    EXPECT_EQ(AIO_ChatCompletion(u"q"), u"");
    EXPECT_EQ(stub.Count(), 0u);
    EXPECT_EQ(TakePauses(), std::vector<std::uint64_t>{});
    EXPECT_EQ(AIO_GetStatusCode(), 704);
  }
}

// Each body goes through the analyser with clipboard switch 0. A failing parse leaves total tokens
// at -1 while the other counts stay 0.
TEST_F(AioTest, ChatAnalysis) {
  struct Case {
    std::string name, answer;
    std::int32_t code;
    std::string text;
    std::u16string content;
    std::int32_t words, prompt, completion, total, tools;
    std::string finish;
  } cases[] = {
      {"plain", ai_stub::ChatBody({.content = "Hello, world! (test)"}), 0, "", u"Hello, world! (test)", 3, 11, 7, 18, 0,
       "stop"},
      {"tool calls", R"({"choices":[{"message":{"content":null,"tool_calls":[{"id":"c1", "type":"function"}]}}]})", 0,
       "", u"[Tool Call Requested]", 0, 0, 0, 0, 1, "unknown"},
      {"null content", ai_stub::ChatBody({.content_json = "null", .usage = false}), 0, "", u"", 0, 0, 0, 0, 0, "stop"},
      {"usage not a number", R"({"choices":[{"message":{"content":"a"}}],"usage":{"total_tokens":"9"}})", 0, "", u"a",
       1, 0, 0, -1, 0, "unknown"},
      {"error object", ai_stub::ErrorObjectBody("Rate limited"), 708, "API returned error: Rate limited",
       u"\"Error:Rate limited\"", 0, 0, 0, -1, 0, ""},
      {"error string", ai_stub::ErrorStringBody("bad"), 708, "API returned error: bad", u"\"Error:bad\"", 0, 0, 0, -1,
       0, ""},
      {"no choices", R"({"id":"x"})", 707, "No 'choices' array found or empty.", u"", 0, 0, 0, -1, 0, ""},
      {"choices not array", R"({"choices":{}})", 707, "Failed to get 'choices' array length. ", u"", 0, 0, 0, -1, 0,
       ""},
      {"content array", ai_stub::ChatBody({.content_json = "[1]"}), 707, "Failed extract content. ",
       u"\"Error:Analysis failed.\"", 0, 11, 7, 18, 0, "stop"},
      {"array", "[1]", 706, "Input does not start with '{'.", u"", 0, 0, 0, -1, 0, ""},
      {"empty", " ", 700, "Input JSON string is empty.", u"", 0, 0, 0, -1, 0, ""},
      {"broken", "{\"a\":", 706, "Failed to parse JSON. ", u"", 0, 0, 0, -1, 0, ""},
  };
  for (const Case& c : cases) {
    AIO_ResetStatus(0);
    EXPECT_EQ(AIO_AnalyzeResponse(W8(c.answer), 0), c.code) << c.name;
    EXPECT_EQ(Status().substr(0, Line("AIO_AnalyzeResponse", c.code, c.text).size()),
              c.code ? Line("AIO_AnalyzeResponse", c.code, c.text) : "")
        << c.name;
    EXPECT_EQ(AIO_GetLastContent(), c.content) << c.name;
    EXPECT_EQ(AIO_GetLastResult(), c.content) << c.name;
    EXPECT_EQ(AIO_GetLastWordCount(), c.words) << c.name;
    EXPECT_EQ(AIO_GetLastPromptTokens(), c.prompt) << c.name;
    EXPECT_EQ(AIO_GetLastCompletionTokens(), c.completion) << c.name;
    EXPECT_EQ(AIO_GetLastTotalTokens(), c.total) << c.name;
    EXPECT_EQ(AIO_GetLastHasToolCalls(), c.tools) << c.name;
    EXPECT_EQ(AIO_GetLastFinishReason(), c.finish) << c.name;
    // The raw input is kept even when analysis fails.
    EXPECT_EQ(AIO_GetLastResponse(), W8(c.answer)) << c.name;
  }
  EXPECT_EQ(AIO_AnalyzeResponse(W8(cases[1].answer), 0), 0);
  // Tool calls are stored re-serialised compactly, so the blank after the comma in the input is
  // gone.
  EXPECT_EQ(AIO_GetLastToolCalls(), R"([{"id":"c1","type":"function"}])");

  // The clipboard: never an error text; past the cap a log line only.
  HTP_SetClipboard(u"old");
  // With the switch on, an error text is still never copied to the clipboard.
  EXPECT_EQ(AIO_AnalyzeResponse(W8(ai_stub::ErrorObjectBody("x")), 1), 708);
  EXPECT_EQ(INT_GetClipboardText(), u"old");
  // Content of 524289 characters is past the clipboard cap: nothing is copied, the status stays 0,
  // and only the log records the 799 line.
  AIO_AnalyzeResponse(W8(ai_stub::ChatBody({.content = std::string(524289, 'c')})), 1);
  EXPECT_EQ(INT_GetClipboardText(), u"old");
  EXPECT_EQ(AIO_GetStatusCode(), 0);
  EXPECT_NE(AIO_GetLog().find("Error (799): Content too large for clipboard."), std::string::npos);
  // The stored switch, not an argument, makes the completion call copy its answer.
  AIO_SetCopyToClipboard(1);
  stub.Route(std::string(kChat), ai_stub::ChatReply({.content = "copied"}));
  EXPECT_EQ(AIO_ChatCompletion(u"q"), u"copied");
  EXPECT_EQ(INT_GetClipboardText(), u"copied");
}

TEST_F(AioTest, VisionEmbeddingsAndImages) {
  stub.Route(std::string(kChat), ai_stub::ChatReply({.content = "a cat"}));
  EXPECT_EQ(AIO_VisionCompletion(u"What is it?", "QUJD", "image/jpeg"), u"a cat");
  EXPECT_NE(stub.Last().body.find(R"("url":"data:image/jpeg;base64,QUJD")"), std::string::npos);

  stub.Route(std::string(kEmbeddings), ai_stub::Json(200, ai_stub::EmbeddingsBody(1536)));
  const std::u16string vector = AIO_GenerateEmbeddings(u"text");
  // The stub's embedding values come out as a JSON array text with six decimals; 1536 values give
  // 1535 commas.
  EXPECT_EQ(vector.substr(0, 18), u"[0.000001,0.000002");
  EXPECT_EQ(std::count(vector.begin(), vector.end(), u','), 1535);
  EXPECT_EQ(AIO_GetLastResultUtf8(), U8(vector));
  EXPECT_EQ(AIO_GetLastPromptTokens(), 5);
  EXPECT_EQ(AIO_GetLastTotalTokens(), 5);
  EXPECT_EQ(AIO_GetStatusText(), u"");
  EXPECT_EQ(stub.Last().body, R"({"input":"text","model":"openai/gpt-4o"})");

  struct Case {
    std::function<std::int32_t(std::u16string_view)> analyse;
    std::string answer, routine;
    std::int32_t code;
    std::string text;
  } cases[] = {
      {AIO_AnalyzeEmbeddingsResponse, R"({"object":"list"})", "AIO_AnalyzeEmbeddingsResponse", 707,
       "Embedding array 'data[0].embedding' not found or not an array."},
      {AIO_AnalyzeEmbeddingsResponse, ai_stub::ErrorObjectBody("no"), "AIO_AnalyzeEmbeddingsResponse", 708,
       "API returned error: no"},
      {AIO_AnalyzeImagesResponse, R"({"data":[{"url":""}]})", "AIO_AnalyzeImagesResponse", 707,
       "Could not find 'url' or 'b64_json' in 'data[0]'."},
      {AIO_AnalyzeImagesResponse, "[]", "AIO_AnalyzeImagesResponse", 706, "Input does not start with '{'."},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.analyse(W8(c.answer)), c.code);
    EXPECT_EQ(Status(), Line(c.routine, c.code, c.text));
    // A failed analysis leaves the last result empty.
    EXPECT_EQ(AIO_GetLastResult(), u"");
  }

  stub.Route(std::string(kImages), ai_stub::Json(200, ai_stub::ImagesBody("url", "https://img/1.png")));
  AIO_SetImageResponseFormat("b64_json");
  // Asking for a URL sends "url" and stores it as the format, overriding the b64_json set just
  // before.
  EXPECT_EQ(AIO_GenerateImageURL(u"cat"), u"https://img/1.png");
  EXPECT_NE(stub.Last().body.find(R"("response_format":"url")"), std::string::npos);
  EXPECT_EQ(AIO_GetImageResponseFormat(), "url");
}

TEST_F(AioTest, ImageToFile) {
  TempFolder dir;
  // PNG signature bytes with an explicit length of 8, so the embedded NUL-free control bytes are
  // kept exactly, followed by a payload.
  const std::string png = std::string("\x89PNG\r\n\x1a\n", 8) + "pixels";
  std::string b64;
  HTP_Encode_Base64(png, 0, b64);
  stub.Route(std::string(kImages), ai_stub::Json(200, ai_stub::ImagesBody("b64_json", b64)));
  const std::string target = dir.ansi("cat.png");
  // The path is trimmed before use, and the trimmed path is returned.
  EXPECT_EQ(AIO_GenerateImageToFile(u"cat", " " + target + " "), target);
  EXPECT_NE(stub.Last().body.find(R"("response_format":"b64_json")"), std::string::npos);
  EXPECT_EQ(AIO_GetImageResponseFormat(), "b64_json");
  EXPECT_EQ(dir.get("cat.png"), png);
  ExpectReplacesCallerFile(dir, png, [](const std::string& p) { return AIO_GenerateImageToFile(u"cat", p); });
  // 709 is the same write-failure code reported by the unwritable-path case below.
  EXPECT_EQ(AIO_GetStatusCode(), 709);

  stub.Clear();
  // A blank path fails before any request is sent.
  EXPECT_EQ(AIO_GenerateImageToFile(u"cat", "  "), "");
  EXPECT_EQ(Status(), Line("AIO_GenerateImageToFile", 700, "File path empty."));
  EXPECT_EQ(stub.Count(), 0u);

  struct Case {
    Reply reply;
    std::string path;
    std::int32_t code;
    std::string text;
  } cases[] = {
      {ai_stub::Json(200, ai_stub::ImagesBody("url", "https://img/1.png")), target, 799,
       "Analysis successful but no Base64 content."},
      {ai_stub::Json(200, ai_stub::ImagesBody("b64_json", "@@@@")), target, 710, "Base64 Decode Failed. HTP Err: "},
      {ai_stub::Json(200, ai_stub::ImagesBody("b64_json", b64)), dir.ansi("no\\such\\x.png"), 709,
       "Failed write image file '" + dir.ansi("no\\such\\x.png") + "' using F_BJ."},
  };
  for (const Case& c : cases) {
    stub.Route(std::string(kImages), c.reply);
    EXPECT_EQ(AIO_GenerateImageToFile(u"cat", c.path), "");
    EXPECT_EQ(Status().substr(0, Line("AIO_GenerateImageToFile", c.code, c.text).size()),
              Line("AIO_GenerateImageToFile", c.code, c.text));
  }
  EXPECT_EQ(dir.get("cat.png"), png);  // a failed call leaves the file
}

TEST_F(AioTest, InitialisingLeavesOtherDocumentsAlone) {
  // A document the caller parsed must keep its value after the library re-initialises and resets
  // its defaults.
  JsonDoc mine(W_JSON_ParseString(u"{\"a\":1}"));
  ASSERT_TRUE(mine);
  AIO_Initialize();
  AIO_ResetDefaults();
  EXPECT_EQ(W_JSON_GetNumberByPath(mine.Get(), u"a"), u"1");
}

}  // namespace

namespace {

// Requests on several threads while another changes the settings: each
// request reads one whole copy, and results stay with their thread.
TEST_F(AioTest, ThreadsKeepTheirOwnResults) {
  // The stub echoes the two characters after the first "content":" in the request body, which is
  // 11 characters long, so each thread's answer should equal its own prompt.
  stub.Fallback([](const ai_stub::Request& r) {
    return ai_stub::ChatReply({.content = r.body.substr(r.body.find("\"content\":\"") + 11, 2)});
  });
  std::vector<std::thread> threads;
  std::vector<std::u16string> got(4);
  for (int i = 0; i < 4; ++i)
    threads.emplace_back([&, i] {
      for (int n = 0; n < 20; ++n) {
        // Prompts are "t0" to "t3", one per thread.
        const std::u16string prompt = u"t" + std::u16string(1, static_cast<char16_t>(u'0' + i));
        got[static_cast<std::size_t>(i)] = AIO_ChatCompletion(prompt);
        // Stops at the first wrong answer so that answer stays in got for the final check.
        if (got[static_cast<std::size_t>(i)] != prompt) return;
      }
    });
  // Toggles settings throughout the requests; every value used here is a valid one, so only mixing
  // between threads could break an answer.
  threads.emplace_back([] {
    for (int n = 0; n < 200; ++n) {
      AIO_SetTemperature(n % 2 ? "0.5" : "1.5");
      AIO_SetStop(n % 2 ? "a,b" : "c");
      AIO_SetImageResponseFormat(n % 2 ? "url" : "b64_json");
    }
  });
  for (std::thread& th : threads) th.join();
  for (int i = 0; i < 4; ++i) EXPECT_EQ(got[static_cast<std::size_t>(i)], u"t" + std::u16string(1, u'0' + i));
}

}  // namespace
