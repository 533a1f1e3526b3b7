// The operator answering every question with one button while a thread of
// the test handles the queued signals, as the server thread would. Ends (and
// restores the terminal prompt) when it goes out of scope.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>

#include "platform/operator_prompt.h"
#include "server/core/signals.h"

class OperatorAnswers {
 public:
  explicit OperatorAnswers(std::int32_t id) {
    PLT_SetOperatorHook([id](const PLT_Question&) { return id; });
    thread_ = std::thread([this] {
      while (!stop_) {
        ProcessSignals();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
      }
    });
  }
  ~OperatorAnswers() {
    stop_ = true;
    thread_.join();
    PLT_SetOperatorHook({});
  }
  OperatorAnswers(const OperatorAnswers&) = delete;
  OperatorAnswers& operator=(const OperatorAnswers&) = delete;

 private:
  std::atomic<bool> stop_{false};
  std::thread thread_;
};
