#pragma once
// The players' sight over the map: a grid of 16-unit cells with one counter per player slot, each the
// number of observers' sight circles covering the cell, and the fog-of-war texture made from the
// viewing player's counters. The map owns it, sizes it when a map is built and clears it when the map
// goes; the map tells it where every moved object went.
//
// This is its least form: it is sized and cleared, keeps its observers (their owner, sight and centre)
// and follows their moves; the circles, the counters and the fog texture come with the players'
// visibility, and an observer removed is forgotten at once until circles shrink.
#include <cstdint>
#include <map>

#include "Foundation/math/Vector.h"

namespace map {

class VisibilityMap {
 public:
  // Cells of 16 units over the map's side.
  void Init(float mapSize);
  // Forgets observers and player slots.
  void Clear();
  // Registers the object's sight for the player (by id) with a radius in world units at the
  // position; an id already registered is left unchanged.
  void SetObserver(std::int32_t id, std::int32_t player, float radius, const math::vec3& position);
  // The object stops observing; ids without an observer are ignored.
  void RemoveObserver(std::int32_t id);
  // An object moved: its observer, when it has one, follows it.
  void UpdateObserverPosition(std::int32_t id, const math::vec3& position);

  struct Observer {
    std::int32_t Player = 0;
    std::int32_t Radius = 0;  // cells
    std::int32_t X = 0;       // centre cell
    std::int32_t Y = 0;
  };
  // The observer of the id, or null.
  const Observer* FindObserver(std::int32_t id) const;

  std::int32_t GetDimension() const { return dimension_; }
  std::int32_t GetCellSize() const { return cellSize_; }

 private:
  std::int32_t dimension_ = 0;
  std::int32_t cellSize_ = 16;
  float inverseCellSize_ = 1.0f;
  float halfMapSize_ = 0.0f;
  // By object id.
  std::map<std::int32_t, Observer> observers_;

  void ToCell(const math::vec3& position, std::int32_t& x, std::int32_t& y) const;
};

}  // namespace map
