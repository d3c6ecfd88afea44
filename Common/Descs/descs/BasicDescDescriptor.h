#pragma once
#include "Descs/descs/BasicDesc.h"
#include "Foundation/common/FieldDescriptor.h"

namespace descs {

// Editor view of a bare descriptor: a structure over it named by its class ("TankDesc"), with no
// members. Edited descriptor classes derive their views from it and add their fields.
class BasicDescDescriptor : public common::StructFieldDescriptor {
 public:
  explicit BasicDescDescriptor(BasicDesc& desc)
      : common::StructFieldDescriptor(&desc, desc.GetClassName() + L"Desc") {}
};

}  // namespace descs
