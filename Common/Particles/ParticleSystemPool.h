#pragma once
// The process-wide owner of the particle-system templates: one per file name under "Particles/",
// loaded on first request and kept until Clear. Objects ask it for a new system by template name and
// get their own copy (see ParticleSystem).
//
// Templates are read through the mounted file system confined to the mounts, so a name from data
// cannot leave them (ParticleFile.h); a name whose file does not open or does not read fails with
// that error, and nothing is stored. Main thread only.
#include <cstddef>
#include <map>
#include <string>

#include "Foundation/common/Singleton.h"
#include "Particles/ParticleSystem.h"

namespace partsys {

class ParticleSystemPool {
 public:
  // Made on first use, destroyed at exit; a use after destruction raises std::logic_error
  // "Dead Reference Detected".
  static ParticleSystemPool& Instance();

  // A new copy of the named template, loading the template first when it is not known. Raises the
  // file system's error (common::file_open_error, common::path_not_found_error,
  // common::access_violation_error) or common::archive_error when the template cannot be loaded.
  ParticleSystemPtr Create(const std::wstring& name);
  // Loads the template "Particles/" + name and stores it under the name (replacing one stored
  // before); a failing load stores nothing.
  ParticleSystemPtr LoadTemplate(const std::wstring& name);
  // Forgets every template; systems handed out live on with their holders. The end of a mission
  // and the tests' reset.
  void Clear();

  std::size_t GetTemplateCount() const { return templates_.size(); }

 private:
  friend struct Loki::CreateUsingNew<ParticleSystemPool>;
  ParticleSystemPool() = default;
  ~ParticleSystemPool() = default;
  ParticleSystemPool(const ParticleSystemPool&) = delete;
  ParticleSystemPool& operator=(const ParticleSystemPool&) = delete;

  // By name, in ordinary string order.
  std::map<std::wstring, ParticleSystemPtr> templates_;
};

}  // namespace partsys
