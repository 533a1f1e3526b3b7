// The definitions of the FunctionalMemoryTools group.
#include "server/tools/tool_defs_funcmem.h"

#include "server/tools/tool_directory.h"

namespace {

// function_key names the tool to run in the router's "Category::Function" form; parameters is an
// object that carries that tool's arguments and may be left out.
constexpr McpParamSpec kExecuteParams[] = {
    {"function_key", "string", true,
     "The function to execute, in 'Category::Function' format (e.g., "
     "'FileTools::GetDirectoryListing')."},
    {"parameters", "object", false,
     "Optional. A JSON object containing the arguments for the function."},
};

// Only the one-time token is required; the description says allow_always enables the function
// permanently, so later calls skip confirmation.
constexpr McpParamSpec kConfirmParams[] = {
    {"confirmation_token", "string", true,
     "The one-time token returned by a command that requires confirmation."},
    {"allow_always", "boolean", false,
     "Optional. If true, this function will be permanently enabled and will not require "
     "confirmation for future calls."},
};

// Read takes one FM key; the description says the read happens once and deletes the key.
constexpr McpParamSpec kReadParams[] = {
    {"function_key", "string", true,
     "The key of the result to retrieve (e.g., 'FileTools::GetDirectoryListing')."},
};

// The unnamed namespace gives this kMoveParams internal linkage, so it does not clash with the
// FileTools array of the same name.
constexpr McpParamSpec kMoveParams[] = {
    {"source_function_key", "string", true, "The FM key to read the result from."},
    {"destination_memory_key", "string", true, "The standard memory key to write the result to."},
};

// line_numbers is declared as a JSON array of 1-based line numbers.
constexpr McpParamSpec kReadLinesParams[] = {
    {"function_key", "string", true, "The FM key to read from."},
    {"line_numbers", "array", true, "A JSON array of 1-based line numbers to retrieve."},
};

// Five tools; the descriptions say Read and MoveToMemory consume the FM cell, while ReadLines
// leaves it in place.
constexpr McpToolSpec kFunctionalMemoryTools[] = {
    {"FunctionalMemoryTools::Execute", "Execute Functional Memory",
     "Executes a server-side function. The function's output is stored in a temporary memory "
     "cell and also returned directly.",
     kExecuteParams},
    {"FunctionalMemoryTools::ConfirmExecute", "Confirm Functional Memory Execution",
     "Confirms and executes a sensitive operation that requires user approval.", kConfirmParams},
    {"FunctionalMemoryTools::Read", "Read Functional Memory",
     "Retrieves the result of a Functional Memory execution from temporary memory. This is a "
     "read-once operation: the key is deleted after reading.",
     kReadParams},
    {"FunctionalMemoryTools::MoveToMemory", "Move FM Result to Memory",
     "Atomically reads a result from a Functional Memory cell (deleting it) and stores it in a "
     "standard, persistent memory cell.",
     kMoveParams},
    {"FunctionalMemoryTools::ReadLines", "Read Lines from FM Result",
     "Reads specific lines from a text-based result in an FM cell without deleting the result. "
     "For peeking at large text.",
     kReadLinesParams},
};

}  // namespace

void INT_RegisterTools_FunctionalMemoryTools(std::int32_t& tool_count) {
  // The tools are defined in array order, one INT_DefineTool call per entry, on the count the
  // caller passes by reference.
  for (const McpToolSpec& def : kFunctionalMemoryTools) INT_DefineTool(def, tool_count);
}
