#include "foundation/cont_stacks.h"

#include "foundation/cont_item_internal.h"

namespace {

constexpr std::int32_t kBlockSlots = 500;

// A storage block: its live items are slots first..used - 1. In a stack,
// `link` is the block below (first stays 0); in a queue, the block with newer
// items (first moves on as items leave).
template <class S>
struct Block {
  Block* link;
  std::int32_t first;
  std::int32_t used;
  S slots[kBlockSlots];
};

// `start` is the top block of a stack, the head block of a queue; `tail`
// serves queues only.
template <class S>
struct Head {
  std::int32_t count;
  Block<S>* start;
  Block<S>* tail;
};

template <class Item, std::uint32_t Magic>
struct Family : Item {
  static constexpr std::uint32_t kMagic = Magic;
};

// What stacks and queues share: the handle, the items and the blocks.
template <class F>
struct Common {
  using Arg = typename F::Arg;
  using Result = typename F::Result;
  static constexpr std::uint32_t kMagic = F::kMagic;
  using Head = ::Head<typename F::Stored>;
  using Block = ::Block<typename F::Stored>;

  static Head* Check(ContHandle h, std::string_view op) { return ContCheck<Head>(h, F::kMagic, op); }

  static ContHandle New(std::string_view op) { return ContNew<Head>(F::kMagic, op); }

  static void ClearHead(Head* head) {
    while (Block* b = head->start) {
      for (std::int32_t i = b->first; i < b->used; ++i) ContItemFree(b->slots[i]);
      head->start = b->link;
      ContBlockFree(b);
    }
    head->tail = nullptr;
    head->count = 0;
  }

  static std::int32_t Blocks(const Head* head) {
    std::int32_t n = 0;
    for (const Block* b = head->start; b; b = b->link) ++n;
    return n;
  }

  static ContHandle Free(ContHandle h, std::string_view op) {
    return ContRelease<Head>(h, F::kMagic, op, ClearHead);
  }

  static std::int32_t Count(ContHandle h, std::string_view op) {
    Head* head = Check(h, op);
    return head ? head->count : 0;
  }

  // A fresh block holding `v` in its first slot; nullptr (158) when no memory
  // is left for the block or the item's text.
  static Block* FirstIn(Arg v, std::string_view op) {
    auto* block = ContBlockNew<Block>();
    if (block && F::Put(block->slots[0], v)) {
      block->used = 1;
      return block;
    }
    ContBlockFree(block);
    LibError(op, kContNoMemory);
    return nullptr;
  }

  // The item handed out by a Pop: its text is freed with the slot.
  static Result Take(typename F::Stored& slot) {
    Result v = F::Read(slot);
    ContItemFree(slot);
    return v;
  }
};

template <class F>
struct Stk : Common<F> {
  using Base = Common<F>;
  using typename Base::Arg;
  using typename Base::Block;
  using typename Base::Head;
  using typename Base::Result;

  static void Push(ContHandle h, Arg v, std::string_view op) {
    Head* head = Base::Check(h, op);
    if (!head) return;
    Block* top = head->count > 0 ? head->start : nullptr;
    if (top && top->used < kBlockSlots) {
      if (!F::Put(top->slots[top->used], v)) {
        LibError(op, kContNoMemory);
        return;
      }
      ++top->used;
    } else {
      Block* b = Base::FirstIn(v, op);
      if (!b) return;
      b->link = top;
      head->start = b;
    }
    ++head->count;
  }

  static Result Peek(ContHandle h, std::string_view op) {
    Head* head = Base::Check(h, op);
    if (!head || head->count == 0 || !head->start) return Result{};
    return F::Read(head->start->slots[head->start->used - 1]);
  }

  static Result Pop(ContHandle h, std::string_view op) {
    Head* head = Base::Check(h, op);
    if (!head || head->count == 0 || !head->start) return Result{};
    Block* top = head->start;
    Result v = Base::Take(top->slots[--top->used]);
    --head->count;
    if (top->used == 0) {
      head->start = top->link;
      ContBlockFree(top);
    }
    return v;
  }
};

template <class F>
struct Que : Common<F> {
  using Base = Common<F>;
  using typename Base::Arg;
  using typename Base::Block;
  using typename Base::Head;
  using typename Base::Result;

  static void Add(ContHandle h, Arg v, std::string_view op) {
    Head* head = Base::Check(h, op);
    if (!head) return;
    if (head->count == 0) {
      Block* b = Base::FirstIn(v, op);
      if (!b) return;
      head->start = head->tail = b;
    } else if (!head->tail) {
      LibError(op, kContInternal);
      return;
    } else if (head->tail->used < kBlockSlots) {
      Block* tail = head->tail;
      if (!F::Put(tail->slots[tail->used], v)) {
        LibError(op, kContNoMemory);
        return;
      }
      ++tail->used;
    } else {
      Block* b = Base::FirstIn(v, op);
      if (!b) return;
      head->tail->link = b;
      head->tail = b;
    }
    ++head->count;
  }

  // The head block, or nullptr: an empty queue reports nothing, a queue that
  // claims items without a head block reports 164.
  static Head* Oldest(ContHandle h, std::string_view op) {
    Head* head = Base::Check(h, op);
    if (!head || head->count == 0) return nullptr;
    if (!head->start) {
      LibError(op, kContInternal);
      return nullptr;
    }
    return head;
  }

  static Result Peek(ContHandle h, std::string_view op) {
    Head* head = Oldest(h, op);
    return head ? F::Read(head->start->slots[head->start->first]) : Result{};
  }

  static Result Pop(ContHandle h, std::string_view op) {
    Head* head = Oldest(h, op);
    if (!head) return Result{};
    Block* b = head->start;
    Result v = Base::Take(b->slots[b->first++]);
    --head->count;
    // A block is spent when its last written item is taken, full or not.
    if (b->first >= b->used) {
      head->start = b->link;
      if (!head->start) head->tail = nullptr;
      ContBlockFree(b);
    }
    return v;
  }
};

using LnStkF = Family<ContLnItem, kLnStkMagic>;
using QdStkF = Family<ContQdItem, kQdStkMagic>;
using ExStkF = Family<ContExItem, kExStkMagic>;
using SsStkF = Family<ContSsItem, kSsStkMagic>;
using LnQueF = Family<ContLnItem, kLnQueMagic>;
using QdQueF = Family<ContQdItem, kQdQueMagic>;
using ExQueF = Family<ContExItem, kExQueMagic>;
using SsQueF = Family<ContSsItem, kSsQueMagic>;

// A family's operations as ContWithBlockOf looks them up: by the head.
template <class F>
struct Heads : Common<F> {
  using Block = typename Common<F>::Head;
};

}  // namespace

// Every family's operations, named <family><operation>.
#define CONT_STKQUE_FAMILY(P, Kind, F, PushName, PushFn)                                  \
  ContHandle P##New() { return Kind<F>::New(#P "New"); }                                  \
  ContHandle P##Free(ContHandle h) { return Kind<F>::Free(h, #P "Free"); }                \
  std::uint32_t P##Validate(ContHandle h) { return ContValidate(h, F::kMagic); }          \
  void P##Clear(ContHandle h) {                                                           \
    if (auto* head = Kind<F>::Check(h, #P "Clear")) Kind<F>::ClearHead(head);             \
  }                                                                                       \
  std::int32_t P##Count(ContHandle h) { return Kind<F>::Count(h, #P "Count"); }           \
  void P##PushName(ContHandle h, F::Arg item) { Kind<F>::PushFn(h, item, #P #PushName); } \
  F::Result P##Peek(ContHandle h) { return Kind<F>::Peek(h, #P "Peek"); }                 \
  F::Result P##Pop(ContHandle h) { return Kind<F>::Pop(h, #P "Pop"); }

CONT_STKQUE_FAMILY(LnStk, Stk, LnStkF, Push, Push)
CONT_STKQUE_FAMILY(QdStk, Stk, QdStkF, Push, Push)
CONT_STKQUE_FAMILY(ExStk, Stk, ExStkF, Push, Push)
CONT_STKQUE_FAMILY(SsStk, Stk, SsStkF, Push, Push)
CONT_STKQUE_FAMILY(LnQue, Que, LnQueF, Add, Add)
CONT_STKQUE_FAMILY(QdQue, Que, QdQueF, Add, Add)
CONT_STKQUE_FAMILY(ExQue, Que, ExQueF, Add, Add)
CONT_STKQUE_FAMILY(SsQue, Que, SsQueF, Add, Add)

std::int32_t ContStkQueBlocks(ContHandle h) {
  std::int32_t blocks = -1;
  // The lookup needs the head's type under the name Block.
  auto count = [&](auto ops, const auto* head) { blocks = decltype(ops)::type::Blocks(head); };
  ContWithBlockOf<Heads<LnStkF>, Heads<QdStkF>, Heads<ExStkF>, Heads<SsStkF>, Heads<LnQueF>, Heads<QdQueF>,
                  Heads<ExQueF>, Heads<SsQueF>>(h, count);
  return blocks;
}
