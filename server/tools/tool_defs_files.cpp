// The definitions of the assistant tool and of the FileTools group.
#include "server/tools/tool_defs_files.h"

#include "foundation/log.h"
#include "server/tools/tool_directory.h"

namespace {

// Each entry gives the parameter's name, its JSON type, whether it is required, and the
// description clients read; both assistant parameters are optional, so a call may leave out both.
constexpr McpParamSpec kAssistantParams[] = {
    {"action", "string", false,
     "The specific informational action to perform. Omit this parameter entirely to see the main "
     "menu. Examples: \"list_user_defined_tool_scripts\", \"get_command_info\"."},
    {"tool_name", "string", false,
     "The name of a specific tool to get detailed help for. This is only used when the 'action' "
     "parameter is set to \"get_tool_info\"."},
};

// The assistant tool holds its name, a human-readable title, its description and then its
// parameter list; its name has no "::", unlike every FileTools name.
constexpr McpToolSpec kAssistant = {
    "vrk_server_assistant", "VRK Server Assistant",
    "Your main entry point for learning about server capabilities and executing tasks. Use the "
    "'action' parameter to navigate the help system and discover what the server can do.",
    kAssistantParams};

// GetInfo takes one required path; its description says relative paths need the 'BaseDir'
// permanent memory key.
constexpr McpParamSpec kGetInfoParams[] = {
    {"path", "string", true,
     "The full path of the file or directory. Relative paths are resolved against the 'BaseDir' "
     "permanent memory key, which must be set first."},
};

// start_line is required and line_count is optional; the description says 0 counts as 1 and
// negative numbers count from the end.
constexpr McpParamSpec kGetLinesParams[] = {
    {"path", "string", true,
     "The full path of the file to read from. Relative paths are resolved against the 'BaseDir' "
     "permanent memory key."},
    {"start_line", "integer", true,
     "The 1-based starting line number to retrieve. 0 counts as 1. Negative numbers count from "
     "end of file."},
    {"line_count", "integer", false, "Optional. The number of lines to retrieve. Defaults to 1."},
};

// Only path and text_to_find are required; the description says an occurrence of 0 finds all
// matches.
constexpr McpParamSpec kFindTextParams[] = {
    {"path", "string", true,
     "The path of the file to search in. Relative paths are resolved against the 'BaseDir' "
     "permanent memory key."},
    {"text_to_find", "string", true, "The text to search for."},
    {"occurrence", "integer", false,
     "Optional. The specific occurrence to find (e.g., 3 for the third). 0 finds all. Defaults "
     "to 1."},
    {"case_sensitive", "boolean", false,
     "Optional. If true, the search is case-sensitive. Defaults to false."},
    {"start_line", "integer", false,
     "Optional. The 1-based line number to begin the search from. Defaults to 1."},
};

// The filter is optional, and its description gives '*.*' as the default.
constexpr McpParamSpec kListingParams[] = {
    {"path", "string", true,
     "The full path of the directory to list. Relative paths are resolved against the 'BaseDir' "
     "permanent memory key."},
    {"filter", "string", false, "Optional. A wildcard filter like '*.txt'. Defaults to '*.*'."},
};

// ReadFile needs only the path.
constexpr McpParamSpec kReadFileParams[] = {
    {"path", "string", true,
     "The full path of the file to read. Relative paths are resolved against the 'BaseDir' "
     "permanent memory key."},
};

// content is required even for binary data, which the description says must then be Base64 text
// with 'encoding' set to 'base64'.
constexpr McpParamSpec kWriteFileParams[] = {
    {"path", "string", true,
     "The full path of the file to write to. Relative paths are resolved against the 'BaseDir' "
     "permanent memory key."},
    {"content", "string", true,
     "The content to write. For binary data, this must be a Base64-encoded string and the "
     "'encoding' must be set to 'base64'."},
    {"encoding", "string", false,
     "Optional. The encoding of the content. Can be 'utf-8' (default for text), 'utf-16le' (for "
     "Unicode), or 'base64' (for binary data). If omitted, defaults to 'utf-8' and normalizes "
     "newlines."},
};

// These parameters write the encodings in upper case ('UTF-8', 'BASE64') while WriteFile's use
// lower case; clients receive each form as written.
constexpr McpParamSpec kAppendParams[] = {
    {"path", "string", true, "The path to the file to append to."},
    {"content", "string", true, "The content to append to the file."},
    {"encoding", "string", false,
     "Optional. The encoding for the file ('UTF-8', 'UTF-16LE', 'BASE64'). Default is 'UTF-8'. "
     "For BASE64, 'content' is treated as Base64-encoded bytes."},
    {"append_crlf", "boolean", false,
     "Optional. If true, appends a CRLF ($CRLF) after the content. Default is false."},
};

// The description limits Delete to a file or an empty directory.
constexpr McpParamSpec kDeleteParams[] = {
    {"path", "string", true,
     "The full path of the file or empty directory to delete. Relative paths are resolved "
     "against the 'BaseDir' permanent memory key."},
};

// The unnamed namespace gives this kMoveParams internal linkage, which keeps it apart from the
// FunctionalMemoryTools array of the same name.
constexpr McpParamSpec kMoveParams[] = {
    {"source_path", "string", true,
     "The original path of the file or directory. Relative paths are resolved against the "
     "'BaseDir' permanent memory key."},
    {"destination_path", "string", true,
     "The new path or name for the file or directory. Relative paths are resolved against the "
     "'BaseDir' permanent memory key."},
};

// One required path; the tool description says nested directories are created in a single call.
constexpr McpParamSpec kCreateDirParams[] = {
    {"path", "string", true,
     "The full path of the directory to create. Relative paths are resolved against the "
     "'BaseDir' permanent memory key."},
};

// The ten FileTools, each named "FileTools::Function", which is the form the router splits at "::"
// to pick the group and the handler.
constexpr McpToolSpec kFileTools[] = {
    {"FileTools::GetInfo", "Get File/Directory Info",
     "Retrieves metadata about a file or folder, such as size, type, and modification date.",
     kGetInfoParams},
    {"FileTools::GetLines", "Get Lines From File",
     "Retrieves a specific range of lines from a text file.", kGetLinesParams},
    {"FileTools::FindText", "Find Text in File",
     "Searches for the Nth occurrence of a text snippet within a file and returns the line "
     "content and number.",
     kFindTextParams},
    {"FileTools::GetDirectoryListing", "List Directory Contents",
     "Returns a list of all files and folders in a specified directory path.", kListingParams},
    {"FileTools::ReadFile", "Read File Content",
     "Reads the entire content of a text file into a single string.", kReadFileParams},
    {"FileTools::WriteFile", "Write to File",
     "Writes content to a file, completely overwriting it if it already exists. Supports text, "
     "Unicode (UTF-16LE), and Base64-encoded binary content.",
     kWriteFileParams},
    {"FileTools::AppendToFile", "Append To File",
     "Appends text or binary data to a file. Optionally appends a CRLF delimiter.", kAppendParams},
    {"FileTools::Delete", "Delete File or Directory",
     "Deletes a specified file or an empty directory.", kDeleteParams},
    {"FileTools::Move", "Move/Rename File or Directory", "Moves or renames a file or directory.",
     kMoveParams},
    {"FileTools::CreateDirectory", "Create Directory",
     "Creates a new directory. It can create a full nested directory structure (e.g., "
     "C:\\A\\B\\C) in a single command.",
     kCreateDirParams},
};

}  // namespace

// The count is passed by reference on to INT_DefineTool and is shared with the registrars called
// around this one.
void INT_RegisterTools_Assistant(std::int32_t& tool_count) {
  // When the count has already reached the directory's upper bound, no slot is left, so the
  // assistant is skipped with a level-1 log.
  if (tool_count >= MCP_ToolDirectoryUBound()) {
    MCP_Log(1, "Tool Directory pool exhausted. Cannot register 'vrk_server_assistant'.");
    return;
  }
  INT_DefineTool(kAssistant, tool_count);
}

void INT_RegisterTools_FileTools(std::int32_t& tool_count) {
  // The tools are defined in array order, one INT_DefineTool call each, on the same running count.
  for (const McpToolSpec& def : kFileTools) INT_DefineTool(def, tool_count);
}
