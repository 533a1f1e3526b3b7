// SystemTools::ListProcesses: the running processes whose executable name
// matches a wildcard filter, one snapshot per call.
#include "foundation/text_helpers.h"
#include "platform/proc_list.h"
#include "tools/system/sys_handlers_internal.h"
#include "tools/system/sys_processes_internal.h"
#include "tools/system/sys_text_internal.h"

namespace {

// The list stops as soon as it holds this many entries; later processes in the snapshot are not
// looked at.
constexpr std::size_t kMaxEntries = 10001;

// The tail must be given in lower case, since only the end of the text is lowered before the
// comparison.
bool EndsWithNoCase(const std::string& text, std::string_view tail) {
  return text.size() >= tail.size() && SYS_Lower(text.substr(text.size() - tail.size())) == tail;
}

}  // namespace

// Worked case: '/I "Notepad.EXE"' is trimmed, loses /i, loses its quotes, has no wildcard, loses
// .EXE and becomes "Notepad.*". The ".exe" and then the ".dll" are both cut, so "x.dll.exe" gives
// "x.*"; a text left empty gives "*".
std::string SYS_ProcessPattern(std::string_view filter) {
  std::string f = SYS_Trim(filter);
  SYS_Log(3, "INT_ParseProcessFilter: Trimmed filter: '" + f + "'");
  if (f.size() >= 2 && SYS_Lower(f.substr(0, 2)) == "/i") {
    f = SYS_Trim(f.substr(2));
    SYS_Log(3, "INT_ParseProcessFilter: Dropped /i: '" + f + "'");
  }
  // Quotes are taken off only when both ends carry one and the text is longer than one character,
  // so a lone quote stays.
  if (f.size() > 1 && f.front() == '"' && f.back() == '"') f = f.substr(1, f.size() - 2);
  f = SYS_Trim(f);
  if (f.empty()) {
    SYS_Log(3, "INT_ParseProcessFilter: Empty filter, pattern '*'");
    return "*";
  }
  if (f.find_first_of("*?") != std::string::npos) {
    SYS_Log(3, "INT_ParseProcessFilter: Wildcard pattern: '" + f + "'");
    return f;
  }
  if (EndsWithNoCase(f, ".exe")) f.resize(f.size() - 4);
  if (EndsWithNoCase(f, ".dll")) f.resize(f.size() - 4);
  f += ".*";
  SYS_Log(3, "INT_ParseProcessFilter: Name pattern: '" + f + "'");
  return f;
}

// Executables here have no extension: a name without a dot is also tried
// with one, so that "notepad.*" (what the filter notepad.exe becomes) finds
// the program notepad.
bool SYS_ProcessNameMatches(std::string_view name, std::string_view pattern) {
  // "*" accepts every name without calling the wildcard test.
  if (pattern == "*") return true;
  std::string ansi = SYS_ToAnsi(name);
  if (X_WildcardMatch(ansi, pattern)) return true;
  return ansi.find('.') == std::string::npos && X_WildcardMatch(ansi + ".", pattern);
}

std::size_t SYS_ProcessList(std::vector<std::string>& list, std::string_view filter) {
  // The list is cleared first, so a failed snapshot and an empty one both leave it empty and
  // return 0.
  list.clear();
  std::string pattern = SYS_ToAnsi(SYS_ProcessPattern(filter));
  SYS_Log(3, "INT_Make_Process_List: Standardized pattern: '" + pattern + "'");
  std::vector<PLT_ProcEntry> snapshot;
  if (!PLT_ProcSnapshot(snapshot)) {
    SYS_Log(1, "INT_Make_Process_List: Failed to create process snapshot");
    return 0;
  }
  if (snapshot.empty()) {
    SYS_Log(3, "INT_Make_Process_List: No processes found");
    return 0;
  }
  list.reserve(1000);
  for (const PLT_ProcEntry& p : snapshot) {
    if (SYS_ProcessNameMatches(p.name, pattern))
      list.push_back("PID: " + SYS_Padded(p.pid) + ", Name: " + SYS_ToAnsi(p.name));
    if (list.size() >= kMaxEntries) break;
  }
  if (!list.empty())
    SYS_Log(3, "INT_Make_Process_List: Found " + std::to_string(list.size()) + " processes matching pattern '" +
                   pattern + "'");
  else
    SYS_Log(3, "INT_Make_Process_List: No processes matched pattern '" + pattern + "'");
  return list.size();
}

std::int32_t FM_System_ListProcesses(std::int32_t request) {
  std::string filter = SYS_FirstArg(request, {"filter_pattern", "name", "options"});
  // An absent filter lists every process. The answer is COMPLETED even when nothing matched or no
  // snapshot could be taken.
  if (filter.empty()) filter = "*";
  SYS_Log(3, "FM_System_ListProcesses: Filter: '" + filter + "'");
  std::vector<std::string> list;
  std::string text = SYS_ProcessList(list, filter) > 0 ? SYS_TextList(list, "Process List:")
                                                       : "No processes found matching the criteria.";
  return SYS_Response("COMPLETED", text);
}
