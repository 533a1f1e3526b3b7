// Functional memory: running a tool of the server by its "Category::Function"
// name under the policy of the tool-state lists. A function on the
// confirmation list is held back with a one-time token; redeeming it asks
// the operator, who may deny, allow once or enable the function for good.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

constexpr std::uint64_t kFuncMemTokenLifeSeconds = 60;
// Tokens waiting at once; issuing one more drops the oldest.
constexpr std::size_t kFuncMemMaxTokens = 256;
// Functional memory calls running inside one another on one thread.
constexpr std::int32_t kFuncMemMaxNesting = 8;
// How long a confirmation waits for the operator.
constexpr std::int32_t kFuncMemOperatorWaitMs = 300000;

std::int32_t FM_FunctionalMemory_Dispatcher(std::int32_t request);

std::u16string INT_FuncMem_IssueToken(std::u16string_view function, std::u16string_view parameters);
// A positive position when the token was live (it is used up), -1 when it
// had expired (it is removed), 0 when unknown.
std::int32_t INT_FuncMem_ConsumeToken(std::u16string_view token, std::u16string& function,
                                      std::u16string& parameters);
// 0 when the call may run, else the result document that answers it.
std::int32_t INT_FuncMem_CheckPolicy(std::u16string_view name, std::u16string_view parameters, bool confirmed);
std::int32_t INT_FuncMem_Execute(std::u16string_view category, std::u16string_view function,
                                 std::u16string_view parameters);
std::u16string INT_FuncMem_ExecuteConfirmed(std::u16string_view key, std::u16string_view parameters);
// The value of "fm::" + key, which is then deleted (that key alone).
std::u16string INT_FuncMem_TakeResult(std::u16string_view function_key);
// The operator's answer: 0 deny, 1 this run, 2 enable for good.
std::int32_t INT_AskOperatorPermission(std::u16string_view question, std::int32_t permanent);
void INT_FuncMem_SetWhitelistMode(std::int32_t on);
// The confirmation list becomes the comma list's names, each between two
// stars ("A::B,C::D" gives "*A::B*C::D*"; items are not trimmed).
void INT_FuncMem_SetConfirmationList(std::string_view comma_list);
// Redeems a token as ConfirmExecute does without allow_always: the operator
// is asked, and only a yes runs the held call. The compact JSON text of the
// outcome.
std::u16string INT_FuncMem_ConfirmLegacy(std::u16string_view token);

// The group lists these two, but its dispatcher does not route them.
namespace FunctionalMemoryTools {
// Moves the result under "fm::" + function key to a PERMANENT entry of the
// destination key: 1 when there was one and it was stored, else 0.
std::int32_t MoveToMemory(std::u16string_view function_key, std::u16string_view destination_key);
// The lines of the result under "fm::" + function key (left in place) that a
// JSON array of line numbers names, as the compact JSON object
// {"<number>": line}; lines are split at CR LF, numbers outside the result
// are left out. An error result's JSON text when there is no result or the
// numbers are not a JSON array.
std::u16string ReadLines(std::u16string_view function_key, std::u16string_view line_numbers);
}  // namespace FunctionalMemoryTools

// Test seams: the seconds clock of token life and the operator question
// (null restores them); the number of tokens held.
void INT_FuncMem_SetClock(std::uint64_t (*now_seconds)());
void INT_FuncMem_SetAsker(std::int32_t (*asker)(std::u16string_view question, std::int32_t permanent));
std::size_t INT_FuncMem_TokenCount();
