#pragma once
// The players' sight over the map: a grid of 16-unit cells with one counter per player slot, each the
// number of observers' sight circles covering the cell, and the fog-of-war texture made from the
// viewing player's counters. The map owns it, sizes it when a map is built and clears it when the map
// goes; the map tells it where every moved object went.
//
// This is its least form: it is sized and cleared and takes the moves of objects; observers, their
// circles, the counters and the fog texture come with the players' visibility.
#include <cstdint>

#include "Foundation/math/Vector.h"

namespace map {

class VisibilityMap {
 public:
  // Cells of 16 units over the map's side.
  void Init(float mapSize);
  // Forgets observers and player slots.
  void Clear();
  // An object moved: its observer, when it has one, follows it.
  void UpdateObserverPosition(std::int32_t id, const math::vec3& position);

  std::int32_t GetDimension() const { return dimension_; }
  std::int32_t GetCellSize() const { return cellSize_; }

 private:
  std::int32_t dimension_ = 0;
  std::int32_t cellSize_ = 16;
  float inverseCellSize_ = 1.0f;
  float halfMapSize_ = 0.0f;
};

}  // namespace map
