// The syntax validator of VRK scripts: reads the lines of a script and
// answers the validation report, a client response serialized compactly as
// UTF-8 whose status is "VALID", "WARNINGS", "ERRORS" or "SKIPPED". It never
// runs, changes or keeps the script and takes no lock; every call has its own
// label and variable sets.
//
// Callers refuse a script when its report contains kValidationErrorsMark;
// none of the validator's own failure reports contains it.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

inline constexpr std::string_view kValidationErrorsMark = "\"status\":\"ERRORS\"";

// The report for a script given as lines (UTF-8, the line number of a message
// is the 1-based position in `lines`). An empty span is VALID.
std::string INT_ValidateScript(std::span<const std::string> lines);

// A script cut into lines: a CR LF pair, a lone CR and a lone LF each end one
// line; a script that ends with a line break has an empty last line, and an
// empty script has no line.
std::vector<std::string> INT_CutScriptLines(std::string_view script);

// 0 when `text` is a valid variable identifier part, 1 when its length is
// not `wanted` (wanted <= 0 accepts any length), 2 when it holds a character
// other than letters, digits, "_" and "@", 3 when it is empty.
std::int32_t INT_IsValidVarName(std::string_view text, std::int32_t wanted);
