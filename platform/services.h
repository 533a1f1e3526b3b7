// The service manager without Windows. Two backends behind one interface:
//   - the system's service manager over D-Bus (its ".service" units), when
//     the system bus answers and has a service manager on it;
//   - otherwise a table of our own in the file "services.tsv" beside the
//     program (containers, CI, tests).
// Service names compare without regard to letter case.
//
// Each call answers 0 or a Windows error code: 1060 (no such service), 1056
// (already running), 1062 (not running), 5 (access denied), 1722 (the
// service manager cannot be reached), 13 (a table that cannot be read), 31 (any other refusal of the service manager).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Whether the server runs elevated (effective user id 0), as controlling
// services requires.
bool PLT_IsElevated();

// Service states and start types as the service tools number them.
constexpr std::uint32_t PLT_kSvcStopped = 1, PLT_kSvcStartPending = 2, PLT_kSvcStopPending = 3,
                        PLT_kSvcRunning = 4, PLT_kSvcContinuePending = 5, PLT_kSvcPausePending = 6,
                        PLT_kSvcPaused = 7;
constexpr std::uint32_t PLT_kSvcOwnProcess = 0x10;

struct PLT_SvcInfo {
  std::string name;          // the manager's spelling
  std::string display_name;
  std::uint32_t type = PLT_kSvcOwnProcess;
  std::uint32_t state = PLT_kSvcStopped;
  std::uint32_t pid = 0;     // 0 when not running or unknown
  // Configuration (filled by PLT_SvcQuery with config, and by the table's list).
  std::uint32_t start_type = 3;  // 0 boot .. 4 disabled
  std::string description;
  std::string binary_path;
  std::string start_name;
};

// Every service, in the manager's order, with its name, display name,
// state and start type; the table also gives the rest.
std::uint32_t PLT_SvcList(std::vector<PLT_SvcInfo>& out);
// One service by name: status, and with `config` its configuration too.
std::uint32_t PLT_SvcQuery(std::string_view name, bool config, PLT_SvcInfo& out);
// Asks a stopped service to start (1056 when it is not stopped).
std::uint32_t PLT_SvcStart(std::string_view name);
// Asks a running or paused service to stop (1062 otherwise).
std::uint32_t PLT_SvcStop(std::string_view name);

// The backend: 0 decides on first use (and stays), 1 the table, 2 the bus.
// For tests, as is the table's path ("" restores "services.tsv" beside the
// program).
void PLT_SvcUseBackend(int backend);
int PLT_SvcBackend();
void PLT_SvcSetTableFile(std::string_view native_path);
// At start-up: removes the temporary files that rewrites of the table cut
// short by the end of the process left beside it (under the table's locks);
// the paths removed.
std::vector<std::u16string> PLT_SvcRemoveInterruptedWrites();

// The table's text format, for the tests and the fuzz harness: one service a
// line, fields separated by tabs: name, display name, state, start type,
// type, pid, binary path, start name, description. Lines starting with "#"
// and empty lines are skipped. False when a line does not fit.
bool PLT_SvcParseTable(std::string_view text, std::vector<PLT_SvcInfo>& out);
std::string PLT_SvcFormatTable(const std::vector<PLT_SvcInfo>& services);

// The D-Bus backend itself (same contract), for the backend's own tests.
std::uint32_t PLT_SvcBusProbe();  // 0 when the bus has a service manager
std::uint32_t PLT_SvcBusList(std::vector<PLT_SvcInfo>& out);
std::uint32_t PLT_SvcBusQuery(std::string_view name, bool config, PLT_SvcInfo& out);
std::uint32_t PLT_SvcBusStart(std::string_view name);
std::uint32_t PLT_SvcBusStop(std::string_view name);
