// The Gemini client's process settings before any AIG_Initialize. This file
// sorts before the other Gemini tests, so its test is the first to run in
// the test program; run alone or after them, it skips.
#include "ai/aig.h"
#include "tests/ai/ai_fixture.h"

namespace {

TEST(AigBeforeInit, ProcessSettingsAreEmptyUntilInitialised) {
  if (AIG_GetMaxOutputTokens() != 0) GTEST_SKIP() << "initialised by an earlier test in this process";
  EXPECT_EQ(AIG_GetSafetySettings(), "");
  // Neither the token limit nor the safety settings go out; the zero
  // sampling values do.
  EXPECT_EQ(AIG_CreateGoogleJSONPayload(u"x", "", ""),
            R"({"contents":[{"parts":[{"text":"x"}],"role":"user"}],"generationConfig":{"temperature":0,"topP":0}})");
}

}  // namespace
