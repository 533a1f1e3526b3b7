// A marker key through every way a request of the clients can fail: it
// reaches no status line, log, result, HTTP error text or standard error,
// only the header that carries it; where a service echoes it, "***" stands
// in its place.
#include <functional>
#include <set>
#include <vector>

#include "ai/aid.h"
#include "ai/aig.h"
#include "ai/aih.h"
#include "ai/ain.h"
#include "ai/aio.h"
#include "ai/aiu.h"
#include "ai/aix.h"
#include "ai/aix_internal.h"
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

// A client of each module, with the key set where the module takes it.
struct Client {
  std::string name;
  std::function<void()> set_up, run;
  std::function<std::string()> shown;  // every getter's text, joined
  bool error_string = false;           // the service answers {"error": text}, not an error object
  // Lets go of the last answer the module keeps; none for a module that
  // keeps none.
  std::function<void()> drop{};
};

std::vector<Client> Clients(const ai_stub::Server& stub, const std::string& key) {
  return {
      {"AID",
       [&stub, key] {
         AID_Initialize();
         AID_SetAPIKey(key);
         AID_SetEndpoint(stub.Url("/chat"));
       },
       [] { AID_ChatCompletion(u"q"); },
       [] {
         return AiTest::A(AID_GetStatusText()) + AID_GetLog() + AiTest::A(AID_GetLastContent()) +
                AiTest::A(AID_GetLastResponse()) + AID_GetLastRawResponse();
       },
       false, [] { AID_Initialize(); }},
      {"AIN",
       [&stub] {
         AIN_SetBaseURL(stub.Url(""));
         AIN_SetAPIKey("the-setting-key");
       },
       [key] { AIN_Chat(u"q", key, "", 0, "", ""); },
       [] {
         return AiTest::A(AIN_GetStatusText()) + AIN_GetLog() + AiTest::A(AIN_GetLastContent()) +
                AiTest::A(AIN_GetLastResponse());
       },
       false, [] { AIN_Initialize(); }},
      {"AIH",
       [&stub, key] {
         AIH_SetAPIKey(key);
         AIH_SetBaseEndpoint(stub.Url("/models/"));
         AIH_SetModel("m");
       },
       [] { AIH_Inference(u"x", 0); },
       [] {
         return AiTest::A(AIH_GetStatusText()) + AIH_GetLog() + AiTest::A(AIH_GetLastContent()) +
                AiTest::A(AIH_GetLastResponse()) + AIH_GetLastRawResponse();
       },
       true, [] { AIH_Initialize(); }},
      {"AIO",
       [&stub, key] {
         AIO_SetAPIKey(key);
         AIO_SetChatEndpoint(stub.Url("/chat"));
         AIO_SetRetries(0);
       },
       [] { AIO_ChatCompletion(u"q"); },
       [] {
         return AiTest::A(AIO_GetStatusText()) + AIO_GetLog() + AiTest::A(AIO_GetLastContent()) +
                AiTest::A(AIO_GetLastResult()) + AiTest::A(AIO_GetLastResponse()) + AIO_GetLastRawResponse();
       },
       false, [] { AIO_Initialize(); }},
      {"AIU",
       [&stub, key] {
         AIU_Initialize();
         AIU_SetAPIKey(key);
         AIU_SetChatEndpoint(stub.Url("/chat"));
       },
       [] { AIU_ChatCompletion(u"q", "", ""); },
       [] {
         return AiTest::A(AIU_GetStatusText()) + AIU_GetLog() + AiTest::A(AIU_GetLastContent()) +
                AIU_GetLastContentA() + AiTest::A(AIU_GetLastResponse());
       }},
      {"AIG",
       [&stub, key] {
         AIG_Initialize();
         AIG_SetAPIKey(key);
         AIG_SetBaseURL(stub.Url("/v1beta/models"));
       },
       [] { AIG_ChatCompletion(u"q", "", ""); },
       [] {
         return AiTest::A(AIG_GetStatusText()) + AIG_GetLog() + AiTest::A(AIG_GetLastContent()) +
                AIG_GetLastContentUtf8() + AiTest::A(AIG_GetLastResponse());
       }},
      {"AIX",
       [&stub, key] {
         AIX_Initialize();
         AIX_SetAPIKey(key);
         AIX_SetEndpoint(stub.Url("/chat"));
       },
       [] { AIX_ChatCompletion(u"q"); },
       [] {
         return AiTest::A(AIX_GetStatusText()) + AIX_GetLog() + AiTest::A(AIX_GetLastContent()) +
                AIX_GetLastContentAnsi();
       }},
  };
}

// Each client against a service that echoes the key as a common 401 text
// does, in a 401 and a 500 answer and in the error object of a 200 answer,
// as it is, JSON-escaped and percent-encoded, at both debug levels of the
// HTTP client (whose traces go to standard error, as do the Gemini client's
// progress lines); the HTTP client's last response is looked at too.
TEST_F(KeysTest, EchoedKeyIsHiddenEverywhere) {
  const std::string key = "sk-MARKER/7f3a+9c=";
  const std::string forms[] = {key, "sk-MARKER\\/7f3a+9c=", "sk-MARKER%2F7f3a%2b9c%3D",
                               "sk\\u002DMARKER/7f3a\\u002b9c="};
  for (int debug : {0, 1}) {
    for (const Client& client : Clients(stub, key)) {
      for (const std::string& form : forms) {
        for (int status : {401, 500, 200}) {
          const std::string name =
              client.name + " " + std::to_string(status) + " debug " + std::to_string(debug) + " " + form;
          const std::string echo = "\"Incorrect API key provided: " + form + "\"";
          const ai_stub::Reply reply = ai_stub::Json(
              status, client.error_string ? "{\"error\":" + echo + "}" : "{\"error\":{\"message\":" + echo + "}}");
          stub.Fallback([reply](const ai_stub::Request&) { return reply; });
          client.set_up();
          HTP_SetDebug(debug);
          HTP_ClearLastError(1);
          ::testing::internal::CaptureStderr();
          client.run();
          const std::string printed = ::testing::internal::GetCapturedStderr();
          HTP_SetDebug(0);
          const std::string shown = client.shown() + HTP_GetLastErrorText() + HTP_GetErrorLog() + HTP_GetResult() +
                                    A(HTP_GetWResult()) + std::string(HTP_ViewResult());
          EXPECT_EQ(shown.find("MARKER"), std::string::npos) << name << ": " << shown;
          EXPECT_EQ(printed.find("MARKER"), std::string::npos) << name << ": " << printed;
          // The service's words are still there, with the key hidden.
          if (status == 200) {
            EXPECT_NE(shown.find("Incorrect API key provided: ***"), std::string::npos) << name;
          }
          ASSERT_GT(stub.Count(), 0u) << name;
          stub.Clear();
        }
      }
    }
  }
  AID_Initialize();
  AIN_Initialize();
  AIU_Initialize();
  AIG_Initialize();
  AIX_Initialize();
}

// A key as it is, JSON-escaped and percent-encoded (each "-" as \u002D and
// as %2D), as a service may echo it.
std::vector<std::string> EchoForms(const std::string& key) {
  std::vector<std::string> forms(3);
  for (char c : key) {
    forms[0] += c;
    forms[1] += c == '-' ? std::string("\\u002D") : std::string(1, c);
    forms[2] += c == '-' ? std::string("%2D") : std::string(1, c);
  }
  return forms;
}

// The OpenAI client with the key and both speech endpoints on the stub, and
// an audio file to send.
void SetUpSpeech(const ai_stub::Server& stub, const std::string& key, const TempFolder& dir) {
  AIU_Initialize();
  AIU_SetAPIKey(key);
  AIU_SetTranscriptionEndpoint(stub.Url(ai_stub::kTranscriptionPath));
  AIU_SetSpeechEndpoint(stub.Url(ai_stub::kSpeechPath));
  dir.put("talk.wav", "RIFF");
}

// The speech calls against a service that answers 401 and echoes the key,
// as it is, JSON-escaped or percent-encoded: the HTTP client's error text
// and its error log (which quote the answer of the upload and of the
// download to a file) show "***" in its place, as the status lines do.
TEST_F(KeysTest, SpeechCallsHideAnEchoedKeyInEveryForm) {
  TempFolder dir;
  SetUpSpeech(stub, "sk-proj-MARKER-0123456789", dir);
  const std::function<void()> calls[] = {[&] { AIU_SpeechToText(dir.ansi("talk.wav"), "", u""); },
                                         [&] { AIU_TextToSpeech(u"hi", dir.ansi("out.mp3")); }};
  for (const std::string& form : EchoForms("sk-proj-MARKER-0123456789")) {
    const ai_stub::Reply reply =
        ai_stub::Json(401, "{\"error\":{\"message\":\"Incorrect API key provided: " + form + "\"}}");
    stub.Fallback([reply](const ai_stub::Request&) { return reply; });
    for (const auto& call : calls) {
      HTP_ClearLastError(1);
      call();
      const std::string http = HTP_GetLastErrorText() + HTP_GetErrorLog();
      const std::string shown = http + A(AIU_GetStatusText()) + AIU_GetLog();
      EXPECT_EQ(shown.find("MARKER"), std::string::npos) << form << ": " << shown;
      EXPECT_NE(http.find("Incorrect API key provided: ***"), std::string::npos) << form << ": " << http;
    }
  }
  EXPECT_EQ(stub.Count(), 6u);
  AIU_Initialize();
}

// A service answers with a body whose length (Content-Length, or chunks)
// covers the key it echoes, and closes the connection 30 characters into
// the key: no module keeps or quotes the key's beginning, in whichever form
// it came, and a module that keeps the body keeps what came before it.
TEST_F(KeysTest, BodyCutInsideTheKeyLosesTheKeysBeginning) {
  const std::string key = "sk-proj-ABCDEFGHIJKLMNOPQRST0123456789";
  TempFolder dir;
  std::u16string transcript;
  std::vector<Client> clients = Clients(stub, key);
  clients.push_back({"AIU transcription", [&] { SetUpSpeech(stub, key, dir); },
                     [&] { transcript = AIU_SpeechToText(dir.ansi("talk.wav"), "", u""); },
                     [&] { return A(transcript) + A(AIU_GetStatusText()) + AIU_GetLog(); }, false, {}});
  // The modules whose getters hand out the body or whose status line
  // quotes it.
  const std::set<std::string> keep_body = {"AID", "AIH", "AIO", "AIG", "AIU transcription"};
  for (const std::size_t chunked : {std::size_t{0}, std::size_t{4096}}) {
    for (const Client& client : clients) {
      for (const std::string& form : EchoForms(key)) {
        const std::string name = client.name + (chunked ? " chunked " : " ") + form;
        const std::string said = "Incorrect API key provided: ";
        ai_stub::Reply reply = ai_stub::Json(200, "{\"error\":{\"message\":\"" + said + form + "\"}}");
        reply.chunked = chunked;
        reply.cut_at = reply.Wire().find(form) + 30;
        stub.Fallback([reply](const ai_stub::Request&) { return reply; });
        client.set_up();
        HTP_ClearLastError(1);
        client.run();
        const std::string shown = client.shown() + HTP_GetLastErrorText() + HTP_GetErrorLog();
        EXPECT_EQ(shown.find("proj"), std::string::npos) << name << ": " << shown;
        if (keep_body.contains(client.name)) {
          EXPECT_NE(shown.find(said), std::string::npos) << name << ": " << shown;
        }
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

// The reply cut after `bytes` bytes of its body's data (a chunked body's
// framing not counted), or, with npos, just before a chunked body's last
// chunk.
ai_stub::Reply CutAfter(ai_stub::Reply reply, std::size_t bytes) {
  const std::string wire = reply.Wire();
  if (bytes == std::string::npos) {
    reply.cut_at = wire.rfind("0\r\n\r\n");
    return reply;
  }
  std::size_t at = wire.find("\r\n\r\n") + 4;
  while (reply.chunked) {
    const std::size_t eol = wire.find("\r\n", at);
    const std::size_t n = std::stoul(wire.substr(at, eol - at), nullptr, 16);
    at = eol + 2;
    if (bytes <= n) break;
    bytes -= n;
    at += n + 2;
  }
  reply.cut_at = at + bytes;
  return reply;
}

// Only a body that broke off loses an end, and only an end that could
// begin the key: a whole body ending in what begins a key form is kept
// whole, and a cut one loses nothing a key form could not begin with.
TEST_F(KeysTest, OnlyACutBodyLosesAnEndThatCouldBeginTheKey) {
  const std::string key = "sk-proj-ABCDEFGHIJKLMNOPQRST0123456789";
  AID_Initialize();
  AID_SetAPIKey(key);
  AID_SetEndpoint(stub.Url("/chat"));
  constexpr std::size_t kWhole = std::string::npos - 1, kNoLastChunk = std::string::npos;
  struct Case {
    std::string body;
    std::size_t sent;  // body bytes sent before the cut
    std::string kept;
  } cases[] = {
      {"the key ends in s", kWhole, "the key ends in s"},
      {"a path C:\\", kWhole, "a path C:\\"},
      {"it is 100%", kWhole, "it is 100%"},
      {"no key at all, only words", 14, "no key at all,"},
      {"the key ends in sk-p and more", 20, "the key ends in "},
      {"the key ends in sk-x and more", 20, "the key ends in sk-x"},
      {"escaped sk\\u002 and more", 15, "escaped "},
      {"escaped sk\\u003 and more", 15, "escaped sk\\u003"},
      {"encoded sk%2 and more", 12, "encoded "},
  };
  for (const std::size_t chunked : {std::size_t{0}, std::size_t{5}}) {
    for (const Case& c : cases) {
      ai_stub::Reply reply = ai_stub::Json(200, c.body);
      reply.chunked = chunked;
      if (c.sent != kWhole) reply = CutAfter(reply, c.sent);
      stub.Fallback([reply](const ai_stub::Request&) { return reply; });
      AID_ChatCompletion(u"q");
      EXPECT_EQ(AID_GetLastRawResponse(), c.kept) << c.body << ", chunks of " << chunked;
    }
  }
  // A chunked body that has all its data but not its last chunk is cut.
  ai_stub::Reply reply = ai_stub::Json(200, "the key ends in s");
  reply.chunked = 5;
  stub.Fallback([reply = CutAfter(reply, kNoLastChunk)](const ai_stub::Request&) { return reply; });
  AID_ChatCompletion(u"q");
  EXPECT_EQ(AID_GetLastRawResponse(), "the key ends in ");
  AID_Initialize();
}

// An answer is held once: the HTTP client's last response keeps no copy of
// it, and the body budget counts the copy a module keeps for as long as it
// keeps it (a module that keeps none holds no share once its call is over).
TEST_F(KeysTest, AnswerIsHeldOnceAndCounted) {
  const std::string body = ai_stub::ChatBody({.content = std::string(std::size_t{1} << 20, 'w')});
  stub.Fallback([&body](const ai_stub::Request&) { return ai_stub::Json(200, body); });
  ASSERT_EQ(HTP_BodyBudgetInUse(), 0u);
  for (const Client& client : Clients(stub, "sk-held-once-0123")) {
    client.set_up();
    client.run();
    EXPECT_EQ(HTP_GetResult(), "") << client.name;
    EXPECT_EQ(HTP_ViewResult(), "") << client.name;
    EXPECT_EQ(HTP_BodyBudgetInUse(), client.drop ? body.size() : 0u) << client.name;
    if (client.drop) client.drop();
    EXPECT_EQ(HTP_BodyBudgetInUse(), 0u) << client.name;
  }
  AID_Initialize();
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

// The background stream's text once its thread has ended.
std::u16string TakeStreamText() {
  std::u16string text;
  while (AIX_IsStreamDataReady()) {
    text += AIX_GetStreamChunk();
    AIX_AckStreamData();
  }
  return text;
}

// The service sends the answer's text in two events 0.4 s apart, so each
// way of streaming gets them in two pieces. A key split between them is
// hidden in the text and in the callback's event lines; a beginning the
// next piece does not complete goes out, and the lines as they came.
TEST_F(KeysTest, KeySplitBetweenStreamPiecesIsHidden) {
  const std::string key = "sk-live-0123456789abcdef";
  AIX_Initialize();
  AIX_SetAPIKey(key);
  AIX_SetEndpoint(stub.Url("/chat"));
  struct Case {
    std::vector<std::string> deltas;
    std::u16string text;
    bool as_received;
  } cases[] = {
      {{"key: sk-liv", "e-0123456789abcdef end"}, u"key: *** end", false},
      {{"key: sk\\u002D", "live-0123456789abcdef end"}, u"key: *** end", false},
      {{"it is s", "o nice"}, u"it is so nice", true},
      {{"sk-live-0123", "4 and no more"}, u"sk-live-01234 and no more", true},
  };
  for (const Case& c : cases) {
    const std::string name = c.deltas[0];
    const std::string body = ai_stub::SseBody(c.deltas);
    stub.Route("/chat", ai_stub::InPieces(ai_stub::SseReply(c.deltas), {ai_stub::SseBody({c.deltas[0]}, false).size()},
                                          400));
    g_pieces.clear();
    ASSERT_EQ(AIX_ChatCompletion_Streamed(u"q", &KeepPiece, 0), 0) << name;
    EXPECT_EQ(INT_ParseGrokStreamChunk(g_pieces), c.text) << name;
    if (c.as_received)
      EXPECT_EQ(g_pieces, W8(body)) << name;
    else
      EXPECT_EQ(A(g_pieces).find("sk-liv"), std::string::npos) << name << ": " << A(g_pieces);
    PLT_ThreadHandle handle = 0;
    ASSERT_EQ(AIX_ChatCompletion_StreamStart(u"q", 0, 0, &handle), 0) << name;
    ASSERT_TRUE(PLT_ThreadHandleWait(handle, 10000)) << name;
    EXPECT_EQ(TakeStreamText(), c.text) << name;
  }
  AIX_Initialize();
}

// A stream without a length that ends at its close, cut 25 characters into
// the key inside its last line: neither way of streaming shows any of it,
// and both end well.
TEST_F(KeysTest, StreamCutInsideTheKeyShowsNoPartOfIt) {
  const std::string key = "sk-proj-ABCDEFGHIJKLMNOPQRSTUVWXYZ0123";
  const std::string first = ai_stub::SseBody({"Here is "}, false);
  Reply reply = Reply::Ok(first + R"(data: {"choices":[{"delta":{"content":"your key sk-proj-ABCDEFGHIJKLMNOPQ)",
                          "text/event-stream");
  reply.length = false;
  reply.close = true;
  stub.Route("/chat", reply);
  AIX_Initialize();
  AIX_SetAPIKey(key);
  AIX_SetEndpoint(stub.Url("/chat"));
  g_pieces.clear();
  ASSERT_EQ(AIX_ChatCompletion_Streamed(u"q", &KeepPiece, 0), 0) << A(AIX_GetStatusText());
  EXPECT_EQ(g_pieces, W8(first));
  PLT_ThreadHandle handle = 0;
  ASSERT_EQ(AIX_ChatCompletion_StreamStart(u"q", 0, 0, &handle), 0);
  ASSERT_TRUE(PLT_ThreadHandleWait(handle, 10000));
  EXPECT_EQ(TakeStreamText(), u"Here is ");
  EXPECT_EQ(AIX_GetStreamStatus(), 0);
  AIX_Initialize();
}

// A stream without a length that ends at its close after a whole event
// whose text ends in the key's beginning, as it is, JSON-escaped (the text
// holds "\u002d") or percent-encoded, with neither "[DONE]" nor a
// finish_reason: it broke off, so neither way of streaming hands on any of
// that beginning, the callback gets every line, and both end well.
TEST_F(KeysTest, StreamBrokenOffAfterTheKeysBeginningHandsOnNoneOfIt) {
  const std::string key = "sk-proj-ABCDEFGHIJKLMNOPQRSTUVWXYZ0123";
  AIX_Initialize();
  AIX_SetAPIKey(key);
  AIX_SetEndpoint(stub.Url("/chat"));
  for (const std::string form : {"sk-proj-ABCDEFGHIJKLMNOPQR", "sk\\u002dproj-ABC", "sk%2Dproj%2DABC"}) {
    Reply reply = Reply::Ok(ai_stub::SseBody({"Hello", ", your key " + form}, false), "text/event-stream");
    reply.length = false;
    reply.close = true;
    stub.Route("/chat", reply);
    g_pieces.clear();
    ASSERT_EQ(AIX_ChatCompletion_Streamed(u"q", &KeepPiece, 0), 0) << form << ": " << A(AIX_GetStatusText());
    EXPECT_EQ(g_pieces, W8(ai_stub::SseBody({"Hello", ", your key "}, false))) << form;
    PLT_ThreadHandle handle = 0;
    ASSERT_EQ(AIX_ChatCompletion_StreamStart(u"q", 0, 0, &handle), 0) << form;
    ASSERT_TRUE(PLT_ThreadHandleWait(handle, 10000)) << form;
    EXPECT_EQ(TakeStreamText(), u"Hello, your key ") << form;
    EXPECT_EQ(AIX_GetStreamStatus(), 0) << form;
  }
  AIX_Initialize();
}

// Honest ends that could begin a form of the key ("s" the key as it is,
// "%" a percent-encoded form) in a stream that ended, by its choice's
// finish_reason, by "[DONE]" or by both, before it closed: both ways of
// streaming hand them on whole.
TEST_F(KeysTest, StreamThatEndedHandsOnAnOpenEndWhole) {
  const std::string finish = "data: {\"choices\":[{\"delta\":{},\"finish_reason\":\"stop\",\"index\":0}]}\n\n";
  const std::string done = "data: [DONE]\n\n";
  AIX_Initialize();
  AIX_SetAPIKey("sk-proj-ABCDEFGHIJKLMNOPQRSTUVWXYZ0123");
  AIX_SetEndpoint(stub.Url("/chat"));
  for (const std::string text : {"Here are the files", "Progress: 100%"}) {
    for (const std::string& ending : {finish, done, finish + done}) {
      const std::string name = text + " then " + ending;
      const std::string body = ai_stub::SseBody({"Hello. ", text}, false) + ending;
      Reply reply = Reply::Ok(body, "text/event-stream");
      reply.length = false;
      reply.close = true;
      stub.Route("/chat", reply);
      g_pieces.clear();
      ASSERT_EQ(AIX_ChatCompletion_Streamed(u"q", &KeepPiece, 0), 0) << name;
      EXPECT_EQ(g_pieces, W8(body)) << name;
      PLT_ThreadHandle handle = 0;
      ASSERT_EQ(AIX_ChatCompletion_StreamStart(u"q", 0, 0, &handle), 0) << name;
      ASSERT_TRUE(PLT_ThreadHandleWait(handle, 10000)) << name;
      EXPECT_EQ(TakeStreamText(), W8("Hello. " + text)) << name;
      EXPECT_EQ(AIX_GetStreamStatus(), 0) << name;
    }
  }
  AIX_Initialize();
}

// A service that streams a second choice beside the one asked for: the
// background text is choice 0's alone, so another choice's text does not
// come between the key's pieces, nor does its end count as the answer's.
// The stream closes without a length.
TEST_F(KeysTest, BackgroundStreamTextIsChoiceZerosAlone) {
  const std::string key = "sk-live-0123456789abcdef";
  auto event = [](int index, const std::string& content, bool stop) {
    return "data: {\"choices\":[{\"index\":" + std::to_string(index) + ",\"delta\":{\"content\":\"" + content +
           "\"}" + (stop ? ",\"finish_reason\":\"stop\"" : "") + "}]}\n\n";
  };
  struct Case {
    const char* name;
    std::string body;
    std::u16string text;
  } cases[] = {
      {"another choice ended, then choice 0 broke off in the key's beginning",
       event(1, "x", true) + event(0, "your key sk-live-0123456789ab", false), u"your key "},
      {"another choice's text inside the key", event(0, "key sk-live-0123", false) + event(1, "x", false) +
                                                   event(0, "456789abcdef", true) + "data: [DONE]\n\n",
       u"key ***"},
  };
  AIX_Initialize();
  AIX_SetAPIKey(key);
  AIX_SetEndpoint(stub.Url("/chat"));
  for (const Case& c : cases) {
    Reply reply = Reply::Ok(c.body, "text/event-stream");
    reply.length = false;
    reply.close = true;
    stub.Route("/chat", reply);
    PLT_ThreadHandle handle = 0;
    ASSERT_EQ(AIX_ChatCompletion_StreamStart(u"q", 0, 0, &handle), 0) << c.name;
    ASSERT_TRUE(PLT_ThreadHandleWait(handle, 10000)) << c.name;
    EXPECT_EQ(TakeStreamText(), c.text) << c.name;
    EXPECT_EQ(AIX_GetStreamStatus(), 0) << c.name;
  }
  AIX_Initialize();
}

// An error body cut at its 4096-byte bound right after the key's first 18
// characters (the rest comes 0.4 s later): the status line and the stream
// error show the body without them.
TEST_F(KeysTest, StreamErrorBodyCutInsideTheKeyShowsNoPartOfIt) {
  const std::string key = "sk-live-0123456789abcdef";
  std::string body = "{\"error\":{\"message\":\"";
  body += std::string(4096 - 18 - body.size(), 'x') + key + "\"}}";
  ASSERT_EQ(body.find(key), 4096u - 18);
  stub.Route("/chat", ai_stub::InPieces(ai_stub::Json(401, body), {4096}, 400));
  AIX_Initialize();
  AIX_SetAPIKey(key);
  AIX_SetEndpoint(stub.Url("/chat"));
  EXPECT_EQ(AIX_ChatCompletion_Streamed(u"q", &KeepPiece, 0), 408);
  const std::string line = A(AIX_GetStatusText()) + AIX_GetLog();
  PLT_ThreadHandle handle = 0;
  ASSERT_EQ(AIX_ChatCompletion_StreamStart(u"q", 0, 0, &handle), 0);
  ASSERT_TRUE(PLT_ThreadHandleWait(handle, 10000));
  EXPECT_EQ(AIX_GetStreamStatus(), 408);
  for (const std::string& shown : {line, A(AIX_GetStreamError())}) {
    EXPECT_EQ(shown.find(key.substr(0, 8)), std::string::npos) << shown;
    EXPECT_NE(shown.find("{\"error\":{\"message\":\"xxxx"), std::string::npos) << shown;
  }
  AIX_Initialize();
}

// A key that a caller's URL carries percent-encoded is hidden in the form
// the service echoes: decoded.
TEST_F(KeysTest, KeyGivenEncodedInAUrlIsHiddenDecoded) {
  AIG_Initialize();
  const std::string url = stub.Url("/v1beta/models/m:generateContent") + "?key=AIza%2BMARKER%2F0123";
  for (int status : {400, 200}) {
    stub.Fallback([status](const ai_stub::Request&) {
      return ai_stub::Json(status, ai_stub::ErrorObjectBody("API key not valid: AIza+MARKER/0123"));
    });
    AIG_CallAPI("POST", url, "{}");
    const std::string shown = A(AIG_GetStatusText()) + AIG_GetLog() + A(AIG_GetLastResponse());
    EXPECT_EQ(shown.find("MARKER"), std::string::npos) << status << ": " << shown;
    EXPECT_NE(shown.find("API key not valid: ***"), std::string::npos) << status << ": " << shown;
  }
  AIG_Initialize();
}

// The forms a service may echo a key in, in a byte text and in the same
// text as UTF-16.
using AiKeyForms = AiTest;

TEST_F(AiKeyForms, EveryFormIsHidden) {
  const std::string key = "sk-ab/cd+ef=gh12345678";
  const std::string ansi_key = "\xE9t\xE9-secret";  // "été-secret" in the ANSI code page
  struct Case {
    std::string key, text, hidden;
  } cases[] = {
      {key, "bad key sk-ab/cd+ef=gh12345678.", "bad key ***."},
      {key, R"({"m":"sk-ab\/cd+ef=gh12345678"})", R"({"m":"***"})"},
      {key, R"(sk\u002Dab\u002fcd\u002Bef\u003dgh12345678)", "***"},
      {key, R"(\s\k-ab\/cd\+ef=gh12345678)", "***"},
      {key, "k=sk-ab%2Fcd%2Bef%3Dgh12345678&x", "k=***&x"},
      {key, "k=sk-ab%2fcd%2bef%3dgh12345678", "k=***"},
      {key, "sk%2Dab/cd%2Bef=gh12345678 twice sk-ab/cd+ef=gh12345678", "*** twice ***"},
      // Only whole keys, and a blank is no "+".
      {key, "sk-ab/cd ef=gh12345678", "sk-ab/cd ef=gh12345678"},
      {key, "sk-ab/cd+ef=gh1234567", "sk-ab/cd+ef=gh1234567"},
      {"my secret key 42", "q=my+secret+key+42", "q=***"},
      // A key given percent-encoded is also looked for decoded.
      {"AIza%2Bkey%2F0123", "key AIza+key/0123 invalid", "key *** invalid"},
      {"AIza%2Bkey%2F0123", "AIza%2Bkey%2F0123 and AIza%2bkey%2f0123", "*** and ***"},
      {ansi_key, "\xC3\xA9t\xC3\xA9-secret", "***"},
      {ansi_key, "%C3%A9t%C3%A9-secret", "***"},
      {ansi_key, R"(\u00e9t\u00E9-secret)", "***"},
      // Keys under 8 characters are not looked for.
      {"sk-1234", "sk-1234 sk%2D1234", "sk-1234 sk%2D1234"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(AI_HideKey(c.text, c.key), c.hidden) << c.text;
    EXPECT_EQ(AI_HideKey(W8(c.text), c.key), W8(c.hidden)) << c.text;
  }
  EXPECT_EQ(AI_HideKey(ansi_key + " as ANSI", ansi_key), "*** as ANSI");
}

// A text in pieces: the end of a piece that could begin the key waits for
// the next piece or the finish, and never more than the key's longest form.
TEST_F(AiKeyForms, TextInPiecesHoldsBackWhatCouldBeginTheKey) {
  const std::string key = "sk-live-0123456789abcdef";
  struct Case {
    std::vector<std::u16string> pieces, out;
    std::u16string rest;
  } cases[] = {
      {{u"key: sk-liv", u"e-0123456789abcdef end"}, {u"key: ", u"*** end"}, u""},
      {{u"key: sk\\u00", u"2Dlive-0123456789abcdef"}, {u"key: ", u"***"}, u""},
      {{u"kiosk s", u"ays hi"}, {u"kiosk ", u"says hi"}, u""},
      {{u"key: sk-live-0123", u"4"}, {u"key: ", u""}, u"sk-live-01234"},
  };
  for (const Case& c : cases) {
    AI_KeyTail tail(key);
    for (std::size_t i = 0; i < c.pieces.size(); ++i) EXPECT_EQ(tail.Feed(c.pieces[i]), c.out[i]) << A(c.pieces[0]);
    EXPECT_EQ(tail.Finish(), c.rest) << A(c.pieces[0]);
  }
  const std::string repeats = "aaaaaaaaab";
  AI_KeyTail tail(repeats);
  const std::u16string many(100000, u'a');
  const std::u16string out = tail.Feed(many);
  EXPECT_GT(out.size(), many.size() - AI_KeyForms(repeats).Longest());
  EXPECT_EQ(out + tail.Finish(), many);
}

}  // namespace
