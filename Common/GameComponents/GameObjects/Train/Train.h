#pragma once
// A rail car: one unit of a train. Cars stand on the nearest rail line of the map and move from point
// to point along it (no grid path search); a car whose descriptor gives it a speed on rails is a
// locomotive, every other car is a wagon. The cars of a train are hitched through the unit's two
// links: TowedBy is the car at this car's local front (+x), Towing the car at its back. Only the
// locomotive sets the speed; the other cars take its speed and direction every tick, so the train
// moves as one. A locomotive couples a loose wagon on order or by running into it; a moving train
// that runs into anything else is stopped by the track check or, on contact, crashes. Cars carry
// passengers and set them down behind themselves; a destroyed car splits its train.
//
// The rail indices are not stored in saved games: Start finds them again from the car's position.
#include <cstdint>
#include <string>

#include "Descs/objects/TrainDesc.h"
#include "GameComponents/GameMap/RailLines.h"
#include "GameComponents/GameObjects/GameObject/GameObjectLeaf.h"
#include "GameComponents/GameObjects/Unit/Unit.h"

namespace objects {

struct TrainState : UnitState {
  // Travel towards decreasing indices (1) or increasing ones (0); the target follows.
  void SetBackward(std::int32_t backward) {
    Backward = backward;
    RailTarget = RailIndex + (1 - backward);
  }

  // The rail point the car drives to.
  std::int32_t RailTarget = 0;
  // The rail point the car passed last: the start of its segment.
  std::int32_t RailIndex = 0;
  std::int32_t Backward = 0;
  // The rail point the running move order ends at.
  std::int32_t RailGoal = 0;
};

class Train;
using TrainPtr = boost::intrusive_ptr<Train>;

class Train : public GameObjectLeaf<Train, Unit, TrainState, TrainDesc, 19> {
 public:
  static constexpr wchar_t TypeName[] = L"Train";
  static constexpr std::int32_t LeafKind = KindUnit;
  static constexpr std::uint32_t LeafFlags = flags::VehicleType | flags::Train;
  static constexpr std::uint32_t LeafOptions = 0;

  // Cars with at least this many places carry soldiers only; smaller ones vehicles and guns, and
  // those only in an unload zone.
  static constexpr std::int32_t SoldierCarrierPlaces = 3;
  // The braking factor of the speed estimate (times the acceleration).
  static constexpr float BrakingFactor = 5.0f;
  // The prefix of the names of the zones where vehicles and guns may board and leave a car.
  static constexpr wchar_t UnloadZonePrefix[] = L"Zone_Unload_";

  Train(const std::wstring& descName, std::int32_t id, const Transformation& placement);
  // Before reading from an archive.
  Train() = default;
  ~Train() override;

  // ---- The game object's operations ---------------------------------------------------------------
  // Placement on the nearest rail line; "Train %s without rails!" or "Too short rails!" stop the
  // mission load.
  void Start() override;
  // The car behind stops, the wreck shows, the train splits here.
  void Die() override;
  // A car that crashed (flagged dead by the contact check) dies at its next tick.
  void Live(int tick) override;
  // The unit's, then the coupling partner and the objects seen near the track: cars seeing each
  // other would otherwise hold each other for ever.
  void ReleaseLinks() override;
  // Soldiers anywhere, other members in an unload zone.
  bool CanUnloadHere(const math::vec3& point) override;
  void MoveTo(GameObjectCommand& command, const math::vec3& point, float radius) override;
  // Cars do not turn on the spot: refused.
  void TurnTo(GameObjectCommand& command, const math::vec3& point) override;
  // Capabilities from the descriptor: a locomotive moves and tows, a wagon is towed.
  void ReinitializeFromDesc() override;
  // Straight behind the car; soldiers spread over the car's length and face any way.
  void PlaceUnloaded(GameObject& member, bool bailOut) override;
  void Connect(GameObjectCommand& command, GameObjectPtr target) override;
  // On a locomotive: the order goes to every car behind it, then to every car in front of it.
  void UnloadAll(GameObjectCommand& command) override;
  void PrepareToTransport(GameObjectCommand& command, GameObjectPtr target) override;
  void PrepareToBattle(GameObjectCommand& command, GameObjectPtr target) override;
  void WriteStateCheck(StateWriter& out) const override;

  // ---- The unit's operations ------------------------------------------------------------------------
  // The unit's drawing, then the car's box (its colour tells the unload zone) and, while it moves,
  // the goal point with a ring of the car's radius.
  void RenderPath() override;
  bool CanTakeAsPassenger(const GameObject& object) const override;
  // Orientation along the rail; the angle is not used by the handlers (0 at rest).
  float UpdateTurn(UnitState& state) override;
  // Advance along the rail; the estimated distance to the goal.
  float UpdateSpeed(UnitState& state) override;
  void OnBraking(float angle, float distance) override;
  void OnPathfinding(float angle, float distance) override;
  void OnPathfindingFailed(float angle, float distance) override;
  void OnMoving(float angle, float distance) override;
  void OnPathBlocked(float angle, float distance) override;
  // Contact with objects and cars ahead: crashes and coupling on contact. Never asks to wait.
  bool CheckPathAhead() override;
  bool CanPassCell(const map::Cell* cell) override;
  void UpdateMovement() override;
  bool IsNearLeader() const override;

  // ---- Rail geometry --------------------------------------------------------------------------------
  // The index of the rail point nearest to the point; -1 without a rail.
  std::int32_t NearestRailPoint(const math::vec3& point) const;
  // The angle atan2(dz, dx) of the rail at the point (the segment around it, or the end segment).
  float RailDirection(std::int32_t index) const;
  // The rail's segment vector from the point (at the last point: the last segment's).
  math::vec3 RailSegment(std::int32_t index) const;
  const math::vec3& RailPoint(std::int32_t index) const { return (*Rail)[static_cast<std::size_t>(index)]; }

  // ---- The chain ------------------------------------------------------------------------------------
  Train* FrontCar() const;
  Train* BackCar() const;
  // The car at the end of the front links, and of the back links.
  Train& FirstCar();
  Train& LastCar();
  // The car at the head of the train when it travels in direction b (a Backward value).
  Train& EndCar(std::int32_t backward);
  // This car when it is a locomotive, else the first one met behind it, then in front of it; null
  // when the train has none.
  Train* FindLocomotive();
  bool IsLocomotive() const { return (Capabilities & CapTractor) != 0; }
  // The model locator of the coupler towards side s (0 or 1).
  std::int32_t CouplerTowards(std::int32_t side) const;
  // Swaps front and back links of the car and of every car hitched to it, except `from`.
  void ReverseLinks(const Train* from);
  // Whether the track ahead of the train is blocked; soldiers on it are sent aside.
  bool IsTrackBlocked();
  // The car behind this one is uncoupled.
  void DetachRear();

  // ---- Record (the rail members are found again by Start) ----------------------------------------
  map::RailPointsPtr Rail;
  std::int32_t RailPointCount = 0;
  // 1 when the car's own forward axis points towards decreasing indices.
  std::int32_t Reversed = 0;
  // The car of another train this car is being coupled to; empty otherwise.
  UnitPtr CouplingPartner;
  std::int32_t RailKeyA = 0;
  std::int32_t RailKeyB = 0;
  std::uint8_t InUnloadZone = 1;

 private:
  // InUnloadZone from the zone of the object leaf under the car.
  void UpdateUnloadZone();
  // Starts the engine and drives towards RailGoal (state Moving).
  void StartMoving();
  // Stops firing, cancels every order and stops moving and following.
  void StopActivity();
  // The target is hitched to end car `end` of this train; `coupler` is this car's coupler towards
  // the chosen side.
  void Couple(Train& target, Train& end, std::int32_t coupler);
  // Whether the two cars' bounding boxes overlap under their current transforms.
  static bool Touches(const GameObject& a, const GameObject& b);
  // The objects and units near the car, by id, refreshed with the unit's list of nearby objects;
  // whether it was refreshed this tick.
  bool RefreshTrackObjects();
  // The scan of the rail ahead of this end car; the asking car's rail index and goal.
  bool ScanTrackAhead(std::int32_t askerIndex, std::int32_t goal);
  // The signed distance along the rail, in the direction of travel, from this car's coupler to the
  // coupler of CouplingPartner it is hitched to: the step that closes the gap.
  float CouplingGap() const;
  // The model-space position of a coupler; the origin for a locator the model does not have.
  math::vec3 CouplerPosition(std::int32_t locator) const;
  // Set on a car just coupled: on its next advance it moves by the gap between the couplers.
  std::uint8_t ClosingGap = 0;
  std::vector<GameObjectPtr> trackObjects_;
};

}  // namespace objects
