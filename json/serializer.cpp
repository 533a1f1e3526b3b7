// The serializer: a node or a document as compact or indented JSON text.
// It walks the tree with its own stack, so a document of any depth (the
// writers by path can build deep ones) is written without deep recursion.
#include <span>
#include <string>
#include <vector>

#include "json/encoding.h"
#include "json/errors_internal.h"
#include "json/escape_internal.h"
#include "json/paths_internal.h"
#include "json/store_internal.h"
#include "platform/codepage.h"

namespace {

constexpr std::size_t kRawStringMin = 1025;

// The output is UTF-16 text, or UTF-8 bytes for the wire written straight
// from the nodes' texts; escapes are ASCII either way and go into the
// output's own buffer.
void Put(std::u16string& out, char c) { out += static_cast<char16_t>(c); }
void Put(std::string& out, char c) { out += c; }
template <class Out>
void PutAscii(Out& out, std::string_view ascii) {
  for (char c : ascii) Put(out, c);
}
// A text as it stands; UTF-8 cannot carry a lone surrogate (it goes out as
// U+FFFD), which `exact` records.
void PutText(std::u16string& out, std::u16string_view text, bool&) { out.append(text); }
void PutText(std::string& out, std::u16string_view text, bool& exact) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    if (c < 0xD800 || c > 0xDFFF) continue;
    if (c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
      ++i;
    } else {
      exact = false;
      break;
    }
  }
  PLT_Utf16AppendUtf8(text, out);
}

// Escaped text, as INT_JsonEscapeW writes it without escaping the solidus.
template <class Out>
void AppendEscaped(Out& out, std::u16string_view text) {
  JsonAppendEscaped(out, text, false);
}

template <class Out>
void AppendString(Out& out, std::u16string_view value, bool& exact) {
  Put(out, '"');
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
      PutText(out, value, exact);
      Put(out, '"');
      return;
    }
  }
  AppendEscaped(out, value);
  Put(out, '"');
}

template <class Out>
void NewLine(Out& out, std::int32_t level, std::int32_t width) {
  PutAscii(out, "\r\n");
  out.append(static_cast<std::size_t>(level) * static_cast<std::size_t>(width), ' ');
}

// An open container: its children are kids[0..end), read in place from the
// container's run (nothing changes the tree while it is written), the next
// to write at `next`.
struct Frame {
  bool object;
  const std::int32_t* kids;
  std::size_t next;
  std::size_t end;
  std::int32_t level;
  bool wrote;
};

template <class Out>
class Writer {
 public:
  Writer(bool pretty, std::int32_t width) : pretty_(pretty), width_(width) {}

  // False when a lone surrogate went out as U+FFFD (UTF-8 only).
  bool Exact() const { return exact_; }

  bool Run(std::int32_t root, Out& out) {
    if (!Open(root, JsonLive(root), 0, out)) return false;
    while (!stack_.empty()) {
      Frame& f = stack_.back();
      std::int32_t child = 0;
      JsonNode* node = nullptr;
      while (f.next < f.end && !node) {
        child = f.kids[f.next++];
        node = JsonLive(child);
      }
      if (!node) {
        if (pretty_) NewLine(out, f.level, width_);
        Put(out, f.object ? '}' : ']');
        stack_.pop_back();
        continue;
      }
      if (f.wrote) Put(out, ',');
      f.wrote = true;
      std::int32_t level = f.level + 1;
      if (pretty_) NewLine(out, level, width_);
      if (f.object) {
        Put(out, '"');
        AppendEscaped(out, node->key);  // equals the member's key in the tree
        PutAscii(out, pretty_ ? "\": " : "\":");
      }
      if (!Open(child, node, level, out)) return false;  // f may be gone now
    }
    return true;
  }

 private:
  // Writes a primitive, or the opening of a container and pushes its frame.
  // n is JsonLive(id).
  bool Open(std::int32_t id, JsonNode* n, std::int32_t level, Out& out) {
    static constexpr std::string_view kR = "INT_NodeToStringRecursive";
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
        const std::span<const std::int32_t> kids = JsonChildren(*n);
        if (kids.empty()) {
          PutAscii(out, type == kJsonObject ? "{}" : "[]");
          return true;
        }
        Put(out, type == kJsonObject ? '{' : '[');
        stack_.push_back(Frame{type == kJsonObject, kids.data(), 0, kids.size(), level, false});
        return true;
      }
      case kJsonString:
        AppendString(out, n->value, exact_);
        return true;
      case kJsonNumber:
      case kJsonBoolean:
        if (n->value.empty()) {
          JsonFail("INT_SerializePrimitive", "Empty primitive value", kJsonErrArg);
          return false;
        }
        PutText(out, n->value, exact_);
        return true;
      case kJsonNull:
        PutAscii(out, "null");
        return true;
      default:
        JsonFail(kR,
                 JsonMsg() << "Unknown node type encountered during dispatch: " << Sp(type) << " for Node ID: " << Sp(id),
                 kJsonErrType);
        return false;
    }
  }

  bool pretty_;
  std::int32_t width_;
  bool exact_ = true;
  std::vector<Frame> stack_;
};

// The text is written into a buffer that the thread keeps, so a large text
// is not copied and faulted in again each time the buffer grows, and then
// becomes the thread's last output by swap (the last output's old buffer is
// the next one written into); buffers beyond this many bytes go back after use.
constexpr std::size_t kKeptBufferBytes = std::size_t{1} << 25;
thread_local std::u16string t_buffer;
thread_local std::string t_buffer_utf8;

template <class Out>
void Trim(Out& buffer) {
  if (buffer.capacity() * sizeof(typename Out::value_type) > kKeptBufferBytes) Out().swap(buffer);
}

template <class Out>
bool Serialize(std::int32_t node, std::int32_t pretty, std::int32_t indent, Out& text, bool* exact = nullptr) {
  text.clear();
  if (!JsonLive(node)) {
    JsonFail("W_JSON_Node_ToString", JsonMsg() << "Invalid or freed Node ID provided: " << Sp(node), kJsonErrNodeId);
    return false;
  }
  Writer<Out> writer(pretty != 0, indent == 0 ? 2 : std::max(indent, 1));
  if (writer.Run(node, text)) {
    if (exact) *exact = writer.Exact();
    return true;
  }
  text.clear();
  return false;
}

// The root of an issued document, 0 with the error set.
std::int32_t DocumentRoot(std::int32_t handle) {
  static constexpr std::string_view kR = "W_JSON_ToString";
  if (handle < 1 || handle > JsonDocCapacity()) {
    JsonFail(kR, JsonMsg() << "Document handle " << Sp(handle) << " is out of valid range.", kJsonErrArg);
    return 0;
  }
  if (!JsonDocInUse(handle)) {
    JsonFail(kR, JsonMsg() << "Document handle " << Sp(handle) << " is inactive/not in use.", kJsonErrArg);
    return 0;
  }
  std::int32_t root = JsonDocRoot(handle);
  if (!JsonInRange(root)) {
    JsonFail(kR, JsonMsg() << "Document handle " << Sp(handle) << " references an invalid root Node ID (" << Sp(root)
                           << ").",
             kJsonErrNodeId);
    return 0;
  }
  if (!JsonLive(root)) {
    JsonFail(kR, JsonMsg() << "Document handle " << Sp(handle) << " references a freed root Node ID (" << Sp(root)
                           << ").",
             kJsonErrNodeId);
    return 0;
  }
  return root;
}

}  // namespace

std::u16string W_JSON_Node_ToString(std::int32_t node, std::int32_t pretty, std::int32_t indent) {
  JsonGate gate;
  JsonClearError();
  std::u16string& text = t_buffer;
  Serialize(node, pretty, indent, text);
  JsonSetLastOutputSwap(text);
  std::u16string out = W_JSON_GetLastOutput();
  Trim(text);
  return out;
}

std::string W_JSON_Node_ToUtf8(std::int32_t node, std::int32_t pretty, std::int32_t indent) {
  JsonGate gate;
  JsonClearError();
  std::string& text = t_buffer_utf8;
  bool exact = true;
  Serialize(node, pretty, indent, text, &exact);
  if (exact) {
    JsonSetLastOutputUtf8Swap(text);
    std::string out = W_JSON_GetLastOutputUtf8();
    Trim(text);
    return out;
  }
  // The last output keeps the lone surrogate that the bytes could not.
  std::u16string& wide = t_buffer;
  Serialize(node, pretty, indent, wide);
  JsonSetLastOutputSwap(wide);
  Trim(wide);
  std::string out;
  out.swap(text);
  return out;
}

std::u16string W_JSON_ToString(std::int32_t handle, std::int32_t pretty, std::int32_t indent) {
  JsonGate gate;
  std::int32_t root = DocumentRoot(handle);
  return root ? W_JSON_Node_ToString(root, pretty, indent) : std::u16string();
}

std::string W_JSON_ToUtf8(std::int32_t handle, std::int32_t pretty, std::int32_t indent) {
  JsonGate gate;
  std::int32_t root = DocumentRoot(handle);
  return root ? W_JSON_Node_ToUtf8(root, pretty, indent) : std::string();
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
  bool exact = true;
  AppendString(out, text, exact);
  return out;
}
