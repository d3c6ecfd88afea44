/*
 * Runs an explosion from its effects to its death. Detonate picks particles, a decal and a sound
 * for the terrain code and stores the caliber; Live then counts the delay down, calls ApplyDamage
 * once and ends in Die when the burn ticks are used up. ApplyDamage finds its targets through
 * QueryObjectsInSphere, which narrows the map's object tree by the world sphere before testing
 * object boxes. SpawnExplosion ties creation, Detonate, Start and the hand-over to the map
 * together, in that order, and turns a failure into a log line.
 */
#include "GameComponents/GameObjects/EffectObject/Detonation.h"

#include <algorithm>
#include <cmath>
#include <exception>

#include "Foundation/common/Exception.h"
#include "Foundation/common/Format.h"
#include "Foundation/common/Log.h"
#include "Foundation/common/TextConversion.h"
#include "Foundation/managers/TimeManager.h"
#include "Foundation/math/Transcendental.h"
#include "GameComponents/GameMap/GameMap.h"
#include "GameComponents/GameObjects/EffectObject/ParticleTicks.h"
#include "GameComponents/ObjectManager/ObjectManager.h"
#include "Particles/ParticleSystemPool.h"

namespace objects {

namespace {

// 2 / 32767 as the single-precision constant the angle draw has always used.
constexpr float DetonationAngleStep = 6.103702e-05f;

// Wraps the draw into the list by remainder: a draw of 7 over three names picks index 1. The empty
// result is a static string because the function returns a reference that must outlive the call.
const std::wstring& PickDetonationName(const std::vector<std::wstring>& names, int draw) {
  static const std::wstring none;
  if (names.empty()) return none;
  return names[static_cast<std::size_t>(draw) % names.size()];
}

}  // namespace

Detonation::Detonation(const std::wstring& descName, std::int32_t id, const Transformation& placement)
    : GameObjectLeaf(descName, id, placement) {
  CompleteCreation();
}

void Detonation::ReinitializeFromDesc() {
  GameObject::ReinitializeFromDesc();
  // A delay below 1 means the damage has been dealt, so restoring the default arms the object
  // again.
  delay_ = DefaultDelay;
  caliber_ = -1.0f;
  burnTicks_ = 0;
  particleSystem_.reset();
}

void Detonation::StartParticles(const std::wstring& name) {
  if (name.empty()) return;
  // Cleared before the attempt, so a failed creation leaves no burn ticks and the object dies on
  // the first live Live call after its damage.
  particleSystem_.reset();
  burnTicks_ = 0;
  try {
    particleSystem_ = partsys::ParticleSystemPool::Instance().Create(name);
  } catch (const std::exception&) {
    // A template that cannot be found gives no effect; the explosion itself goes on.
    return;
  }
  particleSystem_->SetTransform(CurrentState().Matrix);
  // A result of -1 is neither counted down nor equal to zero in Live, so endless particles keep
  // the object from burning out.
  burnTicks_ = ParticleTicksOf(particleSystem_->GetLongestLifetime());
}

void Detonation::Detonate(int terrainType, float caliber) {
  terrainType_ = terrainType;
  const DetonationDesc& desc = GetLeafDesc();
  // The range test guards the index into Terrains; a code such as -1 takes the object-hit branch.
  if (terrainType >= 0 && terrainType <= LastTerrainCode) {
    const DetonationDesc::TerrainDescriptor& terrain = desc.Terrains[terrainType];
    StartParticles(PickDetonationName(terrain.Particles, random_.Next()));
    const std::wstring& decal = PickDetonationName(terrain.DecalDescs, random_.Next());
    if (!decal.empty()) {
      // Maps the draw to an angle around zero: 0 gives -Pi and 32767 gives about +Pi.
      const float angle = (static_cast<float>(random_.Next()) * DetonationAngleStep - 1.0f) * math::Pi;
      // A crater is drawing only: one that cannot be made costs the crater, never the explosion.
      try {
        map::GameMap::Instance().AddDecal(decal, CurrentState().GetPosition(), desc.DecalSize, angle);
      } catch (const std::exception&) {
        debug::LogFormat(common::format(L"Incorrect DecalDesc(%s) in %s!") % decal % DescName);
      }
    }
    PlaySound(terrain.Sound, true);
  } else {
    StartParticles(PickDetonationName(desc.ObjectParticles, random_.Next()));
    PlaySound(desc.ObjectSound, true);
  }
  // Kept for ApplyDamage, which runs later from Live.
  caliber_ = caliber;
}

void Detonation::Start() {
  if (desc_) PlaySound(desc_->GameObjectSound.IdleSound, true);
}

void Detonation::RenderEditor() { RenderDebugMarker(math::color4(1.0f, 1.0f, 1.0f, 1.0f)); }

void Detonation::Live(int tick) {
  SetFlags(flags::Changed, false);
  GameObject::Live(tick);
  if (IsDyingOrDead()) return;
  const std::int32_t elapsed = NextState().Tick - CurrentState().Tick;
  // The burn runs down alongside the delay. With one tick elapsed per call, delay 2 and burn 5,
  // damage falls on the second call and death on the fifth; with burn 0, death comes on the third.
  if (burnTicks_ > 0) burnTicks_ = std::max(0, burnTicks_ - elapsed);
  // Tested before the delay is reduced, so the call that deals the damage never also dies here,
  // and later calls cannot deal it again.
  if (delay_ < 1) {
    if (burnTicks_ == 0) Die();
    return;
  }
  delay_ -= elapsed;
  if (delay_ < 1) ApplyDamage();
}

void Detonation::Die() {
  GameObject::Die();
  SpawnRemains();
}

std::vector<GameObjectPtr> Detonation::QueryObjectsInSphere(const math::sphere& sphere) {
  std::vector<GameObjectPtr> found;
  auto consider = [&](const GameObjectPtr& object) {
    // Detonations are themselves of the transient kind, so one explosion does not hit another.
    if (!object || object->GetKind() == KindTransient) return;
    math::sphere local = sphere;
    // The sphere is moved into the object's own space, where its bounding box is defined, so a
    // rotated object is tested against its real box.
    local.Transform(object->CurrentState().Inverse);
    if (object->GetLocalBoundingBox().TestSphere(local)) found.push_back(object);
  };
  auto& map = map::GameMap::Instance();
  const auto& tree = map.GetObjectTree();
  std::vector<int> leaves;
  if (!tree.Empty()) tree.Walk([&](const math::box& b) { return b.TestSphere(sphere); }, leaves);
  for (const int leaf : leaves) {
    for (const GameObjectPtr& object : tree.GetLeaf(leaf).Objects) consider(object);
  }
  for (const GameObjectPtr& object : map.GetUnindexedObjects()) {
    // From the objects outside the tree, just the aerial ones are considered.
    if (object && (object->GetFlags() & flags::Aerial)) consider(object);
  }
  // Sorting by id makes the damage order independent of the tree walk and puts duplicates side by
  // side, which std::unique needs.
  std::sort(found.begin(), found.end(),
            [](const GameObjectPtr& a, const GameObjectPtr& b) { return a->GetId() < b->GetId(); });
  found.erase(std::unique(found.begin(), found.end(),
                          [](const GameObjectPtr& a, const GameObjectPtr& b) { return a->GetId() == b->GetId(); }),
              found.end());
  return found;
}

void Detonation::ApplyDamage() {
  const DetonationDesc& desc = GetLeafDesc();
  if (std::fabs(desc.Radius) <= math::Epsilon) return;
  const math::sphere sphere(CurrentState().GetPosition(), desc.Radius);
  std::vector<DamageZoneHit> hits;
  // The query returns its own list of pointers, so damage that changes the map does not disturb
  // this loop.
  for (const GameObjectPtr& object : QueryObjectsInSphere(sphere)) {
    if (object->IntersectSphere(sphere, hits)) object->CheckSplashDamage(desc.Damage, caliber_, hits, sphere);
  }
}

GameObjectPtr SpawnExplosion(const std::wstring& name, const Transformation& placement, int terrainCode, float caliber) {
  try {
    const GameObjectPtr object = CreateObject(name, placement);
    // The leaf id is checked before the cast because the name may describe another type of object,
    // which is then just started and added.
    if (object->GetLeafId() == Detonation::Id) static_cast<Detonation&>(*object).Detonate(terrainCode, caliber);
    object->Start();
    map::GameMap::Instance().AddObject(object);
    return object;
  } catch (const common::exception& error) {
    debug::LogFormat(common::format(L"Incorrect ExplosionDesc(%s): %s") % name % error.message());
  } catch (const std::exception& error) {
    debug::LogFormat(common::format(L"Incorrect ExplosionDesc(%s): %s") % name % common::NarrowToWide(error.what()));
  } catch (...) {
    debug::LogFormat(common::format(L"Incorrect ExplosionDesc(%s)") % name);
  }
  return GameObjectPtr();
}

std::int32_t ParticleTicksOf(float seconds) {
  // Written as a negated comparison so that NaN, which fails every ordering test, is caught
  // together with negative values.
  if (!(seconds >= 0.0f)) return -1;
  const float ticks = std::ceil(seconds * static_cast<float>(managers::TimeManager::TicksPerSecond));
  // The bound lies below the largest 32-bit integer, 2147483647, so the cast cannot overflow;
  // larger or infinite lifetimes become -1. Partial ticks were rounded up, so 2.1 counts as 3.
  return ticks < 2.0e9f ? static_cast<std::int32_t>(ticks) : -1;
}

}  // namespace objects
