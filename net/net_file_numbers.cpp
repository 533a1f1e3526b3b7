// File numbers: registry ids of open files. A caller holds the file while
// it reads or writes, so a close on another thread never frees it under
// that caller.
#include <mutex>

#include "net/net_files.h"
#include "net/net_internal.h"
#include "platform/handles.h"

namespace {

constexpr std::uint32_t kFileMagic = 0x4E57464C;  // "NWFL"

std::mutex g_files_mu;

}  // namespace

std::int64_t NW_Internal_FileAdd(PLT_File file) {
  auto* block = new std::shared_ptr<NetFile>(std::make_shared<NetFile>());
  (*block)->file = std::move(file);
  std::lock_guard<std::mutex> lk(g_files_mu);
  PLT_Handle h = PLT_HandleAddT(kFileMagic, block);
  if (h == 0) {
    delete block;
    return -1;
  }
  return h;
}

std::shared_ptr<NetFile> NW_Internal_File(std::int64_t number) {
  if (number <= 0 || number > 0xFFFFFFFFll) return nullptr;
  std::lock_guard<std::mutex> lk(g_files_mu);
  auto* block = PLT_HandleGetT<std::shared_ptr<NetFile>>(static_cast<PLT_Handle>(number), kFileMagic);
  return block ? *block : nullptr;
}

std::int64_t NW_FileOpenRead(std::u16string_view path, std::uint32_t& error) {
  PLT_File f;
  error = f.Open(path, PLT_kOpenRead);
  if (error != 0) return -1;
  std::int64_t number = NW_Internal_FileAdd(std::move(f));
  if (number < 0) error = 4;  // too many open files
  return number;
}

void NW_FileClose(std::int64_t file) {
  if (file <= 0 || file > 0xFFFFFFFFll) return;
  std::shared_ptr<NetFile>* block;
  {
    std::lock_guard<std::mutex> lk(g_files_mu);
    block = PLT_HandleDropT<std::shared_ptr<NetFile>>(static_cast<PLT_Handle>(file), kFileMagic);
  }
  delete block;
}
