/*
 * Gives the descriptor root its do-nothing defaults and its serialization, which refuses too new a
 * class version before reading LuaData.
 */
#include "Descs/descs/BasicDesc.h"

#include "Descs/descs/BasicDescDescriptor.h"
#include "Descs/descs/DescArchive.h"
#include "Scripts/LuaValueSerialization.h"

namespace descs {

BasicDesc::BasicDesc() = default;

BasicDesc::~BasicDesc() = default;

common::FieldDescriptor* BasicDesc::CreateFieldDescriptor() { return new BasicDescDescriptor(*this); }

void BasicDesc::AfterEdit(const std::wstring& /*fileName*/) {}

template <class Archive>
void BasicDesc::serialize(Archive& ar, unsigned version) {
  CheckClassVersion<BasicDesc>(ar, version, "BasicDesc");
  if constexpr (Archive::is_loading::value) {
    scripts::LoadLuaData(ar, LuaData, version);
  } else {
    ar << boost::serialization::make_nvp("LuaData", LuaData);
  }
}

// The template's body is visible only here, so derived classes in other files link against these
// instantiations.
DESCS_INSTANTIATE_SERIALIZE(BasicDesc)

}  // namespace descs
