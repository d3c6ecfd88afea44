#pragma once
#include "Descs/objects/UnitDesc.h"

namespace objects {

// The descriptor of airfields, the units that park, launch and land airplanes; its files hold the unit part only.
class AirfieldDesc : public UnitDesc {
 public:
  const std::wstring& GetClassName() const override;

  template <class Archive>
  void serialize(Archive& ar, unsigned version);
};

}  // namespace objects

BOOST_CLASS_VERSION(objects::AirfieldDesc, 0)
