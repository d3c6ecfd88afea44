#pragma once
// The base of every unit kind: soldiers, cannons, tanks, vehicles, trains, ships, submarines,
// airplanes and airfields. A unit is mobile, controllable and pickable from its creation; it adds
// movement, transport, guns and crews to the game object (filled in by the unit classes).
#include <cstdint>

#include "GameComponents/GameObjects/GameObject/GameObject.h"

namespace map {
class Cell;
class GameMap;
class GridMap;
}  // namespace map

namespace objects {

// A unit's per-tick state; each unit leaf's state extends it.
struct UnitState : GameObjectState {};

class Unit : public GameObject {
 public:
  // Bits of MoveFlags.
  enum MoveFlag : std::int32_t {
    // Set while the unit changes between march and battle or aligns for towing: human orders are
    // refused meanwhile.
    ModeChange = 0x8000,
  };

  void WriteStateCheck(StateWriter& out) const override;

  // Draws the path the unit follows over the map (the map's overlay pass); nothing until path
  // following gives units a path.
  virtual void RenderPath();

  // The path metric the grid's search asks while it plans this unit's path: the estimate from a cell
  // to the goal, the cost of a step between neighbouring cells, and whether the step may be taken
  // (CanStepDetour, the one the search uses, also keeps clear of units standing near). A missing
  // cell costs the largest int32 and refuses the step. Until the unit base fills them in, the cost is
  // the step's length in grid units (a diagonal 1.4 sides), the estimate 1.3 times the straight
  // distance (greedy like the game's, so partial paths lead somewhere) and every step is allowed.
  virtual std::int32_t PathEstimate(const map::Cell* cell, const map::Cell* goal, const map::GridMap& grid);
  virtual std::int32_t PathStepCost(const map::Cell* from, const map::Cell* to, const map::GridMap& grid);
  virtual bool CanStep(const map::Cell* from, const map::Cell* to, map::GameMap& map, map::GridMap& grid);
  virtual bool CanStepDetour(const map::Cell* from, const map::Cell* to, map::GameMap& map, map::GridMap& grid);

  // The unit's sight on the visibility map follows its owner and its carriage: it observes for its
  // owner (none for the neutral player) while outside carriers, with the descriptor's VisibilityRange.
  void SetPlayer(const PlayerPtr& player) override;
  void OnLoad(const math::mat4x4& world, GameObject& carrier) override;
  void OnUnload(const math::mat4x4& world, GameObject& carrier) override;
  void PostLoad() override;

  std::int32_t Capabilities = 0;
  std::int32_t MoveFlags = 0;

 protected:
  Unit(const std::wstring& descName, std::int32_t id, std::int32_t kind, std::uint32_t flagBits,
       std::uint32_t optionBits);
  Unit(std::int32_t kind, std::uint32_t flagBits, std::uint32_t optionBits);

 private:
  // Registers the unit's sight circle at the position for its owner.
  void Observe(const math::vec3& position);
  void StopObserving();
};

}  // namespace objects
