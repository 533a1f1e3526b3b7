// Script admission: whether a VRK script may become a job. Refused are code
// in another programming language (with an explanation and an example),
// scripts with syntax errors (answered with the validation report itself),
// and scripts that use a command of the blacklist or, in whitelist mode, a
// command missing from the whitelist. Refusal messages are UTF-8.
//
// A command list is stored as "*" + entries each followed by "*", every
// entry an upper-case command word ending in "." (*RUN.*DEL.*); "*" alone is
// the empty list.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

// 0 when admitted, else the refusal document.
std::int32_t ValidateAndSecureScript(std::string_view script);
// The explanation for code in another language, or "".
std::string INT_DetectForeignLanguage(std::span<const std::string> lines);
// The refusal for the first blacklisted command word (handed back), or "".
std::string INT_CheckBlacklist(std::string_view script, std::string& command_word);
// In whitelist mode, the refusal for the first command word missing from
// the whitelist (handed back), or "".
std::string INT_CheckWhitelist(std::string_view script, std::string& command_word);

// Comma-separated lists in and out ("run, del." is stored as *RUN.*DEL.*
// and read back as RUN.,DEL.).
void MCP_SetCommandBlacklist(std::string_view list);
std::string MCP_GetCommandBlacklist();
// One line: the list and CR LF. 1 when written.
std::int32_t MCP_SaveCommandBlacklist(std::string_view path);
// 1 when the file was read and its list set.
std::int32_t MCP_LoadCommandBlacklist(std::string_view path);
void MCP_SetCommandWhitelist(std::string_view list);
std::string MCP_GetCommandWhitelist();
void MCP_EnableCommandWhitelist(std::int32_t flag);
// Start-up: blacklist "*", whitelist mode off.
void INT_ResetCommandLists();

// 1 when the script looks like VRK code, else 0 with the message.
std::int32_t INT_CheckScriptSimple(std::string_view script, std::string& message);
// "" when the script passes every check, else the first refusal message.
std::string INT_CheckScriptOnly(std::string_view script);
// 1 when the first line of the text names a registered tool (any case); the
// name comes back lower-cased.
std::int32_t INT_FindToolNameInText(std::string_view text, std::string& tool_name);
