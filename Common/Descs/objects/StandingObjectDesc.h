#pragma once
// The two bases of the world objects placed on the map: standing objects (bridges, houses, ruins,
// stands, trees) and special objects (demolitions, mines, trenches). They add nothing to the game
// object descriptor; their files hold the game object part under "GameObjectDesc".
#include "Descs/objects/GameObjectDesc.h"

namespace objects {

class StandingObjectDesc : public GameObjectDesc {
 public:
  template <class Archive>
  void serialize(Archive& ar, unsigned version);
};

class SpecialObjectDesc : public GameObjectDesc {
 public:
  template <class Archive>
  void serialize(Archive& ar, unsigned version);
};

}  // namespace objects

BOOST_SERIALIZATION_ASSUME_ABSTRACT(objects::StandingObjectDesc)
BOOST_SERIALIZATION_ASSUME_ABSTRACT(objects::SpecialObjectDesc)
BOOST_CLASS_VERSION(objects::StandingObjectDesc, 0)
BOOST_CLASS_VERSION(objects::SpecialObjectDesc, 0)
