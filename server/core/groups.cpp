/*
 * Keeps the one group table the core reads: MCP_SetGroupTable copies a table in, and MCP_Groups
 * returns that copy, all slots empty until then.
 */
#include "server/core/groups.h"

namespace {
MCP_GroupTable g_table;
}

void MCP_SetGroupTable(const MCP_GroupTable& table) { g_table = table; }
// The reference stays valid, and later calls to MCP_SetGroupTable change what it shows.
const MCP_GroupTable& MCP_Groups() { return g_table; }
