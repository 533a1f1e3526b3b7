/*
 * Builds each kind of request body without sending it and compares the JSON text exactly, with
 * members always in name order. The history tests cover the entry forms the chat builder reads and
 * the ones it refuses with code 103. Later tests add tool definitions, the optional chat members,
 * and the prompt, Responses, embeddings, images and speech bodies. The last test covers the model
 * check seen when the settings are empty.
 */
#include "ai/aiu_internal.h"
#include "json/json.h"
#include "tests/ai/aiu_fixture.h"

namespace {

// The settings as before any initialisation.
void EmptySettings() {
  // Assigning a default-constructed record inside With replaces every field, leaving empty even
  // the defaults Initialize fills in.
  AIU_SettingsRecord().With([](AIU_Settings& s) { s = AIU_Settings{}; });
}

struct AiuPayloadTest : AiuTest {};

TEST_F(AiuPayloadTest, HistoryForms) {
  struct Case {
    std::string name;
    AIU_TextList history;
    std::string messages;
  } cases[] = {
      {"plain", {"system*Be brief.", " User *  a * b "},
       R"([{"content":"Be brief.","role":"system"},{"content":"  a * b ","role":"user"}])"},
      {"tool result", {"tool*call_1*42*ignored"}, R"([{"content":"42","role":"tool","tool_call_id":"call_1"}])"},
      {"tool result without content", {"tool*call_1"}, R"([{"content":"","role":"tool","tool_call_id":"call_1"}])"},
      {"vision", {" USER_VISION ", "What?", "data:image/png;base64,QUJD"},
       R"([{"content":[{"text":"What?","type":"text"},{"image_url":{"url":"data:image/png;base64,QUJD"},)"
       R"("type":"image_url"}],"role":"user"}])"},
      {"tool result with image", {"tool*call_9*[image]", "data:image/png;base64,QUJD", "text*Screen shown"},
       R"([{"content":[{"text":"Screen shown","type":"text"},{"image_url":{"url":"data:image/png;base64,QUJD"},)"
       R"("type":"image_url"}],"role":"tool","tool_call_id":"call_9"}])"},
      {"empty", {}, "[]"},
      {"Windows-1252 text", {"user*caf\xE9"}, R"([{"content":"caf\u00E9","role":"user"}])"},
  };
  // A role is trimmed and lower-cased, and the text is everything after the first star, spaces
  // kept. Tool entries read "tool*id*content", with later pieces ignored and a missing content
  // empty. A vision marker takes the next two entries as text and image. A tool "[image]" result
  // takes an image entry and then a "text*" entry. The lone byte 0xE9, not valid UTF-8, is read as
  // Windows-1252 é.
  for (const Case& c : cases) {
    // Without options the body has just the core members, and an empty tool list gives no tools
    // member.
    EXPECT_EQ(AIU_CreateOpenAIJSONPayload(c.history, {}),
              R"({"max_tokens":4096,"messages":)" + c.messages + R"(,"model":"gpt-4.1-nano","stream":false})")
        << c.name;
    EXPECT_EQ(AIU_GetStatusCode(), 0) << c.name;
  }
}

TEST_F(AiuPayloadTest, HistoryFailures) {
  // The three histories are a line without a star, a vision marker with only one entry after it,
  // and a tool image with no text entry after it.
  const AIU_TextList cases[] = {
      {"user*ok", "no star here"},
      {"user*ok", "user_vision", "text only"},
      {"tool*c*[image]", "data:x"},
  };
  for (const AIU_TextList& history : cases) {
    EXPECT_EQ(AIU_CreateOpenAIJSONPayload(history, {}), "") << history.back();
    EXPECT_EQ(Status(), Line("INT_AIU_BuildMessagesArray", 103, "Failed to build messages array.")) << history.back();
    // The advanced builder keeps the first line written.
    EXPECT_EQ(AIU_CreateAdvancedJSONPayload(history, {}), "");
    EXPECT_EQ(Status(), Line("INT_AIU_BuildMessagesArray", 103, "Failed to build messages array."));
  }
  // The messages builder on a caller's document.
  JsonDoc doc(W_JSON_ParseString(u"{}"));
  // Reset first, so the 103 read below can only come from this builder's call.
  AIU_ResetStatus(0);
  EXPECT_TRUE(INT_AIU_BuildMessagesArray(doc.Get(), {"user*hi"}));
  EXPECT_EQ(W_JSON_ToString(doc.Get(), 0, 0), uR"({"messages":[{"content":"hi","role":"user"}]})");
  EXPECT_FALSE(INT_AIU_BuildMessagesArray(doc.Get(), {"hi"}));
  EXPECT_EQ(AIU_GetStatusCode(), 103);
}

TEST_F(AiuPayloadTest, ToolDefinitions) {
  // The tail opens with a comma; substr(1) drops it where the tail follows the opening brace.
  const std::string tail = R"(,"max_tokens":4096,"messages":[{"content":"q","role":"user"}],"model":"gpt-4.1-nano",)"
                           R"("stream":false,"tools":)";
  struct Case {
    AIU_TextList tools;
    std::string expected;  // "" for no tools member
  } cases[] = {
      {{"click*Clicks a point", "type*Types text*more"},
       R"([{"function":{"description":"Clicks a point","name":"click","parameters":{}},"type":"function"},)"
       R"({"function":{"description":"Types text","name":"type","parameters":{}},"type":"function"}])"},
      // skipped definitions leave no holes
      {{"click*a", "*no name", "no star", "scroll*b"},
       R"([{"function":{"description":"a","name":"click","parameters":{}},"type":"function"},)"
       R"({"function":{"description":"b","name":"scroll","parameters":{}},"type":"function"}])"},
      {{"", "click*a"}, ""},
      {{}, ""},
  };
  // Pieces past the description are ignored, and entries with an empty name or no star are
  // skipped. An empty first entry gives no tools member, even with a valid entry after it.
  for (const Case& c : cases) {
    const std::string body = AIU_CreateOpenAIJSONPayload({"user*q"}, c.tools);
    if (c.expected.empty())
      EXPECT_EQ(body, R"({"max_tokens":4096,"messages":[{"content":"q","role":"user"}],"model":"gpt-4.1-nano","stream":false})");
    else
      EXPECT_EQ(body, "{" + tail.substr(1) + c.expected + "}");
  }
  EXPECT_EQ(AIU_PreviewJSONPayload({"user*q"}),
            R"({"max_tokens":4096,"messages":[{"content":"q","role":"user"}],"model":"gpt-4.1-nano","stream":false})");
}

TEST_F(AiuPayloadTest, ChatOptions) {
  AIU_SetModel("m");
  AIU_SetMaxTokens(100);
  AIU_SetStream(1);
  AIU_SetTemperature("0.5");
  AIU_SetTopP("0.9");
  AIU_SetPresencePenalty("-1");
  AIU_SetFrequencyPenalty("1");
  AIU_SetSeed(7);
  AIU_SetUser("u");
  AIU_SetStop("a, b");
  AIU_SetResponseFormat("json_object");
  // Numeric texts go as JSON numbers and the stop text as a trimmed array. The response format
  // goes as an object and the stream flag as true.
  EXPECT_EQ(AIU_CreateOpenAIJSONPayload({"user*q"}, {}),
            R"({"frequency_penalty":1,"max_tokens":100,"messages":[{"content":"q","role":"user"}],"model":"m",)"
            R"("presence_penalty":-1,"response_format":{"type":"json_object"},"seed":7,"stop":["a","b"],)"
            R"("stream":true,"temperature":0.5,"top_p":0.9,"user":"u"})");
}

TEST_F(AiuPayloadTest, PromptPayload) {
  AIU_SetTemperature("1");  // the prompt payload has only the core fields
  // Image data that is only spaces gives a plain text message; otherwise the content is an array
  // holding a data URL made from the type and the data.
  EXPECT_EQ(AIU_CreatePromptJSONPayload(u"Hi", "  ", "image/png"),
            R"({"max_tokens":4096,"messages":[{"content":"Hi","role":"user"}],"model":"gpt-4.1-nano","stream":false})");
  EXPECT_EQ(AIU_CreatePromptJSONPayload(u"Hi", "QUJD", "image/png"),
            R"({"max_tokens":4096,"messages":[{"content":[{"text":"Hi","type":"text"},{"image_url":)"
            R"({"url":"data:image/png;base64,QUJD"},"type":"image_url"}],"role":"user"}],"model":"gpt-4.1-nano",)"
            R"("stream":false})");
}

TEST_F(AiuPayloadTest, ResponsesPayload) {
  EXPECT_EQ(AIU_CreateOpenAIResponsesJSONPayload(u"hello", ""),
            R"({"input":"hello","max_tokens":4096,"model":"gpt-4.1-nano","store":"false"})");
  AIU_SetPreviousResponseId("resp_1");
  AIU_SetStop("a,b,c,d");
  AIU_SetSeed(3);
  AIU_SetUser("u");
  AIU_SetTopP("0.5");
  // The image is trimmed and always sent as a JPEG data URL; the Responses body keeps all four
  // stop pieces and sends store as text.
  EXPECT_EQ(AIU_CreateOpenAIResponsesJSONPayload(u"hello", " QUJD "),
            R"({"image":"data:image/jpeg;base64,QUJD","input":"hello","max_tokens":4096,"model":"gpt-4.1-nano",)"
            R"("previous_response_id":"resp_1","seed":3,"stop":["a","b","c","d"],"store":"false","top_p":0.5,)"
            R"("user":"u"})");

  struct Refusal {
    void (*set)(std::string_view);
    std::string value, message;
  } refusals[] = {
      {AIU_SetTools, R"([{"type":"function"}])", "'tools' parameter is not supported by the legacy Responses API."},
      {AIU_SetResponseFormat, "json_object",
       "'response_format' parameter is not supported by the legacy Responses API."},
  };
  // Tools are cleared after each refusal, so the next case is refused for its own setting; the
  // response format is put back to text after the loop.
  for (const Refusal& r : refusals) {
    r.set(r.value);
    EXPECT_EQ(AIU_CreateOpenAIResponsesJSONPayload(u"hello", ""), "");
    EXPECT_EQ(Status(), Line("AIU_CreateOpenAIResponsesJSONPayload", 100, r.message));
    AIU_SetTools("");
  }
  AIU_SetResponseFormat("text");
  EXPECT_EQ(AIU_CreateOpenAIJSONPayload({"user*q"}, {}).find("tools"), std::string::npos);
}

TEST_F(AiuPayloadTest, EmbeddingsImagesAndSpeech) {
  AIU_SetUser("u");
  // Embeddings use the chat model and the user; input of spaces only is refused with 100.
  EXPECT_EQ(AIU_CreateOpenAIEmbeddingsJSONPayload(u"text"), R"({"input":"text","model":"gpt-4.1-nano","user":"u"})");
  EXPECT_EQ(AIU_CreateOpenAIEmbeddingsJSONPayload(u"  "), "");
  EXPECT_EQ(Status(), Line("AIU_CreateOpenAIEmbeddingsJSONPayload", 100, "Input text is empty."));
  AIU_SetUser("");
  AIU_SetModel("anything");
  AIU_SetImageQuality("hd");
  // The images body uses dall-e-3 whatever model is set, with one image and the default size.
  EXPECT_EQ(AIU_CreateOpenAIImagesJSONPayload(u"a cat"),
            R"({"model":"dall-e-3","n":1,"prompt":"a cat","quality":"hd","response_format":"url","size":"1024x1024"})");
  EXPECT_EQ(AIU_CreateOpenAIImagesJSONPayload(u" "), "");
  EXPECT_EQ(Status(), Line("AIU_CreateOpenAIImagesJSONPayload", 100, "Prompt is empty."));
  // Speech takes its voice and model from the arguments and escapes the quotes in the text.
  EXPECT_EQ(INT_AIU_CreateSpeechJSONPayload(u"Say \"hi\"", "nova", "tts-1-hd"),
            R"({"input":"Say \"hi\"","model":"tts-1-hd","voice":"nova"})");
}

// Before any initialisation the model is empty: the builders that check it
// say so, and an empty image setting takes its default and keeps it.
TEST(AiuUninitialised, ModelCheckAndImageDefaults) {
  // A plain test without the fixture, so it initialises itself at the start and at the end to keep
  // its settings apart from other tests.
  AIU_Initialize();
  EmptySettings();
  // Responses and embeddings refuse the empty model with 102; the images builder does not check
  // the model.
  EXPECT_EQ(AIU_CreateOpenAIResponsesJSONPayload(u"x", ""), "");
  EXPECT_EQ(AIU_GetStatusCode(), 102);
  EXPECT_EQ(AIU_CreateOpenAIEmbeddingsJSONPayload(u"x"), "");
  EXPECT_EQ(AIU_GetStatusCode(), 102);
  EXPECT_NE(AIU_CreateOpenAIImagesJSONPayload(u"x"), "");
  EXPECT_EQ(AIU_GetImageSize(), "1024x1024");
  EXPECT_EQ(AIU_GetImageQuality(), "standard");
  EXPECT_EQ(AIU_GetImageResponseFormat(), "url");
  AIU_Initialize();
}

}  // namespace

