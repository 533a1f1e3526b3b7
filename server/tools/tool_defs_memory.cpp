// The definitions of the MemoryTools and ClipboardTools groups.
#include "server/tools/tool_defs_memory.h"

#include "server/tools/tool_directory.h"

namespace {

// Store requires key and value; persistence defaults to 'TEMPORARY', and the description says a
// ttl_seconds of 0 means no expiration.
constexpr McpParamSpec kStoreParams[] = {
    {"key", "string", true, "The unique identifier for the data."},
    {"value", "string", true, "The value to store (string or JSON Plain-Text)."},
    {"persistence", "string", false,
     "Optional. 'PERMANENT' to save to disk, 'TEMPORARY' for in-memory. Defaults to 'TEMPORARY'."},
    {"ttl_seconds", "integer", false,
     "Optional. Time-to-live in seconds for temporary items. Defaults to 0 (no expiration)."},
};

// Recall needs only the key.
constexpr McpParamSpec kRecallParams[] = {
    {"key", "string", true, "The unique key of the data to recall."},
};

// Delete accepts an exact key or a pattern with * and ?, so one call may remove several items.
constexpr McpParamSpec kDeleteParams[] = {
    {"key", "string", true, "The unique key or a wildcard pattern (*, ?) for the data to delete."},
};

// Both ListKeys parameters are optional; the descriptions say a call without them lists every key
// of both persistence kinds.
constexpr McpParamSpec kListKeysParams[] = {
    {"persistence", "string", false,
     "Optional. Filter the list. Can be 'PERMANENT', 'TEMPORARY', or 'ALL'. Defaults to 'ALL'."},
    {"key", "string", false,
     "Optional. A wildcard pattern (*, ?) to filter the keys. If omitted, all keys are listed."},
};

// FromFile reads the path into the named key; the tool description says the content is stored raw,
// without escaping.
constexpr McpParamSpec kFromFileParams[] = {
    {"source_path", "string", true, "The full path of the file to read."},
    {"destination_memory_key", "string", true, "The key to store the content under."},
};

// ToFile takes the key first and the path second, the reverse of FromFile's order.
constexpr McpParamSpec kToFileParams[] = {
    {"source_memory_key", "string", true,
     "The key of the memory item that will be written to the file."},
    {"destination_path", "string", true,
     "The full path of the file to write to. Relative paths are resolved against the 'BaseDir' "
     "permanent memory key."},
};

// FromClipboard needs only the destination key.
constexpr McpParamSpec kFromClipboardParams[] = {
    {"key", "string", true, "The key to store the clipboard content under."},
};

// ToClipboard needs only the source key.
constexpr McpParamSpec kToClipboardParams[] = {
    {"key", "string", true, "The key of the memory item to copy."},
};

// from_line and to_line are declared as strings, and their descriptions tell clients to send
// string values; both are optional and default to the first and the last line.
constexpr McpParamSpec kGetLinesParams[] = {
    {"key", "string", true, "The key of the memory item to retrieve."},
    {"from_line", "string", false,
     "The 1-based starting line number to return, specify as string value, not integer. "
     "Defaults to 1 if omitted."},
    {"to_line", "string", false,
     "The 1-based ending line number to return,  specify as string value, not integer. Defaults "
     "to the last line if omitted."},
};

// destination_key is optional; the description says the escaped value otherwise goes back to the
// source.
constexpr McpParamSpec kEscapeParams[] = {
    {"source_key", "string", true, "The key of the memory item to retrieve and escape."},
    {"destination_key", "string", false,
     "Optional. The key where the escaped value will be stored. If omitted, the value is stored "
     "back into the original 'key'."},
};

// Unescape mirrors Escape: it takes the same two keys and falls back to the source key in the same
// way.
constexpr McpParamSpec kUnescapeParams[] = {
    {"source_key", "string", true, "The key of the memory item to retrieve and unescape."},
    {"destination_key", "string", false,
     "Optional. The key where the unescaped value will be stored. If omitted, the value is "
     "stored back into the original 'key'."},
};

// Eleven MemoryTools in "MemoryTools::Function" form; the ToFile description holds a literal CR LF
// that clients receive as part of the text.
constexpr McpToolSpec kMemoryTools[] = {
    {"MemoryTools::Store", "Store Memory", "Stores a value associated with a key.", kStoreParams},
    {"MemoryTools::Recall", "Recall Memory", "Retrieves a value by its key.", kRecallParams},
    {"MemoryTools::Delete", "Delete Memory Item(s)",
     "Deletes one or more values by a specific key or a wildcard pattern.", kDeleteParams},
    {"MemoryTools::ListKeys", "List Memory Keys",
     "Lists all keys in the memory bank, optionally filtering for 'PERMANENT' or 'TEMPORARY' "
     "items and by a wildcard pattern.",
     kListKeysParams},
    {"MemoryTools::FromFile", "Load Content From File into Memory Key",
     "Reads a file's entire content and stores it in a temporary memory cell. Does not do "
     "escaping, reads raw - as is.",
     kFromFileParams},
    {"MemoryTools::ToFile", "Write Memory Key Content to File",
     "Retrieves content from a memory cell and writes it to a file, overwriting the file if it "
     "exists.\r\n Does not do unescaping, writes raw as is. If esaping is needed, use "
     "Datatools::JSON_Escape. For Unescaping use Datatools::JSON_Unescape.",
     kToFileParams},
    {"MemoryTools::FromClipboard", "Copy Clipboard to Memory",
     "Copies the current text content of the system clipboard into a temporary memory key.",
     kFromClipboardParams},
    {"MemoryTools::ToClipboard", "Copy Memory to Clipboard",
     "Copies the content of a memory key to the system clipboard.", kToClipboardParams},
    {"MemoryTools::GetLines", "Retrieve Memory Content as Line Array",
     "Retrieves a stored text value and returns it as a structured array of lines, split by "
     "CRLF. Use(\\r\\n) line endings (e.g., Line 1\\r\\nLine 2\\r\\nLine 3\\r\\nLine 4), Supports "
     "optional line range selection.",
     kGetLinesParams},
    {"MemoryTools::JSON_Escape", "Escape Memory Content for JSON",
     "Retrieves a value from a memory key, escapes it for safe inclusion in a JSON string",
     kEscapeParams},
    {"MemoryTools::JSON_Unescape", "Unescape Memory Content from JSON",
     "Retrieves a value from a memory key, unescapes them, and stores the unescaped value back "
     "into the same key or a specified destination key.",
     kUnescapeParams},
};

// Write takes the text itself, not a memory key.
constexpr McpParamSpec kClipboardWriteParams[] = {
    {"text", "string", true, "The text content to write to the clipboard."},
};

// ClipboardTools::Read has an empty parameter list ({}), so it takes no arguments.
constexpr McpToolSpec kClipboardTools[] = {
    {"ClipboardTools::Read", "Read Clipboard",
     "Reads the current text content from the system clipboard.", {}},
    {"ClipboardTools::Write", "Write Clipboard",
     "Writes text content to the system clipboard, overwriting existing content.",
     kClipboardWriteParams},
};

}  // namespace

void INT_RegisterTools_MemoryTools(std::int32_t& tool_count) {
  // Each registrar defines its array in order, one INT_DefineTool call per entry, on the count the
  // caller passes by reference.
  for (const McpToolSpec& def : kMemoryTools) INT_DefineTool(def, tool_count);
}

void INT_RegisterTools_ClipboardTools(std::int32_t& tool_count) {
  // Two definitions, Read first and then Write.
  for (const McpToolSpec& def : kClipboardTools) INT_DefineTool(def, tool_count);
}
