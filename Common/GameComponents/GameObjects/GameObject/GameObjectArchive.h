#pragma once
// How a game object goes into a saved game and comes back.
//
// A saved game writes every object through its base pointer; the archive names the leaf class by its
// export key (the type name, GameObjectExport.h). Each object writes its record, the object's own
// fields ("Name", "DescName", "Id", "PlayerId", "AdditionalScript") and a save record
// (gameobject_savestate) with what a new set-up from the descriptor cannot rebuild: flags, changed
// model frames and damage zones, the script's saved data, the death event name and the counters.
// Leaves follow with their base's record and their current state.
//
// PreSave makes the save record, the writing takes it out again; reading keeps the record read, and
// PostLoad (run by the saved-game code once every object is read) sets the object up from its
// descriptor again and applies the record over that set-up. Records of every older version load.
#include <cstdint>
#include <string>
#include <vector>

#include <boost/serialization/base_object.hpp>
#include <boost/serialization/nvp.hpp>
#include <boost/serialization/tracking.hpp>
#include <boost/serialization/version.hpp>

#include "Foundation/common/Counted.h"
#include "Foundation/common/Serialization.h"
#include "GameComponents/GameObjects/GameObject/GameObjectState.h"
#include "Models/Model.h"
#include "Scripts/LuaValue.h"

namespace objects {

class GameObject;

// The run-time state of an object a set-up from its descriptor cannot rebuild. Class version 6:
//   "Flags" (int32, bits below);
//   "ModelFrames" (versions 2 and 3 always; from 4 when Flags has FramesFollow);
//   "DamageZones" (from 4, when Flags has ZonesFollow): the model's damage-zone switches, 0 or 1;
//   "LuaData" (from 5): what the script's "PreSave" returned;
//   "DieEventName" (from 4, when Flags has DieEventFollows);
//   "Health", "Fuel", "Ammo" (from 6).
// Not tracked: each object writes its own.
struct gameobject_savestate : common::basic_counted {
  // Bits of Flags.
  static constexpr std::int32_t Placed = 0x1;        // the object's flag Placed
  static constexpr std::int32_t Controllable = 0x2;  // the object's option Controllable
  static constexpr std::int32_t Strategic = 0x4;     // the object's flag Strategic
  static constexpr std::int32_t FramesFollow = 0x8;
  static constexpr std::int32_t ZonesFollow = 0x10;
  static constexpr std::int32_t DieEventFollows = 0x20;

  static constexpr unsigned CurrentVersion = 6;

  // The class version the record was read with (the current one for a record made by PreSave).
  std::int32_t Version = 0;
  std::int32_t Flags = 0;
  std::vector<models::ModelFrameState> ModelFrames;
  std::vector<std::uint8_t> DamageZones;
  scripts::LuaValue LuaData;
  std::wstring DieEventName;
  // The counters; read only from version 6, older records leave them to the descriptor's values.
  float Health = 0.0f;
  float Fuel = 0.0f;
  std::int32_t Ammo = 0;

  template <class Archive>
  void save(Archive& archive, unsigned version) const;
  template <class Archive>
  void load(Archive& archive, unsigned version);
  template <class Archive>
  void serialize(Archive& archive, unsigned version);
};

// The placement records: the matrix's first three columns row by row, "_11" to "_43"; reading sets
// the fourth column to (0, 0, 0, 1) and derives the rest. A GameObjectState is one item
// "Transformation"; its tick is not written (a loaded state belongs to the tick the game was saved in).
template <class Archive>
void serialize(Archive& archive, Transformation& transform, unsigned version);
template <class Archive>
void serialize(Archive& archive, RenderTransformation& transform, unsigned version);
template <class Archive>
void serialize(Archive& archive, GameObjectState& state, unsigned version);

// The state a leaf archives: the most derived of the state records that have an archive form, chosen
// by overload (units add UnitState in Unit.h's archive source).
inline GameObjectState& ArchivedState(GameObjectState& state) { return state; }

// A state record that holds the object's state alone, under "GameObjectState", at class version 0:
// the states of effects, triggers, detonations, projectiles and rail cars.
template <class Archive>
void SerializeObjectStateOnly(Archive& archive, GameObjectState& state, unsigned version, const char* className) {
  common::CheckClassVersion(version, 0, className);
  archive& boost::serialization::make_nvp("GameObjectState", state);
}

// "_Base" of a leaf whose base adds no record of its own between it and the game object: "GameObject",
// the object's record.
template <class Leaf>
struct GameObjectBaseRecord {
  Leaf& leaf;
  template <class Archive>
  void serialize(Archive& archive, unsigned /*version*/) {
    archive& boost::serialization::make_nvp("GameObject", boost::serialization::base_object<GameObject>(leaf));
  }
};

}  // namespace objects

BOOST_CLASS_VERSION(objects::gameobject_savestate, objects::gameobject_savestate::CurrentVersion)
BOOST_CLASS_TRACKING(objects::gameobject_savestate, boost::serialization::track_never)
BOOST_CLASS_VERSION(objects::GameObjectState, 0)
