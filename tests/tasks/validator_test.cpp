// The script validator: each rule's finding on a minimal script, the order
// of the findings, the pragma and the exact report text.
#include "tasks/validator.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "json/encoding.h"
#include "json/json.h"

namespace {

// One entry of the inner report's "messages" array, filled by Parse from the members line_number,
// rule_id, severity, line_content, message and suggestion.
struct Finding {
  std::int32_t line;
  std::string rule;
  std::string severity;
  std::string content;
  std::string message;
  std::string suggestion;
};

// outer_status comes from the outer JSON document, inner_status from the JSON text held in its
// content[0].text; findings stay empty when that text is not JSON.
struct Report {
  std::string outer_status;
  std::string inner_status;
  std::vector<Finding> findings;
};

// Reads the value at path as a string and turns it into UTF-8, so every field compares against
// ordinary std::string literals.
std::string Str(std::int32_t doc, std::u16string_view path) {
  return INT_WstrToUtf8(W_JSON_GetValueAsString(doc, path));
}

// The validator's answer is two JSON layers: an outer document whose first content entry carries,
// as a string, a second JSON document with the findings.
Report Parse(const std::string& text) {
  Report r;
  const std::int32_t outer = W_JSON_ParseString(INT_Utf8ToWstr(text));
  // A handle of 0 means the text did not parse, and the failing text is printed with the
  // expectation.
  EXPECT_NE(outer, 0) << text;
  r.outer_status = Str(outer, u"status");
  // The inner text is read from the outer handle, so this must run before the outer handle is
  // freed on the next line.
  const std::int32_t inner = W_JSON_ParseString(W_JSON_GetStringByPath(outer, u"content[0].text"));
  W_JSON_FreeHandle(outer);
  // A content text that is not JSON, such as the sentence of a skipped report, parses to 0; the
  // report then keeps only the outer status.
  if (inner == 0) return r;
  r.inner_status = Str(inner, u"status");
  const std::int32_t n = W_JSON_GetArraySizeByPath(inner, u"messages");
  for (std::int32_t i = 0; i < n; ++i) {
    // Builds the path prefix for one entry; for i = 2 it is "messages[2]." and the member name is
    // appended to it.
    const std::u16string p = u"messages[" + INT_Utf8ToWstr(std::to_string(i)) + u"].";
    // line_number is read as text and converted with std::stoi, so a non-numeric value would throw
    // here.
    r.findings.push_back({std::stoi(Str(inner, p + u"line_number")), Str(inner, p + u"rule_id"),
                          Str(inner, p + u"severity"), Str(inner, p + u"line_content"),
                          Str(inner, p + u"message"), Str(inner, p + u"suggestion")});
  }
  W_JSON_FreeHandle(inner);
  return r;
}

// Runs the validator on the lines and splits its answer into a Report.
Report Validate(const std::vector<std::string>& lines) { return Parse(INT_ValidateScript(lines)); }

// Rule ids with their line numbers, in report order: "3:SYN-001".
std::vector<std::string> Rules(const Report& r) {
  std::vector<std::string> out;
  for (const Finding& f : r.findings) out.push_back(std::to_string(f.line) + ":" + f.rule);
  return out;
}

// what names the case in failure traces; status is expected for both outer and inner status, and
// rules in the Rules format, in report order.
struct RuleCase {
  const char* what;
  std::vector<std::string> lines;
  std::string status;
  std::vector<std::string> rules;
};

TEST(ValidatorTest, RulesOnMinimalScripts) {
  const RuleCase cases[] = {
      {"empty script", {}, "VALID", {}},
      {"balanced IF", {"IVV.$$RES=6", "MBX.Yes", "EIF."}, "VALID", {}},
      {"run-file template", {"VAR.$$FIL=C:\\x.vrk", "IEF.$$FIL", "  JNF.$$FIL", "ELS.", "EIF."}, "VALID", {}},
      {"stray EIF.", {"EIF."}, "ERRORS", {"1:SYN-004"}},
      {"unclosed IF", {"IEF.$$FIL"}, "ERRORS", {"1:SYN-003"}},
      {"unclosed IFs from the earliest", {"IVV.1=1", "IVS.$$AAA=$$BBB", "EIF.", "IFC.x"}, "ERRORS",
       {"1:SYN-003", "4:SYN-003"}},
      {"inline comment", {"MBX.It's done"}, "WARNINGS", {"1:SYN-002"}},
      {"short variable defined and used", {"$$AB=5"}, "ERRORS", {"1:VAR-001", "1:VAR-001", "1:SYN-001"}},
      {"variable command without variable", {"VAR.=5"}, "ERRORS", {"1:SYN-006"}},
      {"definition without $$", {"CAL.RES=1"}, "ERRORS", {"1:VAR-002"}},
      {"CAL. without target", {"CAL.=5"}, "ERRORS", {"1:SYN-005"}},
      {"CAX. without =", {"CAX.$$RES"}, "ERRORS", {"1:SYN-005"}},
      {"long base", {"ABCD.x"}, "ERRORS", {"1:SYN-001"}},
      {"no dot", {"VARX"}, "ERRORS", {"1:SYN-001"}},
      {"preprocessor, label and macro lines", {"#INC:x", ":Start", "%Macro", "JMP. Start"}, "VALID", {}},
      {"label case-sensitive", {":Loop", "JMP. loop"}, "ERRORS", {"2:FLOW-001"}},
      {"indented jump to label", {":Loop", "  JMP. Loop"}, "VALID", {}},
      {"jump through a variable", {"JMP. $$DST"}, "VALID", {}},
      {"jump without blank is no jump check", {"JMP.Skip"}, "VALID", {}},
      {"comment use of bad variable", {"' uses $$X"}, "ERRORS", {"1:VAR-001"}},
      {"bad variable twice", {"MBX.$$X and $$X"}, "ERRORS", {"1:VAR-001", "1:VAR-001"}},
      {"long variable defined then used", {"VAR.$$LONG=1", "MBX.$$LONG"}, "ERRORS", {"1:VAR-001", "2:VAR-001"}},
      {"variable commands skip the use check", {"VAR.$$ABC=$$X"}, "VALID", {}},
      {"pragma only on the first line", {"VAR.$$AAA=1", "' NoSyntax Check", "EIF."}, "ERRORS", {"3:SYN-004"}},
      {"pragma in other case", {"' nosyntax check", "EIF."}, "ERRORS", {"2:SYN-004"}},
      {"passes in order", {"IVV.1=1", "$$AB=5", "EIF.", "EIF.", "MBX.a'b"}, "ERRORS",
       {"2:VAR-001", "2:VAR-001", "2:SYN-001", "5:SYN-002", "4:SYN-004"}},
  };
  for (const RuleCase& c : cases) {
    // Adds the case's name to every failure inside this iteration.
    SCOPED_TRACE(c.what);
    const Report r = Validate(c.lines);
    EXPECT_EQ(r.outer_status, c.status);
    EXPECT_EQ(r.inner_status, c.status);
    EXPECT_EQ(Rules(r), c.rules);
  }
}

// With "$$AB=5" the three findings are the definition check, the use check and the dot check, in
// that order.
TEST(ValidatorTest, MessagesCarryTheirTexts) {
  Report r = Validate({"$$AB=5"});
  ASSERT_EQ(r.findings.size(), 3u);
  EXPECT_EQ(r.findings[0].message, "Invalid variable definition '$$AB'.");
  EXPECT_EQ(r.findings[0].suggestion,
            "The identifier part of a variable (after '$$') must be exactly 3 characters long.");
  EXPECT_EQ(r.findings[1].message, "Invalid variable name '$$AB'.");
  EXPECT_EQ(r.findings[2].message,
            "Malformed command '$$AB=5'. Commands must contain a dot ('.') separating the command from its "
            "parameters.");

  r = Validate({"  MBX.It's done  "});
  ASSERT_EQ(r.findings.size(), 1u);
  EXPECT_EQ(r.findings[0].severity, "Warning");
  EXPECT_EQ(r.findings[0].suggestion, "Move the comment 's done' to its own line.");
  EXPECT_EQ(r.findings[0].content, "  MBX.It's done  ");  // per-line pass keeps the line as written

  r = Validate({"  CAL.RES=1  "});
  ASSERT_EQ(r.findings.size(), 1u);
  EXPECT_EQ(r.findings[0].content, "CAL.RES=1");  // first pass carries the trimmed line
  EXPECT_EQ(r.findings[0].message, "Invalid variable definition 'RES'.");
  EXPECT_EQ(r.findings[0].suggestion, "Variables must start with '$$'.");

  // The quoted command stops before the '|', so only "ABCD.x" appears in the message.
  r = Validate({"ABCD.x|y"});
  ASSERT_EQ(r.findings.size(), 1u);
  EXPECT_EQ(r.findings[0].message,
            "Malformed command 'ABCD.x'. The base command part before the dot ('ABCD') must be 3 letters long.");

  r = Validate({"GTO. Nowhere"});
  ASSERT_EQ(r.findings.size(), 1u);
  EXPECT_EQ(r.findings[0].message, "Jump to undefined label 'Nowhere'.");
  EXPECT_EQ(r.findings[0].suggestion,
            "Ensure that a line ':Nowhere' exists somewhere in your script, or correct the spelling.");

  // A "$$" followed by a blank or a non-ASCII letter is reported with an empty identifier, so both
  // findings quote '$$'.
  r = Validate({"MBX.$$ and $$ÄBC"});
  ASSERT_EQ(r.findings.size(), 2u);
  EXPECT_EQ(r.findings[0].message, "Invalid variable name '$$'.");
  EXPECT_EQ(r.findings[1].message, "Invalid variable name '$$'.");
  EXPECT_EQ(r.findings[1].content, "MBX.$$ and $$ÄBC");  // non-ASCII text comes through unchanged
}

// The expected text shows members in alphabetical order with no whitespace, and the inner report
// embedded as an escaped string.
TEST(ValidatorTest, ReportTextIsCompact) {
  EXPECT_EQ(INT_ValidateScript(std::vector<std::string>{}),
            R"({"content":[{"text":"{\"messages\":[],\"status\":\"VALID\"}","type":"text"}],"status":"VALID"})");
  const std::string report = INT_ValidateScript(std::vector<std::string>{"EIF."});
  // An error report contains kValidationErrorsMark, so a caller can detect errors without parsing
  // the JSON.
  EXPECT_NE(report.find(kValidationErrorsMark), std::string::npos);
  EXPECT_EQ(report,
            R"({"content":[{"text":"{\"messages\":[{\"line_content\":\"EIF.\",\"line_number\":1,)"
            R"(\"message\":\"Mismatched 'EIF.'. No open 'IF' block was found for this 'EIF.'.\",)"
            R"(\"rule_id\":\"SYN-004\",\"severity\":\"Error\",\"suggestion\":\"Remove this 'EIF.' or )"
            R"(ensure it matches an 'IVV.', 'IEF.', etc. command.\"}],\"status\":\"ERRORS\"}","type":"text"}],)"
            R"("status":"ERRORS"})");
}

TEST(ValidatorTest, PragmaSkipsEveryRule) {
  EXPECT_EQ(INT_ValidateScript(std::vector<std::string>{"  ' NoSyntax Check  ", "EIF.", "$$A=1"}),
            R"({"content":[{"text":"Syntax validation was skipped due to 'NoSyntax Check' pragma.","type":"text"}],)"
            R"("status":"SKIPPED"})");
}

// Per these cases, an empty name gives 3, a bad character 2 and a wrong length 1; "a_@" passes
// with 0, and a wanted length of 0 accepts five characters.
TEST(ValidatorTest, VariableNameCodes) {
  const struct {
    const char* name;
    std::int32_t wanted;
    std::int32_t code;
  } cases[] = {{"", 3, 3}, {"A-B", 3, 2}, {"AB", 3, 1}, {"a_@", 3, 0}, {"ABCDE", 0, 0}};
  for (const auto& c : cases) EXPECT_EQ(INT_IsValidVarName(c.name, c.wanted), c.code) << c.name;
}

TEST(ValidatorTest, CutLinesKeepLineNumbers) {
  EXPECT_EQ(INT_CutScriptLines("A\r\nB\rC\nD"), (std::vector<std::string>{"A", "B", "C", "D"}));
  EXPECT_EQ(INT_CutScriptLines("A\r\n\r\nB\r\n"), (std::vector<std::string>{"A", "", "B", ""}));
  EXPECT_TRUE(INT_CutScriptLines("").empty());
  const Report r = Validate(INT_CutScriptLines("VAR.$$AAA=1\r\n\r\nIEF.$$AAA\r\n"));
  EXPECT_EQ(Rules(r), std::vector<std::string>{"3:SYN-003"});
}

}  // namespace
