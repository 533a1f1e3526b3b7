// Script admission, the command black- and whitelist, the plain checks and
// the tool-name check of the run handlers.
#include "tasks/admission.h"

#include <mutex>
#include <vector>

#include "foundation/file_helpers.h"
#include "foundation/log.h"
#include "foundation/text_ascii.h"
#include "json/encoding.h"
#include "json/json.h"
#include "server/core/mcp.h"
#include "server/rpc/tool_results.h"
#include "server/tools/tool_directory.h"
#include "server/tools/tool_states.h"
#include "server/util/utl_text.h"
#include "server/util/utl_wildcard.h"
#include "tasks/validator.h"

namespace {

// The blacklist (under the tool list lock) and the whitelist with its mode
// (under the whitelist lock); never destroyed.
std::string& Blacklist() {
  // Starts as "*", the stored empty list, so nothing is blacklisted until a list is set.
  static auto* s = new std::string("*");
  return *s;
}
std::string& Whitelist() {
  // Starts as "", which like "*" holds no entry: with the mode on, every command word the
  // whitelist tests is refused.
  static auto* s = new std::string;
  return *s;
}
// 0 is off, 1 on; read and written only under the whitelist lock.
std::int32_t g_whitelist_mode = 0;

constexpr std::string_view kExample = "\r\n\r\nCorrect VRK Example:\r\nCAL.$$RES=My Answer\r\nMCP.ReturnResult|$$RES";

std::string FirstWordLower(std::string_view trimmed) {
  // The text up to the first space, or all of it when there is none, lower-cased: "PRINT(x) y"
  // gives "print(x)".
  return TextLowerAscii(trimmed.substr(0, trimmed.find(' ')));
}

bool OneOf(std::string_view w, std::initializer_list<std::string_view> words) {
  for (std::string_view x : words)
    if (w == x) return true;
  return false;
}

// A line that the lists test: without its leading blanks, not empty and not
// a comment, label or marker line. The line without those blanks, or "".
std::string_view CodeLine(std::string_view line) {
  while (!line.empty() && line.front() == ' ') line.remove_prefix(1);
  if (line.empty() || line.front() == '\'' || line.front() == '#' || line.front() == ':' || line.front() == '%')
    return {};
  return line;
}

// "*" + entries of the comma-separated list, each upper-cased with its "."
// and followed by "*".
std::string BuildList(std::string_view list) {
  std::string text = "*";
  // A blank list, or one of blank entries only, gives "*"; empty entries such as the middle of
  // "a,,b" are skipped, giving *A.*B.*.
  if (TextTrimBlanks(list).empty()) return text;
  UTL_TextArray items;
  UTL_SplitString(list, ",", items);
  for (const std::string& raw : items.items) {
    std::string item = TextUpperAscii(TextTrimBlanks(raw));
    if (item.empty()) continue;
    if (item.back() != '.') item += '.';
    text += item + "*";
  }
  return text;
}

std::string ShowList(const std::string& text) {
  // Drops the outer "*" and turns the inner ones into commas: *RUN.*DEL.* reads RUN.,DEL., and "*"
  // or "" reads as "".
  if (text.size() < 2) return {};
  std::string out = text.substr(1, text.size() - 2);
  for (char& c : out)
    if (c == '*') c = ',';
  return out;
}

std::string Refusal(std::string_view code, std::string_view message) {
  return INT_WstrToUtf8(UTL_FormatToolError("task_execute", code, message));
}

}  // namespace

// The first non-blank line that fits any rule decides, and the rules are tried in order: "for x in
// y:" ends in ":" and counts as Python, while "for (i = 0; i < 3; i++)" counts as JavaScript
// before the "++" test is reached.
std::string INT_DetectForeignLanguage(std::span<const std::string> lines) {
  for (const std::string& line : lines) {
    const std::string_view t = TextTrimBlanks(line);
    if (t.empty()) continue;
    const std::string w = FirstWordLower(t);
    if (OneOf(w, {"def", "import"}) || w.starts_with("print(") || t.back() == ':')
      return "The provided code appears to be Python, not an VRK script. VRK uses a command-based syntax." +
             std::string(kExample);
    if (OneOf(w, {"public", "class", "static", "void", "system.out.println("}) || t.back() == ';')
      return "The provided code appears to be Java, not an VRK script. VRK uses a command-based syntax." +
             std::string(kExample);
    if (OneOf(w, {"var", "let", "const", "function", "for"}))
      return "The provided code appears to be JavaScript, not an VRK script. VRK uses commands like 'VAR.' for "
             "variables and 'FOR.' for loops.";
    if (OneOf(w, {"echo", "dir", "set"}))
      return "The provided code appears to be a Batch script, not an VRK script. Please provide valid VRK commands.";
    // "===" contains "==".
    if (line.find("==") != std::string::npos || line.find("++") != std::string::npos ||
        line.find("+=") != std::string::npos)
      return "The provided code contains operators like '==' or '++', which are not valid in VRK script. Please use "
             "VRK commands like 'IVV.' for comparison and 'VIC.' for incrementing.";
  }
  return {};
}

std::string INT_CheckBlacklist(std::string_view script, std::string& command_word) {
  command_word.clear();
  std::string list;
  {
    // The list is copied under the lock and the script scanned without it.
    std::lock_guard<std::mutex> lock(MCP_ToolListLock());
    list = Blacklist();
  }
  if (list.size() <= 2) return {};
  for (const std::string& line : INT_CutScriptLines(script)) {
    const std::string_view code = CodeLine(line);
    const std::size_t dot = code.find('.');
    if (dot == std::string_view::npos) continue;
    // The word is everything before the first dot, of any length: "run.x" gives RUN.; looking for
    // it between stars keeps RUN. from matching an entry such as XRUN..
    const std::string word = TextUpperAscii(code.substr(0, dot)) + ".";
    if (list.find("*" + word + "*") != std::string::npos) {
      command_word = word;
      return Refusal("SECURITY_BLACKLIST", "Execution blocked: Forbidden command '" + word + "' found in script.");
    }
  }
  return {};
}

std::string INT_CheckWhitelist(std::string_view script, std::string& command_word) {
  command_word.clear();
  std::string list;
  std::int32_t mode = 0;
  {
    std::lock_guard<std::recursive_mutex> lock(MCP_Lock(MCP_LockId::Whitelist));
    list = Whitelist();
    mode = g_whitelist_mode;
  }
  // With the mode off every script passes without a scan.
  if (mode == 0) return {};
  for (const std::string& line : INT_CutScriptLines(script)) {
    const std::string_view code = CodeLine(line);
    // Only lines whose fourth unit is a dot are tested; their word is the first four units, such
    // as CAL. for "cal.x", so only entries of three letters and a dot can match.
    if (code.size() < 4 || code[3] != '.') continue;
    const std::string word = TextUpperAscii(code.substr(0, 4));
    if (list.find("*" + word + "*") == std::string::npos) {
      command_word = word;
      return Refusal("SECURITY_WHITELIST",
                     "Execution blocked: Command '" + word + "' is not on the approved list (whitelist).");
    }
  }
  return {};
}

// The checks run in order: another language, full validation, then both lists; the first that
// fails answers its error document, and 0 means admitted.
std::int32_t ValidateAndSecureScript(std::string_view script) {
  const std::vector<std::string> lines = INT_CutScriptLines(script);
  const std::string foreign = INT_DetectForeignLanguage(lines);
  if (!foreign.empty()) return MCP_BuildErrorResult(u"FAILED", INT_Utf8ToWstr(foreign));
  const std::string report = INT_ValidateScript(lines);
  // A report with the errors mark is parsed and handed back as the refusal itself; if it cannot be
  // parsed, a fixed error document is built instead.
  if (report.find(kValidationErrorsMark) != std::string::npos) {
    MCP_Log(4, "ValidateAndSecureScript: Script failed full validation.");
    const std::int32_t doc = W_JSON_ParseString(INT_Utf8ToWstr(report));
    return doc != 0 ? doc
                    : MCP_BuildErrorResult(u"FAILED", u"Script failed validation, and the report could not be parsed.");
  }
  std::string word;
  // Both list checks run before either answer is looked at; when both refuse, the blacklist's
  // refusal is returned.
  for (const std::string& refusal : {INT_CheckBlacklist(script, word), INT_CheckWhitelist(script, word)})
    if (!refusal.empty()) return MCP_BuildErrorResult(u"FAILED", INT_Utf8ToWstr(refusal));
  return 0;
}

// ---- The lists ----

void MCP_SetCommandBlacklist(std::string_view list) {
  std::lock_guard<std::mutex> lock(MCP_ToolListLock());
  Blacklist() = BuildList(list);
}

std::string MCP_GetCommandBlacklist() {
  std::lock_guard<std::mutex> lock(MCP_ToolListLock());
  return ShowList(Blacklist());
}

void MCP_SetCommandWhitelist(std::string_view list) {
  std::lock_guard<std::recursive_mutex> lock(MCP_Lock(MCP_LockId::Whitelist));
  Whitelist() = BuildList(list);
}

std::string MCP_GetCommandWhitelist() {
  std::lock_guard<std::recursive_mutex> lock(MCP_Lock(MCP_LockId::Whitelist));
  return ShowList(Whitelist());
}

void MCP_EnableCommandWhitelist(std::int32_t flag) {
  {
    std::lock_guard<std::recursive_mutex> lock(MCP_Lock(MCP_LockId::Whitelist));
    g_whitelist_mode = flag != 0 ? 1 : 0;
  }
  MCP_Log(2, std::string("Command Whitelist has been ") + (flag != 0 ? "ENABLED" : "DISABLED") + ".");
}

void INT_ResetCommandLists() {
  // The whitelist's entries stay; only its mode goes off.
  MCP_SetCommandBlacklist("");
  std::lock_guard<std::recursive_mutex> lock(MCP_Lock(MCP_LockId::Whitelist));
  g_whitelist_mode = 0;
}

std::int32_t MCP_SaveCommandBlacklist(std::string_view path) {
  // The comma form is written, so loading it back through MCP_SetCommandBlacklist rebuilds the
  // same stored list.
  return F_BJ(path, MCP_GetCommandBlacklist() + "\r\n");
}

std::int32_t MCP_LoadCommandBlacklist(std::string_view path) {
  if (!F_Exists(path)) return 0;
  std::string text;
  if (!F_EE(path, text)) return 0;
  // One trailing line end is dropped: CR LF, or a lone CR or LF.
  if (text.ends_with("\r\n")) text.resize(text.size() - 2);
  else if (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  MCP_SetCommandBlacklist(text);
  return 1;
}

// ---- Plain checks ----

std::int32_t INT_CheckScriptSimple(std::string_view script, std::string& message) {
  message.clear();
  const std::vector<std::string> lines = INT_CutScriptLines(script);
  // No lines at all; lines of blanks only are not caught here and fall to the command test below.
  if (lines.empty()) {
    message = "The 'script_code' parameter cannot be empty.";
    return 0;
  }
  bool command_seen = false;
  for (const std::string& line : lines) {
    const std::string_view t = TextTrimBlanks(line);
    const std::string w = FirstWordLower(t);
    // The first word must equal one of these: "print x" is refused, "print(x)" is not.
    if (OneOf(w, {"print", "import", "def", "echo", "dir"})) {
      message = std::string("The provided code appears to be a ") + (OneOf(w, {"echo", "dir"}) ? "Batch" : "Python") +
                " script, not an VRK script. Please provide valid VRK commands.";
      return 0;
    }
    // A command is a line whose fourth unit after trimming is a dot and that is not a comment,
    // label or marker line: "CAL.$$RES=1" counts, while "#AB.x" has its dot fourth but does not.
    if (t.size() >= 4 && CodeLine(t).size() >= 4 && t[3] == '.') command_seen = true;
  }
  if (!command_seen) {
    message =
        "The provided code does not contain any recognizable VRK commands. All commands must be in the format "
        "'CMD.'. Please refer to the documentation by calling the assistant with the action 'get_golden_rules'.";
    return 0;
  }
  return 1;
}

// The lists come first, then the plain check in place of the language detection, then full
// validation; the answer is message text, not a document.
std::string INT_CheckScriptOnly(std::string_view script) {
  std::string word, message;
  if (std::string m = INT_CheckBlacklist(script, word); !m.empty()) return m;
  if (std::string m = INT_CheckWhitelist(script, word); !m.empty()) return m;
  if (!INT_CheckScriptSimple(script, message)) return message;
  const std::string report = INT_ValidateScript(INT_CutScriptLines(script));
  if (report.find(kValidationErrorsMark) == std::string::npos) return {};
  const std::int32_t doc = W_JSON_ParseString(INT_Utf8ToWstr(report));
  if (doc == 0) return "Script failed validation, and the report could not be parsed.";
  std::string out = "Script failed validation. ";
  // The report's content[0].text is itself JSON; its first message is added, and when it cannot be
  // parsed the answer ends after "Script failed validation. ".
  const std::int32_t inner = W_JSON_ParseString(W_JSON_GetStringByPath(doc, u"content[0].text"));
  if (inner != 0) {
    out += INT_WstrToUtf8(W_JSON_GetStringByPath(inner, u"messages[0].message"));
    W_JSON_FreeHandle(inner);
  }
  W_JSON_FreeHandle(doc);
  return out;
}

std::int32_t INT_FindToolNameInText(std::string_view text, std::string& tool_name) {
  tool_name.clear();
  // Only a CR LF ends the first line; a lone LF leaves the following text in it.
  const std::string first = TextUpperAscii(TextTrimBlanks(text.substr(0, text.find("\r\n"))));
  if (first.empty()) return 0;
  // Tools are tried in directory order and any name found anywhere in the line wins: with run
  // listed before run_all, a line "RUN_ALL now" answers run.
  for (std::int32_t i = 1; i <= MCP_ToolDirectoryUBound(); ++i) {
    const std::string name = TextUpperAscii(MCP_ToolNameAt(i));
    if (name.empty() || first.find(name) == std::string::npos) continue;
    tool_name = TextLowerAscii(name);
    return 1;
  }
  return 0;
}
