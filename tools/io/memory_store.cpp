/*
 * Keeps the two tiers of the memory store: a map of TEMP entries in the process, guarded by one
 * mutex, and one file per sanitised key in the memory folder. A store goes to one tier; a
 * PERMANENT write also drops the key's TEMP entry. A read looks in the map first and, on a miss,
 * reads the file and puts a copy into the map under a negative owner. A file epoch, raised by each
 * file write or delete, lets a read that touched a file outside the lock tell whether its copy may
 * still be kept. Size bounds are checked before each store, a refusal's reason is kept per thread,
 * and MemoryMaintenance drops expired entries and those whose owner process has ended.
 */
#include <map>
#include <mutex>
#include <vector>

#include "foundation/log.h"
#include "foundation/log_line.h"
#include "foundation/text_ascii.h"
#include "json/encoding.h"
#include "platform/clock.h"
#include "platform/dir.h"
#include "platform/file.h"
#include "platform/file_info.h"
#include "platform/textcase.h"
#include "platform/wildcard.h"
#include "server/core/mcp.h"
#include "server/util/text_util.h"
#include "server/util/utl_clock.h"
#include "server/util/utl_file_errors.h"
#include "server/util/utl_file_read.h"
#include "server/util/utl_safe_write.h"
#include "server/util/utl_paths.h"
#include "tools/io/memory.h"
#include "tools/io/memory_internal.h"

namespace {

// Owner of a TEMP entry that is a cached copy of a file: it makes a read report the PERMANENT
// tier, and as it is not above zero the upkeep never looks it up as a process.
constexpr std::int32_t kOwnerCachedFile = -1;

// A TEMP entry; owner is a process id above zero, 0 for none, or kOwnerCachedFile. Its value's
// units and its key's count toward g_temp_units.
struct Entry {
  std::int32_t owner = 0;
  std::uint64_t expires_ms = 0;  // on the elapsed-time clock; 0 never
  std::u16string value;
};

// The TEMP tier. Its lock guards the map and the file epoch only; no file is
// read or written while it is held.
using TempTree = std::map<std::u16string, Entry>;
// Also guards g_temp_units and g_timed, which change only while it is held.
std::mutex g_mu;
// Null before MCP_MemoryPrepare and after MCP_MemoryRelease; every user tests it under g_mu.
TempTree* g_tree = nullptr;
// UTF-16 units of the TEMP tier's keys and values, kept by the two routines
// below through which every entry comes and goes.
std::size_t g_temp_units = 0;
// Raised by every PERMANENT write, so that a read which began before it does
// not cache the older file content after the write cleared the cache.
std::uint64_t g_file_epoch = 0;
// Whether an entry with an expiry or an owner may exist: the timer's upkeep
// walks the tier only then, so plain entries cost it nothing.
bool g_timed = false;

// Cleared at the start of each store and set by the bound checks, so it tells only of this
// thread's latest store.
thread_local std::u16string t_refusal;
struct Bounds {
  std::size_t value_units = kMemMaxValueUnits;
  std::size_t temp_units = kMemMaxTempUnits;
  std::uint64_t folder_bytes = kMemMaxFolderBytes;
};
Bounds g_bounds;  // set only by tests, before the store is used

// Null means the platform tick counter; tests set it through INT_MemorySetClock.
std::uint64_t (*g_clock)() = nullptr;
std::uint64_t NowMs() { return g_clock ? g_clock() : PLT_TickMs(); }

std::string A(std::u16string_view s) { return INT_WstrToUtf8(s); }

// With an expiry of 1000, the entry is still live at now 1000 and expired at 1001.
bool Expired(const Entry& e, std::uint64_t now) { return e.expires_ms != 0 && now > e.expires_ms; }

std::u16string Num(std::uint64_t n) { return INT_PlainNumberW(static_cast<std::int64_t>(n)); }

// Caller holds g_mu.
TempTree::iterator EraseTemp(TempTree::iterator it) {
  // The count is lowered before the erase, while the iterator still reaches the key and the value.
  g_temp_units -= it->first.size() + it->second.value.size();
  return g_tree->erase(it);
}
// 1 when the key was in the tier and is now removed, else 0; the result is added to
// MCP_MemoryDeleteKey's count.
std::size_t EraseTempKey(const std::u16string& key) {
  const auto it = g_tree->find(key);
  if (it == g_tree->end()) return 0;
  EraseTemp(it);
  return 1;
}
// Puts the entry (replacing one of the key only when `replace`); false, and
// the tier unchanged, when the tier would pass its bound.
bool PutTemp(const std::u16string& key, Entry&& e, bool replace) {
  const auto it = g_tree->find(key);
  // An existing key is left as it is and counted a success, so a file's cached copy never replaces
  // a TEMP store.
  if (it != g_tree->end() && !replace) return true;
  const std::size_t old = it == g_tree->end() ? 0 : key.size() + it->second.value.size();
  // Example: the tier holds 100 units, key "ab" exists with a 10-unit value and the new value has
  // 20; old is 12 and total is 100 - 12 + 2 + 20 = 110.
  const std::size_t total = g_temp_units - old + key.size() + e.value.size();
  if (total > g_bounds.temp_units) {
    t_refusal = u"The memory store is full: its temporary values would hold " + Num(total) +
                u" characters; at most " + Num(g_bounds.temp_units) + u" are held.";
    return false;
  }
  g_temp_units = total;
  if (it == g_tree->end()) g_tree->emplace(key, std::move(e));
  else it->second = std::move(e);
  return true;
}

std::u16string FolderPath() { return MCP_GetMemoryFolder(); }
std::u16string FileOf(std::u16string_view key) {
  // An empty sanitised name gives an empty path, which callers take as no file.
  std::u16string s = UTL_SanitizeFileName(key);
  return s.empty() ? std::u16string() : FolderPath() + s;
}

// "*" any run, "?" one character, "#" one digit; both sides upper-cased.
bool KeyMatch(std::u16string_view pattern, std::u16string_view key) {
  // Upper-casing both sides makes the match ignore case; the walk is given two tests, whether
  // pattern position m is a star, and whether it matches key character t (1) or not (0).
  const std::u16string p = PLT_UpperCaseW(pattern), k = PLT_UpperCaseW(key);
  return PLT_WildcardWalk(
      p.size(), k.size(), [&](std::size_t m) { return p[m] == u'*'; },
      [&](std::size_t m, std::size_t t) -> std::size_t {
        if (p[m] == u'?') return 1;
        // Only the ASCII digits 0 to 9 match "#".
        if (p[m] == u'#') return k[t] >= u'0' && k[t] <= u'9' ? 1 : 0;
        return p[m] == k[t] ? 1 : 0;
      });
}

std::vector<std::u16string> FolderNames();

// Bytes of the memory folder's files, but for the file `except` (the one a
// store replaces).
std::uint64_t FolderBytesBesides(std::u16string_view except) {
  std::uint64_t total = 0;
  const std::u16string folder = FolderPath();
  for (const std::u16string& name : FolderNames()) {
    PLT_FileInfo info;
    // A file whose information cannot be read adds nothing to the total.
    if (name != except && PLT_FileInfoOf(folder + name, info) == 0) total += info.size;
  }
  return total;
}

// The names of the memory folder's files that match the mask.
std::vector<std::u16string> FolderFiles(std::u16string_view mask) {
  std::vector<PLT_FindData> found;
  std::vector<std::u16string> names;
  const std::u16string folder = FolderPath();
  // An empty folder path or a failed search gives no names; directories are left out.
  if (folder.empty() || PLT_FindFiles(folder + std::u16string(mask), found) != 0) return names;
  for (const PLT_FindData& f : found)
    if (!f.directory) names.push_back(f.name);
  return names;
}

// The files that are keys: a save's temporary file is none, even when a
// crash left it.
std::vector<std::u16string> FolderNames() {
  std::vector<std::u16string> names = FolderFiles(u"*.*");
  // Leaving temporary names out keeps them from the folder bound, from listings and from pattern
  // deletes.
  std::erase_if(names, [](const std::u16string& n) { return UTL_IsTempFileName(n); });
  return names;
}

}  // namespace

void INT_MemorySetClock(std::uint64_t (*now_ms)()) { g_clock = now_ms; }

void INT_MemorySetBounds(std::size_t value_units, std::size_t temp_units, std::uint64_t folder_bytes) {
  // Each zero argument restores its own default, so one bound can be set alone.
  g_bounds = {value_units ? value_units : kMemMaxValueUnits, temp_units ? temp_units : kMemMaxTempUnits,
              folder_bytes ? folder_bytes : kMemMaxFolderBytes};
}

void MCP_MemoryPrepare() {
  std::lock_guard<std::mutex> lk(g_mu);
  // A second call keeps the existing tier and its entries.
  if (!g_tree) g_tree = new std::map<std::u16string, Entry>();
}

void MCP_MemoryRelease() {
  std::lock_guard<std::mutex> lk(g_mu);
  delete g_tree;
  g_tree = nullptr;
  // The count follows the emptied tier, so a later MCP_MemoryPrepare starts from zero.
  g_temp_units = 0;
}

std::u16string MCP_MemoryStoreRefusal() { return t_refusal; }

bool MCP_MemoryKeyUnsafeForFile(std::u16string_view key) {
  // ".." anywhere is refused, even inside a name such as "a..b".
  if (key.find(u"..") != key.npos) return true;
  for (char16_t c : key)
    if (c < 32 || c == u'\\' || c == u'/') return true;
  const std::u16string_view t = TextTrimBlanks(key);
  // The drive test looks past surrounding blanks, so " C:x" is refused as well as "C:x".
  return t.size() >= 2 && t[1] == u':' && ((t[0] >= u'A' && t[0] <= u'Z') || (t[0] >= u'a' && t[0] <= u'z'));
}

std::int32_t MCP_MemoryStore(std::u16string_view key, std::u16string_view value, std::int32_t persistence,
                             std::int32_t ttl_seconds, std::int32_t owner_pid) {
  MCP_LogLine(3) << "MCP_MemoryStore: Key='" << A(key) << "', ValueLen=" << static_cast<std::int64_t>(value.size())
                 << ", Persistence=" << persistence << ", TTL=" << ttl_seconds << ", Owner=" << owner_pid;
  t_refusal.clear();
  // The sanitised key names the file; when it is empty the store fails for either tier.
  const std::u16string s = UTL_SanitizeFileName(key);
  if (s.empty()) {
    MCP_Log(1, "MCP_MemoryStore: Sanitized key is empty. Aborting.");
    return 0;
  }
  // This bound applies to both tiers and is checked before the tier is chosen.
  if (value.size() > g_bounds.value_units) {
    t_refusal = u"The value is too large for the memory store: it holds " + Num(value.size()) +
                u" characters; at most " + Num(g_bounds.value_units) + u" are stored.";
    MCP_LogLine(2) << "MCP_MemoryStore: Key='" << A(key) << "' refused: value of " << static_cast<std::int64_t>(value.size())
                   << " units is past the bound.";
    return 0;
  }
  std::int32_t result = 0;
  if (persistence == kMemPermanent) {
    if (MCP_MemoryKeyUnsafeForFile(key)) {
      MCP_Log(1, "MCP_MemoryStore: Key '" + A(key) + "' would name a file outside the memory folder. Refused.");
      return 0;
    }
    const std::u16string folder = FolderPath();
    // Values are kept as UTF-16LE: two bytes a unit.
    const std::uint64_t total = FolderBytesBesides(s) + 2 * static_cast<std::uint64_t>(value.size());
    if (total > g_bounds.folder_bytes) {
      t_refusal = u"The memory store is full: its permanent values would take " + Num(total) + u" bytes; at most " +
                  Num(g_bounds.folder_bytes) + u" are kept.";
      MCP_Log(2, "MCP_MemoryStore: Key '" + A(key) + "' refused: the memory folder would pass its bound.");
      return 0;
    }
    UTL_MakeAllDirs(folder);
    result = UTL_SafeSaveFile_W(folder + s, value);
    if (result) {
      std::lock_guard<std::mutex> lk(g_mu);
      // The raised epoch stops a read already under way from caching the older file, and erasing
      // the TEMP entry makes the next read serve the new file.
      ++g_file_epoch;
      if (g_tree) EraseTempKey(std::u16string(key));
    }
    MCP_LogLine(3) << "MCP_MemoryStore: PERMANENT storage path completed. R01=" << result;
  } else {
    Entry e;
    e.owner = owner_pid;
    // A ttl of 60 gives now + 60000; the product is taken in 64 bits, so no int32 ttl overflows
    // it.
    if (ttl_seconds > 0) e.expires_ms = NowMs() + static_cast<std::uint64_t>(ttl_seconds) * 1000u;
    e.value.assign(value);
    std::lock_guard<std::mutex> lk(g_mu);
    if (!g_tree) {
      MCP_Log(1, "MCP_MemoryStore: g_mcpMemoryTree is 0 (not initialized).");
      return 0;
    }
    // Taken before e is moved into the tier; once raised, g_timed is lowered only by the upkeep
    // walk.
    const bool timed = e.expires_ms != 0 || e.owner > 0;
    if (!PutTemp(std::u16string(key), std::move(e), true)) {
      MCP_Log(2, "MCP_MemoryStore: Key '" + A(key) + "' refused: the TEMP tier would pass its bound.");
      return 0;
    }
    if (timed) g_timed = true;
    result = 1;
  }
  MCP_LogLine(3) << "MCP_MemoryStore: Returning result: " << result;
  return result;
}

namespace {

// The value under the key as it is stored (UTF-16); the store's lock is held
// only to copy it, and a text conversion happens outside it.
std::u16string RecallStored(std::u16string_view key, std::int32_t& found, std::int32_t& from_temp,
                            std::string& tier) {
  found = 0;
  from_temp = 0;
  tier.clear();
  const std::u16string k(key);
  std::uint64_t epoch = 0;
  {
    std::lock_guard<std::mutex> lk(g_mu);
    // The epoch is read under the same lock as the TEMP lookup, so any file write or delete after
    // this point makes the caching below skip.
    epoch = g_file_epoch;
    if (!g_tree) {
      MCP_LogLine(3) << "MCP_MemoryRecallEx: TEMP tree not initialized, skipping TEMP check.";
    } else {
      MCP_LogLine(3) << "MCP_MemoryRecallEx: Checking TEMP key: '" << A(key) << "'";
      auto it = g_tree->find(k);
      if (it == g_tree->end()) {
        MCP_LogLine(3) << "MCP_MemoryRecallEx: TEMP miss for key '" << A(key) << "'";
      } else if (Expired(it->second, NowMs())) {
        MCP_LogLine(3) << "MCP_MemoryRecallEx: TEMP key '" << A(key) << "' expired.";
        // An expired entry found here is removed at once instead of waiting for the upkeep, and
        // the file is tried next.
        EraseTemp(it);
      } else {
        MCP_LogLine(3) << "MCP_MemoryRecallEx: TEMP hit. RawLen="
                       << static_cast<std::int64_t>(it->second.value.size()) + 6;
        found = 1;
        from_temp = 1;
        if (it->second.owner == kOwnerCachedFile) {
          tier = "PERMANENT";
          MCP_LogLine(3) << "MCP_MemoryRecallEx: TEMP served from PERMANENT-CACHE for key '" << A(key) << "'.";
        } else {
          tier = "TEMPORARY";
        }
        return it->second.value;
      }
    }
  }
  const std::u16string path = FileOf(key);
  MCP_LogLine(3) << "MCP_MemoryRecallEx: Checking PERMANENT path: '" << A(path) << "'";
  // No file: found stays 0 and the value is empty.
  if (path.empty() || !UTL_IsExistingFile(path)) {
    MCP_LogLine(3) << "MCP_MemoryRecallEx: Key '" << A(key) << "' not found in PERMANENT storage.";
    return {};
  }
  std::string bytes;
  if (!UTL_ReadFileBytes(path, bytes)) {
    MCP_Log(1, "MCP_MemoryRecallEx: Failed to read file for key '" + A(key) + "' path='" + A(path) + "'");
    return {};
  }
  MCP_LogLine(3) << "MCP_MemoryRecallEx: PERMANENT hit. LOF=" << static_cast<std::int64_t>(bytes.size()) << " bytes.";
  std::u16string value = INT_ByteStringToWstr(bytes);
  // A leading 0xFEFF unit is dropped, so a file that starts with a byte-order mark yields the same
  // value as one written by a store.
  if (!value.empty() && value[0] == 0xFEFF) value.erase(0, 1);
  found = 1;
  tier = "PERMANENT";
  {
    std::lock_guard<std::mutex> lk(g_mu);
    // Cached only when no PERMANENT write or delete raised the epoch since the lookup; otherwise
    // the value read may be older than the file, and it is returned but not kept.
    if (g_tree && g_file_epoch == epoch) {
      MCP_LogLine(3) << "MCP_MemoryRecallEx: Caching PERMANENT->TEMP for key '" << A(key) << "' (WLen="
                     << static_cast<std::int64_t>(value.size()) + 6 << ")";
      Entry e;
      e.owner = kOwnerCachedFile;
      e.value = value;
      // A TEMP store that came in meanwhile wins over the file; a copy the
      // tier has no room for is simply not kept.
      PutTemp(k, std::move(e), false);
      // A caching PutTemp that found the tier full sets t_refusal; a read must not leave a store
      // refusal behind.
      t_refusal.clear();
    }
  }
  return value;
}

}  // namespace

std::string MCP_MemoryRecallEx(std::u16string_view key, std::int32_t& found, std::int32_t& from_temp,
                               std::string& tier) {
  // The same lookup as MCP_MemoryRecall, converted to UTF-8 for the caller.
  return INT_WstrToUtf8(RecallStored(key, found, from_temp, tier));
}

std::u16string MCP_MemoryRecall(std::u16string_view key) {
  std::int32_t found = 0, from_temp = 0;
  std::string tier;
  std::u16string value = RecallStored(key, found, from_temp, tier);
  // A value always came back through UTF-8: as that trip would leave it.
  INT_WstrMendInPlace(value);
  return value;
}

std::int32_t X_AU(std::u16string_view key) {
  const std::u16string path = FileOf(key);
  // The file is checked first without the lock; the TEMP lookup does not test expiry, so an
  // expired entry not yet removed still counts.
  if (!path.empty() && UTL_IsExistingFile(path)) return 1;
  std::lock_guard<std::mutex> lk(g_mu);
  if (!g_tree) {
    MCP_LogLine(3) << "X_AU: g_mcpMemoryTree is 0, no temp check for existence of key: '" << A(key) << "'";
    return 0;
  }
  MCP_LogLine(3) << "X_AU: Checking temp existence for key: '" << A(key) << "'";
  const bool has = g_tree->count(std::u16string(key)) > 0;
  MCP_LogLine(3) << "X_AU: Temp key '" << A(key) << (has ? "' exists" : "' does not exist");
  return has ? 1 : 0;
}

std::int32_t MCP_MemoryDeleteByPattern(std::u16string_view pattern) {
  std::int32_t files = 0;
  const std::u16string folder = FolderPath();
  for (const std::u16string& name : FolderNames())
    if (PLT_MaskMatch(pattern, name) && PLT_DeleteFile(folder + name) == 0) ++files;
  std::int32_t temps = 0;
  {
    std::lock_guard<std::mutex> lk(g_mu);
    if (g_tree) {
      for (auto it = g_tree->begin(); it != g_tree->end();) {
        if (KeyMatch(pattern, it->first)) {
          it = EraseTemp(it);
          ++temps;
        } else {
          ++it;
        }
      }
    }
  }
  return files + temps;
}

std::int32_t MCP_MemoryDeleteKey(std::u16string_view key) {
  std::int32_t n = 0;
  const std::u16string path = FileOf(key);
  // Only a file that was actually deleted adds to n.
  if (!path.empty() && UTL_IsExistingFile(path) && PLT_DeleteFile(path) == 0) ++n;
  std::lock_guard<std::mutex> lk(g_mu);
  // Raised even when no file existed, so a read that began earlier does not cache the content it
  // read.
  ++g_file_epoch;
  if (g_tree) n += static_cast<std::int32_t>(EraseTempKey(std::u16string(key)));
  return n;
}

std::u16string MCP_MemoryListKeys(std::int32_t mode, std::u16string_view pattern) {
  std::u16string out;
  auto add = [&](std::u16string_view name) {
    if (!pattern.empty() && !KeyMatch(pattern, name)) return;
    if (!out.empty()) out += u"\r\n";
    out += name;
  };
  // Any mode above 0 lists files; TEMP keys come only for modes 0 and 2, after the files, so a key
  // with a cached copy can appear twice in mode 2.
  if (mode > 0)
    for (const std::u16string& name : FolderNames()) add(name);
  if (mode == 0 || mode == 2) {
    std::lock_guard<std::mutex> lk(g_mu);
    if (g_tree)
      for (const auto& [key, entry] : *g_tree) add(key);
  }
  return out;
}

std::vector<std::u16string> MCP_MemoryRemoveInterruptedWrites() {
  std::vector<std::u16string> removed;
  const std::u16string folder = FolderPath();
  // The mask narrows the search and UTL_IsTempFileName decides; a file that cannot be deleted is
  // neither reported nor logged.
  for (const std::u16string& name : FolderFiles(u"~*.tmp")) {
    if (!UTL_IsTempFileName(name) || PLT_DeleteFile(folder + name) != 0) continue;
    removed.push_back(folder + name);
    MCP_Log(2, "Removed the temporary file of an interrupted write: " + A(removed.back()));
  }
  return removed;
}

void MemoryMaintenance() {
  // Owners are looked up outside the lock: the process table is slow.
  std::vector<std::pair<std::u16string, std::int32_t>> owned;
  std::int32_t removed = 0;
  {
    std::lock_guard<std::mutex> lk(g_mu);
    // With no timed entry the walk is skipped; the flag is cleared here and raised again by each
    // entry that keeps an expiry or a live owner.
    if (!g_tree || !g_timed) return;
    g_timed = false;
    const std::uint64_t now = NowMs();
    for (auto it = g_tree->begin(); it != g_tree->end();) {
      // An entry goes once now reaches its expiry; owned entries are only collected here and are
      // looked up after the lock is let go.
      if (it->second.expires_ms != 0 && now >= it->second.expires_ms) {
        it = EraseTemp(it);
        ++removed;
        continue;
      }
      if (it->second.expires_ms != 0) g_timed = true;
      if (it->second.owner > 0) owned.emplace_back(it->first, it->second.owner);
      ++it;
    }
  }
  for (const auto& [key, pid] : owned) {
    std::int32_t exit_code = 0;
    // A live owner keeps the entry and raises the flag, so the next pass checks it again.
    if (UTL_IsProcessAlive(static_cast<std::uint32_t>(pid), exit_code)) {
      std::lock_guard<std::mutex> lk(g_mu);
      g_timed = true;
      continue;
    }
    std::lock_guard<std::mutex> lk(g_mu);
    // The tier was released meanwhile, so nothing is left to clean.
    if (!g_tree) return;
    auto it = g_tree->find(key);
    // The owner is compared again because the key may have been stored anew since the walk.
    if (it != g_tree->end() && it->second.owner == pid) {
      EraseTemp(it);
      ++removed;
    }
  }
  if (removed > 0)
    MCP_Log(3, "MemoryMaintenance: Cleaning up " + SRV_SignBlank(removed) + " orphaned/expired items.");
}
