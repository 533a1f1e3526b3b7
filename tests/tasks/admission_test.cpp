/*
 * Tests script admission: detection of code written in other languages, the whole
 * ValidateAndSecureScript path with its JSON refusals, the command blacklist and whitelist with
 * saving and loading, the plain checks, and finding a tool name in a text. Each test begins with
 * the script defaults applied. TearDown applies them again and empties the whitelist, so list
 * settings set by one test do not reach the next.
 */
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "foundation/text_ascii.h"
#include "json/encoding.h"
#include "json/json.h"
#include "server/tools/tool_directory.h"
#include "server/tools/tool_registration.h"
#include "tasks/admission.h"
#include "tasks/tasks.h"
#include "tasks/validator.h"
#include "tests/support/temp_folder.h"

namespace {

// Appended only to the Python and Java messages; the other messages end without an example.
const std::string kExample =
    "\r\n\r\nCorrect VRK Example:\r\nCAL.$$RES=My Answer\r\nMCP.ReturnResult|$$RES";
const std::string kPython =
    "The provided code appears to be Python, not an VRK script. VRK uses a command-based syntax." + kExample;
const std::string kJava =
    "The provided code appears to be Java, not an VRK script. VRK uses a command-based syntax." + kExample;
const std::string kJavaScript =
    "The provided code appears to be JavaScript, not an VRK script. VRK uses commands like 'VAR.' for variables and "
    "'FOR.' for loops.";
const std::string kBatch =
    "The provided code appears to be a Batch script, not an VRK script. Please provide valid VRK commands.";
const std::string kOperators =
    "The provided code contains operators like '==' or '++', which are not valid in VRK script. Please use VRK "
    "commands like 'IVV.' for comparison and 'VIC.' for incrementing.";

// Takes ownership of the document handle: it converts the document to UTF-8 text and frees the
// handle.
std::string Json(std::int32_t doc) {
  std::string text = INT_WstrToUtf8(W_JSON_ToString(doc, 0, 0));
  W_JSON_FreeHandle(doc);
  return text;
}

class AdmissionTest : public ::testing::Test {
 protected:
  void SetUp() override { MCP_ApplyScriptDefaults(); }
  void TearDown() override {
    MCP_ApplyScriptDefaults();
    MCP_SetCommandWhitelist("");
  }
};

TEST_F(AdmissionTest, ForeignLanguagesAreExplained) {
  // text refers to the message constants, which outlive the cases; none stands for a script
  // detected as VRK.
  struct Case {
    std::vector<std::string> lines;
    const std::string& text;
  };
  const std::string none;
  const std::vector<Case> cases = {
      {{"", "print(\"x\")"}, kPython},
      {{"import os"}, kPython},
      {{"VAR.$$X=1", "VAR.$$Y=value:"}, kPython},  // any line ending in ":" counts
      {{"  return 1;"}, kJava},
      {{"public class X {"}, kJava},
      {{"var x = 1"}, kJavaScript},
      {{"echo hello"}, kBatch},
      {{"SET x=1"}, kBatch},
      {{"VAR.$$X=a==b"}, kOperators},
      {{"VAR.$$X+=1"}, kOperators},
      {{"VAR.$$X=1", "FOR.x", "MCP.ReturnResult|$$X"}, none},
      {{"echo.x"}, none},  // a VRK command line is one word
  };
  // The last line of the case is printed so that a failure shows which case failed.
  for (const Case& c : cases) EXPECT_EQ(INT_DetectForeignLanguage(c.lines), c.text) << c.lines.back();
}

TEST_F(AdmissionTest, AdmissionRefusesForeignCodeAndSyntaxErrors) {
  // 0 means the script was admitted; a refusal returns a JSON document handle, which Json reads
  // and frees.
  EXPECT_EQ(ValidateAndSecureScript("VAR.$$RES=1\r\nMCP.ReturnResult|$$RES"), 0);
  EXPECT_EQ(ValidateAndSecureScript("' NoSyntax Check\r\n$$AB=5"), 0);  // the pragma skips validation

  const std::string foreign = Json(ValidateAndSecureScript("def main():\n  pass"));
  // The message appears escaped twice, as the content text and as the error message, under the
  // status ERROR.
  EXPECT_EQ(foreign, R"({"content":[{"text":")" + INT_WstrToUtf8(INT_JsonEscapeW(INT_Utf8ToWstr(kPython), 0)) +
                         R"(","type":"text"}],"error":{"message":")" +
                         INT_WstrToUtf8(INT_JsonEscapeW(INT_Utf8ToWstr(kPython), 0)) +
                         R"(","type":"FAILED"},"status":"ERROR"})");

  // A script with a syntax error is answered with the validation report.
  const std::vector<std::string> bad = {"VAR.$$X=1", "EIF."};
  const std::string refused = Json(ValidateAndSecureScript("VAR.$$X=1\r\nEIF."));
  // A syntax error is answered with exactly the text of the validation report for the same lines.
  EXPECT_EQ(refused, INT_ValidateScript(bad));
  EXPECT_NE(refused.find(R"("status":"ERRORS")"), std::string::npos);
}

TEST_F(AdmissionTest, Blacklist) {
  // Entries are trimmed, upper-cased and given a trailing ".", and empty ones are dropped, so "
  // run , del.,, " becomes "RUN.,DEL.".
  MCP_SetCommandBlacklist(" run , del.,, ");
  EXPECT_EQ(MCP_GetCommandBlacklist(), "RUN.,DEL.");
  std::string word;
  EXPECT_EQ(INT_CheckBlacklist("VAR.$$X=1\n  run.notepad", word),
            "Error executing tool 'task_execute' (Code: SECURITY_BLACKLIST): Execution blocked: Forbidden command "
            "'RUN.' found in script.");
  EXPECT_EQ(word, "RUN.");
  // None of these match: a comment line, a word with no dot, a label line, and a different command
  // that merely begins with RUN.
  EXPECT_EQ(INT_CheckBlacklist("' run.x\r\nRUNX\r\n:run.label\r\nRUNS.x", word), "");
  EXPECT_EQ(word, "");
  const std::string refused = Json(ValidateAndSecureScript("VAR.$$XYZ=1\r\nDEL.$$XYZ"));
  EXPECT_NE(refused.find(R"("error":{"message":"Error executing tool 'task_execute' (Code: SECURITY_BLACKLIST))"),
            std::string::npos)
      << refused;

  TempFolder dir;
  ASSERT_EQ(MCP_SaveCommandBlacklist(dir.ansi("list.txt")), 1);
  // Saved as one line ending in CRLF.
  EXPECT_EQ(dir.get("list.txt"), "RUN.,DEL.\r\n");
  MCP_SetCommandBlacklist("");
  EXPECT_EQ(MCP_GetCommandBlacklist(), "");
  EXPECT_EQ(INT_CheckBlacklist("RUN.x", word), "");
  ASSERT_EQ(MCP_LoadCommandBlacklist(dir.ansi("list.txt")), 1);
  EXPECT_EQ(MCP_GetCommandBlacklist(), "RUN.,DEL.");
  // A missing file returns 0.
  EXPECT_EQ(MCP_LoadCommandBlacklist(dir.ansi("missing.txt")), 0);
}

TEST_F(AdmissionTest, Whitelist) {
  std::string word;
  MCP_SetCommandWhitelist("var");
  // The list is ignored until the whitelist mode is switched on.
  EXPECT_EQ(INT_CheckWhitelist("MBX.Hi", word), "");  // mode off
  MCP_EnableCommandWhitelist(1);
  // "$$X=5" is not a command line and is allowed; MBX. is the first command not on the list.
  EXPECT_EQ(INT_CheckWhitelist("VAR.$$X=1\r\n$$X=5\r\nMBX.Hi", word),
            "Error executing tool 'task_execute' (Code: SECURITY_WHITELIST): Execution blocked: Command 'MBX.' is "
            "not on the approved list (whitelist).");
  EXPECT_EQ(word, "MBX.");
  // Matching ignores case, and commented lines are skipped.
  EXPECT_EQ(INT_CheckWhitelist("var.$$X=1\r\n' MBX.x", word), "");
  MCP_SetCommandWhitelist("");
  EXPECT_NE(INT_CheckWhitelist("VAR.$$X=1", word), "");  // an empty list refuses every command
  // Switched off here because TearDown only empties the list.
  MCP_EnableCommandWhitelist(0);
}

TEST_F(AdmissionTest, PlainChecks) {
  std::string message;
  // Returns 1 when the script passes and 0 with a message when it does not.
  EXPECT_EQ(INT_CheckScriptSimple("", message), 0);
  EXPECT_EQ(message, "The 'script_code' parameter cannot be empty.");
  EXPECT_EQ(INT_CheckScriptSimple("VAR.$$X=1\r\necho hi", message), 0);
  EXPECT_EQ(message, kBatch);
  EXPECT_EQ(INT_CheckScriptSimple("' just a comment\r\nhello", message), 0);
  // Only the first 69 characters of the longer message are compared.
  EXPECT_EQ(message.substr(0, 69), "The provided code does not contain any recognizable VRK commands. All");
  EXPECT_EQ(INT_CheckScriptSimple("  VAR.$$X=1", message), 1);
  EXPECT_EQ(message, "");

  EXPECT_EQ(INT_CheckScriptOnly("VAR.$$XYZ=1\r\nMCP.ReturnResult|$$XYZ"), "");
  // The first message of the report follows.
  EXPECT_EQ(INT_CheckScriptOnly("VAR.$$X=1\r\nEIF."), "Script failed validation. Invalid variable definition '$$X'.");
}

TEST_F(AdmissionTest, ToolNameOnTheFirstLine) {
  // Registering the tools makes the directory non-empty; the last entry's name is used.
  INT_RegisterAllTools();
  ASSERT_GE(MCP_ToolDirectoryUBound(), 1);
  const std::string name = MCP_ToolNameAt(MCP_ToolDirectoryUBound());
  std::string found;
  // The match ignores case, and the name is returned in lower case.
  EXPECT_EQ(INT_FindToolNameInText("run " + TextUpperAscii(name) + " now\r\nmore", found), 1);
  EXPECT_EQ(found, TextLowerAscii(name));
  // Only the first line is searched, and a miss leaves found empty.
  EXPECT_EQ(INT_FindToolNameInText("first line\r\n" + name, found), 0);
  EXPECT_EQ(found, "");
  EXPECT_EQ(INT_FindToolNameInText("  \r\n" + name, found), 0);
}

}  // namespace
