// Line-end counts and the readable views of texts that the request trace and
// the tools show: visible line ends, a shortened preview and a hex dump.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

void UTL_CountLineEndings(std::u16string_view text, std::int32_t& crlf, std::int32_t& cr, std::int32_t& lf);
std::int32_t UTL_CountTextLines(std::u16string_view text);
// The LF bytes of a byte text, many a step; with `holds_cr`, also whether it
// holds a CR byte, in the same pass.
std::size_t UTL_CountLineFeeds(std::string_view text, bool* holds_cr = nullptr);
// Line ends as "<CRLF>", "<CR>", "<LF>"; other control characters but TAB,
// and DEL, as ".".
void UTL_ShowLineEnds(std::string& text);
// Head, "...<omitted k of n>..." and tail, or the whole text when short.
std::string UTL_PreviewText(std::string_view text, std::int32_t head, std::int32_t tail);
// 16 bytes a line with offsets and printable characters; limit > 0 shows at
// most that many bytes.
std::string UTL_HexDump(std::string_view bytes, std::string_view title, std::int32_t limit);
