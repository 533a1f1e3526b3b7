/*
 * Runs routines on detached pthreads and makes them waitable through a shared state block: the
 * thread stores its exit code there, and waiters watch it through its mutex and condition
 * variable. Events are a flag guarded the same way; a successful wait clears the flag unless the
 * event is manual-reset. Both kinds also get 32-bit handles. Each handle names a heap block
 * registered under a type tag, and each lookup copies the reference under a per-kind mutex, so the
 * object outlives a close that happens meanwhile.
 */
#include "platform/thread.h"

#include <pthread.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "platform/errors.h"
#include "platform/handles.h"
#include "platform/thread_internal.h"

// Shared by the started thread and every PLT_Thread copy; done and exit_code are read and written
// only under mu.
struct PLT_ThreadState {
  std::mutex mu;
  std::condition_variable cv;
  bool done = false;
  // Reads as still active until the routine has returned and stored its result.
  std::int32_t exit_code = PLT_kStillActive;
  std::function<std::int32_t()> routine;
};

namespace {

struct Start {
  std::function<void()> body;
};

void* trampoline(void* arg) {
  // Takes ownership of the block, so it is freed once the body returns.
  std::unique_ptr<Start> s(static_cast<Start*>(arg));
  s->body();
  return nullptr;
}

// The thread is detached, so nobody joins it. Only when creation fails does the caller still own
// the block: it deletes it and records pthread_create's error code as the last error.
bool start_detached(std::function<void()> body, std::size_t stack_bytes) {
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
  pthread_attr_setstacksize(&attr, stack_bytes);
  auto* s = new Start{std::move(body)};
  pthread_t t;
  int rc = pthread_create(&t, &attr, trampoline, s);
  pthread_attr_destroy(&attr);
  if (rc != 0) {
    delete s;
    PLT_SetLastErrorFromErrno(rc);
    return false;
  }
  return true;
}

}  // namespace

// With the address sanitizer, a 1 MB request becomes 8 MB. A request below PTHREAD_STACK_MIN, 0
// say, is raised to that minimum.
std::size_t PLT_ThreadStackBytes(std::size_t asked) {
#if defined(__SANITIZE_ADDRESS__)
  asked *= 8;
#endif
  return asked < static_cast<std::size_t>(PTHREAD_STACK_MIN) ? PTHREAD_STACK_MIN : asked;
}

PLT_Thread PLT_ThreadStart(std::function<std::int32_t()> routine, std::size_t stack_bytes) {
  auto st = std::make_shared<PLT_ThreadState>();
  st->routine = std::move(routine);
  PLT_Thread t;
  bool ok = start_detached(
      [st] {
        std::int32_t code = st->routine();
        std::lock_guard<std::mutex> lk(st->mu);
        st->exit_code = code;
        st->done = true;
        // Drops what the routine captured once it has ended, since handles may keep the state
        // alive much longer.
        st->routine = nullptr;
        st->cv.notify_all();
      },
      PLT_ThreadStackBytes(stack_bytes));
  // On failure the handle stays empty, which callers test with operator bool.
  if (ok) t.state_ = st;
  return t;
}

bool PLT_ThreadStartDetached(std::function<void()> routine, std::size_t stack_bytes) {
  return start_detached(std::move(routine), PLT_ThreadStackBytes(stack_bytes));
}

bool PLT_Thread::Wait(std::int64_t timeout_ms) const {
  // An empty handle counts as ended: Wait is true, Alive is false and ExitCode is 0.
  if (!state_) return true;
  std::unique_lock<std::mutex> lk(state_->mu);
  if (timeout_ms < 0) {
    state_->cv.wait(lk, [&] { return state_->done; });
    return true;
  }
  // The predicate rules out spurious wake-ups; false means the time-out passed while the thread
  // still runs.
  return state_->cv.wait_for(lk, std::chrono::milliseconds(timeout_ms), [&] { return state_->done; });
}

bool PLT_Thread::Alive() const {
  if (!state_) return false;
  std::lock_guard<std::mutex> lk(state_->mu);
  return !state_->done;
}

std::int32_t PLT_Thread::ExitCode() const {
  if (!state_) return 0;
  std::lock_guard<std::mutex> lk(state_->mu);
  return state_->exit_code;
}

void PLT_Thread::Release() { state_.reset(); }

struct PLT_Event::Impl {
  std::mutex mu;
  std::condition_variable cv;
  bool manual;
  bool set;
};

PLT_Event::PLT_Event(bool manual_reset, bool initially_set) : impl_(new Impl) {
  impl_->manual = manual_reset;
  impl_->set = initially_set;
}

PLT_Event::~PLT_Event() = default;

void PLT_Event::Set() {
  std::lock_guard<std::mutex> lk(impl_->mu);
  impl_->set = true;
  // A manual-reset event stays set, so every waiter may pass; an auto-reset one wakes a single
  // waiter, and that waiter clears the flag.
  if (impl_->manual)
    impl_->cv.notify_all();
  else
    impl_->cv.notify_one();
}

void PLT_Event::Reset() {
  std::lock_guard<std::mutex> lk(impl_->mu);
  impl_->set = false;
}

bool PLT_Event::Wait(std::int64_t timeout_ms) {
  std::unique_lock<std::mutex> lk(impl_->mu);
  auto ready = [&] { return impl_->set; };
  bool ok;
  if (timeout_ms < 0) {
    impl_->cv.wait(lk, ready);
    ok = true;
  } else {
    ok = impl_->cv.wait_for(lk, std::chrono::milliseconds(timeout_ms), ready);
  }
  // The waiter that saw the flag clears it under the lock, so one Set releases one auto-reset
  // waiter.
  if (ok && !impl_->manual) impl_->set = false;
  return ok;
}

namespace {

constexpr std::uint32_t kEventMagic = 0x45564E54;  // "EVNT"

// Set, wait and close hold a reference, so closing a handle while another
// thread sets or waits on it never frees the event under that thread.
std::mutex g_event_handles;

// Copies the shared pointer under the lock, so the caller keeps the event alive even if another
// thread closes the handle right after. The result is null when the table gives no block for this
// handle and tag.
std::shared_ptr<PLT_Event> EventOf(PLT_EventHandle h) {
  std::lock_guard<std::mutex> lk(g_event_handles);
  auto* block = PLT_HandleGetT<std::shared_ptr<PLT_Event>>(h, kEventMagic);
  return block ? *block : nullptr;
}

}  // namespace

PLT_EventHandle PLT_EventCreate(bool manual_reset, bool initially_set) {
  // The handle owns this heap block holding a shared pointer; it is deleted here when registration
  // fails and 0 is returned.
  auto* block = new std::shared_ptr<PLT_Event>(std::make_shared<PLT_Event>(manual_reset, initially_set));
  std::lock_guard<std::mutex> lk(g_event_handles);
  PLT_EventHandle h = PLT_HandleAddT(kEventMagic, block);
  if (h == 0) delete block;
  return h;
}

bool PLT_EventSetHandle(PLT_EventHandle h) {
  std::shared_ptr<PLT_Event> e = EventOf(h);
  if (!e) return false;
  e->Set();
  return true;
}

bool PLT_EventWaitHandle(PLT_EventHandle h, std::int64_t timeout_ms) {
  std::shared_ptr<PLT_Event> e = EventOf(h);
  return e && e->Wait(timeout_ms);
}

void PLT_EventClose(PLT_EventHandle h) {
  std::shared_ptr<PLT_Event>* block;
  {
    std::lock_guard<std::mutex> lk(g_event_handles);
    block = PLT_HandleDropT<std::shared_ptr<PLT_Event>>(h, kEventMagic);
  }
  // Deleted outside the lock. A Set or Wait that already copied the pointer keeps the event until
  // it returns.
  delete block;
}

namespace {

constexpr std::uint32_t kThreadMagic = 0x54485244;  // "THRD"

std::mutex g_thread_handles;

PLT_Thread ThreadOf(PLT_ThreadHandle h) {
  std::lock_guard<std::mutex> lk(g_thread_handles);
  auto* block = PLT_HandleGetT<PLT_Thread>(h, kThreadMagic);
  // A copy that shares the thread's state, or an empty thread, for which the callers report false.
  return block ? *block : PLT_Thread();
}

}  // namespace

PLT_ThreadHandle PLT_ThreadHandleOpen(const PLT_Thread& t) {
  if (!t) return 0;
  auto* block = new PLT_Thread(t);
  std::lock_guard<std::mutex> lk(g_thread_handles);
  PLT_ThreadHandle h = PLT_HandleAddT(kThreadMagic, block);
  if (h == 0) delete block;
  return h;
}

bool PLT_ThreadHandleWait(PLT_ThreadHandle h, std::int64_t timeout_ms) {
  PLT_Thread t = ThreadOf(h);
  return t && t.Wait(timeout_ms);
}

bool PLT_ThreadHandleExitCode(PLT_ThreadHandle h, std::int32_t& code) {
  PLT_Thread t = ThreadOf(h);
  if (!t) return false;
  // A routine that itself returns PLT_kStillActive cannot be told apart from a running thread.
  code = t.Alive() ? PLT_kStillActive : t.ExitCode();
  return true;
}

void PLT_ThreadHandleClose(PLT_ThreadHandle h) {
  PLT_Thread* block;
  {
    std::lock_guard<std::mutex> lk(g_thread_handles);
    block = PLT_HandleDropT<PLT_Thread>(h, kThreadMagic);
  }
  delete block;
}
