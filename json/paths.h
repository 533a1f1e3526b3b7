// Paths inside the JSON library: the parsed segments of the calling thread's
// cached path, without a copy.
#pragma once

#include <string_view>

#include "json/json.h"

// True for the root forms: empty, blanks only, or "/".
bool JsonIsRootPath(std::u16string_view path);
// Parses through the cache; the segments stay valid until the thread parses
// another path. nullptr when the path does not parse (its error is set).
const JsonPathSegments* JsonParsePathCached(std::u16string_view path);
const JsonPathSegments* JsonCachedSegments();
