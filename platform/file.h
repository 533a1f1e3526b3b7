// Files on the virtual drive. Paths are the program's Windows form; every
// failure is a Windows error code (0 = success), so the texts that show a code
// show the system's code.
//
// Sharing: Windows lets a reader or writer shut others out of a file while it
// holds it open. Here an open may take an advisory lock on the whole file: a
// shared lock for reading (readers never shut each other out) or an exclusive
// one for writing. A lock that another open file holds makes the open fail at
// once with ERROR_SHARING_VIOLATION (32); nothing waits.
//
// Only regular files count as files: a folder, a device, a pipe or a socket is
// never opened as one (ERROR_ACCESS_DENIED, 5), so no reader can block on a
// pipe or read a device without end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

enum : unsigned {
  PLT_kOpenRead = 1u << 0,
  PLT_kOpenWrite = 1u << 1,
  PLT_kOpenCreate = 1u << 2,     // create the file when missing
  PLT_kOpenNew = 1u << 3,        // create a new file only, mode 0600 (O_CREAT|O_EXCL)
  PLT_kOpenTruncate = 1u << 4,   // empty the file once it is locked
  PLT_kOpenLockShared = 1u << 5,
  PLT_kOpenLockExclusive = 1u << 6,
  PLT_kOpenAppend = 1u << 7,     // every write goes to the end in one step (O_APPEND)
};

constexpr std::uint32_t PLT_kErrorSharingViolation = 32;

// An open file; closed by its destructor. Move-only.
class PLT_File {
 public:
  PLT_File() = default;
  ~PLT_File() { Close(); }
  PLT_File(PLT_File&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  PLT_File& operator=(PLT_File&& other) noexcept;
  PLT_File(const PLT_File&) = delete;
  PLT_File& operator=(const PLT_File&) = delete;

  // Opens the file behind a path of the virtual drive with PLT_kOpen* flags.
  // A missing file gives 2, a missing folder on the way 3.
  std::uint32_t Open(std::u16string_view path, unsigned flags);
  void Close();
  bool IsOpen() const { return fd_ >= 0; }

  // Reads up to n bytes at the file position; got < n only at the end.
  std::uint32_t Read(void* buf, std::size_t n, std::size_t& got);
  // Writes all n bytes at the file position.
  std::uint32_t Write(const void* data, std::size_t n);
  std::uint32_t Size(std::uint64_t& size) const;
  std::uint32_t Seek(std::uint64_t pos);
  std::uint32_t SeekEnd();
  // Ends the file at the current position.
  std::uint32_t TruncateHere();
  // Puts the file's data on the disk.
  std::uint32_t Sync();
  // Gives the file the permissions of the regular file at `like`, or, when
  // there is none, those a newly created file gets (0666 less the umask).
  std::uint32_t SetModeLike(std::u16string_view like);

 private:
  friend class PLT_FolderBeneath;
  // Takes over an open descriptor.
  void Adopt(int fd) {
    Close();
    fd_ = fd;
  }
  int fd_ = -1;
};

enum class PLT_PathKind { None, File, Folder, Other };

// What a path names, following symbolic links; None when it names nothing or
// does not map onto the virtual drive.
PLT_PathKind PLT_PathKindOf(std::u16string_view path);

// Creates one folder (its parent must exist); 183 when something exists there.
std::uint32_t PLT_MakeFolder(std::u16string_view path);

// Gives a file a new name in one atomic step, replacing a file of that name.
std::uint32_t PLT_RenameFile(std::u16string_view from, std::u16string_view to);

std::uint32_t PLT_DeleteFile(std::u16string_view path);

// Test seam: the calling thread's n-th next write (PLT_File::Write) or rename
// (PLT_RenameFile) fails with `code` (1 = the very next one); n = 0 turns the
// seam off for that operation.
enum class PLT_FileOp { Write, Rename };
void PLT_FileFailAfter(PLT_FileOp op, unsigned n, std::uint32_t code);
