#include "server/core/stdout_echo_internal.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/console.h"

namespace {

// Standard output may be a pipe that nobody reads. The echo must never stop
// the server thread (nor the log), so a writer thread of its own drains a
// bounded buffer; what does not fit while the output is blocked is dropped
// and counted in a note.
class StdoutEcho {
 public:
  void Write(std::string bytes) {
    std::lock_guard<std::mutex> lk(mu_);
    if (!started_) {
      std::thread([this] { Run(); }).detach();
      started_ = true;
    }
    if (pending_.size() + bytes.size() > kLimit) {
      ++dropped_;
      return;
    }
    pending_ += bytes;
    cv_.notify_all();
  }

  // Waits, at most timeout_ms, until everything written so far is out.
  void Flush(unsigned timeout_ms) {
    std::unique_lock<std::mutex> lk(mu_);
    cv_.wait_for(lk, std::chrono::milliseconds(timeout_ms),
                 [this] { return pending_.empty() && dropped_ == 0 && !writing_; });
  }

 private:
  static constexpr std::size_t kLimit = 1 << 20;

  void Run() {
    std::unique_lock<std::mutex> lk(mu_);
    // Kept from one write to the next: its capacity (at most the buffer's
    // bound) is reused rather than allocated anew for each write.
    std::string out;
    for (;;) {
      cv_.wait(lk, [this] { return !pending_.empty() || dropped_ > 0; });
      out.clear();
      if (dropped_ > 0) {
        out = "[" + std::to_string(dropped_) + " log lines not written: standard output was blocked]\r\n";
        dropped_ = 0;
      }
      out += pending_;
      pending_.clear();
      writing_ = true;
      lk.unlock();
      PLT_StdoutWrite(out);
      lk.lock();
      writing_ = false;
      cv_.notify_all();
    }
  }

  std::mutex mu_;
  std::condition_variable cv_;
  std::string pending_;
  std::size_t dropped_ = 0;
  bool writing_ = false;
  bool started_ = false;
};

// Never destroyed: its detached writer may still be blocked at exit.
StdoutEcho& stdout_echo() {
  static StdoutEcho* echo = new StdoutEcho;
  return *echo;
}

}  // namespace

void INT_StdoutEchoWrite(std::string bytes) { stdout_echo().Write(std::move(bytes)); }

void INT_StdoutEchoFlush(unsigned timeout_ms) { stdout_echo().Flush(timeout_ms); }
