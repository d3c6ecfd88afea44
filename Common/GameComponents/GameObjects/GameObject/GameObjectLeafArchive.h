#pragma once
// The record of a concrete object class: "Leaf", the GameObjectLeaf part, which holds "_Base", its
// base's record (the unit's for units, the game object's for leaves straight over the game object,
// and for the projectiles a record holding "GameObject"), then "State", its current state as the
// nearest state record with an archive form (ArchivedState). A loaded state belongs to the tick the
// game was saved in, and the next state starts as a copy of it. Included by the sources that export leaf classes (GameObjectExport.cpp and
// the test classes).
#include <type_traits>

#include <boost/serialization/base_object.hpp>
#include <boost/serialization/nvp.hpp>

#include "GameComponents/GameObjects/GameObject/GameObjectArchive.h"
#include "GameComponents/GameObjects/GameObject/GameObjectLeaf.h"
#include "GameComponents/GameObjects/ShellObject/ShellObjectArchive.h"
#include "GameComponents/GameObjects/Train/TrainArchive.h"
#include "GameComponents/GameObjects/Unit/UnitArchive.h"

namespace objects {

// The leaf class's record: "Leaf", its GameObjectLeaf part (below).
template <class T, class Base, class State, class Desc, int LeafId>
template <class Archive>
void GameObjectLeaf<T, Base, State, Desc, LeafId>::serialize(Archive& archive, unsigned /*version*/) {
  archive& boost::serialization::make_nvp("Leaf", boost::serialization::base_object<GameObjectLeaf>(static_cast<T&>(*this)));
}

template <class T, class Base, class State, class Desc, int LeafId>
template <class Archive>
void GameObjectLeaf<T, Base, State, Desc, LeafId>::SerializeLeafPart(Archive& archive) {
  T& leaf = static_cast<T&>(*this);
  if constexpr (std::is_base_of_v<Unit, Base>) {
    archive& boost::serialization::make_nvp("_Base", boost::serialization::base_object<Unit>(leaf));
  } else if constexpr (std::is_same_v<Base, GameObject>) {
    archive& boost::serialization::make_nvp("_Base", boost::serialization::base_object<GameObject>(leaf));
  } else {
    // An intermediate base without a record of its own (the projectiles' ShellObject) holds the
    // object's record.
    GameObjectBaseRecord<T> base{leaf};
    archive& boost::serialization::make_nvp("_Base", base);
  }
  archive& boost::serialization::make_nvp("State", ArchivedState(current_));
  if constexpr (!Archive::is_saving::value) {
    current_.Tick = CurrentSimulationTick();
    next_ = current_;
  }
}

// The GameObjectLeaf part as a record of its own. More specialised than the library's general
// function, so it is the one chosen for the part, while the leaf class itself (which only derives
// from it) still goes through its member serialize.
template <class Archive, class T, class Base, class State, class Desc, int LeafId>
void serialize(Archive& archive, GameObjectLeaf<T, Base, State, Desc, LeafId>& leaf, const unsigned int /*version*/) {
  leaf.SerializeLeafPart(archive);
}

}  // namespace objects
