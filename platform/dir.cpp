/*
 * Folder searches on the virtual drive: a search string is split into a folder path and a
 * Windows-style mask, and the folder is read entry by entry. Each entry's name becomes UTF-16 and
 * is tested against the mask before any file status is asked. Entries are typed from the directory
 * record where possible and from the link target otherwise. PLT_FindFiles collects what
 * PLT_ForEachFile hands out, and both record the outcome as the last error.
 */
#include "platform/dir.h"

#include <dirent.h>
#include <sys/stat.h>

#include <memory>

#include "platform/codepage.h"
#include "platform/errors.h"
#include "platform/file.h"
#include "platform/last_error.h"
#include "platform/textcase.h"
#include "platform/vdrive.h"
#include "platform/wildcard.h"

namespace {

bool HasWildcard(std::u16string_view s) { return s.find_first_of(u"*?") != std::u16string_view::npos; }

// Surrogate halves pass through unchanged because a lone half cannot be folded, and a fold that
// lands above 0xFFFF no longer fits one UTF-16 unit, so the unit is kept as given.
char16_t Fold(char16_t c) {
  if (c >= 0xD800 && c <= 0xDFFF) return c;
  char32_t f = PLT_CaseFold(c);
  return f <= 0xFFFF ? static_cast<char16_t>(f) : c;
}

// The walk gets a test for where the mask has a star and a one-position match, where '?' takes any
// unit and anything else must equal after folding.
bool MatchPlain(std::u16string_view mask, std::u16string_view name) {
  return PLT_WildcardWalk(
      mask.size(), name.size(), [&](std::size_t m) { return mask[m] == u'*'; },
      [&](std::size_t m, std::size_t n) -> std::size_t { return mask[m] == u'?' || Fold(mask[m]) == Fold(name[n]); });
}

// Lets unique_ptr close the directory on every return path.
struct DirCloser {
  void operator()(DIR* d) const { closedir(d); }
};

}  // namespace

// Example: "*.*" against "readme" fails the plain walk, since there is no dot, and then "*" alone
// matches.
bool PLT_MaskMatch(std::u16string_view mask, std::u16string_view name) {
  if (MatchPlain(mask, name)) return true;
  return mask.size() >= 2 && mask.substr(mask.size() - 2) == u".*" && MatchPlain(mask.substr(0, mask.size() - 2), name);
}

bool PLT_FolderExists(std::u16string_view path) {
  return !HasWildcard(path) && PLT_PathKindOf(path) == PLT_PathKind::Folder;
}

std::uint32_t PLT_FindFiles(std::u16string_view search, std::vector<PLT_FindData>& out) {
  out.clear();
  return PLT_ForEachFile(search, [&](PLT_FindData& found) {
    out.push_back(std::move(found));
    return true;
  });
}

// Example: "C:\a\*.txt" splits into the folder "C:\a\" and the mask "*.txt". A search without a
// separator reads the current directory. A wildcard in the folder part is path-not-found.
std::uint32_t PLT_ForEachFile(std::u16string_view search, const std::function<bool(PLT_FindData&)>& visit) {
  std::size_t cut = search.find_last_of(u"\\/");
  std::u16string_view folder = cut == std::u16string_view::npos ? std::u16string_view() : search.substr(0, cut + 1);
  std::u16string_view mask = cut == std::u16string_view::npos ? search : search.substr(cut + 1);
  std::string native;
  std::uint32_t err = HasWildcard(folder) ? PLT_kErrorPathNotFound : PLT_PathToNative(folder, native);
  if (err != 0) {
    PLT_SetLastError(err);
    return err;
  }
  if (native.empty()) native = ".";
  // The trailing slash lets an entry's name be appended for stat below.
  if (native.back() != '/') native += '/';
  std::unique_ptr<DIR, DirCloser> dir(::opendir(native.c_str()));
  if (!dir) {
    PLT_SetLastError(PLT_kErrorPathNotFound);
    return PLT_kErrorPathNotFound;
  }
  while (dirent* e = ::readdir(dir.get())) {
    std::string_view raw = e->d_name;
    if (raw == "." || raw == "..") continue;
    PLT_FindData found;
    found.name = PLT_Utf8ToUtf16(raw);
    // The mask is tested before any stat, so entries that do not match cost no system call.
    if (!PLT_MaskMatch(mask, found.name)) continue;
    // The entry's own type when the folder reports it; a link, or a file
    // system that does not say, needs the target's (links are followed).
    if (e->d_type == DT_DIR || e->d_type == DT_REG) {
      found.directory = e->d_type == DT_DIR;
    } else if (e->d_type != DT_LNK && e->d_type != DT_UNKNOWN) {
      found.system = true;
    } else {
      struct stat st;
      std::string full = native + std::string(raw);
      // stat follows the link; when it fails, as for a dangling link, the entry counts as system.
      if (::stat(full.c_str(), &st) == 0) {
        found.directory = S_ISDIR(st.st_mode);
        found.system = !S_ISDIR(st.st_mode) && !S_ISREG(st.st_mode);
      } else {
        found.system = true;
      }
    }
    found.hidden = raw.front() == '.';
    if (!visit(found)) break;
  }
  // Success clears the last error, also when nothing matched or visit ended early.
  PLT_SetLastError(0);
  return 0;
}
