// The lines of a range asked for, taken from a text that comes in pieces
// (a file's blocks as they are read), and the text's line count.
#include <algorithm>
#include <climits>
#include <cstring>

#include "server/rpc/tool_results.h"
#include "server/util/utl_text_view.h"
#include "tools/io/io_internal.h"

namespace {

// The first line end from p on, or e.
const char* LineEnd(const char* p, const char* e, bool crs) {
  if (!crs) {
    const void* lf = std::memchr(p, '\n', static_cast<std::size_t>(e - p));
    return lf ? static_cast<const char*>(lf) : e;
  }
  while (p < e && *p != '\n' && *p != '\r') ++p;
  return p;
}

}  // namespace

IO_LineRange::IO_LineRange(std::int64_t first, std::int64_t count)
    : first_(first),
      end_(first + std::min<std::int64_t>(count, static_cast<std::int64_t>(MCP_kMaxResultItems))),
      too_many_at_(count > static_cast<std::int64_t>(MCP_kMaxResultItems)
                       ? first + static_cast<std::int64_t>(MCP_kMaxResultItems)
                       : INT64_MAX) {}

void IO_LineRange::Feed(std::string_view piece, bool crs, std::size_t lfs) {
  if (piece.empty()) return;
  fed_ = true;
  const char* p = piece.data();
  const char* const e = p + piece.size();
  if (after_cr_) {
    after_cr_ = false;
    if (*p == '\n') {
      ++p;
      --lfs;
    }
  }
  // A piece of lines not asked for, counted already.
  if (!crs && (line_ >= end_ || line_ + static_cast<std::int64_t>(lfs) < first_)) {
    line_ += static_cast<std::int64_t>(lfs);
    return;
  }
  while (p < e) {
    if (line_ >= first_ && line_ < end_) {
      const char* q = LineEnd(p, e, crs);
      kept_.append(p, static_cast<std::size_t>(q - p));
      if (q == e) return;
      ends_.push_back(kept_.size());
      p = Past(q, e);
    } else if (!crs && line_ >= end_) {
      // The lines after the last one asked for, counted many bytes a step.
      line_ += static_cast<std::int64_t>(UTL_CountLineFeeds(std::string_view(p, static_cast<std::size_t>(e - p))));
      return;
    } else if (!crs) {
      // The first line asked for is in this piece.
      for (; line_ < first_; ++line_) p = static_cast<const char*>(std::memchr(p, '\n', e - p)) + 1;
      continue;
    } else {
      const char* q = LineEnd(p, e, crs);
      if (q == e) return;
      p = Past(q, e);
    }
    ++line_;
  }
}

void IO_LineRange::Finish() {
  if (fed_ && line_ >= first_ && line_ < end_) ends_.push_back(kept_.size());
}

std::string_view IO_LineRange::Line(std::size_t k) const {
  const std::size_t from = k == 0 ? 0 : ends_[k - 1];
  return std::string_view(kept_).substr(from, ends_[k] - from);
}

// Past the line end at q (a CR LF that the piece's end cuts is passed when
// its LF comes).
const char* IO_LineRange::Past(const char* q, const char* e) {
  if (*q == '\r') {
    if (q + 1 == e) after_cr_ = true;
    if (q + 1 < e && q[1] == '\n') ++q;
  }
  return q + 1;
}

std::int32_t IO_FeedFileLines(std::u16string_view name, IO_LineRange& range, bool& ansi, std::u16string& code,
                              std::u16string& message) {
  IO_FileBlocks file;
  if (!IO_OpenFileBlocks(name, file, code, message)) return 0;
  std::int32_t more;
  while ((more = IO_NextFileBlock(file, code, message)) > 0) range.Feed(file.block, file.block_cr, file.block_lf);
  if (more < 0) return 0;
  if (file.whole) {
    std::string text;
    if (!IO_FileBytesToText(file.Bytes(), text, code, message)) return 0;
    range.Feed(text, false, UTL_CountLineFeeds(text));  // its line ends are LF
  }
  ansi = !file.whole && IO_FileBlocksMode(file) == "ansi";
  return 1;
}
