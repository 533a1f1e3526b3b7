#include "platform/services.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <mutex>

#include "platform/errors.h"
#include "platform/file_replace.h"
#include "platform/lock_file_internal.h"
#include "platform/textcase.h"
#include "platform/vdrive.h"

namespace {

constexpr std::uint32_t kNoService = 1060, kAlreadyRunning = 1056, kNotActive = 1062, kBadTable = 13;
constexpr std::size_t kMaxTable = 16u << 20;  // bytes of the table file
constexpr std::size_t kMaxServices = 100000;

std::mutex g_lock;  // one table change at a time in this process
std::string g_table_file;
std::atomic<int> g_backend{0};

std::string TableFile() {
  return g_table_file.empty() ? PLT_BesideProgram("services.tsv") : g_table_file;
}

bool ParseU32(std::string_view text, std::uint32_t& v) {
  if (text.empty() || text.size() > 10) return false;
  std::uint64_t n = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    n = n * 10 + static_cast<unsigned>(c - '0');
  }
  if (n > 0xFFFFFFFFu) return false;
  v = static_cast<std::uint32_t>(n);
  return true;
}

// Reads the table; a missing file is an empty table.
std::uint32_t LoadTable(const std::string& file, std::vector<PLT_SvcInfo>& out) {
  out.clear();
  int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno == ENOENT ? 0 : PLT_WinErrorFromErrno(errno);
  std::string bytes;
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    bytes.append(buf, static_cast<std::size_t>(n));
    if (bytes.size() > kMaxTable) break;
  }
  ::close(fd);
  if (bytes.size() > kMaxTable || !PLT_SvcParseTable(bytes, out)) return kBadTable;
  return 0;
}

PLT_SvcInfo* FindIn(std::vector<PLT_SvcInfo>& table, std::string_view name) {
  std::string up = PLT_UpperCaseUtf8(name);
  for (PLT_SvcInfo& s : table)
    if (PLT_UpperCaseUtf8(s.name) == up) return &s;
  return nullptr;
}

// The table's locks: the process lock and an flock on the table file's
// folder-mate lock file, which every process that writes the table takes.
class TableLock {
 public:
  TableLock() : hold_(g_lock), file_(TableFile()), file_lock_(file_ + ".lock") {}
  const std::string& file() const { return file_; }

 private:
  std::lock_guard<std::mutex> hold_;
  std::string file_;
  PLT_LockFileHold file_lock_;
};

// A state change in the table: read, change, write back, under its locks.
template <class Change>
std::uint32_t ChangeTable(std::string_view name, Change change) {
  TableLock lock;
  const std::string& file = lock.file();
  std::vector<PLT_SvcInfo> table;
  std::uint32_t code = LoadTable(file, table);
  if (code == 0) {
    PLT_SvcInfo* s = FindIn(table, name);
    if (!s) {
      code = kNoService;
    } else if ((code = change(*s)) == 0) {
      code = PLT_FileReplace(PLT_PathFromNative(file), PLT_SvcFormatTable(table));
      if (code == 2 || code == 3) code = 5;
    }
  }
  return code;
}

int Backend() {
  int b = g_backend.load();
  if (b) return b;
  // Two threads may both probe on first use; both find the same answer.
  b = PLT_SvcBusProbe() == 0 ? 2 : 1;
  int expected = 0;
  g_backend.compare_exchange_strong(expected, b);
  return g_backend.load();
}

}  // namespace

bool PLT_IsElevated() { return ::geteuid() == 0; }

bool PLT_SvcParseTable(std::string_view text, std::vector<PLT_SvcInfo>& out) {
  out.clear();
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(pos, end - pos);
    pos = end + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty() || line[0] == '#') continue;
    std::string_view f[9];
    std::size_t n = 0, i = 0;
    for (;;) {
      std::size_t tab = line.find('\t', i);
      if (n == 9) return false;
      f[n++] = line.substr(i, tab == std::string_view::npos ? std::string_view::npos : tab - i);
      if (tab == std::string_view::npos) break;
      i = tab + 1;
    }
    if (n != 9 || f[0].empty() || out.size() >= kMaxServices) return false;
    PLT_SvcInfo s;
    s.name = f[0];
    s.display_name = f[1];
    if (!ParseU32(f[2], s.state) || !ParseU32(f[3], s.start_type) || !ParseU32(f[4], s.type) ||
        !ParseU32(f[5], s.pid))
      return false;
    s.binary_path = f[6];
    s.start_name = f[7];
    s.description = f[8];
    out.push_back(std::move(s));
  }
  return true;
}

std::string PLT_SvcFormatTable(const std::vector<PLT_SvcInfo>& services) {
  std::string out = "# name\tdisplay name\tstate\tstart type\ttype\tpid\tbinary path\tstart name\tdescription\n";
  for (const PLT_SvcInfo& s : services) {
    out += s.name + '\t' + s.display_name + '\t' + std::to_string(s.state) + '\t' + std::to_string(s.start_type) +
           '\t' + std::to_string(s.type) + '\t' + std::to_string(s.pid) + '\t' + s.binary_path + '\t' + s.start_name +
           '\t' + s.description;
    // The reader takes a CR before the LF for part of the line end: a
    // description that ends with CR keeps it only behind a CR LF.
    out += s.description.ends_with('\r') ? "\r\n" : "\n";
  }
  return out;
}

std::uint32_t PLT_SvcList(std::vector<PLT_SvcInfo>& out) {
  if (Backend() == 2) return PLT_SvcBusList(out);
  std::lock_guard<std::mutex> hold(g_lock);
  return LoadTable(TableFile(), out);
}

std::uint32_t PLT_SvcQuery(std::string_view name, bool config, PLT_SvcInfo& out) {
  if (Backend() == 2) return PLT_SvcBusQuery(name, config, out);
  std::vector<PLT_SvcInfo> table;
  std::uint32_t code;
  {
    std::lock_guard<std::mutex> hold(g_lock);
    code = LoadTable(TableFile(), table);
  }
  if (code) return code;
  PLT_SvcInfo* s = FindIn(table, name);
  if (!s) return kNoService;
  out = *s;
  return 0;
}

// The table has no programs behind its services: a start makes the service
// running and a stop makes it stopped, at once.
std::uint32_t PLT_SvcStart(std::string_view name) {
  if (Backend() == 2) return PLT_SvcBusStart(name);
  return ChangeTable(name, [](PLT_SvcInfo& s) -> std::uint32_t {
    if (s.state != PLT_kSvcStopped) return kAlreadyRunning;
    s.state = PLT_kSvcRunning;
    return 0;
  });
}

std::uint32_t PLT_SvcStop(std::string_view name) {
  if (Backend() == 2) return PLT_SvcBusStop(name);
  return ChangeTable(name, [](PLT_SvcInfo& s) -> std::uint32_t {
    if (s.state != PLT_kSvcRunning && s.state != PLT_kSvcPaused) return kNotActive;
    s.state = PLT_kSvcStopped;
    s.pid = 0;
    return 0;
  });
}

void PLT_SvcUseBackend(int backend) { g_backend.store(backend == 1 || backend == 2 ? backend : 0); }

int PLT_SvcBackend() { return Backend(); }

void PLT_SvcSetTableFile(std::string_view native_path) {
  std::lock_guard<std::mutex> hold(g_lock);
  g_table_file = std::string(native_path);
}

std::vector<std::u16string> PLT_SvcRemoveInterruptedWrites() {
  TableLock lock;
  return PLT_FileReplaceRemoveLeftovers(PLT_PathFromNative(lock.file()));
}
