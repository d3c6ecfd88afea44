#pragma once
#include <string>
#include <vector>

#include "Descs/objects/GameObjectDesc.h"

namespace objects {

// The descriptor of detonations: splash damage and the effects shown per terrain type. Its files hold
// the base descriptor and its own fields only.
class DetonationDesc : public GameObjectDesc {
 public:
  // What a detonation shows on one terrain type.
  struct TerrainDescriptor {
    std::vector<std::wstring> Particles;
    std::vector<std::wstring> DecalDescs;
    std::wstring Sound;

    // Pushes {"Particles", "DecalDescs", "Sound"} (arrays numbered from 0); returns 1.
    int ToLua(scripts::LuaState& state) const;
    // Reads the table on the stack top back, each field only when it has the right type.
    void FromLua(scripts::LuaState& state);

    template <class Archive>
    void serialize(Archive& ar, unsigned version);
  };

  // Terrain types 0 to 12 have effects of their own; other codes use the object effects.
  static constexpr int TerrainCount = 13;

  const std::wstring& GetClassName() const override;
  int ToLua(scripts::LuaState& state, const std::wstring& fileName) override;
  void FromLua(scripts::LuaState& state) override;
  common::FieldDescriptor* CreateFieldDescriptor() override;

  template <class Archive>
  void serialize(Archive& ar, unsigned version);

  float Damage = 0.0f;
  float Radius = 0.0f;
  std::vector<std::wstring> ObjectParticles;  // a hit on an object
  std::wstring ObjectSound;
  float DecalSize = -1.0f;
  TerrainDescriptor Terrains[TerrainCount];
};

}  // namespace objects

BOOST_CLASS_VERSION(objects::DetonationDesc, 3)
BOOST_CLASS_VERSION(objects::DetonationDesc::TerrainDescriptor, 2)
