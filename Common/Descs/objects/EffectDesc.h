#pragma once
#include <string>
#include <vector>

#include "Descs/objects/GameObjectDesc.h"

namespace objects {

// The descriptor of effect objects: a particle system and a sound played at a place for a while.
// Its files hold the base descriptor and its own fields only; effects have no model.
class EffectDesc : public GameObjectDesc {
 public:
  const std::wstring& GetClassName() const override;
  int ToLua(scripts::LuaState& state, const std::wstring& fileName) override;
  void FromLua(scripts::LuaState& state) override;

  template <class Archive>
  void serialize(Archive& ar, unsigned version);

  std::vector<std::wstring> ParticleSystems;  // one is picked per effect object
  int TimeToLive = 0;                         // ticks; seconds in files and scripts; 0: no limit
};

}  // namespace objects

BOOST_CLASS_VERSION(objects::EffectDesc, 1)
