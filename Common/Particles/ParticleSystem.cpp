#include "Particles/ParticleSystem.h"

#include <algorithm>
#include <cmath>

namespace partsys {

ParticleSystem::ParticleSystem(const ParticleSystem& from)
    : common::basic_counted(), TimeScale(from.TimeScale), transform_(from.transform_) {
  emitters_.reserve(from.emitters_.size());
  for (const EmitterPtr& emitter : from.emitters_) emitters_.push_back(emitter->Clone());
}

ParticleSystem::~ParticleSystem() = default;

void ParticleSystem::Start() { stopped_ = false; }

void ParticleSystem::StopEmission() { stopped_ = true; }

void ParticleSystem::ResumeEmission() { stopped_ = false; }

// No emitter, nothing alive.
bool ParticleSystem::IsAlive() const { return false; }

void ParticleSystem::SetVisible(bool visible) { visible_ = visible; }

void ParticleSystem::SetEnabled(bool enabled) { enabled_ = enabled; }

void ParticleSystem::Update() {}

std::vector<EmitterTiming> ParticleSystem::GetEmitterTimings() const {
  std::vector<EmitterTiming> timings;
  timings.reserve(emitters_.size());
  for (const EmitterPtr& emitter : emitters_) timings.push_back(emitter->GetTiming());
  return timings;
}

float ParticleSystem::GetLongestLifetime() const {
  float longest = 0.0f;
  for (const EmitterTiming& timing : GetEmitterTimings()) {
    if (timing.Loop) return -1.0f;
    const float particle = std::max(0.0f, timing.ParticleLife + std::fabs(timing.ParticleLifeSpread));
    longest = std::max(longest, std::max(0.0f, timing.EmitStart) + std::max(0.0f, timing.Life) + particle);
  }
  // Data that overflows the float range lasts for ever.
  return std::isfinite(longest) ? longest : -1.0f;
}

}  // namespace partsys
