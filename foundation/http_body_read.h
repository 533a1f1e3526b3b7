// Bodies being read into memory under the process's body budget
// (foundation/http_state.h), and which of them yields when the budget is
// full: one large body must not shut every other read out for as long as it
// trickles in.
#pragma once

#include <atomic>
#include <cstdint>

#include "foundation/http_state.h"

// One body being read, whose charge stands open to the others' need while
// the read lasts (one per reading thread, on its stack). When a read finds
// no room, the read holding the most of the budget yields, if it holds more
// than the one in need and its share makes the room: its whole share is
// taken from it at once, and it fails at its next piece or stop check. Else
// the read in need fails as before (and drops its own share). A body whose
// read has ended, a thread's last response, never yields.
class HTP_BodyRead {
 public:
  explicit HTP_BodyRead(HTP_BodyCharge& charge);
  ~HTP_BodyRead();
  HTP_BodyRead(const HTP_BodyRead&) = delete;
  HTP_BodyRead& operator=(const HTP_BodyRead&) = delete;

  // Takes `bytes` more into the charge (HTP_BodyCharge::Grow), first making
  // room as above when there is none. False when there is no room, or when
  // this read yielded: the charge then holds nothing.
  bool Grow(std::uint64_t bytes);
  // Whether this read yielded its share; any thread may ask.
  bool Yielded() const { return yielded_.load(std::memory_order_acquire); }
  // Ends the read: from here on its charge stands for a whole body and
  // never yields. True when it yielded before (its body is to be dropped,
  // whole or not: its share is gone).
  bool Finish();

 private:
  void Unlist();

  HTP_BodyCharge& charge_;
  HTP_BodyRead* prev_ = nullptr;
  HTP_BodyRead* next_ = nullptr;
  bool listed_ = true;
  std::atomic<bool> yielded_{false};
};
