// The knowledge base: the built-in text and its records, the file format's
// edges, the bounds, and the writer's round trip.
#include "tasks/knowledge_base.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/http_state.h"
#include "foundation/log.h"
#include "json/encoding.h"
#include "tests/support/temp_folder.h"

namespace {

// Checks the knowledge-base tables. The built-in text is used when the named file is absent, and
// bytes written into a temporary folder are used to cover the file format. Every test starts from
// freshly prepared tables and releases them afterwards. Results are compared through Dump, which
// flattens each record's eleven text indexes, its parameters and its returns into one string. An
// index of zero means an absent field and prints as '-'. Later tests cover the bounds on entry and
// file size, growth of the parameter table, the pointer-check log and the writer's round trip.
class KnowledgeBaseTest : public ::testing::Test {
 protected:
  // Preparing before every test resets record, parameter and text counts to what a fresh load
  // sees; TearDown releases the tables again.
  void SetUp() override { INT_KB_PrepareTables(); }
  void TearDown() override { INT_KB_ReleaseTables(); }

  // Stored texts are wide strings, so they are converted to UTF-8 to compare with the narrow
  // literals used throughout.
  static std::string Text(std::int32_t index) { return INT_WstrToUtf8(INT_KB_Text(index)); }
  // Record positions start at 1, so Name(1) is the first record loaded.
  static std::string Name(std::int32_t position) { return Text(INT_KB_Record(position)->idxName); }

  // Every record as one line of its texts, parameters and returns.
  static std::vector<std::string> Dump() {
    std::vector<std::string> out;
    // Positions run from 1 up to and including the record count.
    for (std::int32_t i = 1; i <= INT_KB_RecordCount(); ++i) {
      const KbRecord& r = *INT_KB_Record(i);
      std::string line;
      // The fields are printed in a fixed order, each followed by '|'. A record holding only the
      // name A therefore dumps as '-|[A]|-|-|-|-|-|-|-|-|-|': type absent, then the name, then
      // nine absent fields.
      for (std::int32_t idx : {r.idxType, r.idxName, r.idxSyntax, r.idxDescription, r.idxCategory, r.idxSubcategory,
                               r.idxKeywords, r.idxRelated, r.idxSampleCalls, r.idxSampleScript, r.idxBody})
        line += (idx ? "[" + Text(idx) + "]" : "-") + "|";
      // Parameter and return lists hold references into their own tables, resolved here through
      // INT_KB_Param and INT_KB_Return; isOptional prints as its number.
      for (std::int32_t ref : r.paramList) {
        const VrkParamInfo p = INT_KB_Param(ref);
        line += "P(" + Text(p.idxName) + "," + Text(p.idxType) + "," + Text(p.idxDescription) + "," +
                std::to_string(p.isOptional) + ")";
      }
      for (std::int32_t ref : r.returnList) {
        const VrkReturnInfo v = INT_KB_Return(ref);
        line += "R(" + Text(v.idxName) + "," + Text(v.idxDestination) + "," + Text(v.idxType) + "," +
                Text(v.idxDescription) + ")";
      }
      out.push_back(line);
    }
    return out;
  }

  // Loads a file of the given bytes into fresh tables.
  std::int32_t LoadBytes(const std::string& bytes) {
    // Prepares the tables again so that records from SetUp or from an earlier case in a loop do
    // not carry over into this load.
    INT_KB_PrepareTables();
    folder_.put("VRK_Knowledgebase.txt", bytes);
    // Every caller expects LoadFrom to report 1 here.
    return INT_KB_LoadFrom(folder_.wide("VRK_Knowledgebase.txt"));
  }

  TempFolder folder_;
};

TEST_F(KnowledgeBaseTest, BuiltInTextGivesItsRecordsInOrder) {
  // A missing file is not an error: the call still returns 1 and the tables are filled from the
  // built-in text.
  EXPECT_EQ(INT_KB_LoadFrom(folder_.wide("missing.txt")), 1);
  const std::vector<std::string> names = {
      "ABOUT_VRK", "VRK_SYNTAX_OVERVIEW", "VRK_VARIABLES", "VRK_SPECIAL_FOLDERS", "VRK_PROTOTYPE_SYSTEM",
      "VRK_MACROS", "VRK_STANDARD_SEARCH_PATTERN", "VRK_GOLDEN_RULES", "VRK_SCRIPT_RETURNS",
      "EVALUATOR_CORE_LOGIC", "EVALUATOR_MATH_FUNCTIONS", "EVALUATOR_UNITS_CONSTANTS",
      "VAR.", "VAB.", "VAI.", "PNS.", "POV.", "CAL.", "CAX.", "STR.", "GSS.", "LEN.", "RPL.", "VTL.", "VTU.", "VBT.",
      "ARR.Dim Array", "ARR.Set Array", "ARR.Get Array", "ARR.Add Element", "ARR.Pack Array to Var",
      "IEF.", "CFF.", "CTF.", "ATF.", "DEL.", "MKD.", "WFF.", "CAP.", "STW.", "SCW.", "MBX.", "GUT.", "CLW.",
      "PRR.", "PRE.", "WFV.", "IVV.", "IVS.", "IVC.", "IVB.", "IFC.", "IVN.", "IVP.", "IFI.", "IDI.",
      "JMP.", "JIV.", "JIS.", "FOR.", "DOL.", "BRK.", "CON.", "PAU.", "ENR.", "END.",
      "EXE.", "EXB.", "EXX.", "EXO.", "EXF."};
  // ASSERT rather than EXPECT, so the loop below never indexes past the 71 expected names.
  ASSERT_EQ(INT_KB_RecordCount(), 71);
  std::int32_t topics = 0;
  std::int32_t with_body = 0;
  for (std::int32_t i = 1; i <= 71; ++i) {
    SCOPED_TRACE(i);
    // Records are numbered from 1 and the vector from 0, hence i - 1.
    EXPECT_EQ(Name(i), names[static_cast<std::size_t>(i - 1)]);
    const std::string type = Text(INT_KB_Record(i)->idxType);
    // The twelve topics come first and every later record is a command.
    EXPECT_EQ(type, i <= 12 ? "TOPIC" : "COMMAND");
    topics += type == "TOPIC";
    with_body += INT_KB_Record(i)->idxBody != 0;
  }
  EXPECT_EQ(topics, 12);
  EXPECT_EQ(with_body, 12 + 9);  // the topics, CAL. CAX. CAP. STW. SCW. PRR. WFV. IFC. DOL.
  // The built-in commands hold 110 parameters in all and declare no return blocks.
  EXPECT_EQ(INT_KB_ParamCount(), 110);
  EXPECT_EQ(INT_KB_ReturnCount(), 0);
  EXPECT_EQ(INT_KB_ParamRoom(), kKbParamRoom);  // an ordinary load grows nothing

  // Record 8 is VRK_GOLDEN_RULES. Its body keeps the blank line and ends with the CR LF of its
  // last line.
  EXPECT_EQ(Text(INT_KB_Record(8)->idxBody),
            "1. VARIABLES: Always '$$' plus exactly 3 characters (e.g., $$VAR, $$A1B). Total length must be 5.\r\n"
            "   - VALID:   $$CNT, $$RES, $$T01\r\n"
            "   - INVALID: $$COUNT (too long), $$C (too short), $VAR (one $ missing)\r\n"
            "\r\n"
            "2. COMMENTS: Always start a line with a single quote ('). Never add comments at the end of a command "
            "line.\r\n"
            "   - VALID:   ' This is a valid comment.\r\n"
            "   - INVALID: VAR.$$ABC=123 ' This comment is an error and part of the value.\r\n");

  // Record 13 is VAR., the first command. It has no body because its sample script is stored apart
  // from any body.
  const KbRecord& var = *INT_KB_Record(13);
  EXPECT_EQ(var.idxBody, 0);
  EXPECT_EQ(Text(var.idxSyntax), "VAR.P1=P2");
  EXPECT_EQ(Text(var.idxCategory), "Variables");
  ASSERT_EQ(var.paramList.size(), 2u);
  EXPECT_EQ(Text(INT_KB_Param(var.paramList[0]).idxType), "Variable");
  EXPECT_EQ(Text(INT_KB_Param(var.paramList[1]).idxType), "String");
  // OPTIONAL=No in the text gives 0.
  EXPECT_EQ(INT_KB_Param(var.paramList[1]).isOptional, 0);

  // Sample scripts after a body stay in it, the marker line included.
  for (std::int32_t i : {18, 19, 39, 40, 41, 61}) {
    SCOPED_TRACE(Name(i));
    // Positions 18, 19, 39, 40, 41 and 61 are CAL., CAX., CAP., STW., SCW. and DOL., six of the
    // nine commands with a body.
    EXPECT_NE(Text(INT_KB_Record(i)->idxBody).find("\r\n[SAMPLE_SCRIPT]\r\n"), std::string::npos);
  }
  // Record 20 is STR.
  const KbRecord& str = *INT_KB_Record(20);
  ASSERT_EQ(str.paramList.size(), 2u);
  EXPECT_EQ(Text(INT_KB_Param(str.paramList[1]).idxType), "Varies");
}

TEST_F(KnowledgeBaseTest, BuiltInTextLayout) {
  const std::string text = INT_KB_BuildDefaultText();
  // Building twice gives the same text, which the round-trip test relies on.
  EXPECT_EQ(text, INT_KB_BuildDefaultText());
  EXPECT_TRUE(text.starts_with("TYPE=TOPIC\r\nNAME=ABOUT_VRK\r\n"));
  EXPECT_TRUE(text.ends_with("\r\n---EOC---\r\n"));
  // Every LF must follow a CR and every CR must precede an LF, so the text uses CR LF line ends
  // throughout.
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n') {
      ASSERT_EQ(text[i - 1], '\r') << i;
    }
    if (text[i] == '\r') {
      ASSERT_EQ(text[i + 1], '\n') << i;
    }
  }
  // No blank line directly follows a separator, and no tab appears anywhere.
  EXPECT_EQ(text.find("---EOC---\r\n\r\n"), std::string::npos);
  EXPECT_EQ(text.find("\t"), std::string::npos);
  // Fragments that must appear verbatim, the first being the whole VAR. entry from TYPE to its
  // separator.
  const char* const parts[] = {
      "TYPE=COMMAND\r\nNAME=VAR.\r\nSYNTAX=VAR.P1=P2\r\nCATEGORY=Variables\r\n"
          "DESCRIPTION=Assigns a value to a variable. This is the primary command for variable "
          "definition. It resolves any other variables present in the value part.\r\n"
          "KEYWORDS=variable,set,assign,value,define\r\n[PARAMETERS]\r\n[PARAM:P1]\r\nTYPE=Variable\r\n"
          "DESCRIPTION=The name of the variable to assign the value to (e.g., $$TXT).\r\nOPTIONAL=No\r\n"
          "[PARAM:P2]\r\nTYPE=String\r\nDESCRIPTION=The value to assign. Can be a literal string, a "
          "number, or contain other variables which will be resolved. Example: Hello $$NAM\r\n"
          "OPTIONAL=No\r\n[SAMPLE_SCRIPT]\r\n' Define a name\r\nVAR.$$NAM=World\r\n"
          "' Use the variable in another assignment\r\nVAR.$$TXT=Hello $$NAM\r\n"
          "' The MBX. command will display 'Hello World'\r\nMBX.$$TXT\r\n---EOC---\r\n",
      "[BODY]\r\nThe basic structure of a line in VRK is a command followed by optional "
          "parameters.\r\n\r\nCOMMANDS: A command is a three-letter, uppercase mnemonic followed by a dot "
          "(e.g., MBX., VAR., STW.).\r\n\r\nPARAMETERS:",
      "Foot_TO_meter, Meter_TO_foot\r\n",
      "Degrees_TO_radians, Radians_TO_degrees\r\n\r\nCONSTANTS\r\nPI#, E#\r\n",
      "Light_speed_in_a_vacuum_(m/sec)\r\n",
      "Avogadro_constant_(1/mole)\r\n",
  };
  for (const char* part : parts) EXPECT_NE(text.find(part), std::string::npos) << part;
}

TEST_F(KnowledgeBaseTest, WrittenTextLoadsToTheSameRecords) {
  // A missing file leaves the built-in records, which are saved as the reference.
  INT_KB_LoadFrom(folder_.wide("missing.txt"));
  const std::vector<std::string> built_in = Dump();

  const std::u16string path = folder_.wide("VRK_Knowledgebase.txt");
  // Writing to a path that does not exist yet returns 0, and the file's bytes equal the built-in
  // text exactly.
  EXPECT_EQ(VRK_WriteDefaultKnowledgeBase(path), 0);
  EXPECT_EQ(folder_.get("VRK_Knowledgebase.txt"), INT_KB_BuildDefaultText());
  EXPECT_EQ(VRK_WriteDefaultKnowledgeBase(path), 1);  // an existing file stays

  // Fresh tables, so the second load does not add to the records of the first.
  INT_KB_PrepareTables();
  EXPECT_EQ(INT_KB_LoadFrom(path), 1);
  EXPECT_EQ(Dump(), built_in);
}

TEST_F(KnowledgeBaseTest, WriterFailureIsRecorded) {
  // The last error is cleared first, so the texts found below can only come from this call.
  HTP_ClearLastError(1);
  // The folder in the path does not exist, so the write fails and reports -1.
  EXPECT_EQ(VRK_WriteDefaultKnowledgeBase(folder_.wide("no_such_folder\\kb.txt")), -1);
  EXPECT_NE(HTP_GetLastErrorText().find("VRK_WriteDefaultKnowledgeBase"), std::string::npos);
  EXPECT_NE(HTP_GetLastErrorText().find("Failed to write file: "), std::string::npos);
}

// One format case: a label for the trace, the file's bytes and the expected Dump lines.
struct FileCase {
  const char* what;
  std::string bytes;
  std::vector<std::string> records;  // Dump() lines
};

TEST_F(KnowledgeBaseTest, FileFormatEdges) {
  // The expected lines show the rules. A byte-order mark becomes part of the first key, so NAME
  // goes unread. A separator counts when padded with blanks but not with a tab or in lower case. A
  // lone CR ends a line. Keys are trimmed and case-free, values are trimmed but keep inner '=',
  // lines starting with a quote are skipped, and a repeated key keeps its last value. Before the
  // first [PARAM:] or [RETURN:], keys are dropped. A body drops its leading blank lines but keeps
  // everything else, [SAMPLE_SCRIPT] included.
  const FileCase cases[] = {
      {"empty file", "", {}},
      {"last entry without separator", "NAME=A\r\n---EOC---\r\nNAME=B\r\n",
       {"-|[A]|-|-|-|-|-|-|-|-|-|", "-|[B]|-|-|-|-|-|-|-|-|-|"}},
      {"separators in a row and blank entries", "---EOC---\r\n  \r\n\r\n---EOC---\r\n---EOC---\r\n", {}},
      {"LF alone is one line", "NAME=A\n---EOC---\nNAME=B\n", {"-|[B]|-|-|-|-|-|-|-|-|-|"}},
      {"byte-order mark hides the first key", "\xEF\xBB\xBFNAME=A\r\nTYPE=T\r\n",
       {"[T]|-|-|-|-|-|-|-|-|-|-|"}},
      {"separator with tab or lower case is a line", "NAME=A\r\n---EOC---\t\r\n---eoc---\r\nTYPE=T\r\n",
       {"[T]|[A]|-|-|-|-|-|-|-|-|-|"}},
      {"separator between blanks", "NAME=A\r\n  ---EOC---  \r\nNAME=B\r\n",
       {"-|[A]|-|-|-|-|-|-|-|-|-|", "-|[B]|-|-|-|-|-|-|-|-|-|"}},
      {"lone CR ends a line", "NAME=A\r---EOC---\rNAME=B", {"-|[A]|-|-|-|-|-|-|-|-|-|", "-|[B]|-|-|-|-|-|-|-|-|-|"}},
      {"0x1A ends the text", "NAME=A\r\n\x1A---EOC---\r\nNAME=B\r\n", {"-|[A]|-|-|-|-|-|-|-|-|-|"}},
      {"header keys and values", " name = A=B \r\n' NAME=C\r\nDESCRIPTION=one\r\nDESCRIPTION=two\r\nOTHER=x\r\nnokey\r\n",
       {"-|[A=B]|-|[two]|-|-|-|-|-|-|-|"}},
      {"markers in any case; [SAMPLE_SCRIPT] is no marker",
       "NAME=A\r\n  [parameters]  \r\nTYPE=String\r\n[PARAM:x]\r\ntype = Number\r\nOPTIONAL=yes\r\n"
       "[SAMPLE_SCRIPT]\r\nVAR.$$A=1\r\n[Param:y]\r\nOPTIONAL=Varies\r\n[Body]\r\n\r\n\r\n  first\r\n' kept\r\n"
       "[SAMPLE_SCRIPT]\r\n\r\n",
       {"-|[A]|-|-|-|-|-|-|-|-|[  first\r\n' kept\r\n[SAMPLE_SCRIPT]\r\n\r\n]|P(x,Number,,1)P(y,,,0)"}},
      {"body line [PARAMETERS] switches back", "[BODY]\r\nline\r\n[PARAMETERS]\r\n[PARAM:p]\r\n[body]\r\nmore\r\n",
       {"-|-|-|-|-|-|-|-|-|-|[line\r\nmore\r\n]|P(p,,,0)"}},
      {"returns", "[RETURNS]\r\nTYPE=ignored\r\n[RETURN:r]\r\nDESTINATION=$$RES\r\ntype=String\r\nDESCRIPTION=d\r\n",
       {"-|-|-|-|-|-|-|-|-|-|-|R(r,$$RES,String,d)"}},
      {"entry without name", "TYPE=COMMAND\r\n", {"[COMMAND]|-|-|-|-|-|-|-|-|-|-|"}},
  };
  // Each case is loaded into fresh tables by LoadBytes.
  for (const FileCase& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(LoadBytes(c.bytes), 1);
    EXPECT_EQ(Dump(), c.records);
  }
}

TEST_F(KnowledgeBaseTest, ParameterTableGrowsInSteps) {
  // Level 3 makes the resize line get logged; taking the lines first discards anything logged
  // earlier.
  MCP_StoreLogLevel(3);
  MCP_TakeLogLines();
  std::string entry = "NAME=big\r\n[PARAMETERS]\r\n";
  // 5001 parameter blocks in one entry, one more than the 5000 slots the log reports before
  // growing.
  for (int i = 1; i <= 5001; ++i) entry += "[PARAM:p" + std::to_string(i) + "]\r\n";
  // The entry is parsed directly, with no file and no separator.
  EXPECT_EQ(INT_KB_ParseEntry(entry), 1);
  MCP_StoreLogLevel(2);
  EXPECT_EQ(INT_KB_ParamCount(), 5001);
  // The 5001st parameter grows the room by 51, from 5000 to 5051.
  EXPECT_EQ(INT_KB_ParamRoom(), 5051);
  EXPECT_EQ(Text(INT_KB_Param(1).idxName), "p1");
  EXPECT_EQ(Text(INT_KB_Param(5001).idxName), "p5001");
  bool logged = false;
  // Log lines carry a prefix, so only the end is compared; the padded numbers such as ' 5000' must
  // match exactly.
  for (const std::u16string& line : MCP_TakeLogLines())
    logged |= INT_WstrToUtf8(line).ends_with(
        "UTL_RedimPreserve_VrkParamInfo: Resizing from  5000 to  5051. Will preserve  5000 elements.");
  EXPECT_TRUE(logged);
}

TEST_F(KnowledgeBaseTest, OversizedEntryIsSkippedWhole) {
  // Lines of 1002 bytes are added until the entry is larger than kKbMaxEntryBytes.
  std::string big = "NAME=big\r\n[BODY]\r\n";
  while (big.size() <= kKbMaxEntryBytes) big += std::string(1000, 'x') + "\r\n";
  // The oversized entry is dropped as a whole rather than cut short, and the entries on either
  // side of it still load.
  EXPECT_EQ(LoadBytes("NAME=A\r\n---EOC---\r\n" + big + "---EOC---\r\nNAME=B\r\n"), 1);
  EXPECT_EQ(Dump(), (std::vector<std::string>{"-|[A]|-|-|-|-|-|-|-|-|-|", "-|[B]|-|-|-|-|-|-|-|-|-|"}));
}

TEST_F(KnowledgeBaseTest, FolderOfTheNameIsNoFile) {
  // A folder carrying the file's name is treated like a missing file: LoadFrom returns 1 and the
  // 71 built-in records load.
  std::filesystem::create_directory(folder_.path() / "kb");
  EXPECT_EQ(INT_KB_LoadFrom(folder_.wide("kb")), 1);
  EXPECT_EQ(INT_KB_RecordCount(), 71);
}

}  // namespace

namespace {

TEST_F(KnowledgeBaseTest, PointerWalkLogsCommandRecords) {
  MCP_StoreLogLevel(3);
  MCP_TakeLogLines();
  // On empty tables the check logs a single line and no closing line, as the expected texts show.
  INT_KB_VerifyPointers("empty");
  // The topic becomes record 1 and is not walked; the lower-case "command" still marks record 2
  // for checking.
  INT_KB_ParseEntry("TYPE=TOPIC\nNAME=T\n");
  INT_KB_ParseEntry("TYPE=command\nNAME=X.\n[PARAMETERS]\n[PARAM:a]\n[PARAM:b]\n[RETURNS]\n[RETURN:r]\n");
  // The pointers are parameter and return table positions, so both tables start at &H1. The peeked
  // name indexes 5, 6 and 7 come after the texts stored by the earlier entries.
  INT_KB_VerifyPointers("test");
  MCP_StoreLogLevel(2);
  std::vector<std::string> texts;
  // Drops the 23-character time stamp and level tag at the front of each line.
  for (const std::u16string& line : MCP_TakeLogLines()) texts.push_back(INT_WstrToUtf8(line).substr(23));
  EXPECT_EQ(texts, (std::vector<std::string>{
                       "  Knowledge base is empty. No pointers to verify.",
                       "  Verifying KB Entry # 2 ('X.')...",
                       "    -> Checking  2 parameter pointer(s)...",
                       "      Param # 1: Pointer=&H1, PEEKED idxName= 5",
                       "      Param # 2: Pointer=&H2, PEEKED idxName= 6",
                       "    -> Checking  1 return value pointer(s)...",
                       "      Return # 1: Pointer=&H1, PEEKED idxName= 7",
                       "--- Finished KB Pointer Verification (test) ---",
                   }));
}

}  // namespace

namespace {

TEST_F(KnowledgeBaseTest, FileIsReadUpToItsBound) {
  // One entry of about 900 KB: a body marker, 900 lines of 1000 bytes and a separator.
  std::string entry = "[BODY]\r\n";
  for (int i = 0; i < 900; ++i) entry += std::string(998, 'x') + "\r\n";
  entry += "---EOC---\r\n";
  std::string file;
  while (file.size() <= kKbMaxFileBytes + entry.size()) file += entry;
  EXPECT_EQ(LoadBytes(file), 1);
  // The entry that the bound cuts, and all after it, are left out.
  EXPECT_EQ(INT_KB_RecordCount(), static_cast<std::int32_t>(kKbMaxFileBytes / entry.size()));
}

}  // namespace
