#pragma once
#include <string>
#include <vector>

#include "Descs/objects/StandingObjectDesc.h"

namespace objects {

// The descriptor of houses, which may hold a garrison at fire positions of their model.
class HouseDesc : public StandingObjectDesc {
 public:
  const std::wstring& GetClassName() const override;
  int ToLua(scripts::LuaState& state, const std::wstring& fileName) override;
  void FromLua(scripts::LuaState& state) override;
  common::FieldDescriptor* CreateFieldDescriptor() override;
  // One fire position per garrison place: the locators "locator_fireposition_01" and on, -1 where
  // the model has none.
  void BindModel(const common::ModelInfoPtr& model) override;

  template <class Archive>
  void serialize(Archive& ar, unsigned version);

  std::vector<int> FirePositions;  // bound, never archived
  int Garrison = 0;                // garrison places
  std::wstring DestructionRules;   // free text for scripts
};

}  // namespace objects

BOOST_CLASS_VERSION(objects::HouseDesc, 2)
