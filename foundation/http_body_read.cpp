#include "foundation/http_body_read.h"

#include <mutex>

namespace {

// Every read in progress, in a list through the reads themselves: as many
// as threads reading at once, each entry on its thread's stack. The lock
// also orders each listed read's charge changes, so that a share is taken
// from a read only between its own pieces.
std::mutex g_reads_lock;
HTP_BodyRead* g_reads = nullptr;

}  // namespace

HTP_BodyRead::HTP_BodyRead(HTP_BodyCharge& charge) : charge_(charge) {
  std::lock_guard<std::mutex> lock(g_reads_lock);
  next_ = g_reads;
  if (next_) next_->prev_ = this;
  g_reads = this;
}

HTP_BodyRead::~HTP_BodyRead() {
  std::lock_guard<std::mutex> lock(g_reads_lock);
  Unlist();
}

void HTP_BodyRead::Unlist() {
  if (!listed_) return;
  if (prev_) prev_->next_ = next_;
  else g_reads = next_;
  if (next_) next_->prev_ = prev_;
  listed_ = false;
}

bool HTP_BodyRead::Finish() {
  std::lock_guard<std::mutex> lock(g_reads_lock);
  Unlist();
  return Yielded();
}

bool HTP_BodyRead::Grow(std::uint64_t bytes) {
  std::lock_guard<std::mutex> lock(g_reads_lock);
  if (Yielded()) return false;
  // Only the unlisted shares (last responses) change outside the lock, and
  // they only shrink: room seen here is room the charge can take.
  const std::uint64_t used = HTP_BodyBudgetInUse();
  if (bytes > HTP_kBodyBudgetBytes - used) {
    HTP_BodyRead* largest = nullptr;
    for (HTP_BodyRead* r = g_reads; r; r = r->next_)
      if (r != this && (!largest || r->charge_.Held() > largest->charge_.Held())) largest = r;
    if (largest && largest->charge_.Held() > charge_.Held() &&
        bytes <= HTP_kBodyBudgetBytes - (used - largest->charge_.Held())) {
      largest->charge_.Release();
      largest->yielded_.store(true, std::memory_order_release);
    }
  }
  return charge_.Grow(bytes);
}
