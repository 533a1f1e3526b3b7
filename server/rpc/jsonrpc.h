// JSON-RPC 2.0 processing of one HTTP POST body: parsing and validation,
// requests and notifications, the three MCP methods, error replies.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

// A request id as its compact JSON text: a number or a quoted string as it
// came, "null" when it is null or unknown. Written back unchanged.
using MCP_RequestId = std::u16string;

// The id of a message that is one JSON-RPC object with an "id" member, as
// its replies write it; "null" for anything else (no JSON, a batch, no id).
// For a reply the transport gives before the message is processed.
MCP_RequestId INT_RequestIdOf(std::string_view message);

// The reply text (UTF-8) for one message or a batch of them (UTF-8); empty
// for notifications, client responses and messages that are not requests.
// A batch is answered with the array of its messages' replies in order (a
// message without a reply has no entry), or with nothing when none has one.
std::string INT_ProcessCommand(std::string_view message);

// What a message held, which tells the transport how to answer an empty
// reply: a request (or a batch with one), only notifications (client
// responses perhaps among them), only responses of the client to requests
// of the server, or anything else (no JSON-RPC message the server takes).
enum class INT_RpcKind : std::uint8_t { kRequest, kNotification, kResponse, kOther };

// At most this many messages in one batch (a JSON array of messages); a
// longer batch is refused whole with one -32600 error.
inline constexpr std::size_t INT_kMaxBatchMessages = 64;

// A reply as the texts that make it, in order: `head`, the shared text when
// there is one, `tail`. A large cached text (the tools/list array) is thus
// sent by reference, without a copy into one buffer.
struct INT_RpcReply {
  std::string head;
  std::shared_ptr<const std::string> shared;
  std::string tail;
  INT_RpcKind kind = INT_RpcKind::kOther;
  std::size_t Size() const { return head.size() + (shared ? shared->size() : 0) + tail.size(); }
  std::string Joined() const;
};
// What INT_ProcessCommand answers, in parts.
INT_RpcReply INT_ProcessCommandParts(std::string_view message);


// {"id":ID,"jsonrpc":"2.0","result":ROOT} with the root of the result
// document (null when there is none); UTF-8, or with utf8 == 0 the raw
// UTF-16LE bytes. The result document stays the caller's to release.
std::string INT_BuildJsonRpcResponse(const MCP_RequestId& id, std::int32_t result,
                                     std::int32_t utf8);

// {"error":{"code":C,"data":D,"message":M},"id":ID,"jsonrpc":"2.0"}; "data"
// only when not empty.
void INT_BuildJsonRpcError(const MCP_RequestId& id, std::string* reply, std::int32_t code,
                           std::u16string_view message, std::u16string_view data);
