// Requests whose answer is written to a file as it arrives (never held
// whole), at most 4 GiB. Save mode 1 appends to the file; any other mode
// replaces it: the body goes to a new temporary file beside it (created
// exclusively, mode 0600) that takes the file's place only when the whole
// body arrived, so a failed download leaves the old file as it was. Paths are
// the program's (Windows-form, ANSI) paths on the virtual drive.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "web/http/http_request.h"

constexpr std::uint64_t HTP_kMaxDownloadBytes = 4ull * 1024 * 1024 * 1024;

// The 2xx status when the body was saved; a status outside 200..299 as it
// is (nothing saved, the decoded error page in the error's type); 0 on any
// other failure. The body is sent for every method; HEAD in the flags is
// ignored; index -1 means the thread's default agent, other negatives 0.
std::int32_t HTP_RequestAndSaveToFile(std::string_view method, std::string_view url, std::string_view output_path,
                                      std::string_view body, const HTP_HeaderArray* headers, std::int32_t flags,
                                      std::int32_t user_agent_index, std::int32_t save_mode);

// HTP_RequestAndSaveToFile with GET and no body.
std::int32_t HTP_DownloadToFile(std::string_view url, std::string_view output_path, const HTP_HeaderArray* headers,
                                std::int32_t flags, std::int32_t user_agent_index, std::int32_t save_mode);

// Streams the body of a request whose head was received into the file.
std::int32_t INT_ReceiveResponseToFile(HINTERNET request, std::string_view output_path, std::int32_t save_mode);
