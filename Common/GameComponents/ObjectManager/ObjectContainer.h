#pragma once
// The objects of a saved game or a game folder, as one record of an archive ("Objects"): "Count", then
// Count entries "Object", each a game object written through its base pointer (the archive names its
// class by the export key, GameObjectExport.h). XML and binary archives alike.
//
// Saving runs every object's PreSave first, so that each writes its save record. Loading reads every
// object and runs its PostLoad (the set-up from the descriptor and the saved state over it); an object
// whose PostLoad fails is left out, counted, and logged as "ObjectInitError: <name> (...)". A damaged
// archive fails the whole load with the archive's error, and then keeps nothing of what it read.
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include <boost/serialization/split_member.hpp>

#include "Foundation/common/ArchiveFwd.h"
#include "GameComponents/GameObjects/GameObject/GameObject.h"

namespace managers {

// Runs one set-up step of an object (its PostLoad, its Start); false, with the line
// "ObjectInitError: <name> (<what went wrong>)" in the log, when the step throws.
bool TrySetUp(objects::GameObject& object, const std::function<void()>& step);
// The same step, whose failure goes on to the caller after its log line.
void SetUpOrFail(objects::GameObject& object, const std::function<void()>& step);

class ObjectContainer {
 public:
  ObjectContainer() = default;
  explicit ObjectContainer(std::vector<objects::GameObjectPtr> objects) : Objects(std::move(objects)) {}

  // Saving writes Objects, each after its PreSave. Loading reads the entries into Objects (emptied
  // first), with the global progress under "Loading objects". Defined for the four archives.
  template <class Archive>
  void save(Archive& archive, unsigned version) const;
  template <class Archive>
  void load(Archive& archive, unsigned version);
  BOOST_SERIALIZATION_SPLIT_MEMBER()

  // What is saved, or what the last load read and set up, in file order.
  std::vector<objects::GameObjectPtr> Objects;
  // How many objects of the last load failed their set-up.
  std::int32_t Errors = 0;
};

}  // namespace managers
