// Tool states, the enabled / confirmation / disabled lists, the featureFlags
// rules of the configuration and the run-time queries and switches.
#include "server/tools/tool_states.h"

#include <algorithm>

#include "foundation/log.h"
#include "foundation/text_ascii.h"
#include "foundation/text_helpers.h"
#include "json/encoding.h"
#include "server/tools/tool_directory.h"
#include "server/tools/tool_directory_internal.h"
#include "server/tools/tools_list_cache.h"
#include "server/util/text_util.h"

namespace {

// The default enabled entries, each written as "*name*|". Join concatenates them without a
// separator, so the '|' is what sits between entries, and FindEntry never needs to look at it.
constexpr std::string_view kDefaultEnabled[] = {
    "*FileTools::GetInfo*|",
    "*FileTools::GetLines*|",
    "*FileTools::CreateDirectory*|",
    "*MemoryTools::GetInfo*|",
    "*MemoryTools::GetLines*|",
    "*DataTools::GetInfo*|",
    "*DataTools::GetLines*|",
    "*Datatools::SortList*|",
    "*Datatools::Replace*|",
    "*Datatools::Split*|",
    "*Datatools::Join*|",
    "*Datatools::RegexSearch*|",
    "*Datatools::RegexReplace*|",
    "*MathTools::ResolveFormula*|",
    "*SystemTools::ListProcesses*|",
    "*SystemTools::ListServices*|",
    "*SystemTools::ListRegistrySubKeys*|",
    "*SystemTools::ListRegistryValues*|",
    "*SystemTools::GetEnvironmentVariable*|",
    "*SystemTools::GetCommandResult*|",
    "*GUITools::ListWindows*|",
    "*GUITools::TakeScreenshot*|",
    "*WebTools::SimpleGet*|",
    "*WebTools::GetWebResult*|",
};

// The default confirmation entries, in the same "*name*|" form as kDefaultEnabled.
constexpr std::string_view kDefaultConfirm[] = {
    "*FileTools::WriteFile*|",
    "*FileTools::AppendToFile*|",
    "*FileTools::Delete*|",
    "*FileTools::Move*|",
    "*DataTools::FindText*|",
    "*MemoryTools::FindText*|",
    "*SystemTools::RunBatchFile*|",
    "*SystemTools::ExecuteCommand*|",
    "*SystemTools::CreateRegistryKey*|",
    "*SystemTools::DeleteRegistryValue*|",
    "*SystemTools::DeleteRegistryKey*|",
};

// Each reader and writer of the three lists takes MCP_ToolListLock first, so none of them ever
// sees a half-replaced set.
McpToolLists g_lists;  // under MCP_ToolListLock()

// Concatenates the entries in array order with nothing added between them.
template <std::size_t N>
std::string Join(const std::string_view (&entries)[N]) {
  std::string out;
  for (std::string_view e : entries) out += e;
  return out;
}

// Any value other than confirm or disabled selects the enabled list, so an out-of-range
// McpToolList writes to enabled.
std::string& ListRef(McpToolList which) {
  switch (which) {
    case kToolListConfirm: return g_lists.confirm;
    case kToolListDisabled: return g_lists.disabled;
    default: return g_lists.enabled;
  }
}

// Equal once ASCII letters are upper-cased. Names are compared in place,
// without upper-case copies, because every tools/call asks about each record
// and the confirmation list.
bool SameNoCase(std::string_view a, std::string_view b) {
  // Only ASCII a-z are folded, so bytes of multi-byte UTF-8 characters must match exactly.
  auto up = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; };
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return up(x) == up(y); });
}

// Position of "*" + name + "*" in the list, letter case ignored; npos when
// absent. An empty name is in no list.
std::size_t FindEntry(std::string_view list, std::string_view name, std::size_t from = 0) {
  // Each '*' is tried as an opening star, and the bound keeps the closing-star index inside the
  // list. For list "*ab*" and name "ab": at=0 gives 0+2+2=4 <= 4 and list[3]=='*', a match. The
  // next '*' at 3 gives 7 > 4, so the loop ends.
  if (name.empty()) return std::string_view::npos;
  for (std::size_t at = list.find('*', from); at != std::string_view::npos && at + name.size() + 2 <= list.size();
       at = list.find('*', at + 1)) {
    if (list[at + name.size() + 1] == '*' && SameNoCase(list.substr(at + 1, name.size()), name)) return at;
  }
  return std::string_view::npos;
}

// Removes every occurrence, not just the first. The search restarts at the erased position because
// the text that followed has shifted into it.
void RemoveEntries(std::string& list, std::string_view name) {
  const std::size_t len = name.size() + 2;
  for (std::size_t at = FindEntry(list, name); at != std::string::npos; at = FindEntry(list, name, at)) {
    list.erase(at, len);
  }
}

// The name part before "::" (the whole name when it has none).
std::string_view CategoryOf(std::string_view name) { return name.substr(0, name.find("::")); }

}  // namespace

// ---- Shared helpers -------------------------------------------------------------

std::string INT_LogText(std::string_view utf8) { return INT_WstrToAnsi(INT_Utf8ToWstr(utf8)); }

// ---- Lists ----------------------------------------------------------------------

std::mutex& MCP_ToolListLock() {
  // A function-local static, so it is created on first use whatever the order of start-up.
  static std::mutex lock;
  return lock;
}

// Restores both default lists and empties the disabled list. It does not touch directory states or
// the cache, so callers such as SetFeature mark the cache dirty themselves.
void MCP_ResetSecurityLists() {
  {
    std::lock_guard<std::mutex> hold(MCP_ToolListLock());
    g_lists.enabled = Join(kDefaultEnabled);
    g_lists.confirm = Join(kDefaultConfirm);
    g_lists.disabled.clear();
  }
  MCP_Log(2, "Functional Memory security lists have been reset to defaults.");
}

// Moves the whole set in under one lock, so readers see either the old three lists or the new
// three.
void INT_ReplaceToolLists(McpToolLists lists) {
  std::lock_guard<std::mutex> hold(MCP_ToolListLock());
  g_lists = std::move(lists);
}

// Copies all three lists under one lock hold, so they are consistent with one another.
McpToolLists MCP_GetToolLists() {
  std::lock_guard<std::mutex> hold(MCP_ToolListLock());
  return g_lists;
}

void MCP_SetToolList(McpToolList which, std::string text) {
  std::lock_guard<std::mutex> hold(MCP_ToolListLock());
  ListRef(which) = std::move(text);
}

// With list "*Datatools::SortList*|" and name "DataTools::SortList", this returns true and
// `spelled` gets "Datatools::SortList".
bool INT_ToolListFind(std::string_view list, std::string_view name, std::string* spelled) {
  const std::size_t at = FindEntry(list, name);
  if (at == std::string_view::npos) return false;
  if (spelled) *spelled = std::string(list.substr(at + 1, name.size()));
  return true;
}

// The lists are checked in fixed precedence, so a name present in both enabled and confirm reports
// "Enabled".
std::string MCP_GetToolState(std::string_view name) {
  std::lock_guard<std::mutex> hold(MCP_ToolListLock());
  if (INT_ToolListFind(g_lists.enabled, name)) return "Enabled";
  if (INT_ToolListFind(g_lists.confirm, name)) return "Confirm";
  if (INT_ToolListFind(g_lists.disabled, name)) return "Disabled";
  return "Unknown";
}

// The state text is upper-cased before the lock is taken. The new entry "*name*" is appended with
// no '|', unlike the defaults.
void MCP_SetToolState(std::string_view name, std::string_view state) {
  const std::string which = TextUpperAscii(state);
  std::lock_guard<std::mutex> hold(MCP_ToolListLock());
  RemoveEntries(g_lists.enabled, name);
  RemoveEntries(g_lists.confirm, name);
  RemoveEntries(g_lists.disabled, name);
  const std::string entry = "*" + std::string(name) + "*";
  if (which == "ENABLED") g_lists.enabled += entry;
  else if (which == "CONFIRM") g_lists.confirm += entry;
  else if (which == "DISABLED") g_lists.disabled += entry;
}

// The UTF-16 name is converted to UTF-8 before locking, so the lock is not held during the
// conversion.
bool MCP_IsToolInEnabledList(std::u16string_view name) {
  const std::string utf8 = INT_WstrToUtf8(name);
  std::lock_guard<std::mutex> hold(MCP_ToolListLock());
  return INT_ToolListFind(g_lists.enabled, utf8);
}

// The caller passes a UTF-8 name; the match ignores letter case.
bool MCP_IsToolInConfirmList(std::string_view name) {
  std::lock_guard<std::mutex> hold(MCP_ToolListLock());
  return INT_ToolListFind(g_lists.confirm, name);
}

// The chosen list is copied under the lock, and the text is reshaped after it is released. An
// unknown state text returns early, which also releases the lock.
std::string MCP_GetToolsInState(std::string_view state) {
  const std::string which = TextUpperAscii(state);
  std::string list;
  {
    std::lock_guard<std::mutex> hold(MCP_ToolListLock());
    if (which == "ENABLED") list = g_lists.enabled;
    else if (which == "CONFIRM") list = g_lists.confirm;
    else if (which == "DISABLED") list = g_lists.disabled;
    else return {};
  }
  // For "*A**B*", dropping the ends gives "A**B", and the stars become commas: "A,,B".
  if (list.size() <= 1) return {};
  std::string out = list.substr(1, list.size() - 2);
  for (char& c : out) {
    if (c == '*') c = ',';
  }
  return out;
}

// ---- Run-time queries and switches -----------------------------------------------

std::int32_t MCP_GetCapability(std::string_view category) {
  // Only surrounding blanks are trimmed from the category. The category of each record is the text
  // before "::", compared without regard to case.
  const std::string_view want = TextTrimBlanks(category);
  std::int32_t result = 0;
  {
    // Records are scanned from 1 under the tool cache lock, so no state change made by SetFeature
    // or MCP_Tool_SetState lands mid-scan.
    std::lock_guard<std::mutex> hold(INT_ToolCacheLock());
    const std::int32_t ubound = MCP_ToolDirectoryUBound();
    for (std::int32_t i = 1; i <= ubound; ++i) {
      if (INT_ToolStateGet(i) == kToolStateEnabled && SameNoCase(CategoryOf(INT_ToolNameRef(i)), want)) {
        result = 1;
        break;
      }
    }
  }
  // The log is written after the lock is released; result is 0 or 1.
  MCP_Log(2, "MCP_GetCapability:" + INT_LogText(category) + " is " + SRV_SignBlank(result));
  return result;
}

// Positions run from 1 to the directory's upper bound. The first case-insensitive name match wins,
// and -1 means no record has that name.
std::int32_t MCP_GetToolEnabled(std::string_view name) {
  std::lock_guard<std::mutex> hold(INT_ToolCacheLock());
  const std::int32_t ubound = MCP_ToolDirectoryUBound();
  for (std::int32_t i = 1; i <= ubound; ++i) {
    if (SameNoCase(INT_ToolNameRef(i), name)) return INT_ToolStateGet(i);
  }
  return -1;
}

// Each matching record adds a line "name=state". Lines are separated by CR LF with none after the
// last, and no match gives an empty string.
std::string MCP_GetToolStatesByPattern(std::string_view pattern) {
  std::string out;
  std::lock_guard<std::mutex> hold(INT_ToolCacheLock());
  const std::int32_t ubound = MCP_ToolDirectoryUBound();
  for (std::int32_t i = 1; i <= ubound; ++i) {
    const std::string& name = INT_ToolNameRef(i);
    if (!X_WildcardMatch(name, pattern)) continue;
    if (!out.empty()) out += "\r\n";
    out += name + "=" + SRV_SignBlank(INT_ToolStateGet(i));
  }
  return out;
}

// "SECURITY" resets the lists only with flag -1. With any other flag it is treated as an ordinary
// category name.
void SetFeature(std::string_view category, std::int32_t flag) {
  const std::string arg = TextUpperAscii(TextTrimBlanks(category));
  if (arg == "SECURITY" && flag == -1) {
    MCP_ResetSecurityLists();
    MCP_MarkToolCacheDirty();
    return;
  }
  // Any nonzero flag, including -1 for other categories, enables the tools.
  const std::int32_t state = flag != 0 ? kToolStateEnabled : kToolStateDisabled;
  std::int32_t changed = 0;
  {
    std::lock_guard<std::mutex> hold(INT_ToolCacheLock());
    const std::int32_t ubound = MCP_ToolDirectoryUBound();
    for (std::int32_t i = 1; i <= ubound; ++i) {
      const std::string_view cat = CategoryOf(INT_ToolNameRef(i));
      // The assistant's name has no "::", so its category is the whole name, which is why it is
      // compared against the full name here. "ALL" matches every other record.
      if (SameNoCase(cat, "VRK_SERVER_ASSISTANT") || (arg != "ALL" && !SameNoCase(cat, arg))) continue;
      // Only records whose state actually differs are written and counted. That lets the count of
      // zero below mean nothing changed.
      if (INT_ToolStateGet(i) != state) {
        INT_ToolStateSet(i, state);
        ++changed;
      }
    }
  }
  // When nothing changed, the cache is left as it is and no dirtying happens.
  if (changed == 0) {
    MCP_Log(4, "SetFeature: No tools found for category '" + arg +
                   "' or their state was already set. No changes made.");
    return;
  }
  MCP_Log(2, "SetFeature: Set " + SRV_SignBlank(changed) + " tool(s) in category '" + arg + "' to " +
                 (state ? "ENABLED" : "DISABLED") + ".");
  // The cache is marked dirty only after the tool cache lock has been released.
  MCP_MarkToolCacheDirty();
}

bool MCP_Tool_SetState(std::string_view pattern, std::int32_t flag) {
  // The upper bound is read before the lock, and an empty directory returns false without locking.
  const std::int32_t ubound = MCP_ToolDirectoryUBound();
  if (ubound == 0) return false;
  const std::int32_t state = flag != 0 ? kToolStateEnabled : kToolStateDisabled;
  bool matched = false;
  std::lock_guard<std::mutex> hold(INT_ToolCacheLock());
  for (std::int32_t i = 1; i <= ubound; ++i) {
    const std::string& name = INT_ToolNameRef(i);
    // Every match is written, even when it already holds that state, so a match alone is enough to
    // dirty the cache.
    if (SameNoCase(name, "vrk_server_assistant") || !X_WildcardMatch(name, pattern)) continue;
    INT_ToolStateSet(i, state);
    matched = true;
    MCP_Log(3, "MCP.Tool.SetState: Matched '" + INT_LogText(name) + "' to pattern '" +
                   INT_LogText(pattern) + "'. Set state to " + (state ? "ENABLED" : "DISABLED"));
  }
  if (matched) {
    // The tool cache lock is still held here, as the Locked variant requires.
    INT_ToolsListCacheMarkDirtyLocked();
    MCP_Log(2, "Tool state changed for pattern '" + INT_LogText(pattern) + "'. Cache marked as dirty.");
  }
  return matched;
}
