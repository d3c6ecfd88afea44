#include "GameComponents/GameObjects/Unit/PlaceCounts.h"

#include <limits>
#include <memory>

namespace objects {

void PlaceCounts::Begin(std::size_t places) {
  if (marks_.size() != places || round_ >= std::numeric_limits<std::uint32_t>::max() - (1u << 20)) {
    marks_.assign(places, Mark{0, 0});
    round_ = 0;
  }
  first_ = round_ + 1;
}

PlaceCounts::Lease PlaceCounts::Lend(std::size_t places) {
  // The tables of every search so far; one is lent for each metric alive at once.
  static std::vector<std::unique_ptr<PlaceCounts>> pool;
  std::size_t i = 0;
  while (i < pool.size() && pool[i]->lent_) ++i;
  if (i == pool.size()) pool.push_back(std::make_unique<PlaceCounts>());
  PlaceCounts& counts = *pool[i];
  counts.lent_ = true;
  counts.Begin(places);
  return Lease(counts);
}

}  // namespace objects
