#pragma once
#include <string>

#include "Descs/objects/StandingObjectDesc.h"

namespace objects {

// The descriptor of trees: the crown that falls below a health level and the effects of a tree.
class TreeDesc : public StandingObjectDesc {
 public:
  const std::wstring& GetClassName() const override;
  int ToLua(scripts::LuaState& state, const std::wstring& fileName) override;
  void FromLua(scripts::LuaState& state) override;
  common::FieldDescriptor* CreateFieldDescriptor() override;
  // Finds the crown's frame group and loads the effect descriptors before the first tree needs them.
  void BindModel(const common::ModelInfoPtr& model) override;

  template <class Archive>
  void serialize(Archive& ar, unsigned version);

  int CrownGroup = -1;  // frame group "Crown" of the model; bound, never archived
  int CrownLevel = 20;  // health below which the crown is removed
  std::wstring WaveEffect = L"Effects/trees/green_tree_touch.dsc";
  std::wstring DestructionEffect = L"Effects/trees/tree.dsc";
  std::wstring LeavesEffect = L"Effects/trees/green_tree_splash.dsc";
};

}  // namespace objects

BOOST_CLASS_VERSION(objects::TreeDesc, 1)
