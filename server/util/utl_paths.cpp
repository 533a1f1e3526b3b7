// Path resolution against the BaseDir, and the path routines of the tools.
#include "server/util/utl_paths.h"

#include <memory>
#include <mutex>

#include "foundation/file_helpers.h"
#include "foundation/log.h"
#include "foundation/text_ascii.h"
#include "json/encoding.h"
#include "platform/file.h"
#include "platform/special_folders.h"
#include "platform/textcase.h"
#include "platform/vdrive.h"
#include "server/util/text_util.h"
#include "server/util/utl_internal.h"
#include "server/util/utl_text.h"

namespace {

// The set is never changed in place, only replaced whole under the lock. Readers copy the
// shared_ptr under the lock and then call through their copy without it, so a concurrent
// UTL_SetPathSources cannot free a set that is still in use.
std::mutex g_sources_lock;
std::shared_ptr<const UTL_PathSources> g_sources = std::make_shared<const UTL_PathSources>();

std::shared_ptr<const UTL_PathSources> sources() {
  std::lock_guard<std::mutex> lock(g_sources_lock);
  return g_sources;
}

// Adds a backslash only when one is missing; an empty string becomes "\".
std::u16string with_trailing_backslash(std::u16string s) {
  if (s.empty() || s.back() != u'\\') s += u'\\';
  return s;
}

// Each getter prefers the installed callback and otherwise falls back to the platform.
// config_folder has no fallback and gives "" when no callback is set.
std::u16string program_folder() {
  auto s = sources();
  return s->program_folder ? s->program_folder() : PLT_ProgramFolder();
}

std::u16string current_folder() {
  auto s = sources();
  return s->current_folder ? s->current_folder() : PLT_CurrentFolder();
}

std::u16string config_folder() {
  auto s = sources();
  return s->config_folder ? s->config_folder() : std::u16string();
}

std::u16string special_folder(std::int32_t csidl) {
  auto s = sources();
  if (s->special_folder) return s->special_folder(csidl);
  std::u16string path = PLT_SpecialFolder(csidl);
  while (!path.empty() && (path.back() == u'\\' || path.back() == u'/' || path.back() == u' ')) path.pop_back();
  return path + u'\\';
}

// The BaseDir text: characters 0 to 32 off both ends, "/" as "\".
std::u16string base_dir() {
  auto s = sources();
  std::u16string dir = s->base_dir ? s->base_dir() : std::u16string();
  return utl::Backslashes(TextTrimControls(std::u16string_view(dir)));
}

// The BaseDir as the placeholders use it: also without CR and LF inside.
std::u16string base_dir_for_placeholders() {
  std::u16string dir = base_dir();
  std::erase_if(dir, [](char16_t c) { return c == u'\r' || c == u'\n'; });
  return dir;
}

const char* flag(bool b) { return b ? "-1" : "0"; }

// The first character is not checked here; UTL_ResolvePath tests for A to Z itself.
bool is_drive_path(std::u16string_view s) { return s.size() >= 3 && s[1] == u':' && s[2] == u'\\'; }

// What a file name loses at both ends: blanks and dots.
bool is_name_edge(char16_t c) { return c == u' ' || c == u'.'; }

bool starts_with_sep(std::u16string_view s) { return !s.empty() && (s[0] == u'\\' || s[0] == u'/'); }

// The lengths are compared first, so the upper-casing runs only on texts of equal length.
bool equals_no_case(std::u16string_view a, std::u16string_view b) {
  return a.size() == b.size() && PLT_UpperCaseW(a) == PLT_UpperCaseW(b);
}

bool starts_no_case(std::u16string_view s, std::u16string_view prefix) {
  return s.size() >= prefix.size() && equals_no_case(s.substr(0, prefix.size()), prefix);
}

// "${basedir}\x" and friends. A placeholder counts only when a separator or
// the end follows it, so "basedirectory\x" and "basedir2.txt" stay plain names.
bool basedir_placeholder(std::u16string_view s, std::u16string& out) {
  static constexpr std::u16string_view kPlaceholders[] = {u"${basedir}", u"%basedir%", u"$basedir", u"/basedir",
                                                          u"basedir"};
  for (std::u16string_view p : kPlaceholders) {
    if (!starts_no_case(s, p)) continue;
    // The rest keeps its separator, and UTL_JoinPath drops it: "%BASEDIR%\a.txt" with BaseDir
    // "D:\w" gives "D:\w\a.txt". A bare "basedir" gives the BaseDir alone.
    std::u16string_view rest = s.substr(p.size());
    if (!rest.empty() && !starts_with_sep(rest)) continue;
    out = UTL_JoinPath(base_dir_for_placeholders(), rest);
    return true;
  }
  return false;
}

// "sysfolder(N)" with N > 0: the special folder N.
bool sysfolder_number(std::u16string_view name, std::int32_t& csidl) {
  constexpr std::u16string_view kHead = u"sysfolder(";
  // The prefix match proves that name holds at least ten characters before back() is read.
  if (!starts_no_case(name, kHead) || name.back() != u')') return false;
  std::u16string_view digits = name.substr(kHead.size(), name.size() - kHead.size() - 1);
  std::int64_t n = 0;
  for (char16_t c : digits) {
    if (c < u'0' || c > u'9') return false;
    n = n * 10 + (c - u'0');
    // The loop stops as soon as the value passes 0x7FFFFFFF, so a long run of digits cannot
    // overflow n.
    if (n > 0x7FFFFFFF) return false;
  }
  csidl = static_cast<std::int32_t>(n);
  // Empty digits and 0 are both refused, so "sysfolder()" and "sysfolder(0)" give false.
  return !digits.empty() && csidl > 0;
}

// The folder a "?name" stands for; "" when the name is not known.
std::u16string named_folder(std::u16string_view name) {
  struct Named {
    std::u16string_view name;
    std::int32_t csidl;
  };
  // Names are matched whole and without case; each gives the special folder of its number.
  static constexpr Named kNamed[] = {
      {u"wi", 36},      {u"ws", 37},       {u"desktop", 0},    {u"cdesktop", 25},   {u"auto", 7},
      {u"cauto", 24},   {u"fonts", 20},    {u"startmen", 11},  {u"cstarmen", 22},   {u"sendto", 9},
      {u"progs", 38},   {u"startprog", 2}, {u"cstartprog", 23}, {u"appdata", 26},
  };
  for (const Named& n : kNamed)
    if (equals_no_case(name, n.name)) return special_folder(n.csidl);
  // With the platform fallback the special folder ends in a backslash, so this gives "...\Temp"
  // without a trailing one.
  if (equals_no_case(name, u"temp")) return special_folder(28) + u"Temp";
  if (equals_no_case(name, u"curdir")) return current_folder();
  if (equals_no_case(name, u"path") || equals_no_case(name, u"pfad")) return config_folder();
  if (equals_no_case(name, u"basepath")) return base_dir_for_placeholders();
  if (equals_no_case(name, u"exepath") || equals_no_case(name, u"exepfad")) return program_folder();
  std::int32_t csidl = 0;
  // Tried last, after every fixed name has failed to match.
  if (sysfolder_number(name, csidl)) return special_folder(csidl);
  return {};
}

}  // namespace

void UTL_SetPathSources(UTL_PathSources s) {
  // The new set is built before the lock is taken, so the lock covers only the pointer swap; the
  // old set lives on while any reader still holds it.
  auto next = std::make_shared<const UTL_PathSources>(std::move(s));
  std::lock_guard<std::mutex> lock(g_sources_lock);
  g_sources = std::move(next);
}

std::u16string UTL_ResolvePath(std::u16string_view input) {
  const std::u16string trimmed(TextTrimBlanks(input));
  MCP_LogLine(3) << u"UTL_ResolvePath: Input path: '" << input << u"' -> Trimmed: '" << trimmed << u"'";
  const std::u16string text = utl::Backslashes(trimmed);
  if (text != trimmed) MCP_LogLine(3) << u"UTL_ResolvePath: Replaced '/' with '\\'. Now: '" << text << u"'";

  // Only an upper-case letter counts as a drive here. "c:\x" goes on through the placeholder step
  // unchanged and reaches UTL_ResolvePath_BaseDir, whose drive test takes any first character and
  // returns it as it is.
  const bool drive = is_drive_path(text) && text[0] >= u'A' && text[0] <= u'Z';
  const bool unc = text.size() >= 2 && text[0] == u'\\' && text[1] == u'\\';
  // The size test keeps a lone "\" out of this case; it reaches UTL_ResolvePath_SpecialFolders,
  // which maps it to the program folder's drive root. Because this test comes before the
  // placeholder step, "\tmp\x" and "/basedir" resolve here against the current drive.
  const bool root_rel = text.size() >= 2 && text[0] == u'\\' && !unc;
  MCP_LogLine(3) << "UTL_ResolvePath: isAbsDrive=" << flag(drive) << ", isAbsRootRel=" << flag(root_rel)
                 << ", isAbsUnc=" << flag(unc);
  MCP_LogLine(3) << "UTL_ResolvePath: len=" << text.size() << u", leading='" << std::u16string_view(text).substr(0, 3) << u"'";

  if (drive) {
    MCP_LogLine(3) << u"UTL_ResolvePath: Identified absolute drive path: '" << text << u"'";
    return text;
  }
  if (root_rel) {
    // Only the current folder's first two characters, its drive, are kept: "\a\b" with current
    // folder "D:\w" gives "D:\a\b".
    std::u16string result = current_folder().substr(0, 2) + u"\\" + text.substr(1);
    MCP_LogLine(3) << u"UTL_ResolvePath: Converted path relative to drive root '" << text << u"' to absolute: '"
                   << result << u"'";
    return result;
  }
  if (unc) {
    MCP_LogLine(3) << u"UTL_ResolvePath: Identified UNC path: '" << text << u"'";
    return text;
  }
  MCP_LogLine(3) << u"UTL_ResolvePath: Checking placeholders and named folders for '" << text << u"'";
  std::u16string special = UTL_ResolvePath_SpecialFolders(text);
  MCP_LogLine(3) << u"UTL_ResolvePath: Placeholder check gave '" << special << u"'";
  // Any change made by the placeholder step counts as resolved; an unchanged text goes on to the
  // BaseDir.
  if (special != text) {
    MCP_LogLine(3) << u"UTL_ResolvePath: Placeholder resolved. Final path: '" << special << u"'";
    return special;
  }
  std::u16string result = UTL_ResolvePath_BaseDir(text);
  MCP_LogLine(3) << u"UTL_ResolvePath: Final resolved path: '" << result << u"'";
  return result;
}

std::u16string UTL_ResolvePath_SpecialFolders(std::u16string_view path) {
  std::u16string out;
  // BaseDir placeholders are tried before "?name" and the fixed folder names.
  if (basedir_placeholder(path, out)) return out;

  if (!path.empty() && path[0] == u'?') {
    std::size_t sep = path.find(u'\\');
    // A "?name" without a backslash, or with an unknown name, comes back unchanged, so
    // UTL_ResolvePath then joins it to the BaseDir.
    if (sep == path.npos) return std::u16string(path);
    std::u16string folder = named_folder(path.substr(1, sep - 1));
    if (folder.empty()) return std::u16string(path);
    // "?curdir\a.txt" with current folder "D:\w" gives "D:\w\a.txt".
    return UTL_JoinPath(folder, path.substr(sep + 1));
  }

  const std::u16string s = utl::Backslashes(path);
  // These exact forms match without case, with or without one trailing backslash.
  for (std::u16string_view name : {u"\\tmp", u"\\tmp\\"})
    if (equals_no_case(s, name)) return special_folder(28) + u"Temp\\";
  for (std::u16string_view name : {u"\\home", u"\\home\\"})
    if (equals_no_case(s, name)) return special_folder(5);
  for (std::u16string_view name : {u"\\var", u"\\var\\"})
    if (equals_no_case(s, name)) return special_folder(26);
  for (std::u16string_view name : {u"\\etc", u"\\etc\\"})
    if (equals_no_case(s, name)) return program_folder();
  // The first three characters of the program folder, its drive root such as "C:\".
  if (s == u"\\") return program_folder().substr(0, 3);
  // The prefix forms match case-sensitively, unlike the exact forms above, so "\TMP\x" is not
  // mapped.
  if (s.starts_with(u"\\tmp\\")) return UTL_JoinPath(special_folder(28) + u"Temp", s.substr(5));
  if (s.starts_with(u"\\home\\")) return UTL_JoinPath(special_folder(5), s.substr(6));
  // Nothing matched: the path is returned as given, not the slash-turned copy.
  return std::u16string(path);
}

std::u16string UTL_ResolvePath_BaseDir(std::u16string_view path) {
  const std::u16string text = utl::Backslashes(TextTrimControls(path));
  MCP_LogLine(3) << u"UTL_ResolvePath_BaseDir: Input path='" << text << u"' len=" << text.size();
  if (text.empty()) {
    MCP_Log(3, "UTL_ResolvePath_BaseDir: Empty input -> returning BaseDir.");
    std::u16string dir = base_dir();
    // An empty text gives the BaseDir with a trailing backslash, or the program folder when the
    // BaseDir is empty.
    return dir.empty() ? program_folder() : with_trailing_backslash(dir);
  }
  if (text.starts_with(u"\\\\")) {
    MCP_Log(3, "UTL_ResolvePath_BaseDir: Detected UNC absolute path.");
    return text;
  }
  // The drive test takes any first character, so "c:\x" and "1:\x" both come back unchanged.
  if (is_drive_path(text)) {
    MCP_Log(3, "UTL_ResolvePath_BaseDir: Detected drive absolute path.");
    return text;
  }
  std::u16string dir = base_dir();
  MCP_LogLine(3) << u"UTL_ResolvePath_BaseDir: BaseDir='" << dir << u"' len=" << dir.size();
  if (dir.empty()) {
    MCP_Log(1, "UTL_ResolvePath_BaseDir: ERROR - BaseDir empty. Using the program folder instead.");
    std::u16string result = UTL_JoinPath(with_trailing_backslash(program_folder()), text);
    MCP_LogLine(3) << u"UTL_ResolvePath_BaseDir: Fallback Combined='" << result << u"'";
    return result;
  }
  // BaseDir "D:\w" and "a\b.txt" give "D:\w\a\b.txt": UTL_JoinPath removes the backslash just
  // added and puts one between.
  std::u16string result = UTL_JoinPath(with_trailing_backslash(dir), text);
  MCP_LogLine(3) << u"UTL_ResolvePath_BaseDir: Combined='" << result << u"'";
  return result;
}

std::u16string UTL_JoinPath(std::u16string_view folder_in, std::u16string_view name_in) {
  std::u16string folder = utl::Backslashes(TextTrimBlanks(folder_in));
  std::u16string name = utl::Backslashes(TextTrimBlanks(name_in));
  // A trailing backslash is dropped only past three characters, so a root such as "C:\" keeps its
  // own, and the join below adds none: ("C:\", "x") gives "C:\x".
  if (folder.size() > 3 && folder.back() == u'\\') folder.pop_back();
  // Only one leading backslash is removed from the name.
  if (!name.empty() && name[0] == u'\\') name.erase(0, 1);
  if (folder.empty()) return name;
  if (name.empty()) return folder;
  return folder.back() == u'\\' ? folder + name : folder + u"\\" + name;
}

std::u16string UTL_FileNameOfPath(std::u16string_view path) {
  std::int32_t pos = UTL_InStrRev(path, u"\\");
  // A 0 from UTL_InStrRev gives back the whole path; any other value is used directly as the start
  // of the name.
  return std::u16string(pos ? path.substr(static_cast<std::size_t>(pos)) : path);
}

std::int32_t UTL_IsAbsolutePath(std::u16string_view path) {
  std::u16string_view s = TextTrimBlanks(path);
  // Only "X:\" forms and "\\" forms count; a root-relative "\x" or "X:name" gives 0.
  return is_drive_path(s) || s.starts_with(u"\\\\") ? 1 : 0;
}

std::int32_t UTL_ValidatePath(std::u16string_view path) {
  auto fail = [](const std::u16string& why) {
    MCP_Log(1, "UTL_ValidatePath: " + INT_WstrToAnsi(why));
    return 0;
  };
  // The search starts at index 3, so the "?" of a "\\?\" prefix is not refused. A path of three
  // characters or fewer is not searched here and is refused below as too short.
  for (char16_t bad : std::u16string_view(u"*?<>|\""))
    if (path.size() > 3 && path.find(bad, 3) != path.npos)
      return fail(u"Path contains invalid character '" + std::u16string(1, bad) + u"' after drive specifier");
  for (char16_t c : path)
    if (c < 32) return fail(u"Path contains invalid control character (ASCII " + INT_PlainNumberW(c) + u")");
  // The length is checked before trimming, so leading and trailing blanks count toward the 255.
  if (path.size() >= 256) return fail(u"Path exceeds maximum length (255 characters)");
  std::u16string_view trimmed = TextTrimBlanks(path);
  // Three characters or fewer after trimming, such as "C:\", is refused.
  if (trimmed.size() <= 3) return fail(u"Path is empty or just a drive specifier");
  if (trimmed.back() == u'\\') return fail(u"Path for a file cannot end with a backslash");
  return 1;
}

std::u16string UTL_SanitizeFileName(std::u16string_view text) {
  std::u16string out;
  for (char16_t c : text)
    if (c >= 32 && std::u16string_view(u"\\/:*?\"<>|").find(c) == std::u16string_view::npos) out += c;
  // The cut to 240 comes before the edge trim, so the result may end up shorter than 240.
  if (out.size() > 240) out.resize(240);
  // Blanks and dots go from both ends: " a.txt. " gives "a.txt".
  return std::u16string(text_ascii::TrimIf(std::u16string_view(out), is_name_edge));
}

std::int32_t UTL_MakeAllDirs(std::u16string_view path) {
  std::u16string p = utl::Backslashes(path);
  while (p.find(u"\\\\") != p.npos) p = utl::ReplaceAll<char16_t>(p, u"\\\\", u"\\");
  std::erase_if(p, [](char16_t c) { return c < 32; });
  // A name with "*" or "?" is never a folder, so nothing is made for it
  // (Linux would take the name, and the answer would still be 0).
  const bool wild = p.find_first_of(u"*?") != p.npos;
  auto is_folder = [&] { return !wild && PLT_PathKindOf(p) == PLT_PathKind::Folder; };
  // The result of F_MakeDirs is not looked at; only the check that follows decides. An existing
  // folder gives 1 without any make call, and a make that leaves no folder gives 0.
  if (!wild && !is_folder()) F_MakeDirs(INT_WstrToAnsi(p));
  if (is_folder()) {
    MCP_LogLine(3) << u"UTL_MakeAllDirs: Path verified as existing: " << p;
    return 1;
  }
  MCP_Log(1, "UTL_MakeAllDirs: Could not ccreate Folder: " + INT_WstrToAnsi(p) + " .");
  return 0;
}
