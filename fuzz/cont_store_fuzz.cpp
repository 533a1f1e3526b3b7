// Container store images: a selector byte picks the family, the rest is the
// image restored into a new container. What a restore accepted stores again
// as an image that restores to the same image.
#include <cstdint>
#include <string>

#include "foundation/containers.h"
#include "fuzz/fuzz_input.h"

namespace {

struct Family {
  ContHandle (*make)();
  ContHandle (*free)(ContHandle);
  void (*restore)(ContHandle, std::string_view);
  std::string (*store)(ContHandle);
};

#define FAMILY(p) {&p##New, &p##Free, &p##Restore, &p##Store}
constexpr Family kFamilies[] = {
    FAMILY(LnArr),   FAMILY(QdArr),   FAMILY(ExArr),   FAMILY(WsArr),   FAMILY(SsArr),
    FAMILY(LnLst),   FAMILY(QdLst),   FAMILY(ExLst),   FAMILY(WsLst),   FAMILY(SsLst),
    FAMILY(WsLnTre), FAMILY(WsWsTre), FAMILY(SsLnTre), FAMILY(SsSsTre), FAMILY(SsQdTre),
    FAMILY(SsExTre), FAMILY(LnLnTre), FAMILY(LnSsTre), FAMILY(LnWsTre),
};
#undef FAMILY

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzInput in(data, size);
  const Family& f = kFamilies[in.Byte() % std::size(kFamilies)];
  std::string_view image = in.Rest();
  ContHandle first = f.make();
  if (first == 0) return 0;
  f.restore(first, image);
  std::string stored = f.store(first);
  ContHandle second = f.make();
  f.restore(second, stored);
  FUZZ_CHECK(f.store(second) == stored);
  f.free(second);
  f.free(first);
  return 0;
}
