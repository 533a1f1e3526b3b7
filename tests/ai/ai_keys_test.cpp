// A marker key through every way a request of the clients can fail: it
// reaches no status line, log, result, HTTP error text or standard error,
// only the header that carries it; where a service echoes it, "***" stands
// in its place.
#include <functional>

#include "ai/aid.h"
#include "ai/aig.h"
#include "ai/aih.h"
#include "ai/ain.h"
#include "ai/aio.h"
#include "ai/aiu.h"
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

// Each client against a service that echoes the key as a common 401 text
// does, in a 401 and a 500 answer and in the error object of a 200 answer,
// at both debug levels of the HTTP client (whose traces go to standard
// error, as do the Gemini client's progress lines).
TEST_F(KeysTest, EchoedKeyIsHiddenEverywhere) {
  const std::string key(kMarker);
  const std::string echo = "Incorrect API key provided: " + key;
  struct Client {
    std::string name;
    std::function<void()> set_up, run;
    std::function<std::string()> shown;  // every getter's text, joined
    std::string error_body;              // the service's error object
  } clients[] = {
      {"AID",
       [&] {
         AID_Initialize();
         AID_SetAPIKey(key);
         AID_SetEndpoint(stub.Url("/chat"));
       },
       [] { AID_ChatCompletion(u"q"); },
       [] {
         return A(AID_GetStatusText()) + AID_GetLog() + A(AID_GetLastContent()) + A(AID_GetLastResponse()) +
                AID_GetLastRawResponse();
       },
       ai_stub::ErrorObjectBody(echo)},
      {"AIN",
       [&] {
         AIN_SetBaseURL(stub.Url(""));
         AIN_SetAPIKey("the-setting-key");
       },
       [&] { AIN_Chat(u"q", key, "", 0, "", ""); },
       [] { return A(AIN_GetStatusText()) + AIN_GetLog() + A(AIN_GetLastContent()) + A(AIN_GetLastResponse()); },
       ai_stub::ErrorObjectBody(echo)},
      {"AIH",
       [&] {
         AIH_SetAPIKey(key);
         AIH_SetBaseEndpoint(stub.Url("/models/"));
         AIH_SetModel("m");
       },
       [] { AIH_Inference(u"x", 0); },
       [] {
         return A(AIH_GetStatusText()) + AIH_GetLog() + A(AIH_GetLastContent()) + A(AIH_GetLastResponse()) +
                AIH_GetLastRawResponse();
       },
       ai_stub::ErrorStringBody(echo)},
      {"AIO",
       [&] {
         AIO_SetAPIKey(key);
         AIO_SetChatEndpoint(stub.Url("/chat"));
         AIO_SetRetries(0);
       },
       [] { AIO_ChatCompletion(u"q"); },
       [] {
         return A(AIO_GetStatusText()) + AIO_GetLog() + A(AIO_GetLastContent()) + A(AIO_GetLastResult()) +
                A(AIO_GetLastResponse()) + AIO_GetLastRawResponse();
       },
       ai_stub::ErrorObjectBody(echo)},
      {"AIU",
       [&] {
         AIU_Initialize();
         AIU_SetAPIKey(key);
         AIU_SetChatEndpoint(stub.Url("/chat"));
       },
       [] { AIU_ChatCompletion(u"q", "", ""); },
       [] {
         return A(AIU_GetStatusText()) + AIU_GetLog() + A(AIU_GetLastContent()) + AIU_GetLastContentA() +
                A(AIU_GetLastResponse());
       },
       ai_stub::ErrorObjectBody(echo)},
      {"AIG",
       [&] {
         AIG_Initialize();
         AIG_SetAPIKey(key);
         AIG_SetBaseURL(stub.Url("/v1beta/models"));
       },
       [] { AIG_ChatCompletion(u"q", "", ""); },
       [] {
         return A(AIG_GetStatusText()) + AIG_GetLog() + A(AIG_GetLastContent()) + AIG_GetLastContentUtf8() +
                A(AIG_GetLastResponse());
       },
       ai_stub::ErrorObjectBody(echo)},
      {"AIX",
       [&] {
         AIX_Initialize();
         AIX_SetAPIKey(key);
         AIX_SetEndpoint(stub.Url("/chat"));
       },
       [] { AIX_ChatCompletion(u"q"); },
       [] {
         return A(AIX_GetStatusText()) + AIX_GetLog() + A(AIX_GetLastContent()) + AIX_GetLastContentAnsi();
       },
       ai_stub::ErrorObjectBody(echo)},
  };
  for (int debug : {0, 1}) {
    for (const Client& client : clients) {
      for (int status : {401, 500, 200}) {
        const std::string name = client.name + " " + std::to_string(status) + " debug " + std::to_string(debug);
        const ai_stub::Reply reply = ai_stub::Json(status, client.error_body);
        stub.Fallback([reply](const ai_stub::Request&) { return reply; });
        client.set_up();
        HTP_SetDebug(debug);
        HTP_ClearLastError(1);
        ::testing::internal::CaptureStderr();
        client.run();
        const std::string printed = ::testing::internal::GetCapturedStderr();
        HTP_SetDebug(0);
        const std::string shown = client.shown() + HTP_GetLastErrorText() + HTP_GetErrorLog();
        EXPECT_EQ(shown.find("MARKER"), std::string::npos) << name << ": " << shown;
        EXPECT_EQ(printed.find("MARKER"), std::string::npos) << name << ": " << printed;
        // The service's words are still there, with the key hidden.
        if (status == 200) EXPECT_NE(shown.find("Incorrect API key provided: ***"), std::string::npos) << name;
        ASSERT_GT(stub.Count(), 0u) << name;
        stub.Clear();
      }
    }
  }
  AID_Initialize();
  AIN_Initialize();
  AIU_Initialize();
  AIG_Initialize();
  AIX_Initialize();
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

// A model's answer that repeats the key: neither the callback nor the
// polling caller is handed it.
std::u16string g_pieces;
std::int32_t KeepPiece(std::u16string_view piece, std::int32_t) {
  g_pieces += piece;
  return 0;
}

TEST_F(KeysTest, StreamedTextHidesTheKey) {
  const std::string key(kMarker);
  AIX_Initialize();
  AIX_SetAPIKey(key);
  AIX_SetEndpoint(stub.Url("/chat"));
  stub.Route("/chat", ai_stub::SseReply({"Your key is ", key, ", and " + key + " again."}));
  g_pieces.clear();
  ASSERT_EQ(AIX_ChatCompletion_Streamed(u"q", &KeepPiece, 0), 0);
  EXPECT_EQ(A(g_pieces).find("MARKER"), std::string::npos);
  EXPECT_NE(A(g_pieces).find("***"), std::string::npos);
  PLT_ThreadHandle handle = 0;
  ASSERT_EQ(AIX_ChatCompletion_StreamStart(u"q", 0, 0, &handle), 0);
  ASSERT_TRUE(PLT_ThreadHandleWait(handle, 10000));
  std::u16string text;
  while (AIX_IsStreamDataReady()) {
    text += AIX_GetStreamChunk();
    AIX_AckStreamData();
  }
  EXPECT_EQ(text, u"Your key is ***, and *** again.");
  AIX_Initialize();
}

}  // namespace
