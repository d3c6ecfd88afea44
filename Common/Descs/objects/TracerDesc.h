#pragma once
#include "Descs/objects/ShellObjectDesc.h"

namespace objects {

// The descriptor of tracers; its files hold the base part only.
class TracerDesc : public ShellObjectDesc {
 public:
  const std::wstring& GetClassName() const override;

  template <class Archive>
  void serialize(Archive& ar, unsigned version);
};

}  // namespace objects

BOOST_CLASS_VERSION(objects::TracerDesc, 0)
