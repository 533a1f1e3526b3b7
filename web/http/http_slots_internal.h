// What the request slots keep beyond their public operations, for their
// tests: the answer a slot's last execution got.
#pragma once

#include <cstdint>
#include <string>

// The last execution's answer as UTF-8; empty for a number out of range.
std::string INT_SlotResponseText(std::int32_t slot);
