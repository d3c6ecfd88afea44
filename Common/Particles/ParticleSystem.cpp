#include "Particles/ParticleSystem.h"

namespace partsys {

ParticleSystem::ParticleSystem(const ParticleSystem& from)
    : common::basic_counted(), TimeScale(from.TimeScale), transform_(from.transform_) {}

ParticleSystem::~ParticleSystem() = default;

void ParticleSystem::Start() { stopped_ = false; }

void ParticleSystem::StopEmission() { stopped_ = true; }

void ParticleSystem::ResumeEmission() { stopped_ = false; }

// No emitter, nothing alive.
bool ParticleSystem::IsAlive() const { return false; }

void ParticleSystem::SetVisible(bool visible) { visible_ = visible; }

void ParticleSystem::SetEnabled(bool enabled) { enabled_ = enabled; }

void ParticleSystem::Update() {}

}  // namespace partsys
