#include "platform/heap.h"

#include <fcntl.h>
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>

#if defined(__SANITIZE_ADDRESS__)
extern "C" void __sanitizer_purge_allocator();
#endif

// A sanitizer brings its own allocator and operator new and delete (GCC
// names it by a macro, clang by a feature test).
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define PLT_SANITIZER_ALLOCATOR 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define PLT_SANITIZER_ALLOCATOR 1
#endif
#endif

namespace {

// The size lives in a header in front of the block; 16 bytes keep the block
// aligned for every scalar type, the 80-bit float included.
struct alignas(16) Header {
  std::size_t size;
};

thread_local unsigned t_fail_after = 0;

bool injected_failure() {
  if (t_fail_after == 0) return false;
  return --t_fail_after == 0;
}

Header* header_of(const void* block) {
  return reinterpret_cast<Header*>(const_cast<char*>(static_cast<const char*>(block)) - sizeof(Header));
}

}  // namespace

void* PLT_HeapAlloc(std::size_t bytes) {
  if (bytes == 0 || injected_failure()) return nullptr;
  auto* h = static_cast<Header*>(std::calloc(1, sizeof(Header) + bytes));
  if (!h) return nullptr;
  h->size = bytes;
  return h + 1;
}

void* PLT_HeapReAlloc(void* block, std::size_t bytes) {
  if (!block) return PLT_HeapAlloc(bytes);
  if (bytes == 0 || injected_failure()) return nullptr;
  Header* old = header_of(block);
  std::size_t old_size = old->size;
  auto* h = static_cast<Header*>(std::realloc(old, sizeof(Header) + bytes));
  if (!h) return nullptr;
  if (bytes > old_size) std::memset(reinterpret_cast<char*>(h + 1) + old_size, 0, bytes - old_size);
  h->size = bytes;
  return h + 1;
}

void PLT_HeapFree(void* block) {
  if (block) std::free(header_of(block));
}

std::size_t PLT_HeapSize(const void* block) { return block ? header_of(block)->size : 0; }

void PLT_HeapFailAfter(unsigned n) { t_fail_after = n; }

void PLT_HeapLimitArenas(int arenas) { mallopt(M_ARENA_MAX, arenas < 1 ? 1 : arenas); }

void PLT_HeapAdviseLargePages(void* block, std::size_t bytes) {
  if (block && bytes) madvise(block, bytes, MADV_HUGEPAGE);
}

namespace {
std::atomic<std::size_t> g_kept_top{0};
}  // namespace

void PLT_HeapKeepLargeBlocks(std::size_t keep) {
  const int bytes = static_cast<int>(std::min<std::size_t>(keep, INT_MAX));
  g_kept_top.store(static_cast<std::size_t>(bytes));
  // No block gets a mapping of its own, whose pages go back at its free; a
  // free that leaves more than `keep` at the top gives back all beyond it.
  mallopt(M_MMAP_MAX, 0);
  mallopt(M_TOP_PAD, bytes);
  mallopt(M_TRIM_THRESHOLD, bytes);
}

namespace {
// Where the heap ended when large pages were asked for (what it held then is
// left as it is), and where it ended when last advised (0: not asked for).
std::uintptr_t g_advise_from = 0;
std::atomic<std::uintptr_t> g_advised_end{0};
std::mutex g_advise_lock;

std::uintptr_t HeapEnd() { return reinterpret_cast<std::uintptr_t>(::sbrk(0)); }

// All the heap grown since the start as one range, so a part grown since the
// last look (a mapping of its own until advised) joins the rest; what is
// advised already stays as it is.
void AdviseHeap(std::uintptr_t end) {
  if (end > g_advise_from)
    ::madvise(reinterpret_cast<void*>(g_advise_from), end - g_advise_from, MADV_HUGEPAGE);
}
}  // namespace

void PLT_HeapUseLargePages() {
  std::lock_guard<std::mutex> lock(g_advise_lock);
  if (g_advised_end.load() != 0) return;
  const long page = ::sysconf(_SC_PAGESIZE);
  const std::uintptr_t mask = static_cast<std::uintptr_t>(page > 0 ? page : 4096) - 1;
  const std::uintptr_t end = HeapEnd();
  g_advise_from = (end + mask) & ~mask;  // madvise takes whole pages
  g_advised_end.store(end == 0 ? 1 : end);
}

void PLT_HeapAdviseGrowth() {
  const std::uintptr_t advised = g_advised_end.load(std::memory_order_relaxed);
  if (advised == 0) return;
  const std::uintptr_t end = HeapEnd();
  if (end == advised) return;
  std::lock_guard<std::mutex> lock(g_advise_lock);
  if (end > g_advised_end.load()) AdviseHeap(end);
  // A trim that lowered the end is followed down, so growth after it counts.
  g_advised_end.store(end);
}

void PLT_HeapTrim() {
#if defined(__SANITIZE_ADDRESS__)
  __sanitizer_purge_allocator();
#else
  malloc_trim(g_kept_top.load());
#endif
}

std::size_t PLT_ResidentBytes() {
  // Opened once and read from the start each time: one call per reading.
  static const int fd = ::open("/proc/self/statm", O_RDONLY | O_CLOEXEC);
  char text[128];
  const ssize_t n = fd < 0 ? -1 : ::pread(fd, text, sizeof text - 1, 0);
  if (n <= 0) return 0;
  text[n] = '\0';
  // "size resident shared ...", in pages.
  char* end = nullptr;
  std::strtoull(text, &end, 10);
  const unsigned long long pages = std::strtoull(end, nullptr, 10);
  return static_cast<std::size_t>(pages) * static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
}

#if !defined(PLT_SANITIZER_ALLOCATOR)
// Every large block the program's containers take (a request body, a file's
// text, an answer) passes here, so heap grown for it is advised before any
// of its pages is touched. A sanitizer has its own operator new.
namespace {
constexpr std::size_t kAdviseFromBytes = std::size_t{256} << 10;

void* NewBlock(std::size_t bytes) {
  if (bytes == 0) bytes = 1;
  for (;;) {
    if (void* block = std::malloc(bytes)) {
      if (bytes >= kAdviseFromBytes) PLT_HeapAdviseGrowth();
      return block;
    }
    std::new_handler handler = std::get_new_handler();
    if (!handler) throw std::bad_alloc();
    handler();
  }
}
}  // namespace

void* operator new(std::size_t bytes) { return NewBlock(bytes); }
void* operator new[](std::size_t bytes) { return NewBlock(bytes); }
#endif
