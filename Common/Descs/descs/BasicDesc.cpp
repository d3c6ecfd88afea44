#include "Descs/descs/BasicDesc.h"

#include "Descs/descs/BasicDescDescriptor.h"
#include "Descs/descs/DescArchive.h"
#include "Descs/descs/DescReadScope.h"
#include "Scripts/LuaValueSerialization.h"

namespace descs {

BasicDesc::BasicDesc() { DescReadScope::Created(this); }

BasicDesc::~BasicDesc() { DescReadScope::Destroyed(this); }

common::FieldDescriptor* BasicDesc::CreateFieldDescriptor() { return new BasicDescDescriptor(*this); }

namespace {
thread_local LuaDataContainer* lastContainer = nullptr;
}

LuaDataContainer::LuaDataContainer() { lastContainer = this; }

LuaDataContainer::~LuaDataContainer() {
  if (lastContainer == this) lastContainer = nullptr;
}

LuaDataContainer* LuaDataContainer::TakeAbandoned() {
  LuaDataContainer* container = lastContainer;
  lastContainer = nullptr;
  return container;
}

template <class Archive>
void BasicDesc::serialize(Archive& ar, unsigned version) {
  CheckClassVersion<BasicDesc>(ar, version, "BasicDesc");
  if constexpr (Archive::is_loading::value) {
    LuaDataContainer::TakeAbandoned();
    try {
      scripts::LoadLuaData<LuaDataContainer>(ar, LuaData, version);
    } catch (...) {
      delete LuaDataContainer::TakeAbandoned();
      throw;
    }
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
