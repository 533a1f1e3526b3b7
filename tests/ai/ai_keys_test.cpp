// A marker key through every way a request of the AnythingLLM, Hugging Face,
// OpenRouter and OpenAI-compatible clients can fail: it reaches no status
// line, log, HTTP error text or standard error, only the Authorization
// header.
#include <functional>

#include "ai/aih.h"
#include "ai/ain.h"
#include "ai/aio.h"
#include "ai/aix.h"
#include "tests/ai/ai_fixture.h"
#include "tests/support/temp_folder.h"

using ai_stub::Reply;

namespace {

constexpr std::string_view kMarker = "sk-MARKER-7f3a9c";

struct KeysTest : AiTest {
  void SetUp() override {
    AiTest::SetUp();
    AIN_Initialize();
    AIH_Initialize();
    AIO_Initialize();
  }
  // Everything a caller can read after a request, with the thread's HTTP
  // error and its log.
  static std::string Shown() {
    return A(AIN_GetStatusText()) + AIN_GetLog() + A(AIH_GetStatusText()) + AIH_GetLog() + A(AIO_GetStatusText()) +
           AIO_GetLog() + HTP_GetLastErrorText() + HTP_GetErrorLog();
  }
  ai_stub::Server stub;
};

TEST_F(KeysTest, MarkerKeyIsShownNowhere) {
  TempFolder dir;
  dir.put("doc.txt", "text");
  const std::string key(kMarker);
  const std::string broken = key + "\r\nX-Injected: 1";
  struct Case {
    std::string name;
    Reply reply;
    std::function<void()> run;
  } cases[] = {
      {"AIN 401", ai_stub::Json(401, ai_stub::ErrorObjectBody("invalid key " + key)),
       [&] { AIN_VerifyAuth(key, stub.Url("")); }},
      {"AIN error answer", ai_stub::Json(200, ai_stub::ErrorObjectBody("bad")),
       [&] { AIN_Chat(u"q", key, "", 0, "", ""); }},
      {"AIN key with a line break", ai_stub::Json(200, "{}"), [&] { AIN_VerifyAuth(broken, stub.Url("")); }},
      {"AIN upload refused", ai_stub::Json(403, "{}"), [&] { AIN_UploadDocument(dir.ansi("doc.txt"), key, ""); }},
      {"AIN cut answer", ai_stub::CutBody(ai_stub::ChatReply({}), 5), [&] { AIN_Chat(u"q", key, "", 0, "", ""); }},
      {"AIH 503", ai_stub::Json(503, "{}"),
       [&] {
         AIH_SetAPIKey(key);
         AIH_Inference(u"x", 0);
       }},
      {"AIH key with a line break", ai_stub::Json(200, "[]"),
       [&] {
         AIH_SetAPIKey(broken);
         AIH_Inference(u"x", 0);
       }},
      {"AIO 401", ai_stub::Json(401, "{}"),
       [&] {
         AIO_SetAPIKey(key);
         AIO_ChatCompletion(u"q");
       }},
      {"AIO key with a line break", ai_stub::Json(200, "{}"),
       [&] {
         AIO_SetAPIKey(broken);
         AIO_GenerateEmbeddings(u"q");
       }},
      {"AIO refused site URL", ai_stub::Json(200, "{}"),
       [&] {
         AIO_SetAPIKey(key);
         AIO_SetSiteUrl("https://site\r\nX: " + key);
         AIO_GenerateImageURL(u"q");
         AIO_SetSiteUrl("");
       }},
  };
  AIN_SetBaseURL(stub.Url(""));
  AIH_SetBaseEndpoint(stub.Url("/models/"));
  AIH_SetModel("m");
  AIO_SetChatEndpoint(stub.Url("/chat"));
  AIO_SetEmbeddingsEndpoint(stub.Url("/chat"));
  AIO_SetImagesEndpoint(stub.Url("/chat"));
  AIO_SetRetries(0);
  for (const Case& c : cases) {
    stub.Fallback([reply = c.reply](const ai_stub::Request&) { return reply; });
    HTP_ClearLastError(1);
    stub.Clear();
    c.run();
    const std::string shown = Shown();
    EXPECT_EQ(shown.find(kMarker), std::string::npos) << c.name << ": " << shown;
    EXPECT_EQ(shown.find("MARKER"), std::string::npos) << c.name;
    EXPECT_NE(AIN_GetStatusCode() + AIH_GetStatusCode() + AIO_GetStatusCode(), 0) << c.name;
    for (const ai_stub::Request& r : stub.Requests()) {
      EXPECT_EQ(r.Get("Authorization"), "Bearer " + key) << c.name;
      EXPECT_EQ(r.raw.find("X-Injected"), std::string::npos) << c.name;
    }
  }
}

std::int32_t IgnorePiece(std::u16string_view, std::int32_t) { return 0; }

TEST_F(KeysTest, MarkerKeyIsShownNowhereByTheCompatibleChatClient) {
  const std::string key(kMarker);
  const std::string broken = key + "\r\nX-Injected: 1";
  // The service echoes the key in its error bodies.
  const Reply echo = ai_stub::Json(401, ai_stub::ErrorObjectBody("invalid key " + key));
  auto background = [] {
    PLT_ThreadHandle handle = 0;
    if (AIX_ChatCompletion_StreamStart(u"q", 0, 0, &handle) == 0) PLT_ThreadHandleWait(handle, 10000);
  };
  struct Case {
    std::string name, key;
    Reply reply;
    std::function<void()> run;
  } cases[] = {
      {"chat 401", key, echo, [] { AIX_ChatCompletion(u"q"); }},
      {"chat error answer", key, ai_stub::Json(200, ai_stub::ErrorObjectBody("bad " + key)),
       [] { AIX_ChatCompletion(u"q"); }},
      {"vision 503", key, ai_stub::Json(503, "{}"), [] { AIX_VisionCompletion(u"q", "QQ==", "image/png"); }},
      {"chat key with a line break", broken, ai_stub::Json(200, "{}"), [] { AIX_ChatCompletion(u"q"); }},
      {"chat cut answer", key, ai_stub::CutBody(ai_stub::ChatReply({}), 5), [] { AIX_ChatCompletion(u"q"); }},
      {"streamed 401", key, echo, [] { AIX_ChatCompletion_Streamed(u"q", &IgnorePiece, 0); }},
      {"streamed key with a line break", broken, ai_stub::Json(200, "{}"),
       [] { AIX_ChatCompletion_Streamed(u"q", &IgnorePiece, 0); }},
      {"streamed cut", key, ai_stub::CutBody(ai_stub::SseReply({"a", "b"}), 20),
       [] { AIX_ChatCompletion_Streamed(u"q", &IgnorePiece, 0); }},
      {"background 401", key, echo, background},
      {"background key with a line break", broken, ai_stub::Json(200, "{}"), background},
      {"background cut", key, ai_stub::CutBody(ai_stub::SseReply({"a", "b"}), 20), background},
  };
  AIX_Initialize();
  AIX_SetEndpoint(stub.Url("/chat"));
  HTP_SetDebug(1);
  for (const Case& c : cases) {
    AIX_SetAPIKey(c.key);
    stub.Fallback([reply = c.reply](const ai_stub::Request&) { return reply; });
    HTP_ClearLastError(1);
    AIX_ResetStatus(1);
    stub.Clear();
    ::testing::internal::CaptureStderr();
    c.run();
    const std::string shown = ::testing::internal::GetCapturedStderr() + A(AIX_GetStatusText()) + AIX_GetLog() +
                              A(AIX_GetStreamError()) + HTP_GetLastErrorText() + HTP_GetErrorLog();
    EXPECT_EQ(shown.find("MARKER"), std::string::npos) << c.name << ": " << shown;
    EXPECT_NE(AIX_GetStatusCode() + AIX_GetStreamStatus(), 0) << c.name;
    for (const ai_stub::Request& r : stub.Requests()) {
      EXPECT_EQ(r.Get("Authorization"), "Bearer " + key) << c.name;
      EXPECT_EQ(r.raw.find("X-Injected"), std::string::npos) << c.name;
    }
  }
  HTP_SetDebug(0);
  AIX_Initialize();
}

}  // namespace
