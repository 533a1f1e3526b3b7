/*
 * Implements all five list families with one template, Lst<F>. Each list is a block holding a
 * count and two end pointers over doubly linked nodes, and links and ends are indexed by
 * direction. CONT_LIST_FAMILY stamps out each family's public functions as thin wrappers that pass
 * their own name for error reports. Every operation first resolves the list handle with Check, or
 * a node handle with CheckNode or CheckOwnNode, and only then touches the block or its nodes. The
 * SsLst extras at the end rebuild a list's content through Fill from split text, line files or
 * folder listings.
 */
#include "foundation/cont_lists.h"

#include "foundation/cont_io_internal.h"
#include "foundation/cont_item_internal.h"

namespace {

// A node knows its own handle once it has one (see ContNodeHandle), so
// walking hands out handles without a lookup, and its list's handle, so a
// node of another list is refused instead of corrupting both lists. Links and ends are indexed by direction,
// so each insertion and deletion is written once for both directions.
constexpr int kBack = 0;  // towards the first node: prev, and the first node
// For any direction d, link[1 - d] and end[1 - d] are the opposite side, which is what lets
// Unlink, InsertEnd and InsBeside serve both directions with one body.
constexpr int kFore = 1;  // towards the last node: next, and the last node

// One heap block per value; ContBlockNew hands it out zero-filled, so links start null, self
// starts 0 and a text value starts empty.
template <class V>
struct ListNode {
  // link[kBack] is the previous node and link[kFore] the next; each is null at its end of the
  // list.
  ListNode* link[2];
  // 0 until ContNodeHandle records a handle; it is atomic because two readers may race to record
  // one.
  std::atomic<ContHandle> self;
  // The list handle given to MakeNode; CheckOwnNode compares against it before any change that
  // relinks nodes.
  ContHandle owner;
  V value;
};

template <class V>
struct ListBlock {
  // Kept equal to the number of linked nodes; InsertEnd treats a nonzero count with a missing end
  // as a broken list.
  std::int32_t count;
  // end[kBack] is the first node and end[kFore] the last; both are null exactly when count is 0.
  ListNode<V>* end[2];
};

// ---- the five families ----

template <class Item, std::uint32_t Magic, std::uint32_t NodeMagic>
struct ListFamily : Item {
  // Checked on list handles; kNodeMagic is checked on node handles.
  static constexpr std::uint32_t kMagic = Magic;
  static constexpr std::uint32_t kNodeMagic = NodeMagic;
};

using LnFamily = ListFamily<ContLnItem, kLnLstMagic, kLnLstNodeMagic>;
using QdFamily = ListFamily<ContQdItem, kQdLstMagic, kQdLstNodeMagic>;
using ExFamily = ListFamily<ContExItem, kExLstMagic, kExLstNodeMagic>;
// The text lists' nodes carry the number list's node magic.
using WsFamily = ListFamily<ContWsItem, kWsLstMagic, kLnLstNodeMagic>;
using SsFamily = ListFamily<ContSsItem, kSsLstMagic, kLnLstNodeMagic>;

// Stateless; every member is static and gets the list's type, item operations and magics from F.
template <class F>
struct Lst {
  using Node = ListNode<typename F::Stored>;
  using Block = ListBlock<typename F::Stored>;
  using Arg = typename F::Arg;
  using Result = typename F::Result;

  // Null for a handle that is not a live list of this family.
  static Block* Check(ContHandle list, std::string_view op) { return ContCheck<Block>(list, F::kMagic, op); }

  // Checks only that the node is live; Step, Get and Set do not need to know which list it is in.
  static Node* CheckNode(ContHandle node, std::string_view op) { return ContCheck<Node>(node, F::kNodeMagic, op); }

  // A node of this list, else 155.
  static Node* CheckOwnNode(ContHandle list, ContHandle node, std::string_view op) {
    // A dead node and a live node of another list both end up in the same 155 report here.
    Node* n = PLT_HandleGetT<Node>(node, F::kNodeMagic);
    if (!n || n->owner != list) {
      LibError(op, kContBadHandle);
      return nullptr;
    }
    return n;
  }

  // A null node gives 0, so First and Last of an empty list, and Next of the last node, return 0.
  static ContHandle Handle(Node* n, std::string_view op) { return ContNodeHandle(n, F::kNodeMagic, op); }

  // Allocates and fills a node but does not link it; callers link it and raise the count.
  static Node* MakeNode(ContHandle list, Arg v, std::string_view op) {
    Node* n = ContBlockNew<Node>();
    // A failed Put on a fresh node leaves its text empty, so freeing the block alone releases
    // everything.
    if (!n || !F::Put(n->value, v)) {
      ContBlockFree(n);
      LibError(op, kContNoMemory);
      return nullptr;
    }
    n->owner = list;
    return n;
  }

  // The value's buffer must go first, because ContNodeFree releases the block that holds it.
  static void FreeNode(Node* n) {
    ContItemFree(n->value);
    ContNodeFree(n, F::kNodeMagic);
  }

  // Trace for a middle node B in A B C: with d = kBack, A->next becomes C; with d = kFore, C->prev
  // becomes A. The end checks move first or last off n, so a lone node leaves both ends null.
  static void Unlink(Block* b, Node* n) {
    for (int d : {kBack, kFore}) {
      if (Node* x = n->link[d]) x->link[1 - d] = n->link[1 - d];
      if (b->end[1 - d] == n) b->end[1 - d] = n->link[d];
    }
    --b->count;
    FreeNode(n);
  }

  // Walks from the first node forward, taking each next link before freeing its node; every node
  // handle of the list dies here.
  static void ClearBlock(Block* b) {
    while (Node* n = b->end[kBack]) {
      b->end[kBack] = n->link[kFore];
      FreeNode(n);
    }
    b->end[kFore] = nullptr;
    b->count = 0;
  }

  // ---- insertion ----

  // A new node at the first (kBack) or last (kFore) end.
  static bool InsertEnd(ContHandle list, Block* b, Arg v, int d, std::string_view op) {
    // Checked before anything is allocated, so a broken list reports 164 and stays untouched.
    if (b->count != 0 && !b->end[d]) {
      LibError(op, kContInternal);
      return false;
    }
    Node* n = MakeNode(list, v, op);
    if (!n) return false;
    // The first node becomes both ends at once.
    if (b->count == 0) {
      b->end[kBack] = b->end[kFore] = n;
    } else {
      // With d = kFore: n->prev is the old last, the old last's next becomes n, and n becomes the
      // last.
      n->link[1 - d] = b->end[d];
      b->end[d]->link[d] = n;
      b->end[d] = n;
    }
    ++b->count;
    return true;
  }

  static bool Append(ContHandle list, Block* b, Arg v, std::string_view op) { return InsertEnd(list, b, v, kFore, op); }

  // Clears the error code, so a later failure is the only one left to see.
  static void Add(ContHandle list, Arg v, int d, std::string_view op) {
    LibClearError();
    if (Block* b = Check(list, op)) InsertEnd(list, b, v, d, op);
  }

  // A new node before (kBack) or after (kFore) a node of the list.
  static void InsBeside(ContHandle list, ContHandle node, Arg v, int d, std::string_view op) {
    LibClearError();
    Block* b = Check(list, op);
    Node* at = b ? CheckOwnNode(list, node, op) : nullptr;
    if (!at) return;
    // At the end in direction d there is no neighbour to splice against, so the end pointer must
    // move instead.
    if (at == b->end[d]) {
      InsertEnd(list, b, v, d, op);
      return;
    }
    // A node that is not an end must have a neighbour on that side; otherwise the links disagree
    // with the ends (164).
    Node* x = at->link[d];
    if (!x) {
      LibError(op, kContInternal);
      return;
    }
    Node* n = MakeNode(list, v, op);
    if (!n) return;
    // Both at and x are held before relinking, so the four writes can go in any order.
    n->link[1 - d] = at;
    n->link[d] = x;
    x->link[1 - d] = n;
    at->link[d] = n;
    ++b->count;
  }

  // ---- the rest ----

  static ContHandle New(std::string_view op) {
    // Only the text lists clear the error code on entry; the number lists' New keeps an earlier
    // code.
    if constexpr (F::kText) LibClearError();
    return ContNew<Block>(F::kMagic, op);
  }

  // ClearBlock is handed over as the step that frees every node before the block itself goes.
  static ContHandle Free(ContHandle list, std::string_view op) {
    return ContRelease<Block>(list, F::kMagic, op, ClearBlock);
  }

  // Unlike Add, this leaves an earlier error code in place.
  static void Clear(ContHandle list, std::string_view op) {
    if (Block* b = Check(list, op)) ClearBlock(b);
  }

  // A dead handle gives 0, the same as an empty list.
  static std::int32_t Count(ContHandle list, std::string_view op) {
    Block* b = Check(list, op);
    return b ? b->count : 0;
  }

  static ContHandle End(ContHandle list, int d, std::string_view op) {
    Block* b = Check(list, op);
    return b ? Handle(b->end[d], op) : 0;
  }

  // Moves one step in direction d; the node's list is not checked.
  static ContHandle Step(ContHandle node, int d, std::string_view op) {
    Node* n = CheckNode(node, op);
    return n ? Handle(n->link[d], op) : 0;
  }

  // Returns a copy of the value; a dead node gives 0 or the empty text.
  static Result Get(ContHandle node, std::string_view op) {
    Node* n = CheckNode(node, op);
    return n ? F::Read(n->value) : Result{};
  }

  // On a memory failure the node keeps its old text.
  static void Set(ContHandle node, Arg v, std::string_view op) {
    Node* n = CheckNode(node, op);
    if (n && !F::Put(n->value, v)) LibError(op, kContNoMemory);
  }

  // The owner check keeps a node of another list from being unlinked through this block's ends and
  // count.
  static void Del(ContHandle list, ContHandle node, std::string_view op) {
    Block* b = Check(list, op);
    Node* n = b ? CheckOwnNode(list, node, op) : nullptr;
    if (n) Unlink(b, n);
  }

  // The text lists hand a missing neighbour (node 0) to Del, which refuses
  // it; the number lists do nothing.
  static void DelNeighbour(ContHandle list, ContHandle node, int d, std::string_view op) {
    Block* b = Check(list, op);
    Node* n = b ? CheckOwnNode(list, node, op) : nullptr;
    if (!n) return;
    // Links never cross lists, so the neighbour is this list's node and needs no check of its own.
    Node* other = n->link[d];
    if (other) {
      Unlink(b, other);
    } else if (F::kText) {
      LibError(op, kContBadHandle);
    }
  }

  // Check runs before the error code is cleared, so a dead source keeps its 155.
  static ContHandle Clone(ContHandle list, std::string_view op) {
    Block* b = Check(list, op);
    if (!b) return 0;
    LibClearError();
    ContHandle copy = New(op);
    Block* c = copy ? Check(copy, op) : nullptr;
    if (!c) return 0;
    for (Node* n = b->end[kBack]; n; n = n->link[kFore]) {
      // Append copies from a view into the source node; on the first failure the partial copy is
      // freed and 0 returned with the failing step's code.
      if (!Append(copy, c, F::View(n->value), op)) return ContDropPartial(copy, [op](ContHandle h) { Free(h, op); });
    }
    return copy;
  }

  static std::string Image(const Block* b) {
    // ContListImage calls this walker twice, first to measure the image and then to write it.
    return ContListImage<F>(b->count, [b](auto put) {
      for (const Node* n = b->end[kBack]; n; n = n->link[kFore]) put(F::View(n->value));
    });
  }

  static std::string Store(ContHandle list, std::string_view op) {
    Block* b = Check(list, op);
    return b ? Image(b) : std::string();
  }

  // The list is emptied before parsing, so a bad image leaves it empty with 164, not holding its
  // old items. Number images always parse, and a trailing rest shorter than one value is dropped.
  // A failed Append keeps the items added so far.
  static void Restore(ContHandle list, std::string_view image, std::string_view op) {
    LibClearError();
    Block* b = Check(list, op);
    if (!b) return;
    ClearBlock(b);
    std::vector<Result> items;
    if (!F::ImageItems(image, items)) {
      LibError(op, kContInternal);
      return;
    }
    for (const Result& v : items)
      if (!Append(list, b, v, op)) return;
  }

  // check runs first and stores b for the image lambda, which the frame runs only after check
  // passed.
  static void FileStore(ContHandle list, std::string_view file_name, std::string_view op) {
    Block* b = nullptr;
    ContFileStoreFrame(
        file_name, [&] { return (b = Check(list, op)) != nullptr; }, [&] { return Image(b); }, op);
  }

  // false keeps Restore's own codes (164 or 158) instead of turning them into 154.
  static void FileRestore(ContHandle list, std::string_view file_name, std::string_view op) {
    ContFileRestoreFrame(
        file_name, [&] { return Check(list, op) != nullptr; },
        [&](std::string_view image) { Restore(list, image, op); }, false, op);
  }

  // ---- views ----

  static Result Peek(ContHandle list, int d, std::string_view op) {
    Block* b = Check(list, op);
    Node* n = b ? b->end[d] : nullptr;
    return n ? F::Read(n->value) : Result{};
  }

  // The value is copied out before Unlink frees its node.
  static Result Pop(ContHandle list, int d, std::string_view op) {
    Block* b = Check(list, op);
    Node* n = b ? b->end[d] : nullptr;
    if (!n) return Result{};
    Result v = F::Read(n->value);
    Unlink(b, n);
    return v;
  }

  // Appends to whatever out already holds; a zero count skips the reserve.
  static void Values(ContHandle list, std::vector<Result>& out, std::string_view op) {
    Block* b = Check(list, op);
    if (!b) return;
    if (b->count > 0) out.reserve(out.size() + static_cast<std::size_t>(b->count));
    for (const Node* n = b->end[kBack]; n; n = n->link[kFore]) out.push_back(F::Read(n->value));
  }

  // ---- text lists ----

  static Result Join(ContHandle list, std::string_view op) {
    Result out;
    Block* b = Check(list, op);
    if (!b) return out;
    std::size_t total = 0;
    for (const Node* n = b->end[kBack]; n; n = n->link[kFore]) total += F::View(n->value).size();
    out.reserve(total);
    for (const Node* n = b->end[kBack]; n; n = n->link[kFore]) out += F::View(n->value);
    return out;
  }

  // Replaces the content by the texts; stops at the first that fails.
  template <class Texts>
  static void Fill(ContHandle list, Block* b, const Texts& texts, std::string_view op) {
    ClearBlock(b);
    for (const auto& t : texts)
      if (!Append(list, b, t, op)) return;
  }

  // The views point into the nodes' own storage and are valid only until the list next changes, so
  // callers must use them at once.
  static std::vector<std::string_view> Views(const Block* b) {
    std::vector<std::string_view> views;
    views.reserve(static_cast<std::size_t>(b->count));
    for (const Node* n = b->end[kBack]; n; n = n->link[kFore]) views.push_back(F::View(n->value));
    return views;
  }
};

using SsLst = Lst<SsFamily>;

}  // namespace

// Every family's operations, named <family><operation>.
#define CONT_LIST_FAMILY(P, F)                                                                                 \
  ContHandle P##New() { return Lst<F>::New(#P "New"); }                                                        \
  ContHandle P##Free(ContHandle list) { return Lst<F>::Free(list, #P "Free"); }                                \
  std::uint32_t P##Validate(ContHandle h) { return ContValidate(h, F::kMagic); }                               \
  void P##Clear(ContHandle list) { Lst<F>::Clear(list, #P "Clear"); }                                          \
  std::int32_t P##Count(ContHandle list) { return Lst<F>::Count(list, #P "Count"); }                           \
  void P##Add(ContHandle list, F::Arg v) { Lst<F>::Add(list, v, kFore, #P "Add"); }                            \
  void P##Ins(ContHandle list, F::Arg v) { Lst<F>::Add(list, v, kBack, #P "Ins"); }                            \
  ContHandle P##First(ContHandle list) { return Lst<F>::End(list, kBack, #P "First"); }                        \
  ContHandle P##Last(ContHandle list) { return Lst<F>::End(list, kFore, #P "Last"); }                          \
  ContHandle P##Next(ContHandle node) { return Lst<F>::Step(node, kFore, #P "Next"); }                         \
  ContHandle P##Prev(ContHandle node) { return Lst<F>::Step(node, kBack, #P "Prev"); }                         \
  F::Result P##Get(ContHandle node) { return Lst<F>::Get(node, #P "Get"); }                                    \
  void P##Set(ContHandle node, F::Arg v) { Lst<F>::Set(node, v, #P "Set"); }                                   \
  void P##InsBefore(ContHandle list, ContHandle node, F::Arg v) {                                              \
    Lst<F>::InsBeside(list, node, v, kBack, #P "InsBefore");                                                   \
  }                                                                                                            \
  void P##InsAfter(ContHandle list, ContHandle node, F::Arg v) {                                               \
    Lst<F>::InsBeside(list, node, v, kFore, #P "InsAfter");                                                    \
  }                                                                                                            \
  void P##Del(ContHandle list, ContHandle node) { Lst<F>::Del(list, node, #P "Del"); }                         \
  void P##DelPrev(ContHandle list, ContHandle node) { Lst<F>::DelNeighbour(list, node, kBack, #P "DelPrev"); } \
  void P##DelNext(ContHandle list, ContHandle node) { Lst<F>::DelNeighbour(list, node, kFore, #P "DelNext"); } \
  ContHandle P##Clone(ContHandle list) { return Lst<F>::Clone(list, #P "Clone"); }                             \
  std::string P##Store(ContHandle list) { return Lst<F>::Store(list, #P "Store"); }                            \
  void P##Restore(ContHandle list, std::string_view image) { Lst<F>::Restore(list, image, #P "Restore"); }     \
  void P##FileStore(ContHandle list, std::string_view file_name) {                                             \
    Lst<F>::FileStore(list, file_name, #P "FileStore");                                                        \
  }                                                                                                            \
  void P##FileRestore(ContHandle list, std::string_view file_name) {                                           \
    Lst<F>::FileRestore(list, file_name, #P "FileRestore");                                                    \
  }                                                                                                            \
  void P##StkPush(ContHandle list, F::Arg v) { Lst<F>::Add(list, v, kFore, #P "StkPush"); }                    \
  F::Result P##StkPeek(ContHandle list) { return Lst<F>::Peek(list, kFore, #P "StkPeek"); }                    \
  F::Result P##StkPop(ContHandle list) { return Lst<F>::Pop(list, kFore, #P "StkPop"); }                       \
  void P##QuePush(ContHandle list, F::Arg v) { Lst<F>::Add(list, v, kFore, #P "QuePush"); }                    \
  F::Result P##QuePeek(ContHandle list) { return Lst<F>::Peek(list, kBack, #P "QuePeek"); }                    \
  F::Result P##QuePop(ContHandle list) { return Lst<F>::Pop(list, kBack, #P "QuePop"); }                       \
  void P##DqPushFirst(ContHandle list, F::Arg v) { Lst<F>::Add(list, v, kBack, #P "DqPushFirst"); }            \
  void P##DqPushLast(ContHandle list, F::Arg v) { Lst<F>::Add(list, v, kFore, #P "DqPushLast"); }              \
  F::Result P##DqPeekFirst(ContHandle list) { return Lst<F>::Peek(list, kBack, #P "DqPeekFirst"); }            \
  F::Result P##DqPeekLast(ContHandle list) { return Lst<F>::Peek(list, kFore, #P "DqPeekLast"); }              \
  F::Result P##DqPopFirst(ContHandle list) { return Lst<F>::Pop(list, kBack, #P "DqPopFirst"); }               \
  F::Result P##DqPopLast(ContHandle list) { return Lst<F>::Pop(list, kFore, #P "DqPopLast"); }

// Through the macro, Stk and Que both push at the last end; Stk peeks and pops there too, while
// Que takes from the first end.
CONT_LIST_FAMILY(LnLst, LnFamily)
CONT_LIST_FAMILY(QdLst, QdFamily)
CONT_LIST_FAMILY(ExLst, ExFamily)
CONT_LIST_FAMILY(WsLst, WsFamily)
CONT_LIST_FAMILY(SsLst, SsFamily)

void LnLstValues(ContHandle list, std::vector<std::int32_t>& out) { Lst<LnFamily>::Values(list, out, "LnLstValues"); }

std::u16string WsLstJoin(ContHandle list) { return Lst<WsFamily>::Join(list, "WsLstJoin"); }
std::string SsLstJoin(ContHandle list) { return SsLst::Join(list, "SsLstJoin"); }

// A dead list gives the empty text.
std::string SsLstJoinLines(ContHandle list) {
  SsLst::Block* b = SsLst::Check(list, "SsLstJoinLines");
  return b ? ContJoinLines(SsLst::Views(b)) : std::string();
}

// For example, "a\r\nb\r\n" becomes the two items "a" and "b".
void SsLstSplitLines(ContHandle list, std::string_view text) {
  if (SsLst::Block* b = SsLst::Check(list, "SsLstSplitLines"))
    SsLst::Fill(list, b, ContSplitLines(text), "SsLstSplitLines");
}

// Emptied before the file is read, so a missing file leaves an empty list with 154.
void SsLstLoadLines(ContHandle list, std::string_view file_name) {
  SsLst::Block* b = SsLst::Check(list, "SsLstLoadLines");
  if (!b) return;
  SsLst::ClearBlock(b);
  std::vector<std::string> lines;
  if (ContFileLoadLines(file_name, lines) != 0) {
    LibError("SsLstLoadLines", kContFile);
    return;
  }
  SsLst::Fill(list, b, lines, "SsLstLoadLines");
}

// Writes nothing when the list handle is dead; otherwise the file is created or cut to this
// content.
void SsLstSaveLines(ContHandle list, std::string_view file_name) {
  SsLst::Block* b = SsLst::Check(list, "SsLstSaveLines");
  if (b && ContFileSaveLines(file_name, SsLst::Views(b)) != 0) LibError("SsLstSaveLines", kContFile);
}

// A folder that does not exist gives an empty list and no error.
void SsLstFileNames(ContHandle list, std::string_view folder, std::string_view pattern) {
  if (SsLst::Block* b = SsLst::Check(list, "SsLstFileNames"))
    SsLst::Fill(list, b, ContFolderFiles(folder, pattern, false), "SsLstFileNames");
}

// Same as SsLstFileNames, but each item is the folder, one backslash and the name.
void SsLstFilePaths(ContHandle list, std::string_view folder, std::string_view pattern) {
  if (SsLst::Block* b = SsLst::Check(list, "SsLstFilePaths"))
    SsLst::Fill(list, b, ContFolderFiles(folder, pattern, true), "SsLstFilePaths");
}
