// Response bodies to text: the media type and charset of a Content-Type,
// the charset's code page (utf-8 65001, iso-8859-1 28591, windows-1252
// 1252, us-ascii and ascii 20127, iso-8859-15 28605, anything else 65001),
// and the conversion, in which bytes a code page lacks become U+FFFD and
// never fail the decoding.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/winhttp.h"

// mediaType: the part before the first ";", trimmed and lower-cased;
// charset: the first "charset" parameter's value, lower-cased, one pair of
// enclosing double quotes removed; empty when there is none.
void INT_ParseContentType(std::string_view value, std::string& media_type, std::string& charset);

// The body decoded by the Content-Type's charset (UTF-8 when it names none
// or one not in the table). An empty body gives an empty text and leaves the
// thread's error state alone; a decoded one sets the last error code to 0
// (the message stays).
std::u16string HTP_DecodeBody(std::string_view raw, std::string_view content_type);

// HTP_DecodeBody's text cut to its first `units` units, decoding no more of
// the body than that takes, and in `whole_units` the length the whole text
// would have: for a reader of a large body's beginning.
std::u16string HTP_DecodeBodyHead(std::string_view raw, std::string_view content_type, std::size_t units,
                                  std::size_t& whole_units);

std::uint32_t INT_CharsetToCodePage(std::string_view charset);

// UTF-8 to UTF-16; error_code 0 (invalid sequences become U+FFFD).
std::u16string HTP_ConvertUtf8ToWString(std::string_view bytes, std::int32_t& error_code);

// Decodes a body by the Content-Type of an open request; failures come back
// inside the text, in double quotes.
std::u16string HTP_HandleContentTypeConversion(HINTERNET request, std::string_view raw);

// The charset after "charset=" (any case), quotes removed, up to ";".
std::string INT_CharsetFromContentType(std::u16string_view content_type);

// True when the request's Content-Type names UTF-8 (or UTF8), any case.
bool INT_IsUtf8Response(HINTERNET request);

// Replaces German letters and a set of emoji that were read as UTF-8 bytes
// through the ANSI code page by the characters they stand for.
void INT_RepairMojibake(std::u16string& text);
