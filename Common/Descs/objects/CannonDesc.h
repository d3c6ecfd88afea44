#pragma once
#include "Descs/objects/UnitDesc.h"

namespace objects {

// The descriptor of field guns, which change between march and battle with animations of their own.
class CannonDesc : public UnitDesc {
 public:
  const std::wstring& GetClassName() const override;
  common::FieldDescriptor* CreateFieldDescriptor() override;
  // Binds the unit part, then the "march_to_battle" and "battle_to_march" animations.
  void BindModel(const common::ModelInfoPtr& model) override;

  template <class Archive>
  void serialize(Archive& ar, unsigned version);

  int DeadAnimation = -1;  // the animation played when the cannon dies
  int MarchToBattleAnimation = -1;  // bound
  int BattleToMarchAnimation = -1;  // bound
};

}  // namespace objects

BOOST_CLASS_VERSION(objects::CannonDesc, 1)
