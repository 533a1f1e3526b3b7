// A file source's text handed out in pieces as the file is read in blocks,
// so that a tool going through the text once holds a block of it, not the
// whole file (a copy of a long file, filled by the reads into fresh memory,
// cost more in page faults than the search through it).
#include <cstring>

#include "platform/codepage.h"
#include "tools/io/io_internal.h"

std::size_t IO_CrToLf(char* p, std::size_t n, bool& after_cr) {
  if (n == 0) return 0;
  std::size_t i = after_cr && p[0] == '\n' ? 1 : 0;
  after_cr = false;
  const void* cr = std::memchr(p + i, '\r', n - i);
  if (i == 0 && cr == nullptr) return n;
  std::size_t o = 0;
  for (;;) {
    const std::size_t j = cr ? static_cast<std::size_t>(static_cast<const char*>(cr) - p) : n;
    std::memmove(p + o, p + i, j - i);
    o += j - i;
    if (j == n) return o;
    p[o++] = '\n';
    i = j + 1;
    if (i == n) {
      after_cr = true;  // its LF, if one comes, is the next piece's first byte
      return o;
    }
    if (p[i] == '\n') ++i;
    cr = std::memchr(p + i, '\r', n - i);
  }
}

namespace {

// The text of the block that came: the block itself when its bytes are the
// text as they stand, else made in `made`.
void MakePiece(IO_FileText& t) {
  const std::string_view b = t.blocks.block;
  if (!t.ansi && !t.blocks.block_cr && !(t.after_cr && b.starts_with('\n'))) {
    if (!b.empty()) t.after_cr = false;
    t.piece = b;
    return;
  }
  // A block of the ANSI code page takes at most 3 bytes a byte as UTF-8.
  if (const std::size_t room = 3 * b.size(); t.made_room < room) {
    t.made = std::make_unique_for_overwrite<char[]>(room);
    t.made_room = room;
  }
  char* const out = t.made.get();
  std::size_t n = b.size();
  if (t.ansi)
    n = PLT_AnsiToUtf8Into(b, out);
  else if (n > 0)
    std::memcpy(out, b.data(), n);
  t.piece = std::string_view(out, IO_CrToLf(out, n, t.after_cr));
}

}  // namespace

std::int32_t IO_OpenFileText(std::u16string_view name, IO_FileText& t, std::u16string& code,
                             std::u16string& message) {
  t.piece = {};
  t.ansi = t.after_cr = t.ended = false;
  t.whole.clear();
  return IO_OpenFileBlocks(name, t.blocks, code, message);
}

std::int32_t IO_NextFileText(IO_FileText& t, std::u16string& code, std::u16string& message) {
  t.piece = {};
  bool again = false;
  while (!t.ended) {
    const std::int32_t more = IO_NextFileBlock(t.blocks, code, message);
    if (more < 0) {
      t.ended = true;
      return -1;
    }
    // Bytes that are not UTF-8 make the whole file ANSI, the bytes handed
    // out before them too: it is read again from its start. Once at most:
    // the second read's blocks are not checked.
    if (!t.ansi && !t.blocks.valid) {
      if (!IO_RewindFileBlocks(t.blocks, code, message)) {
        t.ended = true;
        return -1;
      }
      t.ansi = again = true;
      t.after_cr = false;
      continue;
    }
    if (more == 0) {
      t.ended = true;
      if (!t.blocks.whole) break;
      // A file that may be UTF-16 was kept: its text is decoded at once.
      if (!IO_FileBytesToText(t.blocks.Bytes(), t.whole, code, message)) return -1;
      t.piece = t.whole;
      return again ? 2 : 1;
    }
    if (t.blocks.whole) continue;
    MakePiece(t);
    return again ? 2 : 1;
  }
  return again ? 2 : 0;
}

std::int32_t IO_RewindFileText(IO_FileText& t, std::u16string& code, std::u16string& message) {
  t.piece = {};
  t.after_cr = false;
  t.whole.clear();
  t.ended = true;
  if (!IO_RewindFileBlocks(t.blocks, code, message)) return 0;
  t.ended = false;
  t.blocks.valid = !t.ansi;
  return 1;
}
