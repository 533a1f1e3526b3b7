// featureFlags rules: reading a rule's value and applying rules to the tool
// states and lists.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

// One rule: its key ("FileTools::*", "FileTools::ReadFile", "Run.CodeSync")
// and the JSON simple-value text of its value.
struct McpFeatureRule {
  std::string key;
  std::u16string value;
};

// Applies the rules in order, rebuilds the three lists from the states and
// marks the tools/list cache dirty.
void INT_ApplyFeatureRules(std::span<const McpFeatureRule> rules);

// Sets the state of the records a rule reaches: an exact key the first
// record of that name (case-sensitive), a key ending in "*" every record
// whose name begins with the rest.
void INT_ApplyFeatureRule(std::string_view key, std::int32_t state);

// "TRUE" 1, "FALSE" 0, else the leading number rounded half to even and
// clamped to 0..2 (0 without a number).
std::int32_t INT_ParseFlagValue(std::u16string_view text);
