// The ship's record in saved games: the leaf's record, then its turrets with their own records.
#include <boost/serialization/nvp.hpp>

#include "Foundation/common/Serialization.h"
#include "GameComponents/GameObjects/GameObject/GameObjectLeafArchive.h"
#include "GameComponents/GameObjects/GameObjectExport.h"
#include "GameComponents/GameObjects/Ship/Ship.h"

namespace objects {

template <class Archive>
void Ship::serialize(Archive& archive, unsigned version) {
  GameObjectLeaf::serialize(archive, version);
  if (version >= 1) archive& boost::serialization::make_nvp("Turrets", Turrets);
}

}  // namespace objects

template void objects::Ship::serialize(boost::archive::xml_woarchive&, unsigned);
template void objects::Ship::serialize(common::xml_wiarchive&, unsigned);
template void objects::Ship::serialize(boost::archive::binary_oarchive&, unsigned);
template void objects::Ship::serialize(common::binary_iarchive&, unsigned);
