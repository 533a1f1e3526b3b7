// Fingerprints of byte texts (128-bit XXH3): two texts with the same
// fingerprint hold the same bytes, unless someone made them collide on
// purpose, so a text read twice can be checked against its first read
// without keeping a copy of it. Not a secure hash.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

struct PLT_Fingerprint {
  std::uint64_t low = 0, high = 0;
  bool operator==(const PLT_Fingerprint&) const = default;
};

PLT_Fingerprint PLT_FingerprintOf(std::string_view bytes);

// The fingerprint of bytes that come in pieces: the same as
// PLT_FingerprintOf of the pieces joined.
class PLT_FingerprintStream {
 public:
  PLT_FingerprintStream();
  ~PLT_FingerprintStream();
  PLT_FingerprintStream(const PLT_FingerprintStream&) = delete;
  PLT_FingerprintStream& operator=(const PLT_FingerprintStream&) = delete;

  // Forgets the bytes added so far.
  void Start();
  void Add(std::string_view bytes);
  PLT_Fingerprint Digest() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};
