#pragma once
#include <string>

#include "Descs/objects/StandingObjectDesc.h"

namespace objects {

// The descriptor of mines: the detonation they set off and whom they react to.
class MineDesc : public SpecialObjectDesc {
 public:
  const std::wstring& GetClassName() const override;
  common::FieldDescriptor* CreateFieldDescriptor() override;

  template <class Archive>
  void serialize(Archive& ar, unsigned version);

  std::wstring DetonationDescName;
  // 0: soldiers do not set the mine off; any other value: every colliding object does. Files always
  // hold it; a descriptor made in code starts with 0.
  int Type = 0;
};

}  // namespace objects

BOOST_CLASS_VERSION(objects::MineDesc, 0)
