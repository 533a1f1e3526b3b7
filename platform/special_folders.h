// Special folders by their CSIDL number, over the user's folders of the
// freedesktop layout: the home folder, the user directories of
// "user-dirs.dirs" (Desktop, Documents, ...) and the XDG config, data and
// cache folders. Paths are the program's own (C:\...).
#pragma once

#include <cstdint>
#include <string>

// CSIDL numbers that have a folder here.
enum : std::int32_t {
  PLT_kCsidlDesktop = 0x00,
  PLT_kCsidlPrograms = 0x02,
  PLT_kCsidlPersonal = 0x05,  // Documents
  PLT_kCsidlStartup = 0x07,
  PLT_kCsidlStartMenu = 0x0B,
  PLT_kCsidlMyMusic = 0x0D,
  PLT_kCsidlMyVideo = 0x0E,
  PLT_kCsidlDesktopDirectory = 0x10,
  PLT_kCsidlFonts = 0x14,
  PLT_kCsidlTemplates = 0x15,
  PLT_kCsidlAppData = 0x1A,
  PLT_kCsidlLocalAppData = 0x1C,
  PLT_kCsidlInternetCache = 0x20,
  PLT_kCsidlMyPictures = 0x27,
  PLT_kCsidlProfile = 0x28,
};

// The folder's path without a trailing backslash; empty when the number has
// no folder here or the user's home folder is unknown. The folder itself
// need not exist yet.
std::u16string PLT_SpecialFolder(std::int32_t csidl);

// The user's data folder ($XDG_DATA_HOME, else ~/.local/share) as a Linux
// path; empty when the home folder is unknown.
std::string PLT_UserDataFolderNative();
