// What the protocol files of the socket library share: the head reader
// with its bounds, Content-Length texts, the steps of the response writer
// and of file serving, and the served root. Not for callers of the library.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "net/net_internal.h"
#include "net/net_protocols.h"
#include "platform/file_beneath.h"

// ---- Heads ----
// Reads head lines up to the blank one (a line of blanks counts as blank)
// before the deadline, at most NW_kMaxHeadLines lines and NW_kMaxHeadBytes
// bytes (each line counted with its CR LF); `on_line` sees each line and
// may stop the read by returning false. 1 complete, 0 failed; every failure
// is logged under `name` (the caller's own refusals by the caller).
std::int32_t INT_Http_ReadHead(const char* name, NW_Socket s, const NetDeadline& deadline,
                               const std::function<bool(std::string_view line)>& on_line);

// Whether a head text holds CR, LF or NUL (which would end its line early).
inline bool INT_Http_HasLineBreak(std::string_view text) {
  return text.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

// ---- The general response writer ----
// 1 when the socket, status (100..599), reason and header text may go out.
std::int32_t INT_Http_ValidateResponse(NW_Socket s, std::int32_t status, std::string_view reason,
                                       std::string_view headers);
std::string INT_Http_BuildResponseHead(std::int32_t status, std::string_view reason, std::string_view headers,
                                       std::int64_t length, bool chunked);
// Each 1 sent, 0 failed (a send that failed or ran out of time).
std::int32_t INT_Http_SendHead(NW_Socket s, std::string_view head, std::int32_t timeout);
std::int32_t INT_Http_SendBody(NW_Socket s, std::string_view body, std::int32_t timeout);
std::int32_t INT_Http_SendChunkedBody(NW_Socket s, std::string_view body, std::int32_t timeout);
// Appends the chunked form of the body (pieces of 65536 bytes and the end).
void INT_Http_AppendChunked(std::string& out, std::string_view body);

// ---- File serving ----
// The full path of a path given to NW_ServeFile, or the answer sent for it
// (400, 403): 1 go on, 0 answered.
std::int32_t INT_ServeFile_CheckPath(NW_Socket s, std::u16string_view path, std::int32_t timeout,
                                     std::u16string& full);
// Opens the file beneath the served root for reading and takes its size,
// or answers (403, 404, 500): its file number, or -1 when answered.
std::int64_t INT_ServeFile_Open(NW_Socket s, std::u16string_view full, std::int32_t timeout, std::int64_t& size);
// The checks of NW_Internal_BuildFileHeaders (reasons on the JSON error
// channel): 1 passed.
std::int32_t INT_FileHeaders_Check(std::int32_t status, std::string_view reason, std::int64_t length,
                                   std::string_view mime, std::int32_t keep_alive, const NW_HttpHeaderArray* custom);
// The head's lines from the status line to the Connection line.
std::string INT_FileHeaders_Standard(std::int32_t status, std::string_view reason, std::int64_t length,
                                     std::string_view mime, std::int32_t keep_alive);
// "Sun, 06 Nov 1994 08:49:37 GMT" for now.
std::string INT_HttpDateNow();
// Appends "name: value" CR LF for each record with a name that is not blank:
// 1, or 0 when a name or value holds CR, LF or NUL.
std::int32_t INT_FileHeaders_AppendCustom(std::string& block, const NW_HttpHeaderArray& custom);

// The served root's full path, "" when there is none.
std::u16string INT_ServedRoot();
// The full path of a path under the served root (a relative one is taken
// from the root): "" when it does not lie in it (by whole components).
std::u16string INT_ServedRoot_Resolve(std::u16string_view path);
// Opens the file at a full path that INT_ServedRoot_Resolve gave, beneath
// the served root's folder as it stands now, for reading: Opened with its
// file number and size; else what was found there, with the Windows code
// of a failure in `error`.
PLT_Beneath INT_ServedRoot_Open(std::u16string_view full, std::int64_t& file, std::int64_t& size,
                                std::uint32_t& error);
