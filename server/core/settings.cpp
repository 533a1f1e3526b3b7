// The process-wide settings. Written at start-up before the server thread
// and client threads exist, read by them afterwards.
#include "server/core/settings.h"

#include <atomic>
#include <mutex>

namespace {

// Keeps the process-wide settings in file-local globals behind getter and setter functions.
// Numeric and boolean settings are atomics, read and written without a lock. The strings and the
// origin list share one mutex, and each getter returns a copy made under it, so callers never hold
// a reference into shared state.
std::atomic<std::int32_t> g_port{5555};
std::atomic<bool> g_local_only{true};
std::atomic<std::int32_t> g_session_timeout{300};
// Only INT_SetWebSearch writes this, storing 0 or 1.
std::atomic<std::int32_t> g_web_search{0};
std::mutex g_mu;
std::u16string g_web_key;
// Starts as the default endpoint, so the getter returns it until a setter replaces it.
std::string g_web_endpoint(MCP_kDefaultWebSearchEndpoint);
std::vector<std::string> g_allowed_origins;
std::string g_auth_token;

}  // namespace

std::int32_t MCP_GetPort() { return g_port; }
bool MCP_GetLocalOnly() { return g_local_only; }
std::int32_t MCP_GetSessionTimeoutSec() { return g_session_timeout; }
std::int32_t MCP_GetWebSearchEnabled() { return g_web_search; }

std::u16string MCP_GetWebSearchKey() {
  std::lock_guard<std::mutex> lk(g_mu);
  return g_web_key;
}

std::string MCP_GetWebSearchEndpoint() {
  std::lock_guard<std::mutex> lk(g_mu);
  return g_web_endpoint;
}

std::vector<std::string> MCP_GetAllowedOrigins() {
  std::lock_guard<std::mutex> lk(g_mu);
  return g_allowed_origins;
}

std::string MCP_GetAuthToken() {
  std::lock_guard<std::mutex> lk(g_mu);
  return g_auth_token;
}

// For example, 0 or 70000 store 5555, while 8080 is kept.
void INT_SetPort(std::int32_t port) {
  // A port outside 1..65535 counts as none given.
  g_port = (port < 1 || port > 65535) ? 5555 : port;
}
void INT_SetLocalOnly(bool on) { g_local_only = on; }
void INT_SetSessionTimeoutSec(std::int32_t sec) { g_session_timeout = sec; }

// The enabled flag follows the key: an empty key stores 0, and any other key stores 1.
void INT_SetWebSearch(std::u16string key) {
  std::lock_guard<std::mutex> lk(g_mu);
  g_web_search = key.empty() ? 0 : 1;
  g_web_key = std::move(key);
}

void INT_SetWebSearchEndpoint(std::string endpoint) {
  std::lock_guard<std::mutex> lk(g_mu);
  g_web_endpoint = std::move(endpoint);
}

void INT_SetAllowedOrigins(std::vector<std::string> origins) {
  std::lock_guard<std::mutex> lk(g_mu);
  g_allowed_origins = std::move(origins);
}

void INT_SetAuthToken(std::string token) {
  std::lock_guard<std::mutex> lk(g_mu);
  g_auth_token = std::move(token);
}
