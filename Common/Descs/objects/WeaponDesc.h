#pragma once
// The descriptor of a weapon: ballistic numbers and the effects that firing it produces. A weapon is
// never placed on the map, so it derives from the descriptor base directly.
#include <string>
#include <vector>

#include <boost/serialization/version.hpp>

#include "Descs/descs/BasicDesc.h"

namespace objects {

class WeaponDesc : public descs::BasicDesc {
 public:
  static const std::wstring ClassName;  // "Weapon"

  // The registry factory: a new weapon descriptor with one reference taken.
  static descs::BasicDescPtr Create();

  const std::wstring& GetClassName() const override { return ClassName; }
  int ToLua(scripts::LuaState& state, const std::wstring& fileName) override;
  common::FieldDescriptor* CreateFieldDescriptor() override;
  void FromLua(scripts::LuaState& state) override;

  template <class Archive>
  void serialize(Archive& ar, unsigned version);

  int Type = 1;  // weapon kind; the descriptor gives its values no names
  float Caliber = 0;
  float Damage = 0;
  float Distance = 0;
  float Dispersion = 0;
  float Speed = 0;  // per tick
  std::vector<std::wstring> Particles;
  std::wstring DetonationDescName;
  std::wstring ShellDesc;
  std::wstring FirstSoundScheme;
  std::wstring MiddleSoundScheme;
  std::wstring LastSoundScheme;
};

}  // namespace objects

BOOST_CLASS_VERSION(objects::WeaponDesc, 5)
