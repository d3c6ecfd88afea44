#pragma once
// A ship: a unit that moves on water. It keeps to cells deep enough for its hull, slows and stops
// before shallows, floats at sea level, and its guns are turret units of their own seated at the
// model's turret locators, to which its fire orders are handed on. It may carry passengers (soldiers
// on large ships, vehicles and guns on small ones, aircraft on a carrier) and unloads them broadside.
// A destroyed ship does not vanish at once: it rolls and sinks until it meets the sea bottom, and
// only then dies as any unit does and leaves its remains.
#include <cstdint>
#include <string>

#include <boost/serialization/version.hpp>

#include "Descs/objects/ShipDesc.h"
#include "GameComponents/GameObjects/Cargo/Cargo.h"
#include "GameComponents/GameObjects/GameObject/GameObjectLeaf.h"
#include "GameComponents/GameObjects/Unit/Unit.h"
#include "GameComponents/GameObjects/Unit/UnitLeafState.h"

namespace map {
struct CellGround;
}  // namespace map

namespace objects {

struct ShipState : UnitLeafState {};

class Ship : public GameObjectLeaf<Ship, Unit, ShipState, ShipDesc, 12> {
 public:
  static constexpr wchar_t TypeName[] = L"Ship";
  static constexpr std::int32_t LeafKind = KindUnit;
  static constexpr std::uint32_t LeafFlags = flags::Strategic | flags::VehicleType | flags::Water;
  static constexpr std::uint32_t LeafOptions = 0;

  // Ships with more places than this carry soldiers only; smaller ones vehicles and guns only.
  static constexpr std::int32_t SoldierCarrierPlaces = 5;

  Ship(const std::wstring& descName, std::int32_t id, const Transformation& placement);
  // Before reading from an archive.
  Ship() = default;

  // ---- The game object's operations ---------------------------------------------------------------
  void PostLoad() override;
  void PreSave() override;
  void Start() override;
  void ApplyChanges() override;
  // Stops what the ship does and starts its sinking; the ordinary death comes at the sea bottom.
  void Die() override;
  // The unit's tick and the seated turrets'; a dead ship sinks a step.
  void Live(int tick) override;
  void Render() override;
  void RenderShadow() override;
  void RenderEditor() override;
  // Sea level when the ground under the ship is not ready.
  bool FixPlacement() override;
  void ReleaseLinks() override;
  void LeaveUnloadedMap() override;
  void OnSelected() override;
  // The bow at a shore (a carrier anywhere); the point is not read.
  bool CanUnloadHere(const math::vec3& point) override;
  void TurnTo(GameObjectCommand& command, const math::vec3& point) override;
  void AttackPlace(GameObjectCommand& command, const math::vec3& point) override;
  void AttackObject(GameObjectCommand& command, GameObjectPtr target, const math::vec3& point) override;
  void Load(GameObjectCommand& command, GameObjectPtr unit) override;
  // The unit's set-up, then: nobody may select or command the ship from the screen, the turret list
  // sized by the model's turret locators, sinking at rest.
  void ReinitializeFromDesc() override;
  void DoUpdateAnimationAttached(float factor, const math::mat4x4& carrier, bool force) override;
  void DoUpdateAnimation(float factor) override;
  // Beside the ship, perpendicular to its heading within 30 degrees either way.
  void PlaceUnloaded(GameObject& member, bool bailOut) override;
  // The ramp shows while a member is passing.
  void SetTransport(const GameObjectPtr& transport) override;
  // Fire at an enemy through the turrets, else a move on water.
  GameObjectContextCommandDescPtr GetContextCommand(GameObject* pointed, const math::vec3& rayStart,
                                                    const math::vec3& point) override;
  // Move, turn, the turrets' attacks, unloading at a shore and stop.
  void GetOrderCommands(std::vector<GameObjectOrderCommandDescPtr>& commands) override;
  // The leaf's values, the sinking's rates, then every turret's.
  void WriteStateCheck(StateWriter& out) const override;

  // ---- The unit's operations ------------------------------------------------------------------------
  bool CanTakeAsPassenger(const GameObject& object) const override;
  std::int32_t GetAmmo1() const override;
  std::int32_t GetAmmo2() const override;
  std::int32_t GetMaxAmmo1() const override;
  std::int32_t GetMaxAmmo2() const override;
  void UpdateAttached() override;
  bool CanGunTargetPoint(const math::vec3& point, std::int32_t gun) const override;
  bool PlansByUnitMetric() const override;
  // The base unit's estimate and step cost with the ship's step tests: a step must be CanStepOn, and
  // beyond the first step out of the search's start it must lead to a place ClearOfHulls.
  map::PathPtr SearchOwnPath(map::GridMap& grid, map::Cell& from, map::Cell& to, std::int32_t& counter) override;
  // Whether the water of both ends allows the step; and whether the place whose centre is (x, y)
  // lies clear of other hulls.
  bool CanStepOn(const map::CellGround& from, const map::CellGround& to, bool fromStart);
  bool ClearOfHulls(std::int32_t x, std::int32_t y, const map::GridMap& grid);
  // A path keeps every k-th point (k = bounding radius / cell size) and its last: a long hull does not
  // steer through every cell.
  void SetPath(const map::PathPtr& path) override;
  void OnBraking(float angle, float distance) override;
  void OnPathfinding(float angle, float distance) override;
  void OnMoving(float angle, float distance) override;
  bool CanPassCell(const map::Cell* cell) override;
  void CreateCrew() override;
  bool HasDirectFireGun() const override;
  bool HasBallisticGun() const override;

  // A ship whose model has all three airfield locators: it carries aircraft only.
  bool IsCarrier() const;
  bool HasTurrets() const { return !Turrets.IsEmpty(); }

  // The ship's record: the leaf's, then "Turrets" (from class version 1). Defined in ShipArchive.cpp
  // for the engine's four archives.
  template <class Archive>
  void serialize(Archive& archive, unsigned version);

  // The turret units, one per turret entry of the descriptor, in its order; seated at the turret
  // locators.
  Cargo Turrets;
  // Roll per tick and height lost per tick while the dead ship sinks; 0 until its death.
  float SinkTilt = 0.0f;
  float SinkSpeed = 0.0f;

 private:
  const Cargo::Locators& TurretLocators() const;
  // Shows one ramp frame group and hides the other, when the model has both.
  void ShowRamp(bool unloading);
  // The look-ahead of Braking and Moving: whether the water ahead is too shallow (speeds halved).
  bool SlowBeforeShallows();
  // One step of the sinking; true once the ship met the bottom.
  bool SinkStep();
};

}  // namespace objects

BOOST_CLASS_VERSION(objects::Ship, 1)
