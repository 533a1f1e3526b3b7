// Announcing the server's tool list to another host: the tools/list cache in
// a JSON-RPC request "setToolsProvider", sent by HTTP POST. Nothing in the
// server calls it on its own.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

// The HTTP client's request call as the push uses it: POST the body with the
// header lines ("Name: value") to the URL; the status when it lies from 200
// to 299, else 0 with the reason in *error.
using MCP_HttpPostFn = std::int32_t (*)(std::string_view url, std::string_view body,
                                         std::span<const std::string> headers, std::string* error);

// Installs the HTTP client (the program's entry does, where it has one).
void MCP_SetHttpPost(MCP_HttpPostFn post);
// The installed HTTP client, null when there is none.
MCP_HttpPostFn MCP_GetHttpPost();

// Result codes of ProactiveRegister.
enum : std::int32_t {
  MCP_kRegisterOk = 0,            // the host answered 200
  MCP_kRegisterNoUrl = 1,         // nothing sent
  MCP_kRegisterNetworkError = 2,  // no connection, or a status outside 200..299
  MCP_kRegisterRejected = 3,      // the host answered 201..299
  MCP_kRegisterNoToolList = 5,    // the tool list or the request could not be made
};

std::int32_t ProactiveRegister(std::u16string_view url);
