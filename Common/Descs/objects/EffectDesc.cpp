/*
 * Carries an effect's particles, sounds and lifetime between archives, script tables and the
 * descriptor. Archives hold BasicDesc directly, so GameObjectDesc's loading and after-load checks
 * are bypassed, while scripts see the GameObjectDesc fields as well. The lifetime is converted at
 * each border: ticks inside, seconds outside.
 */
#include "Descs/objects/EffectDesc.h"

#include "Descs/descs/DescArchive.h"
#include "Descs/descs/DescRegistry.h"
#include "Descs/objects/ArchiveFields.h"
#include "Descs/objects/Conversions.h"
#include "Descs/objects/LuaFields.h"
#include "Descs/objects/SoundsField.h"

namespace objects {

using namespace luafields;

const std::wstring& EffectDesc::GetClassName() const {
  static const std::wstring name = L"Effect";
  return name;
}

int EffectDesc::ToLua(scripts::LuaState& state, const std::wstring& fileName) {
  const int result = GameObjectDesc::ToLua(state, fileName);
  // Fields are added only when the base reports one pushed value, the table they go into.
  if (result != 1) return result;
  lua_State* L = RawState(state);
  SetStringArray(L, "Particles", ParticleSystems);
  SetNumber(L, "TimeToLive", convert::TicksToSeconds(TimeToLive));
  return result;
}

void EffectDesc::FromLua(scripts::LuaState& state) {
  GameObjectDesc::FromLua(state);
  lua_State* L = RawState(state);
  GetStringArray(L, 1, "Particles", ParticleSystems);
  float seconds = 0.0f;
  // Converted only when the script gave a number. Otherwise the local 0 would overwrite the
  // lifetime, and 0 means no limit.
  if (GetFloat(L, 1, "TimeToLive", seconds)) TimeToLive = convert::SecondsToTicks(seconds, "TimeToLive");
}

template <class Archive>
void EffectDesc::serialize(Archive& ar, unsigned version) {
  descs::CheckClassVersion<EffectDesc>(ar, version, "EffectDesc");
  using boost::serialization::make_nvp;
  ar& make_nvp("BasicDesc", boost::serialization::base_object<descs::BasicDesc>(*this));
  SoundsField(ar, version, GameObjectSound);
  ar& make_nvp("ParticleSystems", ParticleSystems);
  TimeField(ar, "TimeToLive", TimeToLive);
}

}  // namespace objects

DESCS_REGISTER_DESC(objects::EffectDesc, L"Effect", "EffectDesc")
