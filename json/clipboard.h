// The clipboard as UTF-16 text.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// The clipboard's text; empty when it holds none.
std::u16string INT_GetClipboardText();

// Puts the text on the clipboard, trying up to 5 times 50 ms apart while it
// is held elsewhere; when every try failed, records the failure as the
// thread's last HTTP error ("HTP_SetClipboard"). An empty text leaves the
// clipboard as it is.
void HTP_SetClipboard(std::u16string_view text);

// HTP_SetClipboard of a UTF-8 text: 1 when the clipboard holds it (or the
// text was empty), 0 when it could not be set.
std::int32_t INT_SetClipboardUtf8(std::string_view utf8);
