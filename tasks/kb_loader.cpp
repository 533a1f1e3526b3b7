// The knowledge base's tables, its streaming file loader, the entry parser,
// the writer of the built-in text and the diagnostic walk.
#include <algorithm>
#include <array>
#include <initializer_list>
#include <memory>
#include <type_traits>

#include "foundation/http_state.h"
#include "foundation/log.h"
#include "foundation/text_ascii.h"
#include "json/encoding.h"
#include "json/split.h"
#include "platform/file.h"
#include "platform/vdrive.h"
#include "server/util/text_util.h"
#include "tasks/kb_text_internal.h"
#include "tasks/knowledge_base.h"

namespace {

// The tables; 1-based positions map to index - 1.
std::vector<std::u16string> g_kb_strings;
// Records are appended only by INT_KB_ParseEntry, so a record's position is its 1-based order of
// parsing across the whole load.
std::vector<KbRecord> g_kb_records;
std::vector<VrkParamInfo> g_kb_params;
std::vector<VrkReturnInfo> g_kb_returns;
// Slots in use in g_kb_params; the vector's size is the room, kept at least this count by
// ParseItemLine, and the slots past the count are unused.
std::int32_t g_kb_param_count = 0;
std::int32_t g_kb_return_count = 0;

// In a file, a line that equals this once trimmed ends an entry; the built-in text is instead
// split wherever it occurs.
constexpr std::string_view kEndOfEntry = "---EOC---";

std::int32_t Count(std::size_t n) { return static_cast<std::int32_t>(n); }

// Gives the new text's 1-based index, so the first text stored is 1 and 0 can mean "no text"; with
// three texts held, the next call returns 4.
std::int32_t AddText(std::u16string text) {
  g_kb_strings.push_back(std::move(text));
  return Count(g_kb_strings.size());
}

std::string_view Trim(std::string_view s) { return TextTrimBlanks(s); }

// Whether the text holds more than blanks and line breaks.
bool HasContent(std::string_view text) { return text.find_first_not_of(" \r\n") != std::string_view::npos; }

// Key and value of "KEY = value": the key trimmed and upper-cased, the value
// trimmed; false without "=".
bool SplitField(std::string_view line, std::string& key, std::u16string& value) {
  // Splits at the first "=", so a value may hold more: "SYNTAX=VAR.P1=P2" gives key "SYNTAX" and
  // value "VAR.P1=P2".
  const std::size_t eq = line.find('=');
  if (eq == std::string_view::npos) return false;
  key = TextUpperAscii(Trim(line.substr(0, eq)));
  value = INT_Utf8ToWstr(Trim(line.substr(eq + 1)));
  return true;
}

template <class T>
void Regrow(std::vector<T>& table, std::int32_t new_ubound, std::string_view routine) {
  const std::int32_t old_ubound = Count(table.size());
  MCP_Log(3, std::string(routine) + ": Resizing from " + SRV_SignBlank(old_ubound) + " to " + SRV_SignBlank(new_ubound) +
                 ". Will preserve " + SRV_SignBlank(std::min(old_ubound, new_ubound)) + " elements.");
  table.resize(static_cast<std::size_t>(new_ubound));
}

// Unknown keys are ignored; a key given twice stores a second text and the field keeps the later
// index, while the earlier text stays in the string table.
void SetHeaderField(std::string_view line, KbRecord& record) {
  std::string key;
  std::u16string value;
  if (!SplitField(line, key, value)) return;
  static constexpr std::array<std::pair<std::string_view, std::int32_t KbRecord::*>, 10> kKeys = {{
      {"TYPE", &KbRecord::idxType},
      {"NAME", &KbRecord::idxName},
      {"SYNTAX", &KbRecord::idxSyntax},
      {"DESCRIPTION", &KbRecord::idxDescription},
      {"CATEGORY", &KbRecord::idxCategory},
      {"SUBCATEGORY", &KbRecord::idxSubcategory},
      {"KEYWORDS", &KbRecord::idxKeywords},
      {"RELATED", &KbRecord::idxRelated},
      {"SAMPLE_CALLS", &KbRecord::idxSampleCalls},
      {"SAMPLE_SCRIPT", &KbRecord::idxSampleScript},
  }};
  for (const auto& [name, field] : kKeys)
    if (key == name) record.*field = AddText(std::move(value));
}

// "[PARAM:name]" or "[RETURN:name]": the name, as written.
bool OpensItem(std::string_view line, std::string_view head, std::string_view& name) {
  // The head is compared upper-cased, so "[param:P1]" opens item "P1"; the size check means the
  // line is at least the head plus "]", so "[PARAM:]" gives an empty name.
  if (line.size() < head.size() + 1 || TextUpperAscii(line.substr(0, head.size())) != head || line.back() != ']')
    return false;
  name = line.substr(head.size(), line.size() - head.size() - 1);
  return true;
}

// One kind of item of an entry's parameters or returns section: the line
// that opens it, its table, its counter and growth step, and the keys that
// set its fields.
template <class Info>
struct KbItemKind {
  // The table and counter are references to the globals, so a kind only lives for the one call
  // that builds it.
  std::string_view head;
  std::string_view routine;
  std::vector<Info>& table;
  std::int32_t& count;
  std::int32_t growth;
  std::initializer_list<std::pair<std::string_view, std::int32_t Info::*>> keys;
};

template <class Info>
void ParseItemLine(const KbItemKind<Info>& kind, std::string_view line, std::vector<std::int32_t>& list) {
  std::string_view name;
  if (OpensItem(line, kind.head, name)) {
    // An opening line takes the next slot; when the count passes the room the table grows to count
    // + growth, so growing happens once per growth step rather than on each item.
    ++kind.count;
    if (kind.count > Count(kind.table.size())) Regrow(kind.table, kind.count + kind.growth, kind.routine);
    Info& item = kind.table[static_cast<std::size_t>(kind.count - 1)];
    // The slot is reset because it may still hold an item from before the tables were last
    // prepared.
    item = Info{};
    item.idxName = AddText(INT_Utf8ToWstr(name));
    // The entry keeps the 1-based reference, not a copy, so its list points into the shared table.
    list.push_back(kind.count);
    return;
  }
  // Field lines met before any item has been opened belong to no item and are dropped.
  if (list.empty()) return;
  std::string key;
  std::u16string value;
  if (!SplitField(line, key, value)) return;
  // A field always goes to the item opened last in this entry.
  Info& item = kind.table[static_cast<std::size_t>(list.back() - 1)];
  if constexpr (std::is_same_v<Info, VrkParamInfo>) {
    if (key == "OPTIONAL") {
      // Only parameters read OPTIONAL, and only "yes" in any letter case counts as 1; a return's
      // OPTIONAL line matches none of its keys and is ignored.
      item.isOptional = TextUpperAscii(value) == u"YES" ? 1 : 0;
      return;
    }
  }
  for (const auto& [name_of_key, field] : kind.keys)
    if (key == name_of_key) item.*field = AddText(std::move(value));
}

void ParseParamLine(std::string_view line, std::vector<std::int32_t>& list) {
  const KbItemKind<VrkParamInfo> kind{"[PARAM:", "UTL_RedimPreserve_VrkParamInfo", g_kb_params, g_kb_param_count,
                                      kKbParamGrowth,
                                      {{"TYPE", &VrkParamInfo::idxType},
                                       {"DESCRIPTION", &VrkParamInfo::idxDescription}}};
  ParseItemLine(kind, line, list);
}

void ParseReturnLine(std::string_view line, std::vector<std::int32_t>& list) {
  const KbItemKind<VrkReturnInfo> kind{"[RETURN:", "UTL_RedimPreserve_VrkReturnInfo", g_kb_returns, g_kb_return_count,
                                       kKbReturnGrowth,
                                       {{"DESTINATION", &VrkReturnInfo::idxDestination},
                                        {"TYPE", &VrkReturnInfo::idxType},
                                        {"DESCRIPTION", &VrkReturnInfo::idxDescription}}};
  ParseItemLine(kind, line, list);
}

// Reads a file line by line as the knowledge base's format has them: CR or
// CR LF ends a line, a lone LF stays in it, 0x1A ends the text.
class KbLineReader {
 public:
  // Holds a reference to the file, which must stay open for the reader's life.
  explicit KbLineReader(PLT_File& file) : file_(file) {}

  // false at the end of the text (or past the size bound); `error` set when
  // a read failed.
  bool Next(std::string& line, std::uint32_t& error) {
    // A line's characters stop being kept at kKbMaxEntryBytes + 1, one more than the bound, so
    // LoadFile's size check still sees an overlong line as too long.
    line.clear();
    bool any = false;
    for (;;) {
      // At the end of the data a last line with no CR is still handed out; an empty tail, or a
      // failed read, ends the text.
      if (pos_ == got_ && !Fill(error)) return any && error == 0;
      const char c = buf_[pos_++];
      // The flag survives a refill, so a CR at the end of one buffer and an LF at the start of the
      // next are still one line break.
      if (skip_lf_) {
        skip_lf_ = false;
        if (c == '\n') continue;
      }
      // Setting pos_ to got_ with done_ set means nothing after the 0x1A is read, neither from the
      // buffer nor from the file.
      if (c == '\x1A') {
        done_ = true;
        pos_ = got_;
        return any;
      }
      // A bare CR ends a line even when the line is empty, so blank lines are reported as "".
      if (c == '\r') {
        skip_lf_ = true;
        return true;
      }
      any = true;
      if (line.size() <= kKbMaxEntryBytes) line.push_back(c);
    }
  }

  bool truncated() const { return truncated_; }

 private:
  bool Fill(std::uint32_t& error) {
    if (done_) return false;
    // Reading stops once kKbMaxFileBytes bytes have been taken in; the flag tells LoadFile that
    // the rest was not read.
    if (total_ >= kKbMaxFileBytes) {
      truncated_ = true;
      return false;
    }
    const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(sizeof buf_, kKbMaxFileBytes - total_));
    error = file_.Read(buf_, want, got_);
    pos_ = 0;
    total_ += got_;
    // A failed read or a read of zero bytes ends the stream for good; got_ is cleared so pos_ ==
    // got_ holds and no stale byte is read.
    if (error != 0 || got_ == 0) {
      got_ = 0;
      done_ = true;
      return false;
    }
    return true;
  }

  PLT_File& file_;
  // The 64 KiB buffer lives inside the object, which LoadFile therefore places on the heap.
  char buf_[65536];
  std::size_t pos_ = 0;
  std::size_t got_ = 0;
  std::uint64_t total_ = 0;
  bool skip_lf_ = false;
  bool done_ = false;
  bool truncated_ = false;
};

std::int32_t LoadFile(std::u16string_view path) {
  MCP_Log(3, "INT_LoadKnowledgeBase: Loading from file using streaming parser.");
  PLT_File file;
  // When opening fails, the loop below never runs and the error path returns 0.
  std::uint32_t error = file.Open(path, PLT_kOpenRead | PLT_kOpenLockShared);
  auto reader = std::make_unique<KbLineReader>(file);
  std::string entry;
  std::string line;
  bool oversized = false;
  std::int32_t entry_number = 0;
  // Every end marker counts as an entry for the log numbers, even one that is skipped; only
  // entries with more than blanks are parsed.
  auto finish_entry = [&](bool log_failure) {
    ++entry_number;
    if (oversized) {
      MCP_Log(1, "INT_LoadKnowledgeBase: Entry #" + SRV_SignBlank(entry_number) + " is longer than " +
                     SRV_SignBlank(static_cast<std::int64_t>(kKbMaxEntryBytes)) + " bytes and was skipped.");
    } else if (HasContent(entry) && INT_KB_ParseEntry(entry) == 0 && log_failure) {
      MCP_Log(1, "Failed to parse a knowledge base entry from file.");
    }
    entry.clear();
    oversized = false;
  };
  while (error == 0 && reader->Next(line, error)) {
    if (Trim(line) == kEndOfEntry) {
      finish_entry(true);
      continue;
    }
    // The 2 counts the CR LF appended below; once over the bound the entry is dropped and the
    // following lines are skipped up to the next marker.
    if (entry.size() + line.size() + 2 > kKbMaxEntryBytes) {
      oversized = true;
      entry.clear();
    }
    if (!oversized) {
      entry += line;
      entry += "\r\n";
    }
  }
  if (error != 0) {
    MCP_Log(1, "An error occurred while reading the knowledge base file.");
    return 0;
  }
  // Entries finished before the cut stay loaded and 1 is returned; the entry in progress is
  // dropped.
  if (reader->truncated()) {
    MCP_Log(1, "INT_LoadKnowledgeBase: The file is larger than " +
                   SRV_SignBlank(static_cast<std::int64_t>(kKbMaxFileBytes)) +
                   " bytes; the rest and the entry it cuts are not loaded.");
    return 1;
  }
  // Text after the last marker is parsed as a final entry, without the failure log.
  finish_entry(false);
  return 1;
}

std::int32_t LoadBuiltIn() {
  MCP_Log(3, "INT_LoadKnowledgeBase: File not found. Loading hardcoded default KB.");
  std::string text = INT_KB_BuildDefaultText();
  std::string lf;
  lf.reserve(text.size());
  // Undoes the CR LF that INT_KB_BuildDefaultText adds, so the pieces use LF line ends; the piece
  // after the last marker holds only a line break and HasContent skips it.
  for (std::size_t i = 0; i < text.size(); ++i)
    if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) lf.push_back(text[i]);
  std::vector<std::string> pieces;
  INT_SplitByString_S(lf, kEndOfEntry, pieces);
  for (std::size_t i = 1; i < pieces.size(); ++i) {
    if (HasContent(pieces[i]) && INT_KB_ParseEntry(pieces[i]) == 0)
      MCP_Log(1, "Failed to parse hardcoded knowledge base entry #" + SRV_SignBlank(Count(i)));
  }
  return 1;
}

std::u16string DefaultFilePath() { return PLT_ProgramFolder() + std::u16string(kKbFileName); }

}  // namespace

// Each LF becomes CR LF because KbLineReader ends lines only at CR; a written file with LF alone
// would read back as a single line.
std::string INT_KB_BuildDefaultText() {
  using Group = std::string_view (*)();
  static constexpr Group kGroups[] = {
      INT_KB_BuildTopicGroup,        INT_KB_BuildVariablesGroup,     INT_KB_BuildStackGroup,
      INT_KB_BuildMathGroup,         INT_KB_BuildStringGroup,        INT_KB_BuildArrayGroup,
      INT_KB_BuildFileSystemGroup,   INT_KB_BuildGuiGroup,           INT_KB_BuildParallelRobotGroup,
      INT_KB_BuildConditionalGroup,  INT_KB_BuildFlowControlGroup,   INT_KB_BuildExecutionGroup,
  };
  std::string text;
  for (Group group : kGroups) {
    for (char c : group()) {
      if (c == '\n') text += '\r';
      text += c;
    }
  }
  return text;
}

// The string and record tables start empty, while the parameter and return tables get their
// starting room with both counts at 0.
void INT_KB_PrepareTables() {
  INT_KB_ReleaseTables();
  g_kb_params.resize(kKbParamRoom);
  g_kb_returns.resize(kKbReturnRoom);
}

void INT_KB_ReleaseTables() {
  // Indexes, positions and references handed out before are no longer valid afterwards.
  g_kb_strings = {};
  g_kb_records = {};
  g_kb_params = {};
  g_kb_returns = {};
  g_kb_param_count = 0;
  g_kb_return_count = 0;
}

std::int32_t INT_LoadKnowledgeBase() { return INT_KB_LoadFrom(DefaultFilePath()); }

// Only a path that names a file is read; a missing path or a folder loads the built-in text.
// Neither path clears the tables, so a fresh load needs INT_KB_PrepareTables first.
std::int32_t INT_KB_LoadFrom(std::u16string_view path) {
  if (PLT_PathKindOf(path) == PLT_PathKind::File) return LoadFile(path);
  return LoadBuiltIn();
}

std::int32_t INT_KB_ParseEntry(std::string_view entry) {
  enum class Section { Header, Parameters, Returns, Body };
  KbRecord record;
  Section section = Section::Header;
  std::u16string body;
  std::string lf;
  lf.reserve(entry.size());
  // Entries arrive with CR LF from a file and with LF from the built-in text, so both are reduced
  // to LF before splitting.
  for (std::size_t i = 0; i < entry.size(); ++i)
    if (!(entry[i] == '\r' && i + 1 < entry.size() && entry[i + 1] == '\n')) lf.push_back(entry[i]);
  std::vector<std::string> lines;
  INT_SplitByAnyChar_S(lf, "\n", lines);
  for (std::size_t i = 1; i < lines.size(); ++i) {
    const std::string_view line = lines[i];
    const std::string_view t = Trim(line);
    const std::string u = TextUpperAscii(t);
    // Section lines are matched trimmed and in any letter case, even inside the body, so a body
    // line reading "[RETURNS]" switches back to returns.
    if (u == "[PARAMETERS]") section = Section::Parameters;
    else if (u == "[RETURNS]") section = Section::Returns;
    else if (u == "[BODY]") section = Section::Body;
    else if (section == Section::Body) {
      // Body lines are kept untrimmed, comment and blank lines included, and joined with CR LF;
      // blank lines before the first text vanish, because the body is still empty when they come.
      if (!body.empty()) body += u"\r\n";
      body += INT_Utf8ToWstr(line);
    } else if (t.empty() || t[0] == '\'') {
      continue;
    } else if (section == Section::Header) {
      SetHeaderField(t, record);
    } else if (section == Section::Parameters) {
      ParseParamLine(t, record.paramList);
    } else {
      ParseReturnLine(t, record.returnList);
    }
  }
  // With no body text idxBody stays 0; the record is appended and 1 returned even when no line
  // matched.
  if (!body.empty()) record.idxBody = AddText(std::move(body));
  g_kb_records.push_back(std::move(record));
  return 1;
}

std::int32_t VRK_WriteDefaultKnowledgeBase(std::u16string_view path) {
  // A path of only blanks writes to the default file.
  const std::u16string target = TextTrimBlanks(path).empty() ? DefaultFilePath() : std::u16string(path);
  // An existing file is left untouched and counts as success (1); a new write gives 0 and a
  // failure -1 with the last error set.
  if (PLT_PathKindOf(target) == PLT_PathKind::File) return 1;
  const std::string text = INT_KB_BuildDefaultText();
  PLT_File file;
  std::uint32_t error = file.Open(target, PLT_kOpenWrite | PLT_kOpenCreate | PLT_kOpenTruncate | PLT_kOpenLockExclusive);
  if (error == 0) error = file.Write(text.data(), text.size());
  file.Close();
  if (error == 0) return 0;
  HTP_SetLastError("VRK_WriteDefaultKnowledgeBase", error, "Failed to write file: " + INT_WstrToUtf8(target), "");
  return -1;
}

void INT_KB_VerifyPointers(std::string_view label) {
  if (g_kb_records.empty()) {
    MCP_Log(3, "  Knowledge base is empty. No pointers to verify.");
    return;
  }
  for (std::size_t i = 0; i < g_kb_records.size(); ++i) {
    const KbRecord& r = g_kb_records[i];
    // Only records whose TYPE text, upper-cased, is "COMMAND" are checked.
    if (r.idxType == 0 || TextUpperAscii(INT_KB_Text(r.idxType)) != u"COMMAND") continue;
    MCP_Log(3, "  Verifying KB Entry #" + SRV_SignBlank(Count(i + 1)) + " ('" +
                   INT_WstrToAnsi(INT_KB_Text(r.idxName)) + "')...");
    auto walk = [](const std::vector<std::int32_t>& list, std::string_view what, std::string_view item,
                   auto name_of) {
      MCP_Log(3, "    -> Checking " + SRV_SignBlank(Count(list.size())) + std::string(what));
      for (std::size_t j = 0; j < list.size(); ++j) {
        const std::int32_t ref = list[j];
        std::string line = std::string(item) + SRV_SignBlank(Count(j + 1));
        if (ref == 0) line += ": Stored pointer is NULL.";
        else line += ": Pointer=" + INT_HexHandle(static_cast<std::uint32_t>(ref)) + ", PEEKED idxName=" +
                     SRV_SignBlank(name_of(ref));
        MCP_Log(3, line);
      }
    };
    walk(r.paramList, " parameter pointer(s)...", "      Param #",
         [](std::int32_t ref) { return INT_KB_Param(ref).idxName; });
    walk(r.returnList, " return value pointer(s)...", "      Return #",
         [](std::int32_t ref) { return INT_KB_Return(ref).idxName; });
  }
  MCP_Log(3, "--- Finished KB Pointer Verification (" + std::string(label) + ") ---");
}

std::int32_t INT_KB_RecordCount() { return Count(g_kb_records.size()); }

const KbRecord* INT_KB_Record(std::int32_t position) {
  if (position < 1 || position > INT_KB_RecordCount()) return nullptr;
  // The pointer is into the vector, so it no longer holds once another record is parsed.
  return &g_kb_records[static_cast<std::size_t>(position - 1)];
}

std::u16string INT_KB_Text(std::int32_t index) {
  // An index of 0 or past the table reads as an empty text.
  if (index < 1 || index > Count(g_kb_strings.size())) return {};
  return g_kb_strings[static_cast<std::size_t>(index - 1)];
}

VrkParamInfo INT_KB_Param(std::int32_t reference) {
  // Checked against the room, not the count, so a reference past the count but within the room
  // gives an unused slot.
  if (reference < 1 || reference > Count(g_kb_params.size())) return {};
  return g_kb_params[static_cast<std::size_t>(reference - 1)];
}

VrkReturnInfo INT_KB_Return(std::int32_t reference) {
  if (reference < 1 || reference > Count(g_kb_returns.size())) return {};
  return g_kb_returns[static_cast<std::size_t>(reference - 1)];
}

std::int32_t INT_KB_ParamCount() { return g_kb_param_count; }
std::int32_t INT_KB_ReturnCount() { return g_kb_return_count; }
std::int32_t INT_KB_ParamRoom() { return Count(g_kb_params.size()); }
