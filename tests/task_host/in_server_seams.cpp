// Linked into the test build of the server program: the test seams that
// end-to-end tests reach over HTTP. SmartSequence's arrays for a target
// index plus iterations of 999999 cannot be had, as if memory had run out.
#include <cstdint>

#include "math/math_tools.h"

namespace {

constexpr std::int64_t kFailingSequenceSize = 999999;

[[maybe_unused]] const bool g_seams_set = [] {
  INT_SetSequenceAllocFailure(kFailingSequenceSize);
  return true;
}();

}  // namespace
