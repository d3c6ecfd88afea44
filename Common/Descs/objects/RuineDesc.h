#pragma once
#include "Descs/objects/StandingObjectDesc.h"

namespace objects {

// The descriptor of ruins. Its files hold the base descriptor and the few game object fields a ruin
// uses, not the whole game object part.
class RuineDesc : public StandingObjectDesc {
 public:
  const std::wstring& GetClassName() const override;
  common::FieldDescriptor* CreateFieldDescriptor() override;

  template <class Archive>
  void serialize(Archive& ar, unsigned version);

  int TimeToLive = 0;  // ticks; seconds in files; 0: the ruin stays
};

}  // namespace objects

BOOST_CLASS_VERSION(objects::RuineDesc, 2)
