#pragma once
#include "Descs/objects/UnitDesc.h"

namespace objects {

// The descriptor of wheeled and tracked vehicles other than tanks; its files hold the unit part only.
class VehicleDesc : public UnitDesc {
 public:
  const std::wstring& GetClassName() const override;

  template <class Archive>
  void serialize(Archive& ar, unsigned version);
};

}  // namespace objects

BOOST_CLASS_VERSION(objects::VehicleDesc, 2)
