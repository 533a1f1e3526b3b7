// JSON-RPC messages as a client sends them, to a server that has registered
// its tools. No tool group is installed, so no tool touches the machine; the
// operator answers no to every question.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>

#include "foundation/log.h"
#include "json/encoding.h"
#include "json/json.h"
#include "platform/operator_prompt.h"
#include "server/core/signals.h"
#include "server/rpc/jsonrpc.h"
#include "server/tools/tool_registration.h"

namespace {

void StartUp() {
  W_JSON_Initialize();
  MCP_StoreLogLevel(3);  // the trace lines and their redaction run too
  INT_RegisterAllTools();
  PLT_SetOperatorHook([](const PLT_Question&) { return PLT_kIdNo; });
  // The server thread's part: answering queued questions.
  std::thread([] {
    for (;;) {
      ProcessSignals();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }).detach();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool ready = (StartUp(), true);
  (void)ready;
  const std::string_view message(reinterpret_cast<const char*>(data), size);
  INT_ProcessCommand(message);
  // The id a refusal before processing writes back is JSON of its own.
  const std::int32_t id = W_JSON_ParseUtf8("[" + INT_WstrToUtf8(INT_RequestIdOf(message)) + "]");
  if (id == 0) __builtin_trap();
  W_JSON_FreeHandle(id);
  MCP_DiscardLogLines();
  return 0;
}
