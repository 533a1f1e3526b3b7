// The queued log lines that name a routine, for tests of the debug lines a
// handler writes. Handles differ from run to run: only their "&H" is kept.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "foundation/log.h"
#include "json/encoding.h"

// Takes every queued line; gives those holding `marker`, each from the marker
// on and cut after its first "&H".
inline std::vector<std::string> TakeLoggedLines(std::string_view marker) {
  std::vector<std::string> out;
  for (const std::u16string& line : MCP_TakeLogLines()) {
    std::string text = INT_WstrToUtf8(line);
    const std::size_t at = text.find(marker);
    if (at == std::string::npos) continue;
    text.erase(0, at);
    const std::size_t handle = text.find("&H");
    if (handle != std::string::npos) text.erase(handle + 2);
    out.push_back(std::move(text));
  }
  return out;
}
