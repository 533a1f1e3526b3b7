#include "server/http/sessions.h"

#include <algorithm>
#include <vector>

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

std::vector<Session>& table() {
  static auto* t = new std::vector<Session>;  // never destroyed: detached threads
  return *t;
}

thread_local std::int32_t t_compat = 1;

// Under the session lock.
void drop_idle() {
  const std::uint64_t limit = static_cast<std::uint64_t>(std::max(MCP_GetSessionTimeoutSec(), 1)) * 1000;
  const std::uint64_t now = PLT_TickMs();
  auto& t = table();
  std::erase_if(t, [&](const Session& s) { return now - s.last_tick > limit; });
}

}  // namespace

std::int32_t MCP_GetCompatLevel() { return t_compat; }
void MCP_SetCompatLevel(std::int32_t level) { t_compat = level; }

void INT_RegisterSession(std::u16string_view id, SRV_Conn c, std::int32_t level) {
  {
    std::lock_guard<std::recursive_mutex> lk(MCP_Lock(MCP_LockId::Session));
    drop_idle();
    auto& t = table();
    if (t.size() >= kMcpMaxSessions) {
      t.erase(std::min_element(t.begin(), t.end(), [](const Session& a, const Session& b) {
        return a.last_tick < b.last_tick;
      }));
    }
    t.push_back({std::u16string(id), c, level, PLT_TickMs()});
  }
  MCP_Log(3, "   Session registered. ID: " + INT_WstrToUtf8(id) + ", Handle: " + SRV_SignBlank(c) +
                 ", CompatLevel: " + SRV_SignBlank(level));
}

SRV_Conn INT_GetSessionHandle(std::u16string_view id) {
  std::lock_guard<std::recursive_mutex> lk(MCP_Lock(MCP_LockId::Session));
  drop_idle();
  for (const Session& s : table())
    if (s.id == id) return s.conn;
  return 0;
}

bool INT_TouchSession(std::u16string_view id, std::int32_t& level) {
  std::lock_guard<std::recursive_mutex> lk(MCP_Lock(MCP_LockId::Session));
  drop_idle();
  for (Session& s : table()) {
    if (s.id == id) {
      level = s.level;
      s.last_tick = PLT_TickMs();
      return true;
    }
  }
  return false;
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
  for (const Session& s : table())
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
  return table().size();
}

void INT_ClearSessions() {
  std::lock_guard<std::recursive_mutex> lk(MCP_Lock(MCP_LockId::Session));
  table().clear();
}
