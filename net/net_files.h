// File streams over a connected socket. A file travels as its bytes: no
// length prefix, header or acknowledgement; the receiver learns the length
// from its caller (the expected count) or from the peer's close.
//
// File numbers name open files (0 is a memory target, a number below 0 is
// none); paths are the program's Windows form.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "net/net.h"

// Called after each chunk is written: (bytes so far, the expected argument).
using NW_ProgressCallback = void (*)(std::int64_t received, std::int64_t expected);

// Receives `expected` bytes (> 0), or up to the peer's close (<= 0), into the
// file. Outside append mode the bytes go to a new working file beside the
// target (created exclusively, mode 0600, under a name of its own), which
// replaces the target in one rename once the transfer ends well; a failure
// leaves the target as it was and gives -1. In append mode the bytes go to
// the end of the target itself, and a failure gives the count written.
// Asks the socket only for what is due: bytes past the expected count stay
// for the next receive. chunk_size <= 0 means 1 MiB (at most 1 GiB).
std::int64_t NW_RecvStream(NW_Socket s, std::u16string_view path, std::int64_t expected, std::int32_t timeout,
                           std::int32_t append = 0, std::int32_t chunk_size = 0,
                           NW_ProgressCallback progress = nullptr);
std::int64_t NW_RecvStream_W(NW_Socket s, std::u16string_view path, std::int64_t expected, std::int32_t timeout,
                             std::int32_t append = 0, std::int32_t chunk_size = 0,
                             NW_ProgressCallback progress = nullptr);
std::int64_t NW_ReceiveFile_W(NW_Socket s, std::u16string_view path, std::int64_t expected, std::int32_t timeout,
                              std::int32_t append = 0, std::int32_t chunk_size = 0);

// The memory-or-file stream steps: a target that is an open file (its
// number) or a byte text (number 0, the target text itself).
// 1 valid (a time-out of 0 becomes 30 s; the deadline is a tick count).
std::int32_t NW_RecvStream_ValidateInputs(NW_Socket s, std::string_view target, std::int64_t expected,
                                          std::int32_t timeout, std::uint64_t& deadline, std::string& error);
// An empty target selects memory (pre-sized to expected, at most 1 GiB):
// 0. A path opens that file, emptied: its number. -1 on failure.
std::int64_t NW_RecvStream_OpenTarget(std::string& target, std::int64_t expected, std::string& error);
// Receives 64 KiB at a time until the expected count (never past it), the
// peer's close or the deadline: the bytes received, or -1 when none came.
std::int64_t NW_RecvStream_ProcessLoop(NW_Socket s, std::int64_t file, std::string& memory, std::int64_t expected,
                                       std::int64_t& received, std::uint64_t deadline, std::string& error);
// One receive into the buffer (cut to what came): bytes, 0 closed, -2 none
// now, -1 failure.
std::int32_t NW_RecvStream_ReceiveChunk(NW_Socket s, std::string& buffer, std::int32_t size, std::int32_t timeout,
                                        std::string& error);
// Whole seconds left before the deadline, 0 once it passed.
std::int32_t NW_RecvStream_CalculateTimeout(std::uint64_t deadline, std::string& error);
// Writes the chunk at the file's position, or into the memory text at
// offset `received`; 1 stored (received grows), 0 when the file write failed.
std::int32_t NW_RecvStream_StoreChunk(std::int32_t to_file, std::int64_t file, std::string& memory,
                                      std::int64_t& received, std::string_view chunk);
// Closes the file, or cuts the memory text to `received`; 1.
std::int32_t NW_RecvStream_CloseTarget(std::int64_t file, std::string& memory, std::int64_t received,
                                       std::string& error);

// Sends the file's bytes, 64 KiB at a time (the time-out is each send's):
// the count sent when it is the whole file, else -1.
std::int64_t NW_SendFile(NW_Socket s, std::u16string_view path, std::int32_t timeout);
// The next chunk of an open file into the buffer: its size, 0 at the end or
// on failure (the reason on the thread's JSON error channel).
std::int64_t INT_SendFile_ReadChunk(std::int64_t file, std::string& buffer, std::int64_t chunk_size);
// Writes `size` bytes of "X": 1, 0 when the file cannot be opened or
// written, -1 when the library is not ready.
std::int32_t NW_CreateFilledFile(std::u16string_view path, std::int64_t size);

// File numbers: a file opened for reading (its number, or -1 with the
// Windows error code in `error`), and closing one.
std::int64_t NW_FileOpenRead(std::u16string_view path, std::uint32_t& error);
void NW_FileClose(std::int64_t file);
