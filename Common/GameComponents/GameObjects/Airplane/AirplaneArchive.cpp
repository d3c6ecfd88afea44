// The airplane's record in saved games, and its return to flight after a load.
//
// The record keeps what set-up cannot rebuild: the flight mode, the transform on the airfield, the
// airfield it stands on or, in the air, the one it returns to, the goal and speed of the leg in
// progress and the attack point. Without them a loaded
// airplane on its runway would count as flying and crash into the ground at once.
#include <mutex>

#include <boost/serialization/nvp.hpp>

#include "Foundation/common/Serialization.h"
#include "Foundation/math/MathArchive.h"
#include "GameComponents/GameObjects/Airplane/Airplane.h"
#include "GameComponents/GameObjects/GameObject/GameObjectCommands.h"
#include "GameComponents/GameObjects/GameObject/GameObjectLeafArchive.h"
#include "GameComponents/GameObjects/GameObjectExport.h"
#include "GameComponents/GameObjects/Unit/UnitGeometry.h"

using boost::serialization::make_nvp;

namespace objects {

namespace {

// A damaged item names the record and its key.
template <class Archive, class T>
void LoadAirplaneItem(Archive& archive, const char* key, T& value) {
  try {
    archive >> make_nvp(key, value);
  } catch (const boost::archive::archive_exception& error) {
    throw boost::archive::archive_exception(error.code, "objects::Airplane", key);
  }
}

}  // namespace

template <class Archive>
void Airplane::serialize(Archive& archive, unsigned version) {
  common::CheckClassVersion(version, 3, "objects::Airplane");
  GameObjectLeaf::serialize(archive, version);
  if constexpr (Archive::is_saving::value) {
    const std::int32_t mode = current_.Mode;
    const math::vec3 goal = next_.Goal;
    const float speed = next_.Speed;
    archive << make_nvp("Mode", mode);
    archive << make_nvp("LocalTransform", LocalTransform);
    // A parked airplane's home is the carrier whose record holds it: a link back would be a cycle,
    // which the load refuses. The carrier gives it back after the load (ReturnHome). One in the air
    // has left its airfield; its home is the one its landing order names.
    const GameObjectPtr home = (flags_ & flags::Cargo) ? GameObjectPtr() : HasAirfield() ? Airfield : LandingHome();
    archive << make_nvp("Airfield", home);
    archive << make_nvp("Goal", goal);
    archive << make_nvp("Speed", speed);
    archive << make_nvp("AttackPoint", AttackPoint);
    archive << make_nvp("AttackRadius", AttackRadius);
  } else {
    loadedMode_ = -1;
    if (version == 1) {
      bool dead = false;
      LoadAirplaneItem(archive, "IsDead", dead);
    }
    if (version >= 3) {
      LoadAirplaneItem(archive, "Mode", loadedMode_);
      LoadAirplaneItem(archive, "LocalTransform", LocalTransform);
      LoadAirplaneItem(archive, "Airfield", Airfield);
      LoadAirplaneItem(archive, "Goal", loadedGoal_);
      LoadAirplaneItem(archive, "Speed", loadedSpeed_);
      LoadAirplaneItem(archive, "AttackPoint", AttackPoint);
      LoadAirplaneItem(archive, "AttackRadius", AttackRadius);
      // A damaged record may name a mode that does not exist: it flies on.
      if (loadedMode_ < Parked || loadedMode_ > TaxiToParking) loadedMode_ = Flying;
    }
  }
}

void Airplane::PostLoad() {
  GameObjectLeaf::PostLoad();
  if (loadedMode_ < 0 || (flags_ & flags::Dead)) {
    loadedMode_ = -1;
    return;
  }
  const std::int32_t mode = loadedMode_;
  loadedMode_ = -1;
  AirplaneState& next = NextPlane();
  next.Goal = loadedGoal_;
  next.Speed = loadedSpeed_;
  if (flags_ & flags::Cargo) {
    SetMode(next, Parked);
  } else {
    // A mode of the airfield's ground without its airfield cannot go on; it continues in the air.
    const bool grounded = mode == TaxiToStart || mode == TakeOffRun || mode == LandingRun || mode == TaxiToParking;
    SetMode(next, grounded && !HasAirfield() ? Flying : mode);
    if (mode == Parked) SetMode(next, Flying);
    MoveFlags |= MoveActive;
    FlyTo(loadedGoal_);
    if (!grounded) {
      // In the air the record names its home: it flies back there, an approach under way going on.
      const GameObjectPtr home = Airfield;
      Airfield.reset();
      if (IsRealObject(home)) {
        const GameObjectCommandPtr landing(new LandingCommand(home, false));
        landing->Post(*this, GameObjectCommand::Append);
        if (next.Mode == Approach || next.Mode == Descent) landing->State = GameObjectCommand::Running;
      }
    }
  }
  std::lock_guard<common::CriticalSection> guard(lock_);
  current_ = next_;
}

GameObjectPtr Airplane::LandingHome() const {
  for (const GameObjectCommandPtr& command : MoveCommands) {
    const auto* landing = dynamic_cast<const LandingCommand*>(command.get());
    if (landing && IsRealObject(landing->Target)) return landing->Target;
  }
  return GameObjectPtr();
}

void Airplane::ReturnHome(const Cargo& passengers, GameObject& carrier) {
  for (const GameObjectPtr& member : passengers.Members()) {
    if (member->GetLeafId() != Id || !member->HasFlags(flags::Cargo)) continue;
    auto& airplane = static_cast<Airplane&>(*member);
    if (!airplane.HasAirfield()) airplane.SetAirfield(GameObjectPtr(&carrier));
  }
}

}  // namespace objects

template void objects::Airplane::serialize(boost::archive::xml_woarchive&, unsigned);
template void objects::Airplane::serialize(common::xml_wiarchive&, unsigned);
template void objects::Airplane::serialize(boost::archive::binary_oarchive&, unsigned);
template void objects::Airplane::serialize(common::binary_iarchive&, unsigned);
