#pragma once
#include "Descs/objects/StandingObjectDesc.h"

namespace objects {

// The descriptor of demolition charges; its files hold the base part only.
class DemolitionDesc : public SpecialObjectDesc {
 public:
  const std::wstring& GetClassName() const override;

  template <class Archive>
  void serialize(Archive& ar, unsigned version);
};

}  // namespace objects

BOOST_CLASS_VERSION(objects::DemolitionDesc, 0)
