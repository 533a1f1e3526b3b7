// The status window model: log view, status bar, buttons and the operator's
// modal questions. Only the server thread changes it; other threads read its
// texts (tests) and post to it.
#include "server/core/status_window.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <span>
#include <thread>
#include <utility>

#include "foundation/log.h"
#include "foundation/number_text.h"
#include "json/encoding.h"
#include "platform/operator_prompt.h"
#include "platform/thread.h"
#include "server/core/mcp.h"
#include "server/core/server_thread_internal.h"
#include "server/core/settings.h"
#include "server/core/signals.h"
#include "server/core/stdout_echo_internal.h"

namespace {

constexpr std::size_t kViewLimit = 20000;
constexpr std::size_t kViewCut = 5000;
constexpr std::uint32_t kWmQuestionAnswered = PLT_WM_USER + 102;

struct Control {
  std::int32_t id;
  std::int32_t x = 0, y = 0, w = 0, h = 0;
};

struct Model {
  PLT_Window window = 0;
  std::u16string log_view;
  std::u16string status_bar;
  // The previous batch's text after its first ']' (its time stamp), known by
  // its length and FNV-1a hash: batches can be megabytes, and keeping a copy
  // of each would hold that much for nothing.
  std::size_t prev_key_len = 0;
  std::uint64_t prev_key_hash = 0;
  std::size_t prev_len = 0;
  bool minimized = false;
  Control controls[5] = {{INT_kIdMinimize}, {INT_kIdLogNone}, {INT_kIdLogInfo}, {INT_kIdShutdown}, {0}};
};

std::mutex g_mu;  // the model and the loop pointer
Model g_model;
PLT_EventLoop* g_loop = nullptr;
std::uint64_t g_question_seq = 0;
std::atomic<bool> g_echo{true};

// The server thread itself reads the model without the lock; other threads
// only read under it, and the server thread writes under it.
Model& model() { return g_model; }

// A batch of log lines as one text without joining them: each line followed
// by the separator. Whatever the batch holds, nothing here allocates in
// proportion to it, so a busy log never leaves the server thread's heap
// holding megabyte-sized temporaries of ever-different sizes.
struct Batch {
  std::span<const std::u16string> lines;  // each followed by a line end
  std::u16string_view text;               // or one text as it is

  template <class Fn>
  void ForEachPiece(Fn fn) const {
    if (lines.empty()) fn(text);
    for (const std::u16string& l : lines) {
      fn(std::u16string_view(l));
      fn(std::u16string_view(u"\r\n"));
    }
  }
  std::size_t Size() const {
    std::size_t n = 0;
    ForEachPiece([&](std::u16string_view p) { n += p.size(); });
    return n;
  }
  // Appends the units from `skip` on.
  void AppendTo(std::u16string& out, std::size_t skip) const {
    ForEachPiece([&](std::u16string_view p) {
      const std::size_t drop = std::min(skip, p.size());
      skip -= drop;
      out.append(p.substr(drop));
    });
  }
};

// Standard output gets the batch in pieces of at most this many bytes.
constexpr std::size_t kEchoPiece = 65536;

void write_stdout(const Batch& batch, bool add_line_end) {
  std::string out;
  out.reserve(kEchoPiece);
  batch.ForEachPiece([&](std::u16string_view p) {
    const std::string bytes = INT_WstrToUtf8(p);
    if (!out.empty() && out.size() + bytes.size() > kEchoPiece) {
      INT_StdoutEchoWrite(std::exchange(out, {}));
      out.reserve(kEchoPiece);
    }
    out += bytes;
  });
  if (add_line_end) out += "\r\n";
  if (!out.empty()) INT_StdoutEchoWrite(std::move(out));
}

// The length and FNV-1a hash of the batch's text after its first ']' (all of
// it when there is none).
std::pair<std::size_t, std::uint64_t> key_of(const Batch& batch) {
  bool found = false;
  batch.ForEachPiece([&](std::u16string_view p) { found = found || p.find(u']') != std::u16string_view::npos; });
  bool in_key = !found;
  std::size_t len = 0;
  std::uint64_t hash = 14695981039346656037ull;
  batch.ForEachPiece([&](std::u16string_view p) {
    if (!in_key) {
      const std::size_t close = p.find(u']');
      if (close == std::u16string_view::npos) return;
      p.remove_prefix(close + 1);
      in_key = true;
    }
    len += p.size();
    for (char16_t u : p) {
      hash = (hash ^ static_cast<std::uint8_t>(u)) * 1099511628211ull;
      hash = (hash ^ static_cast<std::uint8_t>(u >> 8)) * 1099511628211ull;
    }
  });
  return {len, hash};
}

void append_batch(const Batch& batch) {
  const std::u16string_view line_end = u"\r\n";
  const Batch end{{}, line_end};
  const std::size_t text_len = batch.Size();
  const std::size_t entry_len = text_len + line_end.size();  // the entry is the text and a line end
  bool appended = false;
  {
    std::lock_guard<std::mutex> lk(g_mu);
    Model& m = model();
    if (m.window == 0) return;
    const auto [key_len, key_hash] = key_of(batch);
    std::u16string& view = m.log_view;
    if (key_len == 0 || key_len != m.prev_key_len || key_hash != m.prev_key_hash) {
      if (view.size() > kViewLimit) view.erase(0, kViewCut);
      m.prev_key_len = key_len;
      m.prev_key_hash = key_hash;
      appended = true;
    } else {
      // A repeat replaces the previous entry.
      view.resize(view.size() > m.prev_len ? view.size() - m.prev_len : 0);
    }
    // One batch can hold any number of lines: whatever it brought, the view
    // ends within its limit, cut in the same steps of characters from the
    // start as if the whole entry had gone in first; only what stays is
    // copied.
    const std::size_t total = view.size() + entry_len;
    const std::size_t cut =
        total > kViewLimit ? (total - kViewLimit + kViewCut - 1) / kViewCut * kViewCut : 0;
    const std::size_t skip = cut > view.size() ? cut - view.size() : 0;
    view.erase(0, std::min(cut, view.size()));
    batch.AppendTo(view, std::min(skip, text_len));
    end.AppendTo(view, skip > text_len ? skip - text_len : 0);
    m.prev_len = std::min(entry_len, view.size());
  }
  // New lines of the view also go to standard output; a batch that only
  // repeats the previous one is not written again.
  if (appended && g_echo) {
    // The text's last two units, wherever its pieces end.
    std::u16string tail;
    batch.ForEachPiece([&](std::u16string_view p) {
      tail.append(p.substr(p.size() - std::min<std::size_t>(p.size(), 2)));
      if (tail.size() > 2) tail.erase(0, tail.size() - 2);
    });
    write_stdout(batch, tail != line_end);
  }
}


}  // namespace

void INT_AttachEventLoop(PLT_EventLoop* loop) {
  std::lock_guard<std::mutex> lk(g_mu);
  g_loop = loop;
}

PLT_Window INT_CreateWindow() {
  PLT_Window w = PLT_WindowCreate();
  if (w == 0) {
    MCP_Log(1, "INT_CreateWindow: FATAL - CreateWindowEx failed: " + std::string(" 8"));
    return 0;
  }
  {
    std::lock_guard<std::mutex> lk(g_mu);
    model().window = w;
    model().status_bar = u"Listening on Port " + INT_Utf8ToWstr(X_SignBlankText(MCP_GetPort()));
    model().minimized = false;
    if (g_loop) {
      g_loop->SetTimer(w, 1, 250);
      // Socket notifications meant for the window come through this loop.
      g_loop->BindWindow(w);
    }
  }
  INT_OnWindowSize(w, (480 << 16) | 640);
  return w;
}

void INT_DestroyStatusWindow() {
  PLT_Window w;
  {
    std::lock_guard<std::mutex> lk(g_mu);
    w = model().window;
  }
  if (w == 0) return;
  WindowProc(w, PLT_WM_DESTROY, 0, 0);
  std::lock_guard<std::mutex> lk(g_mu);
  if (g_loop) g_loop->ForgetWindow(w);
  PLT_WindowDestroy(w);
  model().window = 0;
}

bool INT_StatusWindowExists() {
  std::lock_guard<std::mutex> lk(g_mu);
  return model().window != 0 && PLT_WindowExists(model().window);
}

PLT_Window MCP_GetStatusWindowHandle() {
  std::lock_guard<std::mutex> lk(g_mu);
  return model().window;
}

bool INT_PostToStatusWindow(std::uint32_t msg, std::uint64_t wparam, std::int64_t lparam) {
  std::lock_guard<std::mutex> lk(g_mu);
  if (!g_loop || model().window == 0) return false;
  return g_loop->Post(model().window, msg, wparam, lparam);
}

void INT_WakeServerThread() {
  std::lock_guard<std::mutex> lk(g_mu);
  // A message for no window: the loop wakes, finds nothing to dispatch and
  // handles the signal queue before its next wait.
  if (g_loop) g_loop->Post(0, PLT_WM_USER + 103);
}

bool MCP_PressStatusButton(std::int32_t id) {
  return INT_PostToStatusWindow(PLT_WM_COMMAND, static_cast<std::uint64_t>(id));
}

std::int32_t INT_OnWindowDestroy() {
  std::lock_guard<std::mutex> lk(g_mu);
  if (g_loop) g_loop->PostQuit(0);
  return 1;
}

std::int32_t INT_OnWindowSize(PLT_Window, std::int64_t lparam) {
  const std::int32_t width = static_cast<std::int32_t>(lparam & 0xFFFF);
  const std::int32_t height = static_cast<std::int32_t>((lparam >> 16) & 0xFFFF);
  constexpr std::int32_t kStatusBarHeight = 22;
  std::lock_guard<std::mutex> lk(g_mu);
  for (Control& c : model().controls) {
    if (c.id >= INT_kIdMinimize && c.id <= INT_kIdLogDebug)
      c = {c.id, 6 + 86 * (c.id - INT_kIdMinimize), 6, 80, 23};
    else if (c.id == INT_kIdShutdown)
      c = {c.id, width - 86, 6, 80, 23};
    else  // the log view
      c = {0, 6, 35, width - 12, height - kStatusBarHeight - 35};
  }
  return 1;
}

// The shutdown confirmation of the Shutdown button and the close box.
std::int32_t INT_OnWindowClose() {
  std::int32_t id = INT_ModalQuestion(u"Confirm Shutdown",
                                      u"Do you really want to shut down the MCP Server and the Robot?", false, false);
  if (id == PLT_kIdYes) MCP_PostSignal(u"FORCE_END");
  return 1;
}

std::int32_t INT_OnCommand(std::uint64_t wparam) {
  switch (static_cast<std::int32_t>(wparam & 0xFFFF)) {
    case INT_kIdMinimize:
      MCP_PostSignal(u"HIDE_WINDOW");
      break;
    case INT_kIdLogNone:
      MCP_StoreLogLevel(0);
      break;
    case INT_kIdLogErrors:
      MCP_StoreLogLevel(1);
      break;
    case INT_kIdLogInfo:
      MCP_StoreLogLevel(2);
      break;
    case INT_kIdLogDebug:
      MCP_StoreLogLevel(3);
      break;
    case INT_kIdShutdown:
      INT_OnWindowClose();
      break;
    default:
      break;
  }
  return 1;
}

void INT_RestoreStatusWindow() {
  std::lock_guard<std::mutex> lk(g_mu);
  if (model().window != 0) model().minimized = false;
}

void INT_MinimizeStatusWindow() {
  std::lock_guard<std::mutex> lk(g_mu);
  if (model().window != 0) model().minimized = true;
}

bool INT_IsStatusWindowMinimized() {
  std::lock_guard<std::mutex> lk(g_mu);
  return model().minimized;
}

void INT_FlushLogQueue() {
  if (!INT_StatusWindowExists()) return;
  std::vector<std::u16string> lines = MCP_TakeLogLines();
  if (lines.empty()) return;
  append_batch(Batch{lines, {}});
}

void INT_AppendToLogView(std::u16string_view text) { append_batch(Batch{{}, text}); }

std::u16string INT_GetLogViewText() {
  std::lock_guard<std::mutex> lk(g_mu);
  return model().log_view;
}

std::u16string INT_GetStatusBarText() {
  std::lock_guard<std::mutex> lk(g_mu);
  return model().status_bar;
}

void INT_SetLogViewEcho(bool on) { g_echo = on; }

void INT_ResetLogView() {
  std::lock_guard<std::mutex> lk(g_mu);
  model().log_view.clear();
  model().prev_key_len = 0;
  model().prev_key_hash = 0;
  model().prev_len = 0;
}

void INT_DrainLogQueueToStdout() {
  std::vector<std::u16string> lines = MCP_TakeLogLines();
  if (!lines.empty()) write_stdout(Batch{lines, {}}, false);
  // The last lines of a run should reach a reader that is still there.
  INT_StdoutEchoFlush(2000);
}

std::int32_t INT_ModalQuestion(std::u16string_view caption, std::u16string_view text, bool offers_cancel,
                               bool warning) {
  struct Ask {
    std::u16string caption, text;
    bool cancel, warning;
  };
  auto ask = std::make_shared<Ask>(Ask{std::u16string(caption), std::u16string(text), offers_cancel, warning});
  const std::int32_t unattended = offers_cancel ? PLT_kIdCancel : PLT_kIdNo;
  PLT_EventLoop* loop;
  std::uint64_t seq;
  {
    std::lock_guard<std::mutex> lk(g_mu);
    loop = g_loop;
    seq = ++g_question_seq;
  }
  if (!loop) return PLT_AskOperator({ask->caption, ask->text, ask->cancel, ask->warning});
  INT_DetachedThreadEnter();
  bool started = PLT_ThreadStartDetached(
      [ask, seq] {
        std::int32_t id = PLT_AskOperator({ask->caption, ask->text, ask->cancel, ask->warning});
        {
          std::lock_guard<std::mutex> lk(g_mu);
          if (g_loop) g_loop->Post(0, kWmQuestionAnswered, seq, id);
        }
        INT_DetachedThreadLeave();
      },
      256 * 1024);
  if (!started) {
    INT_DetachedThreadLeave();
    return unattended;
  }
  PLT_Msg m;
  for (;;) {
    ProcessSignals();
    if (!loop->Get(m)) {
      // The thread is ending: the question is abandoned, the quit kept.
      loop->PostQuit(static_cast<std::int32_t>(m.wparam));
      return unattended;
    }
    if (m.message == kWmQuestionAnswered) {
      if (m.wparam == seq) return static_cast<std::int32_t>(m.lparam);
      continue;  // a late answer of an abandoned question
    }
    WindowProc(m.window, m.message, m.wparam, m.lparam);
  }
}
