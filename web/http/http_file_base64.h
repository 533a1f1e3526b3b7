// Base64 (standard alphabet, padded only at the end, no line breaks) of
// whole files, into a text or into another file, read in pieces of at most
// 1 MiB. Paths are the program's (Windows-form, ANSI) paths.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// The Base64 of the file, empty on failure or for an empty file; at most
// 256 MiB of input (past it error 8).
std::string HTP_FileToBase64(std::string_view path);

// The same of a file read whole (at most 50,000,000 bytes), without one CR
// LF at its end.
std::string HTP_FileToBase64Encode(std::string_view path);

// Writes the input's Base64 as the output file (created, or replaced only
// once complete); an empty input leaves the output untouched. 1 or 0.
std::int32_t HTP_FileToBase64File(std::string_view input_path, std::string_view output_path);
