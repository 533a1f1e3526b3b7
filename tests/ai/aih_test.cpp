/*
 * Checks the AIH inference client against a local stub: setter validation and its status warnings,
 * the JSON body for each text task type, how an answer is read for each type, and the HTTP calls.
 * The fixture initialises the module, sets a key and points the base endpoint and model at the
 * stub, so every request goes to kPath. TakePauses reports the waits between retries, so backoff
 * is checked without sleeping. Status and Line fix the module name "AIH" in the expected lines.
 */
#include <filesystem>

#include "ai/aih.h"
#include "tests/ai/ai_fixture.h"
#include "tests/support/temp_folder.h"

using ai_stub::Reply;

namespace {

constexpr std::string_view kPath = "/models/org/m";

struct AihTest : AiTest {
  void SetUp() override {
    AiTest::SetUp();
    AIH_Initialize();
    AIH_SetAPIKey("hf-key");
    AIH_SetBaseEndpoint(stub.Url("/models"));
    AIH_SetModel("org/m");
  }
  std::string Status() const { return A(AIH_GetStatusText()); }
  std::string Line(std::string_view routine, std::int32_t code, std::string_view text) const {
    return AiTest::Line("AIH", routine, code, text);
  }
  void Answer(Reply reply) { stub.Route(std::string(kPath), std::move(reply)); }
  ai_stub::Server stub;
};

// A plain TEST without the fixture sees the module before any initialisation. It skips if an
// earlier test already set a model. Type 0 is refused with 600, and the check starts after the
// first 22 characters of the status text.
TEST(AihBeforeInit, TaskTypeZeroIsRefused) {
  if (!AIH_GetModel().empty()) GTEST_SKIP() << "initialised by an earlier test in this process";
  EXPECT_EQ(AIH_GetTaskType(), 0);
  AIH_SetModel("m");
  EXPECT_EQ(AIH_CreateInferenceJSONPayload(u"x"), "");
  EXPECT_EQ(PLT_Utf16ToAnsi(AIH_GetStatusText()).substr(22),
            "[AIH:AIH_CreateInferenceJSONPayload] Error (600): Invalid AIH_TaskType specified:  0");
}

// Sampling values are text. An accepted value is stored trimmed, while a rejected one stores empty
// (the default) and leaves a 600 warning. Temperature allows 0 to 100, topP allows 0 to 1, "0,5"
// is not numeric, and the repetition penalty must be above 0. An empty value clears the setting
// with no warning.
TEST_F(AihTest, Setters) {
  struct Sampling {
    void (*set)(std::string_view);
    std::string (*get)();
    std::string routine, in, stored, warning;
  } cases[] = {
      {AIH_SetTemperature, AIH_GetTemperature, "AIH_SetTemperature", "100", "100", ""},
      {AIH_SetTemperature, AIH_GetTemperature, "AIH_SetTemperature", " 0.7 ", "0.7", ""},
      {AIH_SetTemperature, AIH_GetTemperature, "AIH_SetTemperature", "100.5", "",
       "Value out of range (0.0-100.0). Using default."},
      {AIH_SetTemperature, AIH_GetTemperature, "AIH_SetTemperature", "0,5", "", "Value is not numeric. Using default."},
      {AIH_SetTopP, AIH_GetTopP, "AIH_SetTopP", "1.5", "", "Value out of range (0.0-1.0). Using default."},
      {AIH_SetTopP, AIH_GetTopP, "AIH_SetTopP", "0.9", "0.9", ""},
      {AIH_SetTopK, AIH_GetTopK, "AIH_SetTopK", "-0.4", "-0.4", ""},
      {AIH_SetTopK, AIH_GetTopK, "AIH_SetTopK", "-1", "", "Value must be non-negative. Using default."},
      {AIH_SetRepetitionPenalty, AIH_GetRepetitionPenalty, "AIH_SetRepetitionPenalty", "0", "",
       "Value must be greater than 0.0. Using default."},
      {AIH_SetRepetitionPenalty, AIH_GetRepetitionPenalty, "AIH_SetRepetitionPenalty", "", "", ""},
  };
  for (const Sampling& c : cases) {
    // The reset makes the status reflect this setter alone.
    AIH_ResetStatus(0);
    c.set(c.in);
    EXPECT_EQ(c.get(), c.stored) << c.routine << " " << c.in;
    EXPECT_EQ(Status(), c.warning.empty() ? "" : Line(c.routine, 600, c.warning)) << c.routine << " " << c.in;
  }
  // Task type 9 or 0 falls back to 1, and 8 is kept. Max new tokens 5000 falls back to 50 and 4096
  // is kept; min length 2000 falls back to 0 and 1024 is kept. Any other clipboard or do_sample
  // value maps to 0 or 1 as the rows show.
  struct Number {
    void (*set)(std::int32_t);
    std::int32_t (*get)();
    std::int32_t in, stored;
  } numbers[] = {
      {AIH_SetTaskType, AIH_GetTaskType, 9, 1},          {AIH_SetTaskType, AIH_GetTaskType, 0, 1},
      {AIH_SetTaskType, AIH_GetTaskType, 8, 8},          {AIH_SetMaxNewTokens, AIH_GetMaxNewTokens, 5000, 50},
      {AIH_SetMaxNewTokens, AIH_GetMaxNewTokens, 4096, 4096}, {AIH_SetMinLength, AIH_GetMinLength, 2000, 0},
      {AIH_SetMinLength, AIH_GetMinLength, 1024, 1024},  {AIH_SetCopyToClipboard, AIH_GetCopyToClipboard, -1, 0},
      {AIH_SetCopyToClipboard, AIH_GetCopyToClipboard, 2, 1}, {AIH_SetDoSample, AIH_GetDoSample, -5, 1},
  };
  for (const Number& c : numbers) {
    c.set(c.in);
    EXPECT_EQ(c.get(), c.stored) << c.in;
  }
  // The endpoint is trimmed and gets a trailing slash, and a blank one restores the hosted
  // default. A blank model gives "gpt2", and blank labels give the three defaults.
  AIH_SetBaseEndpoint(" http://h/models ");
  EXPECT_EQ(AIH_GetBaseEndpoint(), "http://h/models/");
  AIH_SetBaseEndpoint(" ");
  EXPECT_EQ(AIH_GetBaseEndpoint(), "https://api-inference.huggingface.co/models/");
  AIH_SetModel(" ");
  EXPECT_EQ(AIH_GetModel(), "gpt2");
  AIH_SetCandidateLabels(" ");
  EXPECT_EQ(AIH_GetCandidateLabels(), "positive,negative,neutral");
}

// Type 1 always sends do_sample, max_new_tokens and min_length. Type 3 sends the labels split on
// commas, trimmed, with empty ones dropped. Type 4 splits at the first bar without trimming, so
// "Who? | Bob is here|extra" gives question "Who? " and context " Bob is here", dropping "|extra".
// Type 5 sends max_length and min_length, and types 2 and 6 send only the input.
TEST_F(AihTest, PayloadOfEveryTextTask) {
  struct Case {
    std::int32_t type;
    std::u16string input;
    std::string body;
  } cases[] = {
      {1, u"Once",
       R"({"inputs":"Once","parameters":{"do_sample":true,"max_new_tokens":50,"min_length":0}})"},
      {2, u"good", R"({"inputs":"good"})"},
      {3, u"text", R"({"inputs":"text","parameters":{"candidate_labels":["a","b"]}})"},
      {4, u"Who? | Bob is here|extra", R"({"inputs":{"context":" Bob is here","question":"Who? "}})"},
      {5, u"long text", R"({"inputs":"long text","parameters":{"max_length":50,"min_length":0}})"},
      {6, u"vec", R"({"inputs":"vec"})"},
  };
  AIH_SetCandidateLabels(" a , , b ");
  for (const Case& c : cases) {
    AIH_SetTaskType(c.type);
    EXPECT_EQ(AIH_CreateInferenceJSONPayload(c.input), c.body) << c.type;
    EXPECT_EQ(AIH_GetStatusCode(), 0);
  }
  // With every sampling value set, all of them appear in alphabetical order, written as JSON
  // numbers from the stored text.
  AIH_SetTaskType(1);
  AIH_SetTemperature("0.5");
  AIH_SetTopP("0.9");
  AIH_SetTopK("40");
  AIH_SetRepetitionPenalty("1.2");
  AIH_SetDoSample(0);
  AIH_SetMinLength(5);
  EXPECT_EQ(AIH_CreateInferenceJSONPayload(u"x"),
            R"({"inputs":"x","parameters":{"do_sample":false,"max_new_tokens":50,"min_length":5,)"
            R"("repetition_penalty":1.2,"temperature":0.5,"top_k":40,"top_p":0.9}})");

  // A type 4 input with no bar, or an empty context, gets 600. The image type 7 gets 612, because
  // it cannot go as JSON.
  struct Refusal {
    std::int32_t type;
    std::u16string input;
    std::int32_t code;
    std::string text;
  } refusals[] = {
      {4, u"no bar", 600, "QA task requires 'question|context' format."},
      {4, u"q|", 600, "QA task requires 'question|context' format."},
      {7, u"x", 612, "Image tasks require binary upload, not supported by this JSON payload function."},
  };
  for (const Refusal& c : refusals) {
    AIH_SetTaskType(c.type);
    EXPECT_EQ(AIH_CreateInferenceJSONPayload(c.input), "");
    EXPECT_EQ(Status(), Line("AIH_CreateInferenceJSONPayload", c.code, c.text));
  }
}

// Each row sets the type and clears the status, then reads the answer with clipboard flag 0. Type
// 1 also takes plain text. Type 2 takes the first element of a nested or flat array. Type 6 keeps
// the first row of a nested array or the whole flat array, and type 7 keeps the whole answer as
// result JSON. An error member gives 608 and quoted content.
TEST_F(AihTest, AnalysisByTaskType) {
  struct Case {
    std::int32_t type;
    std::string answer;
    std::u16string content, result_json, answer_field, embeddings;
    std::int32_t words, code;
    std::string text;
  } cases[] = {
      // The parsed string is the content: a written-out backslash-n stays.
      {1, R"([{"generated_text":"one  two\\nthree"}])", u"one  two\\nthree", u"", u"", u"", 3, 0, ""},
      {1, "plain words here", u"plain words here", u"", u"", u"", 3, 0, ""},
      {1, R"([{"x":1}])", u"", u"", u"", u"", 0, 607, "Could not find 'generated_text' in response."},
      {2, R"([[{"label":"POS","score":0.9}]])", u"POS", u"[{\"label\":\"POS\",\"score\":0.9}]", u"", u"", 0, 0, ""},
      {2, R"([{"label":"NEG"}])", u"NEG", u"{\"label\":\"NEG\"}", u"", u"", 0, 0, ""},
      {2, R"({"x":1})", u"", u"", u"", u"", 0, 607, "Could not find classification result array '[0]'."},
      {2, "plain", u"", u"", u"", u"", 0, 606,
       "Input does not appear to be JSON object or array for non-TextGen task."},
      {3, R"({"labels":["a"],"sequence":"s"})", u"s", u"{\"labels\":[\"a\"],\"sequence\":\"s\"}", u"", u"", 0, 0,
       ""},
      {4, R"({"answer":"Bob Smith","score":1})", u"Bob Smith", u"", u"Bob Smith", u"", 2, 0, ""},
      {5, R"([{"summary_text":"short"}])", u"short", u"", u"", u"", 1, 0, ""},
      {6, R"([[0.1,0.2],[0.3]])", u"[Embeddings Data]", u"", u"", u"[0.1,0.2]", 0, 0, ""},
      {6, R"([0.5,-1])", u"[Embeddings Data]", u"", u"", u"[0.5,-1]", 0, 0, ""},
      {6, R"({"a":1})", u"", u"", u"", u"", 0, 607, "Could not find valid embeddings array in response."},
      {7, R"([{"label":"cat"}])", u"[Image Task Result JSON]", u"[{\"label\":\"cat\"}]", u"", u"", 0, 0, ""},
      {3, R"({"error":"Model is loading"})", u"\"Error: Model is loading\"", u"", u"", u"", 0, 608,
       "API returned error: Model is loading"},
      {5, "[1,", u"", u"", u"", u"", 0, 606, "JSON Parse fail. "},
      {5, "  ", u"", u"", u"", u"", 0, 600, "Input decoded string is empty."},
  };
  for (const Case& c : cases) {
    AIH_SetTaskType(c.type);
    AIH_ResetStatus(0);
    AnalyzeInferenceResponse(W8(c.answer), 0);
    EXPECT_EQ(AIH_GetLastContent(), c.content) << c.answer;
    EXPECT_EQ(AIH_GetLastResultJSON(), c.result_json) << c.answer;
    EXPECT_EQ(AIH_GetLastAnswer(), c.answer_field) << c.answer;
    EXPECT_EQ(AIH_GetLastEmbedding(), c.embeddings) << c.answer;
    EXPECT_EQ(AIH_GetLastWordCount(), c.words) << c.answer;
    // The finish reason is "N/A" on success and on 608, and empty after the other failures. Total
    // tokens stay -1 throughout.
    EXPECT_EQ(AIH_GetLastFinishReason(), c.code == 0 || c.code == 608 ? u"N/A" : u"") << c.answer;
    EXPECT_EQ(AIH_GetLastTotalTokens(), -1) << c.answer;
    // Only the start of the status line is compared, since a parse failure appends detail after
    // the fixed text.
    EXPECT_EQ(Status().substr(0, Line("AnalyzeInferenceResponse", c.code, c.text).size()),
              c.code ? Line("AnalyzeInferenceResponse", c.code, c.text) : "")
        << c.answer;
  }
}

TEST_F(AihTest, InferenceAgainstTheStub) {
  AIH_SetTaskType(2);
  Answer(ai_stub::Json(200, R"([[{"label":"POSITIVE","score":0.99}]])"));
  EXPECT_EQ(AIH_Inference(u"I like it", -1), u"POSITIVE");
  const ai_stub::Request got = stub.Last();
  EXPECT_EQ(got.method, "POST");
  EXPECT_EQ(got.target, kPath);
  EXPECT_EQ(got.Get("Authorization"), "Bearer hf-key");
  EXPECT_EQ(got.Get("Content-Type"), "application/json");
  EXPECT_EQ(got.Get("Accept"), "*/*");
  EXPECT_EQ(got.body, R"({"inputs":"I like it"})");
  EXPECT_EQ(TakePauses(), std::vector<std::uint64_t>{});

  // A service that keeps failing is tried four times with growing pauses.
  Answer(ai_stub::Json(503, R"({"error":"loading"})"));
  // Clearing the recorded requests makes the count below cover this call alone.
  stub.Clear();
  EXPECT_EQ(AIH_Inference(u"x", -1), u"");
  EXPECT_EQ(stub.Count(), 4u);
  // Four attempts leave three pauses, each double the one before, starting at 500 ms. The last raw
  // body is kept after the failure.
  EXPECT_EQ(TakePauses(), (std::vector<std::uint64_t>{500, 1000, 2000}));
  EXPECT_EQ(Status(), Line("AIH_CallInferenceAPI", 604,
                           "HTTP Request Failed after  4 attempts. HTP Code:  503, Msg: " + HTP_GetLastErrorText()));
  EXPECT_EQ(AIH_GetLastRawResponse(), R"({"error":"loading"})");
  // Two failures, then an answer.
  stub.Route(std::string(kPath), ai_stub::FailFirst(2, Reply::Status(503), ai_stub::Json(200, R"([{"label":"L"}])")));
  EXPECT_EQ(AIH_Inference(u"x", -1), u"L");
  EXPECT_EQ(TakePauses(), (std::vector<std::uint64_t>{500, 1000}));
  // A final answer is not tried again.
  Answer(ai_stub::Json(400, R"({"error":"bad input"})"));
  stub.Clear();
  EXPECT_EQ(AIH_Inference(u"x", -1), u"");
  EXPECT_EQ(stub.Count(), 1u);
  EXPECT_EQ(AIH_GetStatusCode(), 604);

  // An error string: 608, and the clipboard stays as it was.
  AIH_SetCopyToClipboard(1);
  HTP_SetClipboard(u"old");
  Answer(ai_stub::Json(200, R"({"error":"Model org/m is currently loading"})"));
  EXPECT_EQ(AIH_Inference(u"x", -1), u"");
  EXPECT_EQ(AIH_GetStatusCode(), 608);
  EXPECT_EQ(AIH_GetLastContent(), u"\"Error: Model org/m is currently loading\"");
  EXPECT_EQ(INT_GetClipboardText(), u"old");
  Answer(ai_stub::Json(200, R"([{"label":"copied"}])"));
  EXPECT_EQ(AIH_Inference(u"x", -1), u"copied");
  EXPECT_EQ(INT_GetClipboardText(), u"copied");
  // Past the cap: not copied, a line in the log, and the status ends at 0.
  AIH_SetTaskType(1);
  // 524,289 is 512 × 1024 + 1 characters. The whole text is still returned, and only the copy is
  // refused with a logged 699.
  Answer(ai_stub::Json(200, "[{\"generated_text\":\"" + std::string(524289, 'g') + "\"}]"));
  EXPECT_EQ(AIH_Inference(u"x", 1).size(), 524289u);
  EXPECT_EQ(AIH_GetStatusCode(), 0);
  EXPECT_EQ(INT_GetClipboardText(), u"copied");
  EXPECT_NE(AIH_GetLog().find("Error (699): Generated text too large for clipboard."), std::string::npos);

  // A missing key is refused with 601 before any request.
  AIH_SetAPIKey("");
  EXPECT_EQ(AIH_Inference(u"x", -1), u"");
  EXPECT_EQ(Status(), Line("AIH_Inference", 601, "API key not set."));
}

// Type 7 posts the file's raw bytes, with a MIME type taken from the extension regardless of case,
// so ".PNG" gives image/png. The content is a fixed placeholder and the answer is kept as result
// JSON.
TEST_F(AihTest, ImageInference) {
  TempFolder dir;
  const std::string png = std::string("\x89PNG\r\n\x1a\n", 8) + std::string(100, '\0');
  dir.put("cat.PNG", png);
  dir.put("cat.xyz", "data");
  dir.put("empty.jpg", "");
  AIH_SetTaskType(7);
  Answer(ai_stub::Json(200, R"([{"label":"tabby","score":0.8}])"));
  EXPECT_EQ(AIH_InferenceImage(dir.ansi("cat.PNG"), 0), u"[Image Task Result JSON]");
  EXPECT_EQ(stub.Last().body, png);
  EXPECT_EQ(stub.Last().Get("Content-Type"), "image/png");
  EXPECT_EQ(AIH_GetLastResultJSON(), u"[{\"label\":\"tabby\",\"score\":0.8}]");

  // Past 64 MiB the file is refused before it is read.
  {
    std::ofstream(dir.path() / "huge.png", std::ios::binary).close();
    // Sized to 64 × 2^20 + 1 = 67,108,865 bytes without writing any data, just past the limit.
    std::filesystem::resize_file(dir.path() / "huge.png", (std::uintmax_t{64} << 20) + 1);
  }
  // After clearing, no request at all may reach the stub: every case below is refused locally. A
  // text type gets 612, an unknown extension or blank path gets 600, and an empty, missing or
  // oversized file gets 609.
  stub.Clear();
  struct Case {
    std::int32_t type;
    std::string path;
    std::int32_t code;
    std::string text;
  } cases[] = {
      {2, dir.ansi("cat.PNG"), 612, "This function only supports image tasks (Classification/Object Detection)."},
      {8, dir.ansi("cat.xyz"), 600, "Cannot determine image MIME type from file extension."},
      {8, " ", 600, "Image file path is empty."},
      {8, dir.ansi("empty.jpg"), 609, "Failed to read image file: " + dir.ansi("empty.jpg")},
      {8, dir.ansi("gone.jpg"), 609, "Failed to read image file: " + dir.ansi("gone.jpg")},
      {8, dir.ansi("huge.png"), 609, "Image file too large: " + dir.ansi("huge.png") + "."},
  };
  for (const Case& c : cases) {
    AIH_SetTaskType(c.type);
    EXPECT_EQ(AIH_InferenceImage(c.path, 0), u"");
    EXPECT_EQ(Status(), Line("AIH_InferenceImage", c.code, c.text));
  }
  EXPECT_EQ(stub.Count(), 0u);
}

}  // namespace
