// The clipboard without a desktop: a process-wide buffer of Unicode text or
// of one device-independent bitmap (the bytes of a CF_DIB block).
// Every thread of the process shares it; nothing outside the process sees it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Empties the clipboard and puts the text on it: 0, or a Windows error code
// (only from the test seam below; the buffer itself never refuses).
std::uint32_t PLT_ClipboardSetText(std::u16string_view text);
// True with the text when the clipboard holds text.
bool PLT_ClipboardGetText(std::u16string& text);
// Empties the clipboard and puts the bitmap block on it (as SetText fails).
std::uint32_t PLT_ClipboardSetDib(std::string_view dib);
// True with the block when the clipboard holds a bitmap.
bool PLT_ClipboardGetDib(std::string& dib);
// Empties the clipboard.
void PLT_ClipboardEmpty();

// Test seam: the calling thread's next n attempts to set the clipboard fail
// with `code`, as when another program holds it open; 0 turns it off.
void PLT_ClipboardFailNext(unsigned n, std::uint32_t code);
