/*
 * Tests the AIN client module: its settings getters and setters, URL, key and temperature helpers,
 * JSON payload builders, HTTP operations, response analysers, clipboard copying and document
 * upload. The AinTest fixture initialises the module, sets the key "sk-ain" and points the base
 * URL at a local ai_stub::Server. Each operation then lands on the stub, which records its method,
 * target, headers and body for checking. Results and errors are read back through the module's
 * getters and its status text. That text is compared with lines built by AiTest::Line for the
 * "AIN" module. Image settings are per thread, while the other settings, the log and the status
 * live across tests in the process, so one test skips when an earlier test has already initialised
 * the module.
 */
#include <functional>
#include <thread>

#include "ai/ain.h"
#include "ai/ain_internal.h"
#include "tests/ai/ai_fixture.h"
#include "tests/support/temp_folder.h"

using ai_stub::Reply;

namespace {

// Fixture for every TEST_F here. The stub member is built before SetUp runs, so stub.Url("") is
// already valid when the base URL is set.
struct AinTest : AiTest {
  void SetUp() override {
    AiTest::SetUp();
    // The key and base URL are set after initialisation so they are the values the tests see.
    // UrlsKeysAndTemperatureTexts shows that AIN_Initialize puts the temperature setting back to
    // its default.
    AIN_Initialize();
    AIN_SetAPIKey("sk-ain");
    // An empty path gives the stub's root, so any operation called without its own base argument
    // goes to the stub.
    AIN_SetBaseURL(stub.Url(""));
  }
  // The module's status text as a std::string; it is empty when no error or warning has been
  // recorded since the last reset.
  std::string Status() const { return A(AIN_GetStatusText()); }
  // Builds the expected status line for an AIN routine. Where the real text carries extra detail
  // after the message, tests compare only a prefix of this length.
  std::string Line(std::string_view routine, std::int32_t code, std::string_view text) const {
    return AiTest::Line("AIN", routine, code, text);
  }
  // One stub per test; routes set on it last until they are replaced.
  ai_stub::Server stub;
};

// A plain TEST, not the fixture, so that it can see the module before initialisation when it is
// the first test to run in the process.
TEST(AinBeforeInit, GettersStoreTheirDefaults) {
  // Whatever ran before in this process, a fresh thread's image settings
  // are the defaults.
  std::string size, format;
  // Image size and format belong to each thread, so a new thread that has set nothing reads the
  // defaults, whatever earlier tests changed.
  std::thread([&] {
    size = AIN_GetImageSize();
    format = AIN_GetImageResponseFormat();
  }).join();
  EXPECT_EQ(size, "1024x1024");
  EXPECT_EQ(format, "url");
  // Once AIN_Initialize has run, the temperature holds text ("0.7"), so the remaining defaults can
  // only be checked in a process where nothing has initialised the module yet.
  if (!AIN_GetTemperature().empty()) GTEST_SKIP() << "initialised by an earlier test in this process";
  EXPECT_EQ(AIN_GetBaseURL(), "http://127.0.0.1:3001");
  EXPECT_EQ(AIN_GetMaxTokens(), 4096u);
  EXPECT_EQ(AIN_GetMode(), "text");
  EXPECT_EQ(AIN_GetLastTotalTokens(), 0);
}

// The setters trim, lowercase and range-check their input, and fall back to defaults or keep the
// old value when the input is refused.
TEST_F(AinTest, Setters) {
  // AIN_Initialize, AIN_SetAPIKey and AIN_SetBaseURL from the fixture's SetUp write nothing to the
  // log.
  EXPECT_EQ(AIN_GetLog(), "");  // no line from the initialisation
  // A max-token count of 9 is ignored and the value 4096 from initialisation stays; 10 is
  // accepted.
  AIN_SetMaxTokens(9);
  EXPECT_EQ(AIN_GetMaxTokens(), 4096u);
  AIN_SetMaxTokens(10);
  EXPECT_EQ(AIN_GetMaxTokens(), 10u);
  // Surrounding spaces and trailing slashes are stripped. A blank URL restores the built-in
  // default, not the stub address set in SetUp.
  AIN_SetBaseURL(" http://h:1/v1// ");
  EXPECT_EQ(AIN_GetBaseURL(), "http://h:1/v1");
  AIN_SetBaseURL("  ");
  EXPECT_EQ(AIN_GetBaseURL(), "http://127.0.0.1:3001");
  // A blank model is stored as empty, and the payload builders then use their own default model
  // names.
  AIN_SetModel("  ");
  EXPECT_EQ(AIN_GetModel(), "");
  // The mode is trimmed and lowercased; an unknown mode such as "xml" becomes "text".
  AIN_SetMode(" JSON ");
  EXPECT_EQ(AIN_GetMode(), "json");
  AIN_SetMode("xml");
  EXPECT_EQ(AIN_GetMode(), "text");
  // A negative flag reads back as 1.
  AIN_SetCopyToClipboard(-3);
  EXPECT_EQ(AIN_GetCopyToClipboard(), 1);
  AIN_SetImageResponseFormat(" B64_JSON ");
  EXPECT_EQ(AIN_GetImageResponseFormat(), "b64_json");
  AIN_SetImageSize(" 512x512 ");
  EXPECT_EQ(AIN_GetImageSize(), "512x512");
  // A second thread still sees the default image settings after this thread has changed its own.
  std::string other;
  std::thread([&] { other = AIN_GetImageResponseFormat() + " " + AIN_GetImageSize(); }).join();
  EXPECT_EQ(other, "url 1024x1024");  // the image settings are the thread's own
  // An unknown format and an empty size each revert to "url" and "1024x1024".
  AIN_SetImageResponseFormat("png");
  AIN_SetImageSize("");
  EXPECT_EQ(AIN_GetImageResponseFormat() + " " + AIN_GetImageSize(), "url 1024x1024");

  // Each case gives the input, the text stored, the status code and the warning. A comma decimal
  // "1,5" is read as 1.5. An empty input silently stores 0.7. Out-of-range or non-numeric input
  // stores 0.7 and records code 900.
  struct Temp {
    std::string in, stored;
    std::int32_t code;
    std::string warning;
  } temps[] = {
      {"1,5", "1.5", 0, ""},
      {"", "0.7", 0, ""},
      {"2.5", "0.7", 900, "Value out of range (0.0-2.0). Using default."},
      {"hot", "0.7", 900, "Value not numeric. Using default."},
  };
  for (const Temp& c : temps) {
    // Clears the status so that Status() reflects only this case's AIN_SetTemperature call.
    AIN_ResetStatus(0);
    AIN_SetTemperature(c.in);
    EXPECT_EQ(AIN_GetTemperature(), c.stored) << c.in;
    EXPECT_EQ(Status(), c.code ? Line("AIN_SetTemperature", c.code, c.warning) : "") << c.in;
  }
}

TEST_F(AinTest, UrlsKeysAndTemperatureTexts) {
  struct Url {
    std::string base, path, url;
  } urls[] = {
      {"http://h/v1/", "/v1/chat/completions", "http://h/v1/chat/completions"},
      {"http://h", "/api/workspaces", "http://h/api/workspaces"},
      {"http://h/", "//api/x", "http://h/api/x"},
      {"", "/v1/auth", stub.Url("/v1/auth")},
      {"http://h", "  ", ""},
  };
  for (const Url& c : urls) EXPECT_EQ(AIN_BuildURL(c.base, c.path), c.url) << c.base << c.path;

  // A trimmed key argument wins; an empty one falls back to the global "sk-ain". When both are
  // blank, the result is "" and the error text is set.
  std::string error;
  EXPECT_EQ(AIN_ResolveAPIKey(" k2 ", error), "k2");
  EXPECT_EQ(AIN_ResolveAPIKey("", error), "sk-ain");
  AIN_SetAPIKey("");
  EXPECT_EQ(AIN_ResolveAPIKey(" ", error), "");
  EXPECT_EQ(error, "API key not provided and global key not set.");

  // Floats are printed with at least one decimal and up to eight significant digits: 0.123456789f
  // gives "0.12345679", and 1e-9f gives "0.0".
  struct Temp {
    float value;
    std::string text;
  } temps[] = {{0.0f, "0.0"}, {1.25f, "1.25"}, {0.7f, "0.7"}, {2.0f, "2.0"}, {1e-9f, "0.0"}, {0.123456789f, "0.12345679"}};
  for (const Temp& c : temps) EXPECT_EQ(AIN_TemperatureText(c.value), c.text) << c.value;
  // An out-of-range value (3.5) is replaced by the current setting, here "1.5".
  AIN_SetTemperature("1.5");
  EXPECT_EQ(AIN_TemperatureText(3.5f), "1.5");
  // After re-initialisation the setting is 0.7 again, so -1.0 falls back to "0.7".
  AIN_Initialize();
  EXPECT_EQ(AIN_TemperatureText(-1.0f), "0.7");
}

TEST_F(AinTest, PayloadsByteForByte) {
  struct Case {
    std::string got, want;
  } cases[] = {
      {AIN_BuildChatPayload(u"Hi", " ", 4096, "0.7", " "),
       R"({"messages":[{"content":"Hi","role":"user"}],"model":"default","stream":false})"},
      {AIN_BuildChatPayload(u"\u00e9\"", "m", 100, "0.0", "ws"),
       R"({"max_tokens":100,"messages":[{"content":"\u00E9\"","role":"user"}],"model":"m","stream":false,)"
       R"("temperature":0,"workspace_slug":"ws"})"},
      {AIN_BuildCreateThreadPayload("", "s", "n"), R"({"threadName":"n","threadSlug":"s","userId":""})"},
      {AIN_BuildCreateWorkspacePayload("W", "", "", 0, 0.7f), R"({"name":"W"})"},
      {AIN_BuildCreateWorkspacePayload("W", "chat", "sys", 500, 1.25f),
       R"({"name":"W","openAiDocMode":"chat","openAiMaxTokens":500,"openAiTemp":1.25,"systemPrompt":"sys"})"},
      {AIN_BuildEmbeddingsPayload({u"a", u"b"}), R"({"input":["a","b"],"model":"anythingllm-embed-default"})"},
      {AIN_BuildExecuteChatPayload(u"hello", "", "ws"), R"({"message":"hello","mode":"","workspaceSlug":"ws"})"},
      {AIN_BuildImageGenPayload(u" cat ", 0, ""),
       R"({"model":"anythingllm-image-default","prompt":"cat","response_format":"url","size":"1024x1024"})"},
      {AIN_BuildImageGenPayload(u"cat", 3, " 256x256 "),
       R"({"model":"anythingllm-image-default","n":3,"prompt":"cat","response_format":"url","size":"256x256"})"},
      {AIN_BuildExecuteThreadChatPayload(" 7 ", u" hi ", "CHAT"), R"({"message":"hi","mode":"chat","threadId":"7"})"},
      {AIN_BuildExecuteThreadChatPayload("7", u"hi", "draw"), R"({"message":"hi","mode":"query","threadId":"7"})"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.want);
  AIN_SetModel("e5");
  // With a model set, the embeddings payload uses it instead of "anythingllm-embed-default".
  EXPECT_EQ(AIN_BuildEmbeddingsPayload({u"x"}), R"({"input":["x"],"model":"e5"})");

  // Each refused build returns "" and appends a line to the log. The successful builds above
  // logged nothing, so the log must hold exactly these four lines in order.
  struct Refusal {
    std::string got, line;
  } refusals[] = {
      {AIN_BuildEmbeddingsPayload({}), Line("AIN_BuildEmbeddingsPayload", 900, "Inputs array empty.")},
      {AIN_BuildImageGenPayload(u"  ", 1, ""), Line("AIN_BuildImageGenPayload", 900, "Prompt (U01) cannot be empty.")},
      {AIN_BuildExecuteThreadChatPayload(" ", u"m", ""),
       Line("AIN_BuildExecuteThreadChatPayload", 900, "Thread ID (U01) cannot be empty.")},
      {AIN_BuildExecuteThreadChatPayload("1", u" ", ""),
       Line("AIN_BuildExecuteThreadChatPayload", 900, "Message (U02) cannot be empty.")},
  };
  std::string log;
  for (const Refusal& c : refusals) {
    EXPECT_EQ(c.got, "");
    // Log lines are separated by CR LF.
    log += (log.empty() ? "" : "\r\n") + c.line;
  }
  EXPECT_EQ(AIN_GetLog(), log);
}

// Every operation against the stub: its method and path, the three headers,
// a body only where one belongs, and its result.
TEST_F(AinTest, OperationsAgainstTheStub) {
  // Shared by the ListWorkspaces and GetOpenAIModels cases, which capture it by reference and
  // refill it.
  std::vector<std::string> list;
  // body records whether the request should carry a body; in these cases only POSTs do.
  struct Case {
    std::string name, method, path;
    Reply reply;
    std::function<std::string()> run;  // the result as text
    std::string result;
    bool body;
  } cases[] = {
      {"Chat", "POST", "/v1/chat/completions", ai_stub::ChatReply({.content = "a, b"}),
       [] {
         // All-empty arguments make AIN_Chat use the module settings; the result is the status
         // code followed by the content.
         const std::int32_t code = AIN_Chat(u"q", "", "", 0, "", "");
         return std::to_string(code) + A(AIN_GetLastContent());
       }, "0a, b", true},
      {"CreateThread", "POST", "/api/workspace/ws/thread/new", ai_stub::Json(200, R"({"thread":{"id":"12"}})"),
       [] { return std::to_string(AIN_CreateThread("ws", "u", "s", "n", "", "")); }, "12", true},
      {"ExecuteChat", "POST", "/api/workspace/ws/chat", ai_stub::Json(200, ai_stub::WorkspaceChatBody("hi there")),
       [] {
         // The chat ID comes from the body built by ai_stub::WorkspaceChatBody.
         const std::string text = A(AIN_ExecuteChat("ws", u"m", "chat", "", ""));
         return text + "/" + AIN_GetLastChatId();
       }, "hi there/c-1",
       true},
      {"DeleteThread", "DELETE", "/api/thread/t1", Reply::Ok(""),
       [] { return std::to_string(AIN_DeleteThread("t1", "", "")); }, "0", false},
      {"DeleteWorkspace", "DELETE", "/api/workspace/ws", ai_stub::Json(200, R"({"message":"Workspace Deleted"})"),
       [] { return std::to_string(AIN_DeleteWorkspace("ws", "", "")); }, "0", false},
      {"Embeddings", "POST", "/v1/embeddings", ai_stub::Json(200, ai_stub::EmbeddingsBody(3)),
       [] {
         // The three embedding values are written with six decimals in a JSON-style array.
         const std::int32_t code = AIN_Embeddings({u"t"}, "", "");
         return std::to_string(code) + A(AIN_GetLastEmbedding());
       },
       "0[0.000001,0.000002,0.000003]", true},
      {"GenerateImage", "POST", "/v1/images/generations",
       ai_stub::Json(200, ai_stub::ImagesBody("url", "http://img/1.png")),
       [] { return A(AIN_GenerateImage(u"cat", "", "", 1, "")); }, "http://img/1.png", true},
      {"GetThreadChats", "GET", "/api/workspace/ws/thread/t1/chats", ai_stub::Json(200, R"({"history":[]})"),
       [] { return A(AIN_GetThreadChats("ws", "t1", "", "")); }, R"({"history":[]})", false},
      {"GetWorkspaceDetails", "GET", "/api/workspace/ws", ai_stub::Json(200, R"({"workspace":{"slug":"ws"}})"),
       [] { return A(AIN_GetWorkspaceDetails("ws", "", "")); }, R"({"workspace":{"slug":"ws"}})", false},
      {"ListWorkspaces", "GET", "/api/workspaces", ai_stub::Json(200, ai_stub::WorkspacesBody({"a", "b"})),
       [&] {
         // The count of slugs, then the first and last entries of the filled list.
         const std::int32_t n = AIN_ListWorkspaces("", "", list);
         return std::to_string(n) + list[0] + list.back();
       }, "2ab", false},
      {"VerifyAuth", "GET", "/v1/auth", ai_stub::Json(200, R"({"authenticated":true})"),
       [] { return std::to_string(AIN_VerifyAuth("", "")); }, "0", false},
      {"CreateWorkspace", "POST", "/api/workspace/new", ai_stub::Json(200, R"({"workspace":{"slug":"new-ws"}})"),
       [] { return AIN_CreateWorkspace("New WS", "", "", "", "", 0, 0.7f); }, "new-ws", true},
      {"GetOpenAIModels", "GET", "/v1/openai/models", ai_stub::Json(200, R"({"data":[{"id":"m1"}]})"),
       [&] {
         const std::int32_t n = AIN_GetOpenAIModels("", "", list);
         return std::to_string(n) + list[0];
       }, "1m1", false},
  };
  // The route is set before Clear so that Count and Last afterwards cover only this case's single
  // request.
  for (Case& c : cases) {
    stub.Route(c.path, c.reply);
    stub.Clear();
    EXPECT_EQ(c.run(), c.result) << c.name;
    EXPECT_EQ(AIN_GetStatusCode(), 0) << c.name << " " << Status();
    ASSERT_EQ(stub.Count(), 1u) << c.name;
    const ai_stub::Request got = stub.Last();
    EXPECT_EQ(got.method, c.method) << c.name;
    EXPECT_EQ(got.target, c.path) << c.name;
    // Every request, including GET and DELETE, carries the bearer key, the JSON content type and
    // Accept.
    EXPECT_EQ(got.Get("Authorization"), "Bearer sk-ain") << c.name;
    EXPECT_EQ(got.Get("Content-Type"), "application/json; charset=utf-8") << c.name;
    EXPECT_EQ(got.Get("Accept"), "application/json") << c.name;
    EXPECT_EQ(!got.body.empty(), c.body) << c.name;
    // A non-zero Content-Length goes only with requests that have a body.
    EXPECT_EQ(got.Has("Content-Length") && got.Get("Content-Length") != "0", c.body) << c.name;
  }
  // The key and base arguments replace the settings for that call.
  ai_stub::Server other;
  // A second server proves that the key and base arguments override the settings for one call. The
  // key " other-key " is trimmed, and the trailing slash of the base is absorbed.
  other.Route("/v1/auth", ai_stub::Json(200, R"({"authenticated":true})"));
  EXPECT_EQ(AIN_VerifyAuth(" other-key ", other.Url("/")), 0);
  EXPECT_EQ(other.Last().Get("Authorization"), "Bearer other-key");
}

// AIN_CallAPI trims and uppercases the method, so " post " goes out as POST. The body is sent for
// POST and PUT and dropped for GET and DELETE.
TEST_F(AinTest, RequestsAndTheirFailures) {
  stub.Route("/x", ai_stub::Json(200, "{}"));
  // A body goes only with POST and PUT; the method in any case.
  EXPECT_EQ(AIN_CallAPI(" post ", stub.Url("/x"), "{\"a\":1}", ""), 0);
  EXPECT_EQ(stub.Last().method, "POST");
  EXPECT_EQ(stub.Last().body, "{\"a\":1}");
  EXPECT_EQ(AIN_CallAPI("put", stub.Url("/x"), "{}", ""), 0);
  EXPECT_EQ(stub.Last().method, "PUT");
  EXPECT_EQ(AIN_CallAPI("get", stub.Url("/x"), "{\"a\":1}", ""), 0);
  EXPECT_EQ(stub.Last().body, "");
  EXPECT_EQ(AIN_CallAPI("DELETE", stub.Url("/x"), "{\"a\":1}", ""), 0);
  EXPECT_EQ(stub.Last().body, "");
  // Resets the count so the check below sees only requests made by the failure cases.
  stub.Clear();

  // PATCH is refused with 900 and a blank URL with 902, both before any request. The unrouted path
  // reaches the stub, gets 404 and gives 904. Only a prefix is compared because the status text
  // continues after the message.
  struct Case {
    std::string method, url, key;
    std::int32_t code;
    std::string text;
  } cases[] = {
      {"PATCH", stub.Url("/x"), "", 900, "Invalid HTTP Method: PATCH"},
      {"GET", "  ", "", 902, "API Endpoint URL cannot be empty."},
      {"GET", stub.Url("/missing"), "", 904, "HTTP Request Failed. HTP Code:  404, Msg: "},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(AIN_CallAPI(c.method, c.url, "", c.key), c.code) << c.method;
    EXPECT_EQ(Status().substr(0, Line("AIN_CallAPI", c.code, c.text).size()), Line("AIN_CallAPI", c.code, c.text));
  }
  EXPECT_EQ(stub.Count(), 1u);  // only the 404 went out
  // With neither a global key nor a usable argument, the call stops with 901 before sending.
  AIN_SetAPIKey("");
  EXPECT_EQ(AIN_CallAPI("GET", stub.Url("/x"), "", " "), 901);
  EXPECT_EQ(Status(), Line("AIN_CallAPI", 901, "API key not set or provided."));
}

// Most operations refuse bad arguments with 900 and never reach the network. AIN_Chat and
// AIN_ListWorkspaces have valid arguments but no route, so their 404 is reported by AIN_CallAPI
// with 904. The list starts as {"old"} to show that a failed listing overwrites it.
TEST_F(AinTest, OperationArgumentChecks) {
  std::vector<std::string> list{"old"};
  struct Case {
    std::string routine;
    std::function<void()> run;
    std::int32_t code;
    std::string text;
  } cases[] = {
      {"AIN_CreateThread", [] { AIN_CreateThread("ws", " ", "s", "n", "", ""); }, 900, "User ID cannot be empty."},
      {"AIN_CreateThread", [] { AIN_CreateThread("ws", "u", "s", "", "", ""); }, 900, "Thread name cannot be empty."},
      {"AIN_ExecuteChat", [] { AIN_ExecuteChat("ws", u" ", "", "", ""); }, 900, "Message cannot be empty."},
      {"AIN_DeleteThread", [] { AIN_DeleteThread("", "", ""); }, 900, "Thread ID/Slug (U01) cannot be empty."},
      {"AIN_DeleteWorkspace", [] { AIN_DeleteWorkspace(" ", "", ""); }, 900, "Workspace slug (U01) cannot be empty."},
      {"AIN_Embeddings", [] { AIN_Embeddings({}, "", ""); }, 900, "Inputs array (U01) cannot be empty."},
      {"AIN_GenerateImage", [] { AIN_GenerateImage(u"", "", "", 1, ""); }, 900, "Prompt cannot be empty."},
      {"AIN_GetThreadChats", [] { AIN_GetThreadChats("ws", "", "", ""); }, 900,
       "Workspace or Thread slug cannot be empty."},
      {"AIN_GetWorkspaceDetails", [] { AIN_GetWorkspaceDetails("", "", ""); }, 900, "Workspace slug cannot be empty."},
      {"AIN_CreateWorkspace", [] { AIN_CreateWorkspace(" ", "", "", "", "", 0, 0); }, 900,
       "Workspace name cannot be empty."},
      {"AIN_UploadDocument", [] { AIN_UploadDocument(" ", "", ""); }, 900, "File path empty."},
      {"AIN_UploadDocument", [] { AIN_UploadDocument("C:\\no\\such\\file.txt", "", ""); }, 900,
       "File not found: C:\\no\\such\\file.txt"},
      {"AIN_Chat", [] { AIN_Chat(u"q", "", "", 0, "", ""); }, 904, "HTTP Request Failed. HTP Code:  404"},
      {"AIN_ListWorkspaces", [&] { AIN_ListWorkspaces("", "", list); }, 904, "HTTP Request Failed. HTP Code:  404"},
  };
  for (const Case& c : cases) {
    c.run();
    // The 904 status names AIN_CallAPI rather than the operation that called it.
    const std::string routine = c.code == 904 ? "AIN_CallAPI" : c.routine;
    EXPECT_EQ(Status().substr(0, Line(routine, c.code, c.text).size()), Line(routine, c.code, c.text)) << c.routine;
  }
  // A failed listing leaves a single empty string, not an empty vector.
  EXPECT_EQ(list, std::vector<std::string>{""});
  EXPECT_EQ(stub.Count(), 2u);  // the two unrouted requests only
  AIN_SetAPIKey("");
  // With no key at all, the upload stops with 901 and AIN_UploadDocument's own key message.
  EXPECT_EQ(AIN_UploadDocument("C:\\x.txt", "", ""), 901);
  EXPECT_EQ(Status(), Line("AIN_UploadDocument", 901, "API key not provided and global key not set."));
}

// An empty or blank temperature argument sends 0 whatever the setting. "0,25" sends 0.25. An
// out-of-range "5" falls back to the setting 1.2 and logs a warning. "warm" has no leading number,
// so it reads as 0 without a warning.
TEST_F(AinTest, ChatTemperatureArgument) {
  stub.Route("/v1/chat/completions", ai_stub::ChatReply({}));
  struct Case {
    std::string setting, argument, member;  // member: the temperature sent, "" for none
    bool warning;
  } cases[] = {
      {"0.7", "", "0", false},       // empty: 0, whatever the setting
      {"1.5", " ", "0", false},
      {"0.7", "0,25", "0.25", false},
      {"1.2", "5", "1.2", true},     // out of range: the setting, with a warning
      {"0.7", "warm", "0", false},   // no number at its start reads as 0
  };
  for (const Case& c : cases) {
    AIN_SetTemperature(c.setting);
    AIN_ResetStatus(1);
    EXPECT_EQ(AIN_Chat(u"q", "", "", 0, c.argument, ""), 0) << c.argument;
    const std::string body = stub.Last().body;
    // Extracts the temperature value from the sent body. The key "temperature": with its quotes
    // and colon is 14 characters, so the value runs from there to the next ',' or '}'. For
    // example, ...,"temperature":0.25,... yields "0.25".
    const std::size_t at = body.find("\"temperature\":");
    EXPECT_EQ(at == std::string::npos ? "" : body.substr(at + 14, body.find_first_of(",}", at) - at - 14), c.member)
        << c.setting << " " << c.argument;
    EXPECT_EQ(AIN_GetLog().find("Invalid optional temperature string passed. Using default/global.") !=
                  std::string::npos,
              c.warning);
  }
}

// Every path gets the same workspace reply. Slugs are trimmed and percent-encoded: '/' becomes
// %2F, ' ' becomes %20 and '?' becomes %3F. Letters, digits and - _ . ~ pass unchanged.
TEST_F(AinTest, SlugsArePercentEncoded) {
  stub.Fallback([](const ai_stub::Request&) { return ai_stub::Json(200, R"({"workspace":{"slug":"x"}})"); });
  AIN_GetWorkspaceDetails(" a/../x ", "", "");
  EXPECT_EQ(stub.Last().target, "/api/workspace/a%2F..%2Fx");
  AIN_GetThreadChats("w s", "t?1", "", "");
  EXPECT_EQ(stub.Last().target, "/api/workspace/w%20s/thread/t%3F1/chats");
  AIN_DeleteThread("my-thread_1.2~", "", "");
  EXPECT_EQ(stub.Last().target, "/api/thread/my-thread_1.2~");
}

// The thread ID may be a JSON string or number and must fit a 32-bit signed integer. "0.0" and
// "3000000000" are refused with 999, and "t-1" is refused as non-numeric. A missing ID gives 907
// from the analyser. The result is 0 on every failure.
TEST_F(AinTest, ThreadIds) {
  struct Case {
    std::string id_json;
    std::int32_t result, code;
    std::string text;
  } cases[] = {
      {R"("12")", 12, 0, ""},
      {"34", 34, 0, ""},
      {R"("0")", 0, 0, ""},
      {R"("-7")", -7, 0, ""},
      {R"("0.0")", 0, 999, "Extracted Thread ID '0.0' is not a valid LONG."},
      {R"("3000000000")", 0, 999, "Extracted Thread ID '3000000000' is not a valid LONG."},
      {R"("t-1")", 0, 999, "Extracted Thread ID 't-1' is not numeric, cannot return as LONG."},
      {R"("")", 0, 907, "Failed to get 'thread.id'. "},
  };
  for (const Case& c : cases) {
    // Replacing the route each pass gives this case's ID to the next create call.
    stub.Route("/api/workspace/ws/thread/new", ai_stub::Json(200, R"({"thread":{"id":)" + c.id_json + "}}"));
    EXPECT_EQ(AIN_CreateThread("ws", "u", "s", "n", "", ""), c.result) << c.id_json;
    EXPECT_EQ(AIN_GetStatusCode(), c.code) << c.id_json;
    if (c.code == 999) {
      EXPECT_EQ(Status(), Line("AIN_CreateThread", 999, c.text));
    } else if (c.code == 907) {
      EXPECT_EQ(Status(), Line("AIN_AnalyzeCreateThreadResponse", 907, c.text));
    }
  }
}

// The output is set to {"stale"} before each call to show it is always replaced. A success fills
// it with the slugs, and an empty array gives 0 and {""}. Every failure returns -1, leaves {""}
// and records its code.
TEST_F(AinTest, Lists) {
  std::vector<std::string> out;
  struct Case {
    Reply reply;
    std::int32_t result, code;
    std::vector<std::string> out;
    std::string text;
  } cases[] = {
      {ai_stub::Json(200, ai_stub::WorkspacesBody({"a", "b"}, true)), 2, 0, {"a", "b"}, ""},
      {ai_stub::Json(200, ai_stub::WorkspacesBody({})), 0, 0, {""}, ""},
      {Reply::Ok(""), -1, 999, {""}, "API call successful but decoded response is empty."},
      {ai_stub::Json(200, R"({"other":[]})"), -1, 907, {""}, "Could not find workspace array. "},
      {ai_stub::Json(200, R"({"workspaces":[{"slug":"a"},{"id":2}]})"), -1, 907, {""}, "Failed get slug index  1: "},
      {ai_stub::Json(200, R"({"error":{"message":"nope"}})"), -1, 908, {""}, "API Error in response: nope"},
      {ai_stub::Json(200, "true"), -1, 906, {""}, "Decoded response is not a JSON object/array."},
  };
  for (const Case& c : cases) {
    stub.Route("/api/workspaces", c.reply);
    out = {"stale"};
    EXPECT_EQ(AIN_ListWorkspaces("", "", out), c.result) << c.reply.body;
    EXPECT_EQ(out, c.out) << c.reply.body;
    EXPECT_EQ(AIN_GetStatusCode(), c.code) << c.reply.body;
    if (c.code) {
      EXPECT_EQ(Status().substr(0, Line("AIN_ListWorkspaces", c.code, c.text).size()),
                Line("AIN_ListWorkspaces", c.code, c.text));
    }
  }
  // GetOpenAIModels requires a JSON object, so a bare array gives 906. The listing analyser, by
  // contrast, accepts [].
  stub.Route("/v1/openai/models", ai_stub::Json(200, "[]"));
  EXPECT_EQ(AIN_GetOpenAIModels("", "", out), -1);
  EXPECT_EQ(Status(), Line("AIN_GetOpenAIModels", 906, "Decoded response is not a JSON object."));
}

// Each case stores a raw response and calls one analyser directly, without HTTP. Delete accepts an
// empty body, a message containing "deleted" in any case, or "Success". An auth response with
// false still analyses to 0; AIN_VerifyAuth turns that into 908 later.
TEST_F(AinTest, Analysers) {
  struct Case {
    std::string name;
    std::function<std::int32_t()> analyse;
    std::string answer;
    std::int32_t code;
    std::string line;  // the status text after the code, "" for none
  } cases[] = {
      {"delete empty", AIN_AnalyzeDeleteResponse, "", 0, ""},
      {"delete any case", AIN_AnalyzeDeleteResponse, R"({"message":"thread was DeLeTeD"})", 0, ""},
      {"delete success", AIN_AnalyzeDeleteResponse, R"({"message":"Success"})", 0, ""},
      {"delete unclear", AIN_AnalyzeDeleteResponse, R"({"message":"queued"})", 999, "Delete response unclear: queued"},
      {"delete no message", AIN_AnalyzeDeleteResponse, R"({})", 999, "Delete response unclear: "},
      {"delete array", AIN_AnalyzeDeleteResponse, "[]", 906, "Non-empty response not JSON object."},
      {"auth missing", AIN_AnalyzeAuthResponse, "{}", 907, "Field 'authenticated' not found or invalid."},
      {"auth false", AIN_AnalyzeAuthResponse, R"({"authenticated":false})", 0, ""},
      {"auth empty", AIN_AnalyzeAuthResponse, " ", 900, "No decoded JSON response available."},
      {"chat no content", AIN_AnalyzeChatResponse, R"({"choices":[{"message":{}}]})", 0, ""},
      {"chat empty choices", AIN_AnalyzeChatResponse, R"({"choices":[]})", 907, "Content extraction failed: "},
      {"chat error", AIN_AnalyzeChatResponse, ai_stub::ErrorObjectBody("quota"), 908, "API error: quota"},
      {"chat not object", AIN_AnalyzeChatResponse, "[1]", 906, "Input not an object."},
      {"chat parse", AIN_AnalyzeChatResponse, "{\"a\":", 906, "Parse failed: "},
      {"image b64", AIN_AnalyzeImageResponse, R"({"data":[{"url":"","b64_json":"QUJD"}]})", 0, ""},
      {"image none", AIN_AnalyzeImageResponse, R"({"data":[{}]})", 907, "Could not find 'url' or 'b64_json'."},
      {"workspace chat id number", AIN_AnalyzeExecuteChatResponse, ai_stub::WorkspaceChatBody("ok go", "5"), 0, ""},
      {"workspace chat no text", AIN_AnalyzeExecuteChatResponse, R"({"chatId":"c"})", 907,
       "Failed to get 'textResponse'. "},
      {"thread chats", AIN_AnalyzeGetThreadChatsResponse, R"({"chats":[1]})", 0, ""},
      {"thread chats none", AIN_AnalyzeGetThreadChatsResponse, R"({"x":1})", 907,
       "Could not find chat array ('history' or 'chats'). "},
      {"workspace missing", AIN_AnalyzeGetWorkspaceResponse, R"({"workspace":null})", 907,
       "Could not verify workspace slug. "},
      {"embedding not array", AIN_AnalyzeEmbeddingsResponse, R"({"data":[{"embedding":"x"}]})", 907,
       "Path 'data[0].embedding' not found or not array."},
      {"models", AIN_AnalyzeOpenAIModelsResponse, R"({"data":[]})", 0, ""},
      {"workspaces", AIN_AnalyzeListWorkspacesResponse, R"([])", 0, ""},
      {"upload", AIN_AnalyzeUploadDocumentResponse, ai_stub::UploadBody("custom/a.json", "a.txt"), 0, ""},
      {"upload no name", AIN_AnalyzeUploadDocumentResponse, ai_stub::UploadBody("custom/a.json", ""), 907,
       "Failed to extract doc details. "},
  };
  for (const Case& c : cases) {
    // Replaces the stored last response that every analyser reads.
    INT_AinSetLastResponse(W8(c.answer));
    EXPECT_EQ(c.analyse(), c.code) << c.name;
    if (c.code == 0) {
      EXPECT_EQ(Status(), "") << c.name;
    } else {
      const std::string status = Status();
      // The reporting routine is taken from the status text between "[AIN:" and "]", since some
      // analysers report under another routine's name.
      const std::size_t from = std::min(status.find("[AIN:") + 5, status.size());
      const std::string routine = status.substr(from, status.find(']', from) - from);
      EXPECT_EQ(Status().substr(0, Line(routine, c.code, c.line).size()), Line(routine, c.code, c.line)) << c.name;
    }
  }
  // What the last cases left.
  EXPECT_EQ(AIN_GetDocLocation(), "");
  INT_AinSetLastResponse(W8(ai_stub::UploadBody("custom/a.json", "a.txt")));
  AIN_AnalyzeUploadDocumentResponse();
  EXPECT_EQ(AIN_GetDocLocation() + "|" + AIN_GetDocName() + "|" + AIN_GetDocTitle() + "|" + AIN_GetDocAuthor() + "|" +
                AIN_GetDocSource() + "|" + AIN_GetDocChunkSource(),
            "custom/a.json|a.txt|Stub Title|Stub Author|stub source|localfile://stub");
  EXPECT_EQ(AIN_GetDocWordCount(), 7);
  EXPECT_EQ(AIN_GetDocTokenCount(), 43);
  INT_AinSetLastResponse(W8(ai_stub::WorkspaceChatBody("ok go", "5")));
  // On the same body, the thread analyser keeps the text but sets no chat ID, and counts two words
  // in "ok go".
  AIN_AnalyzeThreadChatResponse();
  EXPECT_EQ(AIN_GetLastContent(), u"ok go");
  EXPECT_EQ(AIN_GetLastChatId(), "");
  EXPECT_EQ(AIN_GetLastWordCount(), 2);
  // An API error object turns the content into the quoted text "Error: quota".
  INT_AinSetLastResponse(W8(ai_stub::ErrorObjectBody("quota")));
  AIN_AnalyzeChatResponse();
  EXPECT_EQ(AIN_GetLastContent(), u"\"Error: quota\"");
}

// Content of exactly 524288 characters is copied to the clipboard. One character more is not
// copied and records 999, yet the full answer is still returned.
TEST_F(AinTest, ClipboardCapAndTextResults) {
  AIN_SetCopyToClipboard(1);
  const std::string at_cap(524288, 'a');
  stub.Route("/api/workspace/ws/chat", ai_stub::Json(200, ai_stub::WorkspaceChatBody(at_cap)));
  // Seeding the clipboard with "old" makes an unchanged clipboard detectable.
  HTP_SetClipboard(u"old");
  EXPECT_EQ(AIN_ExecuteChat("ws", u"m", "chat", "", "").size(), at_cap.size());
  EXPECT_EQ(INT_GetClipboardText().size(), at_cap.size());
  // One past the cap stays off the clipboard; the answer still comes back.
  HTP_SetClipboard(u"old");
  stub.Route("/api/workspace/ws/chat", ai_stub::Json(200, ai_stub::WorkspaceChatBody(at_cap + "b")));
  EXPECT_EQ(AIN_ExecuteChat("ws", u"m", "chat", "", "").size(), at_cap.size() + 1);
  EXPECT_EQ(Status(), Line("AIN_AnalyzeExecuteChatResponse", 999, "Content too large for clipboard."));
  EXPECT_EQ(INT_GetClipboardText(), u"old");
  // An error answer is never copied.
  stub.Route("/v1/chat/completions", ai_stub::Json(200, ai_stub::ErrorObjectBody("quota")));
  // A chat that ends in 908 leaves the clipboard as it was.
  EXPECT_EQ(AIN_Chat(u"q", "", "", 0, "", ""), 908);
  EXPECT_EQ(INT_GetClipboardText(), u"old");

  // An explicit "authenticated":false makes AIN_VerifyAuth return 908.
  stub.Route("/v1/auth", ai_stub::Json(200, R"({"authenticated":false})"));
  EXPECT_EQ(AIN_VerifyAuth("", ""), 908);
  EXPECT_EQ(Status(), Line("AIN_VerifyAuth", 908,
                           "Authentication check failed (API reported not authenticated or field missing)."));
}

// A real temporary file is uploaded as multipart form data with one part named "file". The part
// carries the file's name and contents. The document name is read from the response, and the raw
// response is kept.
TEST_F(AinTest, UploadDocument) {
  TempFolder dir;
  dir.put("notes.txt", "some notes\n");
  stub.Route("/api/document/upload", ai_stub::Json(200, ai_stub::UploadBody("custom/notes.json", "notes.txt")));
  EXPECT_EQ(AIN_UploadDocument(dir.ansi("notes.txt"), "", ""), 0) << Status();
  const ai_stub::Request got = stub.Last();
  EXPECT_EQ(got.method, "POST");
  EXPECT_EQ(got.Get("Authorization"), "Bearer sk-ain");
  EXPECT_EQ(got.Get("Accept"), "application/json");
  // The upload body is split into its parts to check the field name, filename and data.
  const std::vector<http_stub::Part> parts = http_stub::SplitMultipart(got);
  ASSERT_EQ(parts.size(), 1u);
  EXPECT_EQ(parts[0].name, "file");
  EXPECT_EQ(parts[0].filename, "notes.txt");
  EXPECT_EQ(parts[0].data, "some notes\n");
  EXPECT_EQ(AIN_GetDocName(), "notes.txt");
  EXPECT_EQ(AIN_GetLastResponseUtf8(), ai_stub::UploadBody("custom/notes.json", "notes.txt"));

  // An empty success body gives 999 and HTTP 500 gives 904, both under AIN_UploadDocument. A reply
  // without documents gives 907 from the upload analyser. Every failure clears the document name
  // from the earlier success.
  struct Case {
    Reply reply;
    std::int32_t code;
    std::string text;
  } cases[] = {
      {Reply::Ok(""), 999, "Empty raw response on success."},
      {ai_stub::Json(500, "{}"), 904, "HTTP Upload Failed: "},
      {ai_stub::Json(200, R"({"documents":[]})"), 907, "Failed to extract doc details. "},
  };
  for (const Case& c : cases) {
    stub.Route("/api/document/upload", c.reply);
    EXPECT_EQ(AIN_UploadDocument(dir.ansi("notes.txt"), "", ""), c.code);
    const std::string routine = c.code == 907 ? "AIN_AnalyzeUploadDocumentResponse" : "AIN_UploadDocument";
    EXPECT_EQ(Status().substr(0, Line(routine, c.code, c.text).size()), Line(routine, c.code, c.text));
    EXPECT_EQ(AIN_GetDocName(), "");
  }
}

}  // namespace
