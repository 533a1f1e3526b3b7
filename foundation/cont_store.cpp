#include "foundation/cont_store_internal.h"

#include <cstdint>
#include <string>

#include "platform/codepage.h"
#include "platform/file.h"
#include "platform/file_info.h"

namespace {

constexpr std::uint32_t kErrorAccessDenied = 5;

// Opens as the stores do: for reading and writing, created when missing,
// nobody else sharing it. When write access is refused (a read-only file,
// which root would otherwise write, or no permission) the file opens for
// reading only and `writable` is false.
std::uint32_t OpenStoreFile(PLT_File& file, std::u16string_view path, bool& writable) {
  constexpr unsigned kReadAlone = PLT_kOpenRead | PLT_kOpenLockExclusive;
  writable = !PLT_FileIsReadOnly(path);
  if (writable) {
    std::uint32_t err = file.Open(path, kReadAlone | PLT_kOpenWrite | PLT_kOpenCreate);
    if (err != kErrorAccessDenied) return err;
    writable = false;
  }
  return file.Open(path, kReadAlone);
}

}  // namespace

bool ContFileStoreImage(std::string_view path, std::string_view image) {
  PLT_File file;
  bool writable;
  if (OpenStoreFile(file, PLT_AnsiToUtf16(path), writable) != 0 || !writable) return false;
  return file.TruncateHere() == 0 && file.Write(image.data(), image.size()) == 0;
}

bool ContFileReadImage(std::string_view path, std::string& image) {
  image.clear();
  PLT_File file;
  bool writable;
  std::uint64_t size = 0;
  if (OpenStoreFile(file, PLT_AnsiToUtf16(path), writable) != 0 || file.Size(size) != 0) return false;
  image.resize(static_cast<std::size_t>(size));
  std::size_t got = 0;
  if (file.Read(image.data(), image.size(), got) != 0) return false;
  image.resize(got);
  return true;
}
