// The operator prompt: the stand-in for the system's modal message boxes.
// It asks on the controlling terminal when the process has one; without one
// (a service, a test, CI) it gives the unattended answer: Cancel where the
// question offers it, else No; a message with only an OK button is then not
// shown at all (answer 0), so the caller can put its text elsewhere. Tests
// inject answers with a hook.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

// Answers, with the system's button ids.
enum : std::int32_t {
  PLT_kIdOk = 1,
  PLT_kIdYes = 6,
  PLT_kIdNo = 7,
  PLT_kIdCancel = 2,
};

struct PLT_Question {
  std::u16string_view caption;
  std::u16string_view text;
  bool offers_cancel = false;  // Yes/No/Cancel, else Yes/No
  bool warning = false;        // warning icon, else question icon
  bool ok_only = false;        // a message with an OK button (no question)
};

std::int32_t PLT_AskOperator(const PLT_Question& q);

// Replaces the terminal for every later question (tests); an empty hook
// restores it.
using PLT_OperatorHook = std::function<std::int32_t(const PLT_Question&)>;
void PLT_SetOperatorHook(PLT_OperatorHook hook);
