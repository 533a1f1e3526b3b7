// The configuration file: loaded at start-up, or written with the defaults
// when it is missing, empty or not JSON (a corrupt file is kept as ".bak").
#include "server/core/config.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <vector>

#include "foundation/file_helpers.h"
#include "foundation/http_state.h"
#include "foundation/log.h"
#include "foundation/secrets.h"
#include "foundation/text_ascii.h"
#include "json/encoding.h"
#include "json/json.h"
#include "platform/dir.h"
#include "platform/file.h"
#include "platform/file_info.h"
#include "platform/file_replace.h"
#include "platform/vdrive.h"
#include "server/core/settings.h"
#include "server/tools/tool_states.h"
#include "server/util/utl_number.h"

namespace {

std::atomic<std::int32_t> g_config_doc{0};

struct Flag {
  const char16_t* name;
  const char16_t* value;
};

// The default featureFlags, in the order the default file is built.
constexpr Flag kDefaultFlags[] = {
    {u"ClipboardTools::Read", u"1"},
    {u"ClipboardTools::Write", u"2"},
    {u"DataTools::SortList", u"1"},
    {u"DataTools::Replace", u"1"},
    {u"DataTools::Split", u"1"},
    {u"DataTools::RegexSearch", u"1"},
    {u"DataTools::RegexReplace", u"1"},
    {u"DataTools::GetInfo", u"1"},
    {u"DataTools::GetLines", u"1"},
    {u"DataTools::FindText", u"1"},
    {u"DataTools::LoopStart", u"1"},
    {u"DataTools::LoopStep", u"1"},
    {u"DataTools::LoopCalc", u"1"},
    {u"FileTools::GetInfo", u"1"},
    {u"FileTools::GetLines", u"1"},
    {u"FileTools::FindText", u"1"},
    {u"FileTools::GetDirectoryListing", u"1"},
    {u"FileTools::ReadFile", u"1"},
    {u"FileTools::WriteFile", u"2"},
    {u"FileTools::AppendToFile", u"2"},
    {u"FileTools::Delete", u"2"},
    {u"FileTools::Move", u"2"},
    {u"FileTools::CreateDirectory", u"2"},
    {u"FunctionalMemoryTools::Read", u"1"},
    {u"FunctionalMemoryTools::MoveToMemory", u"1"},
    {u"FunctionalMemoryTools::ReadLines", u"1"},
    {u"FunctionalMemoryTools::ConfirmExecute", u"1"},
    {u"FunctionalMemoryTools::Execute", u"2"},
    {u"MathTools::ResolveFormula", u"1"},
    {u"MathTools::LoopCalc", u"1"},
    {u"MathTools::SmartSequence", u"1"},
    {u"MathTools::RootFinder", u"1"},
    {u"MathTools::Optimizer", u"1"},
    {u"MathTools::Integrate", u"1"},
    {u"MathTools::MonteCarlo", u"1"},
    {u"MemoryTools::Store", u"1"},
    {u"MemoryTools::Recall", u"1"},
    {u"MemoryTools::Delete", u"1"},
    {u"MemoryTools::ListKeys", u"1"},
    {u"MemoryTools::FromFile", u"1"},
    {u"MemoryTools::StoreFromFile", u"1"},
    {u"MemoryTools::FromClipboard", u"1"},
    {u"MemoryTools::ToClipboard", u"1"},
    {u"MemoryTools::GetLines", u"1"},
    {u"MemoryTools::JSON_Escape", u"1"},
    {u"MemoryTools::JSON_Unescape", u"1"},
    {u"MemoryTools::ToFile", u"2"},
    {u"SystemTools::GetEnvironmentVariable", u"1"},
    {u"SystemTools::ListProcesses", u"1"},
    {u"SystemTools::ListServices", u"1"},
    {u"SystemTools::GetServiceDetails", u"1"},
    {u"SystemTools::IdentifySvchostService", u"1"},
    {u"SystemTools::IdentifyConhostParent", u"1"},
    {u"SystemTools::GetCommandResult", u"1"},
    {u"SystemTools::ListRegistrySubKeys", u"1"},
    {u"SystemTools::ListRegistryValues", u"1"},
    {u"SystemTools::ExecuteCommand", u"2"},
    {u"SystemTools::RunPowerShell", u"2"},
    {u"SystemTools::RunBatchFile", u"2"},
    {u"SystemTools::StartService", u"2"},
    {u"SystemTools::StopService", u"2"},
    {u"SystemTools::RestartService", u"2"},
    {u"SystemTools::CreateRegistryKey", u"2"},
    {u"SystemTools::DeleteRegistryValue", u"2"},
    {u"SystemTools::DeleteRegistryKey", u"2"},
    {u"SystemTools::WriteRegistryValue", u"2"},
    {u"WebTools::FetchText", u"1"},
    {u"WebTools::ExtractText", u"1"},
    {u"WebTools::FetchHeaders", u"1"},
    {u"WebTools::FetchMany", u"1"},
    {u"WebTools::Search", u"1"},
    {u"TextTools::ApplyDiff", u"0"},
    {u"Run.CodeSync", u"0"},
    {u"Run.CodeAsync", u"0"},
    {u"Run.ScriptSync", u"0"},
    {u"Run.ScriptAsync", u"0"},
    {u"task_check_result", u"0"},
    {u"TaskTools::RunCodeSync", u"0"},
    {u"TaskTools::RunCodeAsync", u"0"},
    {u"TaskTools::RunScriptSync", u"0"},
    {u"TaskTools::RunScriptAsync", u"0"},
    {u"TaskTools::CheckResult", u"0"},
    {u"apply_diff_edit", u"1"},
    {u"vrk_server_assistant", u"1"},
    {u"UserTools::*", u"0"},
};
static_assert(std::size(kDefaultFlags) == 85);

std::u16string trim(std::u16string_view s) { return std::u16string(TextTrimBlanks(s)); }

std::string ansi(std::u16string_view s) { return INT_WstrToAnsi(s); }

// The number a setting's text begins with, rounded (halves to even).
std::int64_t setting_value(std::int32_t doc, std::u16string_view key) {
  return UTL_LeadingNumber(INT_WstrToUtf8(trim(W_JSON_GetValueAsString(doc, key))));
}

// A number setting read as text, then as a rounded number; 0 when unusable.
std::int64_t number_setting(std::int32_t doc, std::u16string_view key) {
  const std::int64_t v = setting_value(doc, key);
  return v > INT32_MAX || v < INT32_MIN ? 0 : v;
}

// An integer setting with a default: a number rounded, a string up to its
// first character that is not part of a number; missing, empty or boolean
// values give the default.
std::int32_t integer_setting(std::int32_t doc, std::u16string_view key, std::int32_t def) {
  const std::int32_t node = W_JSON_FindNodeByPath(doc, key);
  if (node == 0) return def;
  const std::int32_t type = W_JSON_Node_GetType(node);
  if (type != kJsonNumber && type != kJsonString) return def;
  if (trim(W_JSON_GetValueAsString(doc, key)).empty()) return def;
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(setting_value(doc, key), INT32_MIN, INT32_MAX));
}

bool file_size(std::u16string_view path, std::uint64_t& size) {
  PLT_File f;
  if (f.Open(path, PLT_kOpenRead) != 0) return false;
  return f.Size(size) == 0;
}

void reset_security_lists() { MCP_ResetSecurityLists(); }

// A write of the file that was cut short (the process ended between making
// its temporary copy and the rename) leaves "<name>.<12 hex digits>.tmp"
// beside it; the next start removes those.
void remove_interrupted_writes(std::u16string_view path) {
  for (const std::u16string& removed : PLT_FileReplaceRemoveLeftovers(path))
    MCP_Log(2, "Removed the temporary file of an interrupted configuration write: " + ansi(removed));
}

// Whether a URL's host is this machine: "localhost", 127.x.x.x or [::1].
bool is_loopback_url(std::string_view url) {
  std::string_view host = url.substr(url.find("://") + 3);
  host = host.substr(0, host.find_first_of("/?#"));
  if (const std::size_t at = host.rfind('@'); at != host.npos) host = host.substr(at + 1);
  if (host.starts_with("[")) return host.substr(0, host.find(']') + 1) == "[::1]";
  host = host.substr(0, host.find(':'));
  return TextLowerAscii(host) == "localhost" ||
         (host.starts_with("127.") && host.find_first_not_of("0123456789.") == host.npos);
}

// "SerperEndpoint": an http(s) URL, trimmed; anything else keeps the
// default. Plain http is allowed (a loopback stand-in of the provider) but
// warned about when it leaves the machine, since the key goes along.
std::string web_search_endpoint(std::int32_t doc) {
  const std::string value = INT_WstrToUtf8(trim(W_JSON_GetValueAsString(doc, u"SerperEndpoint")));
  if (value.empty()) return std::string(MCP_kDefaultWebSearchEndpoint);
  const std::string scheme = TextLowerAscii(std::string_view(value).substr(0, 8));
  const bool http = scheme.starts_with("http://");
  if (!http && !scheme.starts_with("https://")) {
    MCP_Log(1, "Config: SerperEndpoint '" + INT_MaskUrlSecrets(value) +
                   "' does not begin with http:// or https://; the default is used.");
    return std::string(MCP_kDefaultWebSearchEndpoint);
  }
  if (http && !is_loopback_url(value))
    MCP_Log(1, "WARNING: Config: SerperEndpoint '" + INT_MaskUrlSecrets(value) +
                   "' is plain http to another host: the search key would travel in clear.");
  return value;
}

}  // namespace

std::int32_t MCP_GetConfigDocument() { return g_config_doc; }

namespace {

// Start-up loads the configuration once; a later load (tests) releases the
// document it replaces.
void keep_config_document(std::int32_t doc) {
  const std::int32_t old = g_config_doc.exchange(doc);
  if (old > 0 && old != doc) W_JSON_FreeHandle(old);
}

std::int32_t INT_BuildDefaultConfig() {
  std::int32_t doc = W_JSON_ParseString(u"{}");
  if (doc <= 0) return 0;
  W_JSON_ObjectSetNumberByPath(doc, u"port", 5555);
  W_JSON_ObjectSetBooleanByPath(doc, u"local_only", 1);
  W_JSON_ObjectSetNumberByPath(doc, u"log_level", 2);
  W_JSON_ObjectSetNumberByPath(doc, u"session_timeout_sec", 300);
  W_JSON_EnsureObjectAtPath(doc, u"featureFlags");
  for (const Flag& f : kDefaultFlags)
    W_JSON_ObjectSetStringByPath(doc, u"featureFlags." + std::u16string(f.name), f.value);
  W_JSON_ObjectSetStringByPath(doc, u"SerperAPIKey", u"");
  W_JSON_EnsureArrayAtPath(doc, u"allowed_origins");
  return doc;
}

}  // namespace

static void INT_SetDefaultSettings() {
  reset_security_lists();
  INT_SetPort(5555);
  INT_SetLocalOnly(true);
  INT_SetSessionTimeoutSec(300);
  INT_SetWebSearch(u"");
  INT_SetWebSearchEndpoint(std::string(MCP_kDefaultWebSearchEndpoint));
  INT_SetAllowedOrigins({});
  INT_SetAuthToken("");
}

static void INT_ReadConfigSettings() {
  const std::int32_t doc = g_config_doc;
  reset_security_lists();
  INT_SetPort(static_cast<std::int32_t>(number_setting(doc, u"port")));
  // Only an explicit false opens the server beyond loopback.
  std::int32_t lo = W_JSON_FindNodeByPath(doc, u"local_only");
  INT_SetLocalOnly(!(lo != 0 && W_JSON_Node_GetType(lo) == kJsonBoolean && W_JSON_GetBooleanByPath(doc, u"local_only") == 0));
  std::int64_t level = number_setting(doc, u"log_level");
  if (level >= 1 && level <= 3) MCP_StoreLogLevel(static_cast<std::int32_t>(level));
  std::int32_t timeout = integer_setting(doc, u"session_timeout_sec", 300);
  // A time-out below one second would end every connection before its
  // request line could arrive.
  INT_SetSessionTimeoutSec(timeout < 1 ? 300 : timeout);
  std::u16string key = trim(W_JSON_GetValueAsString(doc, u"SerperAPIKey"));
  INT_SetWebSearch(key);
  if (key.empty()) {
    MCP_Log(2, "Config: SerperAPIKey missing/empty. WebTools::Search disabled.");
  } else {
    HTP_SetAPIKey(INT_WstrToUtf8(key));
    MCP_Log(2, "Config: Serper API key loaded. WebTools::Search enabled.");
  }
  INT_SetWebSearchEndpoint(web_search_endpoint(doc));
  std::vector<std::string> origins;
  const std::int32_t n = W_JSON_FindNodeByPath(doc, u"allowed_origins") ? W_JSON_GetArraySizeByPath(doc, u"allowed_origins") : 0;
  for (std::int32_t i = 0; i < n; ++i) {
    std::u16string o =
        trim(W_JSON_GetStringByPath(doc, u"allowed_origins[" + INT_Utf8ToWstr(std::to_string(i)) + u"]"));
    if (!o.empty()) origins.push_back(INT_WstrToUtf8(o));
  }
  INT_SetAllowedOrigins(std::move(origins));
  INT_SetAuthToken(INT_WstrToUtf8(trim(W_JSON_GetStringByPath(doc, u"auth_token"))));
}

std::int32_t INT_LoadOrCreateConfig(std::u16string_view path) {
  INT_SetWebSearch(u"");
  INT_SetWebSearchEndpoint(std::string(MCP_kDefaultWebSearchEndpoint));
  remove_interrupted_writes(path);
  std::uint64_t size = 0;
  const bool exists = PLT_PathKindOf(path) == PLT_PathKind::File;
  if (exists) {
    // A file that is there but cannot be read is the operator's, token and
    // all: it is neither replaced by defaults nor moved aside.
    PLT_File probe;
    if (std::uint32_t e = probe.Open(path, PLT_kOpenRead)) {
      MCP_Log(1, "CRITICAL: Config file exists but cannot be read (error " + std::to_string(e) + "): " + ansi(path) +
                     ". It is left untouched; the server does not start.");
      return -1;
    }
  }
  if (exists && file_size(path, size) && size > 0) {
    std::int32_t doc = W_JSON_LoadFromFile(path);
    if (doc > 0) {
      keep_config_document(doc);
      INT_ReadConfigSettings();
      if (!MCP_GetAuthToken().empty() && PLT_FileIsReadableByOthers(path))
        MCP_Log(1, "WARNING: Config file holds an auth_token but others may read it: " + ansi(path) +
                       " (chmod 600 keeps it private).");
      return 1;
    }
    MCP_Log(1, "CRITICAL: Config file exists but parsing failed (Syntax Error?).");
    std::u16string backup = std::u16string(path) + u".bak";
    PLT_DeleteFile(backup);
    PLT_RenameFile(path, backup);
    MCP_Log(4, "Corrupt config backed up to: " + ansi(backup));
  } else if (exists) {
    MCP_Log(4, "Config file is empty (0 bytes). Recreating defaults.");
  } else {
    MCP_Log(2, "Config file not found. Creating default at: " + ansi(path));
  }
  std::int32_t doc = INT_BuildDefaultConfig();
  if (doc <= 0) {
    MCP_Log(1, "CRITICAL: Failed to create default config in memory.");
    return 0;
  }
  keep_config_document(doc);
  // The file will hold the web-search key: a new file is created private,
  // and an empty one recreated in place is made private too.
  if (W_JSON_SaveToFile(doc, path, 1, 2) == 0) {
    PLT_SetOwnerOnlyMode(path);
    MCP_Log(2, "Default config saved successfully.");
  } else {
    MCP_Log(1, "Failed to save default config file.");
  }
  INT_SetDefaultSettings();
  return 1;
}
