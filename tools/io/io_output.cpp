// Output routing and verified writes: where a tool's result goes, and the
// write that checks itself and puts the previous content back on failure.
#include "foundation/text_ascii.h"
#include "json/encoding.h"
#include "json/json.h"
#include "platform/textcase.h"
#include "server/util/utl_file_errors.h"
#include "server/util/utl_file_format.h"
#include "server/util/utl_file_read.h"
#include "server/util/utl_safe_write.h"
#include "server/util/utl_paths.h"
#include "tools/io/io_internal.h"
#include "tools/io/io_model.h"
#include "tools/io/memory.h"

namespace {

using std::u16string;

// Decides where a tool's result goes and writes it there, then checks what was written.
// MCP_IO_SelectOutput turns the request's output parameters into a kind and a target name, and
// falls back to the source when none are given. MCP_IO_SelectPersistence and
// MCP_IO_GetFileOutputOptions supply the memory tier and the file encoding options in the pack.
// IO_WriteResult then writes text, memory or file: a memory value is read back and compared, and a
// file is encoded from the pack options, saved, read back, compared and, when it is the source
// file, checked for the same detected format, with its previous bytes written back on any failed
// step. g_read_back_hook, set through INT_IO_SetReadBackHook, receives the read-back file bytes
// before that comparison.
void (*g_read_back_hook)(std::string&) = nullptr;

std::u16string W(std::string_view s) { return INT_Utf8ToWstr(s); }
std::string A(std::u16string_view s) { return INT_WstrToUtf8(s); }

// Every parameter is looked up under params.arguments, so an alias such as "output.kind" becomes
// the path params.arguments.output.kind.
std::string Arg(std::string_view name) { return "params.arguments." + std::string(name); }

// Records the error pair and returns 0, the failure value of the functions here, so a caller can
// write return Fail(...).
std::int32_t Fail(u16string& code, u16string& message, std::u16string_view c, std::u16string_view m) {
  MCP_IO_SetError(code, message, c, m);
  return 0;
}

// The first alias that reads as a non-empty text.
bool FirstText(std::int32_t request, std::initializer_list<std::string_view> aliases, std::string& out) {
  // Aliases are tried in order and an absent one is skipped, but the first present one ends the
  // search. With output_kind present but empty or not readable as a string, output.kind is never
  // looked at and the result is false.
  for (std::string_view a : aliases) {
    if (!MCP_IO_HasParam(request, Arg(a))) continue;
    std::int32_t err = 0;
    std::string v;
    JSON_ExtractString(request, Arg(a), v, 0, 0, 0, 0, 0, 1, "", err);
    if (err == 0 && !v.empty()) {
      out = v;
      return true;
    }
    return false;  // the first present alias decides
  }
  return false;
}

// JSON boolean reading: 1 true, 0 false, -1 unreadable.
std::int32_t ReadBool(std::int32_t request, std::string_view alias) {
  // An extraction error gives -1 so callers can tell it from false: MCP_IO_SelectOutput treats it
  // as overwrite on, MCP_IO_SelectPersistence skips that alias.
  std::int32_t value = 0, err = 0;
  JSON_ExtractBoolean(request, Arg(alias), value, 0, 0, 1, 0, 0, err);
  if (err != 0) return -1;
  return value ? 1 : 0;
}

std::string Get(std::string_view pack, std::string_view key) {
  std::string v;
  MCP_IO_PackGet(pack, key, v);
  return v;
}

// True only when the trimmed text starts with a number strtod can read and that number is not
// zero: "1" and " 2.5" give true, while "0", "" and "yes" give false.
bool NumberNonZero(std::string_view text) {
  const std::string s(TextTrimBlanks(text));
  char* end = nullptr;
  const double v = std::strtod(s.c_str(), &end);
  return end != s.c_str() && v != 0;
}

// Builds the replaced text in a second string, scanning on from the end of each hit so a
// replacement is never searched again. With no hit at all pos stays 0, and the text is left as it
// was without a copy.
void ReplaceAll(std::string& text, std::string_view from, std::string_view to) {
  std::string out;
  std::size_t pos = 0;
  for (std::size_t hit; (hit = text.find(from, pos)) != text.npos; pos = hit + from.size())
    out.append(text, pos, hit - pos).append(to);
  if (pos == 0) return;
  out.append(text, pos);
  text.swap(out);
}

// Paths count as the same when their upper-case forms match exactly; nothing else is normalized,
// so two spellings of one file that differ in more than case count as different.
bool SamePath(std::u16string_view a, std::u16string_view b) { return PLT_UpperCaseW(a) == PLT_UpperCaseW(b); }

}  // namespace

// Installs the function IO_WriteResult calls on the bytes it reads back from a written file before
// comparing them; nullptr removes it.
void INT_IO_SetReadBackHook(void (*hook)(std::string& bytes)) { g_read_back_hook = hook; }

std::int32_t MCP_IO_SelectOutput(std::int32_t request, std::int32_t source_kind, std::u16string_view source_name,
                                 std::int32_t& kind, u16string& name, std::int32_t& overwrite, u16string& code,
                                 u16string& message) {
  kind = 0;
  name.clear();
  code.clear();
  message.clear();
  // overwrite keeps the caller's value unless one of these aliases is present; only the first
  // present alias is read, and an unreadable boolean there counts as overwrite on.
  for (std::string_view a : {"overwrite", "output_overwrite", "output.overwrite"}) {
    if (!MCP_IO_HasParam(request, Arg(a))) continue;
    const std::int32_t b = ReadBool(request, a);
    overwrite = b < 0 ? 1 : b;
    break;
  }
  std::string okind, oname, mem, file;
  const bool has_kind = FirstText(request, {"output_kind", "output.kind"}, okind);
  const bool has_name = FirstText(request, {"output_name", "output.name"}, oname);
  const bool has_mem =
      FirstText(request, {"output_memory_key", "target_memory_key", "output.memory_key", "output.key"}, mem);
  const bool has_file =
      FirstText(request, {"output_file_path", "target_file_path", "output.file_path", "output.path"}, file);
  // With no output choice the result goes back where it came from: a file or memory source names
  // its own target, and a direct text source gives a text result.
  auto follow_source = [&] {
    if (source_kind == kIoKindFile || source_kind == kIoKindMemory) {
      kind = source_kind;
      name.assign(source_name);
    } else {
      kind = kIoKindText;
    }
    return 1;
  };
  if (!has_kind && !has_name && !has_mem && !has_file) return follow_source();
  if (has_mem && has_file)
    return Fail(code, message, u"INVALID_PARAMETER",
                u"Specify only one output target: output_memory_key OR output_file_path.");
  // An explicit target wins over output_name, so tname here is the memory key or file path; a
  // target of 0 means none was given.
  const std::int32_t target = has_mem ? kIoKindMemory : has_file ? kIoKindFile : 0;
  u16string tname = has_mem ? W(mem) : has_file ? W(file) : u16string();
  // kSame shares the value 0 with "no target", so without a target the choice starts as "same" and
  // only output_kind can change it.
  constexpr std::int32_t kSame = 0;
  // An output_name alone, with no kind or target, leaves choice at kSame, so the source is
  // followed and the name is not used.
  std::int32_t choice = target ? target : kSame;
  // The kind must agree with an explicit target: "same" and "text" clash with any target, "memory"
  // clashes only with a file path and "file" only with a memory key. For example,
  // output_kind="memory" with output_memory_key="draft" is accepted.
  if (has_kind) {
    const std::string k = TextLowerAscii(TextTrimBlanks(std::string_view(okind)));
    if (k == "same") {
      if (target) return Fail(code, message, u"INVALID_PARAMETER",
                              u"output_kind='same' conflicts with explicit output target (memory/file).");
      choice = kSame;
    } else if (k == "text") {
      if (target) return Fail(code, message, u"INVALID_PARAMETER",
                              u"output_kind='text' conflicts with explicit output target (memory/file).");
      choice = kIoKindText;
    } else if (k == "memory") {
      if (target == kIoKindFile)
        return Fail(code, message, u"INVALID_PARAMETER", u"output_kind='memory' conflicts with explicit output_file_path.");
      choice = kIoKindMemory;
    } else if (k == "file") {
      if (target == kIoKindMemory)
        return Fail(code, message, u"INVALID_PARAMETER", u"output_kind='file' conflicts with explicit output_memory_key.");
      choice = kIoKindFile;
    } else {
      return Fail(code, message, u"INVALID_PARAMETER", u"Invalid output_kind. Use: same|text|memory|file.");
    }
  }
  if (choice == kSame) return follow_source();
  if (choice == kIoKindText) {
    kind = kIoKindText;
    return 1;
  }
  // The name for a memory or file kind comes from the explicit target, then output_name, then the
  // source's own name when the source is of that kind. output_kind="file" with source file a.txt
  // and nothing else writes back to a.txt; with a memory source it fails below.
  if (tname.empty() && has_name) tname = W(oname);
  if (tname.empty() && source_kind == choice && !source_name.empty()) tname.assign(source_name);
  if (tname.empty())
    return Fail(code, message, u"MISSING_PARAMETER",
                u"Output target name required for output_kind memory/file (output_name or output_*).");
  kind = choice;
  name = tname;
  return 1;
}

std::int32_t MCP_IO_SelectPersistence(std::int32_t request, std::int32_t& persist, bool* given) {
  // Always returns 1; persist stays 0 and *given false when no parameter decides. persist_mode is
  // read first and wins when it holds a known word; an unknown, empty or unreadable word falls
  // through to the boolean aliases.
  persist = 0;
  if (given) *given = false;
  if (MCP_IO_HasParam(request, Arg("persist_mode"))) {
    std::string v;
    std::int32_t err = 0;
    JSON_ExtractString(request, Arg("persist_mode"), v, 0, 0, 0, 0, 0, 1, "", err);
    const std::string m = TextLowerAscii(TextTrimBlanks(std::string_view(v)));
    if (err == 0 && !m.empty()) {
      if (m == "persistent" || m == "persist" || m == "perm" || m == "temp" || m == "temporary") {
        // The known words starting with 'p' (persistent, persist, perm) give 1; temp and temporary
        // give 0.
        persist = m[0] == 'p' ? 1 : 0;
        if (given) *given = true;
        return 1;
      }
    }
  }
  for (std::string_view a : {"persist", "persistent", "store_persistent", "output_persistent", "memory_persistent",
                             "memory.persist", "output.persist"}) {
    if (!MCP_IO_HasParam(request, Arg(a))) continue;
    const std::int32_t b = ReadBool(request, a);
    // Unlike the overwrite aliases, an unreadable boolean is skipped here and the next alias is
    // tried.
    if (b < 0) continue;
    persist = b;
    if (given) *given = true;
    return 1;
  }
  return 1;
}

std::int32_t MCP_IO_GetFileOutputOptions(std::string_view default_enc, std::string_view default_eol,
                                         std::int32_t default_bom, std::string& pack) {
  // Only keys the pack lacks are filled, so the values a file source recorded are kept. A default
  // outside the supported names falls back to utf8 or CRLF, while a mode already in the pack is
  // kept as it is.
  std::string mode = Get(pack, "file_enc_mode");
  if (mode.empty()) {
    mode = TextLowerAscii(TextTrimBlanks(default_enc));
    if (mode != "utf8" && mode != "utf8bom" && mode != "utf16le" && mode != "ansi") mode = "utf8";
    MCP_IO_PackSet(pack, "file_enc_mode", mode);
  }
  if (Get(pack, "file_line_ending").empty()) {
    std::string eol = TextUpperAscii(TextTrimBlanks(default_eol));
    if (eol != "CRLF" && eol != "LF" && eol != "CR") eol = "CRLF";
    MCP_IO_PackSet(pack, "file_line_ending", eol);
  }
  // The UTF-16LE mark key is filled only for that mode, from default_bom.
  if (TextLowerAscii(TextTrimBlanks(std::string_view(mode))) == "utf16le" && Get(pack, "file_bom_utf16le").empty())
    MCP_IO_PackSet(pack, "file_bom_utf16le", default_bom ? "1" : "0");
  return 1;
}

std::int32_t MCP_IO_EncodeFileText(std::u16string_view text, std::string_view pack, std::string& bytes,
                                   u16string& code, u16string& message) {
  bytes.clear();
  code.clear();
  message.clear();
  // The line-ending key is matched by substring: text containing CRLF gives CRLF, LF without CR
  // gives LF, and CR without LF gives CR. Anything else, including an empty key or "LF CR", keeps
  // the CRLF default.
  const std::string le = TextUpperAscii(TextTrimBlanks(std::string_view(Get(pack, "file_line_ending"))));
  std::string eol = "\r\n";
  if (le.find("CRLF") != le.npos)
    eol = "\r\n";
  else if (le.find("LF") != le.npos && le.find("CR") == le.npos)
    eol = "\n";
  else if (le.find("CR") != le.npos && le.find("LF") == le.npos)
    eol = "\r";
  std::string mode = TextLowerAscii(TextTrimBlanks(std::string_view(Get(pack, "file_enc_mode"))));
  if (mode.empty()) mode = "utf8";
  std::string utf8 = A(text);
  // All line ends are first folded to LF, CRLF before lone CR so a CRLF does not become two LFs,
  // and then turned into the chosen end. For example, "a\r\nb\rc\n" becomes "a\nb\nc\n", and with
  // CRLF it becomes "a\r\nb\r\nc\r\n".
  if (!utf8.empty()) {
    ReplaceAll(utf8, "\r\n", "\n");
    ReplaceAll(utf8, "\r", "\n");
    if (eol != "\n") ReplaceAll(utf8, "\n", eol);
  }
  if (mode == "utf8") {
    bytes = std::move(utf8);
  } else if (mode == "utf8bom") {
    bytes = "\xEF\xBB\xBF" + utf8;
  } else if (mode == "utf16le") {
    const std::string bom = Get(pack, "file_bom_utf16le");
    // The UTF-16LE mark is written unless the key holds something that does not read as a nonzero
    // number: empty or "1" writes it, "0" leaves it out.
    const bool mark = bom.empty() || NumberNonZero(bom);
    bytes = (mark ? std::string("\xFF\xFE") : std::string()) + INT_WstrToByteString(W(utf8));
  } else if (mode == "ansi") {
    const u16string wide = W(utf8);
    bytes = INT_WstrToAnsi(wide);
    // The ANSI code page cannot hold every character: a lossy write would
    // silently change the text, so it is refused.
    if (INT_AnsiToWstr(bytes) != wide) {
      bytes.clear();
      return Fail(code, message, u"ENCODE_FAILED",
                  u"The text holds characters that the file's ANSI code page cannot represent; nothing was written.");
    }
  } else {
    // Any other mode, utf16be among them, cannot be written.
    return Fail(code, message, u"ENCODE_FAILED", u"Unsupported file_enc_mode: " + W(mode));
  }
  return 1;
}

// Whether the bytes survive being read as text and encoded again by the
// file's own options in the pack.
static bool KeepsItsBytes(std::string_view bytes, std::string_view pack) {
  // Decodes with the pack's own mode, without folding line ends, and encodes again with the pack's
  // options. Because encoding folds every line end to the recorded style, a CRLF file with one
  // lone CR fails the comparison, and so does an ANSI file with a byte that does not come back the
  // same.
  std::string utf8, again;
  u16string code, message;
  return IO_DecodeFileText(bytes, TextLowerAscii(TextTrimBlanks(Get(pack, "file_enc_mode"))), utf8, code, message) &&
         MCP_IO_EncodeFileText(W(utf8), pack, again, code, message) && again == bytes;
}

std::int32_t MCP_IO_WriteResult(std::int32_t kind, std::u16string_view target, std::int32_t overwrite,
                                std::u16string_view result_text, std::string_view in_pack,
                                std::string_view source_bytes, std::int32_t persist, std::int32_t changed_flag,
                                std::string& out, u16string& output_text, u16string& code, u16string& message) {
  // Same as IO_WriteResult, with output_text always given.
  return IO_WriteResult(kind, target, overwrite, result_text, in_pack, source_bytes, persist, changed_flag, out,
                        &output_text, code, message);
}

std::int32_t IO_WriteResult(std::int32_t kind, std::u16string_view target, std::int32_t overwrite,
                            std::u16string_view result_text, std::string_view in_pack, std::string_view source_bytes,
                            std::int32_t persist, std::int32_t changed_flag, std::string& out, u16string* output_text,
                            u16string& code, u16string& message) {
  out.clear();
  if (output_text) output_text->clear();
  code.clear();
  message.clear();
  std::int32_t written = 0, verified = 0, restored = 0;
  // Records the flags as they stand at the moment of failure, so a caller can tell whether
  // anything was written and whether the old content was put back. An empty code and message leave
  // code and message as they are.
  auto failed = [&](std::u16string_view c, std::u16string_view m) {
    if (!c.empty() || !m.empty()) MCP_IO_SetError(code, message, c, m);
    MCP_IO_PackSet(out, "written", std::to_string(written));
    MCP_IO_PackSet(out, "verified", std::to_string(verified));
    MCP_IO_PackSet(out, "restored", std::to_string(restored));
    return 0;
  };
  auto result = [&](std::string_view changed, std::int32_t w, std::int32_t v) {
    MCP_IO_PackSet(out, "changed", changed);
    MCP_IO_PackSet(out, "written", std::to_string(w));
    MCP_IO_PackSet(out, "verified", std::to_string(v));
    MCP_IO_PackSet(out, "restored", std::to_string(restored));
  };
  static constexpr const char* kNames[] = {"", "text", "memory", "file"};
  if (kind < kIoKindText || kind > kIoKindFile) return failed(u"INTERNAL_ERROR", u"MCP_IO_WriteResult: Unsupported OutKind.");
  MCP_IO_PackSet(out, "out_kind", kNames[kind]);
  MCP_IO_PackSet(out, "out_name", A(target));
  MCP_IO_PackSet(out, "overwrite", overwrite ? "1" : "0");
  if (kind == kIoKindText) {
    if (output_text) output_text->assign(result_text);
    // A text result is not written anywhere, so written is 0 and verified 1; changed reports the
    // caller's flag, with any value but 0 or 1 shown as unknown.
    result(changed_flag == 0 ? "0" : changed_flag == 1 ? "1" : "unknown", 0, 1);
    return 1;
  }
  if (kind == kIoKindMemory) {
    const u16string key(TextTrimBlanks(target));
    if (key.empty()) return failed(u"INVALID_PARAMETER", u"Output memory key is empty.");
    const std::string n = A(result_text);
    std::int32_t found = 0, from_temp = 0;
    std::string tier;
    // The old value serves three steps: the overwrite rule, skipping a store of an identical
    // value, and keeping the existing tier when persist is negative.
    const std::string old = MCP_MemoryRecallEx(key, found, from_temp, tier);
    if (found && !overwrite)
      return failed(u"TARGET_EXISTS", u"Memory key already exists and overwrite is false: '" + key + u"'.");
    if (found && old == n) {
      result("0", 0, 1);
      return 1;
    }
    // A negative persist keeps the tier of an existing key: a key found as PERMANENT stays
    // permanent, and anything else, including a new key, is stored as temporary.
    if (persist < 0) persist = found && tier == "PERMANENT" ? 1 : 0;
    if (!MCP_MemoryStore(key, W(n), persist ? kMemPermanent : kMemTemp, 0, 0))
      return failed(u"MEMORY_STORE_FAILED",
                    u"Failed to store updated value into key: '" + key + u"'." + W(IO_MemoryRefusalTail()));
    written = 1;
    // The value is read back and compared byte for byte; memory has no rollback, so a failed check
    // leaves the stored value and reports written=1, verified=0.
    const std::string back = MCP_MemoryRecallEx(key, found, from_temp, tier);
    if (!found || back != n)
      return failed(u"MEMORY_VERIFY_FAILED", u"Stored value could not be verified in key: '" + key + u"'.");
    verified = 1;
    result("1", 1, 1);
    MCP_IO_PackSet(out, "mem_persist_flag", persist ? "1" : "0");
    return 1;
  }
  const u16string given(TextTrimBlanks(target));
  if (given.empty()) return failed(u"INVALID_PARAMETER", u"Output file path is empty.");
  const u16string path = UTL_ResolvePath(given);
  if (path.empty()) return failed(u"BAD_PATH", u"Output file path could not be resolved.");
  const bool existed = UTL_IsExistingFile(path);
  if (existed && !overwrite)
    return failed(u"TARGET_EXISTS", u"Output file already exists and overwrite is false: " + path);
  // same_file means the output is the file the source was read from, judged by the path_abs the
  // source recorded in in_pack. It decides where the rollback bytes come from and whether the
  // write-back and format checks run.
  const bool same_file = SamePath(W(Get(in_pack, "path_abs")), path);
  std::string previous;
  if (existed) {
    // The source's bytes stand for the current file content when they are at hand; when the source
    // kept no bytes, the file is read again.
    if (!source_bytes.empty() && same_file) {
      previous.assign(source_bytes);
    } else if (!UTL_ReadFileBytes(path, previous)) {
      const auto [c, m] =
          IO_FileReadFailure(path, u"FILE_READ_ERROR", u"Could not read existing output file for rollback: " + path);
      return failed(c, m);
    }
  }
  // A write-back may change only what the tool changed: the file's own bytes
  // must come back unchanged from the text that was read of them, or the
  // write would also change what no tool touched (a lone CR, mixed line
  // ends, bytes that are no text in the file's encoding).
  if (existed && same_file && !KeepsItsBytes(previous, in_pack))
    return failed(u"WRITE_BACK_REFUSED",
                  u"The file '" + path +
                      u"' cannot be written back unchanged: reading it as text and writing it again would change "
                      u"bytes the tool did not replace (mixed or lone line ends, or bytes that are no text in its "
                      u"encoding). Nothing was written; write the result to another file instead.");
  std::string bytes;
  {
    u16string c, m;
    if (!MCP_IO_EncodeFileText(result_text, in_pack, bytes, c, m))
      return failed(c.empty() ? u"ENCODE_FAILED" : c, m.empty() ? u"Failed to encode output for file write." : m);
  }
  MCP_IO_PackSet(out, "path_abs", A(path));
  MCP_IO_PackSet(out, "bytes_expected", std::to_string(bytes.size()));
  // Identical bytes mean nothing would change, so nothing is written and the result is changed=0,
  // verified=1.
  if (existed && previous == bytes) {
    result("0", 0, 1);
    return 1;
  }
  // An empty previous file is put back as empty, not left with the new bytes.
  auto restore = [&] {
    // A file that did not exist before has nothing to restore and is left as written.
    if (!existed) return;
    UTL_WriteFileBytes(path, previous);
    restored = 1;
  };
  // Each failure from here on calls restore before failed, so the restored flag is already set
  // when failed records it.
  if (!UTL_SafeSaveFile_S(path, bytes)) {
    restore();
    return failed(u"FILE_WRITE_FAILED", u"Failed to write output file: " + path);
  }
  written = 1;
  std::string back;
  if (!UTL_ReadFileBytes(path, back)) {
    restore();
    return failed(u"FILE_VERIFY_FAILED", u"Could not read back output file for verification: " + path);
  }
  // The hook sees the read-back bytes before the comparison, so any change it makes counts as a
  // mismatch.
  if (g_read_back_hook) g_read_back_hook(back);
  if (back != bytes) {
    restore();
    return failed(u"FILE_VERIFY_FAILED",
                  u"Written file bytes do not match expected content; rollback performed if possible.");
  }
  verified = 1;
  // Runs only for a write-back to the source file whose format was detected when it was read. The
  // encoding id and mark flag must match what was recorded, and so must the line ending where the
  // new text has one. verified is already 1 here, so a mismatch reports verified=1 together with
  // restored=1.
  if (NumberNonZero(Get(in_pack, "file_analyze_ok")) && same_file) {
    std::int32_t enc = 0, mark = 0, done = 0;
    u16string eol;
    UTL_DetectFileFormat(path, enc, eol, mark, done);
    // The line-ending style can only be seen where the new text has a line
    // end: a file cut down to one line keeps its style, it only shows none.
    const bool has_eol = result_text.find_first_of(u"\r\n") != std::u16string_view::npos;
    if (done && (std::to_string(enc) != Get(in_pack, "file_enc_id") ||
                 std::to_string(mark) != Get(in_pack, "file_bom_flag") ||
                 (has_eol && A(eol) != Get(in_pack, "file_line_ending")))) {
      restore();
      return failed(u"FILE_METADATA_CHANGED",
                    u"File encoding/BOM/line-ending changed; rollback performed if possible.");
    }
  }
  result("1", 1, 1);
  return 1;
}
