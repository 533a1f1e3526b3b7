/*
 * Picks the memory folder and the base folder, creating both on disk, and keeps the chosen base
 * under the memory key "BaseDir" through the group table's recall and store hooks. A folder
 * already stored there and present wins; otherwise the preset from MCP_SetDefaultBaseDir, else
 * "WorkDir\" beside the program, is used and stored.
 */
#include "server/core/base_dir.h"

#include "foundation/text_ascii.h"
#include "platform/file_info.h"
#include "platform/vdrive.h"
#include "server/core/groups.h"
#include "server/core/mcp.h"
#include "server/util/utl_paths.h"

namespace {

std::u16string g_preset_base_dir;  // start-up only

std::u16string trim(std::u16string_view s) { return std::u16string(TextTrimBlanks(s)); }

}  // namespace

// Trims, drops CR and LF, turns '/' into '\' and ends the result with '\'; for example " C:/work "
// gives "C:\work\". A lone separator gives empty text.
std::u16string INT_NormalizeDirectory(std::u16string_view text) {
  std::u16string t = trim(text);
  std::u16string r;
  for (char16_t ch : t) {
    if (ch == u'\r' || ch == u'\n') continue;
    r += ch == u'/' ? u'\\' : ch;
  }
  if (r == u"\\") return {};
  if (!r.empty() && r.back() != u'\\') r += u'\\';
  return r;
}

std::u16string INT_SetupBaseDir() {
  const MCP_GroupTable& g = MCP_Groups();
  std::u16string mem = MCP_GetMemoryFolder();
  // An empty memory folder, or one that begins with '\', becomes "Memory\" beside the program.
  if (mem.empty() || mem[0] == u'\\') {
    mem = PLT_ProgramFolder() + u"Memory\\";
    MCP_SetMemoryFolder(mem);
  }
  UTL_MakeAllDirs(mem);
  std::u16string candidate = INT_NormalizeDirectory(g.memory_recall ? g.memory_recall(u"BaseDir") : u"");
  std::u16string base;
  // A stored folder that exists is returned at once, and nothing is stored again.
  if (!candidate.empty() && PLT_PathKindOf(candidate) == PLT_PathKind::Folder) return candidate;
  if (!candidate.empty()) {
    UTL_MakeAllDirs(candidate);
    if (PLT_PathKindOf(candidate) == PLT_PathKind::Folder) base = candidate;
  }
  if (base.empty()) {
    std::u16string preset = INT_NormalizeDirectory(g_preset_base_dir);
    if (!preset.empty()) {
      // A leading '\' or a drive colon counts as absolute; "data" becomes the program folder
      // joined with "data\".
      bool absolute = preset[0] == u'\\' || (preset.size() >= 2 && preset[1] == u':');
      base = absolute ? preset : INT_NormalizeDirectory(UTL_JoinPath(PLT_ProgramFolder(), preset));
    } else {
      base = PLT_ProgramFolder() + u"WorkDir\\";
    }
    UTL_MakeAllDirs(base);
  }
  if (g.memory_store) g.memory_store(u"BaseDir", base);
  return base;
}

std::u16string INT_GetBaseDir() {
  std::u16string r;
  // Each call reruns the whole setup, including folder creation.
  for (char16_t ch : trim(INT_SetupBaseDir()))
    if (ch != u'\r' && ch != u'\n') r += ch;
  return r;
}

void MCP_SetDefaultBaseDir(std::u16string_view folder) { g_preset_base_dir = trim(folder); }
