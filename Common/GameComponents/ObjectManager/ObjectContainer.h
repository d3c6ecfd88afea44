#pragma once
// The objects of a saved game or a game folder, as one item of an archive: "Count", then Count entries
// "Object", each a game object written through its base pointer (the archive names its class by the
// export key, GameObjectExport.h). XML and binary archives alike.
//
// Saving runs every object's PreSave first, so that each writes its save record. Loading reads every
// object and runs its PostLoad (the set-up from the descriptor and the saved state over it); an object
// whose PostLoad fails is left out, counted, and logged as "ObjectInitError: <name> (...)". A damaged
// archive fails the whole load with the archive's error, and then keeps nothing of what it read.
#include <cstdint>
#include <vector>

#include "Foundation/common/ArchiveFwd.h"
#include "GameComponents/GameObjects/GameObject/GameObject.h"

namespace managers {

class ObjectContainer {
 public:
  // Writes the objects given (each after its PreSave) as the container's entries.
  static void Save(boost::archive::xml_woarchive& archive, const std::vector<objects::GameObjectPtr>& objects);
  static void Save(boost::archive::binary_oarchive& archive, const std::vector<objects::GameObjectPtr>& objects);

  // Reads the entries into Objects (emptied first), with the global progress under "Loading objects".
  void Load(common::xml_wiarchive& archive);
  void Load(common::binary_iarchive& archive);

  // What the last load read and set up, in file order.
  std::vector<objects::GameObjectPtr> Objects;
  // How many objects of the last load failed their set-up.
  std::int32_t Errors = 0;
};

}  // namespace managers
