#include "Descs/descs/BasicDesc.h"

#include "Descs/descs/BasicDescDescriptor.h"
#include "Descs/descs/DescArchive.h"
#include "Scripts/LuaValueSerialization.h"

namespace descs {

BasicDesc::BasicDesc() = default;

BasicDesc::~BasicDesc() = default;

common::FieldDescriptor* BasicDesc::CreateFieldDescriptor() { return new BasicDescDescriptor(*this); }

template <class Archive>
void BasicDesc::serialize(Archive& ar, unsigned version) {
  CheckClassVersion<BasicDesc>(ar, version, "BasicDesc");
  if constexpr (Archive::is_loading::value) {
    scripts::LoadLuaData<LuaDataContainer>(ar, LuaData, version);
  } else {
    ar << boost::serialization::make_nvp("LuaData", LuaData);
  }
}

template <class Archive>
void LuaDataContainer::serialize(Archive& ar, unsigned /*version*/) {
  ar& boost::serialization::make_nvp("Data", Data);
}

DESCS_INSTANTIATE_SERIALIZE(BasicDesc)
DESCS_INSTANTIATE_SERIALIZE(LuaDataContainer)

}  // namespace descs
