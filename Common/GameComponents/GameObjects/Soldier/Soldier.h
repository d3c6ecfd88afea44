#pragma once
// A soldier: the infantry unit. It moves, aims and fires as any unit does, but shows it through a
// model driven by a small state machine of animations (move, aim, fire, death, idle ...) chosen by its
// stance, which also picks the damage zone that takes hits and the speed it walks at. Soldiers take
// cover in trenches, houses and vehicles, lay, find and clear mines, heal and supply other units, and
// offer their orders to the player and to scripts (the table "soldier").
//
// The soldier's own fields are rebuilt by its set-up and are not part of its saved record, which is
// the unit's; they are part of the state check.
//
// Main thread only, inside the tick or the frame.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "Descs/objects/SoldierDesc.h"
#include "GameComponents/GameObjects/GameObject/GameObjectLeaf.h"
#include "GameComponents/GameObjects/Unit/Unit.h"

namespace objects {

class Mine;
class Trench;

struct SoldierState : UnitState {};

class Soldier : public GameObjectLeaf<Soldier, Unit, SoldierState, SoldierDesc, 13> {
 public:
  static constexpr wchar_t TypeName[] = L"Soldier";
  static constexpr std::int32_t LeafKind = KindUnit;
  static constexpr std::uint32_t LeafFlags = flags::StandingType | flags::Soldier;
  static constexpr std::uint32_t LeafOptions = 0;

  // Values of State.
  enum SoldierStateValue : std::int32_t {
    StateMove = 0,
    StateMoveToIdle = 1,
    StateAim = 2,
    StateFire = 3,
    StateNone = 4,
    StateDeath = 5,
    StateFireSecondary = 6,
    StateMine = 7,
    StateCrew = 8,
    StateIdle = 9,
  };
  // Values of MovementMode (stances).
  enum Stance : std::int32_t { Slowly = 0, Running = 1, Sitting = 2, Crawling = 3 };
  static constexpr std::int32_t StanceCount = 4;
  // Values of AnimPhase.
  enum Phase : std::int32_t { PhaseNone = 0, PhaseMoveToIdle = 1, PhaseMoving = 2, PhaseAim = 3, PhaseFire = 4 };

  // A stance's row: its log name, damage zone, speed factor.
  struct StanceRow {
    const wchar_t* logName;
    const wchar_t* zoneName;
    float speedFactor;
  };
  static const StanceRow& StanceOf(std::int32_t stance);

  Soldier(const std::wstring& descName, std::int32_t id, const Transformation& placement);
  // Before reading from an archive.
  Soldier() = default;
  ~Soldier() override;

  // ---- States and stances -------------------------------------------------------------------------
  // The state change with its animation; the same state again only with ForceState. Outside 0 to 9
  // it is logged and ignored.
  void SetState(std::int32_t state);
  // The stance change: its zone, its speed factor, and the current state replayed on the next tick.
  // Outside 0 to 3 it is logged and ignored.
  void SetMovementMode(std::int32_t stance);
  // A new idle countdown, and a random idle animation of the stance when its set has any.
  void PickIdleAnimation();
  // Seated as crew or passenger: the crew state and pose, once.
  void EnterCrewState();

  // ---- Overrides ----------------------------------------------------------------------------------
  void Start() override;
  void ApplyChanges() override;
  void Die() override;
  void Live(int tick) override;
  bool FixPlacement() override;
  void ApplyRelativeTransform(const math::mat4x4& relative) override;
  // Leaving play: the unit's links, then the soldier's orders and the mine it worked on. A soldier on
  // a seat inside its carrier does not live its ticks, so its finished boarding order would hold the
  // carrier for ever.
  void ReleaseLinks() override;
  void OnLoad(const math::mat4x4& world, GameObject& carrier) override;
  void OnUnload(const math::mat4x4& world, GameObject& carrier) override;
  math::vec3 GetTopPoint() const override;
  bool IsHitByRay(const math::ray& ray) const override;
  math::vec3 GetBoundingCenter() const override;
  void MoveTo(GameObjectCommand& command, const math::vec3& point, float radius) override;
  void TurnTo(GameObjectCommand& command, const math::vec3& point) override;
  // The unit's set-up, then stance, idle animation, damage zones and mine abilities. Raises
  // common::failure for a model without one of the stances' damage zones and for a sapper whose mine
  // descriptor or ammunition counter is wrong.
  void ReinitializeFromDesc() override;
  // The unit's functions, then the table "soldier".
  void RegisterScriptFunctions() override;
  void Board(GameObjectCommand& command, GameObjectPtr target) override;
  // Healing and supply, both by the descriptor's "SupplyType".
  void Supply(GameObjectCommand& command, GameObjectPtr target) override;
  void Mine(GameObjectCommand& command, const math::vec3& point) override;
  void MineSearch(GameObjectCommand& command) override;
  void Demine(GameObjectCommand& command) override;
  GameObjectContextCommandDescPtr GetContextCommand(GameObject* pointed, const math::vec3& rayStart,
                                                    const math::vec3& point) override;
  void GetOrderCommands(std::vector<GameObjectOrderCommandDescPtr>& commands) override;
  bool CanMine() const override;
  bool CanDemine() const override;
  bool IsMineNearby() const override;
  void SetMoveState(UnitState& state, std::int32_t moveState) override;
  void PlayAimOnMoveAnimation(bool active) override;
  void PlayGunIdleAnimation(bool active) override;
  void PlayAimAnimation(bool active) override;
  void PlayFireAnimation(bool active) override;
  void PlayWeaponAnimation(bool active, std::int32_t kind) override;
  void FireShell(std::int32_t gun, const std::wstring& shellDesc, const std::wstring& detonationDesc,
                 const math::mat4x4& start) override;
  std::int32_t GetGunLocatorId(std::int32_t gun) const override;
  float GetExperience() const override;
  void AddExperience(float amount) override;
  void WriteStateCheck(StateWriter& out) const override;

  // The objects of kind 2 (mines, trenches, demolitions) whose world box meets the sphere, in id order:
  // the object quad-tree's leaves the sphere touches, then the objects kept outside it.
  static std::vector<GameObjectPtr> QueryGroundObjects(const math::sphere& sphere);

  // Whether the soldier's shelter is a trench.
  bool IsInTrench() const;
  // Puts the soldier into the trench: lowered into it, the trench's occupant.
  void EnterTrench(Trench& trench);

  // ---- The soldier's own fields ----------------------------------------------------------------
  std::array<math::mat4x4, StanceCount> ZoneMatrices{};
  std::array<std::int32_t, StanceCount> ZoneIds{{-1, -1, -1, -1}};
  std::int32_t MovementMode = Running;
  std::int32_t State = StateIdle;
  std::int32_t AnimPhase = PhaseNone;
  std::int32_t SoldierType = 0;
  std::int32_t ActiveZone = -1;
  std::uint8_t ForceState = 0;
  std::uint8_t MineStarted = 0;
  std::uint8_t RemoveStarted = 0;
  std::uint8_t SearchDone = 0;
  std::int32_t MineCountdown = 0;
  std::int32_t WorkCountdown = 0;
  // The mine being removed; the null object when none.
  GameObjectPtr CurrentMine;
  std::uint8_t SupplyStepStart = 1;
  std::int32_t SupplyCountdown = 0;
  std::int32_t IdleCountdown = 0;
  std::int32_t DeathDelay = 0;
  float Experience = 0.0f;

 private:
  // The descriptor's animation of the state in the current stance; -1 when none.
  int StateAnimation(std::int32_t state) const;
  // "Soldier::State(%i, \"%s\") : <name>" while commands are logged.
  void LogState(const wchar_t* name) const;
  // The work animation of laying and removal.
  void PlayWorkAnimation();
  // The armament counter a sapper's mines are paid from: 0 the first, 1 the second.
  std::int32_t& AmmoCounterOf(std::int32_t index) { return index == 0 ? Armament.Ammo1 : Armament.Ammo2; }
  // Stops path, movement orders and guns.
  void StopEverything();
  // The zone of the stance deactivated or activated in the model.
  void ActivateZone(std::int32_t zone, bool active);
  // The active zone's box, or null without one.
  const math::box* ActiveZoneBox() const;
  // One supply step on the target; true once it completed, with the message sound to play (empty
  // when the step gave none).
  bool SupplyStep(Unit& target, std::wstring& message);
  // The mine abilities of the descriptor's sapper record.
  void SetupMineAbilities();
  const SoldierDesc* SoldierDescOrNull() const;
  // Posts the walk of the mine work to the point: a move order of the work's origin, which leaves the
  // work itself running (a player's own move order ends it).
  void PostWorkMove(const math::vec3& point, bool human);

  // The move order the mine work posted last; local to the running work.
  GameObjectCommandPtr workMove_;
  // The descriptor as a soldier descriptor, cast again only when the descriptor changes: state changes
  // read it several times a tick.
  mutable const GameObjectDesc* soldierCastFrom_ = nullptr;
  mutable const SoldierDesc* soldierDesc_ = nullptr;
};

}  // namespace objects
