// A marker key through every way a request of the AnythingLLM, Hugging Face
// and OpenRouter clients can fail: it reaches no status line, log or HTTP
// error text, only the Authorization header.
#include <functional>

#include "ai/aih.h"
#include "ai/ain.h"
#include "ai/aio.h"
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

}  // namespace
