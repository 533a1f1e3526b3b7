// The MIME type of a file extension.
#pragma once

#include <string>
#include <string_view>

// By the extension of a path or an extension with or without its dot, any
// case; "application/octet-stream" for one not in the table.
std::string HTP_GetMimeTypeByExtension(std::string_view path_or_extension);
