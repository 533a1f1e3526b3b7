// The table through which the server core reaches the tool groups and the
// steps that other subsystems own. The program's entry fills it before the
// main routine runs; every slot may be empty, and an empty slot answers as
// empty (nothing registered, nothing loaded, no memory entry), so the core
// builds and runs without any group.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// A category dispatcher: (request document) -> tool result document, 0 on failure.
using MCP_Dispatcher = std::int32_t (*)(std::int32_t request_doc);

// A group's registrar: adds the tool records the group defines itself, in
// its order, raising the tool count by one per record.
using MCP_Registrar = void (*)(std::int32_t& tool_count);

struct MCP_ToolGroup {
  const char* category;       // as clients write it before "::", e.g. "FileTools"
  MCP_Dispatcher dispatcher;  // may be null
  MCP_Registrar registrar = nullptr;
};

struct MCP_GroupTable {
  const MCP_ToolGroup* groups = nullptr;
  std::size_t group_count = 0;

  // Pre-initialisation and finalisation of the tables other subsystems own
  // (jobs, command queue, recipes, knowledge base, memory tree).
  void (*prepare_tables)() = nullptr;
  void (*release_tables)() = nullptr;

  // Start-up steps, in the order the server runs them.
  void (*set_coord_parse_mode)(std::int32_t mode) = nullptr;  // SCR_SetCoordParseMode
  void (*load_knowledge_base)() = nullptr;                     // INT_LoadKnowledgeBase
  void (*load_user_recipes)() = nullptr;                       // LoadUserRecipes
  // Script time-outs, job retention and the command blacklist "*".
  void (*apply_script_defaults)() = nullptr;
  // Removes the temporary files that writes cut short by the end of the
  // process left (memory folder, registry store, service table); runs once
  // the folders are known, before anything reads them.
  void (*remove_interrupted_writes)() = nullptr;

  // The notification "notifications/initialized" (INT_HandleInitializedNotification).
  void (*initialized_notification)(std::int32_t request_doc) = nullptr;

  // The timer's upkeep.
  void (*auto_clean_jobs)() = nullptr;     // MCP_AutoCleanJobs
  void (*memory_maintenance)() = nullptr;  // MemoryMaintenance

  // Memory store: recall gives "" for a missing entry; store keeps the entry
  // permanently.
  std::u16string (*memory_recall)(std::u16string_view key) = nullptr;
  void (*memory_store)(std::u16string_view key, std::u16string_view value) = nullptr;
  // Whether a request body (UTF-8 JSON) calls a tool whose arguments or
  // answer hold stored values: the request trace then shows its length only,
  // and that of its reply.
  bool (*trace_hides_body)(std::string_view body) = nullptr;

  // The socket library's start (NW_Initialize): 1 on success.
  std::int32_t (*network_initialize)() = nullptr;
};

// Installs the table (copied); call before MCP_Main.
void MCP_SetGroupTable(const MCP_GroupTable& table);
const MCP_GroupTable& MCP_Groups();
