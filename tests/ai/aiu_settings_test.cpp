/*
 * Checks how the settings behave: what a first request does before any initialisation, and the
 * defaults Initialize restores. It covers how each setter trims, lower-cases, range-checks or
 * replaces its input, and the limits of the number setters. It also covers the status line with
 * its capped log, the copying embedding getter, and a setter thread racing requests. Settings are
 * shared process state, so each test leaves them initialised.
 */
#include <thread>

#include "json/json.h"
#include "tests/ai/aiu_fixture.h"

namespace {

// Before any AIU_Initialize of the process: the first vision request gives
// defaults only to what was never set, so the key and endpoint set before
// it are kept and the model takes its default.
struct AiuFirstUse : AiTest {
  // Derives from the base fixture rather than AiuTest, so nothing is initialised before the test
  // and only the stub is set up.
  ai_stub::Server stub;
};

TEST_F(AiuFirstUse, FirstVisionRequestKeepsWhatWasSet) {
  AIU_SetAPIKey("sk-first");
  AIU_SetChatEndpoint(stub.Url(ai_stub::kChatPath));
  AIU_SetTemperature("0.5");
  stub.Route(std::string(ai_stub::kChatPath), ai_stub::ChatReply({.content = "A cat."}));
  // The call fills in only unset fields: the key, endpoint and temperature set above are sent, and
  // the model takes its default.
  EXPECT_EQ(AIU_VisionCompletion(u"What is it?", "QUJD", "image/png"), u"A cat.");
  ASSERT_EQ(stub.Count(), 1u);
  EXPECT_EQ(stub.Last().Get("Authorization"), "Bearer sk-first");
  EXPECT_NE(stub.Last().body.find(R"("model":"gpt-4.1-nano")"), std::string::npos) << stub.Last().body;
  EXPECT_NE(stub.Last().body.find(R"("temperature":0.5)"), std::string::npos);
  EXPECT_EQ(AIU_GetAPIKey(), "sk-first");
  // The voice, never set, reads its default after the call.
  EXPECT_EQ(AIU_GetVoice(), "alloy");
  AIU_Initialize();
}

struct AiuSettingsTest : AiuTest {};

TEST_F(AiuSettingsTest, DefaultsAfterInitialize) {
  // Initialising again drops the key and stub endpoints the fixture set, so every value below is a
  // default.
  AIU_Initialize();
  EXPECT_EQ(AIU_GetModel(), "gpt-4.1-nano");
  EXPECT_EQ(AIU_GetChatEndpoint(), "https://api.openai.com/v1/chat/completions");
  EXPECT_EQ(AIU_GetResponsesEndpoint(), "https://api.openai.com/v1/responses");
  EXPECT_EQ(AIU_GetEmbeddingsEndpoint(), "https://api.openai.com/v1/embeddings");
  EXPECT_EQ(AIU_GetImagesEndpoint(), "https://api.openai.com/v1/images/generations");
  EXPECT_EQ(AIU_GetTranscriptionEndpoint(), "https://api.openai.com/v1/audio/transcriptions");
  EXPECT_EQ(AIU_GetSpeechEndpoint(), "https://api.openai.com/v1/audio/speech");
  EXPECT_EQ(AIU_GetMaxTokens(), 4096u);
  EXPECT_EQ(AIU_GetTemperature(), "");
  EXPECT_EQ(AIU_GetToolChoice(), "auto");
  EXPECT_EQ(AIU_GetResponseFormat(), "text");
  EXPECT_EQ(AIU_GetStore(), "false");
  EXPECT_EQ(AIU_GetTranscriptionModel(), "gpt-4o-transcribe");
  EXPECT_EQ(AIU_GetSpeechModel(), "tts-1");
  EXPECT_EQ(AIU_GetVoice(), "alloy");
  EXPECT_EQ(AIU_GetSecondaryModel(), "gpt-4o");
  EXPECT_EQ(AIU_GetImageSize(), "1024x1024");
  EXPECT_EQ(AIU_GetImageQuality(), "standard");
  EXPECT_EQ(AIU_GetImageResponseFormat(), "url");
  EXPECT_EQ(AIU_GetCopyToClipboard(), 0);
  EXPECT_EQ(AIU_GetAPIKey(), "");
  EXPECT_EQ(AIU_GetStatusCode(), 0);
  EXPECT_EQ(AIU_GetLog(), "");  // Initialize writes no line
  EXPECT_EQ(AIU_GetLastTotalTokens(), -1);
  std::vector<long double> v{1, 2, 3};
  // With no embedding stored, the getter returns 0 and replaces the caller's vector with a single
  // zero rather than leaving it as it was.
  EXPECT_EQ(AIU_GetLastEmbedding(v), 0);
  EXPECT_EQ(v, std::vector<long double>{0});
}

TEST_F(AiuSettingsTest, TextSetters) {
  // Each row sets in and reads back stored. Decimal texts are trimmed and kept only within range:
  // temperature 0 to 2, top_p up to 1, penalties from -2; a comma decimal is refused. The stop
  // list takes the first four comma pieces, so "a, ,c ,d,e,f" keeps a, c and d, trimmed. Image
  // sizes map any input onto one of three sizes, and unreadable input gives the default.
  struct Case {
    void (*set)(std::string_view);
    std::string (*get)();
    std::string in, stored;
  } cases[] = {
      // decimal-text rule: kept as given when in range, else empty
      {AIU_SetTemperature, AIU_GetTemperature, " 2 ", "2"},
      {AIU_SetTemperature, AIU_GetTemperature, "0", "0"},
      {AIU_SetTemperature, AIU_GetTemperature, "2.01", ""},
      {AIU_SetTemperature, AIU_GetTemperature, "warm", ""},
      {AIU_SetTemperature, AIU_GetTemperature, "0,5", ""},
      {AIU_SetTopP, AIU_GetTopP, "1.0", "1.0"},
      {AIU_SetTopP, AIU_GetTopP, "1.5", ""},
      {AIU_SetPresencePenalty, AIU_GetPresencePenalty, "-2", "-2"},
      {AIU_SetPresencePenalty, AIU_GetPresencePenalty, "-2.1", ""},
      {AIU_SetFrequencyPenalty, AIU_GetFrequencyPenalty, "1.5", "1.5"},
      // stop list: the first four pieces, blank ones dropped but counted
      {AIU_SetStop, AIU_GetStop, "a, ,c ,d,e,f", "a,c,d"},
      {AIU_SetStop, AIU_GetStop, " , ", ""},
      // image size
      {AIU_SetImageSize, AIU_GetImageSize, "1200", "1024x1792"},
      {AIU_SetImageSize, AIU_GetImageSize, "1500x900", "1792x1024"},
      {AIU_SetImageSize, AIU_GetImageSize, "0x5", "1024x1024"},
      {AIU_SetImageSize, AIU_GetImageSize, "big", "1024x1024"},
      {AIU_SetImageSize, AIU_GetImageSize, " 1024X1792 ", "1024x1792"},
      {AIU_SetImageSize, AIU_GetImageSize, "1408", "1792x1024"},
      // enumerations, lower-cased; anything else the default
      {AIU_SetToolChoice, AIU_GetToolChoice, " Required ", "required"},
      {AIU_SetToolChoice, AIU_GetToolChoice, "NAME:Click_Button", "name:click_button"},
      {AIU_SetToolChoice, AIU_GetToolChoice, "any", "auto"},
      {AIU_SetResponseFormat, AIU_GetResponseFormat, "JSON_Object", "json_object"},
      {AIU_SetResponseFormat, AIU_GetResponseFormat, "xml", "text"},
      {AIU_SetStore, AIU_GetStore, "TRUE", "true"},
      {AIU_SetStore, AIU_GetStore, "yes", "false"},
      {AIU_SetSpeechModel, AIU_GetSpeechModel, "TTS-1-HD", "tts-1-hd"},
      {AIU_SetSpeechModel, AIU_GetSpeechModel, "tts-2", "tts-1"},
      {AIU_SetVoice, AIU_GetVoice, "Shimmer", "shimmer"},
      {AIU_SetVoice, AIU_GetVoice, "bob", "alloy"},
      {AIU_SetImageQuality, AIU_GetImageQuality, "HD", "hd"},
      {AIU_SetImageQuality, AIU_GetImageQuality, "ultra", "standard"},
      {AIU_SetImageResponseFormat, AIU_GetImageResponseFormat, "B64_JSON", "b64_json"},
      {AIU_SetImageResponseFormat, AIU_GetImageResponseFormat, "png", "url"},
      // trimmed texts; empty gives the default where there is one
      {AIU_SetModel, AIU_GetModel, "  ", "gpt-4.1-nano"},
      {AIU_SetModel, AIU_GetModel, " gpt-x ", "gpt-x"},
      {AIU_SetSecondaryModel, AIU_GetSecondaryModel, "", "gpt-4o"},
      {AIU_SetTranscriptionModel, AIU_GetTranscriptionModel, "", "gpt-4o-transcribe"},
      {AIU_SetChatEndpoint, AIU_GetChatEndpoint, " RESET ", "https://api.openai.com/v1/chat/completions"},
      {AIU_SetResponsesEndpoint, AIU_GetResponsesEndpoint, "", "https://api.openai.com/v1/responses"},
      {AIU_SetSpeechEndpoint, AIU_GetSpeechEndpoint, " http://h/s ", "http://h/s"},
      {AIU_SetTools, AIU_GetTools, " [1] ", "[1]"},
      {AIU_SetUser, AIU_GetUser, " u1 ", "u1"},
      {AIU_SetPreviousResponseId, AIU_GetPreviousResponseId, " r1 ", "r1"},
      {AIU_SetSpareText, AIU_GetSpareText, " x ", "x"},
      {AIU_SetAPIKey, AIU_GetAPIKey, " k ", "k"},
  };
  for (const Case& c : cases) {
    // Enumerations are trimmed and lower-cased, and any value outside the set reads as the
    // default. Text settings are trimmed, and empty text, or RESET in any case for an endpoint,
    // gives the default where one exists.
    c.set(c.in);
    EXPECT_EQ(c.get(), c.stored) << c.in;
  }
  EXPECT_EQ(AIU_GetStatusCode(), 0);  // setters write no line
  EXPECT_EQ(AIU_GetLog(), "");
}

TEST_F(AiuSettingsTest, NumberSetters) {
  struct Case {
    // Zero means the default, and anything above 128000 is clamped, including -1 cast to
    // 4294967295.
    std::uint32_t in, stored;
  } tokens[] = {{0, 4096}, {1, 1}, {128000, 128000}, {128001, 128000}, {static_cast<std::uint32_t>(-1), 128000}};
  for (const Case& c : tokens) {
    AIU_SetMaxTokens(c.in);
    EXPECT_EQ(AIU_GetMaxTokens(), c.stored) << c.in;
  }
  // Only 0 and -1 turn the flags off; any other value, -5 included, reads 1.
  for (auto [in, out] : {std::pair{0, 0}, {-1, 0}, {1, 1}, {7, 1}, {-5, 1}}) {
    AIU_SetStream(in);
    EXPECT_EQ(AIU_GetStream(), out) << in;
    AIU_SetCopyToClipboard(in);
    EXPECT_EQ(AIU_GetCopyToClipboard(), out) << in;
  }
  // A seed of -1 reads 0, while other negative seeds are kept.
  for (auto [in, out] : {std::pair{-1, 0}, {0, 0}, {42, 42}, {-2, -2}}) {
    AIU_SetSeed(in);
    EXPECT_EQ(AIU_GetSeed(), out) << in;
  }
}

TEST_F(AiuSettingsTest, StatusLinesAndLogCap) {
  AIU_LogStatus("R", "hidden on success", 0);
  // At code 0 the status line carries no text, whatever message was given.
  EXPECT_EQ(Status(), Line("R", 0, ""));
  AIU_LogStatus("R", "bad", 101);
  EXPECT_EQ(Status(), Line("R", 101, "bad"));
  EXPECT_EQ(AIU_GetStatusCode(), 101);
  AIU_ResetStatus(0);
  EXPECT_EQ(AIU_GetStatusCode(), 0);
  EXPECT_EQ(Status(), "");
  // Resetting clears the status but keeps the log.
  EXPECT_NE(AIU_GetLog(), "");
  AIU_ResetStatus(1);
  for (int i = 1; i <= 51; ++i) AIU_LogStatus("R", "line " + std::to_string(i), 100);
  const std::string log = AIU_GetLog();
  EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 49);  // 50 lines
  EXPECT_TRUE(log.starts_with(Line("R", 100, "line 2") + "\r\n")) << log.substr(0, 80);
  EXPECT_TRUE(log.ends_with(Line("R", 100, "line 51")));
}

TEST_F(AiuSettingsTest, EmbeddingGetterCopies) {
  stub.Route(std::string(ai_stub::kEmbeddingsPath), ai_stub::Json(200, ai_stub::EmbeddingsBody(3)));
  // The stub's three values come back as text with six decimals, and the getter returns their
  // count.
  EXPECT_EQ(AIU_GenerateEmbeddings(u"x"), u"[0.000001,0.000002,0.000003]");
  std::vector<long double> v;
  ASSERT_EQ(AIU_GetLastEmbedding(v), 3);
  EXPECT_EQ(v[1], 0.000002L);  // read as an 80-bit number from its text
  // Changing the returned vector leaves the stored embedding alone, so the getter hands out a
  // copy.
  v[0] = 9;
  std::vector<long double> again;
  AIU_GetLastEmbedding(again);
  EXPECT_EQ(again[0], 0.000001L);
}

// A setter on another thread while requests run: each request sends one
// whole record (the run is also ThreadSanitizer's case).
TEST_F(AiuSettingsTest, SettersOnAnotherThread) {
  stub.Route(std::string(ai_stub::kChatPath), ai_stub::ChatReply({}));
  std::atomic<bool> stop{false};
  // The setter loops until the flag is raised, alternating two models and two temperatures.
  std::thread setter([&] {
    for (int i = 0; !stop; ++i) {
      AIU_SetModel(i % 2 ? "model-a" : "model-b");
      AIU_SetTemperature(i % 2 ? "0.5" : "1.5");
    }
  });
  for (int i = 0; i < 20; ++i) EXPECT_EQ(AIU_ChatCompletion(u"q", "", ""), u"Hello from the stub.");
  stop = true;
  setter.join();
  for (const ai_stub::Request& r : stub.Requests()) {
    const bool a = r.body.find(R"("model":"model-a")") != std::string::npos;
    const bool b = r.body.find(R"("model":"model-b")") != std::string::npos;
    // The default is accepted because a request can go out before the setter's first write.
    EXPECT_TRUE(a || b || r.body.find("gpt-4.1-nano") != std::string::npos) << r.body;
  }
}

}  // namespace
