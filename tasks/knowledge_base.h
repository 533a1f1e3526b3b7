// The knowledge base of the VRK language: topic records and one record per
// command, loaded once at start-up from "VRK_Knowledgebase.txt" in the
// program's folder or, when no such file exists, from the built-in text.
// Loading and release run on the main thread before and after every server
// thread; in between the tables are only read, and no lock guards them.
//
// Text format: lines end with CR LF (a lone CR also ends a line); an entry
// ends at a line "---EOC---"; "[PARAMETERS]", "[RETURNS]" and "[BODY]" switch
// sections; header lines are KEY=value; "[PARAM:name]" and "[RETURN:name]"
// open a parameter or return value whose fields follow as KEY=value.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

inline constexpr std::u16string_view kKbFileName = u"VRK_Knowledgebase.txt";

// A file larger than this is read up to the bound; an entry longer than
// kKbMaxEntryBytes is skipped whole.
inline constexpr std::uint64_t kKbMaxFileBytes = 16u << 20;
inline constexpr std::size_t kKbMaxEntryBytes = 1u << 20;

// Room made for parameters and return values before loading, and the steps
// in which the tables grow beyond it.
inline constexpr std::int32_t kKbParamRoom = 5000;
inline constexpr std::int32_t kKbReturnRoom = 2000;
inline constexpr std::int32_t kKbParamGrowth = 50;
inline constexpr std::int32_t kKbReturnGrowth = 20;

// Every idx field is a 1-based position in the string table, 0 when the
// entry did not give it; the lists hold parameter and return references.
struct KbRecord {
  std::int32_t idxType = 0;
  std::int32_t idxName = 0;
  std::int32_t idxSyntax = 0;
  std::int32_t idxDescription = 0;
  std::int32_t idxCategory = 0;
  std::int32_t idxSubcategory = 0;
  std::int32_t idxKeywords = 0;
  std::int32_t idxRelated = 0;
  std::int32_t idxSampleCalls = 0;
  std::int32_t idxSampleScript = 0;
  std::int32_t idxBody = 0;
  std::vector<std::int32_t> paramList;
  std::vector<std::int32_t> returnList;
};

struct VrkParamInfo {
  std::int32_t idxName = 0;
  std::int32_t idxType = 0;
  std::int32_t idxDescription = 0;
  std::int32_t isOptional = 0;
};

struct VrkReturnInfo {
  std::int32_t idxName = 0;
  std::int32_t idxDestination = 0;
  std::int32_t idxType = 0;
  std::int32_t idxDescription = 0;
};

// The built-in text (UTF-8, CR LF line ends), assembled anew on each call.
std::string INT_KB_BuildDefaultText();

// Pre-initialisation: empty record table, parameter and return tables with
// their room, counters 0. Release frees everything loaded and the tables.
void INT_KB_PrepareTables();
void INT_KB_ReleaseTables();

// Start-up load from the program folder's file or the built-in text: 1 when
// loading ran to its end, 0 when the file could not be read.
std::int32_t INT_LoadKnowledgeBase();
// The same with the file's path given.
std::int32_t INT_KB_LoadFrom(std::u16string_view path);
// One entry (lines ended by CR LF or LF) appended as a record: 1, or 0 when
// it was dropped.
std::int32_t INT_KB_ParseEntry(std::string_view entry);

// Writes the built-in text byte for byte: 1 when a file already exists at
// the path (nothing written), 0 written, -1 failed (recorded with
// HTP_SetLastError). A blank path is the program folder's file.
std::int32_t VRK_WriteDefaultKnowledgeBase(std::u16string_view path = {});

// Logs every command record with its parameter and return references.
void INT_KB_VerifyPointers(std::string_view label);

// Readers.
std::int32_t INT_KB_RecordCount();
const KbRecord* INT_KB_Record(std::int32_t position);  // 1-based; nullptr outside
std::u16string INT_KB_Text(std::int32_t index);        // "" for 0 or outside
VrkParamInfo INT_KB_Param(std::int32_t reference);      // zero record outside
VrkReturnInfo INT_KB_Return(std::int32_t reference);
std::int32_t INT_KB_ParamCount();
std::int32_t INT_KB_ReturnCount();
std::int32_t INT_KB_ParamRoom();  // upper bound of the parameter table
