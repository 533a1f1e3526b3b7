/*
 * Finds folders by CSIDL number in the freedesktop layout. PLT_SpecialFolder looks the number up
 * in kFolders, gets the home folder, and builds the path from the row's base: the home folder
 * itself, a user directory read from user-dirs.dirs, or the XDG config, data or cache folder with
 * the row's key added below it. An environment variable counts only when it holds an absolute
 * path.
 */
#include "platform/special_folders.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "platform/vdrive.h"

namespace {

enum class Base { Home, UserDir, Config, Data, Cache };

struct FolderEntry {
  std::int32_t csidl;
  Base base;
  // Base::UserDir: the user-dirs.dirs key; otherwise the part below the base.
  std::string_view key;
  // Base::UserDir: the default below the home folder.
  std::string_view fallback;
};

// One row per CSIDL number; several numbers can share a folder, such as the two desktop numbers,
// or the programs and start-menu numbers.
constexpr FolderEntry kFolders[] = {
    {PLT_kCsidlDesktop, Base::UserDir, "XDG_DESKTOP_DIR", "Desktop"},
    {PLT_kCsidlDesktopDirectory, Base::UserDir, "XDG_DESKTOP_DIR", "Desktop"},
    {PLT_kCsidlPersonal, Base::UserDir, "XDG_DOCUMENTS_DIR", "Documents"},
    {PLT_kCsidlMyMusic, Base::UserDir, "XDG_MUSIC_DIR", "Music"},
    {PLT_kCsidlMyVideo, Base::UserDir, "XDG_VIDEOS_DIR", "Videos"},
    {PLT_kCsidlMyPictures, Base::UserDir, "XDG_PICTURES_DIR", "Pictures"},
    {PLT_kCsidlTemplates, Base::UserDir, "XDG_TEMPLATES_DIR", "Templates"},
    {PLT_kCsidlProfile, Base::Home, "", ""},
    {PLT_kCsidlAppData, Base::Config, "", ""},
    {PLT_kCsidlStartup, Base::Config, "autostart", ""},
    {PLT_kCsidlLocalAppData, Base::Data, "", ""},
    {PLT_kCsidlFonts, Base::Data, "fonts", ""},
    {PLT_kCsidlPrograms, Base::Data, "applications", ""},
    {PLT_kCsidlStartMenu, Base::Data, "applications", ""},
    {PLT_kCsidlInternetCache, Base::Cache, "", ""},
};

// Stops at one character, so the root "/" does not become empty.
void drop_trailing_slashes(std::string& p) {
  while (p.size() > 1 && p.back() == '/') p.pop_back();
}

// Uses $HOME when it is absolute, else the password entry's folder when that is absolute, else
// empty, which makes every folder here unknown.
std::string home_folder() {
  if (const char* h = std::getenv("HOME"); h && *h == '/') return h;
  std::vector<char> buf(16384);
  passwd pw{};
  passwd* found = nullptr;
  if (getpwuid_r(getuid(), &pw, buf.data(), buf.size(), &found) == 0 && found && found->pw_dir &&
      found->pw_dir[0] == '/')
    return found->pw_dir;
  return {};
}

// An XDG base folder: the variable when it holds an absolute path, else the
// default below the home folder.
std::string xdg_base(const char* var, std::string_view below_home, const std::string& home) {
  if (const char* v = std::getenv(var); v && *v == '/') return v;
  // Without a home folder the default has nothing to sit under, so the result is empty.
  return home.empty() ? std::string() : home + "/" + std::string(below_home);
}

// A user directory from user-dirs.dirs: a line KEY="$HOME/sub" or KEY="/abs".
std::string user_dir(std::string_view key, std::string_view fallback, const std::string& home) {
  std::string config = xdg_base("XDG_CONFIG_HOME", ".config", home);
  std::string found;
  // "re" opens the file close-on-exec; when the file is missing, the fallback below the home
  // folder is used.
  if (FILE* f = std::fopen((config + "/user-dirs.dirs").c_str(), "re")) {
    char line[4096];
    while (std::fgets(line, sizeof line, f)) {
      std::string_view l(line);
      while (!l.empty() && (l.back() == '\n' || l.back() == '\r')) l.remove_suffix(1);
      while (!l.empty() && (l.front() == ' ' || l.front() == '\t')) l.remove_prefix(1);
      // The key must start the trimmed line and be followed directly by '=', so XDG_DESKTOP_DIR
      // skips a line XDG_DESKTOP_DIR2=...; a later matching line replaces an earlier one.
      if (l.substr(0, key.size()) != key || l.substr(key.size(), 1) != "=") continue;
      std::string_view v = l.substr(key.size() + 1);
      if (v.size() >= 2 && v.front() == '"' && v.back() == '"') v = v.substr(1, v.size() - 2);
      // Example: XDG_MUSIC_DIR="$HOME/Audio" with home /home/u gives /home/u/Audio; a bare "$HOME"
      // gives the home folder itself, and relative values are ignored.
      if (v.substr(0, 5) == "$HOME") {
        if (!home.empty()) found = home + std::string(v.substr(5));
      } else if (!v.empty() && v.front() == '/') {
        found = v;
      }
    }
    std::fclose(f);
  }
  if (!found.empty()) return found;
  return home.empty() ? std::string() : home + "/" + std::string(fallback);
}

}  // namespace

// The first row with the number is used, and the home folder is looked up only for a known number.
// Example: PLT_kCsidlStartup with XDG_CONFIG_HOME unset gives <home>/.config/autostart before
// PLT_PathFromNative converts it.
std::u16string PLT_SpecialFolder(std::int32_t csidl) {
  for (const FolderEntry& e : kFolders) {
    if (e.csidl != csidl) continue;
    std::string home = home_folder();
    if (home.empty()) return {};
    std::string native;
    switch (e.base) {
      case Base::Home: native = home; break;
      case Base::UserDir: native = user_dir(e.key, e.fallback, home); break;
      case Base::Config: native = xdg_base("XDG_CONFIG_HOME", ".config", home); break;
      case Base::Data: native = xdg_base("XDG_DATA_HOME", ".local/share", home); break;
      case Base::Cache: native = xdg_base("XDG_CACHE_HOME", ".cache", home); break;
    }
    // For UserDir rows the key names a line of user-dirs.dirs, so only the other bases append it.
    if (e.base != Base::UserDir && !e.key.empty()) native += "/" + std::string(e.key);
    drop_trailing_slashes(native);
    return PLT_PathFromNative(native);
  }
  return {};
}

// Built the same way as the Base::Data rows, but returned as a Linux path without conversion.
std::string PLT_UserDataFolderNative() {
  std::string home = home_folder();
  std::string data = xdg_base("XDG_DATA_HOME", ".local/share", home);
  drop_trailing_slashes(data);
  return data;
}
