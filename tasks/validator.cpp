// The VRK script validator: a first pass collects labels and variable
// definitions, a per-line pass checks variable uses, inline comments,
// command forms and jump targets, and a last pass balances IF blocks.
// Messages come out grouped by pass, which clients read as the order of
// the findings.
#include "tasks/validator.h"

#include <map>
#include <set>

#include "foundation/text_ascii.h"
#include "json/encoding.h"
#include "json/json.h"
#include "server/rpc/tool_results.h"
#include "server/util/text_util.h"
#include "server/util/utl_wildcard.h"

namespace {

constexpr std::string_view kPragma = "' NoSyntax Check";
// Characters allowed in a variable's identifier part: ASCII letters, digits, '_' and '@'.
constexpr std::string_view kIdentifierChars =
    "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ_@0123456789";
// Lines beginning with any of these heads are skipped by the variable-use check, because the first
// pass already judged the variable they define.
constexpr std::string_view kVariableCommands[] = {"VAR.", "CAL.", "VAB.", "VAC.", "VAF.", "VAI.", "VAN.", "VAO.",
                                                   "VAP.", "VAS.", "VAU.", "VAV.", "VBA.", "VFP.", "VIN."};

bool IsIdentifierChar(char c) { return kIdentifierChars.find(c) != std::string_view::npos; }

std::string_view Trim(std::string_view s) { return TextTrimBlanks(s); }

// The text up to the first blank, the whole text when it has none.
std::string_view FirstWord(std::string_view s) { return s.substr(0, s.find(' ')); }

// Text shorter than four characters gives a shorter result, which is why callers check its size
// before indexing.
std::string UpperFirst4(std::string_view t) { return TextUpperAscii(t.substr(0, 4)); }

// A finding: line is 1-based, text is the raw line, error false means a warning, and rule views
// one of the rule id literals passed to Add.
struct Message {
  std::int32_t line;
  std::string text;
  bool error;
  std::string_view rule;
  std::string message;
  std::string suggestion;
};

// One validation: its label and variable sets and its findings.
class Validation {
 public:
  // The span does not own the lines, so the caller's vector must outlive the Validation.
  explicit Validation(std::span<const std::string> lines) : lines_(lines) {}

  // The first pass must cover every line before the checks, so that jumps to later labels and uses
  // of variables defined further down are not reported.
  void Run() {
    for (std::size_t i = 0; i < lines_.size(); ++i) FirstPass(Line(i), Trim(lines_[i]));
    for (std::size_t i = 0; i < lines_.size(); ++i) CheckLine(Line(i), lines_[i]);
    CheckIfBlocks();
  }

  const std::vector<Message>& messages() const { return messages_; }

 private:
  // Converts a 0-based index to the 1-based line number that clients see.
  static std::int32_t Line(std::size_t i) { return static_cast<std::int32_t>(i + 1); }

  void Add(std::int32_t line, std::string_view text, bool error, std::string_view rule, std::string message,
           std::string suggestion) {
    messages_.push_back({line, std::string(text), error, rule, std::move(message), std::move(suggestion)});
  }

  // ---- First pass: labels and definitions ----

  void FirstPass(std::int32_t line, std::string_view t) {
    if (t.empty()) return;
    if (t[0] == ':') {
      labels_.emplace(std::string(t.substr(1)), line);  // keeps the first definition
      return;
    }
    if (t[0] == '\'' || t[0] == '#' || t[0] == '%') return;
    // A line such as "$$ABC=5" defines $$ABC; '$$' lines without '=' are left to the later checks.
    if (t.starts_with("$$") && t.find('=') != std::string_view::npos) return Assignment(line, t);
    const std::string head = UpperFirst4(t);
    if (head.size() == 4 && head[0] == 'V' && head[3] == '.') return VarParamCommand(line, t);
    // CAL. and CAX. are treated as assignments even though they do not begin with 'V'.
    if (head == "CAL." || head == "CAX.") return Assignment(line, t);
  }

  void Assignment(std::int32_t line, std::string_view t) {
    const std::size_t eq = t.find('=');
    // Only reachable from CAL./CAX. lines, because the '$$' path already requires '='.
    if (eq == std::string_view::npos) {
      Add(line, t, true, "SYN-005", "Invalid assignment. Missing '='.",
          "An assignment command must be in the format 'CMD.$$VAR=value' or '$$VAR=value'.");
      return;
    }
    std::string_view target = Trim(t.substr(0, eq));
    // For "CAL.$$ABC=1+2" the text before '=' is "CAL.$$ABC"; the part after the first dot, cut at
    // any further dot, gives "$$ABC".
    if (const std::size_t dot = target.find('.'); dot != std::string_view::npos) {
      std::string_view rest = target.substr(dot + 1);
      target = Trim(rest.substr(0, rest.find('.')));
    }
    if (target.empty()) {
      Add(line, t, true, "SYN-005", "Missing variable before '='.",
          "A command like VAR. or CAL. must be followed by a variable, an equals sign, and a value.");
      return;
    }
    VarDefinition(line, t, target);
  }

  void VarParamCommand(std::int32_t line, std::string_view t) {
    std::string_view param = Trim(t.substr(4));
    // The parameter ends at the first '=', '|' or blank, so "VAS.$$ABC|x" and "VAR.$$ABC=1" both
    // give "$$ABC".
    param = Trim(param.substr(0, param.find_first_of("=| ")));
    if (param.empty()) {
      Add(line, t, true, "SYN-006", "Missing variable parameter for command.",
          "This command requires a variable as its first parameter.");
      return;
    }
    VarDefinition(line, t, param);
  }

  void VarDefinition(std::int32_t line, std::string_view t, std::string_view name) {
    if (!name.starts_with("$$")) {
      Add(line, t, true, "VAR-002", "Invalid variable definition '" + std::string(name) + "'.",
          "Variables must start with '$$'.");
      return;
    }
    // The identifier after '$$' must be exactly three identifier characters; a nonzero result is
    // taken as invalid, whatever the reason.
    if (INT_IsValidVarName(name.substr(2), 3) != 0) {
      Add(line, t, true, "VAR-001", "Invalid variable definition '" + std::string(name) + "'.",
          "The identifier part of a variable (after '$$') must be exactly 3 characters long.");
      return;
    }
    // The stored name keeps its '$$' prefix, which is how CheckVariableUses looks it up.
    variables_.emplace(name);
  }

  // ---- Per-line pass ----

  void CheckLine(std::int32_t line, std::string_view raw) {
    const std::string_view t = Trim(raw);
    CheckVariableUses(line, raw, t);
    CheckInlineComment(line, raw, t);
    CheckCommandForm(line, raw, t);
    CheckJumpTarget(line, raw, t);
  }

  void CheckVariableUses(std::int32_t line, std::string_view raw, std::string_view t) {
    const std::string head = UpperFirst4(t);
    for (std::string_view command : kVariableCommands)
      if (head == command) return;
    std::size_t pos = 0;
    // Scans the raw line for each "$$" and extends the name over identifier characters, so
    // "MBX.$$ABCD" yields ident "ABCD".
    while ((pos = raw.find("$$", pos)) != std::string_view::npos) {
      std::size_t end = pos + 2;
      while (end < raw.size() && IsIdentifierChar(raw[end])) ++end;
      const std::string_view ident = raw.substr(pos + 2, end - pos - 2);
      const std::string_view name = raw.substr(pos, end - pos);
      // A name defined anywhere in the script passes; otherwise it is reported only when its
      // identifier is not three valid characters.
      if (!variables_.contains(name) && INT_IsValidVarName(ident, 3) != 0)
        Add(line, raw, true, "VAR-001", "Invalid variable name '$$" + std::string(ident) + "'.",
            "The identifier part must be exactly 3 valid characters.");
      pos = end;
    }
  }

  void CheckInlineComment(std::int32_t line, std::string_view raw, std::string_view t) {
    // Any apostrophe after the first character counts as a comment start, and the finding is only
    // a warning.
    if (t.empty() || t[0] == '\'') return;
    const std::size_t quote = t.find('\'');
    if (quote == std::string_view::npos) return;
    std::string_view comment = t.substr(quote + 1);
    comment = comment.substr(0, comment.find('\''));
    Add(line, raw, false, "SYN-002",
        "Inline comments are not allowed. Comments must start at the beginning of a new line.",
        "Move the comment '" + std::string(comment) + "' to its own line.");
  }

  // The target before '=' must be exactly five characters, "$$" plus three valid ones; "$$ABC = 5"
  // passes after trimming.
  static bool IsValidAssignmentLine(std::string_view t) {
    if (!t.starts_with("$$")) return false;
    const std::size_t eq = t.find('=');
    if (eq == std::string_view::npos) return false;
    const std::string_view target = Trim(t.substr(0, eq));
    return target.size() == 5 && target.starts_with("$$") && INT_IsValidVarName(target.substr(2), 3) == 0;
  }

  void CheckCommandForm(std::int32_t line, std::string_view raw, std::string_view t) {
    // Comments, '#' and '%' lines and labels are not commands.
    if (t.empty() || std::string_view("'#:%").find(t[0]) != std::string_view::npos) return;
    if (IsValidAssignmentLine(t)) return;
    // The command word ends at the first blank or '|'; "MBXX.Hi" has its dot at index 4 and gets
    // the three-letter error.
    const std::string word(t.substr(0, t.find_first_of(" |")));
    const std::size_t dot = word.find('.');
    if (dot == std::string::npos) {
      Add(line, raw, true, "SYN-001",
          "Malformed command '" + word +
              "'. Commands must contain a dot ('.') separating the command from its parameters.",
          "Ensure the command is correct, for example 'VAR.' or 'MCP.ReturnResult'.");
      return;
    }
    if (dot != 3)
      Add(line, raw, true, "SYN-001",
          "Malformed command '" + word + "'. The base command part before the dot ('" + word.substr(0, dot) +
              "') must be 3 letters long.",
          "Correct the base command to a valid 3-letter code, for example 'VAR.' or 'MBX.'.");
  }

  void CheckJumpTarget(std::int32_t line, std::string_view raw, std::string_view t) {
    // Only a first word of exactly "GTO." or "JMP." matches, so the target must follow a blank;
    // label lookup is case-sensitive.
    const std::string word = TextUpperAscii(FirstWord(t));
    if (word != "GTO." && word != "JMP.") return;
    const std::string_view target = Trim(t.substr(4));
    // A target given by a variable is accepted unchecked, since its value is known only at run
    // time.
    if (target.starts_with("$$") || labels_.contains(target)) return;
    Add(line, raw, true, "FLOW-001", "Jump to undefined label '" + std::string(target) + "'.",
        "Ensure that a line ':" + std::string(target) +
            "' exists somewhere in your script, or correct the spelling.");
  }

  // ---- IF balance ----

  void CheckIfBlocks() {
    std::vector<std::int32_t> open;
    for (std::size_t i = 0; i < lines_.size(); ++i) {
      // Any line whose uppercased text has 'I' first and '.' fourth, such as IVV. or IEF., opens a
      // block; each EIF. closes the most recent one.
      const std::string u = TextUpperAscii(Trim(lines_[i]));
      if (u.size() >= 4 && u[0] == 'I' && u[3] == '.') {
        open.push_back(Line(i));
      } else if (FirstWord(u) == "EIF.") {
        if (open.empty())
          Add(Line(i), lines_[i], true, "SYN-004",
              "Mismatched 'EIF.'. No open 'IF' block was found for this 'EIF.'.",
              "Remove this 'EIF.' or ensure it matches an 'IVV.', 'IEF.', etc. command.");
        else
          open.pop_back();
      }
    }
    // Openings left on the stack are reported in the order they appeared.
    for (std::int32_t line : open)
      Add(line, lines_[static_cast<std::size_t>(line - 1)], true, "SYN-003",
          "Unclosed 'IF' block. This command must have a corresponding 'EIF.' command later in the script.",
          "Add an 'EIF.' command after the conditional block.");
  }

  std::span<const std::string> lines_;
  // The transparent comparator lets string_view targets be looked up without building a string.
  std::map<std::string, std::int32_t, std::less<>> labels_;
  std::set<std::string, std::less<>> variables_;
  std::vector<Message> messages_;
};

// Produces a quoted JSON string literal from UTF-8 text.
std::u16string JsonString(std::string_view utf8) { return u"\"" + INT_JsonEscapeW(INT_Utf8ToWstr(utf8), 0) + u"\""; }

// The fixed answer when not even an error response can be built.
constexpr std::string_view kBuilderError =
    "{\"status\":\"FAILED\", \"content\":[{\"type\":\"text\",\"text\":\"Internal JSON builder error\"}]}";

// A response document serialized compactly as UTF-8; frees the document.
std::string Serialize(std::int32_t doc) {
  // A zero handle means building failed, so the fixed text stands in for the response.
  if (doc == 0) return std::string(kBuilderError);
  std::string text = INT_WstrToUtf8(W_JSON_ToString(doc, 0, 0));
  W_JSON_FreeHandle(doc);
  return text;
}

std::string FailureReport(std::u16string_view text) { return Serialize(MCP_BuildErrorResult(u"FAILED", text)); }

// Status is ERRORS when any finding is an error, WARNINGS when there are only warnings, and VALID
// when there are none.
std::string BuildReport(const std::vector<Message>& messages) {
  bool errors = false;
  bool warnings = false;
  // The conditional picks which flag to set, so one pass over the findings decides both.
  for (const Message& m : messages) (m.error ? errors : warnings) = true;
  const std::u16string status = errors ? u"ERRORS" : warnings ? u"WARNINGS" : u"VALID";

  std::int32_t doc = W_JSON_ParseString(u"{}");
  if (doc == 0) return FailureReport(u"Internal error: Could not create validation document.");
  // The messages array is written by hand as JSON text with its keys in alphabetical order, then
  // inserted raw into the document.
  std::u16string list = u"[";
  for (const Message& m : messages) {
    if (list.size() > 1) list += u',';
    list += u"{\"line_content\":" + JsonString(m.text) + u",\"line_number\":" + INT_PlainNumberW(m.line) +
            u",\"message\":" + JsonString(m.message) + u",\"rule_id\":" + JsonString(m.rule) +
            u",\"severity\":" + (m.error ? u"\"Error\"" : u"\"Warning\"") +
            u",\"suggestion\":" + JsonString(m.suggestion) + u"}";
  }
  list += u"]";
  W_JSON_ObjectSetStringByPath(doc, u"status", status);
  W_JSON_SetRawJsonByPath(doc, u"messages", list);
  const std::u16string inner = W_JSON_ToString(doc, 0, 0);
  W_JSON_FreeHandle(doc);

  // The status and the serialized inner document are wrapped in the client response; zero means
  // that wrapping failed.
  const std::int32_t response = UTL_BuildClientResponse(status, inner);
  if (response == 0) return FailureReport(u"Internal error: Could not build final client response.");
  return Serialize(response);
}

}  // namespace

// Returns 3 for empty text, 2 for a character outside the identifier set, 1 for a wrong length
// when wanted is positive, and 0 otherwise; wanted of 0 or less skips the length rule.
std::int32_t INT_IsValidVarName(std::string_view text, std::int32_t wanted) {
  if (text.empty()) return 3;
  for (char c : text)
    if (!IsIdentifierChar(c)) return 2;
  if (wanted > 0 && text.size() != static_cast<std::size_t>(wanted)) return 1;
  return 0;
}

// The split lines are moved out of the helper's array instead of being copied.
std::vector<std::string> INT_CutScriptLines(std::string_view script) {
  UTL_TextArray lines;
  UTL_SplitLines(script, lines);
  return std::move(lines.items);
}

std::string INT_ValidateScript(std::span<const std::string> lines) {
  if (!lines.empty() && Trim(lines[0]) == kPragma)
    return Serialize(
        UTL_BuildClientResponse(u"SKIPPED", u"Syntax validation was skipped due to 'NoSyntax Check' pragma."));
  Validation validation(lines);
  validation.Run();
  return BuildReport(validation.messages());
}
