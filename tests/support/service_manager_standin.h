// A stand-in for the system's service manager on a private bus: the object
// "/org/freedesktop/systemd1" with the manager calls the service backend
// uses (ListUnits, LoadUnit, StartUnit, StopUnit) and one object per unit
// with the unit and service properties it reads. A start makes a unit active
// at once (or leaves it activating when the unit says so); a stop makes it
// inactive.
#pragma once

#include <systemd/sd-bus.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class ServiceManagerStandIn {
 public:
  // One fake unit; its index in the list fixes its object path, and Job changes active and pid
  // while the other fields stay as given.
  struct Unit {
    std::string name;  // "x.service"
    std::string description;
    std::string active = "inactive";
    std::string file_state = "disabled";
    // Reported as MainPID; Job sets it to 4242 on start and 0 on stop.
    std::uint32_t pid = 0;
    std::string program;  // ExecStart's program and arguments
    std::vector<std::string> args;
    std::string user;
    // When true, a start leaves the unit "activating" instead of "active".
    bool sticks_in_activating = false;
  };

  // On any failure while connecting or registering, the bus is closed and bus_ left null, so ok()
  // is false and no loop thread runs.
  ServiceManagerStandIn(const std::string& address, std::vector<Unit> units) : units_(std::move(units)) {
    if (sd_bus_new(&bus_) < 0) return;
    sd_bus_set_address(bus_, address.c_str());
    sd_bus_set_bus_client(bus_, 1);
    // The two fallback vtables serve every path under "/org/freedesktop/systemd1/unit", with
    // FindUnit deciding which of them exist; owning the name "org.freedesktop.systemd1" lets
    // clients address this connection by it.
    if (sd_bus_start(bus_) < 0 ||
        sd_bus_add_object_vtable(bus_, nullptr, "/org/freedesktop/systemd1", "org.freedesktop.systemd1.Manager",
                                 kManagerVtable, this) < 0 ||
        sd_bus_add_fallback_vtable(bus_, nullptr, "/org/freedesktop/systemd1/unit", "org.freedesktop.systemd1.Unit",
                                   kUnitVtable, FindUnit, this) < 0 ||
        sd_bus_add_fallback_vtable(bus_, nullptr, "/org/freedesktop/systemd1/unit",
                                   "org.freedesktop.systemd1.Service", kServiceVtable, FindUnit, this) < 0 ||
        sd_bus_request_name(bus_, "org.freedesktop.systemd1", 0) < 0) {
      bus_ = sd_bus_flush_close_unref(bus_);
      return;
    }
    // Every callback, Job's changes to units_ included, runs inside sd_bus_process on this thread
    // while lock_ is held, which is what lets ActiveState read units_ from the test's thread.
    loop_ = std::thread([this] {
      while (!stop_) {
        int r;
        {
          std::lock_guard<std::mutex> hold(lock_);
          r = sd_bus_process(bus_, nullptr);
        }
        // Zero means nothing was pending, so it waits up to 50 ms (the timeout is in microseconds)
        // for traffic; stop_ is therefore seen within about 50 ms.
        if (r <= 0) sd_bus_wait(bus_, 50000);
      }
    });
  }
  ~ServiceManagerStandIn() {
    // The loop thread is joined before the bus is released, since it keeps processing on bus_
    // until it sees stop_.
    stop_ = true;
    if (loop_.joinable()) loop_.join();
    if (bus_) sd_bus_flush_close_unref(bus_);
  }
  ServiceManagerStandIn(const ServiceManagerStandIn&) = delete;
  ServiceManagerStandIn& operator=(const ServiceManagerStandIn&) = delete;

  bool ok() const { return bus_ != nullptr; }
  // Returns an empty string for a name no unit has.
  std::string ActiveState(const std::string& name) {
    std::lock_guard<std::mutex> hold(lock_);
    for (const Unit& u : units_)
      if (u.name == name) return u.active;
    return {};
  }

 private:
  // Example: the third unit gets "/org/freedesktop/systemd1/unit/u2"; ListUnits and LoadUnit hand
  // out the same path that ByPath later matches.
  static std::string PathOf(std::size_t i) { return "/org/freedesktop/systemd1/unit/u" + std::to_string(i); }

  Unit* ByPath(const char* path) {
    for (std::size_t i = 0; i < units_.size(); ++i)
      if (PathOf(i) == path) return &units_[i];
    return nullptr;
  }
  Unit* ByName(const char* name, std::size_t* index = nullptr) {
    for (std::size_t i = 0; i < units_.size(); ++i)
      if (units_[i].name == name) {
        if (index) *index = i;
        return &units_[i];
      }
    return nullptr;
  }

  // Fallback lookup for sd-bus: 0 tells it no object exists at the path, 1 hands over the Unit,
  // which then arrives as the userdata of GetText, GetPid and GetExec.
  static int FindUnit(sd_bus*, const char* path, const char*, void* self, void** found, sd_bus_error*) {
    auto* me = static_cast<ServiceManagerStandIn*>(self);
    Unit* u = me->ByPath(path);
    if (!u) return 0;
    *found = u;
    return 1;
  }

  // Replies with one record per unit in list order; load state is always "loaded" and sub state
  // "dead", with no follower and no job (id 0, empty type, path "/").
  static int ListUnits(sd_bus_message* m, void* self, sd_bus_error*) {
    auto* me = static_cast<ServiceManagerStandIn*>(self);
    sd_bus_message* reply = nullptr;
    int r = sd_bus_message_new_method_return(m, &reply);
    if (r < 0) return r;
    sd_bus_message_open_container(reply, 'a', "(ssssssouso)");
    for (std::size_t i = 0; i < me->units_.size(); ++i) {
      const Unit& u = me->units_[i];
      std::string path = PathOf(i);
      sd_bus_message_append(reply, "(ssssssouso)", u.name.c_str(), u.description.c_str(), "loaded", u.active.c_str(),
                            "dead", "", path.c_str(), 0u, "", "/");
    }
    sd_bus_message_close_container(reply);
    // A null bus sends on the bus the method call came in on.
    r = sd_bus_send(nullptr, reply, nullptr);
    sd_bus_message_unref(reply);
    return r;
  }

  static int LoadUnit(sd_bus_message* m, void* self, sd_bus_error* error) {
    auto* me = static_cast<ServiceManagerStandIn*>(self);
    const char* name = nullptr;
    // An unreadable argument gives -EINVAL; an unknown name below becomes a NoSuchUnit D-Bus error
    // instead of a path.
    if (sd_bus_message_read(m, "s", &name) < 0) return -EINVAL;
    std::size_t i = 0;
    if (!me->ByName(name, &i))
      return sd_bus_error_setf(error, "org.freedesktop.systemd1.NoSuchUnit", "Unit %s not found.", name);
    return sd_bus_reply_method_return(m, "o", PathOf(i).c_str());
  }

  // Shared by StartUnit and StopUnit: changes the named unit's state at once and answers with the
  // same job path every time, with no job ever running.
  static int Job(sd_bus_message* m, void* self, sd_bus_error* error, bool start) {
    auto* me = static_cast<ServiceManagerStandIn*>(self);
    const char *name = nullptr, *mode = nullptr;
    if (sd_bus_message_read(m, "ss", &name, &mode) < 0) return -EINVAL;
    Unit* u = me->ByName(name);
    if (!u) return sd_bus_error_setf(error, "org.freedesktop.systemd1.NoSuchUnit", "Unit %s not found.", name);
    if (start) {
      u->active = u->sticks_in_activating ? "activating" : "active";
      u->pid = 4242;
    } else {
      u->active = "inactive";
      u->pid = 0;
    }
    return sd_bus_reply_method_return(m, "o", "/org/freedesktop/systemd1/job/1");
  }
  static int StartUnit(sd_bus_message* m, void* self, sd_bus_error* e) { return Job(m, self, e, true); }
  static int StopUnit(sd_bus_message* m, void* self, sd_bus_error* e) { return Job(m, self, e, false); }

  // Serves the string properties of both interfaces, choosing the value by property name.
  static int GetText(sd_bus*, const char*, const char*, const char* property, sd_bus_message* reply, void* unit,
                     sd_bus_error*) {
    const Unit* u = static_cast<const Unit*>(unit);
    std::string v;
    if (!std::strcmp(property, "Description")) v = u->description;
    else if (!std::strcmp(property, "LoadState")) v = "loaded";
    else if (!std::strcmp(property, "ActiveState")) v = u->active;
    else if (!std::strcmp(property, "UnitFileState")) v = u->file_state;
    else if (!std::strcmp(property, "User")) v = u->user;
    return sd_bus_message_append(reply, "s", v.c_str());
  }
  static int GetPid(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void* unit,
                    sd_bus_error*) {
    return sd_bus_message_append(reply, "u", static_cast<const Unit*>(unit)->pid);
  }
  // Builds zero or one ExecStart record, so an empty program gives an empty array. Example:
  // program "/bin/x" with args {"-a"} gives path "/bin/x", argv ["/bin/x", "-a"], then false, four
  // zero timestamps and zeros for pid, code and status.
  static int GetExec(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void* unit,
                     sd_bus_error*) {
    const Unit* u = static_cast<const Unit*>(unit);
    sd_bus_message_open_container(reply, 'a', "(sasbttttuii)");
    if (!u->program.empty()) {
      sd_bus_message_open_container(reply, 'r', "sasbttttuii");
      sd_bus_message_append(reply, "s", u->program.c_str());
      sd_bus_message_open_container(reply, 'a', "s");
      sd_bus_message_append(reply, "s", u->program.c_str());
      for (const std::string& a : u->args) sd_bus_message_append(reply, "s", a.c_str());
      sd_bus_message_close_container(reply);
      sd_bus_message_append(reply, "bttttuii", 0, 0ull, 0ull, 0ull, 0ull, 0u, 0, 0);
      sd_bus_message_close_container(reply);
    }
    return sd_bus_message_close_container(reply);
  }

  // Method table for the manager object; the userdata is this, as passed to
  // sd_bus_add_object_vtable.
  static constexpr sd_bus_vtable kManagerVtable[] = {
      SD_BUS_VTABLE_START(0),
      SD_BUS_METHOD("ListUnits", "", "a(ssssssouso)", ListUnits, 0),
      SD_BUS_METHOD("LoadUnit", "s", "o", LoadUnit, 0),
      SD_BUS_METHOD("StartUnit", "ss", "o", StartUnit, 0),
      SD_BUS_METHOD("StopUnit", "ss", "o", StopUnit, 0),
      SD_BUS_VTABLE_END,
  };
  // Properties have no offset or flags, so each read calls the getter and sees the Unit's current
  // values.
  static constexpr sd_bus_vtable kUnitVtable[] = {
      SD_BUS_VTABLE_START(0),
      SD_BUS_PROPERTY("Description", "s", GetText, 0, 0),
      SD_BUS_PROPERTY("LoadState", "s", GetText, 0, 0),
      SD_BUS_PROPERTY("ActiveState", "s", GetText, 0, 0),
      SD_BUS_PROPERTY("UnitFileState", "s", GetText, 0, 0),
      SD_BUS_VTABLE_END,
  };
  static constexpr sd_bus_vtable kServiceVtable[] = {
      SD_BUS_VTABLE_START(0),
      SD_BUS_PROPERTY("MainPID", "u", GetPid, 0, 0),
      SD_BUS_PROPERTY("User", "s", GetText, 0, 0),
      SD_BUS_PROPERTY("ExecStart", "a(sasbttttuii)", GetExec, 0, 0),
      SD_BUS_VTABLE_END,
  };

  // Null when the constructor failed, which is what ok() reports.
  sd_bus* bus_ = nullptr;
  std::vector<Unit> units_;
  // Guards units_ between the loop thread's callbacks and ActiveState.
  std::mutex lock_;
  std::atomic<bool> stop_{false};
  std::thread loop_;
};
