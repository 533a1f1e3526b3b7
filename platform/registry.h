// The registry without Windows: a key store of our own, one file per root
// key in the folder "Registry" beside the program. Every change rewrites the
// root's file through a temporary file and a rename, so a crash at any moment
// leaves the old or the new content, never a torn file.
//
// Key and value names are UTF-8 and compare without regard to letter case;
// they keep the case they were created with. A key path is its names joined
// by "\"; empty names (leading, doubled or trailing "\") are skipped.
//
// Views: the store is that of a 32-bit program on a 64-bit system. Below
// HKEY_LOCAL_MACHINE\SOFTWARE the 32-bit view (the default) lives under
// SOFTWARE\WOW6432Node, the 64-bit view is SOFTWARE itself; every other key
// is the same in both views.
//
// Each call answers 0 or a Windows error code: 2 (no such key or value),
// 5 (the root's file cannot be written), 87 (a name too long, data too large,
// a key nested too deep), 1015 (the root's file is not a key store file).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

enum class PLT_RegRoot { kLocalMachine, kCurrentUser, kUsers, kClassesRoot, kCurrentConfig };

constexpr std::uint32_t PLT_kRegView64 = 0x100;  // KEY_WOW64_64KEY
constexpr std::uint32_t PLT_kRegView32 = 0x200;  // KEY_WOW64_32KEY

// Bounds: a key name of 255 characters, a value name of 16383, value data of
// 1 MiB, 512 levels of keys, and a root's file of 64 MiB.
constexpr std::size_t PLT_kRegMaxKeyName = 255;
constexpr std::size_t PLT_kRegMaxValueName = 16383;
constexpr std::size_t PLT_kRegMaxData = 1u << 20;
constexpr std::size_t PLT_kRegMaxDepth = 512;
constexpr std::size_t PLT_kRegMaxFile = 64u << 20;

struct PLT_RegValue {
  std::string name;
  std::uint32_t type = 0;
  std::string data;
};

// 0 when the key exists.
std::uint32_t PLT_RegKeyExists(PLT_RegRoot root, std::string_view path, std::uint32_t view);
// The names of the key's subkeys, in order of their upper-cased names.
std::uint32_t PLT_RegEnumKeys(PLT_RegRoot root, std::string_view path, std::uint32_t view,
                              std::vector<std::string>& names);
// The key's values, in the order they were first written.
std::uint32_t PLT_RegEnumValues(PLT_RegRoot root, std::string_view path, std::uint32_t view,
                                std::vector<PLT_RegValue>& values);
// Creates the key and every missing key above it; `created` tells whether the
// key itself is new.
std::uint32_t PLT_RegCreateKey(PLT_RegRoot root, std::string_view path, std::uint32_t view, bool& created);
// Writes a value into an existing key (2 when the key is missing).
std::uint32_t PLT_RegSetValue(PLT_RegRoot root, std::string_view path, std::uint32_t view, std::string_view name,
                              std::uint32_t type, std::string_view data);
std::uint32_t PLT_RegGetValue(PLT_RegRoot root, std::string_view path, std::uint32_t view, std::string_view name,
                              PLT_RegValue& value);
// 2 when the key or the value is missing.
std::uint32_t PLT_RegDeleteValue(PLT_RegRoot root, std::string_view path, std::uint32_t view, std::string_view name);
// Deletes the subkey of the key at `path` with all below it (2 when either is
// missing); an empty subkey name deletes the key's subkeys and values and
// keeps the key.
std::uint32_t PLT_RegDeleteTree(PLT_RegRoot root, std::string_view path, std::uint32_t view, std::string_view subkey);

// The folder of the root files (a Linux path); "" restores the default,
// "Registry" beside the program. For tests.
void PLT_RegSetFolder(std::string_view native_folder);
// At start-up: removes the temporary files that writes of the root files cut
// short by the end of the process left in the folder (under the store's
// locks); the paths removed.
std::vector<std::u16string> PLT_RegRemoveInterruptedWrites();

// Whether the bytes are a root's file that the store can read (the store
// refuses to change a root whose file is not, answering 1015).
bool PLT_RegCheckFile(std::string_view bytes);
