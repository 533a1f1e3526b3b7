// What the AnythingLLM client's tests and fuzz harness reach past the public
// face: the thread's last response text, which its analysers read, and the
// list operations' own checks of it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

void INT_AinSetLastResponse(std::u16string_view text);
// The slugs (workspaces) or model ids in the last response text into `out`
// (left as it is on failure): their number, or -1 with the reason written
// under `routine`.
std::int32_t INT_AinReadList(std::string_view routine, bool workspaces, std::vector<std::string>& out);
