// Process snapshots from /proc: the stand-in for the process walk of a
// snapshot. A process that ends during the walk is left out; one whose
// details we may not read is still listed from what /proc shows everyone.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct PLT_ProcEntry {
  std::uint32_t pid = 0;
  std::uint32_t ppid = 0;
  std::uint32_t session = 0;
  std::int32_t tty = 0;  // the controlling terminal's device number, 0 for none
  std::string name;      // the executable's file name
};

// Every process in ascending id order, at most `max` of them; false when
// /proc cannot be read.
bool PLT_ProcSnapshot(std::vector<PLT_ProcEntry>& out, std::size_t max = 1u << 20);
// One process by id; false when there is none.
bool PLT_ProcFind(std::uint32_t pid, PLT_ProcEntry& out);
// The service unit whose control group holds the process ("name" of
// "name.service"), "" when it is in none.
std::string PLT_ProcServiceUnit(std::uint32_t pid);
// The same from the text of a /proc/PID/cgroup file.
std::string PLT_ProcUnitOfCgroup(std::string_view text);
