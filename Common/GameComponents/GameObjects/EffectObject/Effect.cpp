#include "GameComponents/GameObjects/EffectObject/Effect.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <mutex>

#include "Foundation/common/Exception.h"
#include "Foundation/common/Format.h"
#include "Foundation/common/Log.h"
#include "Foundation/managers/TimeManager.h"
#include "Foundation/math/Color.h"
#include "GameComponents/GameObjects/GameObject/StateWriter.h"
#include "Particles/ParticleSystemPool.h"
#include "GameComponents/GameObjects/EffectObject/ParticleTicks.h"

namespace objects {

namespace {

// A lifetime that never ends (or does not fit the tick count) makes an endless effect.
std::int32_t EffectTicksOf(float seconds) {
  const std::int32_t ticks = ParticleTicksOf(seconds);
  return ticks < 0 ? Effect::Endless : ticks;
}

// The longest a particle emitted before the stop can still live: the fade after emission stops.
float LongestParticleLife(const partsys::ParticleSystem& system) {
  float longest = 0.0f;
  for (const partsys::EmitterTiming& timing : system.GetEmitterTimings()) {
    longest = std::max(longest, timing.LongestParticleLife());
  }
  return longest;
}

}  // namespace

Effect::Effect(const std::wstring& descName, std::int32_t id, const Transformation& placement)
    : GameObjectLeaf(descName, id, placement) {
  CompleteCreation();
}

void Effect::ReinitializeFromDesc() {
  GameObjectLeaf::ReinitializeFromDesc();
  const EffectDesc& desc = GetLeafDesc();
  particleSystem_.reset();
  hasParticles_ = false;
  particleTicks_ = 0;
  if (!desc.ParticleSystems.empty()) {
    // The object's own generator: the pick fixes when the effect dies, which every peer must agree on.
    const std::size_t index = static_cast<std::size_t>(random_.Next()) % desc.ParticleSystems.size();
    const std::wstring& name = desc.ParticleSystems[index];
    if (name.empty()) {
      throw common::failure(COMMON_HERE, L"ParticleSystem name not defined (%i)") % static_cast<int>(index);
    }
    hasParticles_ = true;
    try {
      particleSystem_ = partsys::ParticleSystemPool::Instance().Create(name);
      particleSystem_->SetTransform(CurrentState().Matrix);
      particleTicks_ = EffectTicksOf(particleSystem_->GetLongestLifetime());
    } catch (const std::exception&) {
      // A template that cannot be found shows nothing: the effect is over at its first tick.
      debug::LogFormat(common::format(L"Incorrect ParticleSystem(%s) in %s!") % name % DescName);
      particleSystem_.reset();
    }
  }
  countdown_ = desc.TimeToLive;
}

void Effect::Start() {
  if (desc_) PlaySound(desc_->GameObjectSound.IdleSound, true);
}

void Effect::ApplyChanges() {
  const bool moved = (flags_ & flags::Changed) != 0;
  GameObjectLeaf::ApplyChanges();
  if (moved && particleSystem_) particleSystem_->SetTransform(CurrentState().Matrix);
}

void Effect::Live(int tick) {
  SetFlags(flags::Changed, false);
  GameObjectLeaf::Live(tick);
  if (IsDyingOrDead()) return;
  if (particleTicks_ > 0) --particleTicks_;
  if (countdown_ > 0 && --countdown_ == 0) {
    if (!hasParticles_) {
      Die();
      return;
    }
    if (particleSystem_) {
      particleSystem_->StopEmission();
      // Emission ends now; what was emitted fades within the longest particle life.
      const std::int32_t fade = EffectTicksOf(LongestParticleLife(*particleSystem_));
      if (particleTicks_ == Endless || particleTicks_ > fade) particleTicks_ = fade;
    }
  }
  if (hasParticles_ && particleTicks_ == 0) Die();
}

void Effect::Die() {
  GameObjectLeaf::Die();
  SpawnRemains();
}

void Effect::RenderEditor() { RenderDebugMarker(math::color4(1.0f, 1.0f, 1.0f, 1.0f)); }

void Effect::WriteStateCheck(StateWriter& out) const {
  GameObjectLeaf::WriteStateCheck(out);
  out.Put(countdown_);
  out.Put(particleTicks_);
}

}  // namespace objects
