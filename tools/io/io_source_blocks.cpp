// A file source read in blocks, each checked (its UTF-8, its line ends) while
// it is still in the processor's cache.
#include <algorithm>
#include <cstring>

#include "server/util/utl_text_view.h"
#include "tools/io/io_internal.h"
#include "tools/io/io_model.h"

namespace {

using std::u16string;

// Room before a block that does not keep the ones before it, for the bytes
// of a character that the block before cut off (at most 3).
constexpr std::size_t kCarry = 4;

// The first block is at least this long (or the whole file): MCP_IO_Decode-
// FileBytes judges a file by its first 512 bytes.
constexpr std::size_t kHead = 512;

thread_local std::size_t t_block_bytes = 0;

std::size_t BlockBytes() { return t_block_bytes ? t_block_bytes : IO_kFileBlockBytes; }

// Whether a file starting with `head` (its first kHead bytes, or all of it)
// may be UTF-16 as MCP_IO_DecodeFileBytes tells it: a mark FF FE or FE FF,
// or a NUL in every second byte (whether the file's length is even is known
// only at its end).
bool MayBeUtf16(std::string_view head) {
  if (head.starts_with("\xFF\xFE") || head.starts_with("\xFE\xFF")) return true;
  if (head.size() < 2) return false;
  for (std::size_t i = 1; i < head.size() && i < kHead; i += 2)
    if (head[i] != 0) return false;
  return true;
}

// The buffer of blocks that are not kept: a block, and before it the bytes
// of a character that the block before cut off.
std::size_t BlockRoom() { return kCarry + std::max(BlockBytes(), kHead); }

// The room kept bytes take at first: what the file's length asks for, within
// the bound its opening checked (a hint: the reads go on to the true end).
std::size_t KeptRoom(const UTL_BlockFile& file) {
  return std::max<std::size_t>(static_cast<std::size_t>(std::min(file.size, file.max_bytes)) + 1, kHead);
}

// Room for `n` more bytes after the kept ones; the bytes kept move only for
// a file that has grown since its length was taken.
void MakeRoom(IO_FileBlocks& f, std::size_t n) {
  if (f.capacity - f.size >= n) return;
  const std::size_t grown = std::max(f.size + n, f.capacity * 2);
  auto more = std::make_unique_for_overwrite<char[]>(grown);
  std::memcpy(more.get(), f.data.get(), f.size);
  f.data = std::move(more);
  f.capacity = grown;
}

// The bytes from `from` on came: judges the file by its start, checks them
// and sets `block`.
void Judge(IO_FileBlocks& f, std::size_t from, bool first) {
  if (first) {
    f.whole = MayBeUtf16(f.Bytes().substr(from, kHead));
    f.marked = !f.whole && f.Bytes().substr(from).starts_with("\xEF\xBB\xBF");
    if (f.whole) {
      // Its bytes are decoded whole at the end: the file is kept after all.
      const std::string_view head = f.Bytes().substr(from);
      const std::size_t room = std::max(head.size(), KeptRoom(f.file));
      auto all = std::make_unique_for_overwrite<char[]>(room);
      std::memcpy(all.get(), head.data(), head.size());
      f.data = std::move(all);
      f.capacity = room;
      f.size = head.size();
      from = 0;
    }
  }
  const std::size_t text_from = from + (first && f.marked ? 3 : 0);
  f.block = f.whole ? std::string_view() : f.Bytes().substr(text_from);
  // The LF and CR bytes the check counts on its way need no pass of their
  // own. It starts at the bytes the block before left over, which it counts
  // only when they are a whole character with the block's first bytes, so
  // never an LF or CR.
  IO_LineFeedTally tally;
  if (!f.marked && !f.whole && f.valid) {
    const std::size_t start = f.checked;
    f.checked += IO_Utf8ValidLength(f.Bytes().substr(start), &tally);
    tally.upto += start;
    // A fault in the last 3 bytes may be a character that the next block
    // completes.
    if (f.size - f.checked >= 4 || (f.ended && f.checked != f.size)) f.valid = false;
  }
  bool rest_cr = false;
  f.block_lf = tally.lf;
  if (!f.whole) f.block_lf += UTL_CountLineFeeds(f.Bytes().substr(std::max(tally.upto, text_from)), &rest_cr);
  f.block_cr = tally.cr || rest_cr;
  f.cr = f.cr || f.block_cr;
  // Bytes that need no check leave none over for the next block.
  if (f.marked || f.whole || !f.valid) f.checked = f.size;
}

}  // namespace

void INT_IO_SetFileBlockBytes(std::size_t bytes) { t_block_bytes = bytes; }

std::size_t IO_FileBlockBytes() { return BlockBytes(); }

std::int32_t IO_OpenFileBlocks(std::u16string_view name, IO_FileBlocks& f, u16string& code, u16string& message) {
  f = IO_FileBlocks();
  if (!IO_FindFileSource(name, f.path, code, message)) return 0;
  if (!UTL_OpenBlockFile(f.path, f.file)) return IO_FileSourceReadFailed(f.path, code, message);
  // Every block reuses one buffer.
  f.capacity = BlockRoom();
  f.data = std::make_unique_for_overwrite<char[]>(f.capacity);
  return 1;
}

std::int32_t IO_RewindFileBlocks(IO_FileBlocks& f, u16string& code, u16string& message) {
  f.block = {};
  f.whole = f.marked = f.valid = f.cr = f.block_cr = false;
  f.block_lf = f.size = f.checked = 0;
  f.ended = true;
  if (!UTL_RewindBlockFile(f.file)) return IO_FileSourceReadFailed(f.path, code, message);
  f.ended = false;
  if (f.capacity < BlockRoom()) {
    f.capacity = BlockRoom();
    f.data = std::make_unique_for_overwrite<char[]>(f.capacity);
  }
  return 1;
}

std::int32_t IO_NextFileBlock(IO_FileBlocks& f, u16string& code, u16string& message) {
  f.block = {};
  if (f.ended) return 0;
  const bool first = f.file.done == 0;
  std::size_t from = f.size, n = std::max(BlockBytes(), first ? kHead : 0);
  if (f.whole) {
    // Within the room the file's length asked for while it lasts.
    if (const std::size_t room = f.capacity - f.size; room > 0) n = std::min(n, room);
    MakeRoom(f, n);
  } else {
    // The bytes the check left over go before the block.
    const std::size_t carry = f.size - f.checked;
    std::memmove(f.data.get() + kCarry - carry, f.data.get() + f.checked, carry);
    f.checked = kCarry - carry;
    from = kCarry;
  }
  std::size_t got = 0;
  if (!UTL_ReadFileBlock(f.file, f.data.get() + from, n, got)) {
    f.ended = true;
    f.size = 0;
    IO_FileSourceReadFailed(f.path, code, message);
    return -1;
  }
  f.size = from + got;
  f.ended = got < n;
  Judge(f, from, first);
  return got > 0 ? 1 : 0;
}

std::string IO_FileBlocksMode(const IO_FileBlocks& f) {
  if (f.whole) {
    std::string mode;
    MCP_IO_DecodeFileBytes(f.Bytes(), mode);
    return mode;
  }
  if (f.marked) return "utf8bom";
  return f.valid && f.file.done > 0 ? "utf8" : "ansi";
}
