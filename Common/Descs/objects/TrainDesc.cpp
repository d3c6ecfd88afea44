/*
 * Archives a train descriptor as its UnitDesc part and two connector locators, and registers the
 * type under the name that GetClassName returns.
 */
#include "Descs/objects/TrainDesc.h"

#include "Descs/descs/DescArchive.h"
#include "Descs/descs/DescRegistry.h"

namespace objects {

const std::wstring& TrainDesc::GetClassName() const {
  static const std::wstring name = L"Train";
  return name;
}

template <class Archive>
void TrainDesc::serialize(Archive& ar, unsigned version) {
  descs::CheckClassVersion<TrainDesc>(ar, version, "TrainDesc");
  using boost::serialization::make_nvp;
  ar& make_nvp("BaseType", boost::serialization::base_object<UnitDesc>(*this));
  // A version 0 file has no connectors, so a new descriptor keeps -1 in both.
  if (version >= 1) {
    ar& make_nvp("ConnectorFront", ConnectorFront);
    ar& make_nvp("ConnectorBack", ConnectorBack);
  }
}

}  // namespace objects

DESCS_REGISTER_DESC(objects::TrainDesc, L"Train", "TrainDesc")
