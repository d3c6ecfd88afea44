#pragma once
// The map's path grid. Every path search of a tick draws on one budget of node expansions, refilled at
// the start of each tick by the tick driver, so the searches of a tick cost the same bounded time on
// every peer.
#include <cstdint>

namespace map {

class GridMap {
 public:
  // Node expansions all searches of one tick may make together.
  static constexpr std::int32_t TickSearchBudget = 1050;

  void ResetSearchBudget() { searchBudget_ = TickSearchBudget; }
  std::int32_t GetSearchBudget() const { return searchBudget_; }
  void SetSearchBudget(std::int32_t budget) { searchBudget_ = budget; }

 private:
  std::int32_t searchBudget_ = 0;
};

}  // namespace map
