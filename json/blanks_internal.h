// Blanks (U+0020 only) around texts, as the JSON library trims them: the
// rule every part of the server trims by.
#pragma once

#include <string_view>

#include "foundation/text_ascii.h"

inline std::u16string_view JsonTrimBlanks(std::u16string_view s) { return TextTrimBlanks(s); }
inline std::string_view JsonTrimBlanks(std::string_view s) { return TextTrimBlanks(s); }

// Empty or blanks only.
inline bool JsonIsBlank(std::u16string_view s) { return TextTrimBlanks(s).empty(); }
