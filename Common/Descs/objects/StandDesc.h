#pragma once
#include "Descs/objects/StandingObjectDesc.h"

namespace objects {

// The descriptor of stands; its files hold the base part only.
class StandDesc : public StandingObjectDesc {
 public:
  const std::wstring& GetClassName() const override;

  template <class Archive>
  void serialize(Archive& ar, unsigned version);
};

}  // namespace objects

BOOST_CLASS_VERSION(objects::StandDesc, 0)
