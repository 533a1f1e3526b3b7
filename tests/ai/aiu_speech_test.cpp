/*
 * Tests speech-to-text and text-to-speech against a stub server, using a temporary folder for the
 * audio files. Transcription is checked through the multipart fields it sends, which are reduced
 * to name and value pairs. Speech is checked through its JSON body and the file it writes. Both
 * are also checked through the status line each failure leaves.
 */
#include <filesystem>

#include "tests/ai/aiu_fixture.h"
#include "tests/support/temp_folder.h"

namespace {

// Each test gets its own temporary folder, which holds the audio sent and the speech written.
struct AiuSpeechTest : AiuTest {
  TempFolder dir;
};

std::vector<std::pair<std::string, std::string>> Fields(const ai_stub::Request& r) {
  std::vector<std::pair<std::string, std::string>> out;
  for (const http_stub::Part& p : http_stub::SplitMultipart(r)) out.emplace_back(p.name, p.filename.empty() ? p.data : "<file " + p.filename + ">");
  return out;
}

TEST_F(AiuSpeechTest, Transcription) {
  dir.put("talk.mp3", "ID3-audio");
  // The reply carries "é" as UTF-8, and the call must hand it back as UTF-16.
  stub.Route(std::string(ai_stub::kTranscriptionPath), ai_stub::TranscriptionReply("Hello, caf\xC3\xA9."));
  AIU_SetTranscriptionModel("whisper-x");
  using F = std::vector<std::pair<std::string, std::string>>;
  // Language and prompt are trimmed, and a blank one is left out. Since vectors compare in order,
  // each case also fixes the field order.
  struct Case {
    std::string language;
    std::u16string prompt;
    F fields;
  } cases[] = {
      {" de ", u"Names: Zoë",
       {{"model", "whisper-x"}, {"response_format", "text"}, {"language", "de"}, {"prompt", "Names: Zo\xC3\xAB"},
        {"file", "<file talk.mp3>"}}},
      {"  ", u"", {{"model", "whisper-x"}, {"response_format", "text"}, {"file", "<file talk.mp3>"}}},
      {"", u"  ", {{"model", "whisper-x"}, {"response_format", "text"}, {"file", "<file talk.mp3>"}}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(AIU_SpeechToText(dir.ansi("talk.mp3"), c.language, c.prompt), u"Hello, café.");
    EXPECT_EQ(AIU_GetStatusCode(), 0);
    EXPECT_EQ(Fields(stub.Last()), c.fields) << c.language;
    EXPECT_EQ(stub.Last().Get("Authorization"), "Bearer sk-test");
  }
  // A long prompt is cut at 1024 bytes, never inside a character.
  std::u16string prompt(1023, u'a');
  // 1023 'a' plus two "é" of 2 UTF-8 bytes each make 1027 bytes. The 1024th byte falls inside the
  // first "é", so only the 1023 'a' remain.
  prompt += u"éé";
  AIU_SpeechToText(dir.ansi("talk.mp3"), "", prompt);
  // Index 2 is the prompt, because the empty language is left out.
  EXPECT_EQ(Fields(stub.Last())[2].second, std::string(1023, 'a'));
  // Without a key the header still goes out.
  AIU_SetAPIKey("");
  AIU_SpeechToText(dir.ansi("talk.mp3"), "", u"");
  EXPECT_TRUE(stub.Last().Get("Authorization").starts_with("Bearer"));

  stub.Route(std::string(ai_stub::kTranscriptionPath), ai_stub::Json(400, ai_stub::ErrorObjectBody("bad audio")));
  EXPECT_EQ(AIU_SpeechToText(dir.ansi("talk.mp3"), "", u""), u"");
  EXPECT_TRUE(Status().starts_with(
      Line("AIU_SpeechToText", 104, "HTTP request failed with status  400. HTP Error: ")))
      << Status();
  // A missing input file reports status 0 under the same code 104 as an HTTP failure.
  EXPECT_EQ(AIU_SpeechToText(dir.ansi("none.mp3"), "", u""), u"");
  EXPECT_TRUE(Status().starts_with(Line("AIU_SpeechToText", 104, "HTTP request failed with status  0. HTP Error: ")));
}

TEST_F(AiuSpeechTest, SpeechToTheCallersFile) {
  stub.Route(std::string(ai_stub::kSpeechPath), ai_stub::AudioReply("MP3-bytes"));
  AIU_SetVoice("nova");
  const std::string path = dir.ansi("hello.mp3");
  // On success the caller's path comes back unchanged.
  EXPECT_EQ(AIU_TextToSpeech(u"Hello", path), path);
  EXPECT_EQ(stub.Last().body, R"({"input":"Hello","model":"tts-1","voice":"nova"})");
  EXPECT_EQ(stub.Last().Get("Content-Type"), "application/json");
  EXPECT_EQ(stub.Last().Get("Authorization"), "Bearer sk-test");
  EXPECT_EQ(dir.get("hello.mp3"), "MP3-bytes");
  stub.Route(std::string(ai_stub::kSpeechPath), ai_stub::AudioReply("second"));
  ExpectReplacesCallerFile(dir, "second", [](const std::string& p) { return AIU_TextToSpeech(u"Again", p); });
  EXPECT_EQ(AIU_GetStatusCode(), 109);

  // A refused request, an unwritable place and a cut answer leave the file
  // as it was, or none.
  const std::string unwritable = dir.ansi("missing") + "\\x.mp3";
  // Each failure must return an empty path and leave exactly this status line, with hello.mp3
  // still holding its first bytes.
  struct Case {
    std::string name, path;
    ai_stub::Reply reply;
    std::string status;
  } cases[] = {
      {"refused", path, ai_stub::Json(400, ai_stub::ErrorObjectBody("no")),
       Line("AIU_TextToSpeech", 104, "HTTP request failed with status  400")},
      {"unwritable", unwritable, ai_stub::AudioReply("x"),
       Line("AIU_TextToSpeech", 109, "Failed to write speech file '" + unwritable + "'.")},
      {"cut", path, ai_stub::CutBody(ai_stub::AudioReply(std::string(5000, 'a')), 100),
       Line("AIU_TextToSpeech", 104, "HTTP request failed with status  0")},
      {"cut, new file", dir.ansi("cut.mp3"), ai_stub::CutBody(ai_stub::AudioReply(std::string(5000, 'a')), 100),
       Line("AIU_TextToSpeech", 104, "HTTP request failed with status  0")},
  };
  for (const Case& c : cases) {
    stub.Route(std::string(ai_stub::kSpeechPath), c.reply);
    EXPECT_EQ(AIU_TextToSpeech(u"x", c.path), "") << c.name;
    EXPECT_EQ(Status(), c.status) << c.name;
    EXPECT_EQ(dir.get("hello.mp3"), "MP3-bytes") << c.name;
  }
  // A cut answer for a new path leaves no file behind.
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "cut.mp3"));
  // The unwritable path's missing folder is not created.
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "missing"));
}

}  // namespace
