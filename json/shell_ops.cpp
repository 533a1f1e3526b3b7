#include "json/shell_ops.h"

#include "platform/shell_files.h"

std::u16string INT_DoubleNullW(std::u16string_view path) {
  std::u16string list(path);
  list.append(2, u'\0');
  return list;
}

// The shell takes each path as a double-NUL list and reads it up to its first
// NUL; the stand-in does the same with the list built here.
std::int32_t INT_ShellMoveW(std::u16string_view source, std::u16string_view destination) {
  return static_cast<std::int32_t>(PLT_ShellMove(INT_DoubleNullW(source), INT_DoubleNullW(destination)));
}

std::int32_t INT_ShellDeleteW(std::u16string_view path) {
  return static_cast<std::int32_t>(PLT_ShellTrash(INT_DoubleNullW(path)));
}
