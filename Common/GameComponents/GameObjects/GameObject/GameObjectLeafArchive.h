#pragma once
// The record of a concrete object class: its base's record, "Unit" for units and "GameObject" for
// every other object, then "State", its current state as the nearest state record with an archive
// form (ArchivedState). A loaded state belongs to the tick the game was saved in, and the next state
// starts as a copy of it. Included by the sources that export leaf classes (GameObjectExport.cpp and
// the test classes).
#include <type_traits>

#include <boost/serialization/base_object.hpp>
#include <boost/serialization/nvp.hpp>

#include "GameComponents/GameObjects/GameObject/GameObjectArchive.h"
#include "GameComponents/GameObjects/GameObject/GameObjectLeaf.h"
#include "GameComponents/GameObjects/Unit/UnitArchive.h"

namespace objects {

template <class T, class Base, class State, class Desc, int LeafId>
template <class Archive>
void GameObjectLeaf<T, Base, State, Desc, LeafId>::serialize(Archive& archive, unsigned /*version*/) {
  using Record = std::conditional_t<std::is_base_of_v<Unit, Base>, Unit, GameObject>;
  constexpr const char* recordName = std::is_base_of_v<Unit, Base> ? "Unit" : "GameObject";
  archive& boost::serialization::make_nvp(recordName, boost::serialization::base_object<Record>(static_cast<T&>(*this)));
  archive& boost::serialization::make_nvp("State", ArchivedState(current_));
  if constexpr (!Archive::is_saving::value) {
    current_.Tick = CurrentSimulationTick();
    next_ = current_;
  }
}

}  // namespace objects
