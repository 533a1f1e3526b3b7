// The store's gate: every library call raises its thread's activity flag;
// whole-store operations wait until no other thread's flag is up and hold new
// calls back meanwhile (see json/store_internal.h).
#include <algorithm>
#include <mutex>
#include <thread>
#include <vector>

#include "json/store_internal.h"

namespace {

struct alignas(64) GateSlot {
  std::atomic<int> active{0};
};

struct Registry {
  std::mutex mu;
  std::vector<GateSlot*> slots;
};

// Never destroyed: threads may still leave the library while the process ends.
Registry& Slots() {
  static Registry* r = new Registry;
  return *r;
}

std::atomic<int> g_exclusive{0};
std::mutex& ExclusiveMutex() {
  static std::mutex* m = new std::mutex;
  return *m;
}

struct SlotOwner {
  GateSlot* slot = new GateSlot;
  SlotOwner() {
    Registry& r = Slots();
    std::lock_guard<std::mutex> lock(r.mu);
    r.slots.push_back(slot);
  }
  ~SlotOwner() {
    Registry& r = Slots();
    std::lock_guard<std::mutex> lock(r.mu);
    r.slots.erase(std::remove(r.slots.begin(), r.slots.end(), slot), r.slots.end());
    delete slot;
  }
};

thread_local int t_depth = 0;
thread_local bool t_exclusive = false;

GateSlot* MySlot() {
  thread_local SlotOwner owner;
  return owner.slot;
}

}  // namespace

JsonGate::JsonGate() {
  if (t_depth++ != 0 || t_exclusive) return;
  GateSlot* s = MySlot();
  for (;;) {
    s->active.store(1, std::memory_order_seq_cst);
    if (g_exclusive.load(std::memory_order_seq_cst) == 0) return;
    s->active.store(0, std::memory_order_seq_cst);
    // Wait for the whole-store operation to finish.
    std::lock_guard<std::mutex> wait(ExclusiveMutex());
  }
}

JsonGate::~JsonGate() {
  if (--t_depth != 0) return;
  // Counted before the flag goes down: a whole-store operation that sees it
  // down sees the count too (and the fresh ids given back).
  JsonLeaveStore();
  if (t_exclusive) return;
  MySlot()->active.store(0, std::memory_order_release);
}

JsonExclusive::JsonExclusive(bool try_only) {
  if (t_exclusive) {
    held_ = true;
    return;
  }
  std::mutex& m = ExclusiveMutex();
  if (try_only) {
    if (!m.try_lock()) return;
  } else {
    m.lock();
  }
  g_exclusive.store(1, std::memory_order_seq_cst);
  GateSlot* mine = MySlot();
  Registry& r = Slots();
  {
    std::lock_guard<std::mutex> lock(r.mu);
    for (GateSlot* s : r.slots) {
      if (s == mine) continue;
      while (s->active.load(std::memory_order_seq_cst) != 0) {
        if (try_only) {
          g_exclusive.store(0, std::memory_order_seq_cst);
          m.unlock();
          return;
        }
        std::this_thread::yield();
      }
    }
  }
  t_exclusive = true;
  held_ = true;
  owner_ = true;
}

JsonExclusive::~JsonExclusive() {
  if (!owner_) return;
  t_exclusive = false;
  g_exclusive.store(0, std::memory_order_seq_cst);
  ExclusiveMutex().unlock();
}
