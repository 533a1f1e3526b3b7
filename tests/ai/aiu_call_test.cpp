/*
 * Runs the AIU client's analysers and callers against a local stub server: chat, responses,
 * embeddings and image analysers, the clipboard cap, the callers' key and HTTP handling, one-call
 * operations, and image generation to a URL or a file. Analysers get raw bodies directly, while
 * callers go through stub routes that the AiuCallTest fixture registers with Route. Status and
 * last results are process-wide, so each assertion reads what the call just before it left.
 */
#include <filesystem>
#include <thread>

#include "foundation/http_state.h"
#include "json/base64.h"
#include "json/clipboard.h"
#include "tests/ai/aiu_fixture.h"
#include "tests/support/temp_folder.h"

namespace {

// Encodes bytes to Base64 with flag 0 and returns the text, so a stub reply can carry real image
// bytes.
std::string Base64(std::string_view bytes) {
  std::string out;
  HTP_Encode_Base64(bytes, 0, out);
  return out;
}

struct AiuCallTest : AiuTest {
  void Route(std::string_view path, ai_stub::Reply reply) { stub.Route(std::string(path), std::move(reply)); }
};

// Routine names as they appear in the analysers' status lines.
constexpr std::string_view kChatR = "AnalyzeOpenAIChatResponse";
constexpr std::string_view kResponsesR = "AnalyzeOpenAIResponsesResponse";

TEST_F(AiuCallTest, ChatAnalyser) {
  const std::string tool_calls = ai_stub::ToolCallsBody({{"call_1", "click", R"("{\"x\":1}")"}});
  // The defaults (no content, 0 words, -1 tokens) are what a failing analysis leaves untouched.
  struct Case {
    std::string name, text;
    std::int32_t code;
    std::string line;  // "" for success
    std::u16string content{};
    std::int32_t words = 0, prompt = -1, completion = -1, total = -1;
    std::u16string finish{};
  } cases[] = {
      {"empty", "  ", 100, "Input JSON string for analysis is empty."},
      {"array", "[1]", 106, "Input for analysis does not start with '{'."},
      {"error object", ai_stub::ErrorObjectBody("Bad key"), 108, "API error response: Bad key", u"\"Error: Bad key\""},
      {"error string", ai_stub::ErrorStringBody("Quota"), 108, "API error response: Quota", u"\"Error: Quota\""},
      {"no choices", R"({"choices":[]})", 107, "No 'choices' array found or empty."},
      {"null content", ai_stub::ChatBody({.content_json = "null"}), 0, "", u"", 0, 11, 7, 18, u"stop"},
      {"two blanks", ai_stub::ChatBody({.content = "a  b"}), 0, "", u"a  b", 3, 11, 7, 18, u"stop"},
      // the parsed string is the content: a backslash and "n" stay two characters
      {"escapes once", ai_stub::ChatBody({.content = "a\\nb"}), 0, "", u"a\\nb", 1, 11, 7, 18, u"stop"},
      {"no usage", ai_stub::ChatBody({.usage = false}), 0, "", u"Hello from the stub.", 4, 0, 0, 0, u"stop"},
      {"no finish reason", ai_stub::ChatBody({.finish_reason = ""}), 0, "", u"Hello from the stub.", 4, 11, 7, 18,
       u"unknown"},
      {"usage as text", R"({"choices":[{"message":{"content":"x"}}],"usage":{"total_tokens":"9"}})", 0, "", u"x", 1, 0,
       0, -1, u"unknown"},
      {"number content", ai_stub::ChatBody({.content_json = "5"}), 107, "'content' field has unexpected type ( 4)."},
      {"no content", R"({"choices":[{"message":{"role":"assistant"}}]})", 107, "No 'content' field found in message."},
      {"tool calls", tool_calls, 0, "", u"[Tool Call Requested]", 0, 11, 7, 18, u"tool_calls"},
  };
  for (const Case& c : cases) {
    AIU_ResetStatus(0);
    AnalyzeOpenAIChatResponse(W8(c.text), 0);
    EXPECT_EQ(AIU_GetStatusCode(), c.code) << c.name;
    if (c.code != 0) {
      EXPECT_EQ(Status(), Line(kChatR, c.code, c.line)) << c.name;
    }
    EXPECT_EQ(AIU_GetLastContent(), c.content) << c.name;
    EXPECT_EQ(AIU_GetLastContentA(), A(c.content)) << c.name;
    EXPECT_EQ(AIU_GetLastWordCount(), c.words) << c.name;
    EXPECT_EQ(AIU_GetLastPromptTokens(), c.prompt) << c.name;
    EXPECT_EQ(AIU_GetLastCompletionTokens(), c.completion) << c.name;
    EXPECT_EQ(AIU_GetLastTotalTokens(), c.total) << c.name;
    EXPECT_EQ(AIU_GetLastFinishReason(), c.finish) << c.name;
  }
  AnalyzeOpenAIChatResponse(W8(tool_calls), 0);
  EXPECT_EQ(AIU_GetLastHasToolCalls(), 1);
  // Stored tool calls are re-serialised with keys in alphabetical order, and the arguments string
  // stays escaped.
  EXPECT_EQ(A(AIU_GetLastToolCalls()),
            R"([{"function":{"arguments":"{\"x\":1}","name":"click"},"id":"call_1","type":"function"}])");
  // A failed parse resets the tool flag that the previous call had set to 1.
  AnalyzeOpenAIChatResponse(u"{bad", 0);
  EXPECT_EQ(AIU_GetStatusCode(), 106);
  EXPECT_TRUE(Status().starts_with(Line(kChatR, 106, "Failed to parse JSON. ")));
  EXPECT_EQ(AIU_GetLastHasToolCalls(), 0);
}

TEST_F(AiuCallTest, ResponsesAnalyser) {
  struct Case {
    std::string text;
    std::int32_t code;
    std::string line;
    std::u16string content{};
  } cases[] = {
      {ai_stub::ResponsesBody("Done."), 0, "", u"Done."},
      {ai_stub::ResponsesBodyJson("null"), 0, "", u""},
      {"", 100, "Input JSON string is empty."},
      {"x", 106, "Input does not appear to be JSON object."},
      {ai_stub::ErrorObjectBody("Nope"), 108, "API error response: Nope", u"\"Error: Nope\""},
      // only "error.message" is a service error here
      {ai_stub::ErrorStringBody("Nope"), 107, "No 'choices' array found or empty."},
      {ai_stub::ResponsesBodyJson("[]"), 107, "'text' field has unexpected type ( 2)."},
      {R"({"choices":[{}]})", 107, "No 'text' field found in choices[0]."},
  };
  for (const Case& c : cases) {
    AnalyzeOpenAIResponsesResponse(W8(c.text), 0);
    EXPECT_EQ(AIU_GetStatusCode(), c.code) << c.text;
    if (c.code != 0) {
      EXPECT_EQ(Status(), Line(kResponsesR, c.code, c.line)) << c.text;
    }
    EXPECT_EQ(AIU_GetLastContent(), c.content) << c.text;
  }
  // The finish reason and the token total are taken from the body the stub builds.
  AnalyzeOpenAIResponsesResponse(W8(ai_stub::ResponsesBody("x", "length")), 0);
  EXPECT_EQ(AIU_GetLastFinishReason(), u"length");
  EXPECT_EQ(AIU_GetLastTotalTokens(), 18);
  EXPECT_EQ(AIU_GetLastHasToolCalls(), 0);
}

TEST_F(AiuCallTest, EmbeddingsAndImagesAnalysers) {
  constexpr std::string_view kR = "AnalyzeOpenAIEmbeddingsResponse";
  std::vector<long double> v;
  // An empty embedding is a success: content "[]", finish "OK", and zero values returned.
  AnalyzeOpenAIEmbeddingsResponse(uR"({"data":[{"embedding":[]}]})");
  EXPECT_EQ(AIU_GetStatusCode(), 0);
  EXPECT_EQ(AIU_GetLastContent(), u"[]");
  EXPECT_EQ(AIU_GetLastFinishReason(), u"OK");
  EXPECT_EQ(AIU_GetLastEmbedding(v), 0);
  struct Case {
    std::u16string text;
    std::int32_t code;
    std::string line;
  } failures[] = {
      {uR"({"data":[{"embedding":[1.5,"a"]}]})", 107, "Non-numeric value 'a' in embedding idx  1."},
      {uR"({"data":[]})", 107, "No 'data' array found in response or it is empty."},
      {uR"({"data":[{"embedding":{}}]})", 107, "Field 'data[0].embedding' is not a JSON array."},
      {u"[", 106, "Input does not appear to be JSON object."},
  };
  for (const Case& c : failures) {
    // A one-value vector is loaded first so each failure's emptying of it can be seen.
    AnalyzeOpenAIEmbeddingsResponse(uR"({"data":[{"embedding":[2]}]})");
    ASSERT_EQ(AIU_GetLastEmbedding(v), 1);
    AnalyzeOpenAIEmbeddingsResponse(c.text);
    EXPECT_EQ(Status(), Line(kR, c.code, c.line));
    EXPECT_EQ(AIU_GetLastContent(), u"");
    EXPECT_EQ(AIU_GetLastEmbedding(v), 0);  // a failure empties the vector
  }
  AnalyzeOpenAIEmbeddingsResponse(W8(ai_stub::ErrorObjectBody("x")));
  EXPECT_EQ(AIU_GetStatusCode(), 108);
  // An error reply sets the finish to "ERROR" and the content to the quoted error text.
  EXPECT_EQ(AIU_GetLastFinishReason(), u"ERROR");
  EXPECT_EQ(AIU_GetLastContent(), u"\"Error: x\"");

  constexpr std::string_view kImg = "AnalyzeOpenAIImagesResponse";
  AnalyzeOpenAIImagesResponse(W8(ai_stub::ImagesBody("url", "http://img/1.png")));
  EXPECT_EQ(AIU_GetLastContent(), u"http://img/1.png");
  EXPECT_EQ(AIU_GetLastTotalTokens(), 0);
  // The stored format decides what the images analyser looks for, so an empty b64_json field is a
  // 107.
  AIU_SetImageResponseFormat("b64_json");
  AnalyzeOpenAIImagesResponse(W8(ai_stub::ImagesBody("b64_json", "")));
  EXPECT_EQ(Status(), Line(kImg, 107, "No base64 image data found in response."));
  AnalyzeOpenAIImagesResponse(uR"({"data":[]})");
  EXPECT_EQ(Status(), Line(kImg, 107, "No 'data' array found or empty."));
}

TEST_F(AiuCallTest, ClipboardCap) {
  HTP_SetClipboard(u"old");
  const std::string big(524289, 'w');
  // Over the cap the content is still stored in full, but the clipboard keeps "old" and only the
  // log records 199.
  AnalyzeOpenAIChatResponse(W8(ai_stub::ChatBody({.content = big})), 1);
  EXPECT_EQ(AIU_GetStatusCode(), 0);
  EXPECT_EQ(AIU_GetLastContent().size(), big.size());
  EXPECT_EQ(INT_GetClipboardText(), u"old");
  EXPECT_NE(AIU_GetLog().find("Error (199): Content too large for clipboard."), std::string::npos);
  AnalyzeOpenAIChatResponse(W8(ai_stub::ChatBody({.content = "copied"})), 0);
  EXPECT_EQ(INT_GetClipboardText(), u"old");  // switch 0 never copies
  AIU_SetCopyToClipboard(1);
  // Argument -1 defers to the stored switch, here 1, so the answer is copied.
  AnalyzeOpenAIChatResponse(W8(ai_stub::ChatBody({.content = "copied"})), -1);
  EXPECT_EQ(INT_GetClipboardText(), u"copied");
  AnalyzeOpenAIChatResponse(W8(ai_stub::ErrorObjectBody("no")), -1);
  EXPECT_EQ(INT_GetClipboardText(), u"copied");  // an error text is not copied
}

TEST_F(AiuCallTest, Callers) {
  std::u16string response;
  // The chat caller sends even without a key; a 401 is the client's 0.
  AIU_SetAPIKey("");
  Route(ai_stub::kChatPath, ai_stub::Json(401, ai_stub::ErrorObjectBody("no key")));
  AIU_CallOpenAIChat(u"q", 0, response, "", "");
  EXPECT_EQ(stub.Count(), 1u);
  EXPECT_FALSE(stub.Last().Has("Authorization"));
  EXPECT_EQ(Status(), Line("AIU_CallOpenAIChat", 104, "HTTP Request Failed with status:  0"));
  EXPECT_EQ(response, u"");
  // The others need the key and send nothing without it.
  stub.Clear();
  // The responses, embeddings and images callers refuse with 101 before any request, as the zero
  // count confirms.
  AIU_CallOpenAIResponses(u"q", 0, response, "");
  EXPECT_EQ(Status(), Line("AIU_CallOpenAIResponses", 101, "API key not set."));
  AIU_CallOpenAIEmbeddings(u"q", 0, response);
  EXPECT_EQ(Status(), Line("AIU_CallOpenAIEmbeddings", 101, "API key not set."));
  AIU_CallOpenAIImages(u"q", 0, response);
  EXPECT_EQ(Status(), Line("AIU_CallOpenAIImages", 101, "API key not set."));
  EXPECT_EQ(stub.Count(), 0u);

  AIU_SetAPIKey("sk-test");
  Route(ai_stub::kResponsesPath, ai_stub::Json(200, ai_stub::ResponsesBody("R")));
  AIU_CallOpenAIResponses(u"q", 0, response, "");
  EXPECT_EQ(AIU_GetStatusCode(), 0);
  EXPECT_EQ(response, W8(ai_stub::ResponsesBody("R")));
  EXPECT_EQ(AIU_GetLastResponse(), response);
  EXPECT_EQ(stub.Last().Get("Authorization"), "Bearer sk-test");
  // This client sends a charset in its Content-Type.
  EXPECT_EQ(stub.Last().Get("Content-Type"), "application/json; charset=utf-8");
  // A 500 gives 104 and clears the last response.
  Route(ai_stub::kResponsesPath, ai_stub::Json(500, "{}"));
  AIU_CallOpenAIResponses(u"q", 0, response, "");
  EXPECT_EQ(AIU_GetStatusCode(), 104);
  EXPECT_TRUE(Status().starts_with(Line("AIU_CallOpenAIResponses", 104, "HTTP Request Failed. "))) << Status();
  EXPECT_EQ(AIU_GetLastResponse(), u"");
  // An empty 200 body is not an error and yields an empty response.
  Route(ai_stub::kResponsesPath, ai_stub::Json(200, ""));
  AIU_CallOpenAIResponses(u"q", 0, response, "");
  EXPECT_EQ(AIU_GetStatusCode(), 0);  // an empty body: nothing to decode
  EXPECT_EQ(response, u"");
  // The tools value "[1]" is refused with 100 before any request is made.
  AIU_SetTools("[1]");
  stub.Clear();
  AIU_CallOpenAIResponses(u"q", 0, response, "");
  EXPECT_EQ(AIU_GetStatusCode(), 100);
  EXPECT_EQ(stub.Count(), 0u);
}

TEST_F(AiuCallTest, OneCallOperations) {
  Route(ai_stub::kChatPath, ai_stub::ChatReply({.content = "Hi!"}));
  EXPECT_EQ(AIU_ChatCompletion(u"Hello", "", ""), u"Hi!");
  EXPECT_NE(stub.Last().body.find(R"("messages":[{"content":"Hello","role":"user"}])"), std::string::npos);
  // Passing an image makes the chat call send a data-URL image part.
  EXPECT_EQ(AIU_ChatCompletion(u"What?", "QUJD", "image/png"), u"Hi!");
  EXPECT_NE(stub.Last().body.find(R"({"url":"data:image/png;base64,QUJD"})"), std::string::npos);
  EXPECT_EQ(AIU_VisionCompletion(u"What?", " ", "image/png"), u"");
  EXPECT_EQ(Status(), Line("AIU_VisionCompletion", 100, "Image Base64 data is empty."));
  EXPECT_EQ(AIU_VisionCompletion(u"What?", "QUJD", ""), u"");
  EXPECT_EQ(Status(), Line("AIU_VisionCompletion", 100, "Image MIME type is empty."));
  // History items take the form "role*text"; an item without a star fails with 103 before anything
  // is sent.
  EXPECT_EQ(AIU_ChatCompletion_WithHistory({"system*Be brief.", "user*Hello"}), u"Hi!");
  EXPECT_NE(stub.Last().body.find(R"({"content":"Be brief.","role":"system"})"), std::string::npos);
  Route(ai_stub::kChatPath, ai_stub::Json(200, ai_stub::ToolCallsBody({{"c1", "f", R"("{}")"}})));
  EXPECT_EQ(AIU_ChatCompletion_WithHistory({"user*Hello"}), u"[Tool Call Requested]");
  EXPECT_NE(AIU_GetLastToolCalls().find(u"\"c1\""), std::u16string::npos);

  // On a 503 the message reports status 0.
  Route(ai_stub::kChatPath, ai_stub::Json(503, "{}"));
  EXPECT_EQ(AIU_ChatCompletion_WithHistory({"user*Hello"}), u"");
  EXPECT_EQ(Status(), Line("AIU_ChatCompletion_WithHistory", 104, "HTTP Request Failed. Status:  0"));
  // An empty 200 body reaches the analyser, whose status replaces the caller's.
  Route(ai_stub::kChatPath, ai_stub::Json(200, ""));
  EXPECT_EQ(AIU_ChatCompletion_WithHistory({"user*Hello"}), u"");
  EXPECT_EQ(Status(), Line("AnalyzeOpenAIChatResponse", 100, "Input JSON string for analysis is empty."));
  EXPECT_EQ(AIU_ChatCompletion_WithHistory({"no star"}), u"");
  EXPECT_EQ(AIU_GetStatusCode(), 103);

  Route(ai_stub::kResponsesPath, ai_stub::Json(200, ai_stub::ResponsesBody("Answer")));
  EXPECT_EQ(AIU_ResponsesCompletion(u"q", ""), u"Answer");
  Route(ai_stub::kEmbeddingsPath, ai_stub::Json(200, R"({"data":[{"embedding":[]}]})"));
  EXPECT_EQ(AIU_GenerateEmbeddings(u"q"), u"[]");
  // The embeddings request carries this model name in its body.
  EXPECT_NE(stub.Last().body.find(R"("model":"gpt-4.1-nano")"), std::string::npos);
  Route(ai_stub::kEmbeddingsPath, ai_stub::Json(200, ai_stub::ErrorObjectBody("bad")));
  EXPECT_EQ(AIU_GenerateEmbeddings(u"q"), u"");
  EXPECT_EQ(AIU_GetStatusCode(), 108);
}

TEST_F(AiuCallTest, Images) {
  TempFolder dir;
  const std::string png = "\x89PNG\r\n\x1a\n-bytes";
  Route(ai_stub::kImagesPath, ai_stub::Json(200, ai_stub::ImagesBody("url", "http://img/1.png")));
  AIU_SetImageResponseFormat("b64_json");
  EXPECT_EQ(AIU_GenerateImageURL(u"a cat"), u"http://img/1.png");
  EXPECT_NE(stub.Last().body.find(R"("response_format":"url")"), std::string::npos);
  EXPECT_EQ(AIU_GetImageResponseFormat(), "url");

  // The reply carries real PNG bytes, so the written file can be compared byte for byte.
  Route(ai_stub::kImagesPath, ai_stub::Json(200, ai_stub::ImagesBody("b64_json", Base64(png))));
  const std::string path = dir.ansi("cat.png");
  // The path is trimmed, and the trimmed path is returned.
  EXPECT_EQ(AIU_GenerateImageToFile(u"a cat", " " + path + " "), path);
  EXPECT_NE(stub.Last().body.find(R"("response_format":"b64_json")"), std::string::npos);
  EXPECT_EQ(AIU_GetImageResponseFormat(), "b64_json");
  EXPECT_EQ(dir.get("cat.png"), png);
  ExpectReplacesCallerFile(dir, png, [](const std::string& p) { return AIU_GenerateImageToFile(u"a cat", p); });
  // 109 is the same write-failure code the unwritable case below reports.
  EXPECT_EQ(AIU_GetStatusCode(), 109);

  stub.Clear();
  EXPECT_EQ(AIU_GenerateImageToFile(u"a cat", "   "), "");
  EXPECT_EQ(Status(), Line("AIU_GenerateImageToFile", 100, "File path not specified."));
  EXPECT_EQ(stub.Count(), 0u);
  // Undecodable Base64 fails with 110, and no file is created, as the check at the end confirms.
  Route(ai_stub::kImagesPath, ai_stub::Json(200, ai_stub::ImagesBody("b64_json", "!!!")));
  EXPECT_EQ(AIU_GenerateImageToFile(u"a cat", dir.ansi("bad.png")), "");
  EXPECT_EQ(AIU_GetStatusCode(), 110) << Status();
  Route(ai_stub::kImagesPath, ai_stub::Json(200, ai_stub::ImagesBody("b64_json", Base64(png))));
  const std::string unwritable = dir.ansi("missing") + "\\x.png";
  EXPECT_EQ(AIU_GenerateImageToFile(u"a cat", unwritable), "");
  EXPECT_EQ(Status(), Line("AIU_GenerateImageToFile", 109, "Failed to write image file '" + unwritable + "' using F_BJ."));
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "bad.png"));
}

// The format of one image call goes into that call's payload: a request on
// another thread sends its own, whatever this thread's setting says.
TEST_F(AiuCallTest, ImageFormatBelongsToTheCall) {
  // The stub always answers with a URL; every request must carry "url" whatever the other thread
  // stores meanwhile.
  Route(ai_stub::kImagesPath, ai_stub::Json(200, ai_stub::ImagesBody("url", "http://img/1.png")));
  std::thread other([] {
    for (int i = 0; i < 10; ++i) AIU_SetImageResponseFormat("b64_json");
  });
  for (int i = 0; i < 10; ++i) EXPECT_EQ(AIU_GenerateImageURL(u"a cat"), u"http://img/1.png");
  other.join();
  for (const ai_stub::Request& r : stub.Requests())
    EXPECT_NE(r.body.find(R"("response_format":"url")"), std::string::npos) << r.body;
}

}  // namespace
