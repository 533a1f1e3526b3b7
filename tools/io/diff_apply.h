// Unified-diff appliers: a patch (hunk headers "@@ -a,b +c,d @@" with their
// context, deletion and addition lines) applied to a text held in memory.
// A patch applies whole or not at all: on any failure the source comes back
// exactly as given and the error text names the hunk and the line.
//
// Each hunk is placed at its old start line; in strict mode exactly there,
// in tolerant mode at the nearest place within `search span` lines where all
// its context and deletion lines match. Hunks apply in order and never
// overlap. A patch without hunk headers is one hunk that starts at line 1.
// Line-ending names: "LF", "CR", anything else CR LF; with CR LF a source
// that holds LF is split and joined at LF.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

std::u16string INT_ApplyUnifiedDiffW(std::u16string_view source, std::u16string_view patch,
                                     std::string_view line_ending, std::int32_t strict, std::u16string& error);
// Byte texts; the source loses a leading UTF-8 byte-order mark when the patch
// is not empty. search_span below 1 is 400, above 200000 is 200000.
std::string INT_ApplyUnifiedDiffA(std::string_view source, std::string_view patch, std::string_view line_ending,
                                  std::int32_t strict, std::string& error, std::int32_t search_span);

// Tolerant mode, the error dropped: a patch that does not apply gives the
// source unchanged.
std::string UTL_ApplyDiffA(std::string_view source, std::string_view patch);
std::string UTL_ApplyDiffExA(std::string_view source, std::string_view patch, std::string_view line_ending);
std::u16string UTL_ApplyDiffW(std::u16string_view source, std::u16string_view patch, std::string_view line_ending);

// Whether a patch line outside a hunk is a file header ("diff ", "--- ",
// "+++ ", "index ", ...) or blank, and so carries nothing to apply.
bool INT_Diff_IsHeaderLine(std::u16string_view line);
