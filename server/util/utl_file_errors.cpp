// File error numbers, their texts, the Windows error texts of the file tools,
// and the one-sentence diagnosis of an unreadable file.
#include <iterator>
#include <string>

#include "json/encoding.h"
#include "platform/file.h"
#include "platform/sys_messages.h"
#include "server/util/text_util.h"
#include "server/util/utl_file_errors.h"
#include "server/util/utl_file_read.h"
#include "server/util/utl_internal.h"

namespace {

// A code with its fixed English text; both tables below are searched linearly, and the first row
// with a matching code wins.
struct CodeText {
  std::int32_t code;
  std::u16string_view text;
};

// File error numbers with the texts that UTL_FileErrorText returns; a number without a row, such
// as 6, gives an empty text.
constexpr CodeText kFileErrorTexts[] = {
    {5, u"Illegal function call"},    {7, u"Out of memory"},           {51, u"Internal error"},
    {52, u"Bad file name or number"}, {53, u"File not found"},         {54, u"Bad file mode"},
    {55, u"File is open"},            {57, u"Device I/O error"},       {58, u"File already exists"},
    {61, u"Disk full"},               {62, u"Input past end"},         {63, u"Bad record number"},
    {64, u"Bad file name"},           {67, u"Too many files"},         {68, u"Device unavailable"},
    {70, u"Permission denied"},       {71, u"Disk not ready"},         {72, u"Disk media error"},
    {74, u"Rename across disks"},     {75, u"Path/file access error"}, {76, u"Path not found"},
    {241, u"Global memory corrupt"},
};

// File error numbers of the Windows error codes 1 to 39 (position 0 is code
// 0, which is no error); of the codes from 40 on, 87 gives 5 and 112 gives
// 61, every other one 75 (path/file access error).
constexpr std::int32_t kFileErrorOfWinCode[40] = {
    0,                                       // 0
    75, 53, 76, 67, 70, 57, 241, 7, 241, 241,  // 1-10
    51, 51, 51, 7, 68, 75, 74, 53, 70, 68,     // 11-20
    71, 51, 72, 51, 72, 72, 72, 72, 72, 72,    // 21-30
    72, 70, 70, 72, 72, 70, 75, 62, 61,        // 31-39
};

// Windows codes with their own English texts, which UTL_WinErrorText checks before any fallback,
// so the rows for 75 and 76 win over the file error texts of those numbers.
constexpr CodeText kWinErrorTexts[] = {
    {2, u"The system cannot find the file specified."},
    {3, u"The system cannot find the path specified."},
    {5, u"Access is denied. Check permissions or file locks."},
    {15, u"The system cannot find the drive specified."},
    {18, u"No more files or directories found."},
    {32, u"The process cannot access the file because it is being used by another process."},
    {33, u"The process cannot access the file because another process has locked a portion of the file."},
    {53, u"The network path was not found."},
    {55, u"The specified network resource or device is no longer available."},
    {64, u"The specified network name is no longer available."},
    {67, u"The network name cannot be found."},
    {80, u"The file already exists."},
    {82, u"The directory or file cannot be created."},
    {87, u"The parameter is incorrect."},
    {183, u"Cannot create a file when that file already exists."},
    {206, u"The filename or path is too long."},
    {267, u"The directory name is invalid."},
    {282, u"The directory or file name syntax is invalid."},
    {4390, u"The file or directory is not a reparse point."},
    {4391, u"The reparse point buffer is invalid."},
    {19, u"The media is write protected."},
    {21, u"The device is not ready."},
    {111, u"The filename is too long."},
    {112, u"There is not enough space on the disk."},
    {123, u"The filename, directory name, or volume label syntax is incorrect."},
    {130, u"Attempt to use a file handle on the wrong type of device."},
    {161, u"The specified path is invalid."},
    {182, u"The operating system cannot run this application."},
    {433, u"The disk is full or unavailable."},
    {1203, u"The network path cannot be located."},
    {1211, u"The specified user already exists on the network."},
    {1219, u"Multiple connections to a server or shared resource are not allowed."},
    {1222, u"The network is unavailable or unreachable."},
    {1231, u"The network location cannot be reached."},
    {1232, u"The network location cannot be reached or is unavailable."},
    {1260, u"This program is blocked by group policy."},
    {8, u"Not enough memory resources are available to process this command."},
    {14, u"Not enough storage is available to complete this operation."},
    {1450, u"Insufficient system resources exist to complete the requested service."},
    {1453, u"Insufficient quota to complete the requested service."},
    {487, u"Attempt to access invalid address."},
    {1314, u"A required privilege is not held by the client."},
    {1326, u"Logon failure: unknown username or bad password."},
    {1331, u"Account currently disabled."},
    {1385, u"Logon failure: the user has not been granted the requested logon type."},
    {1392, u"The file or directory is corrupted and unreadable."},
    {1909, u"The referenced account is currently locked out and may not be logged on to."},
    {1931, u"The service process could not connect to the service controller."},
    {2595, u"Registry key or value not found."},
    {2596, u"Cannot create a registry key."},
    {2602, u"Registry is corrupted or inaccessible."},
    {75, u"The directory already exists."},
    {76, u"The specified path is invalid or contains invalid characters."},
    {1920, u"Service failed to start due to a logon failure."},
    {1930, u"Service could not be installed due to version incompatibility."},
    {233, u"No process is on the other end of the pipe."},
};

// Kept per thread, so a failure recorded by one thread's file helpers never shows in another
// thread's UTL_LastFileError.
thread_local std::int32_t t_last_file_error = 0;

}  // namespace

// Records a file error number as it stands, with no conversion from a Windows code.
void utl::SetLastFileError(std::int32_t number) { t_last_file_error = number; }

// Converts a Windows code, records the result for UTL_LastFileError and returns it, so a helper
// can end with return utl::FailWith(err); a code of 0 records 0.
std::int32_t utl::FailWith(std::uint32_t win_code) {
  std::int32_t number = UTL_FileErrorFromWinError(win_code);
  t_last_file_error = number;
  return number;
}

std::int32_t UTL_LastFileError() { return t_last_file_error; }
void UTL_ClearLastFileError() { t_last_file_error = 0; }

// Codes 0 to 39 are read straight from the table: 2 gives 53 (File not found), and 32 gives 70
// (Permission denied). Above 39 only 87 and 112 have numbers of their own, so 183, for one, gives
// 75.
std::int32_t UTL_FileErrorFromWinError(std::uint32_t code) {
  if (code < std::size(kFileErrorOfWinCode)) return kFileErrorOfWinCode[code];
  if (code == 87) return 5;
  if (code == 112) return 61;
  return 75;
}

// A linear search of the file error texts that copies the matching text into a new string; a
// number without a row gives an empty one.
std::u16string UTL_FileErrorText(std::int32_t number) {
  for (const CodeText& e : kFileErrorTexts)
    if (e.code == number) return std::u16string(e.text);
  return {};
}

// A code without its own row: 1 to 255 give the file error text of that
// number, any other failure the system's message for it; a code that has
// neither gives an empty text, which callers leave out. Only 0 is "No Error".
std::u16string UTL_WinErrorText(std::int32_t code) {
  // A code's own row comes first, so 5 gives the access-denied sentence rather than the file error
  // text of number 5.
  for (const CodeText& e : kWinErrorTexts)
    if (e.code == code) return std::u16string(e.text);
  if (code == 0) return u"No Error";
  // The code is taken as a file error number without conversion: 7 gives Out of memory, and 6,
  // which has no file error text, gives an empty text.
  if (code > 0 && code <= 255) return UTL_FileErrorText(code);
  // Negative codes reach this point too and go to the platform as unsigned values; the trailing CR
  // and LF of the system message are then stripped so the text ends cleanly inside a sentence.
  std::string_view system = PLT_SystemMessage(static_cast<std::uint32_t>(code));
  while (!system.empty() && (system.back() == '\n' || system.back() == '\r')) system.remove_suffix(1);
  return INT_AnsiToWstr(system);
}

bool UTL_IsExistingFile(std::u16string_view path) {
  // The empty test comes first, so back() is never read on an empty path; wildcards and a trailing
  // colon, as in a bare "C:", are refused without asking the platform.
  if (path.empty() || path.find_first_of(u"*?") != path.npos || path.back() == u':') return false;
  return PLT_PathKindOf(path) == PLT_PathKind::File;
}

// The checks run in order: existence, then size, then a real open in the readers' shared-lock
// mode, so the sentence names the first obstacle that is met.
std::u16string UTL_DiagnoseFileAccess(std::u16string_view path) {
  const std::u16string p(path);
  if (!UTL_IsExistingFile(path))
    return u"File Not Found: The file does not exist at the specified path '" + p + u"'.";
  if (std::u16string large = UTL_FileTooLargeText(path); !large.empty()) return large;
  PLT_File file;
  std::uint32_t err = file.Open(path, PLT_kOpenRead | PLT_kOpenLockShared);
  // The file did open, so no cause can be named and the sentence stays generic.
  if (err == 0) return u"An unexpected error occurred while trying to access the file: " + p;
  std::int32_t number = UTL_FileErrorFromWinError(err);
  // Number 70 comes from several Windows codes, among them 5 and 32, so a denied access is
  // reported as a lock as well.
  if (number == 70)
    return u"File Locked: The file at '" + p + u"' exists but is currently locked by another process and cannot be read.";
  // Any other number, such as 76 from Windows code 3, is shown as a number only.
  return u"Unexpected File Error: An error (Code:  " + INT_PlainNumberW(number) + u") occurred while trying to access the file: " + p;
}
