/*
 * Sends the containers' heap requests to the platform heap, keeps the container error code per
 * thread, and builds the sorts' work stack as a chain of 500-slot blocks. Push adds a block only
 * when the top one is full and pop frees a block as soon as it empties, so every block below the
 * top is full and 1,000 items take two blocks.
 */
#include "foundation/cont_core.h"

#include "platform/heap.h"

namespace {

thread_local std::int32_t t_cont_error = 0;

constexpr int kWorkStackSlots = 500;

}  // namespace

struct WorkStackBlock {
  WorkStackBlock* previous;
  std::int32_t used;
  std::int32_t items[kWorkStackSlots];
};

void* MemAlloc(std::size_t bytes) { return PLT_HeapAlloc(bytes); }

void* MemReAlloc(void* block, std::size_t bytes) { return PLT_HeapReAlloc(block, bytes); }

void* MemFree(void* block) {
  PLT_HeapFree(block);
  return nullptr;
}

void LibError(std::string_view, std::int32_t code) { t_cont_error = code; }

std::int32_t LibGetError() { return t_cont_error; }

void LibClearError() { t_cont_error = 0; }

bool WorkStackPush(WorkStack& stack, std::int32_t value) {
  // With a count of 0 any stored top is ignored and the first push starts a new chain.
  WorkStackBlock* top = stack.count > 0 ? stack.top : nullptr;
  if (!top || top->used >= kWorkStackSlots) {
    auto* block = static_cast<WorkStackBlock*>(MemAlloc(sizeof(WorkStackBlock)));
    if (!block) return false;
    block->previous = top;
    stack.top = block;
    top = block;
  }
  top->items[top->used++] = value;
  ++stack.count;
  return true;
}

std::int32_t WorkStackPop(WorkStack& stack) {
  // An empty stack pops 0, which looks the same as a pushed 0; callers check the count first.
  if (stack.count <= 0 || !stack.top) return 0;
  WorkStackBlock* top = stack.top;
  std::int32_t value = top->items[--top->used];
  --stack.count;
  // Example: 501 pushes fill one block and put 1 item in a second; one pop empties the second
  // block and frees it.
  if (top->used == 0) {
    stack.top = top->previous;
    MemFree(top);
  }
  return value;
}

std::int32_t WorkStackCount(const WorkStack& stack) { return stack.count; }

void WorkStackClear(WorkStack& stack) {
  while (stack.top) {
    WorkStackBlock* previous = stack.top->previous;
    MemFree(stack.top);
    stack.top = previous;
  }
  stack.count = 0;
}

void WorkStackFinal(WorkStack& stack) { WorkStackClear(stack); }

std::int32_t WorkStackBlocks(const WorkStack& stack) {
  std::int32_t n = 0;
  for (const WorkStackBlock* b = stack.top; b; b = b->previous) ++n;
  return n;
}
