// Helpers that the tool handlers of this library share.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "server/util/utl_file_read.h"

// The function part of the request's "params.name": lower-cased, the text
// between the first "::" and the next "::" (or the end); "" without "::".
std::u16string IO_FunctionPart(std::int32_t request);

// A text argument under "params.arguments." as JSON_ExtractString reads it:
// blanks and one pair of enclosing double quotes removed, a number or
// boolean as its JSON text, null empty. false (and `error` 1 for absent or
// empty, 4 for an array or object) when it is missing, unreadable or empty.
bool IO_ArgText(std::int32_t request, std::string_view name, std::u16string& out, std::int32_t* error = nullptr);
// The same, but an empty text counts as read.
bool IO_ArgTextAllowEmpty(std::int32_t request, std::string_view name, std::u16string& out);
// Whether a node of any type exists at "params.arguments." + name (dotted).
bool IO_HasArg(std::int32_t request, std::string_view name);
// Type of the node at "params.arguments." + name; 0 when absent.
std::int32_t IO_ArgType(std::int32_t request, std::string_view name);

// A whole number from a text as the handlers read loose numbers: the
// decimal value rounded to the nearest whole number (halves to even); 0 for
// a text that is not a number.
std::int64_t IO_RoundedNumber(std::u16string_view text);

// A whole-number argument read loosely: a number rounded, a numeric text
// converted (any other text 0), a boolean 1 or 0, null 0, then clamped to
// the bounds. false when it is absent, an array or an object.
bool IO_ArgLong(std::int32_t request, std::string_view name, std::int64_t lo, std::int64_t hi, std::int64_t& out);

// The error of a file that a handler could not read: "FILE_TOO_LARGE" and
// its text when the file is longer than a source may be
// (UTL_kMaxSourceFileBytes), else the code and message given.
std::pair<std::u16string, std::u16string> IO_FileReadFailure(std::u16string_view path, std::u16string_view code,
                                                             std::u16string_view message);

// " " + the memory store's refusal of the thread's last store (a bound it
// would pass), "" when there was none: the tail of a failed store's message.
std::string IO_MemoryRefusalTail();

// The number of pieces that cutting the text at every (non-overlapping)
// occurrence of sep makes: occurrences + 1.
std::size_t IO_CountPieces(std::string_view text, std::string_view sep);
std::size_t IO_CountPieces(std::u16string_view text, std::u16string_view sep);

// A file's bytes as UTF-8 text by the encoding mode MCP_IO_DecodeFileBytes
// chose (a mark left out; line ends as they stand); 0 with the error for a
// mode that cannot be decoded.
std::int32_t IO_DecodeFileText(std::string_view bytes, std::string_view mode, std::string& utf8, std::u16string& code,
                               std::u16string& message);

// UTF-8 <-> UTF-16 shorthands.
std::string IO_U8(std::u16string_view text);
std::u16string IO_W(std::string_view utf8);

// Test seam: called with the bytes a verified file write read back, before
// they are compared (null: none).
void INT_IO_SetReadBackHook(void (*hook)(std::string& bytes));

// A new node of the type attached to `parent` (an Object) as member `key`;
// 0 when it cannot be made or attached.
std::int32_t IO_NewMember(std::int32_t type, std::int32_t parent, std::u16string_view key,
                          std::u16string_view value = {});

// MCP_IO_WriteResult with the text output's copy of the result optional:
// without `output_text` (nullptr) a text result is not copied, since it is
// `result_text` itself.
std::int32_t IO_WriteResult(std::int32_t kind, std::u16string_view target, std::int32_t overwrite,
                            std::u16string_view result_text, std::string_view input_pack,
                            std::string_view source_bytes, std::int32_t persist, std::int32_t changed_flag,
                            std::string& output_pack, std::u16string* output_text, std::u16string& error_code,
                            std::u16string& error_message);

// MCP_IO_ReadSourceTextW with the text as UTF-8 (LF line ends), for the
// read-only tools that work on UTF-8 lines: no round trip through UTF-16.
// Without `keep_bytes` a UTF-8 file's bytes become the text instead of being
// copied, and `bytes` is left empty. Without `count_units` the pack has no
// "text_chars" (the text's UTF-16 units: a pass over the whole text that a
// caller not reporting it skips).
std::int32_t IO_ReadSourceUtf8(std::int32_t kind, std::u16string_view name, std::u16string_view direct,
                               std::string& text, std::string& pack, std::string& bytes, std::u16string& error_code,
                               std::u16string& error_message, bool keep_bytes = true, bool count_units = true);

// A file source read from its start in blocks of at most IO_kFileBlockBytes,
// each one checked as it arrives, while it is still in the processor's
// cache: so the read-only tools go through a long file once, instead of
// reading it whole and then passing over it again for each step. The text a
// file gives is decided as MCP_IO_DecodeFileBytes decides it for the whole
// file (IO_FileBlocksMode).
inline constexpr std::size_t IO_kFileBlockBytes = 256 * 1024;

struct IO_FileBlocks {
  // What the blocks so far showed, after each IO_NextFileBlock:
  std::string_view block;    // the text's bytes that came with the last block (never a UTF-8 mark,
                             // nothing of a `whole` file), valid until the next block is read
  bool whole = false;        // the file's start may be UTF-16: every byte is kept, none handed out
  bool marked = false;       // UTF-8 after its mark EF BB BF: the bytes are the text as they stand
  bool valid = true;         // no fault as UTF-8 in the bytes so far (at the end: in all of them)
  bool cr = false;           // a CR byte among the blocks' bytes
  bool block_cr = false;     // a CR byte in the last block
  std::size_t block_lf = 0;  // the LF bytes in the last block
  bool ended = false;        // the file's end was reached, or a read failed
  // For a `whole` file every byte read so far, at most UTL_kMaxSourceFileBytes
  // + 1; else the at most 3 bytes of a character that the block before cut
  // off, then the last block. Never zero-filled: only bytes read are looked
  // at.
  std::unique_ptr<char[]> data;
  std::size_t size = 0, capacity = 0;
  std::size_t checked = 0;  // where the UTF-8 check goes on in `data`
  std::u16string path;
  UTL_BlockFile file;

  std::string_view Bytes() const { return std::string_view(data.get(), size); }
};

// Opens the file source `name` as IO_ReadSourceUtf8 finds it (trimmed and
// resolved; its errors): 1, or 0 with the error.
std::int32_t IO_OpenFileBlocks(std::u16string_view name, IO_FileBlocks& blocks, std::u16string& code,
                               std::u16string& message);
// Reads and checks the next block: 1 with `block`, 0 at the end of the file,
// -1 with the error of a read that failed (IO_ReadSourceUtf8's).
std::int32_t IO_NextFileBlock(IO_FileBlocks& blocks, std::u16string& code, std::u16string& message);
// Back to the start of the same open file, for a second read of bytes that
// were found not to be UTF-8: their blocks are not checked again (`valid`
// stays false). 1, or 0 with the read error.
std::int32_t IO_RewindFileBlocks(IO_FileBlocks& blocks, std::u16string& code, std::u16string& message);
// Once the end is reached: the encoding mode MCP_IO_DecodeFileBytes gives the
// whole file.
std::string IO_FileBlocksMode(const IO_FileBlocks& blocks);
// Test seam: the calling thread's blocks hold at most `bytes` bytes (0: back
// to IO_kFileBlockBytes), so tests reach every block edge with small files.
void INT_IO_SetFileBlockBytes(std::size_t bytes);
// Test seam: runs on the calling thread between IO_FindTextInFile's two
// reads of a file, so a test can change the file there ({}: nothing runs).
void INT_IO_SetBetweenFindTextReads(std::function<void()> hook);
// The bytes a block holds at most on the calling thread.
std::size_t IO_FileBlockBytes();

// A file source's text as IO_FileBytesToText gives it (UTF-8, every CR LF
// and lone CR as LF), handed out in pieces as the file is read in blocks
// (IO_FileBlocks), with no copy of the whole file: a piece is a block's
// bytes where they are the text as they stand, else the block's text made
// in a buffer of at most three times the block (the ANSI code page takes up
// to 3 bytes a byte in UTF-8). Bytes found not to be UTF-8 make the whole
// file ANSI: its text then starts again from the file's start, read a
// second time (once at most). A file whose start may be UTF-16 is kept and
// decoded whole at its end, as one piece.
struct IO_FileText {
  std::string_view piece;   // the text's next bytes, valid until the next call
  IO_FileBlocks blocks;
  bool ansi = false;        // the file is being read again, in the ANSI code page
  bool after_cr = false;    // the text so far ends with a CR made LF: an LF next is its pair
  bool ended = false;
  std::unique_ptr<char[]> made;  // the last block's text where its bytes are not it
  std::size_t made_room = 0;     // at most 3 * IO_kFileBlockBytes
  std::string whole;             // the text of a file that may be UTF-16
};
// Opens the file source `name` as IO_OpenFileBlocks does: 1, or 0 with the
// error.
std::int32_t IO_OpenFileText(std::u16string_view name, IO_FileText& text, std::u16string& code,
                             std::u16string& message);
// The next piece of the text: 1 with `piece`, 2 when the text starts again
// (every piece handed out before is void) with `piece` its first bytes
// (maybe none), 0 at the end, -1 with the error of a read that failed or of
// a file that cannot be decoded.
std::int32_t IO_NextFileText(IO_FileText& text, std::u16string& code, std::u16string& message);
// Back to the start of the text of the same open file, read as before (in
// the ANSI code page when it turned to it; else checked again, so a file
// that changed since may start again): 1, or 0 with the read error.
std::int32_t IO_RewindFileText(IO_FileText& text, std::u16string& code, std::u16string& message);
// The report of DataTools::FindText's search (UTL_TextSearch) of the file
// source `name` as it is read (IO_FileText): the file is gone through once,
// keeping at most a block of a line that the blocks cut; the lines longer
// than that which the report quotes are read again from the same open
// file. false with the source's error, also FILE_READ_ERROR's when a line
// the report quotes is not, byte for byte and with its line end, the line
// the first read saw (by the lines' fingerprints): a file that only grew
// past it, or was touched or written over with the same bytes, is answered.
bool IO_FindTextInFile(std::u16string_view name, std::string_view find, std::int32_t occurrence,
                       std::int32_t start, std::int32_t case_sensitive, std::u16string& report,
                       std::int64_t& matches, std::u16string& code, std::u16string& message);
// Every CR LF and lone CR of text[0, n) made LF in place; answers the new
// length. `after_cr`: the text before ended with a CR, so a first LF here is
// its pair and goes; on return, whether this text ends with a CR.
std::size_t IO_CrToLf(char* text, std::size_t n, bool& after_cr);

// The LF and CR bytes that the UTF-8 check counted on its way.
struct IO_LineFeedTally {
  std::size_t lf = 0;    // the LF bytes of bytes[0, upto)
  bool cr = false;       // whether a CR byte is among them
  std::size_t upto = 0;  // where the counted bytes end (0 when none were)
};

// How far `bytes` are well-formed UTF-8: the offset of the first character
// that is not (a byte that cannot start one, a sequence that is not one, or
// one cut off by the end), the whole length when there is none. A fault at
// least 4 bytes before the end stays one whatever follows the bytes. With
// `tally`, the LF and CR bytes of a first run of ASCII and two-byte
// characters are counted in the same pass (where the processor has AVX2).
std::size_t IO_Utf8ValidLength(std::string_view bytes, IO_LineFeedTally* tally = nullptr);

// A file's bytes as the text a source read gives (IO_ReadSourceUtf8): decoded
// by the mode MCP_IO_DecodeFileBytes chooses, every CR LF and lone CR as LF; 0
// with the error of a mode that cannot be decoded.
std::int32_t IO_FileBytesToText(std::string_view bytes, std::string& text, std::u16string& code,
                                std::u16string& message);

// The file source `name` as the source reads find it: the trimmed name
// resolved to an existing file's path; 0 with the error.
std::int32_t IO_FindFileSource(std::u16string_view name, std::u16string& path, std::u16string& code,
                               std::u16string& message);
// The error of a file source whose bytes could not be read; 0.
std::int32_t IO_FileSourceReadFailed(std::u16string_view path, std::u16string& code, std::u16string& message);

// The lines first..first+count-1 of a text that comes in pieces, and how
// many lines it has: CR LF, CR and LF each end a line (a source's text has
// them all as LF), n line ends make n + 1 lines, an empty text none. Of the
// lines asked for it keeps at most MCP_kMaxResultItems, whose bytes are the
// source's own (so at most UTL_kMaxSourceFileBytes of a file).
class IO_LineRange {
 public:
  IO_LineRange(std::int64_t first, std::int64_t count);
  // The next piece; `crs`: whether it holds a CR, `lfs`: how many LF it
  // holds.
  void Feed(std::string_view piece, bool crs, std::size_t lfs);
  // After the last piece: closes the last line.
  void Finish();

  std::int64_t Total() const { return fed_ ? line_ : 0; }
  // More lines asked for (and there) than one answer may hold.
  bool TooMany() const { return Total() >= too_many_at_; }
  std::size_t Count() const { return ends_.size(); }
  std::string_view Line(std::size_t k) const;

 private:
  const char* Past(const char* q, const char* e);

  std::int64_t first_, end_, too_many_at_;
  std::int64_t line_ = 1;  // the number of the line the next byte belongs to
  bool fed_ = false, after_cr_ = false;
  std::string kept_;               // the bytes of the lines kept, one after another
  std::vector<std::size_t> ends_;  // where each kept line ends in kept_
};

// Feeds the file source `name`'s lines to `range` block by block as the file
// is read (IO_FileBlocks): 1, or 0 with the source's error. `ansi` when the
// file's bytes are to be read in the ANSI code page: its lines are kept as
// bytes (that code page gives each byte a character of its own, and no byte
// but CR and LF a line end, so its lines are where the bytes' are).
std::int32_t IO_FeedFileLines(std::u16string_view name, IO_LineRange& range, bool& ansi, std::u16string& code,
                              std::u16string& message);
