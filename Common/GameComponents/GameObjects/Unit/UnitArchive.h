#pragma once
// How a unit goes into a saved game: its state record and what the leaves need to archive theirs.
//
// UnitState, class version 2: "GameObjectState" (the game object's state record), then from version 2
// "RenderTransform" (Render, the drawn placement). Version 1 held an old full transformation there, of
// which Render takes matrix, up normal and yaw; version 0 nothing (Render is the state's own
// transformation).
// The movement record is not archived: a loaded unit's set-up resets it.
//
// The unit's record (class version 3, Unit.h): "GameObject", then "Crew" (from 1), "Passengers"
// (from 2), "Ammo1" and "Ammo2" (from 3). Capabilities, the armament, traces and exhausts come from the
// descriptor again; the ammunition counters of a record from version 3 on go over its full stock.
#include "GameComponents/GameObjects/GameObject/GameObjectArchive.h"
#include "GameComponents/GameObjects/Unit/Unit.h"
#include "GameComponents/GameObjects/Unit/UnitLeafState.h"

namespace objects {

template <class Archive>
void serialize(Archive& archive, UnitState& state, unsigned version);

// Unit leaves archive their state as a unit state.
inline UnitState& ArchivedState(UnitState& state) { return state; }

// The leaves whose state is a UnitLeafState archive it under that record.
template <class Archive>
void serialize(Archive& archive, UnitLeafState& state, unsigned version);
inline UnitLeafState& ArchivedState(UnitLeafState& state) { return state; }

}  // namespace objects
