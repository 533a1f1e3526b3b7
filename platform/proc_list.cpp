#include "platform/proc_list.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace {

// Reads up to `cap` bytes of a small /proc file; false when it cannot be opened.
bool ReadSmall(const char* path, std::string& out, std::size_t cap) {
  int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  out.resize(cap);
  std::size_t got = 0;
  while (got < cap) {
    ssize_t n = ::read(fd, out.data() + got, cap - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  ::close(fd);
  out.resize(got);
  return true;
}

bool ParsePid(const char* text, std::uint32_t& pid) {
  if (!*text) return false;
  std::uint64_t v = 0;
  for (const char* p = text; *p; ++p) {
    if (*p < '0' || *p > '9') return false;
    v = v * 10 + static_cast<unsigned>(*p - '0');
    if (v > 0x7FFFFFFF) return false;
  }
  pid = static_cast<std::uint32_t>(v);
  return pid != 0;
}

// The kernel keeps 15 bytes of a command name; a longer file name is read
// from the first argument when that one starts with the kept part.
constexpr std::size_t kCommLen = 15;

bool ReadEntry(std::uint32_t pid, PLT_ProcEntry& e) {
  char path[64];
  std::snprintf(path, sizeof path, "/proc/%u/stat", pid);
  std::string stat;
  if (!ReadSmall(path, stat, 1024)) return false;
  // "pid (comm) state ppid pgrp session tty_nr ...": the name may hold
  // blanks and brackets, so the fields follow the last ')'.
  std::size_t open = stat.find('('), close = stat.rfind(')');
  if (open == std::string::npos || close == std::string::npos || close < open) return false;
  e.pid = pid;
  e.name = stat.substr(open + 1, close - open - 1);
  long long f[5] = {0, 0, 0, 0, 0};  // state skipped: ppid pgrp session tty
  const char* p = stat.c_str() + close + 1;
  while (*p == ' ') ++p;
  if (*p) ++p;  // state letter
  for (int i = 0; i < 4; ++i) {
    char* end = nullptr;
    f[i] = std::strtoll(p, &end, 10);
    if (end == p) return false;
    p = end;
  }
  e.ppid = static_cast<std::uint32_t>(f[0]);
  e.session = static_cast<std::uint32_t>(f[2]);
  e.tty = static_cast<std::int32_t>(f[3]);
  if (e.name.size() == kCommLen) {
    std::snprintf(path, sizeof path, "/proc/%u/cmdline", pid);
    std::string cmd;
    if (ReadSmall(path, cmd, 4096) && !cmd.empty()) {
      std::string arg0 = cmd.substr(0, cmd.find('\0'));
      std::size_t slash = arg0.rfind('/');
      if (slash != std::string::npos) arg0.erase(0, slash + 1);
      if (arg0.size() > kCommLen && arg0.compare(0, kCommLen, e.name) == 0) e.name = arg0;
    }
  }
  return true;
}

}  // namespace

bool PLT_ProcSnapshot(std::vector<PLT_ProcEntry>& out, std::size_t max) {
  out.clear();
  DIR* dir = ::opendir("/proc");
  if (!dir) return false;
  std::vector<std::uint32_t> pids;
  while (dirent* d = ::readdir(dir)) {
    std::uint32_t pid;
    if (ParsePid(d->d_name, pid)) pids.push_back(pid);
  }
  ::closedir(dir);
  std::sort(pids.begin(), pids.end());
  for (std::uint32_t pid : pids) {
    if (out.size() >= max) break;
    PLT_ProcEntry e;
    if (ReadEntry(pid, e)) out.push_back(std::move(e));
  }
  return true;
}

bool PLT_ProcFind(std::uint32_t pid, PLT_ProcEntry& out) {
  if (pid == 0 || pid > 0x7FFFFFFF) return false;
  return ReadEntry(pid, out);
}

std::string PLT_ProcServiceUnit(std::uint32_t pid) {
  char path[64];
  std::snprintf(path, sizeof path, "/proc/%u/cgroup", pid);
  std::string text;
  if (pid == 0 || !ReadSmall(path, text, 16384)) return {};
  return PLT_ProcUnitOfCgroup(text);
}

std::string PLT_ProcUnitOfCgroup(std::string_view text) {
  // Lines "id:controllers:/path"; the unified hierarchy is "0::/path". The
  // service is the last path element that ends in ".service".
  std::string found;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    std::string line(text.substr(pos, end - pos));
    pos = end + 1;
    std::size_t colon = line.find(':');
    colon = colon == std::string::npos ? colon : line.find(':', colon + 1);
    if (colon == std::string::npos) continue;
    std::string cg = line.substr(colon + 1);
    std::string unit;
    std::size_t i = 0;
    while (i < cg.size()) {
      std::size_t j = cg.find('/', i);
      if (j == std::string::npos) j = cg.size();
      std::string part = cg.substr(i, j - i);
      constexpr std::string_view kSuffix = ".service";
      if (part.size() > kSuffix.size() && part.compare(part.size() - kSuffix.size(), kSuffix.size(), kSuffix) == 0)
        unit = part.substr(0, part.size() - kSuffix.size());
      i = j + 1;
    }
    if (!unit.empty()) {
      found = unit;
      if (line.compare(0, 3, "0::") == 0) break;  // the unified hierarchy decides
    }
  }
  return found;
}
