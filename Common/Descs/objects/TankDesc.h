#pragma once
#include "Descs/objects/UnitDesc.h"

namespace objects {

// The descriptor of tanks; its files hold the unit part only.
class TankDesc : public UnitDesc {
 public:
  const std::wstring& GetClassName() const override;

  template <class Archive>
  void serialize(Archive& ar, unsigned version);
};

}  // namespace objects

BOOST_CLASS_VERSION(objects::TankDesc, 0)
