#pragma once
#include "Descs/objects/UnitDesc.h"

namespace objects {

// The descriptor of railway cars and locomotives.
class TrainDesc : public UnitDesc {
 public:
  const std::wstring& GetClassName() const override;
  common::FieldDescriptor* CreateFieldDescriptor() override;

  template <class Archive>
  void serialize(Archive& ar, unsigned version);

  int ConnectorFront = -1;  // model locators of the couplers
  int ConnectorBack = -1;
};

}  // namespace objects

BOOST_CLASS_VERSION(objects::TrainDesc, 1)
