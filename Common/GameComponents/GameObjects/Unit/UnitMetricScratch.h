#pragma once
// What the unit metric (UnitPathMetric) keeps per place of the path grid's flat layout from one of its
// searches to the next: for each set of step rules, the steps the ground allows out of each place,
// each with the ground change of its place it was worked out at (a byte made at the number that stands
// now still holds); and a word per place in which a search keeps the friendly paths through the place
// for its later steps to it. Nothing but the metric reads or writes it. The grid holds it for the
// metric (map::GridMap::GetUnitMetricScratch), only because its places are the grid's: the grid drops
// it whenever its flat layout changes or it is cleared. Main thread only.
#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

namespace objects {

class UnitMetricScratch {
 public:
  // The words a metric names its step rules by: metrics with the same words allow the same steps.
  using Rules = std::array<std::uint32_t, 16>;
  // The steps out of each place under one set of rules: bit k of a byte allows the step to neighbour k
  // (the search's order); Made holds the place's ground change the byte was made at, 0 for none yet.
  struct StepMasks {
    std::vector<std::uint8_t> Bytes;
    std::vector<std::uint32_t> Made;
  };

  // For a flat layout of that many places.
  explicit UnitMetricScratch(std::size_t places) : places_(places), friendlyPaths_(places, 0) {}

  // The step bytes of the rules, none made yet the first time the rules are asked for.
  StepMasks& MasksFor(const Rules& rules) {
    StepMasks& masks = masks_[rules];
    if (masks.Bytes.size() != places_) {
      masks.Bytes.assign(places_, 0);
      masks.Made.assign(places_, 0);
    }
    return masks;
  }
  // A word per place: what the last search to reach the place kept there.
  std::int32_t* FriendlyPaths() { return friendlyPaths_.data(); }

 private:
  std::size_t places_;
  std::map<Rules, StepMasks> masks_;
  std::vector<std::int32_t> friendlyPaths_;
};

}  // namespace objects
