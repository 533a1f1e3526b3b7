// TextTools: one tool, TextTools::ApplyDiff, which applies a unified-diff
// patch to a file, a memory key or a text and routes the result through the
// tool output model.
#pragma once

#include <cstdint>

std::int32_t FM_Text_Dispatcher(std::int32_t request);
void INT_RegisterTools_TextTools(std::int32_t& tool_count);
std::int32_t TT_ApplyDiff(std::int32_t request);
