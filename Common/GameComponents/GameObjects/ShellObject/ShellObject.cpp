/*
 * Flies projectiles along a curve fixed at launch. Launch solves the start velocity and the
 * acceleration; Live evaluates PositionAt for the current tick, traces the segment to that point,
 * and either moves the object there or stops it at the hit and calls the virtual Hit. Set-up
 * builds the trail systems, which UpdateTraces later places through the same index.
 */
#include "GameComponents/GameObjects/ShellObject/ShellObject.h"

#include <algorithm>
#include <cmath>
#include <exception>

#include "Descs/objects/ShellObjectDesc.h"
#include "Foundation/common/Exception.h"
#include "GameComponents/GameMap/GameMap.h"
#include "GameComponents/GameObjects/Unit/Unit.h"
#include "Particles/ParticleSystemPool.h"

namespace objects {

namespace {

float ShellSpeedOf(const GameObject& object) {
  const auto* desc = dynamic_cast<const ShellObjectDesc*>(object.GetDesc().get());
  return desc ? desc->Speed : 0.0f;
}

}  // namespace

void ShellObject::ReinitializeFromDesc() {
  GameObject::ReinitializeFromDesc();
  // Launch halves this value, so set-up has to restore the full one.
  acceleration_ = math::vec3(0.0f, -0.5f, 0.0f);
  traceSystems_.clear();
  const auto* desc = dynamic_cast<const ShellObjectDesc*>(GetDesc().get());
  if (!desc) return;
  if (!GetModel().IsValid() && !desc->Traces.empty()) {
    throw common::failure(COMMON_HERE, L"%s should be model object") % DescName;
  }
  traceSystems_.reserve(desc->Traces.size());
  for (const ShellObjectDesc::TraceDescriptor& trace : desc->Traces) {
    if (!GetModel().IsValidLocator(trace.Locator)) {
      throw common::failure(COMMON_HERE, L"Incorrect TraceLocator(%i) in %s") % trace.Locator % DescName;
    }
    partsys::ParticleSystemPtr system;
    try {
      system = partsys::ParticleSystemPool::Instance().Create(trace.ParticleSystem);
    } catch (const std::exception&) {
      // Trails are drawing only: a missing template costs the trail, never the shell.
    }
    // A null is stored too, so that index i still matches Traces[i] in UpdateTraces.
    traceSystems_.push_back(system);
  }
}

void ShellObject::DoUpdateAnimation(float factor) {
  GameObject::DoUpdateAnimation(factor);
  UpdateTraces();
}

void ShellObject::UpdateTraces() {
  if (traceSystems_.empty()) return;
  const auto* desc = dynamic_cast<const ShellObjectDesc*>(GetDesc().get());
  if (!desc) return;
  const bool visible = HasFlags(flags::Visible | flags::VisibleByCamera);
  const std::size_t count = std::min(traceSystems_.size(), desc->Traces.size());
  for (std::size_t i = 0; i < count; ++i) {
    const partsys::ParticleSystemPtr& system = traceSystems_[i];
    if (!system) continue;
    math::mat4x4 locator;
    GetModel().GetLocatorTransform(desc->Traces[i].Locator, locator);
    system->SetTransform(locator * GetRenderTransform());
    system->SetVisible(visible);
  }
}

void ShellObject::Launch(Unit& unit, std::int32_t gun, const std::wstring& detonationDesc, const math::vec3& direction,
                         const math::vec3& aim) {
  launched_ = true;
  launcherId_ = unit.GetId();
  gun_ = gun;
  detonationDesc_ = detonationDesc;
  direction_ = direction;
  aim_ = aim;
  carrierSpeed_ = unit.CurrentUnitState().GetSpeed();

  const math::mat4x4& carrier = unit.CurrentState().Matrix;
  const math::vec3 c = math::vec3(carrier.m[0][0], carrier.m[0][1], carrier.m[0][2]) * carrierSpeed_;
  startPosition_ = CurrentState().GetPosition() + math::vec3(0.0f, 1.0f, 0.0f);
  const float speed = ShellSpeedOf(*this);
  const math::vec3 h(direction.x * speed, 0.0f, direction.z * speed);
  const float flat = std::sqrt(h.x * h.x + h.z * h.z);
  const float distance = math::Length(aim - startPosition_);
  // A shell that cannot move horizontally has no flight time; it is launched straight with the carrier.
  const float time = flat > math::Epsilon ? distance / flat : 0.0f;
  float vy = c.y;
  // Solves dy = vy*T + a*T*T/2 for vy, then adds the carrier's share. For a level aim 100 away at
  // horizontal speed 10, T is 10; with a = -0.5 and a carrier at rest, vy is 2.5 and the curve is
  // back at its start height at T.
  if (time > math::Epsilon) vy += (aim.y - startPosition_.y) / time - acceleration_.y * time * 0.5f;
  // PositionAt multiplies by t squared without the one half, so the half is folded in here, after
  // vy has used the full value.
  acceleration_ *= 0.5f;
  velocity_ = math::vec3(h.x + c.x, vy, h.z + c.z);
  launchTick_ = unit.CurrentState().Tick;
  SetFlags(flags::Changed);
}

// Overwrites what Launch computed, so it has to be called after it.
void ShellObject::LevelFlight(float height) {
  startPosition_.y = height;
  velocity_.y = 0.0f;
  acceleration_ = math::vec3();
}

void ShellObject::Live(int tick) {
  SetFlags(flags::Changed, false);
  GameObject::Live(tick);
  if (IsDyingOrDead()) return;
  if (!launched_) {
    if (loaded_) Die();
    return;
  }
  // A zero speed, or a descriptor of another type, leaves even a launched projectile where it is.
  if (ShellSpeedOf(*this) <= 0.0f) return;

  const GameObjectState& current = CurrentState();
  const math::vec3 from = current.GetPosition();
  const float t = static_cast<float>(current.Tick - launchTick_);
  math::vec3 n = velocity_;
  if (n.Length() > math::Epsilon) {
    n.Normalize();
  } else {
    n = math::vec3();
  }
  // Crossing n with this again below gives the part of the current normal that is perpendicular to
  // the launch velocity, which becomes the new up vector.
  const math::vec3 side = math::Cross(current.Normal, n);
  const math::vec3 to = PositionAt(t);

  // Keeps the projectile referenced through Hit, because MoveObject still needs it afterwards.
  GameObjectPtr self(this);
  GameObjectPtr hitObject = self;
  math::vec3 end = to;
  int part = -1;
  auto& map = map::GameMap::Instance();
  const bool hit = map.TraceLine(from, to, end, hitObject, part) != 0;

  GameObjectState& next = NextStateRef();
  // Set before Hit, because Shell::Hit reads the explosion's place from the next state.
  next.SetTranslation(end);
  if (hit) {
    // No object, or one with id 0, counts as terrain.
    Hit(!hitObject || hitObject->GetId() == 0);
  } else {
    next.Normal = math::Cross(n, side);
    next.Rebuild();
  }
  SetFlags(flags::Changed);
  map.MoveObject(self);
}

void ShellObject::Hit(bool /*terrainHit*/) { Die(); }

void ShellObject::Die() {
  GameObject::Die();
  SpawnRemains();
}

}  // namespace objects
