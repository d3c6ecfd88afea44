#pragma once
// The base of every unit kind: soldiers, cannons, tanks, vehicles, trains, ships, submarines,
// airplanes and airfields. A unit is mobile, controllable and pickable from its creation; over the
// game object it keeps a capability word from its descriptor, a crew and a passenger compartment,
// the towing link between a tractor and its gun, the armament, a march or battle state, exhaust and
// trace particle systems, a script group and the metric through which the path search plans its
// routes.
//
// The virtual operations stand in their fixed order after the game object's. The unit's own
// behaviour lives in the files beside this one: movement and path following (UnitMovement, UnitPath,
// UnitBlocking, UnitFollow), guns and targets (UnitGuns, UnitFire), crews and passengers (UnitCrew,
// UnitTransport), towing (UnitTowing), orders (UnitOrders) and the script table (UnitLua); the
// leaves override what differs for their kind.
//
// Main thread only, inside the tick or the frame.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "GameComponents/GameMap/Path.h"
#include "GameComponents/GameMap/SearchMemo.h"
#include "GameComponents/GameObjects/Cargo/Cargo.h"
#include "GameComponents/GameObjects/GameObject/GameObject.h"
#include "GameComponents/GameObjects/Unit/Armament.h"
#include "GameComponents/GroupManager/Group.h"
#include "Particles/ParticleSystem.h"

namespace math {
struct plane;
}
namespace map {
class Cell;
class GameMap;
class GridMap;
class UnitScanIndex;
}  // namespace map

namespace objects {

class Unit;
class UnitDesc;
class UnitPathMetric;
using UnitPtr = boost::intrusive_ptr<Unit>;

// The script group a unit is linked to (only a restored game links units; see SetGroup).
using GroupPtr = scripts::GroupPtr;

// A unit's per-tick state: the game object's (placement and tick) and the movement record, which the
// movement code drives and which the path metric reads of other units.
struct UnitState : GameObjectState {
  // The handler of a movement state: a virtual operation of the unit, so a leaf's override runs.
  using Handler = void (Unit::*)(float angle, float distance);

  float GetMaxSpeed() const { return MaxSpeed; }
  void SetMaxSpeed(float speed) { MaxSpeed = speed; }
  float GetMaxAcceleration() const { return MaxAcceleration; }
  void SetMaxAcceleration(float acceleration) { MaxAcceleration = acceleration; }
  float GetTurnRate() const { return TurnRate; }
  void SetTurnRate(float rate) { TurnRate = rate; }
  float GetSpeed() const { return Speed; }
  void SetSpeed(float speed) { Speed = speed; }
  float GetTargetSpeed() const { return TargetSpeed; }
  void SetTargetSpeed(float speed) { TargetSpeed = speed; }
  void SetMaxTurnSpeed(float speed) { MaxTurnSpeed = speed; }
  void SetTurnAcceleration(float acceleration) { TurnAcceleration = acceleration; }
  void SetGoal(const math::vec3& goal) { Goal = goal; }
  Handler GetStateHandler() const { return StateHandler; }  // For tests.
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
  // Copied from the state table by Unit::SetMoveState; null stands for the table's entry.
  Handler StateHandler = nullptr;
  // The placement the unit is drawn with, and the one drawing interpolates between the two states: the
  // logical one unless the ground under it (a hull on its pivots, a gun stood upright) asks for another.
  RenderTransformation Render;
};

void WriteState(StateWriter& out, const UnitState& state);

class Unit : public GameObject {
  friend class UnitPathMetric;
  friend class map::UnitScanIndex;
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
    // Set on a tractor once the gun it connects to has been told to prepare for transport.
    TowPending = 0x10000,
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
  // Whether the unit has lived in this tick already (a tractor or a rail car reached first through
  // the unit it leads): a leaf's Live then changes nothing, not even the flag that hands the tick's
  // state over.
  bool HasLived(int tick) const { return livedTick_ == tick; }
  void Render() override;
  void RenderShadow() override;
  bool FixPlacement() override;
  void ReleaseLinks() override;
  void LeaveUnloadedMap() override;
  void OnSelected() override;
  void OnLoad(const math::mat4x4& world, GameObject& carrier) override;
  // Observes again; a unit that can move, let out of a carrier with an unload locator, gets an Escape
  // order to the point it was set down at.
  void OnUnload(const math::mat4x4& world, GameObject& carrier) override;
  bool CanUnloadHere(const math::vec3& point) override;
  // Alive and where members may step out (an amphibian not afloat).
  bool CanUnload(int soldier) override;
  void SetPlayer(const PlayerPtr& player) override;
  void EnterCameraView() override;
  void LeaveCameraView() override;
  bool HasCrew() const override;
  bool HasPassengers() const override;
  void RenderEditor() override;
  // The orders the unit answers itself: stop everything, march or battle, the firing and soldier
  // behaviours.
  void StopAll(GameObjectCommand& command) override;
  void ChangeBattleState(GameObjectCommand& command, int value) override;
  void ChangeFiringBehaviour(GameObjectCommand& command, int value) override;
  void ChangeSoldierBehaviour(GameObjectCommand& command, int value) override;
  // What a click would order this unit to do, and the unit's order buttons.
  GameObjectContextCommandDescPtr GetContextCommand(GameObject* pointed, const math::vec3& rayStart,
                                                    const math::vec3& point) override;
  void GetOrderCommands(std::vector<GameObjectOrderCommandDescPtr>& commands) override;
  GameObjectContextCommandDescPtr GetPositionContextCommand(GameObject* pointed, const math::vec3& point) override;
  void GetStateOrderCommands(std::vector<GameObjectOrderCommandDescPtr>& commands) override;
  // The object's lines, then the unit's: suspension, guns, movement, flags and its front orders.
  void GetDebugText() override;
  // The object's functions, then the table "unit" with its functions and constants.
  void RegisterScriptFunctions() override;
  // The movement orders: each starts the movement state machine, or ends its command when the unit
  // cannot carry it out. Orders arriving while the unit sits in a carrier or changes mode wait.
  void MoveTo(GameObjectCommand& command, const math::vec3& point, float radius) override;
  void TurnTo(GameObjectCommand& command, const math::vec3& point) override;
  void Escape(GameObjectCommand& command, const math::vec3& point) override;
  void ChangeMovingBehaviour(GameObjectCommand& command, int value) override;
  void ChangeMovingStyle(GameObjectCommand& command, int value) override;
  void EnableMoving(GameObjectCommand& command, bool enable) override;
  void Follow(GameObjectCommand& command, GameObjectPtr target, float distance) override;
  // The attack orders: at an object (the chosen gun, driving into range first), at a place (gun 0),
  // and the secondary weapon's throw at a place (gun 1).
  void AttackPlace(GameObjectCommand& command, const math::vec3& point) override;
  void AttackObject(GameObjectCommand& command, GameObjectPtr target, const math::vec3& offset) override;
  void SecondaryFireTo(GameObjectCommand& command, const math::vec3& point) override;
  void Mine(GameObjectCommand& command, const math::vec3& point) override;
  void MineSearch(GameObjectCommand& command) override;
  void Demine(GameObjectCommand& command) override;
  // The transport orders: boarding a carrier, a house or a trench; loading a soldier; the unload
  // orders through the door; the gun's crew climbing into its tractor and back; hooking a gun.
  void Board(GameObjectCommand& command, GameObjectPtr target) override;
  void Load(GameObjectCommand& command, GameObjectPtr target) override;
  void UnloadAll(GameObjectCommand& command) override;
  void UnloadAllScript(GameObjectCommand& command) override;
  void UnloadLast(GameObjectCommand& command) override;
  void Unload(GameObjectCommand& command, GameObjectPtr member) override;
  void PrepareToTransport(GameObjectCommand& command, GameObjectPtr target) override;
  void PrepareToBattle(GameObjectCommand& command, GameObjectPtr target) override;
  void Connect(GameObjectCommand& command, GameObjectPtr target) override;
  // Capabilities, compartments, radius, exhausts, traces and the armament from the descriptor.
  // Raises common::failure for a descriptor whose tables do not fit its counts or its model.
  void ReinitializeFromDesc() override;
  void DoUpdateAnimationAttached(float factor, const math::mat4x4& carrier, bool force) override;
  void DoUpdateAnimation(float factor) override;
  void UpdateRenderTransform(float factor, const math::mat4x4& carrier) override;
  // The game object's, and the drawn placement follows the new logical one (a placement step after
  // it may lay it elsewhere), so a unit set somewhere is never drawn where it was.
  void SetTransform(const math::mat4x4& world) override;
  // The next state's drawn placement: back to its logical one, a given matrix, or published whole.
  void ResetPlacementTransform() override;
  void SetPlacementTransform(const math::mat4x4& placement) override;
  void CommitPlacementTransform() override;
  void InterpolateTransform(float factor) override;
  void WriteStateCheck(StateWriter& out) const override;

  // The unit's record (UnitArchive.h), after the game object's. Defined for the four archives.
  template <class Archive>
  void save(Archive& archive, unsigned version) const;
  template <class Archive>
  void load(Archive& archive, unsigned version);
  BOOST_SERIALIZATION_SPLIT_MEMBER()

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
  // What the grid's search asks while it plans this unit's path is not the unit, step by step, but
  // the base unit's metric (UnitPathMetric.h: the estimate from a place to the goal, the cost of a
  // step between neighbouring places, and whether the step may be taken, keeping clear of the units
  // standing near), read from the unit, its descriptor and the units near once for the whole search.
  // Whether the unit plans so; a kind whose way differs answers false and plans its own search in
  // SearchOwnPath (ships: the base unit's estimate and costs with their own step tests).
  virtual bool PlansByUnitMetric() const;
  // The grid's search from cell to cell with the kind's own metric, asked by place like the base
  // unit's (see GridMap::Search), the counter the search's own; the base unit's metric by default.
  virtual map::PathPtr SearchOwnPath(map::GridMap& grid, map::Cell& from, map::Cell& to, std::int32_t& counter);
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
  // Whether the unit may stand in the cell (straightening and orders ask it; the base unit's metric
  // keeps the same rule for the search).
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
  // A unit leaving a carrier down its unload ramp: the ramp plane in world space, and the inverse of
  // the carrier's next logical transform, which the drawn placement ends up relative to. The unit's
  // own: the ramp is ignored (ApplyRelativeTransform with the matrix); hulls on pivots follow it.
  using GameObject::ApplyRelativeTransform;
  virtual void ApplyRelativeTransform(const math::plane& ramp, const math::mat4x4& relative);

  // ---- Movement ---------------------------------------------------------------------------------
  // The state names of the log lines, "Stopped" to "IdleMoving"; "Unknown" outside 0 to 16.
  static const wchar_t* MoveStateName(std::int32_t moveState);
  // The handler the state table gives a state; OnOtherState outside 0 to 16.
  static UnitState::Handler MoveStateHandler(std::int32_t moveState);
  // Stops driving and asks for a path after the delay (through PathfindingFailed).
  void StartPathfinding(std::int32_t delay);
  // Ends the running move: the path goes, the unit brakes, the move command is done. Nothing
  // without one.
  void StopMovement();
  // StopMovement after a move that cannot be carried out, with its sound and log line.
  void FailMoving();
  // Nesting: the unit brakes and stands until as many Resume calls came; then it searches again.
  void Suspend();
  void Resume();
  // Suspend and Resume at most once each, through the suspend latch.
  void SuspendOnce();
  void ResumeOnce();
  // Moving disabled: every move command is cancelled.
  void OnStopped();
  // Every activity stops: firing, the attack and state orders (cancelled), movement and following.
  void StopActivity();
  // The speed and turn limits of the running leg follow the factor at once.
  void SetSpeedFactor(float factor);
  // The behaviour setters tell the script first (its hook of the same name) and store afterwards, so
  // that during the hook the script still reads the value it had.
  void SetMovingBehaviour(std::int32_t value);
  void SetMovingStyle(std::int32_t value);
  void SetFiringBehaviour(std::int32_t value);
  void SetSoldierBehaviour(std::int32_t value);
  // The script's "ResetIdle": the unit leaves its idle state.
  void ResetIdle();
  // Whether the target needs nothing this supply unit gives (by its "SupplyType"), and the target's
  // acknowledgement to play then; other supply types: never full, no sound.
  bool IsSupplyTargetFull(const GameObject& target, std::wstring& sound) const;

  // ---- Path following ---------------------------------------------------------------------------
  // A path by the unit's metric, the goal clipped to 200 units unless on water; none when the search
  // found nothing.
  map::PathPtr RequestPath(const math::vec3& from, const math::vec3& to);
  // The metric of the search RequestPath runs now; null between searches.
  const UnitPathMetric* GetActivePathMetric() const { return activePathMetric_; }
  // The unit's last search by its metric, which the grid answers again while nothing it read changed.
  map::SearchMemo& GetSearchMemo() { return searchMemo_; }
  // Starts (or restarts) driving along CurrentPath: turning first, forwards or backwards.
  void StartFollowingPath();
  void SetWaypoint(UnitState& state, const map::PathPoint& point);
  // The waypoint of both states at the point, as when the unit is placed, started or unloaded.
  void ResetWaypoints(const math::vec3& point);
  // Pulls the next few points of the path towards straight lines; whether the path changed.
  bool StraightenPath();
  // The signed angle from the state's heading to the point in the ground plane; 0 for a point within
  // half a unit of the state's position on both local axes.
  static float AngleTo(const UnitState& state, const math::vec3& point);

  // ---- Neighbours and blocking ----------------------------------------------------------------
  // Lazy refreshes of NearbyUnits and NearbyObjects; whether they scanned this tick.
  bool RefreshNearbyUnits();
  bool RefreshNearbyObjects();
  // Makes a unit run to a point, its current order kept for later.
  static void RequestEscape(Unit& unit, const math::vec3& point);

  // ---- Following --------------------------------------------------------------------------------
  void SetLeader(const GameObjectPtr& leader, float distance);
  void ClearLeader();
  void SetArrivalCallback(std::function<void(bool)> callback) { ArrivalCallback = std::move(callback); }
  // Turns the whole unit towards the point, a move in progress resumed afterwards.
  void TurnToFace(const math::vec3& point);
  void ResetAim();

  // ---- Engine and traces ----------------------------------------------------------------------
  void StartEngineEffects();
  void StopEngineEffects();
  // The trace particle systems of the terrain type; "Incorrect Trace(%s) for %s" for one that
  // cannot be made or placed.
  void SetTraceTerrain(std::int32_t terrain);
  void StopTraces();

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
  // Where the unit was when it last looked round: the movement's scan sets it at the start of each
  // tick, the path metric and the scans of others read it. The map files the unit there for the
  // scans of the units near (a unit is filed again whenever it is set).
  const math::vec3& GetScanPosition() const { return scanPosition_; }
  void SetScanPosition(const math::vec3& position);
  // How far the unit reaches as an obstacle: the descriptor's ObstacleExtent times the length of its
  // box's half extents, set up from the descriptor.
  float GetRadius() const { return radius_; }
  void SetRadius(float radius);
  // Counts a failed search; true once MaxSearchFailures are reached.
  bool AddFailedSearch();
  // Whether the unit may stand at the point: always on water units, never where no cell lies.
  bool IsPassable(const math::vec3& point);

  // ---- Guns and firing ------------------------------------------------------------------------
  // Values of GunMotion::State.
  enum GunStateValue : std::int32_t {
    GS_Idle = 0,
    GS_Ready = 1,
    GS_StockDirect = 2,
    GS_StockBallistic = 3,
    GS_StockZenith = 4,
    GS_Bombardment = 5,
    GS_Aim = 6,
    GS_OutOfSector = 7,
    GS_Recoil = 8,
    GS_Reverse = 9,
    GS_Fire = 10,
    GS_Secondary = 12,
  };
  // Values of GunMotion::FireType and the descriptor's DefaultFireType.
  enum FireTypeValue : std::int32_t { DirectFire = 0, BallisticFire = 1, ZenithFire = 2, Bombardment = 3 };
  // Bits of FireState and OrderOrigin the gun code owns.
  static constexpr std::int32_t AttackRunning = 0x1;
  static constexpr std::int32_t HumanAttackOrder = 0x1;

  // The gun that suits the target best by the priority table: the row of the target's "TargetType",
  // each gun's weight kept only when it can fire, pay for a burst and has its turret free; the
  // largest weight, the lowest index among equals. -1 when the target type has no row.
  std::int32_t ChooseGun(const GameObject& target) const;
  // Whether the gun can be brought to bear on the world point through its turret (claiming it) or,
  // failing that, by turning the whole unit (AimHull). `out` is where the unit's forward axis must
  // point for hull aiming.
  bool AimTurret(std::int32_t gun, const math::vec3& point, math::vec3& out);
  bool AimHull(std::int32_t gun, const math::vec3& point, math::vec3& out);
  // The automatic bursts at enemy infantry in the guns' sectors, once per period.
  void AutoBurstFire();
  // The position of the first enemy soldier in the gun's sector and range; false when none.
  bool FindBurstTarget(std::int32_t gun, math::vec3& position) const;
  // Takes the gun to its first step against the target (or the point): ammunition, range, sector
  // and aim checked, the burst drawn. False, with the command failed, when refused.
  bool StartAttack(GameObjectCommand& command, std::int32_t gun, const GameObjectPtr& target,
                   const math::vec3& offset, const math::vec3& point);
  // The gun's burst ended (or its target went): its turret freed, its attack command done.
  void EndGunAttack(GunState& gun, std::int32_t index);
  void ResetGunState(GunState& gun, std::int32_t index);
  // Every gun back to rest, no attack running.
  void StopFiring();
  // The front attack command done; a running attack stops as StopFiring.
  void EndAttack();
  void OnFiringFailed();
  // An instant shot along the segment: the hit, when there is one, lands after its travel delay.
  // Whether anything was hit.
  bool FireInstantShot(std::int32_t gun, const math::vec3& start, const math::vec3& end, bool airBurst);
  // The gun's detonation at the point, its impact code and delay from the distance.
  void SpawnImpactExplosion(std::int32_t gun, const std::wstring& detonationDesc, const math::vec3& point,
                            float distance, std::int32_t code);
  // The experience factor of dispersion or reload: 1 - experience / 10000 x (1 - coefficient).
  float ExperienceFactor(float coefficient) const;
  // The gun's first fire locator in world space (the unit's position without one).
  math::vec3 GunOrigin(std::int32_t gun) const;
  // One round of a continuous burst that a leaf times itself (an airplane's strafing): the gun's shot
  // as any shot is fired (muzzle effect, the sound when a burst starts, the rounds it costs), then an
  // instant shot from the gun towards the aim, scattered by the gun's accuracy.
  void FireBurstRound(std::int32_t gun, const math::vec3& aim);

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

  // ---- Crew, passengers and transport -----------------------------------------------------------
  // Whether the object may board as crew or, failing that, as passenger.
  bool CanBoard(const GameObject& object) const;
  // Appended unless already a member; the member itself is left as it is.
  void TakeCrew(const GameObjectPtr& member);
  void TakePassenger(const GameObjectPtr& member);
  // Out of the compartment and onto the ground beside the carrier, without the orders it held aboard.
  void UnloadCrewMember(const GameObjectPtr& member);
  void UnloadPassenger(const GameObjectPtr& member);
  // A member let out drops the orders it held aboard: given or left queued while it sat inside, where
  // a member without a seat never lives its ticks to carry them out, they would send it off the
  // moment it is out, whether crew or passenger. Aircraft keep theirs: their airfield lets them out
  // with their sortie already ordered.
  static void DropOrdersAboard(GameObject& member);
  // The first soldier among the passengers, taken out; null when there is none.
  GameObjectPtr TakeFirstSoldierPassenger();
  // The first crew member leaves the game, n times.
  void DropCrewMembers(std::int32_t n);
  // The crew is gone: firing stops and the unit passes to the null player.
  void Abandon();
  // The world transform of seat `index` of a compartment: the seat locator under the current
  // placement, or the placement itself for a seat inside.
  math::mat4x4 SeatTransform(const std::vector<int>& locators, std::size_t index) const;
  const std::vector<int>& CrewSeats() const;
  const std::vector<int>& PassengerSeats() const;

  // ---- Towing -----------------------------------------------------------------------------------
  // Ends the running connect order (the front of the state list), failed or done.
  void FinishConnect(bool failed);
  // The two ends of the link. Each first lets go of what its side holds; a side whose link is already
  // empty has nothing to let go of, so linking never releases an empty gun nor loops.
  static void SetTowedGun(Unit& tractor, const UnitPtr& gun);
  static void SetTractor(Unit& gun, const UnitPtr& tractor);
  // The released gun prepares for battle beside its old tractor.
  static void ReleaseTowedGun(Unit& tractor);
  static void ReleaseFromTractor(Unit& gun);
  // After the tractor moved: the gun is dragged like a trailer, or swung rigidly in tight turns.
  void TowFollow();
  // The connector locator's point in world space under the matrix; the matrix's origin without one.
  math::vec3 ConnectorPoint(const math::mat4x4& world) const;
  const UnitState& CurrentUnitState() const { return static_cast<const UnitState&>(CurrentState()); }
  const UnitState& NextUnitState() const { return static_cast<const UnitState&>(NextState()); }
  UnitState& NextUnitStateRef() { return static_cast<UnitState&>(NextStateRef()); }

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
  std::int32_t NextUnitScan = 0;
  std::int32_t NextStraighten = 0;
  std::int32_t NextObjectScan = 0;
  float SpeedFactor = 1.0f;
  GroupPtr Group;
  std::int32_t MovingBehaviour = 2;
  std::int32_t FiringBehaviour = 2;
  std::int32_t SoldierBehaviour = 3;
  std::int32_t AimingWholeUnitState = 0;
  std::int32_t BattleState = Battle;
  std::uint8_t HumanAttack = 0;
  std::uint8_t BurstSoundPending = 0;
  // A turret has been claimed for a gun's aim; cleared when a gun's attack ends or firing stops.
  std::uint8_t TurretAiming = 0;
  std::uint8_t InRange = 0;
  std::uint8_t MovingCloser = 0;
  std::uint8_t PlaceAttackStarted = 0;
  std::uint8_t SecondaryShotFired = 0;
  std::uint8_t SecondaryBusy = 0;
  // The gun chosen for the running attack on an object.
  std::int32_t AttackGun = 0;
  // Bursts the running attack may still fire.
  std::int32_t TriesLeft = 0;
  // Where the drive into range of a place stops short of it.
  float ApproachStopDistance = 0.0f;
  // The distance to the aim point when the last attack started.
  float TargetDistance = 0.0f;
  // Set by a soldier that wants its running attack given up.
  std::uint8_t FireCancelRequested = 0;
  std::vector<std::int32_t> TurretFrameIds;
  std::vector<std::int32_t> StockFrameIds;
  std::vector<std::int32_t> BarrelFrameIds;
  Cargo Crew;
  Cargo Passengers;
  std::int32_t SuppressCountdown = 0;
  std::int32_t AimTimeout = 0;
  float WaterlineHeight = 0.0f;
  math::vec3 BoxCentre;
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
  // The units the unit saw near when it last looked round (in object-id order; the movement's scan
  // fills them, the path metric reads them).
  std::vector<UnitPtr> NearbyUnits;
  // The objects near, for collisions, in object-id order.
  std::vector<GameObjectPtr> NearbyObjects;
  // The units found in the way at the last check, in object-id order.
  std::vector<UnitPtr> Blockers;
  std::int32_t BlockedDeadline = 0;
  std::int32_t FuelCountdown = 0;
  std::uint8_t LowFuelWarned = 0;
  std::uint8_t OutOfFuel = 0;
  // The terrain type the traces were made for; -1 none.
  std::int32_t TraceTerrain = -1;
  // Told whether an approach to the leader ended there (true) or was given up (false); cleared once
  // called.
  std::function<void(bool)> ArrivalCallback;

 protected:
  Unit(const std::wstring& descName, std::int32_t id, std::int32_t kind, std::uint32_t flagBits,
       std::uint32_t optionBits);
  Unit(std::int32_t kind, std::uint32_t flagBits, std::uint32_t optionBits);

  // The armament's counters and sizes from the descriptor; the guns' own set-up checks them.
  void InitArmament();
  void SetupGuns();
  // The placement of units that always stand upright (guns, airfields): on the grid's height, up
  // normal straight up, drawn on the ground; pending while the ground is not there yet.
  bool FixUprightPlacement();
  // The placement of units whose hull rests on the four pivot locators (tanks, vehicles): the logical
  // placement on the grid with the cell's normal, the drawn hull on the plane of the pivots' ground
  // (no lower than the water surface less the waterline for amphibians). A pivot off the ground
  // leaves the hull drawn at the logical placement and the placement pending; a model without the
  // four pivots is always drawn at its logical placement.
  bool FixHullPlacement();
  // The same down an unload ramp: every pivot on the higher of ground and ramp. The drawn height is
  // the pivots' mean (tanks) or the logical height (vehicles, meanHeight false).
  void PlaceHullOnRamp(const math::plane& ramp, const math::mat4x4& relative, bool meanHeight);
  // The member passing through the door, a step of the way from the hold to the unload locator; a
  // unit member is drawn on the ramp plane of the locator, in the carrier's frame.
  void MovePassingMember(const math::mat4x4& owner);
  // A member is passing the door and the model has the unload locator it passes by.
  bool HasDoorPassage() const;
  // Units go down the ramp; aircraft leave along the runway in their own placement.
  static bool PassesDownTheRamp(const GameObject& member);
  // The unit member on its way down the ramp, drawn and animated by this carrier; null otherwise.
  GameObject* RampMember() const;
  bool PivotsOnGround(const math::plane* ramp, math::vec3 (&pivots)[4], float& sum);
  bool HasPivots() const;
  // Each tick before movement: every gun's aim point in the unit's frame; a gun whose target died or
  // left the map ends its attack.
  void UpdateTargets();
  // Each tick after movement: the front attack command, the automatic bursts, every gun's state
  // machine, shots and hits.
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
  // The movement's reading of the descriptor: the unit's own, or the defaults for a unit without one.
  const UnitDesc& MoveDesc() const;
  // The terrain descriptor's limits times SpeedFactor; 0 for a type outside 0 to 9.
  float LegSpeed(std::int32_t terrain) const;
  float LegAcceleration(std::int32_t terrain) const;
  // Speed and turn rate held at 0.
  void Hold(UnitState& state);
  // How far to the side a waypoint may lie and still be driven to.
  float SideLimit() const;
  // Enters Moving towards the state's waypoint, backwards or forwards; a starting leg also sets
  // Driving and releases the brakes.
  void DriveLeg(UnitState& state, bool reverse, bool start);
  // One check of the first points of a path for units in the way.
  struct BlockerScan {
    explicit BlockerScan(const Unit& unit)
        : Radius(unit.radius_), Origin(unit.scanPosition_), WideRadius(2.5f * unit.radius_) {}
    math::vec3 TestPoint;
    float Radius;
    math::vec3 Origin;
    float WideRadius;
    std::vector<UnitPtr> Found;
    bool MustStop = false;
  };
  void ScanPoints(BlockerScan& scan, const map::Path& path, std::size_t points);
  void TestBlocker(BlockerScan& scan, Unit& other);
  // Whether the other unit's body meets the sphere.
  static bool Overlaps(const Unit& other, const math::vec3& point, float radius);
  void CallArrival(bool arrived);
  // The common steps of the movement orders: a command no longer new is wound down (true; ending
  // in endState when the unit cannot go on or it was cancelled); a new one is taken on; a started
  // one marks the state changed and, from a player, asks for the acknowledgement.
  bool WindDownOrder(GameObjectCommand& command, bool able, std::int32_t endState);
  void TakeOrder(GameObjectCommand& command);
  void OrderStarted(const GameObjectCommand& command);
  // The metric of the search RequestPath runs now, which the metric's operations read too; null
  // between searches.
  const UnitPathMetric* activePathMetric_ = nullptr;
  map::SearchMemo searchMemo_;
  // The ids of the standing units CurrentPath was planned around (by the check of the way ahead);
  // empty for a path planned otherwise. Meeting only them again needs no new plan.
  std::vector<std::int32_t> plannedAround_;
  // The answer of the last check of the way ahead that scanned.
  std::uint8_t aheadBlocked_ = 0;
  bool ScanPathAhead();
  void CallScriptSetter(const char* function, std::int32_t value);
  // The gun code's own steps (UnitFire.cpp, UnitGuns.cpp).
  void StepArmament(bool aligned);
  void TurnTurret(GunState& gun, std::int32_t index);
  void StockToTarget(GunState& gun, std::int32_t index);
  bool FireStep(GunState& gun, std::int32_t index);
  bool ShotStep(GunState& gun, std::int32_t index);
  void FireShot(GunState& gun, std::int32_t index, std::int32_t particle);
  void TraceShot(GunState& gun, std::int32_t index);
  void LandHits(GunState& gun, std::int32_t index);
  void RecoilStep(GunState& gun, std::int32_t index);
  bool PreBurstDelayPassed(GunState& gun, std::int32_t index);
  math::vec3 ScatterAround(const math::vec3& origin, const math::vec3& aim, float accuracy);
  math::vec3 AimPointOf(const GunState& gun) const;
  std::int32_t& AmmoCounter(std::int32_t useAmmo);
  // An acknowledgement sound, played only for an attack a player ordered.
  void PlayAcknowledge(const std::wstring& sound);
  // Whether an attack on a target out of range may drive the unit towards it.
  bool MayDriveIntoRange(const GameObjectCommand& command, float distance) const;
  void ApproachDriveEnded(bool arrived);
  void CallScriptFunction(const char* function);

  // The descriptor as a unit descriptor, looked up again only when the descriptor changes: the path
  // metric reads it at every step of a search.
  mutable const GameObjectDesc* castFrom_ = nullptr;
  mutable const UnitDesc* unitDesc_ = nullptr;
  // The last tick the unit lived: a tractor lived by its gun is not lived again in its own turn.
  std::int32_t livedTick_ = -1;
  math::vec3 scanPosition_;
  float radius_ = 0.0f;
  // The unit's place in the map's scan index, -1 while it is not filed (map::UnitScanIndex).
  std::int32_t scanSlot_ = -1;
  // The turrets' angles and the guns' elevations the bones were last posed at (turrets first), and
  // the model's pose count after it: while neither changes, posing again would change nothing.
  std::vector<float> posedAngles_;
  std::uint32_t posedAt_ = 0;
  // Whether an angle or an elevation differs from the one last posed (and takes it down).
  bool GunAnglesChanged();
  // The ammunition counters a record of version 3 or later carried, for PostLoad to apply over the
  // descriptor's full stock; -1 when the record had none.
  std::int32_t loadedAmmo1_ = -1;
  std::int32_t loadedAmmo2_ = -1;
};

}  // namespace objects

BOOST_CLASS_VERSION(objects::UnitState, 2)
BOOST_CLASS_VERSION(objects::Unit, 3)
