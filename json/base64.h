// Base64 of byte texts, standard alphabet (A-Z a-z 0-9 + /) with "="
// padding; the URL-safe "-" and "_" are not accepted.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Encodes `bytes` into `encoded`; with line_length > 0 a CR LF follows every
// line_length / 4 groups of four characters (at least one) when more input
// follows. The number of characters written, CR LF included; 0 for no bytes.
std::int32_t HTP_Encode_Base64(std::string_view bytes, std::int32_t line_length, std::string& encoded);
void HTP_Encode_Base64InPlace(std::string& text, std::int32_t line_length);

// Decodes a Base64 text; a leading "data:...base64," is dropped and
// characters of code 1 to 32 (blanks, line breaks) are skipped. Decoding
// ends at the padding or at a NUL. Invalid input (a character outside the
// alphabet, a group cut short, misplaced padding, text after the end) gives
// empty bytes and records error 13 as the thread's last HTTP error, never a
// silently shorter result.
std::string HTP_Decode_Base64(std::string_view text);
void HTP_Decode_Base64InPlace(std::string& text);
