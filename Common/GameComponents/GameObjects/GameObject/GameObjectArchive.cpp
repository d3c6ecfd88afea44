// The archive form of game objects: the object's record, its save record, the placement records, and
// the steps before saving and after loading.
#include "GameComponents/GameObjects/GameObject/GameObjectArchive.h"

#include <cmath>

#include <boost/serialization/nvp.hpp>
#include <boost/serialization/split_free.hpp>

#include "Foundation/common/Serialization.h"
#include "Foundation/math/Scalar.h"
#include "GameComponents/GameObjects/GameObject/GameObject.h"
#include "GameComponents/ObjectManager/ObjectManager.h"
#include "Scripts/LuaValueSerialization.h"

using boost::serialization::make_nvp;

namespace objects {

namespace {

// The matrix's first three columns, row by row, under the names the records use.
constexpr const char* MatrixItemNames[4][3] = {
    {"_11", "_12", "_13"}, {"_21", "_22", "_23"}, {"_31", "_32", "_33"}, {"_41", "_42", "_43"}};

template <class Archive>
void SaveMatrixColumns(Archive& archive, const math::mat4x4& matrix) {
  for (int row = 0; row < 4; ++row) {
    for (int column = 0; column < 3; ++column) archive << make_nvp(MatrixItemNames[row][column], matrix.m[row][column]);
  }
}

template <class Archive>
void LoadMatrixColumns(Archive& archive, math::mat4x4& matrix) {
  for (int row = 0; row < 4; ++row) {
    for (int column = 0; column < 3; ++column) archive >> make_nvp(MatrixItemNames[row][column], matrix.m[row][column]);
    matrix.m[row][3] = row == 3 ? 1.0f : 0.0f;
  }
}

// Whether some saved frame differs from the model's: a visible flag, or a damage further apart than
// the global epsilon.
bool FramesDiffer(const std::vector<models::ModelFrameState>& saved, const std::vector<models::ModelFrameState>& model) {
  for (std::size_t i = 0; i < saved.size() && i < model.size(); ++i) {
    if (saved[i].Visible != model[i].Visible || std::fabs(saved[i].Damage - model[i].Damage) > math::Epsilon) {
      return true;
    }
  }
  return false;
}

}  // namespace

// ---- Placement records ------------------------------------------------------------------------------

// Both placement records: the matrix's columns, and on reading what follows from them.
template <class Archive, class Placement>
void SerializePlacement(Archive& archive, Placement& transform) {
  if constexpr (Archive::is_saving::value) {
    SaveMatrixColumns(archive, transform.Matrix);
  } else {
    LoadMatrixColumns(archive, transform.Matrix);
    transform.Update();
  }
}

template <class Archive>
void serialize(Archive& archive, Transformation& transform, unsigned /*version*/) {
  SerializePlacement(archive, transform);
}

template <class Archive>
void serialize(Archive& archive, RenderTransformation& transform, unsigned /*version*/) {
  SerializePlacement(archive, transform);
}

template <class Archive>
void serialize(Archive& archive, GameObjectState& state, unsigned version) {
  common::CheckClassVersion(version, 0, "objects::GameObjectState");
  archive& make_nvp("Transformation", static_cast<Transformation&>(state));
}

// ---- The save record ----------------------------------------------------------------------------------

template <class Archive>
void gameobject_savestate::save(Archive& archive, unsigned /*version*/) const {
  archive << make_nvp("Flags", Flags);
  if (Flags & FramesFollow) archive << make_nvp("ModelFrames", ModelFrames);
  if (Flags & ZonesFollow) archive << make_nvp("DamageZones", DamageZones);
  archive << make_nvp("LuaData", LuaData);
  if (Flags & DieEventFollows) archive << make_nvp("DieEventName", DieEventName);
  archive << make_nvp("Health", Health);
  archive << make_nvp("Fuel", Fuel);
  archive << make_nvp("Ammo", Ammo);
}

template <class Archive>
void gameobject_savestate::load(Archive& archive, unsigned version) {
  common::CheckClassVersion(version, CurrentVersion, "objects::gameobject_savestate");
  Version = static_cast<std::int32_t>(version);
  archive >> make_nvp("Flags", Flags);
  if (version == 2 || version == 3 || (version >= 4 && (Flags & FramesFollow))) {
    archive >> make_nvp("ModelFrames", ModelFrames);
  }
  if (version >= 4 && (Flags & ZonesFollow)) archive >> make_nvp("DamageZones", DamageZones);
  if (version >= 5) archive >> make_nvp("LuaData", LuaData);
  if (version >= 4 && (Flags & DieEventFollows)) archive >> make_nvp("DieEventName", DieEventName);
  if (version >= 6) {
    archive >> make_nvp("Health", Health);
    archive >> make_nvp("Fuel", Fuel);
    archive >> make_nvp("Ammo", Ammo);
  }
}

template <class Archive>
void gameobject_savestate::serialize(Archive& archive, unsigned version) {
  boost::serialization::split_member(archive, *this, version);
}

// ---- The object's record ----------------------------------------------------------------------------

// Version 2: "Name", "DescName", "Id", "PlayerId", "AdditionalScript" (from 1), "SaveState" (from 2).
// Writing takes the save record out: the object holds none afterwards.
template <class Archive>
void GameObject::save(Archive& archive, unsigned /*version*/) const {
  archive << make_nvp("Name", Name);
  archive << make_nvp("DescName", DescName);
  archive << make_nvp("Id", id_);
  archive << make_nvp("PlayerId", ownerId_);
  archive << make_nvp("AdditionalScript", AdditionalScript);
  GameObjectSaveStatePtr record = saveState_;
  // The object is not changed by being written, only relieved of what PreSave made for the writing.
  const_cast<GameObject*>(this)->saveState_.reset();
  archive << make_nvp("SaveState", record);
}

template <class Archive>
void GameObject::load(Archive& archive, unsigned version) {
  common::CheckClassVersion(version, 2, "objects::GameObject");
  archive >> make_nvp("Name", Name);
  archive >> make_nvp("DescName", DescName);
  archive >> make_nvp("Id", id_);
  // The owner is looked up by PostLoad, once the players are there.
  archive >> make_nvp("PlayerId", ownerId_);
  if (version >= 1) archive >> make_nvp("AdditionalScript", AdditionalScript);
  saveState_.reset();
  if (version >= 2) archive >> make_nvp("SaveState", saveState_);
}

// ---- Before saving, after loading -------------------------------------------------------------------

void GameObject::PreSave() {
  if (!saveState_) saveState_ = new gameobject_savestate;
  gameobject_savestate& record = *saveState_;
  record.Version = static_cast<std::int32_t>(gameobject_savestate::CurrentVersion);
  CallScriptPreSave(record.LuaData);

  record.Flags = 0;
  if (flags_ & flags::Placed) record.Flags |= gameobject_savestate::Placed;
  if (flags_ & flags::Strategic) record.Flags |= gameobject_savestate::Strategic;
  if (options_ & options::Controllable) record.Flags |= gameobject_savestate::Controllable;
  if (!DieEventName.empty()) {
    record.DieEventName = DieEventName;
    record.Flags |= gameobject_savestate::DieEventFollows;
  }
  if (model_.IsValid()) {
    if (flags_ & flags::FramesChanged) {
      record.ModelFrames = model_.GetState().FrameStates;
      record.Flags |= gameobject_savestate::FramesFollow;
    }
    if (flags_ & flags::ZonesChanged) {
      record.DamageZones = model_.GetState().ZoneActive;
      record.Flags |= gameobject_savestate::ZonesFollow;
    }
  }
  record.Health = health_;
  record.Fuel = fuel_;
  record.Ammo = ammo_;
}

void GameObject::PostLoad() {
  managers::ObjectManager& manager = managers::ObjectManager::Instance();
  manager.ReserveObjectId(id_);
  ReinitializeFromDesc();

  // The owner by the saved id: none below 1, and an id that names no player falls back to the null
  // player with owner id 0.
  const std::int32_t savedOwner = ownerId_;
  ownerId_ = 0;
  owner_ = manager.GetNullPlayer();
  SetPlayer(savedOwner < 1 ? manager.GetNullPlayer() : manager.FindPlayerById(savedOwner));

  scripts::LuaValue luaData;
  if (const GameObjectSaveStatePtr record = std::move(saveState_)) {
    const std::int32_t version = record->Version;
    const std::int32_t saved = record->Flags;
    SetFlags(flags::Placed, (saved & gameobject_savestate::Placed) != 0);
    if (saved & gameobject_savestate::Placed) ResetPlacementTransform();
    if (version >= 1) SetOptions(options::Controllable, (saved & gameobject_savestate::Controllable) != 0);
    if (version >= 2) {
      if (version >= 3) SetFlags(flags::Strategic, (saved & gameobject_savestate::Strategic) != 0);
      SetFlags(flags::FramesChanged, false);
      std::vector<models::ModelFrameState>& frames = record->ModelFrames;
      const bool framesFit = model_.IsValid() && frames.size() == model_.GetState().FrameStates.size();
      if (version >= 4) {
        if ((saved & gameobject_savestate::FramesFollow) && framesFit && model_.SetFrameFlags(frames)) {
          SetFlags(flags::FramesChanged);
        }
        SetFlags(flags::ZonesChanged, false);
        std::vector<std::uint8_t>& zones = record->DamageZones;
        if ((saved & gameobject_savestate::ZonesFollow) && model_.IsValid() &&
            zones.size() == model_.GetState().ZoneActive.size() && model_.SetDamageZoneFlags(zones)) {
          SetFlags(flags::ZonesChanged);
        }
        if (version >= 5) luaData = std::move(record->LuaData);
        if (saved & gameobject_savestate::DieEventFollows) DieEventName = record->DieEventName;
      } else if (framesFit) {
        const bool differ = FramesDiffer(frames, model_.GetState().FrameStates);
        model_.SetFrameFlags(frames);
        if (differ) SetFlags(flags::FramesChanged);
      }
    }
    // The counters as they were, over the descriptor's full values of the set-up.
    if (version >= 6) {
      health_ = record->Health;
      fuel_ = record->Fuel;
      ammo_ = record->Ammo;
    }
  }

  // The script of the new set-up takes up where the saved one left off: its additional script runs
  // and its hooks are found, so "Main" and the damage hooks answer again; then it gets its data.
  RestartScript();
  CallScriptPostLoad(luaData);
  // A loaded object's marks against the local player are this machine's: they were never saved.
  UpdatePlayerRelation();
}

}  // namespace objects

#define GAMEOBJECT_INSTANTIATE_SERIALIZE(Archive)                                                \
  template void objects::serialize(Archive&, objects::Transformation&, unsigned);             \
  template void objects::serialize(Archive&, objects::RenderTransformation&, unsigned);       \
  template void objects::serialize(Archive&, objects::GameObjectState&, unsigned);            \
  template void objects::gameobject_savestate::serialize(Archive&, unsigned);

#define GAMEOBJECT_INSTANTIATE_SAVE(Archive) template void objects::GameObject::save(Archive&, unsigned) const;
#define GAMEOBJECT_INSTANTIATE_LOAD(Archive) template void objects::GameObject::load(Archive&, unsigned);

GAMEOBJECT_INSTANTIATE_SERIALIZE(boost::archive::xml_woarchive)
GAMEOBJECT_INSTANTIATE_SERIALIZE(common::xml_wiarchive)
GAMEOBJECT_INSTANTIATE_SERIALIZE(boost::archive::binary_oarchive)
GAMEOBJECT_INSTANTIATE_SERIALIZE(common::binary_iarchive)
GAMEOBJECT_INSTANTIATE_SAVE(boost::archive::xml_woarchive)
GAMEOBJECT_INSTANTIATE_SAVE(boost::archive::binary_oarchive)
GAMEOBJECT_INSTANTIATE_LOAD(common::xml_wiarchive)
GAMEOBJECT_INSTANTIATE_LOAD(common::binary_iarchive)
