/*
 * Carries the airplane's own fields between memory, descriptor files and scripts, each time after
 * the unit part has been handled. Files hold every field that their version knows, while the
 * script view adds just the two height rates. Rates are per tick in memory and per second outside.
 */
#include "Descs/objects/AirplaneDesc.h"

#include "Descs/descs/DescArchive.h"
#include "Descs/descs/DescRegistry.h"
#include "Descs/objects/ArchiveFields.h"
#include "Descs/objects/Conversions.h"
#include "Descs/objects/LuaFields.h"

namespace objects {

const std::wstring& AirplaneDesc::GetClassName() const {
  static const std::wstring name = L"Airplane";
  return name;
}

template <class Archive>
void AirplaneDesc::serialize(Archive& ar, unsigned version) {
  descs::CheckClassVersion<AirplaneDesc>(ar, version, "AirplaneDesc");
  using boost::serialization::make_nvp;
  ar& make_nvp("BaseType", boost::serialization::base_object<UnitDesc>(*this));
  // Each step adds the fields its version introduced, in file order. A version 4 file ends after
  // BombLocator, and the members below keep the values they had.
  if (version >= 1) ar& make_nvp("ExplosionDescName", ExplosionDescName);
  if (version >= 2) ar& make_nvp("FallSmokeDesc", FallSmokeDesc);
  if (version >= 3) ar& make_nvp("AccelerationSound", AccelerationSound);
  if (version >= 4) ar& make_nvp("BombLocator", BombLocator);
  // Version 5 adds no field here, so its files are read like those of version 4.
  if (version >= 6) {
    ar& make_nvp("StartedPropellerFrames", StartedPropellerFrames);
    ar& make_nvp("StoppedPropellerFrames", StoppedPropellerFrames);
    ar& make_nvp("WheelFrames", WheelFrames);
  }
  if (version >= 7) {
    ar& make_nvp("SlowdownSound", SlowdownSound);
    ar& make_nvp("FlyingHeight", FlyingHeight);
    ar& make_nvp("SlowdownDistance", SlowdownDistance);
  }
  if (version >= 8) {
    // Stored in degrees: the default of 0.610865 radians is written as about 35.
    DegreesField(ar, "AssaultAngle", AssaultAngle);
    ar& make_nvp("AssaultMinHeight", AssaultMinHeight);
  }
  if (version >= 9) {
    PerSecondField(ar, "HeightSpeed", HeightSpeed);
    PerSecondField(ar, "HeightAcceleration", HeightAcceleration);
  }
}

int AirplaneDesc::ToLua(scripts::LuaState& state, const std::wstring& fileName) {
  const int result = UnitDesc::ToLua(state, fileName);
  // The airplane fields are added only when the unit part reports 1; another result is passed on
  // unchanged.
  if (result == 1) PushLuaFields(luafields::RawState(state));
  return result;
}

void AirplaneDesc::FromLua(scripts::LuaState& state) {
  UnitDesc::FromLua(state);
  ReadLuaFields(luafields::RawState(state));
}

void AirplaneDesc::PushLuaFields(lua_State* L) const {
  luafields::SetNumber(L, "HeightSpeed", convert::PerTickToPerSecond(HeightSpeed));
  luafields::SetNumber(L, "HeightAcceleration", convert::PerTickToPerSecond(HeightAcceleration));
}

void AirplaneDesc::ReadLuaFields(lua_State* L) {
  float value = 0.0f;
  // When GetFloat returns false the held rate stays as it is, so value is used only after a
  // successful read.
  if (luafields::GetFloat(L, 1, "HeightSpeed", value)) HeightSpeed = convert::PerSecondToPerTick(value);
  if (luafields::GetFloat(L, 1, "HeightAcceleration", value)) HeightAcceleration = convert::PerSecondToPerTick(value);
}

}  // namespace objects

DESCS_REGISTER_DESC(objects::AirplaneDesc, L"Airplane", "AirplaneDesc")
