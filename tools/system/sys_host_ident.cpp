// SystemTools::IdentifySvchostService and IdentifyConhostParent: what stands
// behind a service host or a console host process. A service runs inside a
// process when the service manager reports the process as the service's, or
// when the process's control group is the service's unit.
#include <cstdlib>

#include "platform/proc_list.h"
#include "platform/services.h"
#include "tools/system/sys_handlers_internal.h"
#include "tools/system/sys_host_ident_internal.h"
#include "tools/system/sys_processes_internal.h"
#include "tools/system/sys_text_internal.h"

namespace {

// A list failure with this code is reported as a failed connection to the service manager; any
// other non-zero code is reported as a failed enumeration.
constexpr std::uint32_t kUnreachable = 1722;

// Keeps the text after the last backslash, or the whole text when there is none:
// "C:\Windows\System32\svchost.exe" gives "svchost.exe".
std::string FileNamePart(const std::string& path) {
  std::size_t cut = path.rfind('\\');
  return cut == std::string::npos ? path : path.substr(cut + 1);
}

std::string Missing(std::int64_t pid) { return "Error: Process with PID " + SYS_Padded(pid) + " does not exist.\r\n"; }

// Returns the first service that belongs to the process, has a name, can be queried, and whose
// lower-cased image path holds "svchost.exe -k ". When no service qualifies, the answer is the
// no-match text. A failed list returns its own error text instead.
std::string ServiceSearch(std::uint32_t pid) {
  std::string result = "No matching service found for PID " + std::to_string(pid) + ".\r\n";
  std::vector<PLT_SvcInfo> services;
  if (std::uint32_t code = PLT_SvcList(services)) {
    std::string text = code == kUnreachable ? "Failed to connect to Service Control Manager. Error: " + SYS_Hex(code)
                                            : "Failed to enumerate services (second call). Error: " + SYS_Hex(code);
    SYS_Log(1, "INT_IdentifySvchostServiceByPID_SCMLogic: " + text);
    return text + "\r\n";
  }
  // The unit is upper-cased, as each service name is, so the name comparison ignores case. An
  // empty unit leaves only the process-id test, and a service with id 0 never matches by id.
  std::string unit = SYS_Upper(PLT_ProcServiceUnit(pid));
  for (const PLT_SvcInfo& s : services) {
    bool ours = (s.pid != 0 && s.pid == pid) || (!unit.empty() && SYS_Upper(s.name) == unit);
    if (!ours) continue;
    if (s.name.empty()) {
      SYS_Log(4, "INT_FindServiceDetailsByPID: Skipping a service without a name.");
      continue;
    }
    PLT_SvcInfo config;
    if (std::uint32_t code = PLT_SvcQuery(s.name.substr(0, 259), true, config)) {
      SYS_Log(1, "INT_FindServiceDetailsByPID: Could not query service '" + s.name + "'. Error: " + SYS_Hex(code));
      continue;
    }
    std::string image = SYS_ThroughAnsi(config.binary_path.substr(0, 260));
    std::string lower = SYS_Lower(image);
    if (lower.find("svchost.exe -k ") == std::string::npos) {
      SYS_Log(4, "INT_FindServiceDetailsByPID: Service '" + s.name + "' is not hosted by svchost.exe.");
      continue;
    }
    // The group is the first word after " -k " in the original-case path:
    // "C:\Windows\system32\svchost.exe -k netsvcs -p" gives rest "netsvcs -p" and group "netsvcs".
    std::size_t k = lower.find(" -k ");
    const std::string rest = SYS_Trim(image.substr(k + 4));
    const std::string group = rest.substr(0, rest.find(' '));
    return "Service '" + SYS_ThroughAnsi(s.name) + "' is running inside svchost.exe (PID " + std::to_string(pid) +
           ") under group '-k " + group + "'.\r\n";
  }
  return result;
}

}  // namespace

std::string SYS_IdentifySvchostText(std::uint32_t pid) {
  PLT_ProcEntry e;
  // A missing process is reported before its name is looked at. The name test ignores case, so
  // "SvcHost.exe" passes.
  if (!PLT_ProcFind(pid, e)) return Missing(pid);
  std::string name = SYS_ThroughAnsi(FileNamePart(e.name));
  if (SYS_Lower(name) != "svchost.exe")
    return "Error: Process with PID " + SYS_Padded(pid) + " is not a svchost.exe process (it's '" + name + "').\r\n";
  return ServiceSearch(pid);
}

std::string SYS_IdentifyConhostText(std::uint32_t pid) {
  PLT_ProcEntry e;
  if (!PLT_ProcFind(pid, e)) return Missing(pid);
  std::string name = SYS_ThroughAnsi(FileNamePart(e.name));
  if (SYS_Lower(name) != "conhost.exe")
    return "Error: Process with PID " + SYS_Padded(pid) + " is not a conhost.exe process (it's '" + name + "').\r\n";
  // A parent id of 0 is taken as unknown. When the parent is found, its file name is quoted;
  // otherwise only its id is given.
  if (e.ppid == 0) return "Error: Could not determine parent PID for conhost.exe PID " + SYS_Padded(pid) + ".\r\n";
  PLT_ProcEntry parent;
  if (PLT_ProcFind(e.ppid, parent))
    return "conhost.exe (PID " + std::to_string(pid) + ") is hosted by " + SYS_ThroughAnsi(FileNamePart(parent.name)) +
           " (PID " + std::to_string(e.ppid) + ").\r\n";
  return "conhost.exe (PID " + std::to_string(pid) + ") is hosted by process with Parent PID " +
         std::to_string(e.ppid) + " (name could not be resolved).\r\n";
}

std::int32_t FM_System_IdentifySvchostService(std::int32_t request) {
  std::string process_name = SYS_ArgOr(request, "process_name", "");
  std::int32_t pid = 0;
  SYS_ArgPid(request, "pid", pid);
  if (pid == 0 && process_name.empty())
    return SYS_Error("MISSING_PARAMETER", "Either 'pid' or 'process_name' (e.g., 'svchost.exe') must be provided.");
  // An explicit pid wins. Otherwise the first matching process in snapshot order is used, and its
  // id is cut from the entry between "PID: " and ", Name:" and trimmed, so padding does not
  // matter. A text that strtol cannot read yields 0 and the not-found error.
  if (pid == 0) {
    std::vector<std::string> list;
    if (SYS_ProcessList(list, process_name) == 0)
      return SYS_Error("PROCESS_NOT_FOUND", "No process found matching name: " + process_name);
    const std::string& first = list.front();
    std::size_t b = first.find("PID: "), e = first.find(", Name:");
    if (b != std::string::npos && e != std::string::npos && e > b + 5)
      pid = static_cast<std::int32_t>(std::strtol(SYS_Trim(first.substr(b + 5, e - b - 5)).c_str(), nullptr, 10));
    if (pid <= 0)
      return SYS_Error("PROCESS_NOT_FOUND", "Could not parse PID from process list for: " + process_name);
  }
  // Texts that begin with "Error:" go out here as the wrapped tool text, not as an error answer.
  std::string text = SYS_IdentifySvchostText(static_cast<std::uint32_t>(pid));
  if (text.empty()) return SYS_Error("SERVICE_IDENTIFICATION_ERROR", "Failed to identify service for PID: " + SYS_Padded(pid));
  return SYS_WrappedText(text);
}

std::int32_t FM_System_IdentifyConhostParent(std::int32_t request) {
  std::int32_t pid = 0;
  if (!SYS_ArgPid(request, "pid", pid))
    return SYS_Error("MISSING_PARAMETER", "The 'pid' parameter (of a conhost.exe process) must be provided.");
  std::string text = SYS_IdentifyConhostText(static_cast<std::uint32_t>(pid));
  if (text.empty())
    return SYS_Error("PARENT_IDENTIFICATION_ERROR", "Failed to identify parent for PID: " + SYS_Padded(pid));
  // A prefix test: any text opening with "Error:" becomes a PARENT_IDENTIFICATION_ERROR carrying
  // that text, so a wrong process name or an unknown parent is answered as a failure.
  if (text.rfind("Error:", 0) == 0) return SYS_Error("PARENT_IDENTIFICATION_ERROR", text);
  return SYS_WrappedText(text);
}
