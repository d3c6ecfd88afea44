#pragma once
#include "Descs/objects/UnitDesc.h"

namespace objects {

// The descriptor of ships. A ship's guns are turret units of their own, seated at numbered locators.
class ShipDesc : public UnitDesc {
 public:
  struct ShipTurretDescriptor {
    std::wstring DescName;  // descriptor of the turret unit

    template <class Archive>
    void serialize(Archive& ar, unsigned version);
  };

  const std::wstring& GetClassName() const override;
  int ToLua(scripts::LuaState& state, const std::wstring& fileName) override;
  void FromLua(scripts::LuaState& state) override;
  common::FieldDescriptor* CreateFieldDescriptor() override;
  // Binds the unit part, then one locator per turret and the ramp frame groups. A turret without its
  // locator in the model is an error of the descriptor.
  void BindModel(const common::ModelInfoPtr& model) override;

  void PushLuaFields(lua_State* L) const;
  void ReadLuaFields(lua_State* L);

  template <class Archive>
  void serialize(Archive& ar, unsigned version);

  std::vector<ShipTurretDescriptor> ShipTurrets;
  std::vector<int> TurretLocators;  // bound, one per turret
  int Trap01Group = -1;  // bound
  int Trap02Group = -1;  // bound
};

}  // namespace objects

BOOST_CLASS_VERSION(objects::ShipDesc, 1)
