#pragma once
#include "Descs/objects/StandingObjectDesc.h"

namespace objects {

// The descriptor of bridges; its files hold the base part only.
class BridgeDesc : public StandingObjectDesc {
 public:
  const std::wstring& GetClassName() const override;

  template <class Archive>
  void serialize(Archive& ar, unsigned version);
};

}  // namespace objects

BOOST_CLASS_VERSION(objects::BridgeDesc, 0)
