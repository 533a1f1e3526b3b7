// What the service, registry and process handlers share: their arguments,
// the texts they hand to the ANSI-only interfaces, their number forms and
// their answers. Texts are UTF-8 inside the handlers.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// An argument under "params.arguments." read as a string, blanks trimmed and
// one pair of enclosing double quotes removed: false when it is absent (or
// empty when required), with `out` empty.
bool SYS_ArgString(std::int32_t request, std::string_view name, bool required, std::string& out);
// The same for an optional argument: the default when absent.
std::string SYS_ArgOr(std::int32_t request, std::string_view name, std::string_view def);
// The argument's text unchanged (numbers and booleans as their JSON text), or
// the default when absent.
std::string SYS_ArgRaw(std::int32_t request, std::string_view name, std::string_view def);
// The first of the names whose argument is present and not empty, or "".
std::string SYS_FirstArg(std::int32_t request, std::initializer_list<std::string_view> names);
// An argument read as a whole number (a number, numeric text or a boolean),
// held to 0..2147483647: false when absent or unreadable.
bool SYS_ArgPid(std::int32_t request, std::string_view name, std::int32_t& out);

// A text after its trip through the ANSI code page, as the system's ANSI
// interfaces see it (a character outside the code page becomes "?").
std::string SYS_ThroughAnsi(std::string_view utf8);
// A UTF-8 text as ANSI bytes, the form list entries are kept in.
std::string SYS_ToAnsi(std::string_view utf8);

std::string SYS_Trim(std::string_view text);  // blanks at both ends
std::string SYS_Upper(std::string_view text);  // ASCII letters
std::string SYS_Lower(std::string_view text);
// Upper-case hexadecimal without prefix or leading zeros ("0" for 0).
std::string SYS_Hex(std::uint32_t value);
// A blank before a number that is not negative, "-" before a negative one.
std::string SYS_Padded(std::int64_t value);

// A log line of UTF-8 text.
void SYS_Log(std::int32_t level, std::string_view utf8);

// Answers built from UTF-8 texts.
std::int32_t SYS_Error(std::string_view code, std::string_view message);
std::int32_t SYS_Response(std::string_view status, std::string_view text);
// The content-wrapped text answer; INTERNAL_ERROR "Failed to create response
// object." when the text object cannot be made. With a handler's name, each
// step (building, wrapping, the handles) is logged at level 3 under it.
std::int32_t SYS_WrappedText(std::string_view text, std::string_view logged_as = {});
// The heading and CR LF, then each entry and CR LF.
std::string SYS_TextList(const std::vector<std::string>& ansi_entries, std::string_view heading);
