#include "foundation/cont_trees.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <utility>

#include "foundation/cont_item_internal.h"
#include "foundation/cont_text.h"

namespace {

// One AVL tree serves every family. A node stores the heights of its two
// subtrees (0 for none), knows its own handle once it has one (see
// ContNodeHandle), so walks hand out handles without a lookup, and links to
// its neighbours by address.
template <class K, class V>
struct TreeNode {
  K key;  // first: with the child links, what a search reads
  TreeNode* child[2];
  TreeNode* parent;
  std::uint16_t height[2];
  std::atomic<ContHandle> self;
  V value;
};

// Children and heights are indexed by side, so each rotation and each walk
// is written once for both directions.
constexpr int kLeft = 0;
constexpr int kRight = 1;

// The compare order is used by the text-keyed families only. Their table
// object is made when SetCompare first needs it: most trees never change
// their order, and a JSON document makes one tree per object.
template <class K, class V>
struct TreeBlock {
  std::int32_t count;
  TreeNode<K, V>* root;
  ContTextOrder order;
};

// Key kinds: an item kind plus its order.
template <class C>
struct TextKey : ContTextItem<C> {
  using Arg = std::basic_string_view<C>;
  static constexpr bool kWide = sizeof(C) == 2;
  static constexpr ContCompareFn kBinary = kWide ? WsStrCompare : SsStrCompare;
  static std::int32_t Compare(const ContTextOrder& o, Arg a, Arg b) {
    if (o.compare == kBinary) return a.compare(b);
    if constexpr (kWide) {
      return WsStrOrderCompare(o, a, b);
    } else {
      return SsStrOrderCompare(o, a, b);
    }
  }
  static bool OrderInit(ContTextOrder& o) { return kWide ? WsStrOrderInit(o) : SsStrOrderInit(o); }
  static void OrderSet(ContTextOrder& o, std::int32_t ignore_case, Arg table) {
    if constexpr (kWide) {
      WsStrOrderSet(o, ignore_case, table);
    } else {
      SsStrOrderSet(o, ignore_case, table);
    }
  }
  static void OrderFinal(ContTextOrder& o) { kWide ? WsStrOrderFinal(o) : SsStrOrderFinal(o); }
};

using WsKey = TextKey<char16_t>;
using SsKey = TextKey<char>;

struct LnKey : ContLnItem {
  static constexpr ContCompareFn kBinary = nullptr;
  static std::int32_t Compare(const ContTextOrder&, Arg a, Arg b) { return a < b ? -1 : a > b ? 1 : 0; }
};

template <class Key, class Val, std::uint32_t Magic, std::uint32_t NodeMagic>
struct TreeFamily {
  using K = Key;
  using V = Val;
  static constexpr std::uint32_t kMagic = Magic;
  static constexpr std::uint32_t kNodeMagic = NodeMagic;
};

template <class F>
struct Tre {
  using K = typename F::K;
  using V = typename F::V;
  static constexpr std::uint32_t kMagic = F::kMagic;
  using Node = TreeNode<typename K::Stored, typename V::Stored>;
  using Block = TreeBlock<typename K::Stored, typename V::Stored>;
  using KArg = typename K::Arg;
  using VArg = typename V::Arg;
  using VResult = typename V::Result;

  static Block* Check(ContHandle tree, std::string_view op) { return ContCheck<Block>(tree, F::kMagic, op); }
  static Node* CheckNode(ContHandle node, std::string_view op) { return ContCheck<Node>(node, F::kNodeMagic, op); }
  static ContHandle Handle(Node* n, std::string_view op) { return ContNodeHandle(n, F::kNodeMagic, op); }

  // ---- nodes ----

  static Node* MakeNode(KArg key, VArg value, std::string_view op) {
    Node* n = ContBlockNew<Node>();
    if (!n) {
      LibError(op, kContNoMemory);
      return nullptr;
    }
    if (!K::Put(n->key, key) || !V::Put(n->value, value)) {
      ReleaseNode(n);
      LibError(op, kContNoMemory);
      return nullptr;
    }
    return n;
  }

  static void ReleaseNode(Node* n) {
    ContItemFree(n->key);
    ContItemFree(n->value);
    ContNodeFree(n, F::kNodeMagic);
  }

  // Releases every node without recursion: descend, release the leaves on
  // the way back up.
  static void ClearBlock(Block* b) {
    Node* n = b->root;
    while (n) {
      if (n->child[kLeft]) {
        n = std::exchange(n->child[kLeft], nullptr);
      } else if (n->child[kRight]) {
        n = std::exchange(n->child[kRight], nullptr);
      } else {
        Node* up = n->parent;
        ReleaseNode(n);
        n = up;
      }
    }
    b->root = nullptr;
    b->count = 0;
  }

  // ---- search ----

  // The key's node, or nullptr with `parent` the last node visited and
  // `side` the sign of the last compare (where the key would hang).
  static Node* Find(const Block* b, KArg key, Node*& parent, std::int32_t& side) {
    parent = nullptr;
    side = 0;
    for (Node* n = b->root; n;) {
      std::int32_t r = K::Compare(b->order, key, K::View(n->key));
      if (r == 0) return n;
      parent = n;
      side = r;
      n = n->child[r < 0 ? kLeft : kRight];
    }
    return nullptr;
  }

  static Node* Find(const Block* b, KArg key) {
    Node* parent;
    std::int32_t side;
    return Find(b, key, parent, side);
  }

  // ---- balance ----

  static std::uint16_t Height(const Node* c) {
    return c ? static_cast<std::uint16_t>(1 + std::max(c->height[kLeft], c->height[kRight])) : 0;
  }

  static void Measure(Node* n) {
    for (int s : {kLeft, kRight}) n->height[s] = Height(n->child[s]);
  }

  static int SideOf(const Node* p, const Node* n) { return p->child[kLeft] == n ? kLeft : kRight; }

  // `c` takes the place of `n` under n's parent.
  static void Replace(Block* b, Node* n, Node* c) {
    if (n == b->root) b->root = c;
    c->parent = n->parent;
    if (Node* p = c->parent) p->child[SideOf(p, n)] = c;
  }

  // n is heavier by 2 on side s; its child c on that side comes up (a left
  // rotation for the right side). A child leaning the other way is first
  // turned, so its own child comes up (the double rotation). Returns the
  // subtree's new top.
  static Node* Rotate(Block* b, Node* n, int s) {
    const int o = 1 - s;
    Node* c = n->child[s];
    if (c->height[o] > c->height[s]) {
      Node* g = c->child[o];
      n->child[s] = g;
      g->parent = n;
      c->child[o] = g->child[s];
      if (c->child[o]) c->child[o]->parent = c;
      g->child[s] = c;
      c->parent = g;
      Measure(c);
      c = g;
    }
    Replace(b, n, c);
    n->child[s] = c->child[o];
    if (n->child[s]) n->child[s]->parent = n;
    c->child[o] = n;
    n->parent = c;
    Measure(n);
    Measure(c);
    return c;
  }

  // From n, the parent of the node that came or went, up towards the root:
  // each node's height on the side of the walk is set again and a node out of
  // balance is rotated. Where a subtree's height comes out as its parent
  // already has it, nothing above can change, so the walk ends there; the tree
  // is the same as after a walk to the root, without touching the subtrees
  // beside the path.
  static void Rebalance(Block* b, Node* n) {
    Measure(n);
    for (;;) {
      for (int s : {kLeft, kRight})
        if (n->height[s] > n->height[1 - s] + 1) n = Rotate(b, n, s);
      Node* p = n->parent;
      if (!p) return;
      std::uint16_t& side = p->height[SideOf(p, n)];
      std::uint16_t h = Height(n);
      if (side == h) return;
      side = h;
      n = p;
    }
  }

  // Moves n's entry down to a leaf by exchanging entries with its in-order
  // neighbour on the higher side, then releases that leaf.
  static void DeleteNode(Block* b, Node* n, std::string_view op) {
    while (n->child[kLeft] || n->child[kRight]) {
      int s = n->child[kLeft] && n->height[kLeft] >= n->height[kRight] ? kLeft : kRight;
      Node* m = n->child[s];
      while (m->child[1 - s]) m = m->child[1 - s];
      std::swap(n->key, m->key);
      std::swap(n->value, m->value);
      n = m;
    }
    if (n == b->root) {
      ClearBlock(b);
      return;
    }
    Node* p = n->parent;
    if (!p || b->count <= 0) {
      LibError(op, p ? kContInternal : kContBadNode);
      return;
    }
    p->child[SideOf(p, n)] = nullptr;
    ReleaseNode(n);
    --b->count;
    Rebalance(b, p);
  }

  // ---- operations ----

  static ContHandle New(std::string_view op) {
    Block* b;
    ContHandle h = ContNew(F::kMagic, op, b);
    if (h) b->order.compare = K::kBinary;
    return h;
  }

  static ContHandle Free(ContHandle tree, std::string_view op) {
    return ContRelease<Block>(tree, F::kMagic, op, [](Block* b) {
      ClearBlock(b);
      if constexpr (K::kText) {
        if (b->order.table) K::OrderFinal(b->order);
      }
    });
  }

  static void SetCompare(ContHandle tree, std::int32_t ignore_case, KArg table, std::string_view op) {
    Block* b = Check(tree, op);
    if (!b) return;
    if (!b->order.table && !K::OrderInit(b->order)) {
      b->order.compare = K::kBinary;
      return;
    }
    K::OrderSet(b->order, ignore_case, table);
  }

  static void Clear(ContHandle tree, std::string_view op) {
    if (Block* b = Check(tree, op)) ClearBlock(b);
  }

  // No code for a dead handle: callers pass live trees.
  static std::int32_t Count(ContHandle tree) {
    Block* b = PLT_HandleGetT<Block>(tree, F::kMagic);
    return b ? b->count : 0;
  }

  static bool Insert(Block* b, KArg key, VArg value, std::int32_t no_replace, std::string_view op) {
    Node* parent;
    std::int32_t side;
    if (Node* found = Find(b, key, parent, side)) {
      if (no_replace == 0 && !V::Put(found->value, value)) {
        LibError(op, kContNoMemory);
        return false;
      }
      return true;
    }
    // Key and value are in the node before it is hung in, so running out of
    // memory leaves the tree as it was.
    Node* n = MakeNode(key, value, op);
    if (!n) return false;
    ++b->count;
    if (!parent) {
      b->root = n;
      return true;
    }
    n->parent = parent;
    parent->child[side < 0 ? kLeft : kRight] = n;
    Rebalance(b, parent);
    return true;
  }

  static void Set(ContHandle tree, KArg key, VArg value, std::int32_t no_replace, std::string_view op) {
    if constexpr (!K::kText) LibClearError();
    if (Block* b = Check(tree, op)) Insert(b, key, value, no_replace, op);
  }

  static VResult Get(ContHandle tree, KArg key, std::string_view op) {
    Block* b = Check(tree, op);
    Node* n = b ? Find(b, key) : nullptr;
    return n ? V::Read(n->value) : VResult{};
  }

  static ContHandle Got(ContHandle tree, KArg key, std::string_view op) {
    Block* b = Check(tree, op);
    return b ? Handle(Find(b, key), op) : 0;
  }

  static void Del(ContHandle tree, KArg key, std::string_view op) {
    Block* b = Check(tree, op);
    if (Node* n = b ? Find(b, key) : nullptr) DeleteNode(b, n, op);
  }

  static ContHandle End(ContHandle tree, int s, std::string_view op) {
    Block* b = Check(tree, op);
    Node* n = b ? b->root : nullptr;
    if (n)
      while (Node* c = n->child[s]) n = c;
    return Handle(n, op);
  }

  // The in-order neighbour on side s (kRight: the next key).
  static Node* Step(Node* n, int s) {
    if (Node* c = n->child[s]) {
      while (Node* d = c->child[1 - s]) c = d;
      return c;
    }
    for (Node* p = n->parent; p; n = p, p = p->parent)
      if (p->child[1 - s] == n) return p;
    return nullptr;
  }

  static ContHandle Next(ContHandle node, int s, std::string_view op) {
    if (node == 0) return 0;
    Node* n = CheckNode(node, op);
    return n ? Handle(Step(n, s), op) : 0;
  }

  static typename K::Result Key(ContHandle node, std::string_view op) {
    Node* n = CheckNode(node, op);
    return n ? K::Read(n->key) : typename K::Result{};
  }

  static VResult Val(ContHandle node, std::string_view op) {
    Node* n = CheckNode(node, op);
    return n ? V::Read(n->value) : VResult{};
  }

  static void SetVal(ContHandle node, VArg value, std::string_view op) {
    Node* n = CheckNode(node, op);
    if (n && !V::Put(n->value, value)) LibError(op, kContNoMemory);
  }

  // In key order, without recursion.
  template <class Visit>
  static void Walk(const Block* b, Visit visit) {
    Node* n = b->root;
    if (!n) return;
    while (n->child[kLeft]) n = n->child[kLeft];
    for (; n; n = Step(n, kRight)) visit(n);
  }

  static void Values(ContHandle tree, std::vector<VResult>& out, std::string_view op) {
    Block* b = Check(tree, op);
    if (!b) return;
    if (b->count > 0) out.reserve(out.size() + static_cast<std::size_t>(b->count));
    Walk(b, [&](const Node* n) { out.push_back(V::Read(n->value)); });
  }

  static ContHandle Clone(ContHandle tree, std::string_view op) {
    Block* b = Check(tree, op);
    if (!b) return 0;
    ContHandle copy = New(op);
    Block* c = copy ? Check(copy, op) : nullptr;
    if (!c) return 0;
    bool ok = true;
    Walk(b, [&](const Node* n) { ok = ok && Insert(c, K::View(n->key), V::View(n->value), 0, op); });
    return ok ? copy : ContDropPartial(copy, [op](ContHandle h) { Free(h, op); });
  }

  // The height of the tree when every node's stored heights are its
  // subtrees' heights and differ by at most 1, the links agree and the count
  // is right; else -1.
  static std::int32_t Verify(const Block* b) {
    std::int32_t nodes = 0;
    bool ok = !b->root || !b->root->parent;
    Walk(b, [&](const Node* n) {
      ++nodes;
      for (int s : {kLeft, kRight})
        ok = ok && n->height[s] == Height(n->child[s]) && (!n->child[s] || n->child[s]->parent == n);
      ok = ok && std::abs(n->height[kLeft] - n->height[kRight]) <= 1;
    });
    return ok && nodes == b->count ? Height(b->root) : -1;
  }

  static std::string Image(const Block* b) {
    if (b->count == 0) return std::string();
    std::string keys =
        ContListImage<K>(b->count, [b](auto put) { Walk(b, [&](const Node* n) { put(K::View(n->key)); }); });
    std::string values =
        ContListImage<V>(b->count, [b](auto put) { Walk(b, [&](const Node* n) { put(V::View(n->value)); }); });
    return ContListImage<ContSsItem>(2, [&](auto put) {
      put(keys);
      put(values);
    });
  }

  static std::string Store(ContHandle tree, std::string_view op) {
    Block* b = Check(tree, op);
    return b ? Image(b) : std::string();
  }

  static void Restore(ContHandle tree, std::string_view image, std::string_view op) {
    LibClearError();
    Block* b = Check(tree, op);
    if (!b) return;
    ClearBlock(b);
    if (image.empty()) return;
    std::vector<std::string> outer;
    std::vector<typename K::Result> keys;
    std::vector<VResult> values;
    if (!ContSsItem::ImageItems(image, outer) || outer.size() != 2 || !K::ImageItems(outer[0], keys) ||
        !V::ImageItems(outer[1], values) || keys.size() != values.size()) {
      LibError(op, kContInternal);
      return;
    }
    for (std::size_t i = 0; i < keys.size(); ++i)
      if (!Insert(b, keys[i], values[i], 0, op)) return;
  }

  static void FileStore(ContHandle tree, std::string_view file_name, std::string_view op) {
    Block* b = nullptr;
    ContFileStoreFrame(
        file_name, [&] { return (b = Check(tree, op)) != nullptr; }, [&] { return Image(b); }, op);
  }

  static void FileRestore(ContHandle tree, std::string_view file_name, std::string_view op) {
    ContFileRestoreFrame(
        file_name, [&] { return Check(tree, op) != nullptr; },
        [&](std::string_view image) { Restore(tree, image, op); }, true, op);
  }
};

using WsLnFamily = TreeFamily<WsKey, ContLnItem, kWsLnTreMagic, kWsLnTreNodeMagic>;
using WsWsFamily = TreeFamily<WsKey, ContWsItem, kWsWsTreMagic, kWsWsTreNodeMagic>;
using SsLnFamily = TreeFamily<SsKey, ContLnItem, kSsLnTreMagic, kSsLnTreNodeMagic>;
using SsSsFamily = TreeFamily<SsKey, ContSsItem, kSsSsTreMagic, kSsSsTreNodeMagic>;
using SsQdFamily = TreeFamily<SsKey, ContQdItem, kSsQdTreMagic, kSsQdTreNodeMagic>;
using SsExFamily = TreeFamily<SsKey, ContExItem, kSsExTreMagic, kSsExTreNodeMagic>;
using LnLnFamily = TreeFamily<LnKey, ContLnItem, kLnLnTreMagic, kLnLnTreNodeMagic>;
using LnSsFamily = TreeFamily<LnKey, ContSsItem, kLnSsTreMagic, kLnSsTreNodeMagic>;
using LnWsFamily = TreeFamily<LnKey, ContWsItem, kLnWsTreMagic, kLnWsTreNodeMagic>;

}  // namespace

std::int32_t ContTreeVerify(ContHandle tree) {
  std::int32_t height = -1;
  ContWithBlockOf<Tre<WsLnFamily>, Tre<WsWsFamily>, Tre<SsLnFamily>, Tre<SsSsFamily>, Tre<SsQdFamily>, Tre<SsExFamily>,
                  Tre<LnLnFamily>, Tre<LnSsFamily>, Tre<LnWsFamily>>(
      tree, [&](auto ops, const auto* block) { height = decltype(ops)::type::Verify(block); });
  return height;
}

void WsLnTreValues(ContHandle tree, std::vector<std::int32_t>& out) {
  Tre<WsLnFamily>::Values(tree, out, "WsLnTreValues");
}

// Every family's operations, named <family><operation>.
#define CONT_TREE_FAMILY(P, F)                                                                             \
  ContHandle P##New() { return Tre<F>::New(#P "New"); }                                                    \
  ContHandle P##Free(ContHandle tree) { return Tre<F>::Free(tree, #P "Free"); }                            \
  std::uint32_t P##Validate(ContHandle h) { return ContValidate(h, F::kMagic); }                           \
  void P##Clear(ContHandle tree) { Tre<F>::Clear(tree, #P "Clear"); }                                      \
  std::int32_t P##Count(ContHandle tree) { return Tre<F>::Count(tree); }                                   \
  void P##Set(ContHandle tree, F::K::Arg key, F::V::Arg value, std::int32_t no_replace) {                  \
    Tre<F>::Set(tree, key, value, no_replace, #P "Set");                                                   \
  }                                                                                                        \
  F::V::Result P##Get(ContHandle tree, F::K::Arg key) { return Tre<F>::Get(tree, key, #P "Get"); }         \
  ContHandle P##Got(ContHandle tree, F::K::Arg key) { return Tre<F>::Got(tree, key, #P "Got"); }           \
  void P##Del(ContHandle tree, F::K::Arg key) { Tre<F>::Del(tree, key, #P "Del"); }                        \
  ContHandle P##First(ContHandle tree) { return Tre<F>::End(tree, kLeft, #P "First"); }                    \
  ContHandle P##Last(ContHandle tree) { return Tre<F>::End(tree, kRight, #P "Last"); }                     \
  ContHandle P##Next(ContHandle node) { return Tre<F>::Next(node, kRight, #P "Next"); }                    \
  ContHandle P##Prev(ContHandle node) { return Tre<F>::Next(node, kLeft, #P "Prev"); }                     \
  F::K::Result P##Key(ContHandle node) { return Tre<F>::Key(node, #P "Key"); }                             \
  F::V::Result P##Val(ContHandle node) { return Tre<F>::Val(node, #P "Val"); }                             \
  void P##SetVal(ContHandle node, F::V::Arg value) { Tre<F>::SetVal(node, value, #P "SetVal"); }           \
  ContHandle P##Clone(ContHandle tree) { return Tre<F>::Clone(tree, #P "Clone"); }                         \
  std::string P##Store(ContHandle tree) { return Tre<F>::Store(tree, #P "Store"); }                        \
  void P##Restore(ContHandle tree, std::string_view image) { Tre<F>::Restore(tree, image, #P "Restore"); } \
  void P##FileStore(ContHandle tree, std::string_view file_name) {                                         \
    Tre<F>::FileStore(tree, file_name, #P "FileStore");                                                    \
  }                                                                                                        \
  void P##FileRestore(ContHandle tree, std::string_view file_name) {                                       \
    Tre<F>::FileRestore(tree, file_name, #P "FileRestore");                                                \
  }

#define CONT_TEXT_KEY_TREE_FAMILY(P, F)                                            \
  CONT_TREE_FAMILY(P, F)                                                           \
  void P##SetCompare(ContHandle tree, std::int32_t ignore_case, F::K::Arg table) { \
    Tre<F>::SetCompare(tree, ignore_case, table, #P "SetCompare");                 \
  }

CONT_TEXT_KEY_TREE_FAMILY(WsLnTre, WsLnFamily)
CONT_TEXT_KEY_TREE_FAMILY(WsWsTre, WsWsFamily)
CONT_TEXT_KEY_TREE_FAMILY(SsLnTre, SsLnFamily)
CONT_TEXT_KEY_TREE_FAMILY(SsSsTre, SsSsFamily)
CONT_TEXT_KEY_TREE_FAMILY(SsQdTre, SsQdFamily)
CONT_TEXT_KEY_TREE_FAMILY(SsExTre, SsExFamily)
CONT_TREE_FAMILY(LnLnTre, LnLnFamily)
CONT_TREE_FAMILY(LnSsTre, LnSsFamily)
CONT_TREE_FAMILY(LnWsTre, LnWsFamily)
