/*
 * Runs a group of emitters as one effect by passing each command on to them in turn. The copy
 * constructor puts its emitters on the pool's list and the destructor takes them off; AddEmitter
 * does not list them. The stopped, visible and enabled states are not taken over by a copy, which
 * starts with the defaults.
 */
#include "Particles/ParticleSystem.h"

#include <algorithm>
#include <cmath>

#include "Particles/ParticleSystemPool.h"

namespace partsys {

ParticleSystem::ParticleSystem(const ParticleSystem& from)
    : common::basic_counted(), TimeScale(from.TimeScale), transform_(from.transform_) {
  emitters_.reserve(from.emitters_.size());
  ParticleSystemPool& pool = ParticleSystemPool::Instance();
  for (const EmitterPtr& emitter : from.emitters_) {
    EmitterPtr copy = emitter->Clone();
    copy->Owner = this;
    emitters_.push_back(copy);
    pool.RegisterEmitter(copy.get());
  }
}

ParticleSystem::~ParticleSystem() {
  // At exit the pool may have gone before the last holder of a system.
  if (!ParticleSystemPool::Exists()) return;
  ParticleSystemPool& pool = ParticleSystemPool::Instance();
  // The pool holds plain pointers, so they must go before emitters_ releases the emitters. A
  // template's emitters were never listed, and for them the call does nothing.
  for (const EmitterPtr& emitter : emitters_) pool.UnregisterEmitter(emitter.get());
}

void ParticleSystem::AddEmitter(const EmitterPtr& emitter) {
  emitter->Owner = this;
  emitters_.push_back(emitter);
}

void ParticleSystem::Start() {
  for (const EmitterPtr& emitter : emitters_) emitter->Start();
  stopped_ = false;
}

void ParticleSystem::StopEmission() {
  for (const EmitterPtr& emitter : emitters_) emitter->Stop();
  stopped_ = true;
}

void ParticleSystem::ResumeEmission() {
  // Emitters that were not stopped through StopEmission are left alone.
  if (!stopped_) return;
  for (const EmitterPtr& emitter : emitters_) emitter->Resume();
  stopped_ = false;
}

bool ParticleSystem::IsAlive() const {
  return std::any_of(emitters_.begin(), emitters_.end(), [](const EmitterPtr& emitter) { return emitter->IsAlive(); });
}

void ParticleSystem::SetVisible(bool visible) {
  visible_ = visible;
  for (const EmitterPtr& emitter : emitters_) emitter->Visible = visible;
}

void ParticleSystem::SetEnabled(bool enabled) { enabled_ = enabled; }

void ParticleSystem::Update() {
  for (const EmitterPtr& emitter : emitters_) emitter->Update();
}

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
    // A start of 1, a life of 2 and a longest particle life of 3 give 6 seconds. A negative start
    // or life counts as 0, so with a start of -1 the same emitter gives 5.
    longest = std::max(longest, std::max(0.0f, timing.EmitStart) + std::max(0.0f, timing.Life) +
                                    timing.LongestParticleLife());
  }
  // Data that overflows the float range lasts for ever.
  return std::isfinite(longest) ? longest : -1.0f;
}

}  // namespace partsys
