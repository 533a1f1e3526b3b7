/*
 * Keeps registry keys in one text file per root. Each public call builds a Session, which takes
 * the in-process mutex and the folder's flock and parses the root's file into a tree of Key nodes.
 * The call then reads or edits that tree. Only calls that change the tree call Save, which
 * serializes it and replaces the file whole. ViewPath maps a caller's path into the stored path
 * before any lookup. A Session whose load failed makes the call return that code without touching
 * the tree.
 */
#include "platform/registry.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <memory>
#include <mutex>

#include "platform/codepage.h"
#include "platform/errors.h"
#include "platform/file_replace.h"
#include "platform/lock_file_internal.h"
#include "platform/textcase.h"
#include "platform/vdrive.h"

// File layout, one line per item, LF-ended:
//   VRKREG 1
//   K <path>                    a key; the root is "K " with an empty path
//   V <type> <name> <data>      a value of the key above it
// Names and paths are escaped (%XX for bytes up to 0x20, 0x7F and "%"); data
// is lower-case hexadecimal. Keys come parents first.

namespace {

// The first line of every non-empty root file; Parse refuses a file whose first line differs.
constexpr std::string_view kMagic = "VRKREG 1";
constexpr std::uint32_t kNotFound = 2, kDenied = 5, kBadParam = 87, kCorrupt = 1015;

// Also guards g_folder: both PLT_RegSetFolder and FolderLock read or write it only while holding
// this mutex.
std::mutex g_lock;  // one change at a time in this process; flock between processes
std::string g_folder;

struct Key {
  std::string name;
  // Keyed by the upper-cased name, so lookups ignore case and enumeration follows upper-case
  // order. Each Key keeps its original spelling in name.
  std::map<std::string, std::unique_ptr<Key>> subkeys;  // by upper-cased name
  // Kept in the order first written; FindValue scans this vector linearly.
  std::vector<PLT_RegValue> values;
};

std::string Upper(std::string_view utf8) { return PLT_UpperCaseUtf8(utf8); }

// Empty names are skipped: "A\\\\B\\" gives {"A", "B"}, and "" gives no parts, which Find takes as
// the root itself. The loop runs to i == size so the last name is not lost.
std::vector<std::string> SplitPath(std::string_view path) {
  std::vector<std::string> parts;
  std::size_t i = 0;
  while (i <= path.size()) {
    std::size_t j = path.find('\\', i);
    if (j == std::string_view::npos) j = path.size();
    if (j > i) parts.emplace_back(path.substr(i, j - i));
    i = j + 1;
  }
  return parts;
}

// The stored path of a key in a view: the 32-bit view of HKLM\SOFTWARE is
// SOFTWARE\WOW6432Node.
std::vector<std::string> ViewPath(PLT_RegRoot root, std::string_view path, std::uint32_t view) {
  std::vector<std::string> parts = SplitPath(path);
  // Any view without the 64-bit flag, including 0 and PLT_kRegView32, is the 32-bit view. For
  // example, HKLM "Software\X" with view 0 becomes {"Software", "WOW6432Node", "X"}. A path that
  // already names WOW6432Node second is left alone, so it is never doubled.
  bool view32 = (view & PLT_kRegView64) == 0;
  if (root == PLT_RegRoot::kLocalMachine && view32 && !parts.empty() && Upper(parts[0]) == "SOFTWARE" &&
      !(parts.size() > 1 && Upper(parts[1]) == "WOW6432NODE"))
    parts.insert(parts.begin() + 1, "WOW6432Node");
  return parts;
}

const char* RootFile(PLT_RegRoot root) {
  switch (root) {
    case PLT_RegRoot::kLocalMachine: return "HKEY_LOCAL_MACHINE.reg";
    case PLT_RegRoot::kCurrentUser: return "HKEY_CURRENT_USER.reg";
    case PLT_RegRoot::kUsers: return "HKEY_USERS.reg";
    case PLT_RegRoot::kClassesRoot: return "HKEY_CLASSES_ROOT.reg";
    case PLT_RegRoot::kCurrentConfig: return "HKEY_CURRENT_CONFIG.reg";
  }
  return "unknown.reg";
}

std::string Folder() {
  return g_folder.empty() ? PLT_BesideProgram("Registry") : g_folder;
}

void Escape(std::string& out, std::string_view text) {
  static const char kHex[] = "0123456789ABCDEF";
  for (unsigned char c : text) {
    // Escaping space makes the spaces that separate fields in a "V" line unambiguous. Escaping "%"
    // lets Unescape round-trip: "a b%" becomes "a%20b%25".
    if (c <= 0x20 || c == 0x7F || c == '%') {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    } else {
      out += static_cast<char>(c);
    }
  }
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool Unescape(std::string_view text, std::string& out) {
  out.clear();
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out += text[i];
      continue;
    }
    // A "%" needs two characters after it; "%4" at the end of a line is refused.
    if (i + 2 >= text.size()) return false;
    int hi = HexDigit(text[i + 1]), lo = HexDigit(text[i + 2]);
    if (hi < 0 || lo < 0) return false;
    out += static_cast<char>(hi * 16 + lo);
    i += 2;
  }
  return true;
}

bool UnHex(std::string_view text, std::string& out) {
  // Two hex digits per byte, so an odd length cannot be data.
  if (text.size() % 2) return false;
  out.clear();
  out.reserve(text.size() / 2);
  for (std::size_t i = 0; i < text.size(); i += 2) {
    int hi = HexDigit(text[i]), lo = HexDigit(text[i + 1]);
    if (hi < 0 || lo < 0) return false;
    out += static_cast<char>(hi * 16 + lo);
  }
  return true;
}

// The byte-length test bounds the string before it is converted. The limit itself is counted in
// UTF-16 units, and empty names are refused.
bool NameOk(std::string_view name) { return !name.empty() && name.size() <= PLT_kRegMaxKeyName * 3 &&
                                             PLT_Utf8ToUtf16(name).size() <= PLT_kRegMaxKeyName; }

Key* Child(Key& key, std::string_view name) {
  auto it = key.subkeys.find(Upper(name));
  return it == key.subkeys.end() ? nullptr : it->second.get();
}

// An empty parts list returns the root.
Key* Find(Key& root, const std::vector<std::string>& parts) {
  Key* k = &root;
  for (const std::string& p : parts)
    if (!(k = Child(*k, p))) return nullptr;
  return k;
}

PLT_RegValue* FindValue(Key& key, std::string_view name) {
  std::string up = Upper(name);
  for (PLT_RegValue& v : key.values)
    if (Upper(v.name) == up) return &v;
  return nullptr;
}

// Parses a root's file into `root`; false when it is not a key store file.
bool Parse(std::string_view bytes, Key& root) {
  // Clears any earlier tree, so a failed parse never leaves a mix of old and new keys.
  root = Key{};
  if (bytes.empty()) return true;  // a file never written counts as an empty root
  Key* current = nullptr;
  std::size_t pos = 0;
  bool first = true;
  while (pos < bytes.size()) {
    std::size_t end = bytes.find('\n', pos);
    // A final line without LF makes the whole file invalid.
    if (end == std::string_view::npos) return false;  // every line ends with LF
    std::string_view line = bytes.substr(pos, end - pos);
    pos = end + 1;
    if (first) {
      if (line != kMagic) return false;
      first = false;
      continue;
    }
    if (line.size() >= 2 && line.substr(0, 2) == "K ") {
      std::string path;
      if (!Unescape(line.substr(2), path)) return false;
      std::vector<std::string> parts = SplitPath(path);
      if (parts.size() > PLT_kRegMaxDepth) return false;
      Key* k = &root;
      for (const std::string& p : parts) {
        if (!NameOk(p)) return false;
        // Missing keys along a "K" path are created here. A child line therefore also creates its
        // parents, even if their own "K" lines come later.
        auto& slot = k->subkeys[Upper(p)];
        if (!slot) {
          slot = std::make_unique<Key>();
          slot->name = p;
        }
        k = slot.get();
      }
      current = k;
    } else if (line.size() >= 2 && line.substr(0, 2) == "V ") {
      // A "V" line before any "K" line has no key to belong to.
      if (!current) return false;
      std::string_view rest = line.substr(2);
      std::size_t s1 = rest.find(' ');
      // The type field must hold 1 to 10 decimal digits. The check at 373 then refuses values
      // above 32 bits, such as 4294967296.
      if (s1 == std::string_view::npos || s1 == 0 || s1 > 10) return false;
      std::size_t s2 = rest.find(' ', s1 + 1);
      if (s2 == std::string_view::npos) return false;
      std::uint64_t type = 0;
      for (char c : rest.substr(0, s1)) {
        if (c < '0' || c > '9') return false;
        type = type * 10 + static_cast<unsigned>(c - '0');
      }
      if (type > 0xFFFFFFFFu) return false;
      PLT_RegValue v;
      v.type = static_cast<std::uint32_t>(type);
      // The data field runs to the end of the line and may be empty, which gives a value with no
      // data.
      if (!Unescape(rest.substr(s1 + 1, s2 - s1 - 1), v.name) || !UnHex(rest.substr(s2 + 1), v.data)) return false;
      if (v.name.size() > PLT_kRegMaxValueName * 3 || v.data.size() > PLT_kRegMaxData) return false;
      // A second value whose name differs only in case is refused, since lookups could never reach
      // it.
      if (FindValue(*current, v.name)) return false;
      current->values.push_back(std::move(v));
    } else {
      return false;
    }
  }
  return !first;
}

// Writes the key, then its values, then each subkey depth-first in map order, so parents always
// come before children. path is shared scratch space: each subkey's name is appended, and resize
// restores it after the recursion.
void Serialize(const Key& key, std::string& path, std::string& out) {
  out += "K ";
  Escape(out, path);
  out += '\n';
  static const char kHex[] = "0123456789abcdef";
  for (const PLT_RegValue& v : key.values) {
    out += "V ";
    out += std::to_string(v.type);
    out += ' ';
    Escape(out, v.name);
    out += ' ';
    for (unsigned char c : v.data) {
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
    out += '\n';
  }
  for (const auto& [upper, sub] : key.subkeys) {
    std::size_t len = path.size();
    if (!path.empty()) path += '\\';
    path += sub->name;
    Serialize(*sub, path, out);
    path.resize(len);
  }
}

// The store's locks: the process lock and the flock of the folder's lock
// file, which every process that writes the folder takes.
class FolderLock {
 public:
  // Members are built in declaration order. The mutex is held before Folder reads g_folder, and
  // the flock is taken in the folder that was just read. Destruction releases the flock first,
  // then the mutex.
  FolderLock() : hold_(g_lock), folder_(MadeFolder()), file_lock_(folder_ + "/.lock") {}
  const std::string& folder() const { return folder_; }

 private:
  static std::string MadeFolder() {
    std::string folder = Folder();
    ::mkdir(folder.c_str(), 0700);
    return folder;
  }
  std::lock_guard<std::mutex> hold_;
  std::string folder_;
  PLT_LockFileHold file_lock_;
};

// One operation on a root: holds the store's locks, loads the tree, and
// writes it back when the operation changed it.
class Session {
 public:
  // lock_ is declared first, so it is constructed before file_ and Load runs with both locks held.
  explicit Session(PLT_RegRoot root) : file_(lock_.folder() + "/" + RootFile(root)) { status_ = Load(); }
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  std::uint32_t status() const { return status_; }
  Key& root() { return root_; }

  std::uint32_t Save() {
    std::string out(kMagic);
    out += '\n';
    std::string path;
    Serialize(root_, path, out);
    // A tree that would exceed the file bound is not written, and the file on disk stays as it
    // was.
    if (out.size() > PLT_kRegMaxFile) return kBadParam;
    std::uint32_t code = PLT_FileReplace(PLT_PathFromNative(file_), out);
    // Codes 2 and 3 from the replace are reported as 5 (cannot write), matching the store's
    // documented codes.
    return code == 0 ? 0 : (code == 2 || code == 3 ? kDenied : code);
  }

 private:
  std::uint32_t Load() {
    int fd = ::open(file_.c_str(), O_RDONLY | O_CLOEXEC);
    // A root never written yet has no file and loads as an empty tree.
    if (fd < 0) return errno == ENOENT ? 0 : PLT_WinErrorFromErrno(errno);
    std::string bytes;
    char buf[65536];
    ssize_t n;
    // A read interrupted by a signal is retried. Reading stops as soon as the bound is passed, so
    // an oversized file is not read whole.
    while ((n = ::read(fd, buf, sizeof buf)) > 0 || (n < 0 && errno == EINTR)) {
      if (n < 0) continue;
      bytes.append(buf, static_cast<std::size_t>(n));
      if (bytes.size() > PLT_kRegMaxFile) break;
    }
    ::close(fd);
    if (bytes.size() > PLT_kRegMaxFile || !Parse(bytes, root_)) return kCorrupt;
    return 0;
  }

  FolderLock lock_;  // first: held before the file's name is made and while the tree is loaded
  std::string file_;
  std::uint32_t status_ = 0;
  Key root_;
};

}  // namespace

std::uint32_t PLT_RegKeyExists(PLT_RegRoot root, std::string_view path, std::uint32_t view) {
  Session s(root);
  if (s.status()) return s.status();
  return Find(s.root(), ViewPath(root, path, view)) ? 0 : kNotFound;
}

std::uint32_t PLT_RegEnumKeys(PLT_RegRoot root, std::string_view path, std::uint32_t view,
                              std::vector<std::string>& names) {
  names.clear();
  Session s(root);
  if (s.status()) return s.status();
  Key* k = Find(s.root(), ViewPath(root, path, view));
  if (!k) return kNotFound;
  for (const auto& [upper, sub] : k->subkeys) names.push_back(sub->name);
  return 0;
}

std::uint32_t PLT_RegEnumValues(PLT_RegRoot root, std::string_view path, std::uint32_t view,
                                std::vector<PLT_RegValue>& values) {
  values.clear();
  Session s(root);
  if (s.status()) return s.status();
  Key* k = Find(s.root(), ViewPath(root, path, view));
  if (!k) return kNotFound;
  values = k->values;
  return 0;
}

std::uint32_t PLT_RegCreateKey(PLT_RegRoot root, std::string_view path, std::uint32_t view, bool& created) {
  created = false;
  std::vector<std::string> parts = ViewPath(root, path, view);
  // Names are checked before the locks are taken, so a bad path costs no file access.
  if (parts.size() > PLT_kRegMaxDepth) return kBadParam;
  for (const std::string& p : parts)
    if (!NameOk(p)) return kBadParam;
  Session s(root);
  if (s.status()) return s.status();
  Key* k = &s.root();
  for (const std::string& p : parts) {
    auto& slot = k->subkeys[Upper(p)];
    if (!slot) {
      slot = std::make_unique<Key>();
      slot->name = p;
      // A missing ancestor means the key itself is missing too, so created ends true exactly when
      // the last key is new. An empty path only names the root, which already exists.
      created = true;
    }
    k = slot.get();
  }
  // Nothing new means nothing to write.
  if (!created) return 0;
  std::uint32_t code = s.Save();
  if (code) created = false;
  return code;
}

std::uint32_t PLT_RegSetValue(PLT_RegRoot root, std::string_view path, std::uint32_t view, std::string_view name,
                              std::uint32_t type, std::string_view data) {
  // The value-name limit is counted in UTF-16 units. An empty name is allowed.
  if (PLT_Utf8ToUtf16(name).size() > PLT_kRegMaxValueName || data.size() > PLT_kRegMaxData) return kBadParam;
  Session s(root);
  if (s.status()) return s.status();
  Key* k = Find(s.root(), ViewPath(root, path, view));
  if (!k) return kNotFound;
  if (PLT_RegValue* v = FindValue(*k, name)) {
    // An existing value keeps its place in the order and the case of its stored name; only its
    // type and data change.
    v->type = type;
    v->data = std::string(data);
  } else {
    k->values.push_back(PLT_RegValue{std::string(name), type, std::string(data)});
  }
  return s.Save();
}

std::uint32_t PLT_RegGetValue(PLT_RegRoot root, std::string_view path, std::uint32_t view, std::string_view name,
                              PLT_RegValue& value) {
  Session s(root);
  if (s.status()) return s.status();
  Key* k = Find(s.root(), ViewPath(root, path, view));
  PLT_RegValue* v = k ? FindValue(*k, name) : nullptr;
  if (!v) return kNotFound;
  value = *v;
  return 0;
}

std::uint32_t PLT_RegDeleteValue(PLT_RegRoot root, std::string_view path, std::uint32_t view, std::string_view name) {
  Session s(root);
  if (s.status()) return s.status();
  Key* k = Find(s.root(), ViewPath(root, path, view));
  PLT_RegValue* v = k ? FindValue(*k, name) : nullptr;
  if (!v) return kNotFound;
  // Turns the found pointer back into an index for erase.
  k->values.erase(k->values.begin() + (v - k->values.data()));
  return s.Save();
}

std::uint32_t PLT_RegDeleteTree(PLT_RegRoot root, std::string_view path, std::uint32_t view, std::string_view subkey) {
  Session s(root);
  if (s.status()) return s.status();
  Key* k = Find(s.root(), ViewPath(root, path, view));
  if (!k) return kNotFound;
  std::vector<std::string> leaf = SplitPath(subkey);
  // An empty subkey, or one made only of "\", clears the key but keeps it. With an empty path as
  // well, this empties the whole root.
  if (leaf.empty()) {
    k->subkeys.clear();
    k->values.clear();
    return s.Save();
  }
  // The view decided the parent; below it the names are taken as written.
  std::string last = leaf.back();
  leaf.pop_back();
  Key* parent = Find(*k, leaf);
  if (!parent) return kNotFound;
  auto it = parent->subkeys.find(Upper(last));
  if (it == parent->subkeys.end()) return kNotFound;
  parent->subkeys.erase(it);
  return s.Save();
}

void PLT_RegSetFolder(std::string_view native_folder) {
  // Takes the store's mutex, so the folder never changes while a session is building its file
  // name.
  std::lock_guard<std::mutex> hold(g_lock);
  g_folder = std::string(native_folder);
}

std::vector<std::u16string> PLT_RegRemoveInterruptedWrites() {
  // Holding the store's locks means no write in progress here, or in another process that takes
  // the flock, can have its temporary file removed.
  FolderLock lock;
  std::vector<std::u16string> removed;
  for (PLT_RegRoot root : {PLT_RegRoot::kLocalMachine, PLT_RegRoot::kCurrentUser, PLT_RegRoot::kUsers,
                           PLT_RegRoot::kClassesRoot, PLT_RegRoot::kCurrentConfig}) {
    for (std::u16string& path : PLT_FileReplaceRemoveLeftovers(PLT_PathFromNative(lock.folder() + "/" + RootFile(root))))
      removed.push_back(std::move(path));
  }
  return removed;
}

bool PLT_RegCheckFile(std::string_view bytes) {
  // Checks the size bound first, then parses into a tree that is thrown away.
  if (bytes.size() > PLT_kRegMaxFile) return false;
  Key root;
  return Parse(bytes, root);
}
