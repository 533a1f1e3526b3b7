// The two-dimensional array of 32-bit integers and its resize.
#include <algorithm>

#include "json/errors_internal.h"
#include "json/json_internal.h"

// Changes the upper bound of the second dimension and keeps the first dimension. Cells up to
// min(newUpper, old ub2) are copied and new cells are 0; for example, columns 1..5 resized to 3
// keep 1..3. The new array is built aside, so on an allocation failure the original stays as it
// was.
std::int32_t RedimPreserve2DLong(JsonLong2D& a, std::int32_t newUpper) {
  static constexpr std::string_view kR = "RedimPreserve2DLong";
  if (newUpper < a.lb2) {
    JsonFail(kR,
             JsonMsg() << "New upper bound (" << Sp(newUpper) << ") cannot be less than lower bound (" << Sp(a.lb2)
                       << ").",
             kJsonErrIndex);
    return 0;
  }
  try {
    JsonLong2D b{a.lb1, a.ub1, a.lb2, newUpper, {}};
    std::int64_t rows = std::max(0, b.ub1 - b.lb1 + 1);
    std::int64_t cols = static_cast<std::int64_t>(newUpper) - b.lb2 + 1;
    b.values.assign(static_cast<std::size_t>(rows * cols), 0);
    std::int32_t keep = std::min(newUpper, a.ub2);
    for (std::int32_t j = a.lb2; j <= keep; ++j)
      for (std::int32_t i = a.lb1; i <= a.ub1; ++i) b.At(i, j) = a.At(i, j);
    a = std::move(b);
  } catch (const std::exception&) {
    JsonFail(kR, JsonMsg() << "Memory allocation/ERASE error during resize. QN ERR=" << Sp(7), kJsonErrMemory);
    return 0;
  }
  return 1;
}
