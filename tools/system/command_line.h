// Windows command lines as argument lists: the splitting rules that programs
// started from a Windows command line apply to it, so a client's
// "prog "a b" c" reaches the program as three arguments without a shell.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// The arguments of a command line (UTF-8 bytes, split on blanks and tabs):
// - the program name runs to the next blank, or, when it begins with a
//   quote, to the next quote (backslashes taken as they stand);
// - in the arguments, 2n backslashes before a quote give n backslashes and
//   the quote opens or closes a quoted part; 2n+1 give n and a literal
//   quote; backslashes before anything else stand as they are; inside a
//   quoted part two quotes give one literal quote.
// An empty or blank line gives no arguments.
std::vector<std::string> SYS_SplitCommandLine(std::string_view line);
