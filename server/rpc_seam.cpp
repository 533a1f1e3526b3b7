// Stands in for JSON-RPC processing until the request processor is built: a
// message gets a fixed JSON-RPC error.
#include "server/rpc_seam.h"

std::string INT_ProcessCommand(std::string_view) {
  return R"({"jsonrpc":"2.0","id":null,"error":{"code":-32601,"message":"Method not found"}})";
}
