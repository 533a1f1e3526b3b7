// The tool input/output model of the text tools: a tool reads one source
// (direct text, a memory key or a file), computes a result and routes it to
// the channel the caller asked for (inline, a memory key, a file), recording
// what happened as "io"."outcome" in its result document.
//
// The facts of one step travel in an OutcomePack: a byte text of entries
// "key=value" joined by "|", values escaped ("%" "%25", "|" "%7C", "=" "%3D")
// and UTF-8; keys compared trimmed and without regard to case.
//
// Source and output kinds: 1 direct text, 2 memory key, 3 file. Errors come
// back as a code and a message (UTF-16) through the by-reference arguments.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

enum : std::int32_t { kIoKindText = 1, kIoKindMemory = 2, kIoKindFile = 3 };

// ---- OutcomePack ----
std::string MCP_IO_EmptyText();
std::string MCP_IO_PackEscape(std::string_view value);
std::string MCP_IO_PackUnescape(std::string_view value);
// 1 and the unescaped value when the key is in the pack; 0 and "".
std::int32_t MCP_IO_PackGet(std::string_view pack, std::string_view key, std::string& value);
// Removes every entry of the key; always 1.
std::int32_t MCP_IO_PackRemove(std::string& pack, std::string_view key);
// Replaces the key's entries by one at the end; 0 for a blank key.
std::int32_t MCP_IO_PackSet(std::string& pack, std::string_view key, std::string_view value);

// Builds the outcome object as member `member` of `parent` (detached when
// parent < 1) from the input and output packs and the result text.
std::int32_t MCP_IO_BuildOutcomeJson(std::int32_t request, std::int32_t parent, std::u16string_view member,
                                     std::string_view input_pack, std::string_view output_pack,
                                     std::u16string_view result_text, std::int32_t& outcome,
                                     std::u16string& error_code, std::u16string& error_message);

// Routes the result text as the request's routing arguments say and adds
// "io"."outcome" to the result node. 1 when the result is in place; 0 with
// code and message (the outcome is still added when the write was tried, so
// it tells whether the previous content was restored).
std::int32_t MCP_IO_SaveResultToResultNode(
    std::int32_t request, std::int32_t result_node, std::int32_t source_kind, std::u16string_view source_name,
    std::u16string_view result_text, std::string_view input_pack, std::string_view source_bytes,
    std::string_view default_enc_mode, std::string_view default_line_ending, std::int32_t default_bom_utf16le,
    std::int32_t changed_flag, std::int32_t& output_kind, std::u16string& output_name, std::string& output_pack,
    std::int32_t& outcome, std::u16string& error_code, std::u16string& error_message);

// ---- Input sources ----
std::int32_t MCP_IO_HasParam(std::int32_t request, std::string_view path);
// 0 absent, -1 not a string, 1 a string (untrimmed) that is allowed, 2 a
// blank string that is not allowed (value "").
std::int32_t MCP_IO_GetStringParam(std::int32_t request, std::string_view path, std::int32_t allow_empty,
                                   std::string& value);
void MCP_IO_SetError(std::u16string& code, std::u16string& message, std::u16string_view new_code,
                     std::u16string_view new_message);
// Chooses the one source of file_path, source_memory_key, the direct-text
// argument (default "text") or the older source_type/source_name pair.
std::int32_t MCP_IO_SelectSource(std::int32_t request, std::string_view text_name, std::int32_t& kind,
                                 std::u16string& name, std::u16string& text, std::u16string& error_code,
                                 std::u16string& error_message);
std::int32_t MCP_IO_LoadSourceByAliases(std::int32_t request, std::u16string_view fallback_text, std::int32_t flags,
                                        std::int32_t& kind, std::u16string& name, std::u16string& text,
                                        std::string& input_pack, std::string& source_bytes,
                                        std::u16string& error_code, std::u16string& error_message);
// Loads a selected source as text with LF line ends, recording the facts
// of the read in the pack and, for a file, its raw bytes.
std::int32_t MCP_IO_ReadSourceTextW(std::int32_t kind, std::u16string_view name, std::u16string_view direct_text,
                                    std::u16string& text, std::string& input_pack, std::string& source_bytes,
                                    std::u16string& error_code, std::u16string& error_message);
// "utf16le", "utf16be", "utf8bom", "utf8" (well-formed UTF-8) or "ansi".
void MCP_IO_DecodeFileBytes(std::string_view bytes, std::string& mode);
// Flags: 1 CR LF and CR to LF, 2 remove NUL, 4 end with LF. Always 1.
enum : std::int32_t { kIoNormEol = 1, kIoNormNul = 2, kIoNormTrailingLf = 4 };
std::int32_t MCP_IO_NormalizeText(std::int32_t flags, std::u16string& text, std::string& input_pack,
                                  std::u16string& error_code, std::u16string& error_message);

// ---- Output routing ----
std::int32_t MCP_IO_SelectOutput(std::int32_t request, std::int32_t source_kind, std::u16string_view source_name,
                                 std::int32_t& output_kind, std::u16string& output_name, std::int32_t& overwrite,
                                 std::u16string& error_code, std::u16string& error_message);
// persist 1 permanent, 0 temporary; `given` (optional) tells whether any
// persistence argument decided.
std::int32_t MCP_IO_SelectPersistence(std::int32_t request, std::int32_t& persist, bool* given = nullptr);
std::int32_t MCP_IO_GetFileOutputOptions(std::string_view default_enc_mode, std::string_view default_line_ending,
                                         std::int32_t default_bom_utf16le, std::string& pack);
std::int32_t MCP_IO_EncodeFileText(std::u16string_view text, std::string_view pack, std::string& bytes,
                                   std::u16string& error_code, std::u16string& error_message);
// persist: 1 permanent, 0 temporary, -1 the tier the key already has
// (temporary for a new key).
std::int32_t MCP_IO_WriteResult(std::int32_t kind, std::u16string_view target, std::int32_t overwrite,
                                std::u16string_view result_text, std::string_view input_pack,
                                std::string_view source_bytes, std::int32_t persist, std::int32_t changed_flag,
                                std::string& output_pack, std::u16string& output_text, std::u16string& error_code,
                                std::u16string& error_message);
