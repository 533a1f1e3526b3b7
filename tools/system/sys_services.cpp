// SystemTools service tools: list, details, start, stop and restart. The
// control tools need elevation; they send their command only from a state
// that leads to the target, then poll every 500 ms until the target, a state
// off the way, or the time-out. Failures are sentences of the report text.
#include <atomic>

#include "foundation/text_helpers.h"
#include "platform/clock.h"
#include "platform/services.h"
#include "server/util/text_util.h"
#include "server/util/utl_params.h"
#include "tools/system/sys_handlers_internal.h"
#include "tools/system/sys_services_internal.h"
#include "tools/system/sys_text_internal.h"

namespace {

constexpr std::size_t kMaxName = 259;
constexpr std::uint32_t kUnreachable = 1722;

std::string Cut(std::string_view text) { return std::string(text.substr(0, kMaxName)); }

// The service as the manager opens it; "" with the open error text.
bool OpenService(const std::string& name, std::string& store_name, std::string& error) {
  store_name = SYS_ThroughAnsi(SYS_Trim(name));
  PLT_SvcInfo info;
  std::uint32_t code = PLT_SvcQuery(store_name, false, info);
  if (code == kUnreachable) {
    error = "Failed to connect to SCM. Error: " + SYS_Hex(code);
    return false;
  }
  if (code != 0) {
    error = "Failed to open service '" + name + "'. Error: " + SYS_Hex(code);
    return false;
  }
  store_name = info.name;
  return true;
}

bool QueryState(const std::string& store_name, std::uint32_t& state, std::uint32_t& code) {
  PLT_SvcInfo info;
  code = PLT_SvcQuery(store_name, false, info);
  state = info.state;
  return code == 0;
}

std::uint32_t Ticks() { return static_cast<std::uint32_t>(PLT_TickMs()); }

std::atomic<std::uint32_t> g_poll_ms{500};

bool WaitState(const std::string& store_name, std::uint32_t target, std::int32_t timeout, std::string& message) {
  std::uint32_t start = Ticks();
  for (;;) {
    PLT_SleepMs(g_poll_ms.load());
    std::uint32_t state = 0, code = 0;
    if (!QueryState(store_name, state, code)) {
      message = "Query status failed. Error: " + SYS_Hex(code);
      return false;
    }
    if (state == target) return true;
    if (target == PLT_kSvcRunning && state != PLT_kSvcStartPending && state != PLT_kSvcContinuePending) {
      message = "Unexpected state during start: " + SYS_Padded(state);
      return false;
    }
    if (target == PLT_kSvcStopped && state != PLT_kSvcStopPending && state != PLT_kSvcPausePending) {
      message = "Unexpected state during stop: " + SYS_Padded(state);
      return false;
    }
    if (static_cast<std::int64_t>(static_cast<std::uint32_t>(Ticks() - start)) >= timeout) {
      message = "Timeout after " + SYS_Padded(timeout) + " ms.";
      return false;
    }
  }
}

bool StartAndWait(const std::string& store_name, std::int32_t timeout, std::string& message) {
  std::uint32_t state = 0, code = 0;
  if (!QueryState(store_name, state, code)) {
    message = "Failed to query initial status. Error: " + SYS_Hex(code);
    return false;
  }
  if (state == PLT_kSvcRunning) {
    message = "Service is already running.";
    return true;
  }
  if (state != PLT_kSvcStopped) {
    message = "Service is in state " + SYS_Padded(state) + " and cannot be started.";
    return false;
  }
  if ((code = PLT_SvcStart(store_name)) != 0) {
    message = "Start command failed. Error: " + SYS_Hex(code);
    return false;
  }
  if (!WaitState(store_name, PLT_kSvcRunning, timeout, message)) return false;
  message = "Service started successfully.";
  return true;
}

bool StopAndWait(const std::string& store_name, std::int32_t timeout, std::string& message) {
  std::uint32_t state = 0, code = 0;
  if (!QueryState(store_name, state, code)) {
    message = "Failed to query initial status. Error: " + SYS_Hex(code);
    return false;
  }
  if (state == PLT_kSvcStopped) {
    message = "Service is already stopped.";
    return true;
  }
  if (state == PLT_kSvcRunning || state == PLT_kSvcPaused) {
    if ((code = PLT_SvcStop(store_name)) != 0) {
      message = "Stop control failed. Error: " + SYS_Hex(code);
      return false;
    }
  }
  if (!WaitState(store_name, PLT_kSvcStopped, timeout, message)) return false;
  message = "Service stopped successfully.";
  return true;
}

std::string ServiceTypeText(std::uint32_t type) {
  switch (type) {
    case 0x10: return "Win32 Own Process";
    case 0x20: return "Win32 Share Process";
    case 1: return "Kernel Driver";
    case 2: return "File System Driver";
    default: return "Unknown Type (" + SYS_Padded(type) + ")";
  }
}

std::string StartTypeDetail(std::uint32_t type) {
  return type <= 4 ? SYS_ServiceStartTypeText(type) : "Unknown (" + SYS_Padded(type) + ")";
}

std::string OrNA(const std::string& text) { return text.empty() ? "N/A" : SYS_ThroughAnsi(Cut(text)); }

std::string NameArg(std::int32_t request) { return SYS_ArgRaw(request, "service_name", ""); }

using Report = std::string (*)(std::int32_t request, const std::string& name);

// The start and restart handlers write the same log lines under their names.
std::int32_t ControlHandler(std::int32_t request, const char* who, Report report, bool logs) {
  std::string name = NameArg(request);
  if (name.empty()) return SYS_Error("MISSING_PARAMETER", "The 'service_name' parameter is required.");
  std::string text;
  std::string me = who;
  if (!PLT_IsElevated()) {
    text = "Error: Administrator privileges required to control services.";
    if (logs) SYS_Log(3, me + ": Not elevated. W_ExecutionResult set to: '" + text + "'");
  } else {
    text = report(request, name);
    if (logs) SYS_Log(3, me + ": Executed helper. W_ExecutionResult set to: '" + text + "'");
  }
  if (logs) SYS_Log(3, me + ": About to call UTL_BuildTextResultJson with W_ExecutionResult: '" + text + "'");
  std::int32_t result = SYS_WrappedText(text, logs ? std::string_view(me) : std::string_view());
  if (logs) SYS_Log(3, me + ": Returning final handle: " + INT_HexHandle(static_cast<std::uint32_t>(result)));
  return result;
}

std::string StartReport(std::int32_t request, const std::string& name) {
  return SYS_StartServiceReport(name, UTL_GetParamLong(request, u"params.arguments.timeout_ms", 30000));
}
std::string StopReport(std::int32_t request, const std::string& name) {
  return SYS_StopServiceReport(name, UTL_GetParamLong(request, u"params.arguments.timeout_ms", 30000));
}
std::string RestartReport(std::int32_t request, const std::string& name) {
  return SYS_RestartServiceReport(name, UTL_GetParamLong(request, u"params.arguments.stop_timeout_ms", 30000),
                                  UTL_GetParamLong(request, u"params.arguments.start_timeout_ms", 30000));
}

}  // namespace

void SYS_SetServicePollMs(std::uint32_t ms) { g_poll_ms.store(ms ? ms : 500); }

std::string SYS_ServiceStateText(std::uint32_t state) {
  static constexpr const char* kWords[] = {"Stopped",          "Start Pending", "Stop Pending", "Running",
                                           "Continue Pending", "Pause Pending", "Paused"};
  return state >= 1 && state <= 7 ? kWords[state - 1] : "Unknown";
}

std::string SYS_ServiceStartTypeText(std::uint32_t type) {
  static constexpr const char* kWords[] = {"Boot", "System", "Auto", "Manual", "Disabled"};
  return type <= 4 ? kWords[type] : "Unknown";
}

std::string SYS_StartServiceReport(const std::string& name, std::int32_t timeout) {
  std::string store_name, message;
  if (!OpenService(name, store_name, message)) return message;
  return StartAndWait(store_name, timeout, message) ? "Service '" + name + "' started successfully. " + message
                                                    : "Failed to start service '" + name + "'. " + message;
}

std::string SYS_StopServiceReport(const std::string& name, std::int32_t timeout) {
  if (!PLT_IsElevated()) return "Administrator privileges required to stop service '" + name + "'.";
  std::string store_name, message;
  if (!OpenService(name, store_name, message)) return message;
  return StopAndWait(store_name, timeout, message) ? "Service '" + name + "' was stopped successfully. " + message
                                                   : "Failed to stop service '" + name + "'. " + message;
}

std::string SYS_RestartServiceReport(const std::string& name, std::int32_t stop_timeout, std::int32_t start_timeout) {
  std::string store_name, message;
  if (!OpenService(name, store_name, message)) return message;
  if (!StopAndWait(store_name, stop_timeout, message))
    return "Failed to stop service '" + name + "' during restart. " + message;
  std::uint32_t state = 0, code = 0;
  if (!QueryState(store_name, state, code))
    return "Restart failed for service '" + name + "'. Failed to query status before start after stop. Error: " +
           SYS_Hex(code);
  if (state == PLT_kSvcRunning)
    return "Service '" + name + "' is already running after stop attempt (possibly auto-restarted).";
  if (state != PLT_kSvcStopped)
    return "Restart failed for service '" + name + "'. Service '" + name + "' is in unexpected state (" +
           SYS_Padded(state) + ") after stop attempt.";
  return StartAndWait(store_name, start_timeout, message)
             ? "Service '" + name + "' restarted successfully. " + message
             : "Failed to start service '" + name + "' during restart. " + message;
}

std::string SYS_ServiceDetailsText(const std::string& name) {
  PLT_SvcInfo info;
  if (PLT_SvcQuery(SYS_ThroughAnsi(Cut(name)), true, info) != 0) return {};
  std::string text = "Service Details for '" + name + "':\r\n\r\n";
  text += "Display Name: " + OrNA(info.display_name) + "\r\n";
  text += "Description: " + OrNA(info.description) + "\r\n";
  text += "Status: " + SYS_ServiceStateText(info.state) + "\r\n";
  text += "Service Type: " + ServiceTypeText(info.type) + "\r\n";
  text += "Start Type: " + StartTypeDetail(info.start_type) + "\r\n";
  text += "Running PID: " + std::to_string(info.state == PLT_kSvcStopped ? 0 : info.pid) + "\r\n";
  text += "Start Name: " + OrNA(info.start_name) + "\r\n";
  // A service's command line may carry a secret: it is shown, never logged.
  text += "Binary Path: " + OrNA(info.binary_path) + "\r\n";
  return text;
}

std::size_t SYS_ServiceList(std::vector<std::string>& list, std::string_view filter) {
  list.clear();
  std::vector<PLT_SvcInfo> services;
  if (PLT_SvcList(services) != 0) return 0;
  std::string pattern = SYS_ToAnsi(SYS_Upper(SYS_Trim(filter)));
  for (const PLT_SvcInfo& s : services) {
    std::string name = SYS_ToAnsi(Cut(s.name)), display = SYS_ToAnsi(Cut(s.display_name));
    bool keep = pattern.empty() || X_WildcardMatch(SYS_Upper(name), pattern) ||
                X_WildcardMatch(SYS_Upper(display), pattern);
    if (keep)
      list.push_back("Name: " + name + ", DisplayName: " + display + ", Status: " + SYS_ServiceStateText(s.state) +
                     ", StartType: " + SYS_ServiceStartTypeText(s.start_type));
  }
  return list.size();
}

std::int32_t FM_System_ListServices(std::int32_t request) {
  SYS_Log(3, "FM_System_ListServices: Starting execution. Handle: " + INT_HexHandle(static_cast<std::uint32_t>(request)));
  std::string filter = SYS_FirstArg(request, {"filter_pattern", "name", "options"});
  SYS_Log(3, "FM_System_ListServices: Extracted filter: '" + filter + "', S_Filter: '" + filter + "'");
  std::vector<std::string> list;
  std::size_t count = SYS_ServiceList(list, filter);
  std::string text;
  if (count > 0) {
    text = SYS_TextList(list, "Service List:");
    SYS_Log(3, "FM_System_ListServices: Service list created with " + std::to_string(count) + " items");
    SYS_Log(3, "FM_System_ListServices: Result preview: " + text.substr(0, 100));
  } else {
    SYS_Log(3, "FM_System_ListServices: No services found or error occurred");
    text = "No services found matching the criteria.";
  }
  std::int32_t result = SYS_Response("COMPLETED", text);
  SYS_Log(3, "FM_System_ListServices: Built final response handle: " + INT_HexHandle(static_cast<std::uint32_t>(result)));
  return result;
}

std::int32_t FM_System_StartService(std::int32_t request) {
  return ControlHandler(request, "FM_System_StartService", StartReport, true);
}
std::int32_t FM_System_StopService(std::int32_t request) {
  return ControlHandler(request, "FM_System_StopService", StopReport, false);
}
std::int32_t FM_System_RestartService(std::int32_t request) {
  return ControlHandler(request, "FM_System_RestartService", RestartReport, true);
}

std::int32_t FM_System_GetServiceDetails(std::int32_t request) {
  std::string name = NameArg(request);
  if (SYS_Trim(name).empty())
    return SYS_Error("MISSING_PARAMETER", "The required 'service_name' parameter was not provided.");
  std::string text = SYS_ServiceDetailsText(name);
  if (text.empty()) return SYS_Error("SERVICE_QUERY_ERROR", "Failed to query details for service: " + name);
  return SYS_WrappedText(text);
}
