/*
 * Converts drive paths to native paths and back, with drive C standing for the native root. One
 * way strips the long-path prefix and the drive and turns backslashes into slashes; the other does
 * the reverse and puts "C:" before a rooted path. The program and current folders are read from
 * the system in drive form, with "C:\" as the fallback.
 */
#include "platform/vdrive.h"

#include <unistd.h>

#include <algorithm>
#include <climits>
#include <vector>

#include "platform/codepage.h"

namespace {

bool is_sep(char16_t c) { return c == u'\\' || c == u'/'; }

bool is_letter(char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }

}  // namespace

std::uint32_t PLT_PathToNative(std::u16string_view p, std::string& native) {
  native.clear();
  // The long-path prefix names the same drive path.
  if (p.size() >= 4 && is_sep(p[0]) && is_sep(p[1]) && p[2] == u'?' && is_sep(p[3])) p.remove_prefix(4);
  // A UNC path, two separators after any prefix, has no native counterpart.
  if (p.size() >= 2 && is_sep(p[0]) && is_sep(p[1])) return PLT_kErrorPathNotFound;  // UNC
  if (p.size() >= 2 && p[1] == u':') {
    if (!is_letter(p[0])) return PLT_kErrorPathNotFound;
    // Only drive C is mapped, so "D:\x" fails with native left empty. "C:\dir\f.txt" gives
    // "/dir/f.txt", while "C:rel" gives the relative "rel".
    if (p[0] != u'C' && p[0] != u'c') return PLT_kErrorPathNotFound;
    p.remove_prefix(2);
  }
  // A backslash byte never occurs inside a multi-byte UTF-8 sequence.
  native = PLT_Utf16ToUtf8(p);
  std::replace(native.begin(), native.end(), '\\', '/');
  return 0;
}

std::u16string PLT_PathFromNative(std::string_view native) {
  std::u16string out = PLT_Utf8ToUtf16(native);
  for (char16_t& c : out)
    if (c == u'/') c = u'\\';
  if (!out.empty() && out[0] == u'\\') out.insert(0, u"C:");
  return out;
}

std::u16string PLT_ProgramFolder() {
  std::vector<char> buf(PATH_MAX + 1);
  ssize_t n = readlink("/proc/self/exe", buf.data(), buf.size() - 1);
  // When the link cannot be read, the root of drive C stands in.
  if (n <= 0) return u"C:\\";
  std::string exe(buf.data(), static_cast<std::size_t>(n));
  // Keeps everything up to the last slash, so "/opt/app/bin" gives "C:\opt\app\", ending in a
  // backslash.
  exe.erase(exe.find_last_of('/') + 1);
  return PLT_PathFromNative(exe);
}

std::string PLT_BesideProgram(std::string_view name) {
  std::string native;
  PLT_PathToNative(PLT_ProgramFolder(), native);
  // The program folder normally already ends in a slash; one is added only when it is missing.
  if (!native.empty() && native.back() != '/') native += '/';
  return native + std::string(name);
}

std::u16string PLT_CurrentFolder() {
  std::vector<char> buf(PATH_MAX + 1);
  if (!getcwd(buf.data(), buf.size())) return u"C:\\";
  std::u16string out = PLT_PathFromNative(buf.data());
  if (out == u"C:") out = u"C:\\";
  return out;
}
