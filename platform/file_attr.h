// The read-only attribute of a file. Linux has none: a regular file without
// any write permission bit counts as read-only. Root passes every permission
// check, so code that must refuse to write a read-only file asks here instead
// of relying on the open to fail.
#pragma once

#include <string_view>

// True when the path names a regular file that no one may write.
bool PLT_FileIsReadOnly(std::u16string_view path);
