// Text arrays with explicit bounds, as the tool helpers hand them on.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// A text array with explicit bounds, as the helpers hand them on: the first
// item stands at position `lower`; an array without items has Upper() == lower - 1.
template <class S>
struct UTL_Array {
  std::int32_t lower = 1;
  std::vector<S> items;
  std::int32_t Upper() const { return lower + static_cast<std::int32_t>(items.size()) - 1; }
  const S& At(std::int32_t pos) const { return items[static_cast<std::size_t>(pos - lower)]; }
};
using UTL_TextArray = UTL_Array<std::string>;      // byte texts
using UTL_WTextArray = UTL_Array<std::u16string>;  // UTF-16 texts
