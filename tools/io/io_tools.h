// The tool groups of this library as the server reaches them: category
// dispatchers (request document -> tool result document), registrars, and
// the small memory routines other groups use.
#pragma once

#include <cstdint>
#include <string_view>

// MemoryTools, ClipboardTools.
std::int32_t FM_Memory_Dispatcher(std::int32_t request);
std::int32_t FM_Memory_Store(std::int32_t request);
std::int32_t FM_Clipboard_Dispatcher(std::int32_t request);

// Transfers between a memory key and the clipboard or a file: 1 or 0 (0
// also for a missing key or an empty value).
std::int32_t MCP_MemoryToClipboard(std::u16string_view key);
std::int32_t MCP_MemoryFromClipboard(std::u16string_view key);
std::int32_t MCP_MemoryToFile(std::u16string_view key, std::u16string_view path);

// The clipboard as the tools see it: its text ("" when it holds none), and
// putting a text on it (an empty text leaves it alone).
std::u16string UTL_GetClipboardText();
void UTL_SetClipboardText(std::u16string_view text);

// Whether a request body calls a memory, functional-memory or data tool,
// whose arguments and answers hold stored values (the request trace then
// shows lengths only).
bool IO_TraceHidesBody(std::string_view body);
