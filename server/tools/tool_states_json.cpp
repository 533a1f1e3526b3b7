// What the tool-state code reads from JSON documents: the featureFlags of
// the configuration and the tool name of a request.
#include "server/tools/tool_states_json.h"

#include <vector>

#include "foundation/log.h"
#include "foundation/text_ascii.h"
#include "json/encoding.h"
#include "json/json.h"
#include "server/tools/feature_flags.h"
#include "server/tools/tool_directory.h"
#include "server/tools/tool_directory_internal.h"

namespace {

// The JSON simple-value text of a featureFlags member.
std::u16string SimpleValue(std::int32_t node) {
  switch (W_JSON_Node_GetType(node)) {
    case kJsonString: return W_JSON_GetStringByNode(node);
    case kJsonNumber:
    case kJsonBoolean: return W_JSON_Node_GetValue(node);
    case kJsonNull: return u"null";
    default: return {};
  }
}

}  // namespace

void INT_ApplyFeatureFlags(std::int32_t config_doc) {
  if (MCP_ToolDirectoryUBound() == 0 || config_doc == 0) return;
  const std::int32_t flags = W_JSON_FindNodeByPath(config_doc, u"featureFlags");
  if (flags == 0) {
    MCP_Log(4, "Config: 'featureFlags' section missing. Using defaults.");
    return;
  }
  // Members are read from the nodes, not by path, so that keys holding path
  // characters ("[", ".") are taken as written.
  std::vector<McpFeatureRule> rules;
  if (W_JSON_Node_GetType(flags) == kJsonObject) {
    const std::uint32_t tree = JSON_ObjTree_GetHandle(flags);
    for (std::uint32_t e = JSON_ObjTree_GetFirst(tree); e != 0; e = JSON_ObjTree_GetNext(e)) {
      const std::string outer = INT_WstrToUtf8(JSON_ObjTree_GetKey(e));
      const std::int32_t node = JSON_ObjTree_GetValue(e);
      if (W_JSON_Node_GetType(node) != kJsonObject) {
        rules.push_back({outer, SimpleValue(node)});
        continue;
      }
      const std::uint32_t inner_tree = JSON_ObjTree_GetHandle(node);
      for (std::uint32_t f = JSON_ObjTree_GetFirst(inner_tree); f != 0; f = JSON_ObjTree_GetNext(f)) {
        rules.push_back({outer + "." + INT_WstrToUtf8(JSON_ObjTree_GetKey(f)),
                         SimpleValue(JSON_ObjTree_GetValue(f))});
      }
    }
  }
  INT_ApplyFeatureRules(rules);
}

std::string INT_GetToolNameParam(std::int32_t request_doc) {
  const std::string name = INT_WstrToUtf8(W_JSON_GetStringByPath(request_doc, u"params.name"));
  return TextLowerAscii(TextTrimBlanks(name));
}

std::string INT_GetToolFunctionPart(std::int32_t request_doc) {
  const std::string name = INT_GetToolNameParam(request_doc);
  const std::size_t first = name.find("::");
  if (first == std::string::npos) return {};
  const std::size_t begin = first + 2;
  return name.substr(begin, name.find("::", begin) - begin);
}
