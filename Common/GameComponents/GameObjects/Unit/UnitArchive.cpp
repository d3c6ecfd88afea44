// The archive form of units and their compartments, and a unit's steps before saving and after
// loading.
#include "GameComponents/GameObjects/Unit/UnitArchive.h"

#include <algorithm>

#include <boost/serialization/base_object.hpp>
#include <boost/serialization/nvp.hpp>

#include "Descs/objects/UnitDesc.h"
#include "Foundation/common/Serialization.h"
#include "GameComponents/GameObjects/Cargo/Cargo.h"

using boost::serialization::make_nvp;

namespace objects {

// ---- The state record -------------------------------------------------------------------------------

template <class Archive>
void serialize(Archive& archive, UnitState& state, unsigned version) {
  common::CheckClassVersion(version, 2, "objects::UnitState");
  archive& make_nvp("GameObjectState", static_cast<GameObjectState&>(state));
  // The two directions need separate branches because an output archive has no >> and an input
  // archive no <<. Saving ignores the version and writes the current layout; the older layouts
  // matter for reading alone.
  if constexpr (Archive::is_saving::value) {
    archive << make_nvp("RenderTransform", state.Render);
  } else if (version >= 2) {
    archive >> make_nvp("RenderTransform", state.Render);
  } else {
    Transformation old;
    if (version == 1) archive >> make_nvp("RenderTransform", old);
    // Version 0 takes the placement from the state itself, so the GameObjectState part has to be
    // read before this point, or Render would copy what the state held before loading.
    const Transformation& from = version == 1 ? old : static_cast<const Transformation&>(state);
    state.Render.Matrix = from.Matrix;
    state.Render.Normal = from.Normal;
    state.Render.Yaw = from.Yaw;
  }
}

template <class Archive>
void serialize(Archive& archive, UnitLeafState& state, unsigned version) {
  common::CheckClassVersion(version, 1, "objects::UnitLeafState");
  if (version >= 1) {
    archive& make_nvp("UnitState", static_cast<UnitState&>(state));
  } else {
    // Version 0 goes straight to the GameObjectState layer and skips the UnitState step, so the
    // code that fills Render does not run for it.
    archive& make_nvp("GameObjectState", static_cast<GameObjectState&>(state));
  }
}

// ---- The compartments ---------------------------------------------------------------------------------

template <class Archive>
void Cargo::save(Archive& archive, unsigned /*version*/) const {
  archive << make_nvp("Capacity", capacity_);
  archive << make_nvp("Members", members_);
}

// Everything is read into locals and assigned at the end, so an exception thrown while reading
// leaves the compartment as it was. A version 0 record has no fields, and the compartment keeps
// its present capacity and members.
template <class Archive>
void Cargo::load(Archive& archive, unsigned version) {
  common::CheckClassVersion(version, 3, "objects::Cargo");
  if (version == 0) return;
  std::int32_t capacity = 0;
  archive >> make_nvp("Capacity", capacity);
  std::vector<GameObjectPtr> members;
  if (version >= 3) {
    archive >> make_nvp("Members", members);
  } else {
    // Before version 3 the list was stored as unit pointers, so it is read with that element type
    // and then widened to game objects. Version 1 also used another name for it, which matters in
    // XML, where names are written as tags.
    std::vector<UnitPtr> units;
    archive >> make_nvp(version == 1 ? "Crew" : "Members", units);
    members.assign(units.begin(), units.end());
  }
  // A damaged file may hold an empty slot.
  members.erase(std::remove(members.begin(), members.end(), nullptr), members.end());
  // A negative capacity becomes 0: a stored -4 gives 0, a stored 6 stays 6.
  capacity_ = capacity < 0 ? 0 : capacity;
  members_ = std::move(members);
}

template <class Archive>
void Cargo::serialize(Archive& archive, unsigned version) {
  boost::serialization::split_member(archive, *this, version);
}

// ---- The unit's record --------------------------------------------------------------------------------

template <class Archive>
void Unit::save(Archive& archive, unsigned /*version*/) const {
  archive << make_nvp("GameObject", boost::serialization::base_object<GameObject>(*this));
  archive << make_nvp("Crew", Crew);
  archive << make_nvp("Passengers", Passengers);
  // make_nvp takes a reference, so the results of the getters go into named variables first.
  const std::int32_t ammo1 = GetAmmo1();
  const std::int32_t ammo2 = GetAmmo2();
  archive << make_nvp("Ammo1", ammo1);
  archive << make_nvp("Ammo2", ammo2);
}

template <class Archive>
void Unit::load(Archive& archive, unsigned version) {
  common::CheckClassVersion(version, 3, "objects::Unit");
  archive >> make_nvp("GameObject", boost::serialization::base_object<GameObject>(*this));
  if (version >= 1) archive >> make_nvp("Crew", Crew);
  if (version >= 2) archive >> make_nvp("Passengers", Passengers);
  // -1 stands for "no counter in the record" and is set before the version test, so older records
  // leave it in place. Zero could not serve, since it is a valid count.
  loadedAmmo1_ = loadedAmmo2_ = -1;
  if (version >= 3) {
    archive >> make_nvp("Ammo1", loadedAmmo1_);
    archive >> make_nvp("Ammo2", loadedAmmo2_);
  }
}

// ---- Before saving, after loading -------------------------------------------------------------------

void Unit::PreSave() {
  Crew.PreSave();
  Passengers.PreSave();
  GameObject::PreSave();
}

void Unit::PostLoad() {
  // This comes before the counters, which must have the last word. With a full stock of 40, a
  // recorded 12 ends as 12, while a record without counters stays at 40.
  GameObject::PostLoad();
  // The counters of the record over the descriptor's full stock of the set-up.
  if (loadedAmmo1_ >= 0) Armament.Ammo1 = loadedAmmo1_;
  if (loadedAmmo2_ >= 0) Armament.Ammo2 = loadedAmmo2_;
  // Clearing the loaded values keeps a later call from putting old counts over the current ones.
  loadedAmmo1_ = loadedAmmo2_ = -1;
  if (ownerId_ != 0 && !(flags_ & flags::Cargo)) Observe(CurrentState().GetPosition());
  // With a descriptor, its capacities replace those just read from the record, before the
  // compartments run their own PostLoad; without one, the recorded capacities stand.
  if (const UnitDesc* desc = GetUnitDesc()) {
    Crew.SetCapacity(desc->Crew);
    Passengers.SetCapacity(desc->Passengers);
  }
  Crew.PostLoad();
  Passengers.PostLoad();
}

}  // namespace objects

// The template bodies are in this source file, so each archive type must be instantiated here for
// other sources to link. Instantiating Cargo::serialize also brings in its save or load, through
// split_member.
#define UNIT_INSTANTIATE_SERIALIZE(Archive)                                      \
  template void objects::serialize(Archive&, objects::UnitState&, unsigned); \
  template void objects::serialize(Archive&, objects::UnitLeafState&, unsigned); \
  template void objects::Cargo::serialize(Archive&, unsigned);

UNIT_INSTANTIATE_SERIALIZE(boost::archive::xml_woarchive)
UNIT_INSTANTIATE_SERIALIZE(common::xml_wiarchive)
UNIT_INSTANTIATE_SERIALIZE(boost::archive::binary_oarchive)
UNIT_INSTANTIATE_SERIALIZE(common::binary_iarchive)
template void objects::Unit::save(boost::archive::xml_woarchive&, unsigned) const;
// Unit's save and load are instantiated one by one, save for output archives and load for input
// archives, as neither body compiles for the other direction.
template void objects::Unit::save(boost::archive::binary_oarchive&, unsigned) const;
template void objects::Unit::load(common::xml_wiarchive&, unsigned);
template void objects::Unit::load(common::binary_iarchive&, unsigned);
