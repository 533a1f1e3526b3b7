// What the MathTools handlers share: argument readers and answers.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// "params.arguments." + name as a string (blanks and one pair of quotes
// around it dropped); empty when absent.
std::string MTH_ArgString(std::int32_t request, std::string_view name);
// The argument as an integer held to 0..2147483647 (a number rounded, a
// numeric string read); false, with `value` the default, when it is absent
// or cannot be read.
bool MTH_ArgLong(std::int32_t request, std::string_view name, std::int32_t def, std::int32_t& value);
// The argument as a double; the default when absent or not a number.
double MTH_ArgDouble(std::int32_t request, std::string_view name, double def);

// A client response with one text item (UTF-8 status and text).
std::int32_t MTH_Answer(std::string_view status, std::string_view text);
// A client error response of the kind.
std::int32_t MTH_Failure(std::string_view kind, std::string_view message);

// An empty text when `steps` evaluations of a formula of this length stay
// within the work bound, else the message that refuses them.
std::string MTH_WorkRefusal(std::size_t formula_length, std::int64_t steps);
