#include "server/http/sessions.h"

#include <algorithm>
#include <iterator>
#include <list>
#include <unordered_map>

#include "foundation/log.h"
#include "json/encoding.h"
#include "platform/clock.h"
#include "server/core/mcp.h"
#include "server/core/settings.h"
#include "server/http/http_response.h"
#include "server/tools/tools_list.h"
#include "server/util/text_util.h"

namespace {

struct Session {
  std::u16string id;
  SRV_Conn conn;
  std::int32_t level;
  std::uint64_t last_tick;  // elapsed time, for dropping idle rows
};

// The rows in the order they were last seen, the one seen longest ago
// first, and an index by id (its keys view the rows' own ids): dropping idle
// rows, making room and looking a session up cost the same with a full table
// as with an empty one, and an initialize at full speed never waits on a
// scan of thousands of rows under the session lock.
using Rows = std::list<Session>;
struct Table {
  Rows rows;
  std::unordered_multimap<std::u16string_view, Rows::iterator> by_id;
};

Table& table() {
  static auto* t = new Table;  // never destroyed: detached threads
  return *t;
}

thread_local std::int32_t t_compat = 1;

// Under the session lock.
Rows::iterator find_row(std::u16string_view id) {
  Table& t = table();
  auto it = t.by_id.find(id);
  return it == t.by_id.end() ? t.rows.end() : it->second;
}

// Under the session lock.
void drop_row(Rows::iterator row) {
  Table& t = table();
  auto [from, to] = t.by_id.equal_range(row->id);
  for (auto it = from; it != to; ++it) {
    if (it->second == row) {
      t.by_id.erase(it);
      break;
    }
  }
  t.rows.erase(row);
}

// Under the session lock.
void drop_idle() {
  const std::uint64_t limit = static_cast<std::uint64_t>(std::max(MCP_GetSessionTimeoutSec(), 1)) * 1000;
  const std::uint64_t now = PLT_TickMs();
  Rows& rows = table().rows;
  while (!rows.empty() && now - rows.front().last_tick > limit) drop_row(rows.begin());
}

}  // namespace

std::int32_t MCP_GetCompatLevel() { return t_compat; }
void MCP_SetCompatLevel(std::int32_t level) { t_compat = level; }

void INT_RegisterSession(std::u16string_view id, SRV_Conn c, std::int32_t level) {
  {
    std::lock_guard<std::recursive_mutex> lk(MCP_Lock(MCP_LockId::Session));
    drop_idle();
    Table& t = table();
    if (t.rows.size() >= kMcpMaxSessions) drop_row(t.rows.begin());
    t.rows.push_back({std::u16string(id), c, level, PLT_TickMs()});
    const auto row = std::prev(t.rows.end());
    t.by_id.emplace(row->id, row);
  }
  if (MCP_GetLogLevel() >= 3)
    MCP_Log(3, "   Session registered. ID: " + INT_WstrToUtf8(id) + ", Handle: " + SRV_SignBlank(c) +
                   ", CompatLevel: " + SRV_SignBlank(level));
}

SRV_Conn INT_GetSessionHandle(std::u16string_view id) {
  std::lock_guard<std::recursive_mutex> lk(MCP_Lock(MCP_LockId::Session));
  drop_idle();
  const auto row = find_row(id);
  return row == table().rows.end() ? 0 : row->conn;
}

bool INT_TouchSession(std::u16string_view id, std::int32_t& level) {
  std::lock_guard<std::recursive_mutex> lk(MCP_Lock(MCP_LockId::Session));
  drop_idle();
  Rows& rows = table().rows;
  const auto row = find_row(id);
  if (row == rows.end()) return false;
  level = row->level;
  row->last_tick = PLT_TickMs();
  rows.splice(rows.end(), rows, row);  // now the one seen last
  return true;
}

std::u16string INT_GetSessionIdFromQuery(std::string_view target) {
  std::size_t at = target.find("session_id=");
  if (at == std::string_view::npos) return {};
  std::string_view rest = target.substr(at + 11);
  return INT_Utf8ToWstr(rest.substr(0, rest.find('&')));
}

void INT_BroadcastSseEvent(std::string_view event, std::string_view data) {
  MCP_Log(3, "Broadcasting SSE event: " + std::string(event));
  std::lock_guard<std::recursive_mutex> lk(MCP_Lock(MCP_LockId::Session));
  drop_idle();
  for (const Session& s : table().rows)
    if (s.conn > 0) HTP_SendSseEvent(s.conn, event, data);
}

void MCP_SendToolResult(std::u16string_view session_id, std::int32_t job_id, std::u16string_view result_text) {
  SRV_Conn c = INT_GetSessionHandle(session_id);
  if (c == 0) {
    MCP_Log(1, "MCP_SendToolResult: Could not find handle for Session ID " + INT_WstrToUtf8(session_id));
    return;
  }
  HTP_SendSseEvent(c, "tool_code", INT_BuildRawJsonRpcResult(job_id, INT_WstrToUtf8(result_text)));
}

std::size_t INT_SessionCount() {
  std::lock_guard<std::recursive_mutex> lk(MCP_Lock(MCP_LockId::Session));
  return table().rows.size();
}

void INT_ClearSessions() {
  std::lock_guard<std::recursive_mutex> lk(MCP_Lock(MCP_LockId::Session));
  table().rows.clear();
  table().by_id.clear();
}
