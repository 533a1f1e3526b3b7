// DataTools: text tools over one source (direct text, a memory key or a
// file), each a handler (request document -> tool result document).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

std::int32_t FM_Data_Dispatcher(std::int32_t request);
void INT_RegisterTools_DataTools(std::int32_t& tool_count);

// The handlers of "fetchtext" and "extracttext", which DataTools hands to
// the web group (WebTools::FetchText and WebTools::ExtractText) with the
// request unchanged; the program's entry sets them before the server
// starts. Unset (null), both names answer as unknown functions.
void DT_SetWebHandlers(std::int32_t (*fetch_text)(std::int32_t request),
                       std::int32_t (*extract_text)(std::int32_t request));

std::int32_t DT_GetInfo(std::int32_t request);
std::int32_t DT_GetLines(std::int32_t request);
std::int32_t DT_FindText(std::int32_t request);
std::int32_t DT_Replace(std::int32_t request);
std::int32_t FM_Data_LoopStart(std::int32_t request);
std::int32_t FM_Data_LoopStep(std::int32_t request);
std::int32_t DT_Split(std::int32_t request);
std::int32_t DT_SortList(std::int32_t request);
std::int32_t DT_RegexSearch(std::int32_t request);
std::int32_t DT_RegexReplace(std::int32_t request);

// The loop state record: TEMP memory entry "Loop-Tool-" + key holding
// {"current","end","instruction","start","step"}. Key and instruction UTF-8.
std::int32_t UTL_StoreLoopState(std::string_view key, std::string_view instruction, std::int32_t start,
                                std::int32_t end, std::int32_t current, std::int32_t step);
std::int32_t UTL_GetLoopState(std::string_view key, std::string& instruction, std::int32_t& start, std::int32_t& end,
                              std::int32_t& current, std::int32_t& step);
std::u16string INT_LoopStepFollowUpText(std::u16string_view key);

// The largest text that Replace and RegexReplace make: a short find with a
// long replacement could otherwise turn a small source into gigabytes.
inline constexpr std::size_t DT_kMaxResultBytes = 64u << 20;

// Replaces every occurrence of `find` (non-overlapping, left to right) in a
// UTF-8 text; without case_sensitive, letters match whatever their case, one
// character (code point) at a time. 0 with `error` for an empty find; -1
// (result empty) when the result would be longer than DT_kMaxResultBytes.
std::int32_t INT_ReplaceText(std::string_view text, std::string_view find, std::string_view replacement,
                             std::int32_t case_sensitive, std::string& result, std::int32_t& count,
                             std::int32_t& changed, std::string& error);
// The same on a (mended) UTF-16 text, matched one unit at a time (a letter's
// folded form keeps its units, and a match never starts or ends inside a
// surrogate pair of a mended text): what Replace runs, with no trip through
// UTF-8.
std::int32_t INT_ReplaceTextW(std::u16string_view text, std::u16string_view find, std::u16string_view replacement,
                              std::int32_t case_sensitive, std::u16string& result, std::int32_t& count,
                              std::int32_t& changed, std::string& error);

// The older source convention of some DataTools handlers. The source is
// chosen by the argument's name: file_path a file, source_memory_key a
// memory key, else the `fallback` argument as direct text. 0 and the content
// (UTF-16), or the handle of a tool error object to answer with.
std::int32_t INT_GetDataContent_W(std::int32_t request, std::string_view fallback, std::u16string& content);
// Puts the content back where INT_GetDataContent_W took it from: a file
// through the verified write (keeping its encoding, mark and line ends), a
// memory key in its tier, or inline as {member: content} in `result_doc`
// (the caller releases it). 1 or 0, `message` saying what happened.
std::int32_t INT_SetDataContent_WA(std::int32_t request, std::u16string_view content, std::string_view member,
                                   std::u16string& message, std::int32_t& result_doc);
