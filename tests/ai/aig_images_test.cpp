// The Gemini client's image generation against the stub, the files it
// writes, and the model list text.
#include <filesystem>
#include <functional>

#include "ai/aig.h"
#include "json/json.h"
#include "tests/ai/ai_fixture.h"
#include "tests/support/temp_folder.h"

namespace {

constexpr std::string_view kModels = "/v1beta/models";
// kPng is the exact content each successful call must leave in the output file, and kPngBase64 is
// what the stub sends for it; the file checks compare the decoded write against kPng byte for
// byte.
constexpr std::string_view kPng = "\x89PNG\r\n\x1a\n-bytes";
constexpr std::string_view kPngBase64 = "iVBORw0KGgotYnl0ZXM=";
constexpr std::string_view kOtherBase64 = "b3RoZXI=";  // "other"

// Each test starts with the module initialised, a key set, the base URL on the stub, and the
// output file set to out.png in a fresh temporary folder. So image writes land where dir.get can
// read them.
struct AigImagesTest : AiTest {
  void SetUp() override {
    AiTest::SetUp();
    AIG_Initialize();
    AIG_SetAPIKey("test-key");
    AIG_SetBaseURL(stub.Url(kModels));
    AIG_SetOutputFile(dir.ansi("out.png"));
  }
  static std::string Status() { return A(AIG_GetStatusText()); }
  // Builds the path the client must request, for example Route("imagen-4:predict") gives
  // "/v1beta/models/imagen-4:predict".
  std::string Route(std::string_view model_and_method) {
    return std::string(kModels) + "/" + std::string(model_and_method);
  }
  ai_stub::Server stub;
  TempFolder dir;
};

// The model name alone picks the route. "Imagen-4.0-generate", with a capital I, still goes to
// :predict with the Imagen body, and the other two names go to :generateContent. The method set to
// ":custom" is ignored by the image call and left unchanged.
TEST_F(AigImagesTest, ModelPicksTheRoute) {
  struct Case {
    std::string model, route, body;
  } cases[] = {
      {"Imagen-4.0-generate", ":predict", ai_stub::ImagenBody(kPngBase64)},
      {"gemini-2.5-flash-image", ":generateContent", ai_stub::GeminiImageBody(kPngBase64)},
      {"nano-banana-pro", ":generateContent", ai_stub::GeminiImageBody(kPngBase64)},
  };
  for (const Case& c : cases) {
    AIG_SetModel(c.model);
    AIG_SetMethod(":custom");
    // Removing the file first means the content check below can only pass if this case wrote it.
    std::filesystem::remove(dir.path() / "out.png");
    stub.Route(Route(c.model + c.route), ai_stub::Json(200, c.body));
    // A count of 9 is asked for, which the Imagen payload caps at 4, yet the call returns a single
    // path.
    EXPECT_EQ(A(AIG_GenerateImage(u"a cat", "", 9)), dir.ansi("out.png")) << c.model;
    EXPECT_EQ(AIG_GetStatusCode(), 0);
    EXPECT_EQ(stub.Last().target, Route(c.model + c.route));
    EXPECT_EQ(stub.Last().Get("x-goog-api-key"), "test-key");
    // The body sent must be byte for byte what the matching payload builder makes from the same
    // prompt, ratio and count.
    EXPECT_EQ(stub.Last().body, c.route == ":predict" ? AIG_CreateImagenJSONPayload(u"a cat", "", 9)
                                                     : INT_CreateGeminiImagePayload(u"a cat", "", 9));
    EXPECT_EQ(AIG_GetMethod(), ":custom");
    EXPECT_EQ(dir.get("out.png"), kPng);
    EXPECT_EQ(AIG_GetLastContentUtf8(), dir.ansi("out.png"));
    EXPECT_EQ(AIG_GetLastFinishReason(), u"SUCCESS");
    EXPECT_EQ(AIG_GetLastTotalTokens(), 0);
  }
  // Only one file, whatever the count.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);

  // Requests sent so far; the two refusals below must add none.
  const std::size_t sent = stub.Count();
  // An empty model falls back to the default chat model, which is refused as an image model with
  // code 200 and named in the message.
  AIG_SetModel("");
  AIG_SetMethod(":custom");
  EXPECT_EQ(AIG_GenerateImage(u"a cat", "", 1), u"");
  EXPECT_EQ(Status(),
            Line("AIG", "AIG_GenerateImage", 200, "Model 'gemini-2.5-flash' is not a supported image generation model."));
  EXPECT_EQ(AIG_GetMethod(), ":custom");
  // The empty key is caught before any request, with code 201, even though imagen-3 is an image
  // model.
  AIG_SetAPIKey("");
  AIG_SetModel("imagen-3");
  EXPECT_EQ(AIG_GenerateImage(u"a cat", "", 1), u"");
  EXPECT_EQ(Status(), Line("AIG", "AIG_GenerateImage", 201, "API Key missing."));
  EXPECT_EQ(stub.Count(), sent);
}

// A good answer first writes out.png and records it as the last content. Each failing answer must
// then leave the UTF-8 file name and the SUCCESS finish reason alone. Only an API error object
// replaces the UTF-16 content, with its "Error: " text.
TEST_F(AigImagesTest, AnswersWithoutAnImage) {
  const std::string earlier = dir.ansi("out.png");
  AIG_AnalyzeImagenResponse(W8(ai_stub::ImagenBody(kPngBase64)));
  ASSERT_EQ(AIG_GetLastContentUtf8(), earlier);
  struct Case {
    std::string answer;
    std::int32_t code;
    std::string text;
    std::u16string content;  // empty: the earlier file name stays
  } cases[] = {
      {"", 200, "Input JSON is empty.", u""},
      {R"({"predictions":[]})", 207, "No image data found (Extraction Failed).", u""},
      {R"({"predictions":[{"bytesBase64Encoded":""}]})", 207, "No image data found (Extraction Failed).", u""},
      {R"({"predictions":[{"bytesBase64Encoded":"abc)", 207, "No image data found (Extraction Failed).", u""},
      {R"({"predictions":[{"bytesBase64Encoded":"@@@@"}]})", 210, "Base64 Decode Failed.", u""},
      {ai_stub::ErrorObjectBody("no quota"), 208, "API Error: no quota", u"Error: no quota"},
  };
  for (const Case& c : cases) {
    // Clears the code between cases so each status line comes from this case alone.
    AIG_ResetStatus(0);
    AIG_AnalyzeImagenResponse(W8(c.answer));
    EXPECT_EQ(Status(), Line("AIG", "AIG_AnalyzeImagenResponse", c.code, c.text)) << c.answer;
    EXPECT_EQ(AIG_GetLastContent(), c.content.empty() ? PLT_AnsiToUtf16(earlier) : c.content);
    EXPECT_EQ(AIG_GetLastContentUtf8(), earlier);
    EXPECT_EQ(AIG_GetLastFinishReason(), u"SUCCESS");
  }
  // Text search: "data" after "inlineData" wins over an earlier "data",
  // "image64" is the last resort, and a document that does not parse is
  // searched all the same.
  std::filesystem::remove(dir.path() / "out.png");
  // Because the file must equal kPng, the earlier top-level "data":"x" cannot be the value that
  // was decoded.
  AIG_AnalyzeImagenResponse(W8(R"({"data":"x","parts":[{"inlineData":{"mimeType":"image/png","data":")" +
                               std::string(kPngBase64) + "\"}}]}"));
  EXPECT_EQ(dir.get("out.png"), kPng);
  std::filesystem::remove(dir.path() / "out.png");
  AIG_ResetStatus(0);
  // The input is not JSON at all, yet the status stays 0 and out.png gets the decoded bytes.
  AIG_AnalyzeImagenResponse(W8(R"(garbage "image64" : ")" + std::string(kOtherBase64) + "\" more"));
  EXPECT_EQ(AIG_GetStatusCode(), 0);
  EXPECT_EQ(dir.get("out.png"), "other");
}

// The stub answers every :predict call with the Base64 of "other", which is the content the helper
// is told to expect at the caller's path. After the helper's calls, the status is 209 and the last
// content still names out.png.
TEST_F(AigImagesTest, OutputFileIsReplaced) {
  AIG_SetModel("imagen-4");
  stub.Route(Route("imagen-4:predict"), ai_stub::Json(200, ai_stub::ImagenBody(kOtherBase64)));
  ExpectReplacesCallerFile(dir, "other", [](const std::string& path) {
    AIG_SetOutputFile(path);
    return A(AIG_GenerateImage(u"one", "", 1));
  });
  EXPECT_EQ(AIG_GetStatusCode(), 209);
  EXPECT_EQ(AIG_GetLastContentUtf8(), dir.ansi("out.png"));

  // An unwritable place: 209, no file, the earlier results kept.
  AIG_SetOutputFile(dir.ansi("missing/x.png"));
  EXPECT_EQ(AIG_GenerateImage(u"three", "", 1), u"");
  EXPECT_EQ(Status(),
            Line("AIG", "AIG_AnalyzeImagenResponse", 209, "Failed to write image file '" + dir.ansi("missing/x.png") + "'."));
  EXPECT_EQ(AIG_GetLastContentUtf8(), dir.ansi("out.png"));
  // A failed write creates no missing folder on the way.
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "missing"));
}

// With an empty output file, the name is built from the date and the second of the day and is
// written in the current folder, so the test moves there and back. For 09:26:53 the second is
// 9×3600 + 26×60 + 53 = 34,013.
TEST_F(AigImagesTest, DatedNameInTheCurrentFolder) {
  const std::filesystem::path old = std::filesystem::current_path();
  std::filesystem::current_path(dir.path());
  AIG_SetOutputFile("");
  // The fixed clock says 09:26:53: second 34,013 of the day.
  AIG_AnalyzeImagenResponse(W8(ai_stub::ImagenBody(kPngBase64)));
  AIG_AnalyzeImagenResponse(W8(ai_stub::ImagenBody(kOtherBase64)));
  // Read before the folder is restored. It is the bare name with no folder part, because none was
  // given.
  const std::string first = AIG_GetLastContentUtf8();
  std::filesystem::current_path(old);
  // The name the module makes never replaces the image of the same second.
  EXPECT_EQ(first, "GenImg_03-14-2026_34,013_1.png");
  EXPECT_EQ(dir.get("GenImg_03-14-2026_34,013.png"), kPng);
  EXPECT_EQ(dir.get("GenImg_03-14-2026_34,013_1.png"), "other");
}

// A free path comes back as it is. For a taken name, "_N" goes before the last extension only, so
// a.b.png gives a.b_2.png past a.b_1.png, a name with no extension gets "_1" appended, and the dot
// in the folder "v1.d" is not taken as an extension.
TEST_F(AigImagesTest, UniqueFileName) {
  dir.put("a.b.png", "x");
  dir.put("a.b_1.png", "x");
  dir.put("plain", "x");
  std::filesystem::create_directory(dir.path() / "v1.d");
  dir.put("v1.d/name", "x");
  EXPECT_EQ(AIG_UniqueFileName(dir.ansi("free.png")), dir.ansi("free.png"));
  EXPECT_EQ(AIG_UniqueFileName(dir.ansi("a.b.png")), dir.ansi("a.b_2.png"));
  EXPECT_EQ(AIG_UniqueFileName(dir.ansi("plain")), dir.ansi("plain_1"));
  EXPECT_EQ(AIG_UniqueFileName(dir.ansi("v1.d/name")), dir.ansi("v1.d/name_1"));
}

// The header counts the models. "models/" and "tunedModels/" are cut at the first slash, so the
// second name becomes "x/y". A 70-character description is cut to 60, and "..." is added even to
// short or empty ones. Limits of -1 show as 0, and methods that are not a JSON array show as None.
// Every line ends in CRLF, and each block ends with a blank line.
TEST_F(AigImagesTest, ModelListText) {
  stub.Route(std::string(kModels),
             ai_stub::Json(200, ai_stub::GeminiModelsBody({
                                    {"models/gemini-2.5-flash", std::string(70, 'd'), 1048576, 65536,
                                     R"(["generateContent","countTokens"])"},
                                    {"tunedModels/x/y", "ten chars.", -1, -1, ""},
                                    {"plain", "", 5, 6, R"("generateContent")"},
                                })));
  EXPECT_EQ(AIG_ListModels(),
            "Available Models (3):\r\n\r\n"
            "Name: gemini-2.5-flash\r\nDesc: " + std::string(60, 'd') + "...\r\n"
            "Limits: In=1048576, Out=65536\r\nMethods: generateContent, countTokens\r\n\r\n"
            "Name: x/y\r\nDesc: ten chars....\r\nLimits: In=0, Out=0\r\nMethods: None\r\n\r\n"
            "Name: plain\r\nDesc: ...\r\nLimits: In=5, Out=6\r\nMethods: None\r\n\r\n");
  EXPECT_EQ(stub.Last().method, "GET");
  EXPECT_EQ(stub.Last().target, kModels);
  // The key travels in the header, not in the query.
  EXPECT_EQ(stub.Last().Get("x-goog-api-key"), "test-key");
  EXPECT_EQ(AIG_GetStatusCode(), 0);
  EXPECT_EQ(AIG_GetLastResponse(), u"");  // the list leaves the last response alone

  // Each row changes the stub or the key before the call. An empty list, a missing list or an API
  // error object comes back as text with status 0; only a parse failure (206), a non-200 answer
  // (204) or a missing key (201) sets a code.
  struct Case {
    std::function<void()> arrange;
    std::string text;
    std::int32_t code;
  } cases[] = {
      {[&] { stub.Route(std::string(kModels), ai_stub::Json(200, R"({"models":[]})")); },
       "No models found in response.", 0},
      {[&] { stub.Route(std::string(kModels), ai_stub::Json(200, R"({"other":1})")); },
       "No models found in response.", 0},
      {[&] { stub.Route(std::string(kModels), ai_stub::Json(200, ai_stub::ErrorObjectBody("key invalid"))); },
       "API Error: key invalid", 0},
      {[&] { stub.Route(std::string(kModels), ai_stub::Json(200, "{oops")); }, "Error: JSON Parse Failed.", 206},
      {[&] { stub.Route(std::string(kModels), ai_stub::Json(404, "{}")); }, "Error: HTTP Transport Failed.", 204},
      {[&] { AIG_SetAPIKey(""); }, "Error: API Key missing.", 201},
  };
  for (const Case& c : cases) {
    c.arrange();
    EXPECT_EQ(AIG_ListModels(), c.text);
    EXPECT_EQ(AIG_GetStatusCode(), c.code) << c.text;
  }
  // The last row leaves its status line, and it names AIG_ListModels.
  EXPECT_EQ(Status(), Line("AIG", "AIG_ListModels", 201, "API Key missing."));
  for (const ai_stub::Request& r : stub.Requests()) EXPECT_EQ(r.target.find("key="), std::string::npos);
}

// Strings in an array are joined with ", " and other elements are skipped. An empty array gives an
// empty string, while anything that is not an array, including empty text, gives "None".
TEST_F(AigImagesTest, MethodListAndModelInfo) {
  const struct {
    std::string_view in, out;
  } cases[] = {
      {R"(["a","b","c"])", "a, b, c"}, {"[]", ""},          {R"(["a",1,"b"])", "a, b"},
      {"not json", "None"},            {R"({"a":1})", "None"}, {"", "None"},
  };
  for (const auto& c : cases) EXPECT_EQ(AIG_FormatMethodList(c.in), c.out) << c.in;

  JsonDoc doc(W_JSON_ParseString(u"{\"m\":{\"name\":\"a/b/c\",\"inputTokenLimit\":7,\"description\":\"d\"}}"));
  // "a/b/c" keeps everything after the first slash. A missing outputTokenLimit shows as 0 and
  // missing methods show as None.
  EXPECT_EQ(AIG_FormatModelInfo(doc.Get(), u"m"), "Name: b/c\r\nDesc: d...\r\nLimits: In=7, Out=0\r\nMethods: None\r\n");
}

}  // namespace
