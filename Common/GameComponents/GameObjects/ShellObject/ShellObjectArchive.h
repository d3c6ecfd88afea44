#pragma once
// The state records of the projectiles and detonations in saved games. A shell, torpedo or tracer
// state (class version 1) holds "ShellObjectState", which holds "GameObjectState"; version 0 files
// hold "GameObjectState" directly. A detonation's state (class version 0) holds "GameObjectState".
// Included through GameObjectLeafArchive.h by the sources that export the leaves.
#include <boost/serialization/nvp.hpp>
#include <boost/serialization/version.hpp>

#include "Foundation/common/Serialization.h"
#include "GameComponents/GameObjects/EffectObject/Detonation.h"
#include "GameComponents/GameObjects/GameObject/GameObjectArchive.h"
#include "GameComponents/GameObjects/ShellObject/ShellObject.h"

namespace objects {

template <class Archive>
void serialize(Archive& archive, ShellObjectState& state, unsigned version) {
  SerializeObjectStateOnly(archive, state, version, "objects::ShellObjectState");
}

template <class Archive>
void serialize(Archive& archive, ShellLeafState& state, unsigned version) {
  common::CheckClassVersion(version, 1, "objects::ShellState");
  if (version >= 1) {
    archive& boost::serialization::make_nvp("ShellObjectState", static_cast<ShellObjectState&>(state));
  } else {
    archive& boost::serialization::make_nvp("GameObjectState", static_cast<GameObjectState&>(state));
  }
}
inline ShellLeafState& ArchivedState(ShellLeafState& state) { return state; }

template <class Archive>
void serialize(Archive& archive, DetonationState& state, unsigned version) {
  SerializeObjectStateOnly(archive, state, version, "objects::DetonationState");
}
inline DetonationState& ArchivedState(DetonationState& state) { return state; }

}  // namespace objects

BOOST_CLASS_VERSION(objects::ShellObjectState, 0)
BOOST_CLASS_VERSION(objects::ShellLeafState, 1)
BOOST_CLASS_VERSION(objects::DetonationState, 0)
