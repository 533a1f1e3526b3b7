// The start-up registration of every tool: init, the groups in their fixed
// order, the security filter and trimming.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Init, run, security filter, trimming.
void INT_RegisterAllTools();
