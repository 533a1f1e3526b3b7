// The Gemini client's settings, URL rules and request bodies.
#include <thread>

#include "ai/aig.h"
#include "json/json.h"
#include "tests/ai/ai_fixture.h"

namespace {

// The default safety settings: four harm categories, all with BLOCK_NONE. This is the text inside
// the brackets; the payload adds the "safetySettings":[ ... ] around it.
constexpr std::string_view kSafety =
    R"({"category":"HARM_CATEGORY_HARASSMENT","threshold":"BLOCK_NONE"},)"
    R"({"category":"HARM_CATEGORY_HATE_SPEECH","threshold":"BLOCK_NONE"},)"
    R"({"category":"HARM_CATEGORY_SEXUALLY_EXPLICIT","threshold":"BLOCK_NONE"},)"
    R"({"category":"HARM_CATEGORY_DANGEROUS_CONTENT","threshold":"BLOCK_NONE"})";
constexpr std::string_view kRoot = "https://generativelanguage.googleapis.com/";

// Only AIG_Initialize runs, with no key and no base URL, so URLs use the public root and the v1
// default.
struct AigTest : AiTest {
  void SetUp() override {
    AiTest::SetUp();
    AIG_Initialize();
  }
};

TEST_F(AigTest, DefaultsAfterInitialize) {
  EXPECT_EQ(AIG_DefaultSafetySettings(), kSafety);
  EXPECT_EQ(AIG_GetSafetySettings(), kSafety);
  EXPECT_EQ(AIG_GetMaxOutputTokens(), 8192u);
  EXPECT_EQ(AIG_GetTemperature(), 0.0f);
  EXPECT_EQ(AIG_GetTopP(), 0.0f);
  EXPECT_EQ(AIG_GetModel(), "gemini-2.5-flash");
  EXPECT_EQ(AIG_GetMethod(), ":generateContent");
  EXPECT_EQ(AIG_GetResponseMimeType(), "text");
  // The default URL uses v1, joined from the base, the model and the method.
  EXPECT_EQ(AIG_BuildModelURL(), std::string(kRoot) + "v1/models/gemini-2.5-flash:generateContent");
  EXPECT_EQ(AIG_GetStatusCode(), 0);
  EXPECT_EQ(AIG_GetLog(), "");
}

// Out-of-range temperature and topP are stored as -1, which leaves them out of the payload (see
// ContentPayloadsByteForByte). A max-token count of 0 goes back to 8192, and blank safety text
// goes back to the defaults. The key is trimmed. A nonzero include flag becomes
// "include_thoughts", a negative budget becomes 0, and clipboard -4 reads as 1.
TEST_F(AigTest, Setters) {
  AIG_SetTemperature(2.5f);
  EXPECT_EQ(AIG_GetTemperature(), -1.0f);
  AIG_SetTemperature(0.0f);
  EXPECT_EQ(AIG_GetTemperature(), 0.0f);
  AIG_SetTopP(1.5f);
  EXPECT_EQ(AIG_GetTopP(), -1.0f);
  AIG_SetTopP(-0.1f);
  EXPECT_EQ(AIG_GetTopP(), -1.0f);
  AIG_SetMaxOutputTokens(0);
  EXPECT_EQ(AIG_GetMaxOutputTokens(), 8192u);
  AIG_SetMaxOutputTokens(7);
  EXPECT_EQ(AIG_GetMaxOutputTokens(), 7u);
  AIG_SetSafetySettings("  ");
  EXPECT_EQ(AIG_GetSafetySettings(), kSafety);
  AIG_SetAPIKey("  k1  ");
  EXPECT_EQ(AIG_GetAPIKey(), "k1");
  AIG_SetThinking(5, -3);
  EXPECT_EQ(AIG_GetThinkingInclude(), "include_thoughts");
  EXPECT_EQ(AIG_GetThinkingBudget(), 0);
  AIG_SetCopyToClipboard(-4);
  EXPECT_EQ(AIG_GetCopyToClipboard(), 1);

  // Method gets a leading colon and is trimmed, and an empty one reads as ":generateContent". A
  // version name is matched without case, so " BETA " gives v1beta, while "v2" is used as it is
  // and a full URL is lowercased whole. SetBaseURL trims but keeps case, and an empty one restores
  // the v1 default. JSON formats map to application/json and any other format maps to text/plain.
  const struct {
    void (*set)(std::string_view);
    std::string (*get)();
    std::string_view in, out;
  } cases[] = {
      {AIG_SetMethod, AIG_GetMethod, "predict", ":predict"},
      {AIG_SetMethod, AIG_GetMethod, " :countTokens ", ":countTokens"},
      {AIG_SetMethod, AIG_GetMethod, "", ":generateContent"},
      {AIG_SetModel, AIG_GetModel, " ", "gemini-2.5-flash"},
      {AIG_SetModel, AIG_GetModel, " gemini-pro ", "gemini-pro"},
      {AIG_SetAPIVersion, AIG_GetBaseURL, "v1", "https://generativelanguage.googleapis.com/v1/models"},
      {AIG_SetAPIVersion, AIG_GetBaseURL, " BETA ", "https://generativelanguage.googleapis.com/v1beta/models"},
      {AIG_SetAPIVersion, AIG_GetBaseURL, "v1beta", "https://generativelanguage.googleapis.com/v1beta/models"},
      {AIG_SetAPIVersion, AIG_GetBaseURL, "v2", "https://generativelanguage.googleapis.com/v2/models"},
      {AIG_SetAPIVersion, AIG_GetBaseURL, "HTTP://Proxy.Example/V1/Models", "http://proxy.example/v1/models"},
      {AIG_SetBaseURL, AIG_GetBaseURL, " http://Host/X ", "http://Host/X"},
      {AIG_SetBaseURL, AIG_GetBaseURL, "", "https://generativelanguage.googleapis.com/v1/models"},
      {AIG_SetResponseFormat, AIG_GetResponseMimeType, "JSON", "application/json"},
      {AIG_SetResponseFormat, AIG_GetResponseMimeType, " json_object ", "application/json"},
      {AIG_SetResponseFormat, AIG_GetResponseMimeType, "xml", "text/plain"},
      {AIG_SetStopSequences, AIG_GetStopSequences, " a, b ", "a, b"},
      {AIG_SetSystemInstruction, AIG_GetSystemInstruction, " Be brief. ", "Be brief."},
      {AIG_SetOutputFile, AIG_GetOutputFile, " out.png ", "out.png"},
  };
  for (const auto& c : cases) {
    c.set(c.in);
    EXPECT_EQ(c.get(), c.out) << c.in;
  }
  // Setters write no status line.
  EXPECT_EQ(AIG_GetLog(), "");
}

// Model, method and MIME type are held per thread, and the key is shared by the process. A fresh
// thread's method getter shows ":generateContent", but its URL ends at "models/", because both the
// model and the stored method are empty.
TEST_F(AigTest, ThreadSettingsStayWithTheirThread) {
  AIG_SetModel("mine");
  AIG_SetAPIKey("shared");
  std::string other_url, other_method, other_model, other_mime, key_seen;
  std::thread([&] {
    // Never initialised here: no model, no method, the v1 default base.
    other_url = AIG_BuildModelURL();
    other_method = AIG_GetMethod();
    other_model = AIG_GetModel();
    other_mime = AIG_GetResponseMimeType();
    key_seen = AIG_GetAPIKey();
  }).join();
  EXPECT_EQ(other_url, std::string(kRoot) + "v1/models/");
  EXPECT_EQ(other_method, ":generateContent");
  EXPECT_EQ(other_model, "");
  EXPECT_EQ(other_mime, "");
  EXPECT_EQ(key_seen, "shared");

  // Initialising on another thread clears the shared key but leaves this thread's model.
  std::thread([] { AIG_Initialize(); }).join();
  EXPECT_EQ(AIG_GetModel(), "mine");
  EXPECT_EQ(AIG_GetAPIKey(), "");  // process settings are shared
}

// Trailing blanks and empty texts stay in the log, lines are joined by CRLF, and the status text
// is only the latest line.
TEST_F(AigTest, LogKeepsLinesAsWritten) {
  AIG_LogStatus("R", "trailing blank ", 205);
  AIG_LogStatus("R", "", 0);
  EXPECT_EQ(AIG_GetLog(), Line("AIG", "R", 205, "trailing blank ") + "\r\n" + Line("AIG", "R", 0, ""));
  EXPECT_EQ(A(AIG_GetStatusText()), Line("AIG", "R", 0, ""));
  // No line cap, only the character cap.
  for (int i = 0; i < 300; ++i) AIG_LogStatus("R", std::string(100, 'x'), 200);
  EXPECT_LE(AIG_GetLog().size(), 16384u);
  EXPECT_GE(AIG_GetLog().size(), 8192u);
  // Argument 0 clears only the code; 1 also empties the log.
  AIG_ResetStatus(0);
  EXPECT_EQ(AIG_GetStatusCode(), 0);
  EXPECT_NE(AIG_GetLog(), "");
  AIG_ResetStatus(1);
  EXPECT_EQ(AIG_GetLog(), "");
}

// Members come out in alphabetical order. A temperature and topP of 0 are valid and are written.
TEST_F(AigTest, ContentPayloadsByteForByte) {
  const std::string safety = ",\"safetySettings\":[" + std::string(kSafety) + "]}";
  EXPECT_EQ(AIG_CreateGoogleJSONPayload(u"Hi", "", ""),
            R"({"contents":[{"parts":[{"text":"Hi"}],"role":"user"}],)"
            R"("generationConfig":{"maxOutputTokens":8192,"temperature":0,"topP":0})" + safety);
  // An image needs both its Base64 and its MIME type.
  EXPECT_EQ(AIG_CreateGoogleJSONPayload(u"Hi", "QUJD", ""), AIG_CreateGoogleJSONPayload(u"Hi", "", ""));
  EXPECT_EQ(AIG_CreateGoogleJSONPayload(u"Hi", "", "image/png"), AIG_CreateGoogleJSONPayload(u"Hi", "", ""));

  AIG_SetSystemInstruction("Be brief.");
  AIG_SetTemperature(0.7f);
  AIG_SetTopP(5.0f);
  AIG_SetMaxOutputTokens(100);
  AIG_SetResponseFormat("json");
  // Splitting on commas trims each part and drops empty ones, so " a ,, b,c ,d, e ," gives a, b,
  // c, d, e.
  AIG_SetStopSequences(" a ,, b,c ,d, e ,");
  AIG_SetThinking(1, 256);
  AIG_SetSafetySettings(R"({"category":"X","threshold":"Y"})");
  EXPECT_EQ(AIG_CreateGoogleJSONPayload(u"Q\u00e9", "QUJD", "image/png"),
            R"({"contents":[{"parts":[{"text":"Q\u00E9"},{"inline_data":{"data":"QUJD","mime_type":"image/png"}}],)"
            R"("role":"user"}],"generationConfig":{"maxOutputTokens":100,"responseMimeType":"application/json",)"
            R"("stopSequences":["a","b","c","d","e"],"temperature":0.699999988079071,)"
            R"("thinking_config":{"include_thoughts":true,"thinking_budget_token_count":256}},)"
            R"("safetySettings":[{"category":"X","threshold":"Y"}],)"
            R"("system_instruction":{"parts":[{"text":"Be brief."}]}})");

  // An image's Base64 comes out as the serializer itself writes it, with
  // "/" and "+" as they are and anything else escaped.
  for (std::string_view image : {"ab/+cd==", "QU\r\nJD\"x"}) {
    const std::string body = AIG_CreateGoogleJSONPayload(u"Hi", image, "image/png");
    JsonDoc doc(W_JSON_ParseUtf8(body));
    ASSERT_TRUE(doc) << body;
    EXPECT_EQ(W_JSON_ToUtf8(doc.Get(), 0, 0), body);
    EXPECT_EQ(A(W_JSON_GetStringByPath(doc.Get(), u"contents[0].parts[1].inline_data.data")), image);
  }

  // Safety text that is no JSON only loses the member.
  AIG_SetSafetySettings("{broken");
  // With the include flag at 0 only the budget stays. Temperature 2.5 becomes -1 and is dropped,
  // and the broken safety text sets no error code.
  AIG_SetThinking(0, 3);
  AIG_SetTemperature(2.5f);
  const std::string body = AIG_CreateGoogleJSONPayload(u"x", "", "");
  EXPECT_EQ(body.find("safetySettings"), std::string::npos) << body;
  EXPECT_EQ(body.find("temperature"), std::string::npos) << body;
  EXPECT_NE(body.find(R"("thinking_config":{"thinking_budget_token_count":3})"), std::string::npos) << body;
  EXPECT_EQ(AIG_GetStatusCode(), 0);
}

// The Imagen payload turns an empty ratio into "1:1" and a count of 0 into 1, caps 9 at 4, and
// trims the ratio. The image payload built for the other models keeps the ratio exactly as given,
// empty or padded, and writes no count.
TEST_F(AigTest, ImagePayloadsByteForByte) {
  EXPECT_EQ(AIG_CreateImagenJSONPayload(u"cat", "", 0),
            R"({"instances":[{"prompt":"cat"}],"parameters":{"aspectRatio":"1:1","sampleCount":1}})");
  EXPECT_EQ(AIG_CreateImagenJSONPayload(u"cat", " 16:9 ", 9),
            R"({"instances":[{"prompt":"cat"}],"parameters":{"aspectRatio":"16:9","sampleCount":4}})");
  EXPECT_EQ(AIG_CreateImagenJSONPayload(u"cat", "4:3", 3),
            R"({"instances":[{"prompt":"cat"}],"parameters":{"aspectRatio":"4:3","sampleCount":3}})");
  EXPECT_EQ(INT_CreateGeminiImagePayload(u"cat", "", 3),
            R"({"contents":[{"parts":[{"text":"cat"}],"role":"user"}],)"
            R"("generationConfig":{"imageConfig":{"aspectRatio":""},"responseModalities":["TEXT","IMAGE"]}})");
  EXPECT_EQ(INT_CreateGeminiImagePayload(u"cat", " 16:9", 1).find(R"("aspectRatio":" 16:9")") != std::string::npos,
            true);
}

}  // namespace
