#pragma once
// An airplane: a unit that lives in one of ten flight modes. Parked, it is a passenger of its
// airfield; sent out, it taxis, takes off, climbs and flies its orders (moves, strafing and bombing
// runs, interceptions), and on a landing order it approaches, lands, rolls out and taxis back to a
// parking place. While it is on its airfield every movement is computed in the airfield's frame
// (LocalTransform) and carried into the world through the airfield's current transform, so an
// airfield that moves (a carrier) takes its airplanes along. Shot down in flight it falls nose down
// until it hits the ground or an object and explodes.
//
// It replaces the ground unit's steering and stepping (UpdateTurn, UpdateSpeed) and some movement
// state handlers; the unit's movement state machine still drives it. It never searches the grid: a
// path is a list of points at flying height.
#include <cstdint>
#include <string>

#include <boost/serialization/version.hpp>

#include "Descs/objects/AirplaneDesc.h"
#include "GameComponents/GameObjects/GameObject/GameObjectLeaf.h"
#include "GameComponents/GameObjects/Unit/Unit.h"
#include "GameComponents/GameObjects/Unit/UnitLeafState.h"

namespace objects {

enum AirplaneMode : std::int32_t {
  Parked = 0,
  TaxiToStart = 1,
  TakeOffRun = 2,
  Climb = 3,
  AttackRun = 4,
  Flying = 5,
  Approach = 6,
  Descent = 7,
  LandingRun = 8,
  TaxiToParking = 9,
};

// The unit's state plus the flight mode, the direction of the first path leg and the pitch. Its
// archive form is the unit leaf state's; the airplane's own record keeps the mode.
struct AirplaneState : UnitLeafState {
  std::int32_t Mode = Flying;
  math::vec3 PathDirection;
  float Pitch = 0.0f;  // radians, nose up positive
};

class Airplane : public GameObjectLeaf<Airplane, Unit, AirplaneState, AirplaneDesc, 2> {
 public:
  static constexpr wchar_t TypeName[] = L"Airplane";
  static constexpr std::int32_t LeafKind = KindUnit;
  static constexpr std::uint32_t LeafFlags = flags::VehicleType | flags::Aerial;
  static constexpr std::uint32_t LeafOptions = 0;

  // Bit of the unit's FireState: a strafing burst is on.
  static constexpr std::int32_t BurstOn = 0x8;

  Airplane(const std::wstring& descName, std::int32_t id, const Transformation& placement);
  // Before reading from an archive: flying, no airfield.
  Airplane();
  ~Airplane() override;

  // ---- Flight --------------------------------------------------------------------------------------
  // Stores the mode in the state (logged while command logging is on) and shows the frames of the
  // next state's mode.
  void SetMode(AirplaneState& state, std::int32_t mode);
  std::int32_t GetMode() const { return Next().Mode; }
  // The null game object clears it.
  void SetAirfield(const GameObjectPtr& airfield);
  bool HasAirfield() const;
  const GameObjectPtr& GetAirfield() const { return Airfield; }  // For tests.
  // Starts moving along the path just set.
  void StartPath();
  // Whether the horizontal distance to AttackPoint is at most AttackRadius.
  bool IsInAttackZone() const;
  // Leaves the airfield: taxi to the runway's start.
  void TakeOff();
  // Called by the airfield for one of its parked airplanes: take-off, the run at the point (strafing
  // with a direct-fire gun, else bombing) and the landing back home. False when busy or homeless.
  bool SendOnMission(const math::vec3& point);
  // A carrier's attack order: its aircraft passengers, the last aboard first, each sent on a mission
  // against the point (a busy or homeless one ignores it).
  static void SendSquadron(const Cargo& passengers, const math::vec3& point);
  // After a load: the airplanes parked among a carrier's passengers are at home there again (their
  // record leaves the link out).
  static void ReturnHome(const Cargo& passengers, GameObject& carrier);
  // The airfield the first landing order in the move list names; null when none.
  GameObjectPtr LandingHome() const;

  // ---- The game object's operations -----------------------------------------------------------------
  void Start() override;
  void PostLoad() override;
  void ApplyChanges() override;
  void Die() override;
  void Live(int tick) override;
  // While visible: with the scene's directional light, the model from where the light's volume takes
  // it in (render::DirLight::PlaceShadowCaster), nothing when it lies beside that volume; with another
  // light camera, the unit's shadow where that camera sees the plane; without one, the unit's shadow.
  void RenderShadow() override;
  void ReleaseLinks() override;
  void OnLoad(const math::mat4x4& world, GameObject& carrier) override;
  void OnUnload(const math::mat4x4& world, GameObject& carrier) override;
  void ResetPlacementTransform() override;
  void CommitPlacementTransform() override;
  void MoveTo(GameObjectCommand& command, const math::vec3& point, float radius) override;
  void TurnTo(GameObjectCommand& command, const math::vec3& point) override;
  void Assault(GameObjectCommand& command, const math::vec3& point) override;
  void Bomb(GameObjectCommand& command, const math::vec3& point) override;
  void Intercept(GameObjectCommand& command, GameObjectPtr target) override;
  void Landing(GameObjectCommand& command, GameObjectPtr airfield) override;
  void ReinitializeFromDesc() override;
  void WriteStateCheck(StateWriter& out) const override;

  // ---- The unit's operations -------------------------------------------------------------------------
  void RenderPath() override;
  float UpdateTurn(UnitState& state) override;
  float UpdateSpeed(UnitState& state) override;
  void OnPathfinding(float angle, float distance) override;
  void OnTurning(float angle, float distance) override;
  void OnMoving(float angle, float distance) override;
  void OnReachedGoal(float angle, float distance) override;
  void OnAccelerating(float angle, float distance) override;
  void OnSlowdown(float angle, float distance) override;
  // The unit's fuel step; an airplane whose tank runs dry dies (and falls). A falling one falls on.
  bool UpdateFuel() override;
  bool IsNearLeader() const override;
  void UpdateFollow() override;

  // The record: "Leaf", then (from class version 3) "Mode", "LocalTransform", "Airfield" (the one
  // it stands on; in the air the one its landing order names, to which a loaded airplane flies back),
  // "Goal", "Speed", "AttackPoint" and "AttackRadius"; version 1 carried a boolean "IsDead" after
  // "Leaf", read and ignored. Defined in AirplaneArchive.cpp for the engine's four archives.
  template <class Archive>
  void serialize(Archive& archive, unsigned version);

  // The transform relative to the airfield while the airplane is on it.
  math::mat4x4 LocalTransform;
  // The airfield it stands on or belongs to while parked; null (or the null object) when none.
  GameObjectPtr Airfield;
  partsys::ParticleSystemPtr FallSmoke;
  math::vec3 AttackPoint;
  float AttackRadius = 0.0f;
  // Ticks to the next bomb of a bombing run, and to the next shot of a strafing burst.
  std::int32_t BombCountdown = 0;
  std::int32_t ShotCountdown = 0;

 private:
  // The steering point of the state: its waypoint, shifted to bring the airplane onto the line of the
  // first path leg while it flies nearly along it.
  math::vec3 SteeringPoint(const AirplaneState& state) const;
  // The next position in the frame goals are given in: the airfield's while on it, else the world.
  math::vec3 FramePosition() const;
  // The transform of a model locator of the airfield in its model space; false when it has none.
  bool AirfieldLocator(const GameObject& airfield, int locator, math::mat4x4& out) const;
  math::vec3 AirfieldLocatorPosition(const GameObject& airfield, int locator) const;
  // Shows and hides the wheel and propeller frame groups for the next state's mode.
  void RefreshFrames();
  // The terrain descriptor entry's limits; 0 outside 0 to 9.
  float TableSpeed(std::int32_t index) const;
  float TableAcceleration(std::int32_t index) const;
  // Whether the descriptor's stock of the first gun's ammunition pays for one of its shots.
  bool HasRunAmmo() const;
  // The common start rule of the runs; true when the command may start now.
  bool MayStartRun(GameObjectCommand& command, bool waitForPath);
  void StartBurst();
  void StopBurst();
  // One step of a strafing burst: a shot along the nose every reload time.
  void BurstStep();
  // A one-point path to the point, started.
  void FlyTo(const math::vec3& point);
  // The crash test of a flying airplane without an airfield.
  void CrashTest();
  void Crash(std::int32_t terrainType);
  void StartFalling();
  // The next state, as the airplane's own state type.
  AirplaneState& NextPlane() { return NextRef(); }
  const AirplaneDesc* PlaneDesc() const;

  // Read by the record of version 3, applied by PostLoad.
  math::vec3 loadedGoal_;
  float loadedSpeed_ = 0.0f;
  std::int32_t loadedMode_ = -1;
};

}  // namespace objects

BOOST_CLASS_VERSION(objects::Airplane, 3)
