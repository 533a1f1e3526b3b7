// Tool result documents: the JSON documents that every tool handler answers
// with. The root object of the document becomes the "result" of the JSON-RPC
// response. Every builder gives a new document handle that its caller owns,
// or 0 when no document can be made; none of them fails in any other way.
//
//   client response        {"content":[ITEM],"status":S}
//   client error response  {"content":[ITEM],"error":{"message":M,"type":K},"status":"ERROR"}
//   tool error object      {"error_code":C,"error_message":M}
//   text details object    {"text":T}
//   content-wrapped text   {"content":[ITEM]}
// where ITEM is {"text":T,"type":"text"}.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

// The most items (lines, list entries, array elements) that one tool answer
// is built of: a call that would make more is refused before it makes them,
// so no call fills the node store or the heap with millions of small pieces.
inline constexpr std::size_t MCP_kMaxResultItems = 1000000;
// The text of a call refused for that bound: "The <what> holds N <items>; at
// most 1000000 are <done>."
std::u16string MCP_TooManyItemsText(std::u16string_view what, std::size_t count, std::u16string_view items,
                                    std::u16string_view done);

// {"content":[],"status":S}; an empty status is "COMPLETED".
std::int32_t UTL_NewResultDoc(std::u16string_view status);
// {"content":[{"text":T,"type":"text"}],"status":S}.
std::int32_t UTL_BuildClientResponse(std::u16string_view status, std::u16string_view text);
// The same with T the compact JSON text of the payload document, written
// straight into the item (a large answer is not serialized, copied and
// stored again); the payload stays the caller's. 0 when the payload is no
// document.
std::int32_t UTL_BuildClientResponseJson(std::u16string_view status, std::int32_t payload);
// A typed failure: status "ERROR", the message in the content item and in
// "error"."message", the kind (MISSING_PARAMETER ...) in "error"."type".
std::int32_t MCP_BuildErrorResult(std::u16string_view kind, std::u16string_view message);
// {"error_code":C,"error_message":M}, the category dispatchers' answer.
std::int32_t INT_BuildErrorJson(std::u16string_view code, std::u16string_view message);
// {"text":T}.
std::int32_t UTL_BuildTextResultJson(std::u16string_view text);
// {"content":[ITEM]} from the "text" of a text details object, which the
// caller still releases.
std::int32_t MCP_WrapToolResultAsContentText(std::int32_t details);
// The header (with CR LF when not empty), then every non-empty item (ANSI
// code page bytes) with CR LF; "No items found." when there are no items.
std::u16string MCP_BuildTextList(std::span<const std::string> items, std::u16string_view header);
// {"content":[ITEM]} with the text.
std::int32_t MCP_BuildTextResult(std::u16string_view text);
std::int32_t MCP_BuildTextResultUtf8(std::string_view utf8);
// {"content":[ITEM]} whose text is the JSON array of the items.
std::int32_t UTL_StringArrayToJson(std::span<const std::u16string> items);
std::int32_t UTL_Utf8StringArrayToJson(std::span<const std::string> items);

// A tools/call result made whole for MCP clients, which read only "content"
// and "isError": a result without content items gains one (the
// "error_message" of a tool error object, else the object's compact JSON
// text), and a failure (a tool error object, status "ERROR", "FAILED" or a
// script's validation "ERRORS") gains "isError": true. Content already
// there is not touched. Gives the same handle.
std::int32_t INT_CompleteToolResult(std::int32_t result);
