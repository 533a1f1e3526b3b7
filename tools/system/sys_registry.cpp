// SystemTools registry tools: list subkeys and values, create a key, delete a
// value or a key tree. Names go through the ANSI code page, as the system's
// registry calls take them; messages quote the arguments as read.
#include "foundation/text_helpers.h"
#include "platform/registry.h"
#include "server/util/text_util.h"
#include "tools/system/sys_handlers_internal.h"
#include "tools/system/sys_registry_internal.h"
#include "tools/system/sys_text_internal.h"

namespace {

constexpr std::size_t kMaxListedName = 258;  // a longer name ends a listing

struct RootName {
  std::string_view text;
  PLT_RegRoot root;
};

// Long and short spellings map to the same root. The match is exact and case-sensitive, so "hklm"
// is not accepted. HKEY_CURRENT_CONFIG and HKCC count only when the caller asks for them.
constexpr RootName kRoots[] = {
    {"HKEY_LOCAL_MACHINE", PLT_RegRoot::kLocalMachine}, {"HKLM", PLT_RegRoot::kLocalMachine},
    {"HKEY_CURRENT_USER", PLT_RegRoot::kCurrentUser},   {"HKCU", PLT_RegRoot::kCurrentUser},
    {"HKEY_USERS", PLT_RegRoot::kUsers},                {"HKU", PLT_RegRoot::kUsers},
    {"HKEY_CLASSES_ROOT", PLT_RegRoot::kClassesRoot},   {"HKCR", PLT_RegRoot::kClassesRoot},
    {"HKEY_CURRENT_CONFIG", PLT_RegRoot::kCurrentConfig}, {"HKCC", PLT_RegRoot::kCurrentConfig},
};

std::string Quote(std::string_view a) { return "'" + std::string(a) + "'"; }

// The list builder: entries kept by the upper-cased pattern, in the store's
// order; 0 entries also when the key cannot be opened (only logged).
std::size_t MakeList(std::vector<std::string>& list, PLT_RegRoot root, const std::string& path,
                     const std::string& filter, bool keys, std::uint32_t view) {
  // Both the pattern and each entry are upper-cased, so the filter ignores case. For values, the
  // filter is matched against the whole entry, so "RUN*" finds nothing while "*RUN*" or "NAME:
  // RUN*" finds a value named Run.
  std::string pattern = SYS_ToAnsi(SYS_Upper(SYS_Trim(filter)));
  if (pattern.empty()) pattern = "*";
  // The store gets the trimmed path passed through the ANSI code page, while log lines keep the
  // path as the caller typed it.
  std::string store_path = SYS_ThroughAnsi(SYS_Trim(path));
  std::vector<std::string> names;
  std::vector<PLT_RegValue> values;
  std::uint32_t code = keys ? PLT_RegEnumKeys(root, store_path, view, names)
                            : PLT_RegEnumValues(root, store_path, view, values);
  // An open failure returns 0 before the list is touched, so the caller cannot tell it from an
  // empty match; ListHandler reports both as nothing found.
  if (code != 0) {
    SYS_Log(1, "INT_Make_Registry_List: Failed to open key '" + path + "' with view flags &H" + SYS_Hex(view));
    return 0;
  }
  list.clear();
  std::size_t count = keys ? names.size() : values.size();
  for (std::size_t i = 0; i < count; ++i) {
    std::string name = SYS_ToAnsi(keys ? names[i] : values[i].name);
    // Because this is a break rather than a skip, one overlong name hides every entry after it in
    // the store's order, matched or not.
    if (name.size() > kMaxListedName) break;
    // A value entry reads "Name: Path, Type: REG_EXPAND_SZ"; a subkey entry is the bare name.
    std::string entry = keys ? name : "Name: " + name + ", Type: " + SYS_RegTypeName(values[i].type);
    if (pattern == "*" || X_WildcardMatch(SYS_Upper(entry), pattern)) list.push_back(std::move(entry));
  }
  if (!list.empty())
    SYS_Log(3, "INT_Make_Registry_List: Found " + std::to_string(list.size()) + " items matching filter '" + filter +
                   "' in key '" + path + "'");
  else
    SYS_Log(3, "INT_Make_Registry_List: No items matched filter '" + filter + "' in key '" + path + "'");
  return list.size();
}

// Shared body of the two list tools, with keys choosing subkeys or values. The root defaults to
// HKEY_LOCAL_MACHINE and the view to DEFAULT (flag 0). The view is upper-cased, so "64bit" is read
// as "64BIT".
std::int32_t ListHandler(std::int32_t request, bool keys) {
  const std::string who = keys ? "FM_System_ListRegistryKeys" : "FM_System_ListRegistryValues";
  SYS_Log(3, who + ": Starting execution. Handle: " + INT_HexHandle(static_cast<std::uint32_t>(request)));
  std::string root = SYS_ArgOr(request, "root_key", "HKEY_LOCAL_MACHINE");
  std::string path = SYS_ArgOr(request, "subkey_path", "");
  std::string filter = SYS_ArgOr(request, "filter", "");
  std::string view = SYS_Upper(SYS_ArgOr(request, "view", "DEFAULT"));
  SYS_Log(3, who + ": Root: " + Quote(root) + ", Path: " + Quote(path) + ", Filter: " + Quote(filter) +
                 ", View: " + Quote(view));
  PLT_RegRoot hkey;
  std::int32_t answer;
  // The calls in this file pass false, so HKEY_CURRENT_CONFIG is refused here. An invalid root is
  // answered with status ERROR through SYS_Response, not as an error document.
  if (!SYS_RegRoot(root, false, hkey)) {
    SYS_Log(1, who + ": Invalid root key: " + root);
    answer = SYS_Response("ERROR", "Invalid root key: " + root);
  } else {
    std::vector<std::string> list;
    std::size_t count = MakeList(list, hkey, path, filter, keys, SYS_RegViewFlag(view));
    std::string text;
    if (count > 0) {
      text = SYS_TextList(list, keys ? "Registry Subkey List:" : "Registry Value List:");
      SYS_Log(3, who + (keys ? ": Subkey list created with " : ": Value list created with ") + std::to_string(count) +
                     " items");
      // Only the first 100 characters of the text reach the log.
      SYS_Log(3, who + ": Result preview: " + text.substr(0, 100));
    } else {
      text = keys ? "No subkeys found matching the criteria." : "No values found matching the criteria.";
      SYS_Log(3, who + (keys ? ": No subkeys found or error occurred" : ": No values found or error occurred"));
    }
    // A found list and an empty result are both answered as COMPLETED.
    answer = SYS_Response("COMPLETED", text);
  }
  SYS_Log(3, who + ": Built final response handle: " + INT_HexHandle(static_cast<std::uint32_t>(answer)));
  return answer;
}

}  // namespace

// Returns the first table row whose text equals the argument; root is left untouched when false is
// returned.
bool SYS_RegRoot(std::string_view text, bool with_config, PLT_RegRoot& root) {
  for (const RootName& r : kRoots)
    if (r.text == text && (with_config || r.root != PLT_RegRoot::kCurrentConfig)) {
      root = r.root;
      return true;
    }
  return false;
}

// Expects an upper-cased view. Any text other than "32BIT" or "64BIT", DEFAULT included, gives 0.
std::uint32_t SYS_RegViewFlag(std::string_view upper_view) {
  if (upper_view == "32BIT") return PLT_kRegView32;
  if (upper_view == "64BIT") return PLT_kRegView64;
  return 0;
}

// Types 1 to 11 index the table directly, which is why entry 0 is empty. A type of 0, or anything
// above 11, falls back to "REG_" followed by the hex code.
std::string SYS_RegTypeName(std::uint32_t type) {
  static constexpr const char* kNames[] = {nullptr,
                                           "REG_SZ",
                                           "REG_EXPAND_SZ",
                                           "REG_BINARY",
                                           "REG_DWORD",
                                           "REG_DWORD_BIG_ENDIAN",
                                           "REG_LINK",
                                           "REG_MULTI_SZ",
                                           "REG_RESOURCE_LIST",
                                           "REG_FULL_RESOURCE_DESCRIPTOR",
                                           "REG_RESOURCE_REQUIREMENTS_LIST",
                                           "REG_QWORD"};
  if (type >= 1 && type <= 11) return kNames[type];
  return "REG_" + SYS_Hex(type);
}

std::int32_t FM_System_ListRegistryKeys(std::int32_t request) { return ListHandler(request, true); }
std::int32_t FM_System_ListRegistryValues(std::int32_t request) { return ListHandler(request, false); }

// Checks run in order: the root, then the trimmed path and value name, then opening the key, then
// the deletion. The root has no default, so leaving it out fails as an invalid root. Opening the
// key first gives a missing key its own message, apart from a missing value.
std::int32_t FM_System_DeleteRegistryValue(std::int32_t request) {
  std::string root = SYS_ArgRaw(request, "root_key", "");
  std::string path = SYS_ArgRaw(request, "subkey_path", "");
  std::string name = SYS_ArgRaw(request, "value_name", "");
  std::string view = SYS_Upper(SYS_ArgRaw(request, "view", "DEFAULT"));
  SYS_Log(3, "FM_System_DeleteRegistryValue: Root: " + Quote(root) + ", Path: " + Quote(path) + ", Value: " +
                 Quote(name) + ", View: " + Quote(view));
  PLT_RegRoot hkey;
  if (!SYS_RegRoot(root, false, hkey)) {
    SYS_Log(1, "FM_System_DeleteRegistryValue: Invalid root key: " + root);
    return SYS_Error("INVALID_PARAMETER", "Invalid root key: " + root);
  }
  // A path or value name made only of whitespace counts as missing, since both are trimmed before
  // the test.
  if (SYS_Trim(path).empty() || SYS_Trim(name).empty()) {
    SYS_Log(1, "FM_System_DeleteRegistryValue: Missing required parameters.");
    return SYS_Error("MISSING_PARAMETER", "Both 'subkey_path' and 'value_name' parameters are required.");
  }
  std::uint32_t flag = SYS_RegViewFlag(view);
  std::string key = SYS_ThroughAnsi(SYS_Trim(path));
  if (std::uint32_t code = PLT_RegKeyExists(hkey, key, flag)) {
    SYS_Log(1, "FM_System_DeleteRegistryValue: Failed to open key. Path: " + path + ", Win32 Error: " +
                   SYS_Padded(code));
    return SYS_Error("REGISTRY_ERROR", "Failed to open registry key for deletion. Path: " + path +
                                           ", Win32 Error: " + SYS_Padded(code));
  }
  // The value name is trimmed and passed through the ANSI code page like the path, while the
  // messages quote it untrimmed.
  std::uint32_t code = PLT_RegDeleteValue(hkey, key, flag, SYS_ThroughAnsi(SYS_Trim(name)));
  if (code == 0) {
    SYS_Log(2, "FM_System_DeleteRegistryValue: Value '" + name + "' deleted from key: " + path);
    return SYS_Response("COMPLETED", "Registry value '" + name + "' deleted successfully from key: " + path);
  }
  // A deletion code of 2 is answered as value not found; any other non-zero code is quoted in the
  // generic failure.
  if (code == 2) {
    SYS_Log(4, "FM_System_DeleteRegistryValue: Value '" + name + "' not found in key: " + path);
    return SYS_Error("REGISTRY_ERROR", "Registry value '" + name + "' not found in key: " + path);
  }
  SYS_Log(1, "FM_System_DeleteRegistryValue: Failed to delete value. Name: " + name + ", Path: " + path +
                 ", Win32 Error: " + SYS_Padded(code));
  return SYS_Error("REGISTRY_ERROR", "Failed to delete registry value. Name: " + name + ", Path: " + path +
                                         ", Win32 Error: " + SYS_Padded(code));
}

std::int32_t FM_System_CreateRegistryKey(std::int32_t request) {
  std::string root, path;
  // A root_key that SYS_ArgString refuses is answered before any name check, and the message
  // quotes whatever root holds at that point.
  if (!SYS_ArgString(request, "root_key", true, root)) {
    SYS_Log(1, "FM_System_CreateRegistryKey: Invalid or missing 'root_key' parameter.");
    return SYS_Error("INVALID_PARAMETER", "Invalid or missing 'root_key' parameter: " + root);
  }
  if (!SYS_ArgString(request, "subkey_path", true, path)) {
    SYS_Log(1, "FM_System_CreateRegistryKey: Missing required parameter 'subkey_path'.");
    return SYS_Error("MISSING_PARAMETER", "The 'subkey_path' parameter is required.");
  }
  // The view is optional and upper-cased as in the list tools; an unknown view gives flag 0.
  std::string view = SYS_Upper(SYS_ArgOr(request, "view", "DEFAULT"));
  SYS_Log(3, "FM_System_CreateRegistryKey: Root: " + Quote(root) + ", Path: " + Quote(path) + ", View: " +
                 Quote(view));
  PLT_RegRoot hkey;
  if (!SYS_RegRoot(root, false, hkey)) {
    SYS_Log(1, "FM_System_CreateRegistryKey: Invalid root key: " + root);
    return SYS_Error("INVALID_PARAMETER", "Invalid root key: " + root);
  }
  // This trimmed test refuses a path that trims to nothing, whatever SYS_ArgString accepted.
  if (SYS_Trim(path).empty()) {
    SYS_Log(1, "FM_System_CreateRegistryKey: Missing required parameter 'subkey_path'.");
    return SYS_Error("MISSING_PARAMETER", "The 'subkey_path' parameter is required.");
  }
  bool created = false;
  // Opening an existing key is not a failure: created tells the two cases apart, and both answer
  // COMPLETED with different texts.
  std::uint32_t code = PLT_RegCreateKey(hkey, SYS_ThroughAnsi(SYS_Trim(path)), SYS_RegViewFlag(view), created);
  if (code != 0) {
    SYS_Log(1, "FM_System_CreateRegistryKey: Failed to create/open key. Path: " + path + ", Win32 Error: " +
                   SYS_Padded(code));
    return SYS_Error("REGISTRY_ERROR",
                     "Failed to create/open registry key. Path: " + path + ", Win32 Error: " + SYS_Padded(code));
  }
  if (created) {
    SYS_Log(2, "FM_System_CreateRegistryKey: Key created: " + path);
    return SYS_Response("COMPLETED", "Registry key created successfully: " + path);
  }
  SYS_Log(3, "FM_System_CreateRegistryKey: Key opened (existed): " + path);
  return SYS_Response("COMPLETED", "Registry key already existed, opened: " + path);
}

// The view asked for decides where the key is deleted (the server's own view
// when none is given), as for every other registry tool.
std::int32_t FM_System_DeleteRegistryKey(std::int32_t request) {
  SYS_Log(3, "FM_System_DeleteRegistryKey: Starting execution.");
  std::string root, path;
  // Both arguments are read with SYS_ArgString first, and a failure answers at once. The root name
  // is checked against the table only afterwards.
  if (!SYS_ArgString(request, "root_key", true, root)) {
    SYS_Log(1, "FM_System_DeleteRegistryKey: Failed to extract 'root_key'. Error: 1");
    return SYS_Error("INVALID_PARAMETER", "Invalid or missing 'root_key' parameter.");
  }
  if (!SYS_ArgString(request, "subkey_path", true, path)) {
    SYS_Log(1, "FM_System_DeleteRegistryKey: Failed to extract 'subkey_path'. Error: 1");
    return SYS_Error("MISSING_PARAMETER", "The 'subkey_path' parameter is required.");
  }
  std::string view = SYS_Upper(SYS_ArgOr(request, "view", "DEFAULT"));
  SYS_Log(3, "FM_System_DeleteRegistryKey: Extracted Root: " + Quote(root) + ", Path: " + Quote(path) + ", View: " +
                 Quote(view));
  PLT_RegRoot hkey;
  if (!SYS_RegRoot(root, false, hkey)) {
    SYS_Log(1, "FM_System_DeleteRegistryKey: Invalid root key: " + root);
    return SYS_Error("INVALID_PARAMETER", "Invalid root key: " + root);
  }
  std::uint32_t flag = SYS_RegViewFlag(view);
  // The path splits at its last backslash: "Software\Vendor\App" gives parent "Software\Vendor"
  // and leaf "App", while "App" alone gives an empty parent, the root itself. Each part is trimmed
  // after the split.
  std::size_t cut = path.rfind('\\');
  std::string parent = cut == std::string::npos ? std::string() : path.substr(0, cut);
  std::string leaf = cut == std::string::npos ? path : path.substr(cut + 1);
  std::string store_parent = SYS_ThroughAnsi(SYS_Trim(parent));
  std::int32_t answer;
  // The parent is opened first so that a missing parent is reported apart from a missing leaf,
  // which the tree deletion answers with code 2.
  if (std::uint32_t code = PLT_RegKeyExists(hkey, store_parent, flag)) {
    SYS_Log(1, "FM_System_DeleteRegistryKey: Failed to open parent key. Parent Path: " + parent + ", Win32 Error: " +
                   SYS_Padded(code));
    answer = SYS_Error("REGISTRY_ERROR", "Failed to open parent key for deletion. Parent Path: " + parent +
                                             ", Win32 Error: " + SYS_Padded(code));
  } else {
    // The whole subtree under the leaf is deleted, not only the key itself.
    std::uint32_t code2 = PLT_RegDeleteTree(hkey, store_parent, flag, SYS_ThroughAnsi(SYS_Trim(leaf)));
    if (code2 == 0) {
      SYS_Log(2, "FM_System_DeleteRegistryKey: Key deleted: " + path);
      answer = SYS_Response("COMPLETED", "Registry key and sub-tree deleted successfully: " + path);
    } else if (code2 == 2) {
      SYS_Log(4, "FM_System_DeleteRegistryKey: Key not found for deletion: " + path);
      answer = SYS_Error("REGISTRY_ERROR", "Registry key not found for deletion: " + path);
    } else {
      SYS_Log(1, "FM_System_DeleteRegistryKey: Failed to delete key. Path: " + path + ", Win32 Error: " +
                     SYS_Padded(code2));
      answer = SYS_Error("REGISTRY_ERROR",
                         "Failed to delete registry key. Path: " + path + ", Win32 Error: " + SYS_Padded(code2));
    }
  }
  // Every branch sets answer, so this log line records each result before it is returned.
  SYS_Log(3, "FM_System_DeleteRegistryKey: Returning handle: " + INT_HexHandle(static_cast<std::uint32_t>(answer)));
  return answer;
}
