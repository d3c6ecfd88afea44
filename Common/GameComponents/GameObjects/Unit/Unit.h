#pragma once
// The base of every unit kind: soldiers, cannons, tanks, vehicles, trains, ships, submarines,
// airplanes and airfields. A unit is mobile, controllable and pickable from its creation; over the
// game object it keeps a capability word from its descriptor, a crew and a passenger compartment,
// the towing link between a tractor and its gun, the armament, a march or battle state, exhaust and
// trace particle systems, a script group and the metric through which the path search plans its
// routes.
//
// The virtual operations stand in their fixed order after the game object's. Those whose behaviour
// belongs to movement, guns, crews and orders keep least defaults here (they do nothing, answer
// "no", or fail the command as the game object does) until those parts fill them in.
//
// Main thread only, inside the tick or the frame.
#include <cstdint>
#include <string>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "GameComponents/GameMap/Path.h"
#include "GameComponents/GameObjects/Cargo/Cargo.h"
#include "GameComponents/GameObjects/GameObject/GameObject.h"
#include "GameComponents/GameObjects/Unit/Armament.h"
#include "Particles/ParticleSystem.h"

namespace map {
class Cell;
class GameMap;
class GridMap;
}  // namespace map

namespace objects {

class Unit;
class UnitDesc;
using UnitPtr = boost::intrusive_ptr<Unit>;

// The script group a unit belongs to: the units the mission's scripts drive together. A unit joins
// through Unit::SetGroup and leaves it when it is released.
class Group : public common::basic_counted {
 public:
  void Add(Unit& unit);
  // Every occurrence; the others keep their order.
  void Remove(const Unit& unit);
  const std::vector<Unit*>& Members() const { return members_; }

 private:
  // Not counted: a member leaves the group before it goes.
  std::vector<Unit*> members_;
};
using GroupPtr = boost::intrusive_ptr<Group>;

// A unit's per-tick state: the game object's (placement and tick) and the movement record, which the
// movement code drives and which the path metric reads of other units.
struct UnitState : GameObjectState {
  float GetMaxSpeed() const { return MaxSpeed; }
  float GetSpeed() const { return Speed; }
  void SetSpeed(float speed) { Speed = speed; }
  // Back to a unit at rest with no order: Stopped, every speed and rate 0, the goal and waypoints at
  // the state's position.
  void ResetMovement();

  std::int32_t MoveState = 0;
  math::vec3 Goal;
  math::vec3 Waypoint;
  math::vec3 TurnTarget;
  std::int32_t WaypointTerrain = 0;
  float MaxSpeed = 0.0f;
  float MaxAcceleration = 0.0f;
  float TurnRate = 0.0f;
  float TargetTurnRate = 0.0f;
  float MaxTurnSpeed = 0.0f;
  float TurnAcceleration = 0.0f;
  float Speed = 0.0f;
  float TargetSpeed = 0.0f;
  float ApproachDistance = 0.0f;
};

void WriteState(StateWriter& out, const UnitState& state);

class Unit : public GameObject {
 public:
  // Bits of Capabilities.
  enum Capability : std::int32_t {
    CapMobile = 0x1,
    CapTurnable = 0x2,
    CapArmed = 0x4,
    CapTractor = 0x8,
    CapTowable = 0x10,
    CapMineLayer = 0x20,
    CapDeminer = 0x40,
  };

  // Bits of MoveFlags.
  enum MoveFlag : std::int32_t {
    MoveActive = 0x1,
    HumanOrder = 0x2,
    Suspending = 0x4,
    Suspended = 0x8,
    Resuming = 0x10,
    PositionChanged = 0x20,
    Driving = 0x40,
    HeadingChanged = 0x80,
    Steering = 0x100,
    Braking = 0x400,
    HoldTurn = 0x800,
    ShowBlockers = 0x1000,
    EngineRunning = 0x2000,
    Reversing = 0x4000,
    // Set while the unit changes between march and battle or aligns for towing: human orders are
    // refused meanwhile.
    ModeChange = 0x8000,
  };

  // Values of UnitState::MoveState.
  enum MoveState : std::int32_t {
    Stopped = 0,
    Pathfinding = 1,
    PathfindingFailed = 2,
    PathBlocked = 3,
    ReachedGoal = 4,
    Accelerating = 5,
    Slowdown = 6,
    NewCommand = 7,
    Braking_ = 8,
    SuspendedState = 9,
    SuspendingState = 10,
    Turning = 11,
    TurningOnPlace = 12,
    Moving = 13,
    StartEscaping = 14,
    Escaping = 15,
    IdleMoving = 16,
  };

  // Values of BattleState.
  enum BattleStateValue : std::int32_t { March = 0, Battle = 1, ToBattle = 2, ToMarch = 3 };

  static constexpr float MaxExperience = 10000.0f;

  // ---- Virtual operations: the game object's that the unit changes ------------------------------
  ~Unit() override;
  void PostLoad() override;
  void PreSave() override;
  void Start() override;
  void ApplyChanges() override;
  void Die() override;
  // One tick: the tractor first when it has not moved yet, the game object's tick, targets,
  // movement, guns, the seated crew and passengers, then their placement. Every unit lives at most
  // once per tick, however often it is reached.
  void Live(int tick) override;
  void Render() override;
  void RenderShadow() override;
  bool FixPlacement() override;
  void ReleaseLinks() override;
  void OnSelected() override;
  void OnLoad(const math::mat4x4& world, GameObject& carrier) override;
  void OnUnload(const math::mat4x4& world, GameObject& carrier) override;
  bool CanUnloadHere(const math::vec3& point) override;
  void SetPlayer(const PlayerPtr& player) override;
  void EnterCameraView() override;
  void LeaveCameraView() override;
  bool HasCrew() const override;
  bool HasPassengers() const override;
  void RenderEditor() override;
  void Mine(GameObjectCommand& command, const math::vec3& point) override;
  void MineSearch(GameObjectCommand& command) override;
  void Demine(GameObjectCommand& command) override;
  // Capabilities, compartments, radius, exhausts, traces and the armament from the descriptor.
  // Raises common::failure for a descriptor whose tables do not fit its counts or its model.
  void ReinitializeFromDesc() override;
  void DoUpdateAnimationAttached(float factor, const math::mat4x4& carrier, bool force) override;
  void DoUpdateAnimation(float factor) override;
  void UpdateRenderTransform(float factor, const math::mat4x4& carrier) override;
  void InterpolateTransform(float factor) override;
  void WriteStateCheck(StateWriter& out) const override;

  // ---- Virtual operations of the unit, in their fixed order ---------------------------------------
  // Draws the path the unit follows over the map (the map's overlay pass).
  virtual void RenderPath();
  virtual bool CanTakeAsCrew(const GameObject& object) const;
  virtual bool CanTakeAsPassenger(const GameObject& object) const;
  virtual std::int32_t GetAmmo1() const;
  virtual std::int32_t GetAmmo2() const;
  virtual std::int32_t GetMaxAmmo1() const;
  virtual std::int32_t GetMaxAmmo2() const;
  // Only when the next state or the cargo changed: the members to their seats, and the object passing
  // through the door along its way.
  virtual void UpdateAttached();
  virtual bool CanMine() const;
  virtual bool CanDemine() const;
  virtual bool IsMineNearby() const;
  virtual bool CanGunTargetPoint(const math::vec3& point, std::int32_t gun) const;
  // The path metric the grid's search asks while it plans this unit's path: the estimate from a cell
  // to the goal, the cost of a step between neighbouring cells, and whether the step may be taken
  // (CanStepDetour, the one the search uses, also keeps clear of units standing near). A missing
  // cell costs the largest int32 and refuses the step; so do two cells whose terrain speeds are both
  // 0, which only a unit with SpeedFactor 0 may reach.
  virtual std::int32_t PathEstimate(const map::Cell* cell, const map::Cell* goal, const map::GridMap& grid);
  virtual std::int32_t PathStepCost(const map::Cell* from, const map::Cell* to, const map::GridMap& grid);
  virtual bool CanStep(const map::Cell* from, const map::Cell* to, map::GameMap& map, map::GridMap& grid);
  virtual bool CanStepDetour(const map::Cell* from, const map::Cell* to, map::GameMap& map, map::GridMap& grid);
  // The movement state handler of the states without behaviour; each handler takes the angle to the
  // turn target and the distance to the waypoint computed earlier in the tick.
  virtual void OnOtherState(float angle, float distance);
  virtual void SetPath(const map::PathPtr& path);
  // Turn and speed control: the angle to the turn target, the distance to the waypoint.
  virtual float UpdateTurn(UnitState& state);
  virtual float UpdateSpeed(UnitState& state);
  virtual void OnStoppedState(float angle, float distance);
  virtual void OnBraking(float angle, float distance);
  virtual void OnPathfinding(float angle, float distance);
  virtual void OnPathfindingFailed(float angle, float distance);
  virtual void OnTurning(float angle, float distance);
  virtual void OnTurningOnPlace(float angle, float distance);
  virtual void OnMoving(float angle, float distance);
  virtual void OnReachedGoal(float angle, float distance);
  virtual void OnPathBlocked(float angle, float distance);
  virtual void OnStartEscaping(float angle, float distance);
  virtual void OnEscaping(float angle, float distance);
  virtual void OnAccelerating(float angle, float distance);
  virtual void OnSlowdown(float angle, float distance);
  // Whether the unit has to wait for the way ahead to clear.
  virtual bool CheckPathAhead();
  virtual void CheckCollisions();
  virtual void SetMoveState(UnitState& state, std::int32_t moveState);
  // Whether the unit may stand in the cell.
  virtual bool CanPassCell(const map::Cell* cell);
  // The per-tick movement driver.
  virtual void UpdateMovement();
  virtual void PlayAimOnMoveAnimation(bool active);
  virtual void PlayGunIdleAnimation(bool active);
  virtual void PlayAimAnimation(bool active);
  virtual void PlayFireAnimation(bool active);
  virtual void PlayWeaponAnimation(bool active, std::int32_t kind);
  // From march towards battle: returns BattleState as it was when it is not March, else starts the
  // switch (2) and shows the battle frame group.
  virtual std::int32_t EnterBattleState();
  // From battle towards march, only from Battle.
  virtual void EnterMarchState();
  virtual void OnEnterBattleState();
  virtual void OnEnterMarchState();
  virtual void FireShell(std::int32_t gun, const std::wstring& shellDesc, const std::wstring& detonationDesc,
                         const math::mat4x4& start);
  // False when the unit cannot drive this tick.
  virtual bool UpdateFuel();
  virtual std::int32_t GetGunLocatorId(std::int32_t gun) const;
  // The mean of the crew members' experience; 0 without crew.
  virtual float GetExperience() const;
  // Every crew member gets amount / crew count; nothing without crew.
  virtual void AddExperience(float amount);
  virtual bool IsNearLeader() const;
  virtual void CreateCrew();
  virtual void AddCrewMember(const GameObjectPtr& member, std::int32_t seat);
  virtual void AddPassenger(const GameObjectPtr& member, std::int32_t seat);
  virtual void BoardAsCrew(const GameObjectPtr& member, std::int32_t seat);
  virtual void BoardAsPassenger(const GameObjectPtr& member, std::int32_t seat);
  virtual bool HasDirectFireGun() const;
  virtual bool HasBallisticGun() const;
  virtual void UpdateFollow();

  // ---- Capabilities ---------------------------------------------------------------------------
  // Mobile, and not sheltered; a unit other than a soldier with crew places needs a crew member.
  bool CanMove() const;
  // Turnable (armed) and, unless a soldier or without crew places, with crew.
  bool CanTurn() const;
  bool CanFire() const;
  // "MaxSpeed" of the descriptor's terrain entry; 0 for a type outside 0 to 9.
  float GetTerrainMaxSpeed(std::int32_t terrain) const;
  // The path-grid cell under the current position; none without a grid.
  map::CellPtr GetCellUnder() const;
  // Counts a failed search; true once MaxSearchFailures are reached.
  bool AddFailedSearch();
  // Whether the unit may stand at the point: always on water units, never where no cell lies.
  bool IsPassable(const math::vec3& point);

  // ---- Links ----------------------------------------------------------------------------------
  void SetGroup(const GroupPtr& group);
  const GroupPtr& GetGroup() const { return Group; }
  const UnitPtr& GetTowedBy() const { return TowedBy; }
  const UnitPtr& GetTowing() const { return Towing; }
  bool IsLinked() const { return TowedBy || Towing; }

  // The unit's descriptor as a unit descriptor; null for a unit whose descriptor is none (an object
  // read from an archive before PostLoad, or a test class).
  const UnitDesc* GetUnitDesc() const;
  const Cargo& GetCrew() const { return Crew; }
  const Cargo& GetPassengers() const { return Passengers; }
  const UnitState& CurrentUnitState() const { return static_cast<const UnitState&>(CurrentState()); }
  const UnitState& NextUnitState() const { return static_cast<const UnitState&>(NextState()); }
  UnitState& NextUnitStateRef() { return static_cast<UnitState&>(NextStateRef()); }

  // Whether a path passes within `tolerance` columns and rows of the cell; false without points.
  static bool PassesNear(const map::Path* path, const map::Cell& cell, std::int32_t tolerance);

  // ---- Record -------------------------------------------------------------------------------------
  GameObjectPtr Leader;
  float FollowDistance = 0.0f;
  std::int32_t FollowTick = 0;
  std::int32_t FollowCount = 0;
  std::int32_t FollowIndex = -1;
  UnitPtr TowedBy;
  UnitPtr Towing;
  ArmamentState Armament;
  std::int32_t Capabilities = 0;
  std::int32_t MoveFlags = 0;
  std::vector<partsys::ParticleSystemPtr> Traces;
  std::vector<partsys::ParticleSystemPtr> Exhausts;
  // The model locator of each exhaust: an exhaust whose system could not be made leaves none behind,
  // so positions in Exhausts need not match the descriptor's.
  std::vector<std::int32_t> ExhaustLocators;
  map::PathPtr CurrentPath;
  std::int32_t ScanTick = 0;
  std::int32_t StraightenTick = 0;
  std::int32_t ObjectScanTick = 0;
  std::int32_t PathRequestTick = 0;
  float SpeedFactor = 1.0f;
  GroupPtr Group;
  std::int32_t MovingBehaviour = 2;
  std::int32_t FiringBehaviour = 2;
  std::int32_t SoldierBehaviour = 3;
  std::int32_t AimingWholeUnitState = 0;
  std::int32_t BattleState = Battle;
  std::uint8_t HumanAttack = 0;
  std::uint8_t BurstSoundPending = 0;
  std::uint8_t HullGunAiming = 0;
  std::uint8_t OutOfRange = 0;
  std::uint8_t MovingCloser = 0;
  std::uint8_t SecondaryFirePhase = 0;
  std::vector<std::int32_t> TurretFrameIds;
  std::vector<std::int32_t> StockFrameIds;
  std::vector<std::int32_t> BarrelFrameIds;
  Cargo Crew;
  Cargo Passengers;
  std::int32_t SuppressCountdown = 0;
  std::int32_t AimTimeout = 0;
  float WaterlineHeight = 0.0f;
  math::vec3 BoxCentre;
  float Radius = 0.0f;
  std::vector<GameObjectPtr> Lists[3];

  // Movement's own fields.
  std::int32_t SuspendCount = 0;
  std::int32_t FireState = 0;    // 1 attack running, 2 the suspend latch
  std::int32_t OrderOrigin = 0;  // 1 the attack was ordered by a human, 2 so was the move
  std::uint8_t AcknowledgePending = 0;
  std::int32_t FailedSearches = 0;
  std::int32_t NextPathRequest = 0;
  std::int32_t MovingStyle = 0;
  float LastWaypointDistance = 0.0f;
  std::uint8_t Unconscious = 0;
  // Where the unit was when it last looked round, and the units it saw near (the movement's scan
  // fills both; the path metric reads them), in object-id order.
  math::vec3 ScanPosition;
  std::vector<UnitPtr> Neighbours;

 protected:
  Unit(const std::wstring& descName, std::int32_t id, std::int32_t kind, std::uint32_t flagBits,
       std::uint32_t optionBits);
  Unit(std::int32_t kind, std::uint32_t flagBits, std::uint32_t optionBits);

  // The armament's counters and sizes from the descriptor; the guns' own set-up checks them.
  void InitArmament();
  void SetupGuns();
  // Each tick before movement: the targets the guns may take. Nothing until the gun code comes.
  void UpdateTargets();
  // Each tick after movement: the guns, and the front command of the attack list.
  void UpdateGuns();

 private:
  // Registers the unit's sight with the visibility map for its owner at the position; nothing
  // without an owner or (Observe only) inside a carrier.
  void Observe(const math::vec3& position);
  void ObserveAt(const math::vec3& position);
  void StopObserving();
  // The passability byte the unit reads: infantry's or vehicles'.
  std::int32_t Pass(const map::Cell& cell) const;
  // Whether the unit counts another in the metric's unit rules (infantry sees everyone, vehicles
  // only vehicles).
  bool Regards(const Unit& other) const;
  void PlaceEffects(std::vector<partsys::ParticleSystemPtr>& systems, bool traces);

  // The descriptor as a unit descriptor, looked up again only when the descriptor changes: the path
  // metric reads it at every step of a search.
  mutable const GameObjectDesc* castFrom_ = nullptr;
  mutable const UnitDesc* unitDesc_ = nullptr;
  // The last tick the unit lived: a tractor lived by its gun is not lived again in its own turn.
  std::int32_t livedTick_ = -1;
};

}  // namespace objects
