#pragma once
// The descriptor base of projectiles: shells, torpedoes and tracers.
#include <string>
#include <vector>

#include "Descs/objects/GameObjectDesc.h"

namespace objects {

class ShellObjectDesc : public GameObjectDesc {
 public:
  // A trail particle system at a model locator.
  struct TraceDescriptor {
    int Locator = 0;
    std::wstring ParticleSystem;
    std::wstring Name;  // carried through the script table only, never archived

    template <class Archive>
    void serialize(Archive& ar, unsigned version);
  };

  int ToLua(scripts::LuaState& state, const std::wstring& fileName) override;
  void FromLua(scripts::LuaState& state) override;
  common::FieldDescriptor* CreateFieldDescriptor() override;

  template <class Archive>
  void serialize(Archive& ar, unsigned version);

  float Speed = 15.0f;  // per tick; files and scripts hold it per second
  std::vector<TraceDescriptor> Traces;
};

// The descriptor of ballistic shells. Its table is its base's, and unlike the original design it takes
// the table back like its base does, so that the script function Save writes a shell's changes.
class ShellDesc : public ShellObjectDesc {
 public:
  const std::wstring& GetClassName() const override;

  template <class Archive>
  void serialize(Archive& ar, unsigned version);
};

}  // namespace objects

BOOST_SERIALIZATION_ASSUME_ABSTRACT(objects::ShellObjectDesc)
BOOST_CLASS_VERSION(objects::ShellObjectDesc, 0)
BOOST_CLASS_VERSION(objects::ShellObjectDesc::TraceDescriptor, 0)
BOOST_CLASS_VERSION(objects::ShellDesc, 1)
