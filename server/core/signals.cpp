// The signal queue: other threads reach the server thread (and through it the
// status window and the operator) by queueing named signals. A pass takes the
// whole queue under the lock and handles it with the lock released, so a
// question to the operator never blocks other threads' signals and nothing
// queued meanwhile is lost.
#include "server/core/signals.h"

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "foundation/log.h"
#include "foundation/text_ascii.h"
#include "json/encoding.h"
#include "platform/operator_prompt.h"
#include "platform/thread.h"
#include "server/core/mcp.h"
#include "server/core/status_window.h"
#include "server/util/utl_number.h"

namespace {

constexpr std::size_t kSlots = 100;
constexpr std::size_t kNameChars = 64;

// What a requester waits on. Shared by the requester and the queue, so
// neither side ever touches a released answer or event.
struct Pending {
  PLT_Event event;
  std::u16string answer;
  bool answered = false;
};

struct Signal {
  std::u16string name;
  std::u16string payload;
  std::shared_ptr<Pending> pending;
  PLT_EventHandle event = 0;  // the poster's own event, set once handled
};

std::vector<Signal>& queue() {
  static auto* q = new std::vector<Signal>;
  return *q;
}
// STATUS questions that arrived while another question was open; the server
// thread asks them once that one is answered.
std::deque<Signal> g_deferred;
bool g_box_open = false;

std::int32_t post(std::u16string_view name, std::u16string_view payload, std::shared_ptr<Pending> pending,
                  PLT_EventHandle event = 0) {
  std::lock_guard<std::recursive_mutex> lk(MCP_Lock(MCP_LockId::SignalQueue));
  if (queue().size() >= kSlots) return -1;
  std::u16string n(name.substr(0, kNameChars));
  queue().push_back({std::move(n), std::u16string(payload), std::move(pending), event});
  std::int32_t slot = static_cast<std::int32_t>(queue().size() - 1);
  INT_WakeServerThread();
  return slot;
}


void answer_status(const Signal& s) {
  std::u16string_view p = s.payload;
  std::size_t bar = p.find(u'|');
  // The flag is read as a number and rounded (halves to even).
  std::int64_t flag = UTL_LeadingNumber(INT_WstrToUtf8(bar == std::u16string_view::npos ? p : p.substr(0, bar)));
  std::u16string question;
  if (bar != std::u16string_view::npos) {
    std::u16string_view rest = p.substr(bar + 1);
    question = rest.substr(0, rest.find(u'|'));
  }
  if (s.pending) {
    std::lock_guard<std::recursive_mutex> lk(MCP_Lock(MCP_LockId::SignalQueue));
    // A requester that gave up gets no box.
    if (s.pending.use_count() == 1) return;
  }
  INT_RestoreStatusWindow();
  g_box_open = true;
  std::int32_t id = INT_ModalQuestion(u"MCP Security Confirmation", question, true, flag != 0);
  g_box_open = false;
  int code = 0;
  if (id == PLT_kIdYes) code = flag != 0 ? 2 : 1;
  else if (id == PLT_kIdNo) code = flag != 0 ? 1 : 0;
  if (s.pending) {
    std::lock_guard<std::recursive_mutex> lk(MCP_Lock(MCP_LockId::SignalQueue));
    s.pending->answer = u" " + INT_Utf8ToWstr(std::to_string(code));
  }
}

void handle(const Signal& s) {
  std::u16string name = TextUpperAscii(TextTrimBlanks(s.name));
  if (name == u"END" || name == u"FORCE_END") {
    MCP_Log(3, "ProcessSignals: '" + INT_WstrToUtf8(name) + "' signal received.");
    if (name == u"FORCE_END") MCP_SetCloseRobotOnShutdown(1);
    MCP_SetShutdownRequested();
    MCP_SetStopFlag(true);
    if (INT_StatusWindowExists()) {
      MCP_Log(3, "ProcessSignals: Posting WM_APP_CLEANUP to the message queue.");
      INT_PostToStatusWindow(INT_kWmAppCleanup);
    }
  } else if (name == u"SHOW_WINDOW") {
    INT_RestoreStatusWindow();
  } else if (name == u"HIDE_WINDOW") {
    INT_MinimizeStatusWindow();
  } else if (name == u"STATUS") {
    answer_status(s);
  }
  if (s.pending) {
    std::lock_guard<std::recursive_mutex> lk(MCP_Lock(MCP_LockId::SignalQueue));
    s.pending->answered = true;
    s.pending->event.Set();
  }
  if (s.event != 0) PLT_EventSetHandle(s.event);
}

std::int32_t round_trip(std::u16string_view name, std::u16string& answer, std::int32_t timeout_ms,
                        std::u16string_view payload, const char* queue_full, const char* timed_out) {
  answer.clear();
  if (timeout_ms <= 0) timeout_ms = 5000;
  auto pending = std::make_shared<Pending>();
  if (post(name, payload, pending) < 0) {
    answer = INT_Utf8ToWstr(queue_full);
    return -1;
  }
  bool ok = pending->event.Wait(timeout_ms);
  std::lock_guard<std::recursive_mutex> lk(MCP_Lock(MCP_LockId::SignalQueue));
  if (!ok && !pending->answered) {
    answer = INT_Utf8ToWstr(timed_out);
    return -1;
  }
  answer = pending->answer;
  return 0;
}

}  // namespace

void INT_InitSignalQueue() {
  std::lock_guard<std::recursive_mutex> lk(MCP_Lock(MCP_LockId::SignalQueue));
  queue().clear();
  queue().reserve(kSlots);
}

std::int32_t MCP_PostSignal(std::u16string_view name, std::u16string_view payload, std::uint32_t event) {
  return post(name, payload, nullptr, event);
}

void MCP_SetWindowVisible(std::int32_t show) { MCP_PostSignal(show ? u"SHOW_WINDOW" : u"HIDE_WINDOW"); }

std::int32_t MCP_RequestStop() {
  MCP_SetStopFlag(true);
  return MCP_PostSignal(u"END");
}

std::int32_t MCP_RequestStatus(std::u16string& answer, std::int32_t timeout_ms, std::u16string_view payload) {
  return round_trip(u"STATUS", answer, timeout_ms, payload, "Error: Failed to send STATUS signal (queue full).",
                    "Error: Timeout waiting for STATUS response.");
}

std::int32_t MCP_RequestPermission(std::u16string_view payload, std::u16string& answer, std::int32_t timeout_ms) {
  std::int32_t r = round_trip(u"PERMISSION", answer, timeout_ms, payload,
                              "Error: Failed to send PERMISSION signal (queue full).",
                              "Error: Timeout waiting for PERMISSION response.");
  if (r != 0) return 255;
  return TextUpperAscii(TextTrimBlanks(answer)) == u"GRANTED" ? 0 : 1;
}

void ProcessSignals() {
  std::vector<Signal> taken;
  {
    std::lock_guard<std::recursive_mutex> lk(MCP_Lock(MCP_LockId::SignalQueue));
    taken.swap(queue());
  }
  if (!g_box_open) {
    while (!g_deferred.empty()) {
      Signal s = std::move(g_deferred.front());
      g_deferred.pop_front();
      handle(s);
    }
  }
  for (Signal& s : taken) {
    if (g_box_open && TextUpperAscii(TextTrimBlanks(s.name)) == u"STATUS") {
      g_deferred.push_back(std::move(s));
      continue;
    }
    handle(s);
  }
}
