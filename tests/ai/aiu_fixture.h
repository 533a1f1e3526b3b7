// The OpenAI client tests' starting state: defaults, a key, and every
// endpoint on the loopback stub.
#pragma once

#include "ai/aiu.h"
#include "tests/ai/ai_fixture.h"

struct AiuTest : AiTest {
  void SetUp() override {
    AiTest::SetUp();
    // Initialisation comes after the base setup and before the setters, so every test starts from
    // defaults with only the key and the six endpoints changed, all of them pointing at the stub.
    AIU_Initialize();
    AIU_SetAPIKey("sk-test");
    AIU_SetChatEndpoint(stub.Url(ai_stub::kChatPath));
    AIU_SetResponsesEndpoint(stub.Url(ai_stub::kResponsesPath));
    AIU_SetEmbeddingsEndpoint(stub.Url(ai_stub::kEmbeddingsPath));
    AIU_SetImagesEndpoint(stub.Url(ai_stub::kImagesPath));
    AIU_SetTranscriptionEndpoint(stub.Url(ai_stub::kTranscriptionPath));
    AIU_SetSpeechEndpoint(stub.Url(ai_stub::kSpeechPath));
  }
  void TearDown() override {
    // AIU settings are not fixture members, so they are re-initialised here, before the base
    // teardown, and the next test sees none of this test's changes.
    AIU_Initialize();
    AiTest::TearDown();
  }
  static std::string Status() { return A(AIU_GetStatusText()); }
  static std::string Line(std::string_view routine, std::int32_t code, std::string_view text) {
    return AiTest::Line("AIU", routine, code, text);
  }
  ai_stub::Server stub;
};
