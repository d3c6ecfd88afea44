#include "Particles/ParticleSystemPool.h"

#include "Foundation/common/Exception.h"
#include "Foundation/poly/PolyContext.h"

namespace partsys {

ParticleSystemPool& ParticleSystemPool::Instance() { return common::Singleton<ParticleSystemPool>::Instance(); }

ParticleSystemPtr ParticleSystemPool::Create(const std::wstring& name) {
  const auto found = templates_.find(name);
  const ParticleSystemPtr from = found != templates_.end() ? found->second : LoadTemplate(name);
  return ParticleSystemPtr(new ParticleSystem(*from));
}

ParticleSystemPtr ParticleSystemPool::LoadTemplate(const std::wstring& name) {
  ParticleSystemPtr system(new ParticleSystem);
  // Names come from descriptor files: the confined root refuses ".." and ways out of the mounts. A
  // folder (an empty name among them) is no template, though the system would open it.
  const std::wstring path = L"Particles/" + name;
  const poly::PolyContext root = poly::PolyContext().Confined();
  if (!root->IsFile(path)) throw common::file_open_error(path);
  root.OpenStream(path);
  templates_[name] = system;
  return system;
}

void ParticleSystemPool::Clear() { templates_.clear(); }

}  // namespace partsys
