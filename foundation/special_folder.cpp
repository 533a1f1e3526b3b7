/*
 * Converts a special folder's UTF-16 path to the ANSI code page, trims leading blanks and trailing
 * blanks, slashes and NULs, then appends one backslash.
 */
#include <new>
#include <string>

#include "foundation/sys_helpers.h"
#include "platform/codepage.h"
#include "platform/special_folders.h"

std::string X_AC(std::int32_t csidl) {
  try {
    std::string path = PLT_Utf16ToAnsi(PLT_SpecialFolder(csidl));
    std::string::size_type first = path.find_first_not_of(' ');
    path.erase(0, first == std::string::npos ? path.size() : first);
    while (!path.empty() && (path.back() == ' ' || path.back() == '\\' || path.back() == '/' || path.back() == '\0'))
      path.pop_back();
    path += '\\';
    return path;
  } catch (const std::bad_alloc&) {
    X_ErrorBox("ERL:  " + std::to_string(__LINE__) + " * X_AC:Out of memory * ( 7). ERAPI= 0");
    // Out of memory yields an empty text, not a lone backslash.
    return {};
  }
}
