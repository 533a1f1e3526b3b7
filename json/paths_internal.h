// Paths inside the JSON library: the parsed segments of the calling thread's
// cached path, without a copy.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "json/json.h"

// Parsed path segments: kind 0 key, 1 index (-1 for a key segment).
struct JsonPathSegments {
  std::vector<std::int32_t> kinds;
  std::vector<std::u16string> keys;
  std::vector<std::int32_t> indices;
  std::int32_t count = 0;
};
std::int32_t INT_ParseUniversalPath_Parallel(std::u16string_view path, JsonPathSegments& out);
void INT_UpdatePathCache(std::u16string_view path);
std::int32_t W_JSON_GetCachedSegments(JsonPathSegments& out);
// Forgets the calling thread's cached path.
void JsonResetPathCache();

// True for the root forms: empty, blanks only, or "/".
bool JsonIsRootPath(std::u16string_view path);
// Parses through the cache; the segments stay valid until the thread parses
// another path. nullptr when the path does not parse (its error is set).
const JsonPathSegments* JsonParsePathCached(std::u16string_view path);
const JsonPathSegments* JsonCachedSegments();
