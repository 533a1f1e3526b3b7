// Building header arrays: from a header pair list (the "headers" text the
// web tools take: "Name=value*Name=value", split at each "*" and at each
// pair's first "="), as the JSON headers of the language-model clients, and
// by merging two arrays; plus the multipart form field array the same
// parser fills, and the method-name normaliser.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "web/http/http_request.h"

constexpr std::size_t HTP_kFormNameBytes = 256;
constexpr std::size_t HTP_kFormValueBytes = 1024;

// One form field: a name of at most 256 and a value of at most 1024 bytes.
struct HTP_FormField {
  std::string name;
  std::string value;
};

// Bounds as in HTP_HeaderArray; readers skip records whose trimmed name is
// empty.
struct HTP_FormFieldArray {
  std::int32_t lower = 1;
  std::vector<HTP_FormField> records;
  std::int32_t Upper() const { return lower + static_cast<std::int32_t>(records.size()) - 1; }
  const HTP_FormField& At(std::int32_t index) const { return records[static_cast<std::size_t>(index - lower)]; }
};

// Fills the arrays that are given: 1-based, one record per pair; an empty
// or blank list gives the blank record at index 0. A pair without "=" or
// with an empty key fails (87) after the pairs before it were filled.
std::int32_t INT_ParseKeyValuePairs(std::string_view pairs, HTP_HeaderArray* headers, HTP_FormFieldArray* form_fields);

// headers := Content-Type (the trimmed content type, or "application/json")
// and, for a key that is not blank, Authorization "Bearer " + the key.
void HTP_BuildJsonHeaders(HTP_HeaderArray& headers, std::string_view api_key, std::string_view content_type);

// merged := extra's records, then base's whose names (trimmed, any case)
// are not already there.
void INT_MergeHeaderArrays(const HTP_HeaderArray& base, const HTP_HeaderArray* extra, HTP_HeaderArray& merged);

// "GET" or "1", "POST" or "2", "PUT" or "3", "DELETE" or "4", "HEAD" or "5",
// "PATCH" or "6", "OPTIONS" or "7" (trimmed, any case) to the method name;
// anything else gives "" and error 87.
std::string HTP_Get_Request_Type(std::string_view method);
