#include "Particles/ParticleSystemPool.h"

#include "Particles/ParticleFile.h"

namespace partsys {

ParticleSystemPool& ParticleSystemPool::Instance() { return common::Singleton<ParticleSystemPool>::Instance(); }

ParticleSystemPtr ParticleSystemPool::Create(const std::wstring& name) {
  const auto found = templates_.find(name);
  const ParticleSystemPtr from = found != templates_.end() ? found->second : LoadTemplate(name);
  return ParticleSystemPtr(new ParticleSystem(*from));
}

ParticleSystemPtr ParticleSystemPool::LoadTemplate(const std::wstring& name) {
  ParticleSystemPtr system(new ParticleSystem);
  LoadParticleSystem(*system, name);
  templates_[name] = system;
  return system;
}

void ParticleSystemPool::Clear() { templates_.clear(); }

}  // namespace partsys
