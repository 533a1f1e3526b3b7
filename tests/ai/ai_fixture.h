// The AI client tests' starting state: the calling thread's HTTP settings
// unset (no proxy, no debug, no default flags), no recorded error, a fixed
// local time for the status stamps (14 March 2026, 09:26:53) and the pauses
// between tries recorded instead of slept.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "ai/ai_module_internal.h"
#include "foundation/http_state.h"
#include "json/clipboard.h"
#include "platform/codepage.h"
#include "tests/support/ai_stub.h"
#include "tests/support/temp_folder.h"

struct AiTest : ::testing::Test {
  static constexpr std::string_view kStamp = "[03-14-2026 09:26:53] ";

  void SetUp() override {
    HTP_Config() = HTP_ThreadConfig{};
    HTP_Result() = HTP_LastResult{};
    AI_SetTestHooks(&FixedTime, &RecordPause);
    std::lock_guard<std::mutex> lock(PauseLock());
    Pauses().clear();
  }
  void TearDown() override {
    AI_SetTestHooks(nullptr, nullptr);
    HTP_Config() = HTP_ThreadConfig{};
    HTP_Result() = HTP_LastResult{};
  }

  static PLT_LocalTime FixedTime() { return PLT_LocalTime{2026, 3, 14, 9, 26, 53, 0, 6}; }
  static void RecordPause(std::uint64_t ms) {
    std::lock_guard<std::mutex> lock(PauseLock());
    Pauses().push_back(ms);
  }
  static std::vector<std::uint64_t> TakePauses() {
    std::lock_guard<std::mutex> lock(PauseLock());
    return std::move(Pauses());
  }
  static std::vector<std::uint64_t>& Pauses() {
    static std::vector<std::uint64_t> p;
    return p;
  }
  static std::mutex& PauseLock() {
    static std::mutex m;
    return m;
  }

  static std::string A(std::u16string_view s) { return PLT_Utf16ToAnsi(s); }
  static std::string U8(std::u16string_view s) { return PLT_Utf16ToUtf8(s); }
  static std::u16string W8(std::string_view utf8) { return PLT_Utf8ToUtf16(utf8); }

  // An operation that writes a file the caller names (`write` gets the
  // path, returns the operation's result and leaves `expected` as the
  // file's bytes): a file already there is replaced whole and the result is
  // the path as given; a replacement that cannot be made (a name so long
  // that no temporary name fits beside it) leaves the old file and an empty
  // result; no temporary file stays either way.
  static void ExpectReplacesCallerFile(const TempFolder& dir, std::string_view expected,
                                       const std::function<std::string(const std::string& path)>& write) {
    dir.put("out.png", "old");
    EXPECT_EQ(write(dir.ansi("out.png")), dir.ansi("out.png"));
    EXPECT_EQ(dir.get("out.png"), expected);
    const std::string long_name = std::string(240, 'n') + ".png";
    dir.put(long_name, "old");
    EXPECT_EQ(write(dir.ansi(long_name)), "");
    EXPECT_EQ(dir.get(long_name), "old");
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
      EXPECT_FALSE(entry.path().string().ends_with(".tmp")) << entry.path();
  }

  // The line a module writes: stamp, tag and routine, then the outcome.
  static std::string Line(std::string_view prefix, std::string_view routine, std::int32_t code,
                          std::string_view text) {
    std::string line = std::string(kStamp) + "[" + std::string(prefix) + ":" + std::string(routine) + "]";
    return code == 0 ? line + ": OK." : line + " Error (" + std::to_string(code) + "): " + std::string(text);
  }
};
