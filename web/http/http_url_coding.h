// Percent-coding of URL components.
#pragma once

#include <string>
#include <string_view>

// The text's UTF-8 bytes; every byte but A-Z a-z 0-9 - . _ ~ as "%" and two
// upper-case hex digits.
std::string HTP_UrlEncode(std::u16string_view text);

// "%" and two hex digits become their byte ("+" stays); any other "%" stays
// as it is.
std::string HTP_UrlDecodeBytes(std::string_view text);
// HTP_UrlDecodeBytes, the bytes read as UTF-8.
std::u16string HTP_UrlDecode(std::string_view text);
