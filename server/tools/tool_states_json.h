// The featureFlags of the configuration document, and the tool name of a
// request.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Reads the rules of "featureFlags" of the configuration document (in key
// order, one level of nested objects) and applies them; a document without
// "featureFlags" leaves states and lists alone.
void INT_ApplyFeatureFlags(std::int32_t config_doc);

// The request's "params.name", trimmed and lower-cased (UTF-8).
std::string INT_GetToolNameParam(std::int32_t request_doc);
// The function part of that name, by which a category dispatcher picks its
// handler: the text between its first "::" and the next one (or the end);
// "" without "::".
std::string INT_GetToolFunctionPart(std::int32_t request_doc);
