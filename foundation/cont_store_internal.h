// The file frame of container store images, shared by every family's
// FileStore and FileRestore. The path is a byte text in the ANSI code page.
// The file is opened for reading and writing and created when missing; when
// write access is refused it is opened for reading only (so a store then
// fails and a restore still reads).
#pragma once

#include <string>
#include <string_view>

// Writes the image as the whole content of the file. False when the file
// cannot be opened, cut to length 0 or written; the file is closed always.
bool ContFileStoreImage(std::string_view path, std::string_view image);

// Reads the whole file into `image` (a missing file is created empty). False
// when the file cannot be opened or read.
bool ContFileReadImage(std::string_view path, std::string& image);
