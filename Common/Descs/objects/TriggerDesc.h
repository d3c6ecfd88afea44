#pragma once
#include "Descs/objects/GameObjectDesc.h"

namespace objects {

// The descriptor of triggers: script objects without a model. Its files hold the base descriptor and
// the script name only.
class TriggerDesc : public GameObjectDesc {
 public:
  const std::wstring& GetClassName() const override;
  common::FieldDescriptor* CreateFieldDescriptor() override;

  template <class Archive>
  void serialize(Archive& ar, unsigned version);
};

}  // namespace objects

BOOST_CLASS_VERSION(objects::TriggerDesc, 0)
