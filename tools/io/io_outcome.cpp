// OutcomePack, the io.outcome object and the routing step that ties the
// input/output model together.
#include <vector>

#include "foundation/text_ascii.h"
#include "json/encoding.h"
#include "json/json.h"
#include "foundation/text_helpers.h"
#include "tools/io/io_internal.h"
#include "tools/io/io_model.h"

namespace {

void ReplaceAll(std::string& text, std::string_view from, std::string_view to) {
  text = X_ReplaceText(text, from, to, 1, 0, 0);
}

// A missing key and a key stored with an empty value both give "", so the callers below treat the
// two alike.
std::string Get(std::string_view pack, std::string_view key) {
  std::string v;
  MCP_IO_PackGet(pack, key, v);
  return v;
}

std::u16string W(std::string_view s) { return INT_Utf8ToWstr(s); }

// A number or flag read as a number: true when it is not 0.
bool NonZero(std::string_view text) {
  // Parses the trimmed text as a double. Text with no leading number counts as false, as does any
  // zero such as "0.0". For example, "1" and "2x" are true, while "yes" and "0" are false.
  const std::string_view t = TextTrimBlanks(text);
  char* end = nullptr;
  const std::string s(t);
  const double v = std::strtod(s.c_str(), &end);
  return end != s.c_str() && v != 0;
}

}  // namespace

std::string MCP_IO_EmptyText() { return {}; }

// "%" is escaped first so that the "%" of the later "%7C" and "%3D" is not escaped again; for
// example, "a|b%" becomes "a%7Cb%25".
std::string MCP_IO_PackEscape(std::string_view value) {
  std::string v(value);
  ReplaceAll(v, "%", "%25");
  ReplaceAll(v, "|", "%7C");
  ReplaceAll(v, "=", "%3D");
  return v;
}

// "%25" is decoded last, so an escaped literal comes back intact. For example, the text "%7C"
// packs as "%257C" and unpacks to "%7C", not "|".
std::string MCP_IO_PackUnescape(std::string_view value) {
  std::string v(value);
  ReplaceAll(v, "%7C", "|");
  ReplaceAll(v, "%3D", "=");
  ReplaceAll(v, "%25", "%");
  return v;
}

// Matches the trimmed key without regard to case on an uppercased copy of the pack. Positions
// found there are then used on the original pack, relying on ASCII uppercasing keeping the length.
std::int32_t MCP_IO_PackGet(std::string_view pack, std::string_view key, std::string& value) {
  value.clear();
  const std::string_view k = TextTrimBlanks(key);
  if (k.empty() || pack.empty()) return 0;
  const std::string up = TextUpperAscii(pack), uk = TextUpperAscii(k) + "=";
  std::size_t start;
  if (up.compare(0, uk.size(), uk) == 0) {
    start = 0;
  } else {
    // Searching for "|KEY=" keeps a key from matching the tail of another entry's key; for
    // example, "ID" does not hit "XID=". With duplicate keys, the first entry wins.
    const std::size_t hit = up.find("|" + uk);
    if (hit == up.npos) return 0;
    start = hit + 1;
  }
  std::size_t end = pack.find('|', start);
  if (end == pack.npos) end = pack.size();
  // The first "=" from the entry's start ends its key, so the value runs from there to the next
  // "|" or to the pack's end.
  const std::size_t eq = pack.find('=', start);
  value = MCP_IO_PackUnescape(pack.substr(eq + 1, end - eq - 1));
  return 1;
}

// Rebuilds the pack entry by entry, splitting on "|" and keeping each entry whose trimmed key
// differs without regard to case. An entry without "=" is compared as a whole. A blank key or an
// empty pack leaves the pack unchanged.
std::int32_t MCP_IO_PackRemove(std::string& pack, std::string_view key) {
  const std::string uk = TextUpperAscii(TextTrimBlanks(key));
  if (uk.empty() || pack.empty()) return 1;
  std::string kept;
  std::size_t pos = 0;
  while (true) {
    std::size_t bar = pack.find('|', pos);
    const std::string_view piece = std::string_view(pack).substr(pos, bar == pack.npos ? pack.npos : bar - pos);
    const std::string_view pkey = TextTrimBlanks(piece.substr(0, piece.find('=')));
    if (TextUpperAscii(pkey) != uk) {
      // Bars go only between kept entries, so removing the first entry leaves no leading "|".
      if (!kept.empty()) kept += '|';
      kept.append(piece);
    }
    if (bar == pack.npos) break;
    pos = bar + 1;
  }
  pack.swap(kept);
  return 1;
}

// Every existing entry of the key is removed first, so the key ends up once, at the end. The
// trimmed key is stored as is and only the value is escaped: PackSet("a=1|b=2", " a ", "x|y")
// gives "b=2|a=x%7Cy".
std::int32_t MCP_IO_PackSet(std::string& pack, std::string_view key, std::string_view value) {
  const std::string_view k = TextTrimBlanks(key);
  if (k.empty()) return 0;
  MCP_IO_PackRemove(pack, k);
  if (!pack.empty()) pack += '|';
  pack.append(k).append("=").append(MCP_IO_PackEscape(value));
  return 1;
}

std::int32_t MCP_IO_BuildOutcomeJson(std::int32_t /*request*/, std::int32_t parent, std::u16string_view member,
                                     std::string_view in_pack, std::string_view out_pack,
                                     std::u16string_view result_text, std::int32_t& outcome,
                                     std::u16string& error_code, std::u16string& error_message) {
  outcome = 0;
  error_code.clear();
  error_message.clear();
  if (out_pack.empty()) {
    error_code = u"INTERNAL_ERROR";
    error_message = u"MCP_IO_BuildOutcomeJson: OutcomePack is empty.";
    return 0;
  }
  // A parent of 1 or more attaches the outcome as its member; otherwise a detached object is made.
  const std::int32_t root =
      parent >= 1 ? IO_NewMember(kJsonObject, parent, member) : W_JSON_Node_Create(kJsonObject, 0, u"", u"");
  if (root <= 0) {
    error_code = u"JSON_BUILD_FAILED";
    error_message = u"Failed to create outcome object: " + W_JSON_GetLastErrorMessage();
    return 0;
  }
  outcome = root;
  bool ok = true;
  // A failed node clears ok instead of stopping, so the whole object is still attempted and one
  // error is reported at the end. The children of a failed parent are skipped because their parent
  // id is 0.
  auto node = [&](std::int32_t type, std::int32_t at, std::u16string_view name, std::u16string_view value) {
    const std::int32_t id = at > 0 ? IO_NewMember(type, at, name, value) : 0;
    if (id <= 0) ok = false;
    return id;
  };
  auto boolean = [&](std::int32_t at, std::u16string_view name, std::string_view text) {
    node(kJsonBoolean, at, name, NonZero(text) ? u"true" : u"false");
  };
  const std::int32_t output = node(kJsonObject, root, u"output", u"");
  if (output > 0) {
    node(kJsonString, output, u"kind", W(Get(out_pack, "out_kind")));
    node(kJsonString, output, u"name", W(Get(out_pack, "out_name")));
    // "overwrite" appears only when the output pack recorded it, read through NonZero.
    if (const std::string o = Get(out_pack, "overwrite"); !o.empty()) boolean(output, u"overwrite", o);
  }
  const std::int32_t status = node(kJsonObject, root, u"status", u"");
  if (status > 0) {
    // "0" and "1" become booleans; any other recorded text, such as "unknown", is kept as a
    // string.
    if (const std::string c = Get(out_pack, "changed"); !c.empty()) {
      if (c == "0" || c == "1")
        node(kJsonBoolean, status, u"changed", c == "1" ? u"true" : u"false");
      else
        node(kJsonString, status, u"changed", W(c));
    }
    // Each of written, verified and restored is added only when recorded, through NonZero, so "0"
    // gives false.
    for (const char* k : {"written", "verified", "restored"})
      if (const std::string v = Get(out_pack, k); !v.empty()) boolean(status, W(k), v);
  }
  // The file object appears only when a path or a byte count was recorded. Its encoding facts come
  // from the input pack, not the output pack.
  const std::string path = Get(out_pack, "path_abs"), bytes = Get(out_pack, "bytes_expected");
  if (!path.empty() || !bytes.empty()) {
    const std::int32_t file = node(kJsonObject, root, u"file", u"");
    if (file > 0) {
      if (!path.empty()) node(kJsonString, file, u"path_abs", W(path));
      if (!bytes.empty()) node(kJsonNumber, file, u"bytes_expected", W(bytes));
      if (const std::string v = Get(in_pack, "file_enc_id"); !v.empty()) node(kJsonNumber, file, u"enc_id", W(v));
      if (const std::string v = Get(in_pack, "file_bom_flag"); !v.empty()) node(kJsonNumber, file, u"bom_flag", W(v));
      if (const std::string v = Get(in_pack, "file_line_ending"); !v.empty())
        node(kJsonString, file, u"line_ending", W(v));
    }
  }
  // The memory object appears only when a persistence flag was recorded.
  if (const std::string p = Get(out_pack, "mem_persist_flag"); !p.empty()) {
    const std::int32_t mem = node(kJsonObject, root, u"memory", u"");
    if (mem > 0) node(kJsonNumber, mem, u"persist_flag", W(p));
  }
  if (!result_text.empty()) node(kJsonString, root, u"result_text", result_text);
  // The outcome id is reset to 0 so that callers never use a partly built object.
  if (!ok) {
    error_code = u"JSON_BUILD_FAILED";
    error_message = u"Failed to build outcome JSON: " + W_JSON_GetLastErrorMessage();
    outcome = 0;
    return 0;
  }
  return 1;
}

std::int32_t MCP_IO_SaveResultToResultNode(
    std::int32_t request, std::int32_t result_node, std::int32_t source_kind, std::u16string_view source_name,
    std::u16string_view result_text, std::string_view input_pack, std::string_view source_bytes,
    std::string_view default_enc_mode, std::string_view default_line_ending, std::int32_t default_bom_utf16le,
    std::int32_t changed_flag, std::int32_t& output_kind, std::u16string& output_name, std::string& output_pack,
    std::int32_t& outcome, std::u16string& error_code, std::u16string& error_message) {
  output_kind = 0;
  output_name.clear();
  output_pack.clear();
  error_code.clear();
  error_message.clear();
  outcome = 0;
  if (result_node <= 0) {
    error_code = u"INTERNAL_ERROR";
    error_message = u"MCP_IO_SaveResultToResultNode: invalid result node.";
    return 0;
  }
  // Starts at 1 before MCP_IO_SelectOutput, which may change it.
  std::int32_t overwrite = 1;
  if (!MCP_IO_SelectOutput(request, source_kind, source_name, output_kind, output_name, overwrite, error_code,
                           error_message)) {
    if (error_code.empty()) error_code = u"OUTPUT_SELECT_FAILED";
    if (error_message.empty()) error_message = u"Failed to select output channel.";
    return 0;
  }
  std::int32_t persist = 0;
  bool persist_given = false;
  MCP_IO_SelectPersistence(request, persist, &persist_given);
  // Without a persistence argument, a write to a memory key keeps the tier
  // the key already has, so a PERMANENT entry is not lost at the next start.
  if (!persist_given) persist = -1;
  // File options go into a copy, so the caller's input pack is untouched. The outcome's enc_id,
  // bom_flag and line_ending are read from this copy.
  std::string work(input_pack);
  if (output_kind == kIoKindFile)
    MCP_IO_GetFileOutputOptions(default_enc_mode, default_line_ending, default_bom_utf16le, work);
  // A text output shows the result itself: no copy of it (a large result
  // would otherwise be held once more).
  std::u16string output_text;
  const bool text_out = output_kind == kIoKindText;
  const std::int32_t written =
      IO_WriteResult(output_kind, output_name, overwrite, result_text, work, source_bytes, persist, changed_flag,
                     output_pack, text_out ? nullptr : &output_text, error_code, error_message);
  // For a text output that succeeded, the result itself is shown; otherwise, whatever
  // IO_WriteResult put in output_text is shown.
  const std::u16string_view shown = text_out && written ? result_text : std::u16string_view(output_text);
  if (!written) {
    if (error_code.empty()) error_code = u"STORE_FAILED";
    if (error_message.empty()) error_message = u"Failed to store output.";
    // A failed write with no output pack records nothing, so no outcome is added. With a pack, the
    // outcome is still built to report what happened, and 0 is still returned.
    if (output_pack.empty()) return 0;
  }
  // A failure to build the outcome does not change the return value. Its own code and message are
  // dropped, leaving only outcome at 0.
  const std::int32_t io = IO_NewMember(kJsonObject, result_node, u"io");
  if (io > 0) {
    std::u16string code, message;
    if (!MCP_IO_BuildOutcomeJson(request, io, u"outcome", work, output_pack, shown, outcome, code, message))
      outcome = 0;
  }
  // Returns the write's status, not whether the outcome was built.
  return written;
}
