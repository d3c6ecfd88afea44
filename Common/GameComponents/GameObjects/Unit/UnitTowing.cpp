// Towing: a tractor drives up to a towable gun, both turn their backs to each other, the gun's crew
// climbs into the tractor and the gun packs up, the tractor backs onto the gun's connector and the
// two are linked. While linked the gun follows every move of the tractor with its connector on the
// tractor's; released, the gun deploys and takes its crew back.
#include <algorithm>
#include <cfloat>
#include <cmath>

#include "Descs/objects/UnitDesc.h"
#include "GameComponents/GameMap/GameMap.h"
#include "GameComponents/GameObjects/GameObject/GameObjectCommands.h"
#include "GameComponents/GameObjects/Unit/Unit.h"

namespace objects {

namespace {

// Steps of the fine alignment: radians of heading and units of distance per tick.
constexpr float AlignTurnStep = 0.1f;
constexpr float AlignMoveStep = 0.1f;
// Turns between the bearings sharper than this swing the gun rigidly instead of dragging it.
constexpr float TrailerLimit = 0.7853982f;

math::vec2 Flat(const math::vec3& v) { return math::vec2(v.x, v.z); }

bool IsDyingOrDeadUnit(const Unit& unit) { return unit.IsDyingOrDead(); }

}  // namespace

math::vec3 Unit::ConnectorPoint(const math::mat4x4& world) const {
  math::vec3 point;
  const GameObjectDescPtr& desc = GetDesc();
  const UnitDesc* unitDesc = GetUnitDesc();
  if (desc && unitDesc && model_.IsValid() && model_.IsValidLocator(unitDesc->ConnectorLocator)) {
    model_.GetLocatorPosition(point, unitDesc->ConnectorLocator);
  }
  point.Transform(world);
  return point;
}

// ---- The link -----------------------------------------------------------------------------------

void Unit::SetTowedGun(Unit& tractor, const UnitPtr& gun) {
  ReleaseTowedGun(tractor);
  tractor.Towing = gun;
}

void Unit::SetTractor(Unit& gun, const UnitPtr& tractor) {
  ReleaseFromTractor(gun);
  gun.TowedBy = tractor;
}

void Unit::ReleaseTowedGun(Unit& tractor) {
  if (!tractor.Towing) return;
  const UnitPtr gun = tractor.Towing;
  tractor.Towing.reset();
  gun->RestoreOwnControl();
  SetTractor(*gun, nullptr);
  if (IsDyingOrDeadUnit(tractor) || IsDyingOrDeadUnit(*gun)) return;
  std::vector<UnitPtr>& nearby = tractor.NearbyUnits;
  const auto at = std::lower_bound(nearby.begin(), nearby.end(), gun->GetId(),
                                   [](const UnitPtr& unit, std::int32_t id) { return unit->GetId() < id; });
  if (at == nearby.end() || *at != gun) nearby.insert(at, gun);
}

void Unit::ReleaseFromTractor(Unit& gun) {
  if (!gun.TowedBy) return;
  const UnitPtr tractor = gun.TowedBy;
  gun.TowedBy.reset();
  SetTowedGun(*tractor, nullptr);
  (new PrepareToBattleCommand(tractor, false))->Post(gun, GameObjectCommand::Replace);
  UnitState& next = gun.NextUnitStateRef();
  if (IsDyingOrDeadUnit(gun) || IsDyingOrDeadUnit(*tractor)) {
    next.TargetSpeed = 0.0f;
  } else {
    next.Speed = 0.0f;
  }
  gun.SetFlags(flags::Changed);
}

void Unit::FinishConnect(bool failed) {
  if (StateCommands.empty()) return;
  ClearLeader();
  MoveFlags &= ~(ModeChange | TowPending);
  GameObjectCommand& command = *StateCommands.front();
  command.State = failed ? GameObjectCommand::Failed : GameObjectCommand::Done;
  if (command.IsHuman) OrderOrigin &= ~2;
}

// ---- The connect order --------------------------------------------------------------------------

void Unit::Connect(GameObjectCommand& command, GameObjectPtr target) {
  const UnitPtr gun(target && target->GetKind() == KindUnit ? dynamic_cast<Unit*>(target.get()) : nullptr);
  if (!gun || gun->GetId() == 0 || gun->IsLinked() || ((MoveFlags ^ gun->MoveFlags) & ModeChange) != 0) {
    ReleaseTowedGun(*this);
    FinishConnect(false);
    return;
  }
  if (!(Capabilities & CapTractor) || !(gun->Capabilities & CapTowable) || gun->IsDyingOrDead()) {
    FinishConnect(true);
    gun->MoveFlags &= ~ModeChange;
    return;
  }
  if (command.State == GameObjectCommand::New) {
    if (Towing) {
      ReleaseTowedGun(*this);
      command.State = GameObjectCommand::Done;
      return;
    }
    command.State = GameObjectCommand::Running;
    const math::mat4x4 identity;
    const float reach = (gun->ConnectorPoint(identity).Length() + ConnectorPoint(identity).Length()) * 1.5f;
    SetLeader(target, reach);
    if (command.IsHuman) OrderOrigin |= 2;
    return;
  }
  if (command.HasEnded()) return;

  if (command.State == GameObjectCommand::Cancelled || !CanMove() || !CanTurn() || !Leader) {
    ResetAim();
    gun->ResetAim();
    gun->MoveFlags &= ~ModeChange;
    FinishConnect(false);
    return;
  }
  if (!IsNearLeader()) return;

  bool aligned = false;
  if (AimingWholeUnitState == 2 && (MoveFlags & TowPending)) {
    UnitState& next = NextUnitStateRef();
    const math::vec3 tc = ConnectorPoint(next.Matrix);
    const math::vec3 gc = gun->ConnectorPoint(gun->NextState().Matrix);
    const math::vec3 forward(next.Matrix.m[0][0], next.Matrix.m[0][1], next.Matrix.m[0][2]);
    // The line the tractor lines up with runs from the gun's connector through the tractor's centre,
    // not through its hook: near the connector, or past it, the bearing of the hook means nothing
    // and turning after it rocks the tractor for ever. Far off the two lines agree. Measured from the
    // line to the forward axis, so that the steps below turn the tractor onto it; sliding along it
    // then closes the gap from either side.
    const float angle = math::AngleBetween2D(Flat(next.GetPosition() - gc), Flat(forward));
    math::vec3 gap = gc - tc;
    gap.y = 0.0f;
    if (gap.Length() <= AlignMoveStep) {
      aligned = true;
    } else if (std::fabs(angle) > AlignTurnStep) {
      next.SetAngle(next.Yaw + (angle < 0.0f ? AlignTurnStep : -AlignTurnStep));
      MoveFlags |= HeadingChanged;
    } else {
      next.SetTranslation(next.GetPosition() + math::Normalize(gap) * AlignMoveStep);
      MoveFlags |= HeadingChanged | PositionChanged;
    }
  }

  if (MoveFlags & TowPending) {
    if (AimingWholeUnitState == 3) {
      FinishConnect(true);
      return;
    }
    if (AimingWholeUnitState != 2 || gun->BattleState != March || !aligned) return;
    if (!MoveCommands.empty()) {
      MoveFlags |= MoveActive;
      StopMovement();
    }
    ResetAim();
    UnitState& gunNext = gun->NextUnitStateRef();
    math::vec3 gap = ConnectorPoint(NextState().Matrix) - gun->ConnectorPoint(gunNext.Matrix);
    gap.y = 0.0f;
    gunNext.SetTranslation(gunNext.GetPosition() + gap);
    SetTowedGun(*this, gun);
    SetTractor(*gun, UnitPtr(this));
    gun->MoveFlags |= PositionChanged | HeadingChanged;
    gun->SetFlags(flags::OwnControlled, false);
    gun->SetFlags(flags::Changed);
    gun->MoveFlags &= ~ModeChange;
    MoveFlags &= ~ModeChange;
    FinishConnect(false);
    return;
  }

  switch (gun->AimingWholeUnitState) {
    case 2:
      gun->ResetAim();
      (new PrepareToTransportCommand(GameObjectPtr(this), false))->Post(*gun, GameObjectCommand::Front);
      MoveFlags |= TowPending;
      break;
    case 3:
      ResetAim();
      gun->ResetAim();
      FinishConnect(true);
      break;
    case 0: {
      if (!MoveCommands.empty()) {
        MoveFlags |= MoveActive;
        StopMovement();
      }
      const math::vec3 own = CurrentState().GetPosition();
      const math::vec3 other = gun->CurrentState().GetPosition();
      // Each turns its back to the other: their connectors then face each other.
      TurnToFace(own * 2.0f - other);
      gun->TurnToFace(other * 2.0f - own);
      MoveFlags |= ModeChange;
      gun->MoveFlags |= ModeChange;
      FollowDistance = FLT_MAX;
      break;
    }
    default:
      break;
  }
}

// ---- Following the tractor ----------------------------------------------------------------------

void Unit::TowFollow() {
  if (!Towing) return;
  Unit& gun = *Towing;
  const UnitState& next = NextUnitState();
  const math::vec3 tp = next.GetPosition();
  const math::vec3 tc = ConnectorPoint(next.Matrix);
  const math::vec3 gp = gun.CurrentState().GetPosition();
  const math::vec3 gc = gun.ConnectorPoint(gun.CurrentState().Matrix);
  const float bearing = math::AngleBetween2D(Flat(gc - gp), Flat(tp - gp));
  const float swing = math::AngleBetween2D(Flat(gc - gp), Flat(tc - gp));

  UnitState& gunNext = gun.NextUnitStateRef();
  math::vec3 position = gunNext.GetPosition();
  float yaw = gunNext.Yaw;
  if (std::fabs(bearing - swing) <= TrailerLimit) {
    // A trailer: the gun slides along the line to the tractor's connector and turns onto it.
    const float pull = (tc - gp).Length() - (gc - gp).Length();
    position += math::Normalize(tc - gp) * pull;
    yaw += swing;
  } else {
    // A tight turn: the gun turns with the tractor as one rigid body.
    const float turn = next.Yaw - CurrentState().Yaw;
    math::mat4x4 rotation;
    rotation.RotationAxis(math::AxisY, turn);
    position += math::TransformNormal(tc - gc, rotation);
    yaw += turn;
  }
  gunNext.SetTranslation(position);
  gunNext.SetAngle(yaw);
  gun.SetFlags(flags::Changed);
  gun.MoveFlags |= PositionChanged | HeadingChanged;
  map::GameMap::Instance().MoveObject(UnitPtr(&gun));
}

}  // namespace objects
