// DataTools::GetInfo, DataTools::FindText and DataTools::GetLines: read-only
// views of one text source.
#include <algorithm>
#include <cmath>
#include <optional>

#include "foundation/log.h"
#include "foundation/log_line.h"
#include "json/encoding.h"
#include "json/json.h"
#include "server/rpc/tool_results.h"
#include "server/util/text_util.h"
#include "server/util/utl_text.h"
#include "server/util/utl_text_view.h"
#include "server/util/utl_wildcard.h"
#include "tools/io/data_tools.h"
#include "tools/io/io_internal.h"
#include "tools/io/io_model.h"

namespace {

using std::u16string;

// Cuts to n UTF-16 units and adds "..." only when something was cut: a 200-unit name with n = 140
// logs 140 units and "...".
std::string Preview(std::u16string_view text, std::size_t n) {
  return text.size() > n ? IO_U8(text.substr(0, n)) + "..." : IO_U8(text);
}

// A source other than a file, read whole as UTF-8 lines (LF line ends). The
// pack is not reported: no count of UTF-16 units.
bool ReadUtf8(std::int32_t kind, std::u16string_view name, std::u16string_view direct, std::string& text,
              u16string& code, u16string& message) {
  // The pack and raw bytes the reader also fills are thrown away here; only a nonzero return
  // counts as success.
  std::string pack, bytes;
  return IO_ReadSourceUtf8(kind, name, direct, text, pack, bytes, code, message, false, false) != 0;
}

std::int32_t FindTextError(std::u16string_view code, std::u16string_view message) {
  // FindText errors go out with status ERROR, while GetInfo's failures use FAILED.
  return UTL_BuildClientResponse(u"ERROR", UTL_FormatToolError("DataTools::FindText", IO_U8(code), IO_U8(message)));
}

// The presence of any one of these names, whatever its value, sends GetInfo down the save path
// instead of the return-only outcome.
bool HasExplicitOutput(std::int32_t request) {
  for (std::string_view n : {"output_kind", "output_name", "output_memory_key", "output_file_path", "target_memory_key",
                             "target_file_path", "output.kind", "output.name", "output.key", "output.memory_key",
                             "output.path", "output.file_path"})
    if (IO_HasArg(request, n)) return true;
  return false;
}

// Per-thread hook run between the first pass and the rewind of IO_FindTextInFile; it is empty
// unless set, and then nothing runs.
thread_local std::function<void()> t_between_reads;

// A line the report quotes was not the same when read again.
bool FileChanged(std::u16string_view path, u16string& code, u16string& message) {
  // Always returns false, so a caller can end with return FileChanged(...) and fail with
  // FILE_READ_ERROR.
  code = u"FILE_READ_ERROR";
  message = u"The file changed while it was read: " + u16string(path);
  return false;
}

}  // namespace

// Being thread_local, the hook affects only calls made on the setting thread; passing an empty
// function clears it.
void INT_IO_SetBetweenFindTextReads(std::function<void()> hook) { t_between_reads = std::move(hook); }

// The file's text goes to the search piece by piece as it is read: a line
// that a block's end cuts is kept while it is no longer than a block, a
// longer one is searched as it comes, so a file of one long line is not
// collected into a copy of itself. A text that starts again (bytes that are
// not UTF-8 made the file ANSI) is searched anew.
bool IO_FindTextInFile(std::u16string_view name, std::string_view find, std::int32_t occurrence, std::int32_t start,
                       std::int32_t case_sensitive, u16string& report, std::int64_t& matches, u16string& code,
                       u16string& message) {
  IO_FileText file;
  if (!IO_OpenFileText(name, file, code, message)) return false;
  // The block size also bounds how long a line cut by a block's end may be held by the search.
  const std::size_t held_max = IO_FileBlockBytes();
  std::optional<UTL_TextSearch> search;
  search.emplace(find, occurrence, start, case_sensitive, MCP_kMaxResultItems, held_max);
  // IO_NextFileText gives 0 at the end, a negative value on failure, and 2 when the text starts
  // again in another encoding; any other positive value is one more piece in file.piece.
  for (std::int32_t more; (more = IO_NextFileText(file, code, message)) != 0;) {
    if (more < 0) return false;
    // Emplacing a fresh search drops every match found in the earlier reading, so counts never mix
    // the two encodings.
    if (more == 2) search.emplace(find, occurrence, start, case_sensitive, MCP_kMaxResultItems, held_max);
    search->Feed(file.piece);
  }
  // Finish is given no quoted texts; the spans it could not keep are then fetched, and with none
  // the first report is final.
  report = search->Finish({}, matches);
  const std::vector<UTL_LineSpan> spans = search->Unkept();
  if (spans.empty()) return true;
  // The longer lines the report quotes come from a second read of the same
  // file, up to the last of them, each with the LF that ended it, if one
  // did.
  auto through = [](const UTL_LineSpan& span) { return span.end + (span.lf ? 1 : 0); };
  // One text per unkept span, in the same order, because Quote pairs them by index.
  std::vector<std::string> texts(spans.size());
  if (t_between_reads) t_between_reads();
  if (!IO_RewindFileText(file, code, message)) return false;
  // at is the byte offset where the current piece starts; k is the first span not yet complete, so
  // finished spans are not visited again.
  std::uint64_t at = 0;
  std::size_t k = 0;
  // The loop stops as soon as every span is complete, so the file is read again only up to the
  // last quoted line.
  for (std::int32_t more; k < spans.size() && (more = IO_NextFileText(file, code, message)) != 0;) {
    if (more < 0) return false;
    // Read now as another encoding, the text starts again: its lines are
    // taken anew, and compared all the same.
    if (more == 2) {
      for (std::string& text : texts) text.clear();
      at = 0;
      k = 0;
    }
    const std::string_view piece = file.piece;
    const std::uint64_t end = at + piece.size();
    // Each span that starts before the piece ends takes the overlap of the piece with [begin,
    // through). For a span of bytes 10..20 ended by an LF (through 21) and a piece covering
    // 16..32, bytes 0..5 of the piece are appended.
    for (std::size_t j = k; j < spans.size() && spans[j].begin < end; ++j)
      if (const std::uint64_t b = std::max(spans[j].begin, at), e = std::min(through(spans[j]), end); b < e)
        texts[j].append(piece.substr(static_cast<std::size_t>(b - at), static_cast<std::size_t>(e - b)));
    while (k < spans.size() && through(spans[k]) <= end) ++k;
    at = end;
  }
  // The file ran out before the last span was complete, so it became shorter than the first read.
  if (k < spans.size()) return FileChanged(file.blocks.path, code, message);
  // The report quotes, as a match, only the line that matched, byte for
  // byte: what else changed in the file (lines added at its end, a new
  // last write time, the same bytes written again) leaves it as it was.
  for (std::size_t j = 0; j < texts.size(); ++j) {
    // The fingerprint covers the line with its LF, as it was read the first time; the LF is
    // removed only after the check.
    if (PLT_FingerprintOf(texts[j]) != spans[j].fingerprint) return FileChanged(file.blocks.path, code, message);
    if (spans[j].lf) texts[j].pop_back();
  }
  // Quote places the re-read lines into the report the first pass built.
  report = search->Quote(report, texts);
  return true;
}

// GetInfo selects the source, reads it whole as UTF-16, records line statistics and any file
// metadata in a payload, then either saves the info text to the output the request names or
// attaches a return-only outcome, and answers with the whole payload.
std::int32_t DT_GetInfo(std::int32_t request) {
  MCP_Log(3, "======================================");
  MCP_Log(3, "GetInfo: ENTER");
  MCP_Log(3, "======================================");
  // The probe reads the text argument, so it is done only when level-3 lines would be written.
  if (MCP_GetLogLevel() >= 3) {
    u16string given;
    IO_ArgTextAllowEmpty(request, "text", given);
    auto has = [&](std::string_view n) { return IO_HasArg(request, n) ? "1" : "0"; };
    MCP_LogLine(3) << "GetInfo.Probe: has(text)=" << has("text") << " has(file_path)=" << has("file_path")
                   << " has(source_memory_key)=" << has("source_memory_key") << " has(source_type)="
                   << has("source_type") << " has(source_name)=" << has("source_name") << " text.len="
                   << static_cast<std::int64_t>(given.size());
  }
  std::int32_t kind = 0;
  u16string name, text, code, message;
  std::string pack, bytes;
  // Frees the payload when one was made and answers FAILED with "code: message" from whatever the
  // failing step left.
  auto failed = [&](std::int32_t payload) {
    if (payload) W_JSON_FreeHandle(payload);
    return UTL_BuildClientResponse(u"FAILED", code + u": " + message);
  };
  MCP_LogLine(3) << "GetInfo.Step1: SelectSource()";
  u16string direct;
  if (!MCP_IO_SelectSource(request, "text", kind, name, direct, code, message)) {
    MCP_LogLine(3) << "GetInfo.Step1: SelectSource FAILED: " << IO_U8(code) << ": " << IO_U8(message);
    return failed(0);
  }
  // The name is a key or a path (a direct text has none).
  MCP_LogLine(3) << "GetInfo.Step1: Selected SrcKind=" << kind << " SrcName='" << Preview(name, 140) << "'";
  MCP_LogLine(3) << "GetInfo.Step2: ReadSourceTextW()";
  if (!MCP_IO_ReadSourceTextW(kind, name, direct, text, pack, bytes, code, message)) {
    // The reader may fail without saying why; these defaults keep the answer from being ": ".
    if (code.empty()) code = u"LOAD_FAILED";
    if (message.empty()) message = u"Failed to load input source.";
    MCP_LogLine(3) << "GetInfo.Step2: ReadSourceTextW FAILED: " << IO_U8(code) << ": " << IO_U8(message);
    return failed(0);
  }
  // The text may be a memory value: only its length reaches the log.
  MCP_LogLine(3) << "GetInfo.Step2: Loaded text.len=" << static_cast<std::int64_t>(text.size());
  MCP_LogLine(3) << "GetInfo.Step3: BuildPayloadDoc()";
  const std::int32_t doc = W_JSON_ParseString(u"{}");
  const std::int32_t root = doc > 0 ? W_JSON_Node_GetRootNode(doc) : 0;
  if (doc <= 0 || root <= 0) {
    code = u"JSON_BUILD_FAILED";
    message = (doc <= 0 ? u"Failed to create payload doc: " : u"Failed to get payload root: ") +
              W_JSON_GetLastErrorMessage();
    // The doc is freed only if it was created; with doc <= 0 there is nothing to free.
    return failed(doc > 0 ? doc : 0);
  }
  // CRLF, lone CR and lone LF are counted apart, so a CRLF does not also count as a CR and an LF.
  std::int32_t crlf = 0, cr = 0, lf = 0;
  UTL_CountLineEndings(text, crlf, cr, lf);
  const std::string utf8 = IO_U8(text);
  // text_len is in UTF-16 units and utf8_bytes counts the same text after conversion, so the two
  // differ for text outside ASCII.
  W_JSON_ObjectSetNumberByPath(doc, u"info.stats.text_len", static_cast<double>(text.size()));
  W_JSON_ObjectSetNumberByPath(doc, u"info.stats.utf8_bytes", static_cast<double>(utf8.size()));
  W_JSON_ObjectSetNumberByPath(doc, u"info.stats.lines", UTL_CountTextLines(text));
  W_JSON_ObjectSetNumberByPath(doc, u"info.stats.crlf", crlf);
  W_JSON_ObjectSetNumberByPath(doc, u"info.stats.cr", cr);
  W_JSON_ObjectSetNumberByPath(doc, u"info.stats.lf", lf);
  W_JSON_ObjectSetStringByPath(doc, u"info.source.kind",
                               kind == kIoKindFile ? u"file" : kind == kIoKindMemory ? u"memory" : u"text");
  W_JSON_ObjectSetStringByPath(doc, u"info.source.name", name);
  // Absent or empty pack values are skipped. The member keeps "path_abs" as it is and drops the
  // first five characters of the others, so "file_enc_id" becomes info.file.enc_id.
  for (const char* key : {"path_abs", "file_enc_id", "file_line_ending", "file_bom_flag"}) {
    std::string v;
    if (!MCP_IO_PackGet(pack, key, v) || v.empty()) continue;
    MCP_LogLine(3) << "GetInfo.Meta: " << key << "=" << v;
    const std::string member = std::string(key) == "path_abs" ? key : std::string(key).substr(5);
    W_JSON_ObjectSetStringByPath(doc, IO_W("info.file." + member), IO_W(v));
  }
  // The info node exists only because the number and string setters created it above.
  const std::int32_t info = W_JSON_FindNodeByPath(doc, u"info");
  if (info <= 0) {
    code = u"JSON_BUILD_FAILED";
    message = u"Failed to create info node: " + W_JSON_GetLastErrorMessage();
    return failed(doc);
  }
  // The info subtree alone, indented, is what the save writes or the outcome records, not the
  // whole payload.
  const u16string info_text = W_JSON_Node_ToString(info, 1, 2);
  // Its length alone: the payload names the source.
  if (MCP_GetLogLevel() >= 3)
    MCP_LogLine(3) << "GetInfo.Step3: Payload.len=" << static_cast<std::int64_t>(W_JSON_ToString(doc, 1, 2).size());
  const bool explicit_output = HasExplicitOutput(request);
  MCP_LogLine(3) << "GetInfo.Step4: HasExplicitOutput=" << (explicit_output ? "1" : "0");
  if (explicit_output) {
    std::int32_t out_kind = 0, outcome = 0;
    u16string out_name;
    std::string out_pack;
    // The output is written as UTF-8 with CRLF line ends and lands in the payload's root; a failed
    // save fails the whole call.
    if (!MCP_IO_SaveResultToResultNode(request, root, kind, name, info_text, pack, bytes, "utf8", "CRLF", 0, -1,
                                       out_kind, out_name, out_pack, outcome, code, message)) {
      MCP_LogLine(3) << "GetInfo.Step4: SaveResult FAILED: " << IO_U8(code) << ": " << IO_U8(message);
      return failed(doc);
    }
    MCP_LogLine(3) << "GetInfo.Step4: SaveResult OK OutKind=" << out_kind << " OutName='" << Preview(out_name, 140)
                   << "'";
  } else {
    MCP_LogLine(3) << "GetInfo.Step4: Return-only, attach io.outcome(kind=text)";
    // Failure to build the return-only outcome is only logged, and the answer still completes.
    const std::int32_t io = IO_NewMember(kJsonObject, root, u"io");
    std::string out;
    MCP_IO_PackSet(out, "out_kind", "text");
    MCP_IO_PackSet(out, "out_name", "");
    MCP_IO_PackSet(out, "overwrite", "0");
    MCP_IO_PackSet(out, "changed", "unknown");
    MCP_IO_PackSet(out, "written", "0");
    MCP_IO_PackSet(out, "verified", "1");
    MCP_IO_PackSet(out, "restored", "0");
    std::int32_t outcome = 0;
    u16string c, m;
    if (io <= 0 || !MCP_IO_BuildOutcomeJson(request, io, u"outcome", pack, out, info_text, outcome, c, m))
      MCP_LogLine(3) << "GetInfo.Step4: BuildOutcomeJson NONFATAL FAILED: " << IO_U8(c) << ": " << IO_U8(m);
  }
  // The payload is serialized after the io member was added, so the answer includes it; an empty
  // result falls back to the info text.
  u16string answer = W_JSON_ToString(doc, 1, 2);
  if (answer.empty()) answer = info_text;
  MCP_LogLine(3) << "GetInfo.Step5: BuildClientResponse COMPLETED";
  const std::int32_t reply = UTL_BuildClientResponse(u"COMPLETED", answer);
  // The reply is a handle of its own, so the payload can be freed once the reply is built.
  W_JSON_FreeHandle(doc);
  MCP_LogLine(3) << "GetInfo: EXIT (respHandle=" << INT_HexHandle(static_cast<std::uint32_t>(reply)) << ")";
  return reply;
}

// FindText reads the source, searches it for text_to_find from start_line, and answers with a
// header line and the report, which is also saved to any output the request names.
std::int32_t DT_FindText(std::int32_t request) {
  u16string code, message, name, direct, find;
  std::int32_t kind = 0;
  const bool selected = MCP_IO_SelectSource(request, "text", kind, name, direct, code, message) != 0;
  const bool has_find = IO_ArgText(request, "text_to_find", find);
  std::int64_t start = 1, occurrence = 1;
  // A start_line that is missing or outside 1..2147483647 becomes 1; a negative occurrence becomes
  // 0, so -5 is taken as 0.
  if (!IO_ArgLong(request, "start_line", 1, 2147483647, start)) start = 1;
  if (!IO_ArgLong(request, "occurrence", -2147483647, 2147483647, occurrence)) occurrence = 1;
  if (occurrence < 0) occurrence = 0;
  std::int32_t case_sensitive = 0;
  if (IO_HasArg(request, "case_sensitive")) {
    std::int32_t b = 0, err = 0;
    // A case_sensitive that does not read as a boolean leaves the search case-insensitive.
    JSON_ExtractBoolean(request, "params.arguments.case_sensitive", b, 0, 0, 1, 0, 0, err);
    if (err == 0) case_sensitive = b ? 1 : 0;
  }
  // The lines are read in place; listing every occurrence stops building at
  // the item bound and only counts on. A file is searched as it is read.
  std::int64_t matches = 0;
  u16string report;
  const auto occurrence32 = static_cast<std::int32_t>(occurrence);
  const auto start32 = static_cast<std::int32_t>(start);
  bool read = false;
  // Only a file with text_to_find is searched as it is read. Other sources, and a file without
  // text_to_find, are read whole, so a read failure is reported before the missing parameter.
  if (selected && kind == kIoKindFile && has_find) {
    read = IO_FindTextInFile(name, IO_U8(find), occurrence32, start32, case_sensitive, report, matches, code, message);
  } else if (selected) {
    std::string text;
    read = ReadUtf8(kind, name, direct, text, code, message);
    if (read && has_find)
      report = UTL_FindTextInText(text, IO_U8(find), occurrence32, start32, case_sensitive, MCP_kMaxResultItems,
                                  matches);
  }
  if (!read) {
    if (code.empty()) code = selected ? u"SOURCE_READ_FAILED" : u"SOURCE_SELECT_FAILED";
    if (message.empty()) message = selected ? u"Failed to read input source." : u"Failed to select input source.";
    return FindTextError(code, message);
  }
  if (!has_find) return FindTextError(u"MISSING_PARAMETER", u"Missing 'text_to_find'.");
  // An empty report is taken to mean that the matches passed the item bound; the answer states how
  // many lines matched.
  if (report.empty())
    return FindTextError(u"TOO_MANY_ITEMS", MCP_TooManyItemsText(u"text", static_cast<std::size_t>(matches),
                                                                 u"matching lines", u"listed"));
  const u16string answer = u"Search Results for '" + find + u"' (Case Sensitive: " + (case_sensitive ? u"Yes" : u"No") +
                           u", Occurrence: " + INT_PlainNumberW(occurrence) + u", Start Line: " +
                           INT_PlainNumberW(start) + u"):\r\n\r\n" + report;
  // A report that begins with "Error:" makes the status ERROR, yet it is still saved to the output
  // like a result.
  const bool is_error = report.compare(0, 6, u"Error:") == 0;
  const std::int32_t reply = UTL_BuildClientResponse(is_error ? u"ERROR" : u"COMPLETED", answer);
  std::int32_t out_kind = 0, outcome = 0;
  u16string out_name;
  std::string out_pack;
  // A failed save frees the built reply and answers with the save error in its place.
  if (!MCP_IO_SaveResultToResultNode(request, W_JSON_Node_GetRootNode(reply), kIoKindText, u"", answer, "", "",
                                     "utf8", "CRLF", 0, -1, out_kind, out_name, out_pack, outcome, code, message)) {
    W_JSON_FreeHandle(reply);
    return FindTextError(code.empty() ? u"OUTPUT_SAVE_FAILED" : code,
                         message.empty() ? u"Failed to store output." : message);
  }
  return reply;
}

// GetLines reads the source while keeping only the asked-for range, then checks the range against
// the line total and answers with total_lines, start_line, end_line and the lines as a JSON array.
std::int32_t DT_GetLines(std::int32_t request) {
  u16string code, message, name, direct;
  std::int32_t kind = 0;
  const bool selected = MCP_IO_SelectSource(request, "text", kind, name, direct, code, message) != 0;
  std::int64_t start = 0, count = 1;
  // Without a valid start_line the range keeps no lines yet still counts them, and the error is
  // given only after the read, so source errors are reported first.
  const bool has_start = IO_ArgLong(request, "start_line", 1, 2147483647, start);
  if (!IO_ArgLong(request, "line_count", 1, 2147483647, count)) count = 1;
  // Only the lines asked for are kept; a file's lines are counted as it is
  // read.
  IO_LineRange range(start, has_start ? count : 0);
  bool read = false, ansi = false;
  if (selected && kind == kIoKindFile) {
    read = IO_FeedFileLines(name, range, ansi, code, message) != 0;
  } else if (selected) {
    std::string text;
    read = ReadUtf8(kind, name, direct, text, code, message);
    range.Feed(text, false, UTL_CountLineFeeds(text));  // its line ends are LF
  }
  if (!read) {
    if (message.empty())
      message = selected ? u"Error: Failed to load input source." : u"Error: No valid input source specified.";
    return UTL_BuildClientResponse(u"ERROR", message);
  }
  if (!has_start)
    return UTL_BuildClientResponse(u"ERROR", u"Error: Required 'start_line' parameter is missing or invalid.");
  range.Finish();
  // TooMany reports a line_count above what one call may return.
  if (range.TooMany())
    return UTL_BuildClientResponse(u"ERROR", u"Error: " + MCP_TooManyItemsText(u"range asked for",
                                                                                static_cast<std::size_t>(count),
                                                                                u"lines", u"returned per call"));
  const std::int64_t total = range.Total();
  if (total == 0) return UTL_BuildClientResponse(u"ERROR", u"Error: The text source is empty (no lines).");
  if (start > total)
    return UTL_BuildClientResponse(u"ERROR", u"Error: 'start_line' (" + INT_PlainNumberW(start) +
                                                 u") is beyond total lines (" + INT_PlainNumberW(total) + u").");
  // The last line is clamped to the total: with 10 lines, start_line 8 and line_count 5, end_line
  // is min(10, 12) = 10.
  const std::int64_t end = std::min(total, start + count - 1);
  const std::int32_t doc = W_JSON_ParseString(u"{}");
  if (doc <= 0) return UTL_BuildClientResponse(u"ERROR", u"Error: Failed to create JSON payload.");
  W_JSON_ObjectSetNumberByPath(doc, u"total_lines", static_cast<double>(total));
  W_JSON_ObjectSetNumberByPath(doc, u"start_line", static_cast<double>(start));
  W_JSON_ObjectSetNumberByPath(doc, u"end_line", static_cast<double>(end));
  const std::int32_t arr = IO_NewMember(kJsonArray, W_JSON_Node_GetRootNode(doc), u"lines");
  if (arr <= 0) {
    W_JSON_FreeHandle(doc);
    return UTL_BuildClientResponse(u"ERROR", u"Error: Failed to create output array.");
  }
  for (std::size_t k = 0; k < range.Count(); ++k) {
    const std::string_view line = range.Line(k);
    // A file found not to be UTF-8 was read as ANSI, so its lines are decoded that way; all other
    // lines are decoded from UTF-8.
    const std::int32_t item = W_JSON_Node_Create(kJsonString, 0, u"", ansi ? INT_AnsiToWstr(line) : IO_W(line));
    // Clearing the error first means the check below sees only an error set by this append.
    W_JSON_SetError("", "", 0);
    if (item > 0) W_JSON_Node_AddChild(arr, item, u"");
    if (item <= 0 || W_JSON_GetLastError() != 0) {
      W_JSON_FreeHandle(doc);
      return UTL_BuildClientResponse(u"ERROR", u"Error: Failed to append to output array.");
    }
  }
  // Unlike GetInfo's indented payload, the lines payload is serialized compactly.
  const u16string payload = W_JSON_ToString(doc, 0, 0);
  W_JSON_FreeHandle(doc);
  return UTL_BuildClientResponse(u"COMPLETED", payload);
}
