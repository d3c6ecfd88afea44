// The script table "unit": what a unit's script asks about its own unit (movement, guns, targets,
// crew, ammunition, surroundings) and the orders it gives it. Orders are the same commands a player's
// orders are, given as script orders (human flag 0) and posted in mode 0 (replacing the queued ones),
// so a scripted unit and a commanded one behave alike. The unit's debug text is here as well.
//
// Arguments: a position is read by scripts::ReadPosition (one table or three numbers); a target is
// an object handle, id or name at 1 that must name an object; [obj] is an optional unit at 1 (else
// the calling unit); [radius] a number at 2; a gun index a number (else gun 0) that must name one of
// the unit's guns. A missing or mistyped argument gives nothing and orders nothing.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <limits>
#include <vector>

#include "Descs/objects/ArmamentDesc.h"
#include "Descs/objects/UnitDesc.h"
#include "Foundation/common/Exception.h"
#include "Foundation/common/Format.h"
#include "Foundation/math/Matrix.h"
#include "Foundation/math/Scalar.h"
#include "Foundation/math/Transcendental.h"
#include "GameComponents/GameMap/GameMap.h"
#include "GameComponents/GameObjects/GameObject/GameObjectCommands.h"
#include "GameComponents/GameObjects/Unit/Unit.h"
#include "GameComponents/ObjectManager/ObjectManager.h"
#include "GameComponents/ObjectManager/Player.h"
#include "Scripts/GlobalFunctions.h"
#include "Scripts/LazyFields.h"
#include "Scripts/LuaBind.h"
#include "Scripts/LuaText.h"
#include "Scripts/ScreenOutput.h"

namespace objects {

namespace unitscript {

using scripts::LuaState;
using UnitFunction = int (*)(Unit& self, LuaState& state);

// ---- Arguments --------------------------------------------------------------------------------------

math::vec3 PositionOf(const GameObject& object) { return object.CurrentState().GetPosition(); }

// The object a target argument at 1 names; null when it names none.
GameObjectPtr TargetArgument(LuaState& state) {
  // An object with id 0 counts as naming nothing, the same rule NeedArguments and the debug text
  // follow.
  const scripts::ScriptObjectPtr found = scripts::GetObjectRef(state, 1);
  if (!found || found->GetObjectId() == 0) return nullptr;
  return GameObjectPtr(static_cast<GameObject*>(found.get()));
}

// [obj]: the unit named at 1, else the calling unit.
Unit& UnitArgument(Unit& self, LuaState& state) {
  // The dynamic cast turns both a null result and an object that is no unit into null, and either
  // way the calling unit stands in, so callers get a reference they need not test.
  auto* object = static_cast<GameObject*>(scripts::GetUnit(state, 1, &self));
  auto* unit = dynamic_cast<Unit*>(object);
  return unit ? *unit : self;
}

// [radius]: the number at 2 when there are at least two arguments.
bool RadiusArgument(LuaState& state, float& radius) {
  // The radius is left untouched on false. Callers then work without a limit instead of failing,
  // so a mistyped radius behaves like a missing one.
  if (state.GetTop() < 2 || !state.IsNumber(2)) return false;
  radius = static_cast<float>(state.ToNumber(2));
  return true;
}

// A gun index: the number at the index, else 0; false when the unit has no such gun.
bool GunArgument(const Unit& self, LuaState& state, int index, std::size_t& gun) {
  // A missing or mistyped index means gun 0, but a number out of range is refused and not
  // replaced. A unit without guns fails even for gun 0. The output is written only on success.
  const std::int32_t value = state.IsNumber(index) ? state.ToInteger(index) : 0;
  if (value < 0 || static_cast<std::size_t>(value) >= self.Armament.Guns.size()) return false;
  gun = static_cast<std::size_t>(value);
  return true;
}

// The descriptor's entry of a valid gun; none when the descriptor lists fewer guns than the unit has.
const ArmamentDesc::GunDescriptor* GunDescOf(const Unit& self, std::size_t gun) {
  if (!self.Armament.Desc || gun >= self.Armament.Desc->GunDescs.size()) return nullptr;
  return &self.Armament.Desc->GunDescs[gun];
}

// Takes over a command fresh from new: the handle owns it before anything else can happen, so
// callers pass the new expression directly and never delete it. The default mode replaces the
// queued orders; AppendWaypoint is the one caller here that asks for another.
void Post(Unit& self, GameObjectCommand* command, std::int32_t mode = GameObjectCommand::Replace) {
  const GameObjectCommandPtr held(command);
  held->Post(self, mode);
}

bool InsideMap(const math::vec3& point) { return map::GameMap::Instance().IsInsideMap(point); }

// ---- Movement ---------------------------------------------------------------------------------------

int IsStopped(Unit& self, LuaState& state) {
  // Gives two results, the stopped state and whether the move is a human order. A push returns the
  // number of values it pushed, so the first is counted by hand and the last adds itself. The sum
  // has to match what lies on the stack.
  state.PushBoolean(self.CurrentUnitState().MoveState == Unit::Stopped);
  return 1 + state.PushBoolean((self.MoveFlags & Unit::HumanOrder) != 0);
}

// Takes a position, then an optional greatest distance and an optional turn. Gives true when the
// order was posted and nothing when it was refused, so a script can test the result.
int MoveTo(Unit& self, LuaState& state) {
  if (state.GetTop() < 1 || !self.CanMove()) return 0;
  math::vec3 goal;
  const int used = scripts::ReadPosition(state, 1, goal);
  if (used == 0) return 0;
  // ReadPosition tells how many arguments the position took, one for a table or three for numbers,
  // so the optional ones are looked up relative to that and not at fixed places.
  if (state.IsNumber(used + 1)) {
    const math::vec3 position = PositionOf(self);
    math::vec3 offset = goal - position;
    // At most the given distance towards the goal.
    const float length = offset.Length();
    const float limit = static_cast<float>(state.ToNumber(used + 1));
    // With the goal 30 away and a limit of 10 the offset shrinks to a third; a limit of 40 leaves
    // it alone. A negative limit turns the offset round, so -10 gives a point 10 away on the far
    // side of the unit. The length test keeps a goal at the unit's own position from dividing by
    // zero.
    if (length > 0.0f && limit < length) offset *= limit / length;
    if (state.IsNumber(used + 2)) {
      math::mat4x4 turn;
      // The turn is given in half turns about the unit's normal: 0.5 is a quarter turn and 1
      // points straight away from the goal. It is read only when a distance came before it.
      turn.RotationAxis(self.CurrentState().Normal, static_cast<float>(state.ToNumber(used + 2)) * math::Pi);
      offset.TransformNormal(turn);
    }
    goal = position + offset;
  }
  // Passability is asked of the final point, after the limit and the turn, since the position the
  // script named may never be the one driven to.
  if (!self.IsPassable(goal)) return 0;
  Post(self, new MoveToCommand(goal, false, 0.0f));
  return state.PushBoolean(true);
}

// Append keeps the orders already queued, so several calls build a route. Unlike MoveTo it takes
// no distance or turn.
int AppendWaypoint(Unit& self, LuaState& state) {
  if (!self.CanMove()) return 0;
  math::vec3 goal;
  if (scripts::ReadPosition(state, 1, goal) == 0 || !self.IsPassable(goal)) return 0;
  Post(self, new MoveToCommand(goal, false, 0.0f), GameObjectCommand::Append);
  return state.PushBoolean(true);
}

// Depends on CanFire and not on CanMove, and the point need only lie inside the map, since nobody
// drives there. Nothing is returned, whether or not the order went out.
int TurnTo(Unit& self, LuaState& state) {
  math::vec3 point;
  if (scripts::ReadPosition(state, 1, point) == 0 || !InsideMap(point) || !self.CanFire()) return 0;
  Post(self, new TurnToCommand(point, false));
  return 0;
}

// Posts no command, unlike the orders around it: OnStopped runs within the script's call.
int Stop(Unit& self, LuaState&) {
  self.OnStopped();
  return 0;
}

// The target at 1 and the follow distance at 2.
int FollowObject(Unit& self, LuaState& state) {
  // The distance has no default, so a call that names only the target orders nothing.
  const GameObjectPtr target = TargetArgument(state);
  if (!target || !state.IsNumber(2)) return 0;
  Post(self, new FollowCommand(target, static_cast<float>(state.ToNumber(2)), false));
  return 0;
}

int EnableMove(Unit& self, LuaState&) {
  Post(self, new EnableMovingCommand(true, false));
  return 0;
}

int DisableMove(Unit& self, LuaState&) {
  Post(self, new EnableMovingCommand(false, false));
  return 0;
}

int GetMovingBehaviour(Unit& self, LuaState& state) { return state.PushInteger(self.MovingBehaviour); }
int GetFiringBehaviour(Unit& self, LuaState& state) { return state.PushInteger(self.FiringBehaviour); }

// Only a real boolean counts. A number or nil orders nothing, so a script cannot switch the state
// by leaving the argument out.
int ChangeBattleState(Unit& self, LuaState& state) {
  if (!state.IsBoolean(1)) return 0;
  Post(self, new ChangeBattleStateCommand(state.ToBoolean(1) ? 1 : 0, false));
  return 0;
}

// A unit still on its way into suspension already answers true.
int IsSuspended(Unit& self, LuaState& state) {
  return state.PushBoolean((self.MoveFlags & (Unit::Suspended | Unit::Suspending)) != 0);
}

// OrderOrigin holds one bit for the attack and one for the move, so they are answered separately:
// a value of 3 is true for both this and IsHumanMoving, a value of 2 only for the latter.
int IsHumanAttack(Unit& self, LuaState& state) { return state.PushBoolean((self.OrderOrigin & 1) != 0); }
int IsHumanMoving(Unit& self, LuaState& state) { return state.PushBoolean((self.OrderOrigin & 2) != 0); }

// Picks a point on the circle around the centre, not inside it, and tries five angles before
// giving nothing. The radius is read at 2, so the centre has to come as one table at 1.
int GetRandomWaypoint(Unit& self, LuaState& state) {
  if (state.GetTop() < 2 || !state.IsNumber(2) || !self.CanMove()) return 0;
  math::vec3 centre;
  if (scripts::ReadPosition(state, 1, centre) == 0) return 0;
  const float radius = static_cast<float>(state.ToNumber(2));
  if (!(radius > 0.0f)) return 0;
  for (int attempt = 0; attempt < 5; ++attempt) {
    const float draw = static_cast<float>(self.GetRandomGenerator().Next());
    // Maps a draw of 0 to -Pi and one of 32767 to Pi. A draw of 24575 gives about half of Pi,
    // which puts the candidate on the +Z side of the centre.
    const float angle = (draw * (2.0f / 32767.0f) - 1.0f) * math::Pi;
    math::vec3 candidate(centre.x + math::Cos(angle) * radius, centre.y, centre.z + math::Sin(angle) * radius);
    if (!self.IsPassable(candidate)) continue;
    float height = candidate.y;
    // The candidate starts at the centre's height and takes the ground's own where the grid
    // answers; elsewhere the centre's height stays.
    if (map::GameMap::Instance().GetGridHeight(candidate, height)) candidate.y = height;
    return scripts::PushPosition(state, candidate);
  }
  return 0;
}

// ---- Attacks ----------------------------------------------------------------------------------------

int AttackPlace(Unit& self, LuaState& state) {
  // A unit with the Water flag is refused here without notice, though AttackObject makes no such
  // test.
  math::vec3 point;
  if (scripts::ReadPosition(state, 1, point) == 0 || !InsideMap(point) || (self.GetFlags() & flags::Water)) return 0;
  Post(self, new AttackPlaceCommand(point, false));
  return 0;
}

int AttackObject(Unit& self, LuaState& state) {
  const GameObjectPtr target = TargetArgument(state);
  if (!target) return 0;
  // The aim point is the middle of the target's bounds and not its position.
  Post(self, new AttackObjectCommand(target, target->GetBoundingCenter(), false));
  return 0;
}

int IsGunIdle(Unit& self, LuaState& state) {
  std::size_t gun = 0;
  if (!GunArgument(self, state, 1, gun)) return 0;
  // 0 is the state GunStateName calls GS_Idle, and the 10 in IsGunReady is GS_Ready. The numbers
  // have to follow the gun states if those are ever renumbered. A gun the unit lacks gives
  // nothing, not false.
  return state.PushBoolean(self.Armament.Guns[gun].Live.State == 0);
}

int IsGunReady(Unit& self, LuaState& state) {
  std::size_t gun = 0;
  if (!GunArgument(self, state, 1, gun)) return 0;
  return state.PushBoolean(self.Armament.Guns[gun].Live.State == 10);
}

// Looks at the first gun only and ignores any argument. AutoBurstFire clears BurstDone when it
// starts a burst, so the answer turns false again with the next one.
int IsShotDone(Unit& self, LuaState& state) {
  if (self.Armament.Guns.empty()) return 0;
  return state.PushBoolean(self.Armament.Guns.front().BurstDone != 0);
}

int Bomb(Unit& self, LuaState& state) {
  math::vec3 point;
  if (scripts::ReadPosition(state, 1, point) == 0 || !InsideMap(point)) return 0;
  Post(self, new BombCommand(point, false));
  return 0;
}

int Assault(Unit& self, LuaState& state) {
  math::vec3 point;
  if (scripts::ReadPosition(state, 1, point) == 0 || !InsideMap(point)) return 0;
  Post(self, new AssaultCommand(point, false));
  return 0;
}

constexpr wchar_t FireSecondaryNotice[] = L"unit.FireSecondary OBSOLETE!!!";

// The warning comes before the arguments are read, so even a refused call leaves a notice. With a
// valid point, a unit of fewer than two guns raises an error where the other functions here
// quietly give nothing.
int FireSecondary(Unit& self, LuaState& state) {
  scripts::ScriptWarning(state, FireSecondaryNotice);
  math::vec3 point;
  if (scripts::ReadPosition(state, 1, point) == 0 || !InsideMap(point)) return 0;
  if (self.Armament.Guns.size() < 2) {
    throw common::failure(COMMON_HERE, L"Invalid gun index for (%s)") % self.DescName;
  }
  Post(self, new SecondaryFireToCommand(point, false));
  return 0;
}

// A target order of one kind: the target at 1.
template <class Command>
int TargetOrder(Unit& self, LuaState& state) {
  // Serves the commands that are built from a target and the human flag alone. One that needs
  // more, such as the distance in FollowObject, has its own function.
  const GameObjectPtr target = TargetArgument(state);
  if (!target) return 0;
  Post(self, new Command(target, false));
  return 0;
}

// ---- Geometry of guns and targets ------------------------------------------------------------------

// The signed angle of a direction in the ground plane: 0 ahead (+X), negative towards +Z.
float SignedAngle(float x, float z) {
  // Rounding can leave a normalized component slightly above 1, for which the arc cosine has no
  // value, hence the clamp. The offset (0, 1), straight towards +Z, gives -Pi / 2, and (0, -1)
  // gives Pi / 2.
  const math::vec2 direction = math::Normalize2(math::vec2(x, z));
  const float angle = math::Acos(std::clamp(direction.x, -1.0f, 1.0f));
  return direction.y >= 0.0f ? -angle : angle;
}

// How far apart two signed angles are.
float AngleDifference(float a, float c) {
  // Angles on the same side are subtracted and angles on opposite sides added: 0.5 and 0.2 are 0.3
  // apart, 0.5 and -0.2 are 0.7 apart. The gap is measured through straight ahead.
  if (a * c > math::Epsilon) return std::fabs(a - c);
  return std::fabs(a) + std::fabs(c);
}

// Measures from the base of the gun's turret, brought into world space, or from the unit's
// position when the gun has no turret. The gun's own locator is not used.
int GetTargetDistance(Unit& self, LuaState& state) {
  const GameObjectPtr target = TargetArgument(state);
  std::size_t gun = 0;
  if (!target || !GunArgument(self, state, 2, gun)) return 0;
  const ArmamentDesc::GunDescriptor* desc = GunDescOf(self, gun);
  const math::vec3 targetPosition = PositionOf(*target);
  if (desc == nullptr || desc->TurretNumber < 0 ||
      static_cast<std::size_t>(desc->TurretNumber) >= self.Armament.Turrets.size()) {
    return state.PushNumber(math::Distance(PositionOf(self), targetPosition));
  }
  const TurretState& turret = self.Armament.Turrets[static_cast<std::size_t>(desc->TurretNumber)];
  return state.PushNumber(math::Distance(targetPosition, math::Transform(turret.BasePosition, self.CurrentState().Matrix)));
}

// How far the gun has to swing to bear on the target, in half turns: a turret at angle 0 and a
// target straight to its side give 0.5.
int GetAimAngle(Unit& self, LuaState& state) {
  const GameObjectPtr target = TargetArgument(state);
  std::size_t gun = 0;
  if (!target || !GunArgument(self, state, 2, gun)) return 0;
  const math::vec3 local = math::Transform(PositionOf(*target), self.CurrentState().Inverse);
  const ArmamentDesc::GunDescriptor* desc = GunDescOf(self, gun);
  if (desc != nullptr && desc->TurretNumber >= 0 &&
      static_cast<std::size_t>(desc->TurretNumber) < self.Armament.Turrets.size()) {
    const TurretState& turret = self.Armament.Turrets[static_cast<std::size_t>(desc->TurretNumber)];
    // The direction is taken from the turret's base, about which the turret turns, and not from
    // the unit's origin. For a target close by the two differ noticeably. The turret's Angle is
    // compared directly, so it has to use the signs of SignedAngle.
    const float a = SignedAngle(local.x - turret.BasePosition.x, local.z - turret.BasePosition.z);
    return state.PushNumber(AngleDifference(a, turret.Angle) / math::Pi);
  }
  // A gun fixed in the hull points where its locator lies from the unit's origin.
  float c = 0.0f;
  const ModelInstance& model = self.GetModel();
  const std::int32_t locator = self.GetGunLocatorId(static_cast<std::int32_t>(gun));
  if (model.IsValid() && model.IsValidLocator(locator)) {
    math::vec3 gunPosition;
    model.GetLocatorPosition(gunPosition, locator);
    c = SignedAngle(gunPosition.x, gunPosition.z);
  }
  return state.PushNumber(AngleDifference(SignedAngle(local.x, local.z), c) / math::Pi);
}

// The unsigned angle between the hull's forward axis and the target: 0 straight ahead, 0.5 to
// either side, 1 behind. The sign is dropped, so a script cannot tell left from right by it.
int GetMoveAngle(Unit& self, LuaState& state) {
  const GameObjectPtr target = TargetArgument(state);
  if (!target) return 0;
  const math::vec3 local = math::Transform(PositionOf(*target), self.CurrentState().Inverse);
  const math::vec2 direction = math::Normalize2(math::vec2(local.x, local.z));
  return state.PushNumber(math::Acos(std::clamp(direction.x, -1.0f, 1.0f)) / math::Pi);
}

// Tells which side of the target the unit looks at, by comparing the line from the unit to the
// target with the way the target faces. 0 means the unit is behind it, 0.5 beside it and 1 in
// front of it. Only the ground plane counts, so height differences do not change the result.
int GetTargetAngle(Unit& self, LuaState& state) {
  const GameObjectPtr target = TargetArgument(state);
  if (!target) return 0;
  const math::vec3 from = PositionOf(self);
  const math::vec3 to = PositionOf(*target);
  const math::vec2 direction = math::Normalize2(math::vec2(to.x - from.x, to.z - from.z));
  math::vec3 forward = math::AxisX;
  forward.TransformNormal(target->CurrentState().Matrix);
  const math::vec2 facing = math::Normalize2(math::vec2(forward.x, forward.z));
  return state.PushNumber(std::fabs(math::AngleBetween2D(direction, facing)) / math::Pi);
}

// The obsolete readers of a gun's descriptor entry: a notice, then the value for a valid gun.
template <const wchar_t* Notice, float ArmamentDesc::GunDescriptor::*Field>
int GunValue(Unit& self, LuaState& state) {
  // The notice goes out before the gun is checked, so a call with a bad index still warns.
  scripts::ScriptWarning(state, Notice);
  std::size_t gun = 0;
  if (!GunArgument(self, state, 1, gun)) return 0;
  const ArmamentDesc::GunDescriptor* desc = GunDescOf(self, gun);
  return desc ? state.PushNumber(desc->*Field) : 0;
}

// These are named arrays because a string literal cannot be a template argument, and GunValue
// takes its notice as one.
constexpr wchar_t DirectDeadZoneNotice[] = L"unit.GetGunDirectDeadZone OBSOLETE!!!";
constexpr wchar_t DirectMaxRadiusNotice[] = L"unit.GetGunDirectMaxRadius OBSOLETE!!!";
constexpr wchar_t BallisticDeadZoneNotice[] = L"unit.GetGunBallisticDeadZone OBSOLETE!!!";
constexpr wchar_t BallisticMaxRadiusNotice[] = L"unit.GetGunBallisticMaxRadius OBSOLETE!!!";
constexpr wchar_t GunRangeNotice[] = L"unit.GetGunRange OBSOLETE!!!";
constexpr wchar_t ReverseGunNotice[] = L"unit.ReverseGun is OBSOLETE!!!";
constexpr wchar_t FindClosestAllyNotice[] = L"unit.FindClosestAlly is OBSOLETE, use unit.GetClosestAlly instead!";

// The gun index is checked, but the value comes from the unit's descriptor: every valid gun gives
// the same AlarmRange.
int GetGunRange(Unit& self, LuaState& state) {
  scripts::ScriptWarning(state, GunRangeNotice);
  std::size_t gun = 0;
  const UnitDesc* desc = self.GetUnitDesc();
  if (!GunArgument(self, state, 1, gun) || desc == nullptr) return 0;
  return state.PushNumber(desc->AlarmRange);
}

int ReverseGun(Unit&, LuaState& state) {
  scripts::ScriptWarning(state, ReverseGunNotice);
  return 0;
}

// Does nothing, yet the name stays callable: without the entry a script that uses it would stop on
// calling nil.
int UpdateVisibility(Unit&, LuaState&) { return 0; }

// ---- What the side sees -----------------------------------------------------------------------------

enum class SeenList { Enemies, Allies, EnemyPlanes, AllyPlanes };

// The player's lists. Spotting leaves aircraft out of what it records, so the aircraft lists are
// empty.
const std::vector<GameObjectPtr>& ListOf(const Player& player, SeenList list) {
  // The function returns a reference, so the empty list has to outlive the call; a local one would
  // be gone when the caller reads it.
  static const std::vector<GameObjectPtr> none;
  switch (list) {
    case SeenList::Enemies:
      return player.SeenEnemies;
    case SeenList::Allies:
      return player.Friends;
    default:
      return none;
  }
}

// The entries strictly within the radius of the point.
std::vector<GameObjectPtr> WithinRadius(const std::vector<GameObjectPtr>& list, const math::vec3& centre, float radius) {
  std::vector<GameObjectPtr> kept;
  for (const GameObjectPtr& entry : list) {
    // Squared distances are compared to spare the root. An entry exactly at the radius is left
    // out.
    if (math::DistanceSq(PositionOf(*entry), centre) < radius * radius) kept.push_back(entry);
  }
  return kept;
}

// Gives two counts, enemies first and allies second. The unit at 1 decides whose lists are read,
// while the radius is measured from the calling unit; GetClosest measures from the unit at 1
// instead.
int GetVisibleCounters(Unit& self, LuaState& state) {
  const PlayerPtr player = UnitArgument(self, state).GetOwnerPlayer();
  const std::vector<GameObjectPtr>& enemies = ListOf(*player, SeenList::Enemies);
  const std::vector<GameObjectPtr>& allies = ListOf(*player, SeenList::Allies);
  float radius = 0.0f;
  if (!RadiusArgument(state, radius)) {
    state.PushInteger(static_cast<std::int32_t>(enemies.size()));
    return 1 + state.PushInteger(static_cast<std::int32_t>(allies.size()));
  }
  const math::vec3 centre = PositionOf(self);
  state.PushInteger(static_cast<std::int32_t>(WithinRadius(enemies, centre, radius).size()));
  return 1 + state.PushInteger(static_cast<std::int32_t>(WithinRadius(allies, centre, radius).size()));
}

template <SeenList List>
int GetClosest(Unit& self, LuaState& state) {
  Unit& origin = UnitArgument(self, state);
  float radius = 0.0f;
  // The bound is a squared distance and doubles as the best found so far. A radius of 10 starts it
  // at 100; an entry 6 away lowers it to 36, and one 8 away, at 64, is then passed over. On a tie
  // the earlier entry stays.
  float bound = RadiusArgument(state, radius) ? radius * radius : std::numeric_limits<float>::max();
  const math::vec3 centre = PositionOf(origin);
  const GameObject* best = nullptr;
  for (const GameObjectPtr& entry : ListOf(*origin.GetOwnerPlayer(), List)) {
    // The unit may stand in its own side's list, where it would win at distance 0.
    if (entry.get() == &origin) continue;
    const float distance = math::DistanceSq(PositionOf(*entry), centre);
    if (distance < bound) {
      best = entry.get();
      bound = distance;
    }
  }
  if (best == nullptr) return 0;
  scripts::PushObjectHandle(state, best);
  // The root is taken once, at the end, for the second result. When nobody is in reach both
  // results are missing, not just the distance.
  return 1 + state.PushNumber(std::sqrt(bound));
}

int FindClosestAlly(Unit& self, LuaState& state) {
  scripts::ScriptWarning(state, FindClosestAllyNotice);
  return GetClosest<SeenList::Allies>(self, state);
}

// Without a radius the player's whole list is given, otherwise the entries near the calling unit.
// The aircraft variants go the same way and give an empty list.
template <SeenList List>
int GetList(Unit& self, LuaState& state) {
  const std::vector<GameObjectPtr>& list = ListOf(*UnitArgument(self, state).GetOwnerPlayer(), List);
  float radius = 0.0f;
  if (!RadiusArgument(state, radius)) return scripts::PushObjectList(state, list);
  return scripts::PushObjectList(state, WithinRadius(list, PositionOf(self), radius));
}

// A position in no zone gives nothing, so a script has to expect nil here.
int GetZoneId(Unit& self, LuaState& state) {
  const math::vec3 position = PositionOf(self);
  const map::Zone* zone = map::GameMap::Instance().GetZoneAt(position.x, position.z);
  return zone ? state.PushInteger(zone->Id) : 0;
}

// A unit without a group gives nothing instead of an empty name, which lets a script tell an
// ungrouped unit from one in an unnamed group.
int GetGroupName(Unit& self, LuaState& state) { return self.GetGroup() ? state.PushString(self.GetGroup()->Name) : 0; }
int GetGroup(Unit& self, LuaState& state) { return self.GetGroup() ? self.GetGroup()->PushToLua(state) : 0; }

// ---- Crew, passengers, ammunition -------------------------------------------------------------------

int GetCrewNumber(Unit& self, LuaState& state) { return state.PushInteger(static_cast<std::int32_t>(self.Crew.Size())); }

// Without a number one crew member is dropped. The change is made directly on the unit, not
// through a posted order.
int KillCrewMembers(Unit& self, LuaState& state) {
  self.DropCrewMembers(state.IsNumber(1) ? state.ToInteger(1) : 1);
  return 0;
}

// For commands that need only the human flag. UnloadAll and UnloadCargo both come through here and
// differ in the command class they name.
template <class Command>
int PlainOrder(Unit& self, LuaState&) {
  Post(self, new Command(false));
  return 0;
}

// The order is posted even with no passengers aboard, and only the result is then missing. The id
// is that of the list's first entry, read after the order was posted.
int UnloadLast(Unit& self, LuaState& state) {
  Post(self, new UnloadLastCommand(false));
  if (self.Passengers.IsEmpty()) return 0;
  return state.PushInteger(self.Passengers.First()->GetId());
}

// The count of a kind, or -1 for a unit that neither has nor holds that kind.
std::int32_t AmmoOrNone(std::int32_t count, std::int32_t capacity) { return count < 1 && capacity < 1 ? -1 : count; }

// Kinds count from 0 while the counters count from 1: kind 0 is Ammo1 and kind 1 is Ammo2. An
// empty unit with room for 20 rounds answers 0, one with no room answers -1. The call without
// arguments skips that rule, and any other kind gives nothing.
int GetAmmo(Unit& self, LuaState& state) {
  if (state.GetTop() == 0) return state.PushInteger(self.GetAmmo());
  if (!state.IsNumber(1)) return 0;
  const std::int32_t kind = state.ToInteger(1);
  if (kind == 0) return state.PushInteger(AmmoOrNone(self.GetAmmo1(), self.GetMaxAmmo1()));
  if (kind == 1) return state.PushInteger(AmmoOrNone(self.GetAmmo2(), self.GetMaxAmmo2()));
  return 0;
}

int GetAmmo1(Unit& self, LuaState& state) { return state.PushInteger(AmmoOrNone(self.GetAmmo1(), self.GetMaxAmmo1())); }
int GetAmmo2(Unit& self, LuaState& state) { return state.PushInteger(AmmoOrNone(self.GetAmmo2(), self.GetMaxAmmo2())); }

// The number is stored as given, without regard to the capacity. Changing the counter takes effect
// at once, since ChooseGun and AutoBurstFire read it directly.
int SetAmmo1(Unit& self, LuaState& state) {
  if (state.IsNumber(1)) self.Armament.Ammo1 = state.ToInteger(1);
  return 0;
}

int SetAmmo2(Unit& self, LuaState& state) {
  if (state.IsNumber(1)) self.Armament.Ammo2 = state.ToInteger(1);
  return 0;
}

int GetExperience(Unit& self, LuaState& state) { return state.PushNumber(self.GetExperience()); }

int AddExperience(Unit& self, LuaState& state) {
  if (state.IsNumber(1)) self.AddExperience(static_cast<float>(state.ToNumber(1)));
  return 0;
}

// A member of the compartment takes damage; one that dies leaves it. A unit whose last crew member
// died this way is abandoned to the neutral side.
template <bool CrewCompartment>
int DoMemberDamage(Unit& self, LuaState& state) {
  // Takes the member's index, counted from 0, and the damage. A wrong index does nothing.
  if (state.GetTop() < 2 || !state.IsNumber(1) || !state.IsNumber(2)) return 0;
  Cargo& compartment = CrewCompartment ? self.Crew : self.Passengers;
  const std::int32_t index = state.ToInteger(1);
  if (index < 0 || static_cast<std::size_t>(index) >= compartment.Size()) return 0;
  // The pointer is a copy on purpose: it keeps the member alive through the removal, when the
  // compartment lets go of its own.
  const GameObjectPtr member = compartment.Members()[static_cast<std::size_t>(index)];
  member->CheckDamage(static_cast<float>(state.ToNumber(2)));
  if (!member->IsDyingOrDead()) return 0;
  compartment.Remove(*member);
  self.SetFlags(flags::CargoChanged);
  // The member has to be out of the compartment before this test, or the crew would still count as
  // one. Dead passengers never lead to abandonment, because the test holds for the crew variant
  // only.
  if (CrewCompartment && self.HasCrew() && self.Crew.IsEmpty()) self.Abandon();
  return 0;
}

// The unit at 1 (required) and the percent at 2.
Unit* NeedArguments(LuaState& state, std::int32_t& percent) {
  // Unlike the [obj] argument there is no fallback to the calling unit: a missing unit or percent
  // gives null, and so does an object that is no unit.
  if (state.GetTop() < 2 || !state.IsNumber(2)) return nullptr;
  const scripts::ScriptObjectPtr found = scripts::GetUnitRef(state, 1);
  if (!found || found->GetObjectId() == 0) return nullptr;
  percent = state.ToInteger(2);
  return dynamic_cast<Unit*>(static_cast<GameObject*>(found.get()));
}

int NeedAmmo(Unit&, LuaState& state) {
  std::int32_t percent = 0;
  const Unit* unit = NeedArguments(state, percent);
  if (unit == nullptr) return 0;
  // Both sides are kept multiplied by 100 to avoid a division and its rounding. With room for 40
  // and 50 percent wanted, 2000 is compared with 100 times the count: 19 rounds are too few, 20
  // are enough. The percent comes from the script, so the products are made in 64 bits.
  const std::int64_t p = percent;
  const std::int64_t want1 = p * unit->GetMaxAmmo1();
  const std::int64_t want2 = p * unit->GetMaxAmmo2();
  // One kind running short is enough. A kind the unit has no room for wants 0 and never counts,
  // and a percent of 0 or less makes the answer false.
  const bool need = (want1 > 0 && std::int64_t{unit->GetAmmo1()} * 100 < want1) ||
                    (want2 >= 1 && std::int64_t{unit->GetAmmo2()} * 100 < want2);
  return state.PushBoolean(need);
}

// The same comparison as NeedAmmo in floating point. A tank of 200 at 25 percent wants 5000, so 40
// left, counted as 4000, answers true. Without a descriptor the tank counts as 0 and the answer is
// false.
int NeedFuel(Unit&, LuaState& state) {
  std::int32_t percent = 0;
  const Unit* unit = NeedArguments(state, percent);
  if (unit == nullptr) return 0;
  const float full = unit->GetDesc() ? static_cast<float>(unit->GetDesc()->Fuel) : 0.0f;
  const float wanted = full * static_cast<float>(percent);
  return state.PushBoolean(wanted > 0.0f && wanted > unit->GetFuel() * 100.0f);
}

// ---- The table --------------------------------------------------------------------------------------

template <UnitFunction F>
int UnitMethod(void* object, LuaState& state) {
  // The pointer has to be the Unit pointer that RegisterScriptFunctions hands to the table; a void
  // pointer carries no type, so a pointer to some other base would go unnoticed.
  auto& self = *static_cast<Unit*>(object);
  return F(self, state);
}

// One row of the script table. A row fills either method or sameAs; UnitFields tells the two apart
// by the null method. The effect defaults to reading, so a new method that changes the unit must
// say so in its row.
struct UnitMethodEntry {
  const wchar_t* name;
  scripts::ObjectMethod method;
  // Not null: the entry is this earlier function under another name.
  const char* sameAs;
  // The orders and what else a method sets on a unit (its ammunition, experience, crew, battle state)
  // are marked: every call of one is in every tick's check.
  scripts::Effect effect = scripts::Effect::Reads;
};

// In the table's row order.
const UnitMethodEntry UnitMethods[] = {
    {L"IsStopped", &UnitMethod<&IsStopped>, nullptr},
    {L"IsGunIdle", &UnitMethod<&IsGunIdle>, nullptr},
    {L"IsGunReady", &UnitMethod<&IsGunReady>, nullptr},
    {L"MoveTo", &UnitMethod<&MoveTo>, nullptr, scripts::Effect::Changes},
    {L"AppendWaypoint", &UnitMethod<&AppendWaypoint>, nullptr, scripts::Effect::Changes},
    {L"TurnTo", &UnitMethod<&TurnTo>, nullptr, scripts::Effect::Changes},
    {L"Stop", &UnitMethod<&Stop>, nullptr, scripts::Effect::Changes},
    {L"FollowObject", &UnitMethod<&FollowObject>, nullptr, scripts::Effect::Changes},
    {L"AttackPlace", &UnitMethod<&AttackPlace>, nullptr, scripts::Effect::Changes},
    {L"IsShotDone", &UnitMethod<&IsShotDone>, nullptr},
    {L"AttackObject", &UnitMethod<&AttackObject>, nullptr, scripts::Effect::Changes},
    {L"UpdateVisibility", &UnitMethod<&UpdateVisibility>, nullptr},
    {L"GetVisibleCounters", &UnitMethod<&GetVisibleCounters>, nullptr},
    {L"GetClosestEnemy", &UnitMethod<&GetClosest<SeenList::Enemies>>, nullptr},
    {L"GetClosestAlly", &UnitMethod<&GetClosest<SeenList::Allies>>, nullptr},
    {L"FindClosestAlly", &UnitMethod<&FindClosestAlly>, nullptr},
    {L"GetEnemyList", &UnitMethod<&GetList<SeenList::Enemies>>, nullptr},
    {L"GetAllyList", &UnitMethod<&GetList<SeenList::Allies>>, nullptr},
    {L"GetEnemyPlanes", &UnitMethod<&GetList<SeenList::EnemyPlanes>>, nullptr},
    {L"GetAllyPlanes", &UnitMethod<&GetList<SeenList::AllyPlanes>>, nullptr},
    {L"GetGunRange", &UnitMethod<&GetGunRange>, nullptr},
    {L"GetTargetDistance", &UnitMethod<&GetTargetDistance>, nullptr},
    {L"GetAimAngle", &UnitMethod<&GetAimAngle>, nullptr},
    {L"GetMoveAngle", &UnitMethod<&GetMoveAngle>, nullptr},
    {L"GetTargetAngle", &UnitMethod<&GetTargetAngle>, nullptr},
    {L"ReverseGun", &UnitMethod<&ReverseGun>, nullptr},
    {L"GetMovingBehaviour", &UnitMethod<&GetMovingBehaviour>, nullptr},
    {L"GetFiringBehaviour", &UnitMethod<&GetFiringBehaviour>, nullptr},
    {L"ChangeBattleState", &UnitMethod<&ChangeBattleState>, nullptr, scripts::Effect::Changes},
    {L"GetCrewNumber", &UnitMethod<&GetCrewNumber>, nullptr},
    {L"KillCrewMembers", &UnitMethod<&KillCrewMembers>, nullptr, scripts::Effect::Changes},
    {L"EnableMove", &UnitMethod<&EnableMove>, nullptr, scripts::Effect::Changes},
    {L"DisableMove", &UnitMethod<&DisableMove>, nullptr, scripts::Effect::Changes},
    {L"UnloadAll", &UnitMethod<&PlainOrder<UnloadAllScriptCommand>>, nullptr, scripts::Effect::Changes},
    {L"UnloadCargo", &UnitMethod<&PlainOrder<UnloadAllCommand>>, nullptr, scripts::Effect::Changes},
    {L"UnloadLast", &UnitMethod<&UnloadLast>, nullptr, scripts::Effect::Changes},
    {L"GetAmmo", &UnitMethod<&GetAmmo>, nullptr},
    {L"GetAmmo1", &UnitMethod<&GetAmmo1>, nullptr},
    {L"GetAmmo2", &UnitMethod<&GetAmmo2>, nullptr},
    {L"SetAmmo1", &UnitMethod<&SetAmmo1>, nullptr, scripts::Effect::Changes},
    {L"SetAmmo2", &UnitMethod<&SetAmmo2>, nullptr, scripts::Effect::Changes},
    {L"GetExperience", &UnitMethod<&GetExperience>, nullptr},
    {L"AddExperience", &UnitMethod<&AddExperience>, nullptr, scripts::Effect::Changes},
    {L"Load", &UnitMethod<&TargetOrder<LoadCommand>>, nullptr, scripts::Effect::Changes},
    {L"Bomb", &UnitMethod<&Bomb>, nullptr, scripts::Effect::Changes},
    {L"Intercept", &UnitMethod<&TargetOrder<InterceptCommand>>, nullptr, scripts::Effect::Changes},
    {L"Land", &UnitMethod<&TargetOrder<LandingCommand>>, nullptr, scripts::Effect::Changes},
    {L"Assault", &UnitMethod<&Assault>, nullptr, scripts::Effect::Changes},
    {L"GetGunDirectDeadZone",
     &UnitMethod<&GunValue<DirectDeadZoneNotice, &ArmamentDesc::GunDescriptor::DirectDeadZone>>, nullptr},
    {L"GetGunDirectMaxRadius",
     &UnitMethod<&GunValue<DirectMaxRadiusNotice, &ArmamentDesc::GunDescriptor::DirectMaxRadius>>, nullptr},
    {L"GetGunBallisticDeadZone",
     &UnitMethod<&GunValue<BallisticDeadZoneNotice, &ArmamentDesc::GunDescriptor::BallisticDeadZone>>, nullptr},
    {L"GetGunBallisticMaxRadius",
     &UnitMethod<&GunValue<BallisticMaxRadiusNotice, &ArmamentDesc::GunDescriptor::BallisticMaxRadius>>, nullptr},
    {L"DoCrewDamage", &UnitMethod<&DoMemberDamage<true>>, nullptr, scripts::Effect::Changes},
    {L"DoPassengerDamage", &UnitMethod<&DoMemberDamage<false>>, nullptr, scripts::Effect::Changes},
    {L"Supply", &UnitMethod<&TargetOrder<SupplyCommand>>, nullptr, scripts::Effect::Changes},
    {L"Heal", &UnitMethod<&TargetOrder<HealCommand>>, nullptr, scripts::Effect::Changes},
    {L"NeedAmmo", &UnitMethod<&NeedAmmo>, nullptr},
    {L"NeedFuel", &UnitMethod<&NeedFuel>, nullptr},
    {L"GetRandomWaypoint", &UnitMethod<&GetRandomWaypoint>, nullptr},
    {L"GetGroupName", &UnitMethod<&GetGroupName>, nullptr},
    {L"GetGroup", &UnitMethod<&GetGroup>, nullptr},
    {L"GetZoneId", &UnitMethod<&GetZoneId>, nullptr},
    {L"IsSuspended", &UnitMethod<&IsSuspended>, nullptr},
    {L"IsHumanAttack", &UnitMethod<&IsHumanAttack>, nullptr},
    {L"IsHumanMoving", &UnitMethod<&IsHumanMoving>, nullptr},
    {L"FireTo", nullptr, "AttackPlace"},
    {L"FireToObject", nullptr, "AttackObject"},
    {L"FireSecondary", &UnitMethod<&FireSecondary>, nullptr, scripts::Effect::Changes},
};

struct UnitConstant {
  const char* name;
  std::int32_t value;
};

// The values repeat because they belong to separate scales: StandStill, HoldFire and Prone are all
// 1. A constant means something only against the value it was made for.
constexpr UnitConstant UnitConstants[] = {
    {"StandStill", 1}, {"MovingFree", 2}, {"HoldFire", 1}, {"FiringFree", 2},
    {"Prone", 1},      {"Crouch", 2},     {"Stand", 3},
};

// ---- Debug text -------------------------------------------------------------------------------------

const wchar_t* GunStateName(std::int32_t state) {
  // The numbers are those stored in a gun's Live.State and have gaps: 3, 4 and 5 have no name here
  // and show as empty text, as does any unknown value.
  switch (state) {
    case 0: return L"GS_Idle";
    case 1: return L"GS_Aimed";
    case 2: return L"GS_MoveToDirect";
    case 6: return L"GS_Aiming";
    case 7: return L"GS_AimFailed";
    case 8: return L"GS_Recoil";
    case 9: return L"GS_Reverse";
    case 10: return L"GS_Ready";
    case 11: return L"GS_TryToFire";
    case 12: return L"GS_Grenade";
    default: return L"";
  }
}

// The position in the list is the state's value, so the names must keep the order of the move
// states. A state put in the middle would shift every name after it.
constexpr const wchar_t* MovingStateNames[] = {
    L"UMS_Stopped",    L"UMS_Pathfinding", L"UMS_PathfindingFailed", L"UMS_PathBlocked", L"UMS_ReachedGoal",
    L"UMS_Accelerating", L"UMS_Slowdown",  L"UMS_NewCommand",        L"UMS_Braking",     L"UMS_Suspended",
    L"UMS_Suspending", L"UMS_Turning",     L"UMS_TurningOnPlace",    L"UMS_Moving",      L"UMS_StartEscaping",
    L"UMS_Escaping",   L"UMS_NotMovable",
};

const wchar_t* MovingStateName(std::int32_t state) {
  // The negative test has to come first, since the cast would turn -1 into a huge index. A state
  // without a name shows as empty text.
  if (state < 0 || static_cast<std::size_t>(state) >= std::size(MovingStateNames)) return L"";
  return MovingStateNames[state];
}

}  // namespace unitscript

namespace {

// The table "unit": the methods, their second names, the constants; each made on first use.
const scripts::LazyFieldSet& UnitFields() {
  // Built once, on the first call, and shared by all units. It can be shared because it holds only
  // names, functions and numbers; the unit itself is given separately when a table is pushed.
  static const scripts::LazyFieldSet set = [] {
    std::vector<scripts::LazyField> fields;
    for (const unitscript::UnitMethodEntry& entry : unitscript::UnitMethods) {
      const std::string name = scripts::NarrowText(entry.name);
      // A row without a method becomes a second name for an existing field, so FireTo follows
      // whatever AttackPlace is, its effect included.
      if (entry.method == nullptr) {
        fields.push_back({name, scripts::SameAsField{entry.sameAs}});
      } else {
        // The full name, such as unit.MoveTo, goes along with the method, while the field itself
        // is listed under the short one.
        fields.push_back({name, scripts::MethodField{entry.method, "unit." + name, entry.effect}});
      }
    }
    for (const unitscript::UnitConstant& constant : unitscript::UnitConstants) {
      fields.push_back({constant.name, scripts::NumberField{static_cast<double>(constant.value)}});
    }
    return scripts::LazyFieldSet(std::move(fields));
  }();
  return set;
}

}  // namespace

// The base class registers its functions first, then the unit's table is pushed and made global
// under the name scripts use. The table is tied to this unit, so a script's calls act on its own
// unit without naming it.
void Unit::RegisterScriptFunctions() {
  GameObject::RegisterScriptFunctions();
  scripts::PushLazyTable(scriptState_.GetState(), UnitFields(), this);
  scriptState_.SetGlobal("unit");
}

// The base class writes its part first. Without a screen output the rest is skipped, so none of
// the text below is put together for nothing.
void Unit::GetDebugText() {
  GameObject::GetDebugText();
  scripts::ScreenOutput* output = scripts::GetScreenOutput();
  if (output == nullptr) return;
  const auto line = [output](const common::format& text) { output->ScreenError(text.str()); };
  output->ScreenError((MoveFlags & Suspended) ? L"Unit suspended" : L"Unit not suspended");
  // The value shown under this label is AimTimeout.
  line(common::format(L"AttackTimer = %d") % AimTimeout);
  if (!Armament.Guns.empty()) {
    output->ScreenError(std::wstring(L"Gun state: ") + unitscript::GunStateName(Armament.Guns.front().Live.State));
  }
  // Shows the move state of the next state, while the script's IsStopped reads the current one, so
  // the two can differ within a tick.
  output->ScreenError(std::wstring(L"Moving state: ") + unitscript::MovingStateName(NextUnitState().MoveState));
  line(common::format(L"MovingFlags: 0x%08x") % MoveFlags);
  line(common::format(L"GameObjectFlags: 0x%08x") % flags_);
  line(common::format(L"AimingWholeUnitState: %d") % AimingWholeUnitState);
  if (!Armament.Guns.empty()) {
    const GameObjectPtr& target = Armament.Guns.front().Target;
    // Only the first gun's target is shown, and an id of 0 counts as no target.
    if (target && target->GetId() != 0) line(common::format(L"TargetObject Id: %d") % target->GetId());
  }
  if (!MoveCommands.empty()) {
    // The state is that of the command at the front of the queue, and the size counts that command
    // as well.
    line(common::format(L"Move command state: %d") % MoveCommands.front()->State);
    line(common::format(L"Move command size %d") % static_cast<std::int32_t>(MoveCommands.size()));
  }
  if (!AttackCommands.empty()) line(common::format(L"Attack command state: %d") % AttackCommands.front()->State);
}

}  // namespace objects
