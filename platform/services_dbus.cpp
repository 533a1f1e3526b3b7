// The service backend over the system bus: the service manager's ".service"
// units. Each call opens its own connection (a connection belongs to one
// thread), and every method call waits at most kCallTimeoutUs.
#include <systemd/sd-bus.h>

#include <cstring>
#include <memory>

#include "platform/services.h"
#include "platform/textcase.h"

namespace {

// The service manager's bus name, object path and interfaces; every unit call in this file goes to
// kDest.
constexpr const char* kDest = "org.freedesktop.systemd1";
constexpr const char* kManagerPath = "/org/freedesktop/systemd1";
constexpr const char* kManager = "org.freedesktop.systemd1.Manager";
constexpr const char* kUnit = "org.freedesktop.systemd1.Unit";
constexpr const char* kService = "org.freedesktop.systemd1.Service";
constexpr std::uint64_t kCallTimeoutUs = 5'000'000;
// Caps the rows ListUnits keeps; past it the remaining units are dropped and the list still
// succeeds.
constexpr std::size_t kMaxUnits = 100000;
constexpr std::uint32_t kNoService = 1060, kUnreachable = 1722, kOther = 31;

// Flushes any queued outgoing messages, then closes the connection and drops its reference.
struct BusDeleter {
  void operator()(sd_bus* b) const { sd_bus_flush_close_unref(b); }
};
using Bus = std::unique_ptr<sd_bus, BusDeleter>;

struct MsgDeleter {
  void operator()(sd_bus_message* m) const { sd_bus_message_unref(m); }
};
using Msg = std::unique_ptr<sd_bus_message, MsgDeleter>;

// A bus error, freed on every path.
struct Error {
  sd_bus_error e = SD_BUS_ERROR_NULL;
  ~Error() { sd_bus_error_free(&e); }
  // Named bus errors map first; with no error set, a negative return counts as unreachable and any
  // other as success. Unlisted names answer kOther, and a masked unit answers 1058.
  std::uint32_t Code(int r) const {
    if (sd_bus_error_is_set(&e)) {
      if (sd_bus_error_has_name(&e, "org.freedesktop.systemd1.NoSuchUnit") ||
          sd_bus_error_has_name(&e, "org.freedesktop.systemd1.LoadFailed"))
        return kNoService;
      if (sd_bus_error_has_name(&e, "org.freedesktop.DBus.Error.AccessDenied") ||
          sd_bus_error_has_name(&e, "org.freedesktop.DBus.Error.InteractiveAuthorizationRequired"))
        return 5;
      if (sd_bus_error_has_name(&e, "org.freedesktop.systemd1.UnitMasked")) return 1058;
      if (sd_bus_error_has_name(&e, "org.freedesktop.DBus.Error.ServiceUnknown") ||
          sd_bus_error_has_name(&e, "org.freedesktop.DBus.Error.NoReply") ||
          sd_bus_error_has_name(&e, "org.freedesktop.DBus.Error.Timeout"))
        return kUnreachable;
      return kOther;
    }
    return r < 0 ? kUnreachable : 0;
  }
};

// A fresh system-bus connection, nullptr when the bus cannot be opened; the time-out set here
// bounds every method call made on it.
Bus Open() {
  sd_bus* b = nullptr;
  if (sd_bus_open_system(&b) < 0) return nullptr;
  sd_bus_set_method_call_timeout(b, kCallTimeoutUs);
  return Bus(b);
}

constexpr std::string_view kSuffix = ".service";

// Case-sensitive, and something must precede the suffix: "cron.service" passes, ".service" and
// "cron.SERVICE" do not.
bool EndsWithService(std::string_view unit) {
  return unit.size() > kSuffix.size() && unit.substr(unit.size() - kSuffix.size()) == kSuffix;
}

// A service's name without ".service" (in any case) at its end.
std::string BareName(std::string_view name) {
  // The strict size test keeps a name that is only the suffix: "Cron.SERVICE" becomes "Cron",
  // while ".service" stays as it is.
  if (name.size() > kSuffix.size() &&
      PLT_UpperCaseUtf8(name.substr(name.size() - kSuffix.size())) == PLT_UpperCaseUtf8(kSuffix))
    name.remove_suffix(kSuffix.size());
  return std::string(name);
}

// Any ActiveState not listed answers 0, which matches none of the PLT_kSvc states.
std::uint32_t StateOf(std::string_view active) {
  if (active == "active" || active == "reloading" || active == "refreshing") return PLT_kSvcRunning;
  if (active == "inactive" || active == "failed") return PLT_kSvcStopped;
  if (active == "activating") return PLT_kSvcStartPending;
  if (active == "deactivating") return PLT_kSvcStopPending;
  return 0;
}

// Prefix tests take "enabled-runtime" with "enabled" and "masked-runtime" with "masked"; every
// other value, including the empty string of a failed read, gives 3.
std::uint32_t StartTypeOf(std::string_view file_state) {
  if (file_state.rfind("enabled", 0) == 0 || file_state == "alias") return 2;
  if (file_state.rfind("masked", 0) == 0) return 4;
  return 3;
}

struct UnitRow {
  std::string name, description, active, path;
};

std::uint32_t ListUnits(sd_bus* bus, std::vector<UnitRow>& rows) {
  rows.clear();
  Error err;
  sd_bus_message* raw = nullptr;
  int r = sd_bus_call_method(bus, kDest, kManagerPath, kManager, "ListUnits", &err.e, &raw, "");
  Msg reply(raw);
  if (r < 0) return err.Code(r);
  // The reply must hold an array of ten-field structs; anything else answers kOther.
  if (sd_bus_message_enter_container(raw, 'a', "(ssssssouso)") < 0) return kOther;
  const char *id, *desc, *load, *active, *sub, *following, *path, *job_type, *job_path;
  std::uint32_t job_id;
  // The read answers more than 0 for each struct, 0 at the array's end and less than 0 for a
  // malformed entry, which fails the whole list.
  while ((r = sd_bus_message_read(raw, "(ssssssouso)", &id, &desc, &load, &active, &sub, &following, &path, &job_id,
                                  &job_type, &job_path)) > 0) {
    // Skips other unit kinds and units the manager knows by name but has no file for.
    if (!EndsWithService(id) || std::strcmp(load, "not-found") == 0) continue;
    if (rows.size() >= kMaxUnits) break;
    rows.push_back(UnitRow{BareName(id), desc, active, path});
  }
  return r < 0 ? kOther : 0;
}

// A failed read or a null value gives an empty string, so callers cannot tell a missing property
// from an empty one.
std::string GetString(sd_bus* bus, const std::string& path, const char* iface, const char* member) {
  Error err;
  char* value = nullptr;
  if (sd_bus_get_property_string(bus, kDest, path.c_str(), iface, member, &err.e, &value) < 0) return {};
  std::string out(value ? value : "");
  free(value);
  return out;
}

// The unit's object path for a service name, found without regard to case.
std::uint32_t Resolve(sd_bus* bus, std::string_view name, std::string& unit_name, std::string& path) {
  // Tries the exact name "<bare>.service" through LoadUnit first; only when that finds nothing
  // does it compare case-insensitively against the loaded service units from ListUnits. Other
  // errors end the search at once.
  std::string bare = BareName(name);
  if (bare.empty()) return kNoService;
  Error err;
  sd_bus_message* raw = nullptr;
  std::string unit = bare + ".service";
  int r = sd_bus_call_method(bus, kDest, kManagerPath, kManager, "LoadUnit", &err.e, &raw, "s", unit.c_str());
  Msg reply(raw);
  if (r >= 0) {
    const char* p = nullptr;
    if (sd_bus_message_read(raw, "o", &p) > 0 && p) {
      path = p;
      // LoadUnit also answers for names with no unit file behind them; their "not-found" load
      // state sends the search on to the list.
      if (GetString(bus, path, kUnit, "LoadState") != "not-found") {
        unit_name = bare;
        return 0;
      }
    }
  } else {
    std::uint32_t code = err.Code(r);
    if (code != kNoService) return code;
  }
  // Another spelling of a loaded unit's name.
  std::vector<UnitRow> rows;
  if (std::uint32_t code = ListUnits(bus, rows)) return code;
  std::string up = PLT_UpperCaseUtf8(bare);
  for (const UnitRow& row : rows)
    if (PLT_UpperCaseUtf8(row.name) == up) {
      // The manager's spelling replaces the caller's, e.g. "CRON" resolves to a loaded "cron".
      unit_name = row.name;
      path = row.path;
      return 0;
    }
  return kNoService;
}

// The unit's first ExecStart command as one line, or empty when the property cannot be read or
// lists no command.
std::string ExecStartText(sd_bus* bus, const std::string& path) {
  Error err;
  sd_bus_message* raw = nullptr;
  int r = sd_bus_get_property(bus, kDest, path.c_str(), kService, "ExecStart", &err.e, &raw, "a(sasbttttuii)");
  Msg reply(raw);
  if (r < 0 || sd_bus_message_enter_container(raw, 'a', "(sasbttttuii)") <= 0 ||
      sd_bus_message_enter_container(raw, 'r', "sasbttttuii") <= 0)
    return {};
  const char* program = nullptr;
  if (sd_bus_message_read(raw, "s", &program) <= 0 || !program) return {};
  std::string text = program;
  // e.g. program "/usr/sbin/cron" with argv ["cron", "-f"] gives "/usr/sbin/cron -f".
  if (sd_bus_message_enter_container(raw, 'a', "s") > 0) {
    const char* arg;
    bool first = true;
    while (sd_bus_message_read(raw, "s", &arg) > 0) {
      if (!first) text += ' ';  // argv[0] repeats the program
      if (!first) text += arg;
      first = false;
    }
  }
  return text;
}

// out is reset only after the name resolves, so a failed lookup leaves it untouched. Failed
// property reads leave empty strings or defaults rather than failing the call; an unread
// ActiveState gives state 0. The display name repeats the description.
std::uint32_t Query(sd_bus* bus, std::string_view name, bool config, PLT_SvcInfo& out) {
  std::string unit_name, path;
  if (std::uint32_t code = Resolve(bus, name, unit_name, path)) return code;
  out = PLT_SvcInfo{};
  out.name = unit_name;
  out.description = GetString(bus, path, kUnit, "Description");
  out.display_name = out.description;
  out.state = StateOf(GetString(bus, path, kUnit, "ActiveState"));
  Error err;
  std::uint32_t pid = 0;
  if (sd_bus_get_property_trivial(bus, kDest, path.c_str(), kService, "MainPID", &err.e, 'u', &pid) >= 0)
    out.pid = pid;
  if (config) {
    out.start_type = StartTypeOf(GetString(bus, path, kUnit, "UnitFileState"));
    out.binary_path = ExecStartText(bus, path);
    out.start_name = GetString(bus, path, kService, "User");
    // An empty User property means the unit runs as root.
    if (out.start_name.empty()) out.start_name = "root";
  }
  return 0;
}

// The state test comes first, so a pending service answers 1056 to a start and 1062 to a stop.
// Success means the manager queued the job in "replace" mode; the call does not wait for the job
// to finish.
std::uint32_t Job(std::string_view name, const char* method, bool want_stopped) {
  Bus bus = Open();
  if (!bus) return kUnreachable;
  PLT_SvcInfo info;
  if (std::uint32_t code = Query(bus.get(), name, false, info)) return code;
  if (want_stopped && info.state != PLT_kSvcStopped) return 1056;
  if (!want_stopped && info.state != PLT_kSvcRunning && info.state != PLT_kSvcPaused) return 1062;
  std::string unit = info.name + ".service";
  Error err;
  sd_bus_message* raw = nullptr;
  int r = sd_bus_call_method(bus.get(), kDest, kManagerPath, kManager, method, &err.e, &raw, "ss", unit.c_str(),
                             "replace");
  Msg reply(raw);
  return r < 0 ? err.Code(r) : 0;
}

}  // namespace

// Asks the bus daemon whether the service manager's name has an owner; a failed call, an
// unreadable reply or no owner all answer kUnreachable.
std::uint32_t PLT_SvcBusProbe() {
  Bus bus = Open();
  if (!bus) return kUnreachable;
  Error err;
  sd_bus_message* raw = nullptr;
  int r = sd_bus_call_method(bus.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                             "NameHasOwner", &err.e, &raw, "s", kDest);
  Msg reply(raw);
  int has = 0;
  if (r < 0 || sd_bus_message_read(raw, "b", &has) <= 0 || !has) return kUnreachable;
  return 0;
}

// Costs one extra property read per row for the start type; binary path, start name and pid keep
// their defaults.
std::uint32_t PLT_SvcBusList(std::vector<PLT_SvcInfo>& out) {
  out.clear();
  Bus bus = Open();
  if (!bus) return kUnreachable;
  std::vector<UnitRow> rows;
  if (std::uint32_t code = ListUnits(bus.get(), rows)) return code;
  for (UnitRow& row : rows) {
    PLT_SvcInfo s;
    s.name = std::move(row.name);
    s.display_name = row.description;
    s.description = std::move(row.description);
    s.state = StateOf(row.active);
    s.start_type = StartTypeOf(GetString(bus.get(), row.path, kUnit, "UnitFileState"));
    out.push_back(std::move(s));
  }
  return 0;
}

std::uint32_t PLT_SvcBusQuery(std::string_view name, bool config, PLT_SvcInfo& out) {
  Bus bus = Open();
  if (!bus) return kUnreachable;
  return Query(bus.get(), name, config, out);
}

std::uint32_t PLT_SvcBusStart(std::string_view name) { return Job(name, "StartUnit", true); }

std::uint32_t PLT_SvcBusStop(std::string_view name) { return Job(name, "StopUnit", false); }
