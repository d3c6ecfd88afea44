// The airplane's orders: moves, strafing runs, bombing runs and interceptions, the sortie an airfield
// sends it on, and the landing order with the approach that lines it up on the runway.
//
// Runs fly paths of points at flying height and leave the flying to the flight model. Random draws
// come from the object's own generator (a sortie's from its airfield's), so every peer flies alike.
#include <algorithm>
#include <climits>
#include <cmath>

#include "Foundation/common/Format.h"
#include "Foundation/common/Log.h"
#include "Foundation/math/Scalar.h"
#include "Foundation/math/Transcendental.h"
#include "GameComponents/GameMap/GameMap.h"
#include "GameComponents/GameMap/Path.h"
#include "GameComponents/GameObjects/Airplane/Airplane.h"
#include "GameComponents/GameObjects/GameObject/GameObjectCommands.h"
#include "GameComponents/GameObjects/Unit/UnitGeometry.h"

namespace objects {

namespace {

using Command = GameObjectCommand;

// Serves as a limit for lengths and for squared lengths alike. At or below it a direction counts
// as missing and the caller picks a substitute, so nothing is steered along, or divided by, a
// near-zero vector.
constexpr float OrderEpsilon = math::Epsilon;
// The follow distances of the two approach legs, out along the runway's line.
constexpr float ApproachFar = 400.0f;
constexpr float ApproachNear = 200.0f;
// In ticks. UpdateFollow looks at the leader again only after this many, so a follow point found
// at tick 100 stands until tick 110.
constexpr std::int32_t FollowInterval = 10;
// A strafing burst starts when the dive is this close to its angle; an interceptor fires within
// this angle of its target.
constexpr float DiveTolerance = math::Pi * 0.1111111f;
// About 5 degrees to either side of the nose, measured on the flat plane only, so a difference in
// height does not count against it. DiveTolerance is about 20 degrees.
constexpr float InterceptCone = 0.0872665f;
constexpr float Gravity = 9.81f;
// The smallest sine of a dive angle the geometry divides by.
constexpr float SteepestShallowDive = 0.01f;

float FlatDistance(const math::vec3& a, const math::vec3& b) {
  const float dx = a.x - b.x;
  const float dz = a.z - b.z;
  return std::sqrt(dx * dx + dz * dz);
}

// The horizontal unit vector from a to b; zero when b lies straight above or below a.
math::vec3 FlatDirection(const math::vec3& from, const math::vec3& to) {
  // Normalize2 gives zero for points on one vertical line, so callers that need a real direction
  // must test the result's length.
  const math::vec2 d = math::Normalize2(math::vec2(to.x - from.x, to.z - from.z));
  return math::vec3(d.x, 0.0f, d.y);
}

math::vec3 AtHeight(math::vec3 point, float height) {
  point.y = height;
  return point;
}

// The point on the ground under the given one, never below sea level 0.
math::vec3 GroundPoint(const math::vec3& point) {
  float height = 0.0f;
  map::GameMap::Instance().GetGridHeight(point, height);
  return AtHeight(point, std::max(height, 0.0f));
}

// The take-off run heads for AirfieldEndLocator. A field without landing locators of its own (-1)
// is therefore landed on the other way round: touch down at the take-off end, then roll back to
// its start.
int LandingStartLocator(const GameObjectDesc& desc) {
  return desc.LandingStartLocator != -1 ? desc.LandingStartLocator : desc.AirfieldEndLocator;
}

int LandingEndLocator(const GameObjectDesc& desc) {
  return desc.LandingEndLocator != -1 ? desc.LandingEndLocator : desc.AirfieldStartLocator;
}

// Passing this test means that the locators the landing helpers fall back on exist in the model,
// so UpdateFollow can always compute a runway line after it.
bool HasRunwayLocators(const GameObject& object) {
  const GameObjectDescPtr& desc = object.GetDesc();
  const ModelInstance& model = object.GetModel();
  return desc && model.IsValid() && model.IsValidLocator(desc->AirfieldSpawnLocator) &&
         model.IsValidLocator(desc->AirfieldStartLocator) && model.IsValidLocator(desc->AirfieldEndLocator);
}

}  // namespace

// ---- Shared steps of the runs ---------------------------------------------------------------------

bool Airplane::HasRunAmmo() const {
  if (!Armament.Desc || Armament.Desc->GunDescs.empty()) return false;
  const ArmamentDesc::GunDescriptor& gun = Armament.Desc->GunDescs.front();
  const std::int32_t stock = gun.UseAmmo == 0 ? GetMaxAmmo1() : GetMaxAmmo2();
  return stock >= gun.AmmoAmount;
}

// Relies on the numeric order of the modes. Above Flying the order fails for good. Below Flying,
// or while an earlier path still has points, the result is false but the command stays New, so a
// later call tries again.
bool Airplane::MayStartRun(GameObjectCommand& command, bool waitForPath) {
  const std::int32_t mode = Next().Mode;
  if (mode > Flying) {
    command.State = Command::Failed;
    return false;
  }
  if (mode < Flying) return false;
  return !(waitForPath && CurrentPath && !CurrentPath->Empty());
}

// The burst has no planned length: INT_MAX rounds keep the count from ending it, and StopBurst
// does so instead. The zero countdown lets the very next BurstStep fire without waiting for a
// reload.
void Airplane::StartBurst() {
  FireState |= BurstOn;
  ShotCountdown = 0;
  if (Armament.Guns.empty()) return;
  GunState& gun = Armament.Guns.front();
  gun.ShotsLeft = gun.BurstSize = INT_MAX;
  // Continuous direct fire: its sound starts with the first round.
  gun.Indirect = 0;
  BurstSoundPending = 1;
}

void Airplane::StopBurst() {
  FireState &= ~BurstOn;
  if (Armament.Guns.empty()) return;
  GunState& gun = Armament.Guns.front();
  gun.ShotsLeft = gun.BurstSize = 1;
  if (Armament.Desc && !Armament.Desc->GunDescs.empty()) StopSound(Armament.Desc->GunDescs.front().Sound);
}

// The caller sets the gun's TargetPoint first, as the round is aimed at whatever is stored there.
// With a ReloadTime of 5 the countdown runs 4, 3, 2, 1, 0 and the fifth call after a shot fires
// again; a time of 0 or 1 fires on every call. Too little ammunition ends the burst.
void Airplane::BurstStep() {
  if (!(FireState & BurstOn) || Armament.Guns.empty() || !Armament.Desc) return;
  if (--ShotCountdown > 0) return;
  const ArmamentDesc::GunDescriptor& desc = Armament.Desc->GunDescs.front();
  const std::int32_t ammo = desc.UseAmmo == 1 ? Armament.Ammo2 : Armament.Ammo1;
  if (ammo < desc.AmmoAmount) {
    StopBurst();
    return;
  }
  ShotCountdown = std::max(1, desc.ReloadTime);
  FireBurstRound(0, Armament.Guns.front().TargetPoint);
}

// ---- Move -----------------------------------------------------------------------------------------

void Airplane::MoveTo(GameObjectCommand& command, const math::vec3& point, float /*radius*/) {
  // The order only stores a goal at flying height and asks for Pathfinding; OnPathfinding later
  // turns the goal into a path, and waits while a burst is on. An airplane still taxiing or
  // climbing leaves the command New, so the move starts once it is Flying.
  AirplaneState& next = NextPlane();
  if (command.State == Command::New) {
    if (next.Mode > Flying) {
      command.State = Command::Failed;
      return;
    }
    if (next.Mode < Flying) return;
    const AirplaneDesc* desc = PlaneDesc();
    command.State = Command::Running;
    next.Goal = AtHeight(point, desc ? desc->FlyingHeight : point.y);
    SetMoveState(next, Pathfinding);
    MoveFlags |= MoveActive;
    SetFlags(flags::Changed);
    return;
  }
  if (command.State == Command::Running && CanMove()) return;
  if (command.HasEnded()) return;
  // Reached by a cancelled command, or by a running one whose airplane can no longer move.
  StopMovement();
  command.State = Command::Failed;
}

void Airplane::TurnTo(GameObjectCommand& command, const math::vec3& /*point*/) { command.State = Command::Failed; }

// ---- Strafing run ---------------------------------------------------------------------------------

void Airplane::Assault(GameObjectCommand& command, const math::vec3& point) {
  const AirplaneDesc* desc = PlaneDesc();
  AirplaneState& next = NextPlane();
  if (command.State == Command::New) {
    if (!MayStartRun(command, true)) return;
    command.State = Command::Running;
    HumanAttack = command.IsHuman ? 1 : 0;
    if (!desc || !HasRunAmmo()) {
      command.State = Command::Failed;
      if (desc && command.IsHuman) PlaySound(desc->AcknowledgeSound.OutOfAmmo);
      return;
    }
    AttackPoint = GroundPoint(point);
    const float height = desc->FlyingHeight;
    const float sine = std::max(math::Sin(desc->AssaultAngle), SteepestShallowDive);
    // The ground distance covered by a dive from flying height at AssaultAngle. For a height of
    // 100 and 45 degrees b is 100; at 30 degrees it is about 173. The lower limit on the sine
    // keeps b finite for a nearly flat angle.
    const float b = height * math::Cos(desc->AssaultAngle) / sine;
    const math::vec3 position = next.GetPosition();
    math::vec3 toward = FlatDirection(position, AttackPoint);
    if (FlatDistance(position, AttackPoint) <= OrderEpsilon || toward.LengthSquared() <= OrderEpsilon) {
      // Straight above the target: dive in from any side.
      const float angle = (static_cast<float>(random_.Next()) / 16383.5f - 1.0f) * math::Pi;
      toward = math::vec3(-math::Cos(angle), 0.0f, -math::Sin(angle));
    }
    const math::vec3 start = AtHeight(AttackPoint - toward * b, height);
    next.Goal = start;
    const map::PathPtr path(new map::Path());
    // Too near to line up, the airplane first flies to a point 3b behind the start of the dive.
    // With b = 100 and the airplane 250 short of the target, the start is 150 away, less than 2b,
    // so the lead-in point lies 400 before the target. From 350 away the start is 250 off and no
    // lead-in is added.
    if (2.0f * b >= FlatDistance(position, start) || FlatDistance(position, AttackPoint) < 2.0f * b) {
      path->PushBack(AtHeight(start - toward * (3.0f * b), height), nullptr);
    }
    path->PushBack(start, nullptr);
    // The dive ends short of the target. With height 100, 45 degrees, AssaultMinHeight 20 and a
    // target at height 0, the bottom is 28.3 back along the dive: 20 before the target and 20
    // above it. The next point continues the same line to three times its flat length, 140 past
    // the target, and climbs back to flying height.
    const math::vec3 bottom = AttackPoint - math::Normalize(AttackPoint - start) * (desc->AssaultMinHeight / sine);
    path->PushBack(bottom, nullptr);
    path->PushBack(AtHeight(start + (bottom - start) * 3.0f, height), nullptr);
    AttackRadius = desc->DistanceToDestination + FlatDistance(AttackPoint, bottom);
    // AttackRun is one of the modes in which UpdateTurn pitches toward the waypoint's height. In
    // Flying the pitch is held at zero and the airplane would never dive.
    SetMode(next, AttackRun);
    SetPath(path);
    StartPath();
    FireState |= AttackRunning;
    return;
  }
  if (command.HasEnded()) return;
  if (command.State == Command::Cancelled || IsDyingOrDead() || !desc) {
    // Ending takes two calls when a burst is on: this one stops the guns, and the next finds the
    // command still cancelled, or the airplane still dying, and ends the attack.
    if (FireState & BurstOn) {
      StopBurst();
      return;
    }
    EndAttack();
    command.State = Command::Failed;
    return;
  }
  const math::vec3 nose = math::TransformNormal(math::AxisX, next.Matrix);
  // Fewer than three points left means that the start of the dive has been passed, with or without
  // a lead-in, so no burst can begin on the way there.
  const bool shortPath = CurrentPath && CurrentPath->Size() < 3;
  if (!(FireState & BurstOn) && shortPath) {
    // The angle between the nose and straight down. In a 30 degree dive nose.y is -0.5, which
    // gives 60 degrees, the same as 90 minus AssaultAngle. The clamp keeps rounding from pushing
    // the value outside the range of Acos.
    const float fromDown = math::Acos(std::clamp(-nose.y, -1.0f, 1.0f));
    if (std::fabs(fromDown - (math::HalfPi - desc->AssaultAngle)) < DiveTolerance) StartBurst();
  }
  if ((FireState & BurstOn) && !Armament.Guns.empty()) {
    const float reach = Armament.Desc && !Armament.Desc->GunDescs.empty() ? Armament.Desc->GunDescs.front().DirectMaxRadius
                                                                           : 0.0f;
    // The guns shoot along the nose and not at AttackPoint, so the hits wander over the ground as
    // the airplane dives. The point is moved every call because the nose moves too.
    Armament.Guns.front().TargetPoint = next.GetPosition() + nose * std::max(reach, desc->FlyingHeight * 2.0f);
    BurstStep();
  }
  const bool low = next.GetPosition().y <= AttackPoint.y + desc->AssaultMinHeight + 1.0f;
  if (IsInAttackZone() || ((FireState & BurstOn) && low)) {
    if (!(FireState & BurstOn)) {
      EndAttack();
      command.State = Command::Failed;
      return;
    }
    StopBurst();
    // Dropping the bottom point early makes the airplane pull up toward the exit point. When the
    // exit point is the only one left it must stay, since OnReachedGoal would then clear the path
    // and end the run's mode.
    if (!CurrentPath || CurrentPath->Size() > 1) SetMoveState(next, ReachedGoal);
  }
}

// ---- Bombing run ----------------------------------------------------------------------------------

void Airplane::Bomb(GameObjectCommand& command, const math::vec3& point) {
  const AirplaneDesc* desc = PlaneDesc();
  AirplaneState& next = NextPlane();
  if (command.State == Command::New) {
    if (!MayStartRun(command, true)) return;
    command.State = Command::Running;
    if (!desc || desc->BombLocator < 0) {
      debug::LogFormat(common::format(L"Invalid bomb locator at %s") % DescName);
      command.State = Command::Failed;
      return;
    }
    if (Armament.Guns.empty()) {
      debug::LogFormat(common::format(L"Invalid gun index %d for bomb") % 0);
      command.State = Command::Failed;
      return;
    }
    AttackPoint = GroundPoint(point);
    const math::vec3 position = next.GetPosition();
    const float v = TableSpeed(1) * 10.0f;
    // Below its target an airplane releases straight over it.
    const float h = std::max((position.y - AttackPoint.y) * Gravity * 2.0f + v * v, v * v);
    // The flat distance a bomb covers while falling, used as the release radius: v * (sqrt(v * v +
    // 2 * g * height) - v) / g. With v = 20 and a height of 100 this is 20 * (48.6 - 20) / 9.81,
    // about 58.
    AttackRadius = std::max(v * (std::sqrt(h) - v) / Gravity, 0.0f);
    const math::vec3 target = AtHeight(AttackPoint, desc->FlyingHeight);
    next.Goal = target;
    const map::PathPtr path(new map::Path());
    // Within five release radii there is no room to line up. The airplane passes over the target
    // to a point five radii beyond it and comes back; with a radius of 58 that point is 290 past
    // the target. If it is right overhead, the nose gives the direction.
    if (FlatDistance(position, AttackPoint) < 5.0f * AttackRadius) {
      math::vec3 toward = FlatDirection(position, AttackPoint);
      if (toward.LengthSquared() <= OrderEpsilon) toward = FlatDirection(math::vec3(), math::TransformNormal(math::AxisX, next.Matrix));
      const math::vec3 over = AtHeight(AttackPoint + toward * (5.0f * AttackRadius), desc->FlyingHeight);
      next.Goal = over;
      path->PushBack(over, nullptr);
    }
    path->PushBack(target, nullptr);
    SetMode(next, AttackRun);
    SetPath(path);
    StartPath();
    HumanAttack = command.IsHuman ? 1 : 0;
    if (!HasRunAmmo()) {
      // The run is flown all the same, without bombs.
      command.State = Command::Failed;
      if (command.IsHuman) PlaySound(desc->AcknowledgeSound.OutOfAmmo);
      return;
    }
    FireState |= AttackRunning;
    BombCountdown = 0;
    return;
  }
  if (command.HasEnded()) return;
  if (command.State == Command::Cancelled || IsDyingOrDead() || !desc) {
    FireState &= ~AttackRunning;
    command.State = Command::Done;
    return;
  }
  // A path with two points is still on its outward leg, so the first pass over the target drops
  // nothing. Only the last leg bombs, for as long as the airplane is inside the release radius.
  if (IsInAttackZone() && CurrentPath && CurrentPath->Size() < 2) {
    if (BombCountdown < 1) {
      const ArmamentDesc::GunDescriptor& gun = Armament.Desc->GunDescs.front();
      GunState& state = Armament.Guns.front();
      state.TargetPoint = AttackPoint;
      state.Target.reset();
      math::mat4x4 locator;
      if (model_.IsValid() && model_.IsValidLocator(desc->BombLocator)) locator = model_.GetLocatorMatrix(desc->BombLocator);
      std::int32_t& ammo = gun.UseAmmo == 0 ? Armament.Ammo1 : Armament.Ammo2;
      if (ammo >= gun.AmmoAmount) {
        // Bombs bypass BurstStep, so their ammunition is taken here. Once it runs short no more
        // shells leave, but the run is still flown to its end.
        ammo -= gun.AmmoAmount;
        FireShell(0, gun.ShellDesc, gun.DetonationDesc, locator * current_.Matrix);
      }
      BombCountdown = gun.ReloadTime;
    }
    --BombCountdown;
  }
  // OnReachedGoal removes the path when the last point is reached, and that is what ends the run
  // here.
  if (!CurrentPath || CurrentPath->Empty()) {
    EndAttack();
    command.State = Command::Failed;
  }
}

// ---- Interception ---------------------------------------------------------------------------------

void Airplane::Intercept(GameObjectCommand& command, GameObjectPtr target) {
  const AirplaneDesc* desc = PlaneDesc();
  AirplaneState& next = NextPlane();
  if (command.State == Command::New) {
    if (!MayStartRun(command, true)) return;
    if (!target || !(target->GetFlags() & flags::Aerial) || !desc) {
      command.State = Command::Failed;
      return;
    }
    command.State = Command::Running;
    SetMode(next, Flying);
    FireState |= AttackRunning;
    HumanAttack = command.IsHuman ? 1 : 0;
    return;
  }
  if (command.HasEnded()) return;
  if (command.State == Command::Cancelled || !target || target->IsDyingOrDead() || IsDyingOrDead() || !desc) {
    SetPath(nullptr);
    StopBurst();
    EndAttack();
    command.State = Command::Failed;
    return;
  }
  if (!HasRunAmmo()) {
    EndAttack();
    command.State = Command::Failed;
    PlaySound(desc->AcknowledgeSound.OutOfAmmo);
    return;
  }
  const math::vec3 aim = target->CurrentState().GetPosition();
  // The path is rebuilt on each call toward the target's present position, without leading it. The
  // interceptor keeps to its own flying height and, being in Flying, stays level, so it turns
  // after the target but does not climb or dive to it.
  next.Goal = AtHeight(aim, desc->FlyingHeight);
  FlyTo(next.Goal);
  SetMode(next, Flying);

  // HasRunAmmo has just passed, so the armament descriptor and its first gun exist.
  const ArmamentDesc::GunDescriptor& gun = Armament.Desc->GunDescs.front();
  const math::vec3 position = next.GetPosition();
  const math::vec3 nose = math::TransformNormal(math::AxisX, next.Matrix);
  const float off = math::AngleBetween2D(math::Normalize2(math::vec2(nose.x, nose.z)),
                                         math::Normalize2(math::vec2(aim.x - position.x, aim.z - position.z)));
  if (math::Distance(position, aim) <= gun.DirectMaxRadius && std::fabs(off) <= InterceptCone) {
    if (!(FireState & BurstOn) && CurrentPath && CurrentPath->Size() < 3) StartBurst();
    if (FireState & BurstOn) {
      Armament.Guns.front().TargetPoint = aim;
      BurstStep();
    }
  } else if (FireState & BurstOn) {
    StopBurst();
  }
}

// ---- Sortie ---------------------------------------------------------------------------------------

bool Airplane::SendOnMission(const math::vec3& point) {
  if (!MoveCommands.empty() || !HasAirfield()) return false;
  bool direct = false;
  if (Armament.Desc) {
    for (const ArmamentDesc::GunDescriptor& gun : Armament.Desc->GunDescs) direct = direct || gun.CanFireDirect;
  }
  // Held separately because Airfield is reset when the airplane leaves the runway, while the
  // landing order must still know where to return.
  const GameObjectPtr airfield = Airfield;
  (new UnloadCommand(GameObjectPtr(this), false))->Post(*airfield, Command::Append);
  if (!direct) {
    (new BombCommand(point, false))->Post(*this, Command::Replace);
  } else {
    // Two strafing runs, each shifted by one draw used on all axes. A draw of 0 gives -10 and one
    // of 32767 gives +10, so the aim moves along a diagonal; Assault then replaces the height with
    // that of the ground.
    math::RandomGenerator& random = airfield->GetRandomGenerator();
    for (const std::int32_t mode : {Command::Replace, Command::Append}) {
      const float r = (static_cast<float>(random.Next()) / 16383.5f - 1.0f) * 10.0f;
      (new AssaultCommand(point + math::vec3(r, r, r), false))->Post(*this, mode);
    }
  }
  (new LandingCommand(airfield, false))->Post(*this, Command::Replace);
  return true;
}

void Airplane::SendSquadron(const Cargo& passengers, const math::vec3& point) {
  // A copy: a sortie may change the list it walks.
  const std::vector<GameObjectPtr> members = passengers.Members();
  // Walks from the last passenger to the first. The type and Aerial checks must come before the
  // cast, which does no check of its own.
  for (auto it = members.rbegin(); it != members.rend(); ++it) {
    if ((*it)->GetLeafId() == Id && ((*it)->GetFlags() & flags::Aerial)) static_cast<Airplane&>(**it).SendOnMission(point);
  }
}

// ---- Landing --------------------------------------------------------------------------------------

bool Airplane::IsInAttackZone() const {
  // Height is ignored, so the zone is an upright cylinder around AttackPoint. Assault and Bomb
  // each set its radius when their run starts.
  return FlatDistance(Next().GetPosition(), AttackPoint) <= AttackRadius;
}

// Measures the way to Goal, the follow point UpdateFollow sets, and not to the leader itself.
// Without a leader it is true, which lets Landing go on through the descent and the roll.
bool Airplane::IsNearLeader() const {
  if (!Leader) return true;
  const UnitDesc* desc = GetUnitDesc();
  return math::Distance(Next().Goal, Next().GetPosition()) <= (desc ? desc->DistanceToDestination : 0.0f);
}

void Airplane::UpdateFollow() {
  if (!Leader) return;
  AirplaneState& next = NextPlane();
  if (FollowTick != 0 && next.Tick < FollowTick + FollowInterval) return;
  FollowTick = next.Tick;
  if (Leader->IsDyingOrDead()) {
    Leader.reset();
    SetMoveState(next, Moving);
    return;
  }
  const AirplaneDesc* desc = PlaneDesc();
  if (!desc) return;
  math::vec3 point = Leader->CurrentState().GetPosition();
  if (HasRunwayLocators(*Leader)) {
    const GameObjectDesc& field = *Leader->GetDesc();
    const ModelInstance& model = Leader->GetModel();
    math::vec3 start;
    math::vec3 end;
    model.GetLocatorPosition(start, model.IsValidLocator(LandingStartLocator(field)) ? LandingStartLocator(field)
                                                                                     : field.AirfieldEndLocator);
    model.GetLocatorPosition(end, model.IsValidLocator(LandingEndLocator(field)) ? LandingEndLocator(field)
                                                                                 : field.AirfieldStartLocator);
    // Extends the runway line outward past the touch-down end. With start at x = 0, end at x = 100
    // and a FollowDistance of 400, the point is x = -400 in the airfield's frame. Going through
    // the leader's current matrix keeps it right when the airfield moves or turns.
    point = math::Transform(start + math::Normalize(start - end) * FollowDistance, Leader->CurrentState().Matrix);
    point.y = desc->FlyingHeight;
  }
  // Small shifts of the point are ignored, so the path is not rebuilt at every interval.
  if (math::Distance(point, next.Goal) > desc->DistanceToDestination) {
    next.Goal = point;
    SetMoveState(next, Pathfinding);
  }
}

// Each call advances at most one stage: Flying, Approach, Descent, LandingRun, TaxiToParking. The
// far and near follow points lie on one line with the runway, so flying from one to the other
// points the nose down it. Parking is finished by OnSlowdown, which posts the load command.
void Airplane::Landing(GameObjectCommand& command, GameObjectPtr airfield) {
  AirplaneState& next = NextPlane();
  const AirplaneDesc* desc = PlaneDesc();
  const bool gone = !IsRealObject(airfield) || airfield->IsDyingOrDead();
  if (command.State == Command::New) {
    if (!AttackCommands.empty()) return;
    if (next.Mode > Flying || !desc || gone) {
      command.State = Command::Failed;
      return;
    }
    if (next.Mode < Flying) return;
    command.State = Command::Running;
    SetLeader(airfield, ApproachFar);
    return;
  }
  if (command.HasEnded()) return;
  if (command.State == Command::Cancelled || !CanMove() || IsDyingOrDead() || !desc) {
    StopMovement();
    command.State = Command::Failed;
    return;
  }
  if (gone && !HasAirfield()) {
    // The airfield was destroyed on the way: the airplane flies straight on.
    Leader.reset();
    if (next.Mode == Approach || next.Mode == Descent) SetMode(next, Flying);
    command.State = Command::Failed;
    return;
  }
  if (!IsNearLeader()) return;
  const GameObjectDesc* field = airfield->GetDesc().get();
  if (!field) return;
  const ModelInstance& model = airfield->GetModel();
  const auto locatorPosition = [&](int locator) {
    math::vec3 position;
    if (model.IsValid() && model.IsValidLocator(locator)) model.GetLocatorPosition(position, locator);
    return position;
  };
  if (!HasAirfield()) {
    if (next.Mode == Flying) {
      SetMode(next, Approach);
      SetLeader(airfield, ApproachNear);
    } else if (next.Mode == Approach) {
      SetMode(next, Descent);
      // Without this UpdateFollow would keep replacing the goal with the approach point, and the
      // airplane would not come down.
      Leader.reset();
      next.Goal = math::Transform(locatorPosition(LandingStartLocator(*field)), airfield->CurrentState().Matrix);
      SetMoveState(next, Pathfinding);
    } else if (next.Mode == Descent && math::Distance(current_.GetPosition(), next.Goal) <= desc->DistanceToDestination) {
      SetMode(next, LandingRun);
      MoveFlags |= MoveActive;
      // From here HasAirfield is true and the next state works in the airfield's frame. Goal is
      // therefore the bare locator position, while the descent's goal was transformed into the
      // world.
      Airfield = airfield;
      const math::vec3 end = locatorPosition(LandingEndLocator(*field));
      const math::vec3 start = locatorPosition(LandingStartLocator(*field));
      next.Goal = end;
      SetMoveState(next, Pathfinding);
      math::vec3 local = math::Transform(current_.GetPosition(), airfield->CurrentState().Inverse);
      // On the runway's line between its two ends.
      const float q = FlatDistance(local, end);
      const float v = FlatDistance(local, start);
      // Blends the two end heights by flat distance. With start at 4, end at 2, q = 75 and v = 25
      // the height is 2 + 2 * 0.75 = 3.5. If both distances vanish, the end's height is used and a
      // division by zero avoided.
      local.y = q + v <= OrderEpsilon ? end.y : end.y + (start.y - end.y) * q / (q + v);
      const math::vec3 heading = math::TransformNormal(math::TransformNormal(math::AxisX, current_.Matrix),
                                                       airfield->CurrentState().Inverse);
      // The minus sign matches the flight model, where a yaw points along (cos, 0, -sin). A nose
      // with no flat part gives no angle, so yaw is 0.
      const float yaw = heading.x * heading.x + heading.z * heading.z > OrderEpsilon ? math::Atan2(-heading.z, heading.x)
                                                                                      : 0.0f;
      next.Pitch = 0.0f;
      next.Set(math::AxisY, yaw, local);
      // The flight model measures distances on the field from LocalTransform, so it must hold the
      // touch-down place before the next path or step uses it.
      LocalTransform = next.Matrix;
      StopSound(desc->UnitSound.Moving);
      PlaySound(desc->SlowdownSound);
    }
    return;
  }
  if (next.Mode == LandingRun && math::Distance(LocalTransform.GetTranslation(), next.Goal) <= desc->DistanceToDestination) {
    SetMode(next, TaxiToParking);
    MoveFlags |= MoveActive;
    const auto* carrier = dynamic_cast<const Unit*>(airfield.get());
    const UnitDesc* carrierDesc = carrier ? carrier->GetUnitDesc() : nullptr;
    // The number already aboard is the index of the next place: with two passengers the airplane
    // takes PassengersLocators[2], the third entry. An airfield that is not a Unit, or a negative
    // entry, also leads to the spawn point.
    const std::size_t k = carrier ? carrier->GetPassengers().Size() : 0;
    // A place beyond the list (a full airfield) parks at the spawn point.
    int locator = carrierDesc && k < carrierDesc->PassengersLocators.size() ? carrierDesc->PassengersLocators[k] : -1;
    if (locator < 0) locator = field->AirfieldSpawnLocator;
    next.Goal = locatorPosition(locator);
    SetMoveState(next, Pathfinding);
  }
}

}  // namespace objects
