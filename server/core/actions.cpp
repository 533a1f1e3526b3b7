/*
 * Looks up a named action in the configuration document and, only for type "executable", starts
 * its path program as a detached process. The checks run in order, so an action without a string
 * type reports 6 before its path is examined.
 */
#include "server/core/actions.h"

#include <string>
#include <vector>

#include "foundation/text_ascii.h"
#include "json/encoding.h"
#include "json/json.h"
#include "platform/spawn.h"
#include "platform/vdrive.h"
#include "server/core/config.h"

namespace {

std::u16string trim(std::u16string_view s) { return std::u16string(TextTrimBlanks(s)); }

}  // namespace

std::int32_t MCP_CheckAction(std::u16string_view name, std::u16string_view arguments) {
  const std::int32_t doc = MCP_GetConfigDocument();
  if (doc <= 0) return 5;
  const std::u16string base = u"actions." + trim(name);
  if (W_JSON_FindNodeByPath(doc, base) == 0) return 1;
  const std::u16string type_path = base + u".type";
  std::int32_t type_node = W_JSON_FindNodeByPath(doc, type_path);
  if (type_node == 0 || W_JSON_Node_GetType(type_node) != kJsonString) return 6;
  const std::u16string type = W_JSON_GetStringByPath(doc, type_path);
  // A type that is an empty string counts as no type.
  if (type.empty()) return 6;
  // Compared without case, so "Executable" starts too.
  if (TextLowerAscii(type) != u"executable") return 3;
  std::string program;
  if (PLT_PathToNative(W_JSON_GetStringByPath(doc, base + u".path"), program) != 0 || program.empty()) return 2;
  // An argument list, never a shell: the argument text is one argument.
  std::vector<std::string> args;
  // Empty argument text gives no argument at all, not one empty argument.
  if (!arguments.empty()) args.push_back(INT_WstrToUtf8(arguments));
  return PLT_SpawnDetached(program, args) ? 0 : 2;
}
