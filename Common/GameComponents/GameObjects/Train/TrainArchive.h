#pragma once
// The rail car's state record in saved games, class version 0: "GameObjectState" alone. Neither the
// unit's part nor the rail words are stored: the car's Start finds its rail again, and a loaded state
// is drawn where it stands until the car moves. Included through GameObjectLeafArchive.h by the
// sources that export the leaves.
#include <boost/serialization/version.hpp>

#include "GameComponents/GameObjects/GameObject/GameObjectArchive.h"
#include "GameComponents/GameObjects/Train/Train.h"

namespace objects {

template <class Archive>
void serialize(Archive& archive, TrainState& state, unsigned version) {
  SerializeObjectStateOnly(archive, state, version, "objects::TrainState");
  if constexpr (!Archive::is_saving::value) {
    state.Render.Matrix = state.Matrix;
    state.Render.Normal = state.Normal;
    state.Render.Yaw = state.Yaw;
  }
}
inline TrainState& ArchivedState(TrainState& state) { return state; }

}  // namespace objects

BOOST_CLASS_VERSION(objects::TrainState, 0)
