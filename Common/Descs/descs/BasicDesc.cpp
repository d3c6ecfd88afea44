#include "Descs/descs/BasicDesc.h"

#include "Descs/descs/DescArchive.h"
#include "Descs/descs/BasicDescDescriptor.h"
#include "Scripts/LuaValue.h"

namespace descs {

BasicDesc::BasicDesc() : luaData_(std::make_unique<scripts::LuaValue>()) {}

BasicDesc::~BasicDesc() = default;

common::FieldDescriptor* BasicDesc::CreateFieldDescriptor() { return new BasicDescDescriptor(*this); }

template <class Archive>
void BasicDesc::serialize(Archive& ar, unsigned version) {
  CheckClassVersion<BasicDesc>(ar, version, "BasicDesc");
  ar& boost::serialization::make_nvp("LuaData", *luaData_);
}

DESCS_INSTANTIATE_SERIALIZE(BasicDesc)

}  // namespace descs
