// XXH3's 128-bit variant: it reads at the speed of memory, so fingerprinting
// a text costs little beside reading it.
#include "platform/fingerprint.h"

#include <new>
#include <xxhash.h>
#if defined(__x86_64__)
// The library picks the widest vector unit the processor has (AVX2 where
// there is one) at run time: twice the speed of its SSE2 baseline.
#include <xxh_x86dispatch.h>
#endif

namespace {

PLT_Fingerprint FromHash(XXH128_hash_t h) { return {h.low64, h.high64}; }

}  // namespace

struct PLT_FingerprintStream::State {
  XXH3_state_t* xxh = XXH3_createState();
  State() {
    if (xxh == nullptr) throw std::bad_alloc();
  }
  ~State() { XXH3_freeState(xxh); }
  State(const State&) = delete;
  State& operator=(const State&) = delete;
};

PLT_Fingerprint PLT_FingerprintOf(std::string_view bytes) {
  return FromHash(XXH3_128bits(bytes.data(), bytes.size()));
}

PLT_FingerprintStream::PLT_FingerprintStream() : state_(std::make_unique<State>()) { Start(); }

PLT_FingerprintStream::~PLT_FingerprintStream() = default;

void PLT_FingerprintStream::Start() { XXH3_128bits_reset(state_->xxh); }

void PLT_FingerprintStream::Add(std::string_view bytes) {
  XXH3_128bits_update(state_->xxh, bytes.data(), bytes.size());
}

PLT_Fingerprint PLT_FingerprintStream::Digest() const { return FromHash(XXH3_128bits_digest(state_->xxh)); }
