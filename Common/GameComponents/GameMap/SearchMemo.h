#pragma once
// What a searcher keeps of its last path search, so that asking again for the very same search
// gives the same path without running it: a unit whose way is blocked asks again every few ticks,
// and while nothing around it moves each answer is the last one. The memo holds the search's
// inputs word for word (the metric's, the start's and goal's places, the budget, the ground's
// revision) and the places of the path it found; a search whose inputs differ in any word runs.
#include <cstdint>
#include <utility>
#include <vector>

namespace map {

struct SearchMemo {
  std::vector<std::uint32_t> Inputs;
  // The path's places as (column, row), from the start's successor on.
  std::vector<std::pair<std::int32_t, std::int32_t>> Places;
  std::int32_t Expansions = 0;
  bool Valid = false;
};

}  // namespace map
