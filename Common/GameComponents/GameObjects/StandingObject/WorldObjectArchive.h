#pragma once
// The records of the world objects in saved games and game folders. Each is written as
//   "Leaf": "_Base" (the base's record: for standing and special objects "GameObject" inside it, for
//            effects and triggers the object's record itself), "State" (the current state),
// then the leaf's own keys (an effect's "TimeToLive"). States of standing and special leaves are of
// class version 1, holding their base state ("StandingObjectState" or "SpecialObjectState", which
// holds "GameObjectState"); version 0 files hold "GameObjectState" directly. A loaded state belongs
// to the tick being simulated, and the next state starts as a copy of it.
//
// Included by the sources that export the leaf classes (GameObjectExport.cpp and tests).
#include <type_traits>

#include <boost/serialization/base_object.hpp>
#include <boost/serialization/nvp.hpp>
#include <boost/serialization/version.hpp>

#include "Foundation/common/Serialization.h"
#include "GameComponents/GameObjects/EffectObject/Effect.h"
#include "GameComponents/GameObjects/GameObject/GameObjectArchive.h"
#include "GameComponents/GameObjects/Mine/Mine.h"
#include "GameComponents/GameObjects/SpecialObject/Demolition.h"
#include "GameComponents/GameObjects/SpecialObject/Trench.h"
#include "GameComponents/GameObjects/StandingObject/Bridge.h"
#include "GameComponents/GameObjects/StandingObject/House.h"
#include "GameComponents/GameObjects/StandingObject/Ruine.h"
#include "GameComponents/GameObjects/StandingObject/Stand.h"
#include "GameComponents/GameObjects/StandingObject/Tree.h"
#include "GameComponents/GameObjects/Trigger/Trigger.h"

namespace objects {

namespace worldarchive {

using boost::serialization::make_nvp;

// The base state of a standing or special leaf: its object state under "GameObjectState".
template <class Base>
struct BaseStateRecord {
  Base& state;
  template <class Archive>
  void serialize(Archive& archive, unsigned /*version*/) {
    archive& make_nvp("GameObjectState", static_cast<GameObjectState&>(state));
  }
};

// A leaf state: class version 1 holds its base state under `baseKey`, version 0 the object state.
template <class Archive, class State>
void SerializeLeafState(Archive& archive, State& state, unsigned version, const char* baseKey,
                        const char* className) {
  common::CheckClassVersion(version, 1, className);
  if (version >= 1) {
    BaseStateRecord<State> base{state};
    archive& make_nvp(baseKey, base);
  } else {
    archive& make_nvp("GameObjectState", static_cast<GameObjectState&>(state));
  }
}

// "Leaf": "_Base", then "State".
template <class Leaf, class State>
struct LeafRecord {
  Leaf& leaf;
  State& state;
  template <class Archive>
  void serialize(Archive& archive, unsigned /*version*/) {
    if constexpr (std::is_base_of_v<StandingObject, Leaf> || std::is_base_of_v<SpecialObject, Leaf>) {
      GameObjectBaseRecord<Leaf> base{leaf};
      archive& make_nvp("_Base", base);
    } else {
      archive& make_nvp("_Base", boost::serialization::base_object<GameObject>(leaf));
    }
    archive& make_nvp("State", state);
  }
};

template <class Archive, class Leaf, class State>
void SerializeLeaf(Archive& archive, Leaf& leaf, State& current, State& next, unsigned version,
                   const char* className) {
  common::CheckClassVersion(version, 0, className);
  LeafRecord<Leaf, State> record{leaf, current};
  archive& make_nvp("Leaf", record);
  if constexpr (!Archive::is_saving::value) {
    current.Tick = CurrentSimulationTick();
    next = current;
  }
}

}  // namespace worldarchive

#define WORLD_LEAF_STATE_SERIALIZE(State, BaseKey)                                          \
  template <class Archive>                                                                   \
  void serialize(Archive& archive, State& state, unsigned version) {                         \
    worldarchive::SerializeLeafState(archive, state, version, BaseKey, "objects::" #State); \
  }
WORLD_LEAF_STATE_SERIALIZE(BridgeState, "StandingObjectState")
WORLD_LEAF_STATE_SERIALIZE(HouseState, "StandingObjectState")
WORLD_LEAF_STATE_SERIALIZE(RuineState, "StandingObjectState")
WORLD_LEAF_STATE_SERIALIZE(StandState, "StandingObjectState")
WORLD_LEAF_STATE_SERIALIZE(TreeState, "StandingObjectState")
WORLD_LEAF_STATE_SERIALIZE(DemolitionState, "SpecialObjectState")
WORLD_LEAF_STATE_SERIALIZE(MineState, "SpecialObjectState")
WORLD_LEAF_STATE_SERIALIZE(TrenchState, "SpecialObjectState")
#undef WORLD_LEAF_STATE_SERIALIZE

// Effect and trigger states: the object state under "GameObjectState", class version 0.
template <class Archive>
void serialize(Archive& archive, EffectState& state, unsigned version) {
  SerializeObjectStateOnly(archive, state, version, "objects::EffectState");
}
template <class Archive>
void serialize(Archive& archive, TriggerState& state, unsigned version) {
  SerializeObjectStateOnly(archive, state, version, "objects::TriggerState");
}

#define WORLD_LEAF_SERIALIZE(Class)                                                            \
  template <class Archive>                                                                     \
  void Class::serialize(Archive& archive, unsigned version) {                                  \
    worldarchive::SerializeLeaf(archive, *this, current_, next_, version, "objects::" #Class); \
  }
WORLD_LEAF_SERIALIZE(Bridge)
WORLD_LEAF_SERIALIZE(House)
WORLD_LEAF_SERIALIZE(Ruine)
WORLD_LEAF_SERIALIZE(Stand)
WORLD_LEAF_SERIALIZE(Tree)
WORLD_LEAF_SERIALIZE(Demolition)
WORLD_LEAF_SERIALIZE(Mine)
WORLD_LEAF_SERIALIZE(Trigger)
#undef WORLD_LEAF_SERIALIZE

// The occupant is stored by its id; the trench's start links it back.
template <class Archive>
void Trench::serialize(Archive& archive, unsigned version) {
  worldarchive::SerializeLeaf(archive, *this, current_, next_, version, "objects::Trench");
  archive& boost::serialization::make_nvp("ObjectId", occupied_);
}

// The countdown is written for the record's sake; a load sets the effect up afresh from its
// descriptor, which restarts it.
template <class Archive>
void Effect::serialize(Archive& archive, unsigned version) {
  worldarchive::SerializeLeaf(archive, *this, current_, next_, version, "objects::Effect");
  archive& boost::serialization::make_nvp("TimeToLive", countdown_);
}

}  // namespace objects

BOOST_CLASS_VERSION(objects::BridgeState, 1)
BOOST_CLASS_VERSION(objects::HouseState, 1)
BOOST_CLASS_VERSION(objects::RuineState, 1)
BOOST_CLASS_VERSION(objects::StandState, 1)
BOOST_CLASS_VERSION(objects::TreeState, 1)
BOOST_CLASS_VERSION(objects::DemolitionState, 1)
BOOST_CLASS_VERSION(objects::MineState, 1)
BOOST_CLASS_VERSION(objects::TrenchState, 1)
BOOST_CLASS_VERSION(objects::EffectState, 0)
BOOST_CLASS_VERSION(objects::TriggerState, 0)
