// MemoryTools: the tool group through which clients use the memory store.
#include <exception>
#include <vector>

#include "foundation/log.h"
#include "foundation/log_line.h"
#include "foundation/text_ascii.h"
#include "json/clipboard.h"
#include "json/encoding.h"
#include "json/json.h"
#include "json/split.h"
#include "server/rpc/tool_results.h"
#include "server/util/text_util.h"
#include "server/util/utl_file_errors.h"
#include "server/util/utl_file_read.h"
#include "server/util/utl_safe_write.h"
#include "server/util/utl_paths.h"
#include "tools/io/io_internal.h"
#include "tools/io/io_tools.h"
#include "tools/io/memory.h"

namespace {

using std::u16string;

// Every handler's answer goes through this one builder, so the status text is always paired with
// the message the client reads.
std::int32_t Reply(std::u16string_view status, std::u16string_view text) {
  return UTL_BuildClientResponse(status, text);
}
// The memory handlers reply only with "COMPLETED" or "ERROR"; an expected outcome such as "nothing
// deleted" still uses Done.
std::int32_t Done(std::u16string_view text) { return Reply(u"COMPLETED", text); }
std::int32_t Fail(std::u16string_view text) { return Reply(u"ERROR", text); }

std::u16string Num(std::int64_t n) { return INT_PlainNumberW(n); }

// 'key' and 'value' must be non-empty text, and 'persistence' and 'ttl_seconds' are optional; the
// checks run in that order, so a missing key is reported even when the value is also missing.
std::int32_t StoreImpl(std::int32_t doc) {
  MCP_LogLine(3) << "FM_Memory_Store: Attempting to extract 'key'...";
  u16string key, value, persistence;
  if (!IO_ArgText(doc, "key", key)) {
    MCP_Log(1, "FM_Memory_Store: Key extraction failed: missing, empty or not a text.");
    return Fail(u"Error: Required 'key' parameter is missing or invalid.");
  }
  if (!IO_ArgText(doc, "value", value)) {
    MCP_Log(1, "FM_Memory_Store: Value extraction failed: missing, empty or not a text.");
    return Fail(u"Error: Required 'value' argument is missing or invalid.");
  }
  IO_ArgTextAllowEmpty(doc, "persistence", persistence);
  // The comparison ignores ASCII case, so "permanent" gives 1, while "perm", an empty string or a
  // missing argument gives 0.
  const std::int32_t persist = TextUpperAscii(std::u16string_view(persistence)) == u"PERMANENT" ? 1 : 0;
  MCP_LogLine(3) << "FM_Memory_Store: T_PersistFlag set to " << std::to_string(persist);
  std::int32_t ttl = 0, err = 0;
  // The ttl is read from 'ttl_seconds' as a whole number from 0 to 2147483647 with a default of 0,
  // and err receives the extractor's error code for the log line.
  const std::int32_t ok = JSON_ExtractLong(doc, "params.arguments.ttl_seconds", ttl, 0, 0, 2147483647, 0, 0, 0, 1, 0, err);
  // A missing, malformed or out-of-range ttl is not rejected; it falls back to 0 and the store
  // still goes ahead.
  if (!ok) ttl = 0;
  MCP_LogLine(3) << "FM_Memory_Store: TTL extraction result: Success=" << std::to_string(ok) << ", Error="
                 << std::to_string(err) << ", Value=" << std::to_string(ttl);
  // Only PERMANENT keys go through the file-safety check; a temporary store accepts any key text,
  // including one with '/' or '..'.
  if (persist == kMemPermanent && MCP_MemoryKeyUnsafeForFile(key)) {
    MCP_Log(1, "FM_Memory_Store: MCP_MemoryStore failed: key names a file outside the memory folder.");
    return Fail(u"Error: The key '" + key +
                u"' cannot be stored PERMANENT: it must not contain '..', '\\', '/', a drive letter or "
                u"control characters.");
  }
  if (!MCP_MemoryStore(key, value, persist, ttl, 0)) {
    MCP_Log(1, "FM_Memory_Store: MCP_MemoryStore failed: the store refused the key or could not write.");
    // When the store reports its own reason for refusing, that reason is sent in place of the
    // generic permission hint.
    if (const u16string why = MCP_MemoryStoreRefusal(); !why.empty()) return Fail(u"Error: " + why);
    return Fail(u"Error: Could not store value. If using 'PERMANENT', check file permissions. Key: '" + key + u"'");
  }
  return Done(u"Value stored successfully under key: '" + key + u"'.");
}

std::int32_t Recall(std::int32_t doc) {
  u16string key;
  if (!IO_ArgText(doc, "key", key)) return Fail(u"Error: The required 'key' parameter was not provided or is invalid.");
  // The lookup runs before the recall, so a key that X_AU rejects gives "not found" rather than an
  // empty COMPLETED answer.
  if (!X_AU(key)) return Fail(u"Error: The specified key '" + key + u"' was not found.");
  u16string text = MCP_MemoryRecall(key);
  // A leading U+FEFF byte order mark is dropped, so the client gets the content without an
  // invisible first character.
  if (!text.empty() && text[0] == 0xFEFF) text.erase(0, 1);
  return Done(text);
}

std::int32_t Delete(std::int32_t doc) {
  u16string key;
  if (!IO_ArgText(doc, "key", key)) return Fail(u"Error: Required 'key' parameter is missing or invalid.");
  // The key is passed as a pattern, and n is the number of entries removed; zero matches still
  // returns COMPLETED, with a different message.
  const std::int32_t n = MCP_MemoryDeleteByPattern(key);
  if (n > 0)
    return Done(u"Delete operation successful. " + Num(n) + u" item(s) removed for key pattern: '" + key + u"'.");
  return Done(u"Key pattern '" + key + u"' not found. No delete operation performed.");
}

std::int32_t ListKeys(std::int32_t doc) {
  u16string persistence, pattern;
  IO_ArgTextAllowEmpty(doc, "persistence", persistence);
  IO_ArgTextAllowEmpty(doc, "key", pattern);
  const u16string upper = TextUpperAscii(std::u16string_view(persistence));
  // 'persistence' selects mode 1 for PERMANENT and 0 for TEMPORARY, in any ASCII case; any other
  // value, including an empty one, selects 2.
  const std::int32_t mode = upper == u"PERMANENT" ? 1 : upper == u"TEMPORARY" ? 0 : 2;
  const u16string list = MCP_MemoryListKeys(mode, pattern);
  // Counted before any node is made for them.
  if (const std::size_t n = list.empty() ? 0 : IO_CountPieces(list, u"\r\n"); n > MCP_kMaxResultItems)
    return Fail(u"Error: " + MCP_TooManyItemsText(u"memory store", n, u"matching keys", u"listed"));
  std::vector<u16string> names;
  if (!list.empty()) {
    INT_SplitByString_W(list, u"\r\n", names);
    if (!names.empty()) names.erase(names.begin());  // the unused slot 0
  }
  // The array handle is freed after it is serialized, and no return sits between its creation and
  // W_JSON_FreeHandle, so a successful parse never leaks.
  const std::int32_t arr = W_JSON_ParseString(u"[]");
  if (arr <= 0) return Fail(u"Error: Failed to create result document for key list.");
  for (const u16string& n : names) W_JSON_ArrayAppendString(arr, u"", n);
  const u16string text = W_JSON_ToString(arr, 0, 0);
  W_JSON_FreeHandle(arr);
  return Done(text);
}

std::int32_t FromFile(std::int32_t doc) {
  u16string source, dest;
  if (!IO_ArgText(doc, "source_path", source)) return Fail(u"Error: Required 'source_path' parameter is missing or invalid.");
  if (!IO_ArgText(doc, "destination_memory_key", dest))
    return Fail(u"Error: Required 'destination_memory_key' parameter is missing or invalid.");
  // The path is resolved first, so the read, the failure diagnosis and the success message all use
  // the same resolved path.
  const u16string path = UTL_ResolvePath(source);
  u16string text;
  if (!UTL_ReadTextFile_W(path, text)) return Fail(u"Error: " + UTL_DiagnoseFileAccess(path));
  // The file text is stored as a temporary entry with 300 as the ttl argument, the same argument
  // that StoreImpl fills from 'ttl_seconds'.
  if (!MCP_MemoryStore(dest, text, kMemTemp, 300, 0))
    return Fail(u"Error: Failed to store content in memory after reading the file." + IO_W(IO_MemoryRefusalTail()));
  return Done(u"Successfully stored content from '" + path + u"' in memory key '" + dest + u"'.");
}

std::int32_t ToFile(std::int32_t doc) {
  u16string key, dest;
  if (!IO_ArgText(doc, "source_memory_key", key)) return Fail(u"Error: Required 'source_memory_key' parameter is missing or invalid.");
  if (!IO_ArgText(doc, "destination_path", dest)) return Fail(u"Error: Required 'destination_path' parameter is missing or invalid.");
  const u16string path = UTL_ResolvePath(dest);
  // A missing key and an unwritable path both return 0 here, so the message names both
  // possibilities.
  if (!MCP_MemoryToFile(key, path))
    return Fail(u"Error: Failed to write to file. The source key may not exist or the destination path ('" + path +
                u"') may be invalid or inaccessible.");
  return Done(u"Successfully wrote content from memory key '" + key + u"' to file '" + path + u"'.");
}

std::int32_t ToClipboard(std::int32_t doc) {
  u16string key;
  if (!IO_ArgText(doc, "key", key)) return Fail(u"Error: Required 'key' parameter is missing or invalid.");
  // MCP_MemoryToClipboard also returns 0 for a key whose value is empty, so an empty stored value
  // is reported as "not found".
  if (!MCP_MemoryToClipboard(key)) return Fail(u"Error: The specified key '" + key + u"' was not found in memory.");
  return Done(u"Content from key '" + key + u"' copied to clipboard successfully.");
}

std::int32_t FromClipboard(std::int32_t doc) {
  u16string key;
  if (!IO_ArgText(doc, "key", key)) return Fail(u"Error: Required 'key' parameter is missing or invalid.");
  // This fails either because the clipboard had no text or because the store refused; the store's
  // reason is shown when there is one.
  if (!MCP_MemoryFromClipboard(key)) {
    if (const u16string why = MCP_MemoryStoreRefusal(); !why.empty()) return Fail(u"Error: " + why);
    return Fail(u"Error: The clipboard is empty or does not contain text content.");
  }
  return Done(u"Clipboard content stored successfully in memory key: '" + key + u"'.");
}

// ---- Lines and JSON escaping ----

void ReplaceAll(u16string& text, std::u16string_view from, std::u16string_view to) {
  if (from.empty()) return;
  u16string out;
  std::size_t pos = 0;
  for (std::size_t hit; (hit = text.find(from, pos)) != text.npos; pos = hit + from.size())
    out.append(text, pos, hit - pos).append(to);
  // pos stays 0 only when nothing matched, since a match at index 0 still moves pos past it; the
  // text is then left as it was, without a copy.
  if (pos == 0) return;
  out.append(text, pos);
  text.swap(out);
}

std::int32_t GetLines(std::int32_t doc) {
  u16string key, raw_from, raw_to;
  if (!IO_ArgText(doc, "key", key)) return Fail(u"Error: The 'key' parameter is required.");
  // from_line defaults to 1 and is raised to 1 when below it; to_line uses -1 to mean "through the
  // last line", which is also what any value below 1 becomes.
  std::int64_t from = 1, to = -1;
  if (IO_ArgText(doc, "from_line", raw_from)) {
    from = IO_RoundedNumber(raw_from);
    if (from < 1) from = 1;
  }
  if (IO_ArgText(doc, "to_line", raw_to)) {
    to = IO_RoundedNumber(raw_to);
    if (to < 1) to = -1;
  }
  MCP_LogLine(3) << "FM_Memory_GetLines: Received key='" << IO_U8(key) << "', from_line_raw='" << IO_U8(raw_from)
                 << "', to_line_raw='" << IO_U8(raw_to) << "', parsed FromLine=" << from << ", ToLine=" << to;
  u16string text = MCP_MemoryRecall(key);
  // An empty value is an error only if X_AU also rejects the key, so an existing empty value reads
  // as a single empty line.
  if (text.empty() && !X_AU(key)) return Fail(u"Error: Key '" + key + u"' not found in memory store.");
  // The order matters: the two-character escape sequences are turned into newlines before real
  // line breaks, and each pair comes before its single form; a value holding the six characters
  // a\r\nb therefore becomes "a", newline, "b", not two newlines.
  ReplaceAll(text, u"\\r\\n", u"\n");
  ReplaceAll(text, u"\\n", u"\n");
  ReplaceAll(text, u"\\r", u"\n");
  ReplaceAll(text, u"\r\n", u"\n");
  ReplaceAll(text, u"\r", u"\n");
  // The lines are walked in place and only those asked for are copied: a
  // value of millions of short lines makes no table of them.
  std::int64_t count = 0;
  u16string result;
  for (std::u16string_view rest = text;;) {
    const std::size_t lf = rest.find(u'\n');
    // The piece after the last newline counts as a line, even when it is empty, so "a\nb\n" has 3
    // lines.
    ++count;
    if (count >= from && (to == -1 || count <= to)) {
      // count equals from on the first selected line, so CRLF is placed only between selected
      // lines, never before the first one.
      if (count > from) result += u"\r\n";
      result += rest.substr(0, lf);
    }
    if (lf == std::u16string_view::npos) break;
    rest.remove_prefix(lf + 1);
  }
  MCP_LogLine(3) << "FM_Memory_GetLines: Key='" << IO_U8(key) << "', FullLineCount=" << count << ", FromLine=" << from
                 << ", ToLine=" << to;
  // Only a start past the end is an error; for example, a 3-line value with from 5 fails, while to
  // 1 with from 2 returns an empty COMPLETED text.
  if (count < from)
    return Fail(u"Error: from_line (" + Num(from) + u") is beyond the total number of lines (" + Num(count) + u").");
  MCP_LogLine(3) << "FM_Memory_GetLines: Final result text length: " << static_cast<std::int64_t>(result.size());
  return Done(result);
}

std::int32_t EscapeOrUnescape(std::int32_t doc, bool escape) {
  const std::string p = escape ? "FM_Memory_JSON_Escape: " : "FM_Memory_JSON_Unescape: ";
  MCP_LogLine(3) << p << "Starting execution.";
  // Each exit logs its message at level 3 on success or level 1 on failure, builds the reply and
  // logs the handle, so every return in this function goes through answer.
  auto answer = [&](bool ok, const u16string& text) {
    MCP_Log(ok ? 3 : 1, p + IO_U8(text));
    const std::int32_t result = ok ? Done(text) : Fail(text);
    MCP_LogLine(3) << p << "Final return handle: " << INT_HexHandle(static_cast<std::uint32_t>(result));
    return result;
  };
  const std::int32_t key_type = IO_ArgType(doc, "key"), source_type = IO_ArgType(doc, "source_key");
  auto composite = [](std::int32_t t) { return t == kJsonArray || t == kJsonObject; };
  // This early rejection applies only when escaping; unescaping goes on to the checks for each
  // parameter below.
  if (escape && composite(key_type) && composite(source_type))
    return answer(false, u"Error: Both 'key' and 'source_key' parameters exist but are invalid. Only one should be "
                         u"provided and must be a string.");
  u16string source;
  std::int32_t err = 0;
  // A type of 0 is taken as "absent", and 'key' is read first, so when both names are present and
  // 'key' is valid the reply is the conflict error below.
  if (key_type != 0) {
    if (!IO_ArgText(doc, "key", source, &err))
      return answer(false, u"Error: The 'key' parameter is invalid (wrong type or missing value). Error code: " +
                               Num(err));
  } else if (source_type == 0) {
    return answer(false, u"Error: The required source key parameter was not provided. Expected 'key' or 'source_key'.");
  } else if (!IO_ArgText(doc, "source_key", source, &err)) {
    return answer(false, u"Error: The 'source_key' parameter is invalid (wrong type or missing value). Error code: " +
                             Num(err));
  }
  if (key_type != 0 && source_type != 0)
    return answer(false, u"Error: Conflicting parameters. Only one of 'key' or 'source_key' should be provided.");
  // Without a 'destination_key', the result overwrites the source key itself.
  u16string dest = source;
  const std::int32_t dest_type = IO_ArgType(doc, "destination_key");
  if (dest_type != 0) {
    if (composite(dest_type)) return answer(false, u"Error: The 'destination_key' parameter is invalid.");
    IO_ArgTextAllowEmpty(doc, "destination_key", dest);
  }
  if (!X_AU(source)) return answer(false, u"Error: The specified source key '" + source + u"' was not found.");
  const u16string text = MCP_MemoryRecall(source);
  const u16string result = escape ? INT_JsonEscapeW(text, 0) : INT_JsonUnescapeW(text);
  MCP_LogLine(3) << p << "Original value length: " << static_cast<std::int64_t>(text.size())
                 << (escape ? ", Escaped value length: " : ", Unescaped value length: ")
                 << static_cast<std::int64_t>(result.size());
  const std::u16string_view what = escape ? u"escaped" : u"unescaped";
  // The result is always stored as temporary with a ttl of 0, whatever the source key's
  // persistence was.
  if (!MCP_MemoryStore(dest, result, kMemTemp, 0, 0))
    return answer(false, u"Error: Failed to store the " + u16string(what) + u" value in key '" + dest + u"'." +
                             IO_W(IO_MemoryRefusalTail()));
  return answer(true, u"Value from key '" + source + u"' was JSON-" + u16string(what) +
                          u" and stored successfully in key: '" + dest + u"'.");
}

}  // namespace

std::int32_t MCP_MemoryToClipboard(std::u16string_view key) {
  const u16string text = MCP_MemoryRecall(key);
  // A missing key and an empty value are treated the same and leave the clipboard unchanged.
  if (text.empty()) return 0;
  HTP_SetClipboard(text);
  return 1;
}

std::int32_t MCP_MemoryFromClipboard(std::u16string_view key) {
  const u16string text = INT_GetClipboardText();
  // An empty clipboard returns 0 without calling the store, so callers that check
  // MCP_MemoryStoreRefusal can tell this case from a refusal.
  if (text.empty()) return 0;
  return MCP_MemoryStore(key, text, kMemTemp, 0, 0);
}

std::int32_t MCP_MemoryToFile(std::u16string_view key, std::u16string_view path) {
  const u16string text = MCP_MemoryRecall(key);
  if (text.empty()) return 0;
  return UTL_SafeSaveFile_W(path, text);
}

std::int32_t FM_Memory_Store(std::int32_t doc) {
  // A zero handle is rejected before any argument is read, and an exception from StoreImpl becomes
  // an ERROR reply, so the exit log line is always reached.
  if (doc == 0) {
    MCP_Log(1, "FM_Memory_Store: CRITICAL - hParams is 0!");
    return Fail(u"Internal error: invalid document handle.");
  }
  std::int32_t result = 0;
  try {
    result = StoreImpl(doc);
  } catch (const std::exception& e) {
    MCP_Log(1, std::string("FM_Memory_Store: RUNTIME ERROR ") + e.what());
    result = Fail(u"Internal crash during storage. Check logs.");
  }
  MCP_LogLine(3) << "FM_Memory_Store: EXITING with result handle " << INT_HexHandle(static_cast<std::uint32_t>(result));
  return result;
}

// The function part is matched exactly against each row in order, and an unmatched name gets an
// UNKNOWN_FUNCTION error; "store" goes through FM_Memory_Store so that it keeps the handle check
// and the exception guard.
std::int32_t FM_Memory_Dispatcher(std::int32_t doc) {
  const u16string part = IO_FunctionPart(doc);
  MCP_Log(2, "FM_Memory_Dispatcher: Attempting to dispatch functionName: '" + IO_U8(part) + "'");
  struct Row {
    std::u16string_view name;
    std::int32_t (*handler)(std::int32_t);
  };
  // The escape and unescape rows use lambdas without captures, which convert to the plain function
  // pointer that Row holds.
  static constexpr Row kRows[] = {
      {u"store", FM_Memory_Store},         {u"recall", Recall},
      {u"delete", Delete},                 {u"listkeys", ListKeys},
      {u"fromfile", FromFile},             {u"tofile", ToFile},
      {u"fromclipboard", FromClipboard},   {u"toclipboard", ToClipboard},
      {u"getlines", GetLines},             {u"json_escape", [](std::int32_t d) { return EscapeOrUnescape(d, true); }},
      {u"json_unescape", [](std::int32_t d) { return EscapeOrUnescape(d, false); }},
  };
  for (const Row& r : kRows)
    if (r.name == part) return r.handler(doc);
  return INT_BuildErrorJson(u"UNKNOWN_FUNCTION", u"MemoryTools function not found: " + part);
}

bool IO_TraceHidesBody(std::string_view body) {
  // A loose look at the text, so that a body that does not parse is judged
  // too; naming such a tool anywhere is enough.
  static constexpr std::string_view kNames[] = {"memorytools::", "datatools::"};
  // Lowercasing makes the match ignore case, so a body that mentions "MemoryTools::Store" anywhere
  // is hidden.
  const std::string lower = TextLowerAscii(body);
  for (std::string_view n : kNames)
    if (lower.find(n) != std::string::npos) return true;
  return false;
}
