#pragma once
#include "Descs/objects/UnitDesc.h"

namespace objects {

// The descriptor of submarines. The height fields are kept in the files only: no submarine dives.
class SubmarineDesc : public UnitDesc {
 public:
  const std::wstring& GetClassName() const override;

  template <class Archive>
  void serialize(Archive& ar, unsigned version);

  float HeightSpeed = 0.0f;
  float HeightAcceleration = 0.0f;
};

}  // namespace objects

BOOST_CLASS_VERSION(objects::SubmarineDesc, 0)
