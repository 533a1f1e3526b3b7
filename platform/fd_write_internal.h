// Writing a whole buffer to a file descriptor: the one loop that the files,
// the console, the operator's terminal and the Trash records share. A short
// write goes on where it stopped; an interrupted one is tried again.
#pragma once

#include <string_view>

// 0 once every byte is written, else the errno of the write that failed.
int PLT_FdWriteAll(int fd, std::string_view bytes);
