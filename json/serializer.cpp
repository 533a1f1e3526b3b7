// The serializer: a node or a document as compact or indented JSON text.
// It walks the tree with its own stack, so a document of any depth (the
// writers by path can build deep ones) is written without deep recursion.
#include <string>
#include <vector>

#include "json/encoding.h"
#include "json/errors_internal.h"
#include "json/paths_internal.h"
#include "json/store_internal.h"

namespace {

constexpr std::size_t kRawStringMin = 1025;

bool SafeAscii(char16_t c) { return c >= 32 && c <= 127 && c != u'"' && c != u'\\'; }

// Escaped text; a text that escaping would not change is copied as it is.
void AppendEscaped(std::u16string& out, std::u16string_view text) {
  for (char16_t c : text) {
    if (!SafeAscii(c)) {
      out += INT_JsonEscapeW(text, 0);
      return;
    }
  }
  out.append(text);
}

void AppendString(std::u16string& out, std::u16string_view value) {
  out += u'"';
  if (value.size() >= kRawStringMin) {
    // Long plain texts (file contents, tool outputs) go out unescaped when
    // nothing in them must be escaped, units above 127 included.
    bool plain = true;
    for (char16_t c : value) {
      if (c == u'"' || c == u'\\' || c < 32) {
        plain = false;
        break;
      }
    }
    if (plain) {
      out.append(value);
      out += u'"';
      return;
    }
  }
  AppendEscaped(out, value);
  out += u'"';
}

void NewLine(std::u16string& out, std::int32_t level, std::u16string_view unit) {
  out += u"\r\n";
  for (std::int32_t i = 0; i < level; ++i) out.append(unit);
}

// An open container: its children are ids_[begin..end), the next to write
// at `next`. Frames above it have given their ids back when it closes.
struct Frame {
  bool object;
  std::size_t begin;
  std::size_t next;
  std::size_t end;
  std::int32_t level;
  bool wrote;
};

class Writer {
 public:
  Writer(bool pretty, std::u16string_view unit) : pretty_(pretty), unit_(unit) {}

  bool Run(std::int32_t root, std::u16string& out) {
    if (!Open(root, 0, out)) return false;
    while (!stack_.empty()) {
      Frame& f = stack_.back();
      std::int32_t child = 0;
      while (f.next < f.end && !child) {
        std::int32_t id = ids_[f.next++];
        if (JsonLive(id)) child = id;
      }
      if (!child) {
        if (pretty_) NewLine(out, f.level, unit_);
        out += f.object ? u'}' : u']';
        ids_.resize(f.begin);
        stack_.pop_back();
        continue;
      }
      if (f.wrote) out += u',';
      f.wrote = true;
      std::int32_t level = f.level + 1;
      if (pretty_) NewLine(out, level, unit_);
      if (f.object) {
        out += u'"';
        AppendEscaped(out, JsonSlot(child).key);  // equals the member's key in the tree
        out += pretty_ ? u"\": " : u"\":";
      }
      if (!Open(child, level, out)) return false;  // f may be gone now
    }
    return true;
  }

 private:
  // Writes a primitive, or the opening of a container and pushes its frame.
  bool Open(std::int32_t id, std::int32_t level, std::u16string& out) {
    static constexpr std::string_view kR = "INT_NodeToStringRecursive";
    JsonNode* n = JsonLive(id);
    if (!n) {
      if (W_JSON_GetLastError() == 0) {
        if (!JsonInRange(id)) {
          JsonFail(kR, JsonMsg() << "Invalid Node ID provided: " << Sp(id), kJsonErrNodeId);
        } else {
          JsonFail(kR, JsonMsg() << "Attempted to serialize a freed/invalid node ID: " << Sp(id), kJsonErrNodeId);
        }
      }
      return false;
    }
    std::int32_t type = n->Type();
    switch (type) {
      case kJsonObject:
      case kJsonArray: {
        if (type == kJsonObject && !JSON_ObjTree_GetHandle(id)) return false;
        std::size_t begin = ids_.size();
        if (!JsonAppendChildIds(*n, ids_)) {
          JsonFail("W_JSON_Node_GetChildIDs", JsonMsg() << "Reading the children of node " << id << " failed.",
                   kJsonErrInternal);
          return false;
        }
        if (ids_.size() == begin) {
          out += type == kJsonObject ? u"{}" : u"[]";
          return true;
        }
        out += type == kJsonObject ? u'{' : u'[';
        stack_.push_back(Frame{type == kJsonObject, begin, begin, ids_.size(), level, false});
        return true;
      }
      case kJsonString:
        AppendString(out, n->value);
        return true;
      case kJsonNumber:
      case kJsonBoolean:
        if (n->value.empty()) {
          JsonFail("INT_SerializePrimitive", "Empty primitive value", kJsonErrArg);
          return false;
        }
        out += n->value;
        return true;
      case kJsonNull:
        out += u"null";
        return true;
      default:
        JsonFail(kR,
                 JsonMsg() << "Unknown node type encountered during dispatch: " << Sp(type) << " for Node ID: " << Sp(id),
                 kJsonErrType);
        return false;
    }
  }

  bool pretty_;
  std::u16string_view unit_;
  std::vector<Frame> stack_;
  std::vector<std::int32_t> ids_;
};

// The text is written into a buffer that the thread keeps, so a large text
// is not copied and faulted in again each time the buffer grows; buffers
// beyond this many units go back after use.
constexpr std::size_t kKeptBufferUnits = std::size_t{1} << 24;
thread_local std::u16string t_buffer;

}  // namespace

std::u16string W_JSON_Node_ToString(std::int32_t node, std::int32_t pretty, std::int32_t indent) {
  JsonGate gate;
  JsonClearError();
  std::u16string& text = t_buffer;
  text.clear();
  if (!JsonLive(node)) {
    JsonFail("W_JSON_Node_ToString", JsonMsg() << "Invalid or freed Node ID provided: " << Sp(node), kJsonErrNodeId);
  } else {
    std::int32_t width = indent == 0 ? 2 : std::max(indent, 1);
    std::u16string unit(static_cast<std::size_t>(width), u' ');
    Writer writer(pretty != 0, unit);
    if (!writer.Run(node, text)) text.clear();
  }
  W_JSON_SetLastOutput(text);
  std::u16string out(text);
  if (text.capacity() > kKeptBufferUnits) std::u16string().swap(text);
  return out;
}

std::u16string W_JSON_ToString(std::int32_t handle, std::int32_t pretty, std::int32_t indent) {
  JsonGate gate;
  static constexpr std::string_view kR = "W_JSON_ToString";
  if (handle < 1 || handle > JsonDocCapacity()) {
    JsonFail(kR, JsonMsg() << "Document handle " << Sp(handle) << " is out of valid range.", kJsonErrArg);
    return {};
  }
  if (!JsonDocInUse(handle)) {
    JsonFail(kR, JsonMsg() << "Document handle " << Sp(handle) << " is inactive/not in use.", kJsonErrArg);
    return {};
  }
  std::int32_t root = JsonDocRoot(handle);
  if (!JsonInRange(root)) {
    JsonFail(kR, JsonMsg() << "Document handle " << Sp(handle) << " references an invalid root Node ID (" << Sp(root)
                           << ").",
             kJsonErrNodeId);
    return {};
  }
  if (!JsonLive(root)) {
    JsonFail(kR, JsonMsg() << "Document handle " << Sp(handle) << " references a freed root Node ID (" << Sp(root)
                           << ").",
             kJsonErrNodeId);
    return {};
  }
  return W_JSON_Node_ToString(root, pretty, indent);
}

std::u16string W_JSON_GetObjectAsString(std::int32_t handle, std::u16string_view path) {
  JsonGate gate;
  std::int32_t node = W_JSON_FindNodeByPath(handle, path);
  if (node) {
    std::int32_t type = JsonLive(node) ? JsonSlot(node).Type() : 0;
    // The serializer records its text as the last output itself.
    if (type == kJsonObject || type == kJsonArray) return W_JSON_Node_ToString(node, 0, 0);
    JsonFail("W_JSON_GetObjectAsString", "Node found at path is not an Object or Array.", kJsonErrType);
  }
  W_JSON_SetLastOutput(u"");
  return {};
}

std::u16string W_JSON_QuoteString(std::u16string_view text) {
  std::u16string out;
  AppendString(out, text);
  return out;
}
