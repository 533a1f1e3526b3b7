// Files the modules write (images): a name the module makes is always a new
// file, a name the caller gives is replaced whole; none is left half-written.
#include "ai/ai_module_internal.h"
#include "platform/codepage.h"
#include "platform/file_replace.h"

namespace {

constexpr std::uint32_t kAlreadyExists = 183;

// The base and the extension of a numbered name: the extension runs from the
// last "." of the file's own name (a "." in a folder's name does not count).
void SplitName(std::string_view path, std::string_view& base, std::string_view& extension) {
  const std::size_t name_start = path.find_last_of("\\/");
  const std::size_t dot = path.rfind('.');
  if (dot == std::string_view::npos || (name_start != std::string_view::npos && dot < name_start)) {
    base = path;
    extension = {};
  } else {
    base = path.substr(0, dot);
    extension = path.substr(dot);
  }
}

std::string Numbered(std::string_view base, std::string_view extension, std::int32_t n) {
  return std::string(base) + "_" + std::to_string(n) + std::string(extension);
}

// Creates a new file exclusively at the path or, when that name is taken, at
// the first free numbered name; `written` names it. 0 or the Windows error
// code.
std::uint32_t CreateNewFile(std::string_view path, PLT_File& file, std::string& written) {
  written.clear();
  // Each name is taken by an exclusive create, so a file that appears
  // between a look and the create is never replaced.
  std::uint32_t err = file.Open(PLT_AnsiToUtf16(path), PLT_kOpenWrite | PLT_kOpenNew);
  if (err == 0) {
    written.assign(path);
    return 0;
  }
  if (err != kAlreadyExists) return err;
  std::string_view base, extension;
  SplitName(path, base, extension);
  for (std::int32_t n = 1; n <= AI_kMaxUniqueTries; ++n) {
    std::string candidate = Numbered(base, extension, n);
    err = file.Open(PLT_AnsiToUtf16(candidate), PLT_kOpenWrite | PLT_kOpenNew);
    if (err == 0) {
      written = std::move(candidate);
      return 0;
    }
    if (err != kAlreadyExists) return err;
  }
  return kAlreadyExists;
}

}  // namespace

std::string AI_UniqueFileName(std::string_view path) {
  if (PLT_PathKindOf(PLT_AnsiToUtf16(path)) == PLT_PathKind::None) return std::string(path);
  std::string_view base, extension;
  SplitName(path, base, extension);
  for (std::int32_t n = 1; n <= AI_kMaxUniqueTries; ++n) {
    std::string candidate = Numbered(base, extension, n);
    if (PLT_PathKindOf(PLT_AnsiToUtf16(candidate)) == PLT_PathKind::None) return candidate;
  }
  return {};
}

std::uint32_t AI_WriteNewFile(std::string_view path, std::string_view bytes, std::string& written) {
  PLT_File file;
  std::uint32_t err = CreateNewFile(path, file, written);
  if (err != 0) return err;
  err = file.Write(bytes.data(), bytes.size());
  file.Close();
  if (err != 0) {
    PLT_DeleteFile(PLT_AnsiToUtf16(written));
    written.clear();
  }
  return err;
}

std::uint32_t AI_ReplaceFile(std::string_view path, std::string_view bytes) {
  return PLT_FileReplace(PLT_AnsiToUtf16(path), bytes);
}
