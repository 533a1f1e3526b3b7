// The serializer: a node or a document as compact or indented JSON text.
// It walks the tree with its own stack, so a document of any depth (the
// writers by path can build deep ones) is written without deep recursion.
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <span>
#include <string>
#include <vector>

#include "json/encoding.h"
#include "json/errors_internal.h"
#include "json/escape_internal.h"
#include "json/paths_internal.h"
#include "json/store_internal.h"
#include "platform/codepage.h"
#include "platform/heap.h"

namespace {

using json_escape::kMaxWidth;

constexpr std::size_t kRawStringMin = 1025;
// Texts go out a piece of this many units at a time, so that the room asked
// for at once (six units per unit, the widest escape) stays small against
// the text however long it is.
constexpr std::size_t kPiece = 4096;

// The output buffer, written through a raw pointer: each node asks once for
// the most room it can take, then moves the cursor past what it wrote. The
// room is a string's size or a block of memory's (a text that a node then
// takes over as its value).
//
// A block doubles by realloc, which fills nothing. A string zero-fills what
// it adds to its size, so it adds a quarter of what it has (at least
// kFirstRoom, at most 1 MiB), up to the memory it holds; that memory doubles
// when it runs out, so a large text is not copied over and over. Doubling
// stops at the most a thread keeps between texts (kKeptBufferBytes) while
// the text fits in that: a buffer beyond it is let go after use, and the next
// text of about the same length would fault in fresh pages and copy itself
// into them again at each doubling. Blocks start at 224 units, as an
// appended text's do, which keeps them in sizes the allocator serves from
// memory it already has.
constexpr std::size_t kFirstRoom = 224;
constexpr std::size_t kMostRoomAdded = std::size_t{1} << 20;
constexpr std::size_t kKeptBufferBytes = std::size_t{1} << 25;

template <class Unit>
class Sink {
 public:
  // Writes into `buf` from `start` on (what stands before it stays).
  explicit Sink(std::basic_string<Unit>& buf, std::size_t start = 0)
      : str_(&buf), base_(buf.data()), cur_(buf.data() + std::min(start, buf.size())), end_(buf.data() + buf.size()) {}
  // Writes into a block of its own from std::malloc (see TakeBlock).
  Sink() = default;
  Sink(const Sink&) = delete;
  Sink& operator=(const Sink&) = delete;
  ~Sink() {
    if (!str_) std::free(base_);
  }

  Unit* Room(std::size_t n) {
    if (static_cast<std::size_t>(end_ - cur_) < n) [[unlikely]] Grow(n);
    return cur_;
  }
  void Advance(Unit* to) { cur_ = to; }
  void Put(char c) { *Room(1) = static_cast<Unit>(c); ++cur_; }
  std::size_t Written() const { return static_cast<std::size_t>(cur_ - base_); }
  // Cuts the string to what was written.
  void Finish() {
    if (str_) str_->resize(Written());
  }
  // The block and what was written into it, for std::free; the sink is empty
  // afterwards.
  Unit* TakeBlock(std::size_t* size) {
    *size = Written();
    Unit* block = base_;
    if (block && *size != 0) {
      if (Unit* fitted = static_cast<Unit*>(std::realloc(block, *size * sizeof(Unit)))) block = fitted;
    }
    base_ = cur_ = end_ = nullptr;
    return block;
  }

 private:
  [[gnu::noinline]] void Grow(std::size_t n) {
    const std::size_t used = Written();
    const std::size_t size = static_cast<std::size_t>(end_ - base_);
    std::size_t want;
    if (str_) {
      want = std::max(used + n, size + std::clamp(size / 4, kFirstRoom, kMostRoomAdded));
      if (want > str_->capacity()) want = MoveString(used, used + n, want);
      str_->resize(want);
      base_ = str_->data();
    } else {
      want = std::max({used + n, 2 * size, kFirstRoom});
      if (want > PTRDIFF_MAX / sizeof(Unit)) throw std::bad_alloc();
      Unit* block = static_cast<Unit*>(std::realloc(base_, want * sizeof(Unit)));
      if (!block) throw std::bad_alloc();
      PLT_HeapAdviseGrowth();
      base_ = block;
    }
    cur_ = base_ + used;
    end_ = base_ + want;
  }

  // For a size of `want` units, more than the string holds, of which `need`
  // must be had: the size to grow to. All the string holds when that takes
  // `need`; else a string of twice its memory or `want` (not past the kept
  // limit while `need` is within it) takes its place, with the `used` units
  // written so far (its own resize would copy the rest and pick a capacity
  // of its own).
  std::size_t MoveString(std::size_t used, std::size_t need, std::size_t want) {
    const std::size_t holds = str_->capacity();
    if (need <= holds) return holds;
    constexpr std::size_t kKeptUnits = kKeptBufferBytes / sizeof(Unit);
    std::size_t capacity = std::max(want, 2 * holds);
    if (need <= kKeptUnits) capacity = std::min(capacity, kKeptUnits);
    std::basic_string<Unit> moved;
    moved.reserve(capacity);
    moved.append(base_, used);
    str_->swap(moved);
    return std::min(want, capacity);
  }

  std::basic_string<Unit>* str_ = nullptr;
  Unit* base_ = nullptr;
  Unit* cur_ = nullptr;
  Unit* end_ = nullptr;
};

template <class Unit>
Unit* PutAscii(Unit* o, std::string_view text) {
  for (char c : text) *o++ = static_cast<Unit>(c);
  return o;
}

// What follows a quoted text: nothing (a value), or the colon of a key
// (with a space when indented).
enum class After { kNothing, kColon, kColonSpace };

template <class Unit>
Unit* PutAfter(Unit* o, After after) {
  if (after != After::kNothing) *o++ = ':';
  if (after == After::kColonSpace) *o++ = ' ';
  return o;
}

// PutQuoted for a text longer than a piece.
template <class Unit>
[[gnu::noinline]] void PutQuotedLong(Sink<Unit>& out, std::u16string_view text, After after) {
  // Room for the text and a quarter more of escapes, asked for at once: a
  // large text (a tool's whole answer) then grows the buffer once, not by
  // doubling step after step with a copy of all written so far each time.
  out.Room(text.size() + text.size() / 4 + kPiece * json_escape::kMaxWidth);
  out.Put('"');
  for (std::size_t at = 0; at < text.size(); at += kPiece) {
    const std::size_t n = std::min(kPiece, text.size() - at);
    out.Advance(json_escape::Write<false>(out.Room(n * kMaxWidth), text.data() + at, n));
  }
  out.Put('"');
  out.Advance(PutAfter(out.Room(2), after));
}

// Escaped text, as INT_JsonEscapeW writes it without escaping the solidus,
// between quotation marks.
template <class Unit>
inline void PutQuoted(Sink<Unit>& out, std::u16string_view text, After after) {
  if (text.size() > kPiece) [[unlikely]] return PutQuotedLong(out, text, after);
  Unit* o = out.Room(text.size() * kMaxWidth + 4);
  *o++ = '"';
  o = json_escape::Write<false>(o, text.data(), text.size());
  *o++ = '"';
  out.Advance(PutAfter(o, after));
}

// A node's text (key or value) of up to eight units: its storage holds eight
// units to read, so a text that needs no escape goes out from one load
// instead of unit by unit or in overlapping halves (most keys, short values
// and numbers).
constexpr std::size_t kShortText = 8;

template <class Unit>
inline void PutQuotedText(Sink<Unit>& out, const JsonText& text, After after) {
  const std::size_t n = text.size();
  if (n > kShortText) return PutQuoted(out, text.view(), after);
  Unit* o = out.Room(kShortText * kMaxWidth + 4);
  *o++ = '"';
  o = json_escape::WriteShort<false>(o, text.data(), n) ? o + n : json_escape::Write<false>(o, text.data(), n);
  *o++ = '"';
  out.Advance(PutAfter(o, after));
}

// A text as it stands; UTF-8 cannot carry a lone surrogate (it goes out as
// U+FFFD), which `exact` records.
void PutRaw(Sink<char16_t>& out, std::u16string_view text, bool&) {
  char16_t* o = out.Room(text.size());
  std::memcpy(o, text.data(), text.size() * sizeof(char16_t));
  out.Advance(o + text.size());
}
void PutRaw(Sink<char>& out, std::u16string_view text, bool& exact) {
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t n = std::min(kPiece, text.size() - at);
    // A pair is not cut between pieces.
    if (at + n < text.size() && text[at + n - 1] >= 0xD800 && text[at + n - 1] <= 0xDBFF) --n;
    char* o = out.Room(3 * n);
    // Numbers and literals are ASCII: narrowed here, the rest encoded.
    std::size_t len = json_escape::NarrowAscii(o, text.data() + at, n);
    if (len < n) {
      bool lone = false;
      len += PLT_Utf16EncodeInto(text.substr(at + len, n - len), o + len, &lone);
      if (lone) exact = false;
    }
    out.Advance(o + len);
    at += n;
  }
}

// A node's text as it stands (a number or a literal), as PutRaw writes it.
template <class Unit>
inline void PutRawText(Sink<Unit>& out, const JsonText& text, bool& exact) {
  const std::size_t n = text.size();
  if (n <= kShortText) {
    Unit* o = out.Room(kShortText);
    if (json_escape::NarrowShort(o, text.data(), n)) return out.Advance(o + n);
  }
  PutRaw(out, text.view(), exact);
}

// Long plain texts (file contents, tool outputs) go out unescaped when
// nothing in them must be escaped, units above 127 included.
template <class Unit>
[[gnu::noinline]] void PutLongString(Sink<Unit>& out, std::u16string_view value, bool& exact) {
  if (!json_escape::OnlyWide(value)) return PutQuoted(out, value, After::kNothing);
  out.Put('"');
  PutRaw(out, value, exact);
  out.Put('"');
}

template <class Unit>
inline void PutString(Sink<Unit>& out, std::u16string_view value, bool& exact) {
  if (value.size() >= kRawStringMin) [[unlikely]] return PutLongString(out, value, exact);
  PutQuoted(out, value, After::kNothing);
}
template <class Unit>
inline void PutString(Sink<Unit>& out, const JsonText& value, bool& exact) {
  if (value.size() <= kShortText) return PutQuotedText(out, value, After::kNothing);
  PutString(out, value.view(), exact);
}

template <class Unit>
void NewLine(Sink<Unit>& out, std::int32_t level, std::int32_t width) {
  const std::size_t spaces = static_cast<std::size_t>(level) * static_cast<std::size_t>(width);
  Unit* o = out.Room(2 + spaces);
  *o++ = '\r';
  *o++ = '\n';
  std::fill_n(o, spaces, static_cast<Unit>(' '));
  out.Advance(o + spaces);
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

// The failures of Open, kept out of the way of the nodes that succeed.
[[gnu::cold, gnu::noinline]] bool FailNode(std::int32_t id, bool live, std::int32_t type = 0) {
  static constexpr std::string_view kR = "INT_NodeToStringRecursive";
  if (!live) {
    if (W_JSON_GetLastError() == 0) {
      if (!JsonInRange(id)) {
        JsonFail(kR, JsonMsg() << "Invalid Node ID provided: " << Sp(id), kJsonErrNodeId);
      } else {
        JsonFail(kR, JsonMsg() << "Attempted to serialize a freed/invalid node ID: " << Sp(id), kJsonErrNodeId);
      }
    }
  } else if (type == kJsonNumber || type == kJsonBoolean) {
    JsonFail("INT_SerializePrimitive", "Empty primitive value", kJsonErrArg);
  } else {
    JsonFail(kR,
             JsonMsg() << "Unknown node type encountered during dispatch: " << Sp(type) << " for Node ID: " << Sp(id),
             kJsonErrType);
  }
  return false;
}

template <class Unit>
class Writer {
 public:
  Writer(Sink<Unit>& out, bool pretty, std::int32_t width) : out_(out), pretty_(pretty), width_(width) {}

  // False when a lone surrogate went out as U+FFFD (UTF-8 only).
  bool Exact() const { return exact_; }

  bool Run(std::int32_t root) {
    if (!Open(root, JsonLive(root), 0)) return false;
    while (!stack_.empty()) {
      Frame& f = stack_.back();
      std::int32_t child = 0;
      JsonNode* node = nullptr;
      while (f.next < f.end && !node) {
        child = f.kids[f.next++];
        Ahead(child + kAhead);
        node = JsonLive(child);
      }
      if (!node) {
        if (pretty_) NewLine(out_, f.level, width_);
        out_.Put(f.object ? '}' : ']');
        stack_.pop_back();
        continue;
      }
      if (f.wrote) out_.Put(',');
      f.wrote = true;
      std::int32_t level = f.level + 1;
      if (pretty_) NewLine(out_, level, width_);
      // The key equals the member's key in the tree.
      if (f.object) PutQuotedText(out_, node->key, pretty_ ? After::kColonSpace : After::kColon);
      if (!Open(child, node, level)) return false;  // f may be gone now
    }
    return true;
  }

 private:
  // A parsed document's nodes stand in their slots in the order of the text,
  // so the nodes written next are mostly those a little above the current id;
  // waiting for each slot in turn cost more than writing its node. Ids past
  // the highest issued when the text began are left alone.
  static constexpr std::int32_t kAhead = 48;
  void Ahead(std::int32_t id) const {
    if (id < 1 || id > count_) return;
    const char* slot = reinterpret_cast<const char*>(&JsonSlot(id));
    __builtin_prefetch(slot);
    if constexpr (sizeof(JsonNode) > 64) __builtin_prefetch(slot + sizeof(JsonNode) - 1);
  }

  // Writes a primitive, or the opening of a container and pushes its frame.
  // n is JsonLive(id).
  [[gnu::always_inline]] bool Open(std::int32_t id, JsonNode* n, std::int32_t level) {
    if (!n) [[unlikely]] return FailNode(id, false);
    const std::int32_t type = n->Type();
    switch (type) {
      case kJsonObject:
      case kJsonArray: {
        const std::span<const std::int32_t> kids = JsonChildren(*n);
        const char open = type == kJsonObject ? '{' : '[';
        if (kids.empty()) {
          Unit* o = out_.Room(2);
          o[0] = open;
          o[1] = static_cast<Unit>(open + 2);  // '}' and ']' follow their openers by two
          out_.Advance(o + 2);
          return true;
        }
        out_.Put(open);
        // Written field by field where it stands: a whole Frame built aside
        // and copied in was read back before its parts had been stored.
        Frame& f = stack_.emplace_back();
        f.object = type == kJsonObject;
        f.kids = kids.data();
        f.next = 0;
        f.end = kids.size();
        f.level = level;
        f.wrote = false;
        return true;
      }
      case kJsonString:
        PutString(out_, n->value, exact_);
        return true;
      case kJsonNumber:
      case kJsonBoolean:
        if (n->value.empty()) [[unlikely]] return FailNode(id, true, type);
        PutRawText(out_, n->value, exact_);
        return true;
      case kJsonNull:
        out_.Advance(PutAscii(out_.Room(4), "null"));
        return true;
      default:
        return FailNode(id, true, type);
    }
  }

  Sink<Unit>& out_;
  const std::int32_t count_ = JsonNodeCount();
  bool pretty_;
  std::int32_t width_;
  bool exact_ = true;
  std::vector<Frame> stack_;
};

// The text is written into a buffer that the thread keeps, so a large text
// is not copied and faulted in again each time the buffer grows, and then
// becomes the thread's last output by swap. The last output is replaced
// whatever comes, so its buffer, the larger of the two, is the next one
// written into: a thread writing texts of about the same length in turn
// writes into pages it touched already, however long they are. Between
// calls buffers beyond kKeptBufferBytes go back.
thread_local std::u16string t_buffer;
thread_local std::string t_buffer_utf8;

template <class Out>
void Trim(Out& buffer) {
  if (buffer.capacity() * sizeof(typename Out::value_type) > kKeptBufferBytes) Out().swap(buffer);
}

// Between calls the threads keep such buffers only up to this many bytes in
// all (first come), so a pool of client threads does not hold one large
// answer's pages each.
constexpr std::size_t kKeptBuffersInAll = std::size_t{32} << 20;
std::atomic<std::size_t> g_kept_bytes{0};

// What the thread keeps of that budget, given back when it ends.
struct KeptShare {
  std::size_t bytes = 0;
  ~KeptShare() { g_kept_bytes.fetch_sub(bytes); }
};
thread_local KeptShare t_kept;

template <class Out>
void KeepWithinBudget(Out& buffer) {
  const std::size_t bytes = buffer.capacity() * sizeof(typename Out::value_type);
  std::size_t now = g_kept_bytes.load();
  do {
    if (now + bytes > kKeptBuffersInAll) {
      Out().swap(buffer);
      return;
    }
  } while (!g_kept_bytes.compare_exchange_weak(now, now + bytes));
  t_kept.bytes += bytes;
}

// Writes the node's text into the sink; false (the sink's text then partial)
// when a node cannot be written, with the error set.
template <class Unit>
bool SerializeInto(std::int32_t node, std::int32_t pretty, std::int32_t indent, Sink<Unit>& sink,
                   bool* exact = nullptr) {
  if (!JsonLive(node)) {
    JsonFail("W_JSON_Node_ToString", JsonMsg() << "Invalid or freed Node ID provided: " << Sp(node), kJsonErrNodeId);
    return false;
  }
  Writer<Unit> writer(sink, pretty != 0, indent == 0 ? 2 : std::max(indent, 1));
  if (!writer.Run(node)) return false;
  if (exact) *exact = writer.Exact();
  return true;
}

// Into the thread's buffer `text`. A buffer beyond the kept limit holding
// less than a quarter of it goes for one of the text's size: a long text
// written before does not leave its pages to every short one after it.
template <class Unit>
bool Serialize(std::int32_t node, std::int32_t pretty, std::int32_t indent, std::basic_string<Unit>& text,
               bool* exact = nullptr) {
  Sink<Unit> sink(text);
  const bool done = SerializeInto(node, pretty, indent, sink, exact);
  sink.Finish();
  if (!done) text.clear();
  if (text.capacity() * sizeof(Unit) > kKeptBufferBytes && text.size() < text.capacity() / 4)
    std::basic_string<Unit>(text).swap(text);
  return done;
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

std::size_t JsonSerializerBytesKept() { return g_kept_bytes.load(); }

void JsonKeepSerializerBuffers() {
  JsonTakeLastOutputs(t_buffer, t_buffer_utf8);
  t_buffer.clear();
  t_buffer_utf8.clear();
  Trim(t_buffer);
  Trim(t_buffer_utf8);
  g_kept_bytes.fetch_sub(t_kept.bytes);
  t_kept.bytes = 0;
  KeepWithinBudget(t_buffer);
  KeepWithinBudget(t_buffer_utf8);
}

std::u16string W_JSON_Node_ToString(std::int32_t node, std::int32_t pretty, std::int32_t indent) {
  JsonGate gate;
  JsonClearError();
  JsonTakeLastOutputs(t_buffer, t_buffer_utf8);
  std::u16string& text = t_buffer;
  Serialize(node, pretty, indent, text);
  JsonSetLastOutputSwap(text);
  return W_JSON_GetLastOutput();
}

std::string W_JSON_Node_ToUtf8(std::int32_t node, std::int32_t pretty, std::int32_t indent) {
  JsonGate gate;
  JsonClearError();
  JsonTakeLastOutputs(t_buffer, t_buffer_utf8);
  std::string& text = t_buffer_utf8;
  bool exact = true;
  Serialize(node, pretty, indent, text, &exact);
  if (exact) {
    JsonSetLastOutputUtf8Swap(text);
    return W_JSON_GetLastOutputUtf8();
  }
  // The last output keeps the lone surrogate that the bytes could not.
  std::u16string& wide = t_buffer;
  Serialize(node, pretty, indent, wide);
  JsonSetLastOutputSwap(wide);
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
  Sink<char16_t> sink(out);
  bool exact = true;
  PutString(sink, text, exact);
  sink.Finish();
  return out;
}

std::int32_t W_JSON_Node_SetJsonText(std::int32_t string_node, std::int32_t source) {
  JsonGate gate;
  JsonClearError();
  JsonNode* target = JsonLive(string_node);
  if (!target || target->Type() != kJsonString) {
    JsonFail("W_JSON_Node_SetJsonText", JsonMsg() << "Node " << Sp(string_node) << " is not a live String node.",
             target ? kJsonErrType : kJsonErrNodeId);
    return W_JSON_GetLastError();
  }
  Sink<char16_t> sink;
  if (!SerializeInto(source, 0, 0, sink)) return W_JSON_GetLastError();
  std::size_t size = 0;
  char16_t* block = sink.TakeBlock(&size);
  target->value.Adopt(block, size);
  return 0;
}

bool W_JSON_Node_AppendUtf8(std::int32_t node, std::string& out) {
  JsonGate gate;
  JsonClearError();
  const std::size_t start = out.size();
  Sink<char> sink(out, start);
  const bool done = SerializeInto(node, 0, 0, sink);
  sink.Finish();
  if (!done) out.resize(start);
  return done;
}
