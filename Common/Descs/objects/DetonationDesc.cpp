/*
 * Moves detonation descriptors between archives, script tables and memory. Each path handles the
 * object effects first and then the fixed array of terrain effects, whose elements have
 * conversions of their own. The archive path goes straight to BasicDesc, so the loading and the
 * checks of GameObjectDesc do not run for it, while the script path does pass through
 * GameObjectDesc. Older archive layouts are mapped onto the present fields as they are read.
 */
#include "Descs/objects/DetonationDesc.h"

#include <type_traits>

#include "Descs/descs/DescArchive.h"
#include "Descs/descs/DescRegistry.h"
#include "Descs/objects/ArchiveFields.h"
#include "Descs/objects/LuaFields.h"

namespace objects {

using namespace luafields;

int DetonationDesc::TerrainDescriptor::ToLua(scripts::LuaState& state) const {
  lua_State* L = RawState(state);
  lua_createtable(L, 0, 3);
  SetStringArray(L, "Particles", Particles);
  SetStringArray(L, "DecalDescs", DecalDescs);
  SetString(L, "Sound", Sound);
  return 1;
}

void DetonationDesc::TerrainDescriptor::FromLua(scripts::LuaState& state) {
  lua_State* L = RawState(state);
  StackGuard guard(L);
  // Taken as an absolute index, because the reads below push values above the table.
  const int table = lua_gettop(L);
  GetStringArray(L, table, "Particles", Particles);
  GetStringArray(L, table, "DecalDescs", DecalDescs);
  GetString(L, table, "Sound", Sound);
}

template <class Archive>
void DetonationDesc::TerrainDescriptor::serialize(Archive& ar, unsigned version) {
  descs::CheckClassVersion<TerrainDescriptor>(ar, version, "TerrainDescriptor");
  using boost::serialization::make_nvp;
  ar& make_nvp(version == 0 ? "ParticleSystems" : "Particles", Particles);
  ar& make_nvp("Sound", Sound);
  if (version >= 2) {
    ar& make_nvp("DecalDescs", DecalDescs);
  } else {
    // Before version 2 a terrain type had a single decal name, which becomes a list of one. Saving
    // passes the current version, 2, and so takes the branch above.
    std::wstring decal;
    ar& make_nvp("DecalDesc", decal);
    DecalDescs.assign(1, decal);
  }
}

const std::wstring& DetonationDesc::GetClassName() const {
  static const std::wstring name = L"Detonation";
  return name;
}

int DetonationDesc::ToLua(scripts::LuaState& state, const std::wstring& fileName) {
  const int result = GameObjectDesc::ToLua(state, fileName);
  if (result != 1) return result;
  lua_State* L = RawState(state);
  SetNumber(L, "Damage", Damage);
  SetNumber(L, "Radius", Radius);
  SetNumber(L, "DecalSize", DecalSize);
  SetStringArray(L, "ObjectParticles", ObjectParticles);
  SetString(L, "ObjectSound", ObjectSound);
  lua_createtable(L, TerrainCount, 0);
  for (int i = 0; i < TerrainCount; ++i) {
    Terrains[i].ToLua(state);
    // The keys are the terrain codes 0 to 12, not Lua's usual 1 to 13, and FromLua reads the same
    // keys. The call also pops the element, which puts the array back on top for the next round.
    lua_rawseti(L, -2, i);
  }
  lua_setfield(L, -2, "Terrains");
  return result;
}

void DetonationDesc::FromLua(scripts::LuaState& state) {
  GameObjectDesc::FromLua(state);
  lua_State* L = RawState(state);
  StackGuard guard(L);
  GetFloat(L, 1, "Damage", Damage);
  GetFloat(L, 1, "Radius", Radius);
  GetFloat(L, 1, "DecalSize", DecalSize);
  GetStringArray(L, 1, "ObjectParticles", ObjectParticles);
  GetString(L, 1, "ObjectSound", ObjectSound);
  if (PushSubTable(L, 1, "Terrains")) {
    const int table = lua_gettop(L);
    for (int i = 0; i < TerrainCount; ++i) {
      lua_rawgeti(L, table, i);
      if (lua_istable(L, -1)) Terrains[i].FromLua(state);
      // Drops whatever the slot held, table or not, so that the stack does not grow over the 13
      // rounds.
      lua_settop(L, table);
    }
  }
}

template <class Archive>
void DetonationDesc::serialize(Archive& ar, unsigned version) {
  descs::CheckClassVersion<DetonationDesc>(ar, version, "DetonationDesc");
  using boost::serialization::make_nvp;
  // The first files named a detonation type that nothing reads any more; binary files never held it.
  constexpr bool xml = std::is_same_v<Archive, common::xml_wiarchive>;
  ar& make_nvp("BasicDesc", boost::serialization::base_object<descs::BasicDesc>(*this));
  // Version 0 has no Damage or DecalSize; both keep what they held, 0 and -1 in a new descriptor.
  if (version == 0) {
    ar& make_nvp("ParticleSystems", ObjectParticles);
    ar& make_nvp("DefaultSound", ObjectSound);
    if (xml) DroppedField<int>(ar, "DetonationType");
    ar& make_nvp("DamageRadius", Radius);
  } else {
    if (version == 1 && xml) DroppedField<int>(ar, "DetonationType");
    ar& make_nvp("Damage", Damage);
    ar& make_nvp("Radius", Radius);
    ar& make_nvp("ObjectParticles", ObjectParticles);
    ar& make_nvp("ObjectSound", ObjectSound);
    ar& make_nvp("DecalSize", DecalSize);
  }
  // A fixed array: the count is stored, and older files hold the first twelve terrain types only.
  ar& make_nvp("Terrains", Terrains);
  // Files before version 3 end at terrain type 11, so type 12 takes the object effects, which must
  // have been read by now. Saving passes version 3 and leaves the descriptor unchanged.
  if (version < 3) {
    Terrains[12].Particles = ObjectParticles;
    Terrains[12].Sound = ObjectSound;
    Terrains[12].DecalDescs.clear();
  }
}

}  // namespace objects

DESCS_REGISTER_DESC(objects::DetonationDesc, L"Detonation", "DetonationDesc")
