/*
 * Archives the two bases of placed objects, each as a version check followed by the game object
 * part.
 */
#include "Descs/objects/StandingObjectDesc.h"

#include "Descs/descs/DescArchive.h"

namespace objects {

template <class Archive>
void StandingObjectDesc::serialize(Archive& ar, unsigned version) {
  descs::CheckClassVersion<StandingObjectDesc>(ar, version, "StandingObjectDesc");
  ar& boost::serialization::make_nvp("GameObjectDesc", boost::serialization::base_object<GameObjectDesc>(*this));
}

template <class Archive>
void SpecialObjectDesc::serialize(Archive& ar, unsigned version) {
  descs::CheckClassVersion<SpecialObjectDesc>(ar, version, "SpecialObjectDesc");
  ar& boost::serialization::make_nvp("GameObjectDesc", boost::serialization::base_object<GameObjectDesc>(*this));
}

// Both templates are defined in this file, so they are instantiated here for the derived
// descriptors in other source files.
DESCS_INSTANTIATE_SERIALIZE(StandingObjectDesc)
DESCS_INSTANTIATE_SERIALIZE(SpecialObjectDesc)

}  // namespace objects
