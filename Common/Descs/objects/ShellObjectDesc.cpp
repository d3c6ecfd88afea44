/*
 * Moves a projectile's speed and trails between memory, archives and the script table. ToLua and
 * FromLua each let the game object part go first, then handle "Speed" and "Traces" on the same
 * table. Speed is held per tick in memory, so each way out or in converts it. Shells add their
 * class name and one field that old files still carry.
 */
#include "Descs/objects/ShellObjectDesc.h"

#include "Descs/descs/DescArchive.h"
#include "Descs/descs/DescRegistry.h"
#include "Descs/objects/ArchiveFields.h"
#include "Descs/objects/Conversions.h"
#include "Descs/objects/LuaFields.h"

namespace objects {

using namespace luafields;

template <class Archive>
void ShellObjectDesc::TraceDescriptor::serialize(Archive& ar, unsigned version) {
  descs::CheckClassVersion<TraceDescriptor>(ar, version, "TraceDescriptor");
  ar& boost::serialization::make_nvp("Locator", Locator);
  ar& boost::serialization::make_nvp("ParticleSystem", ParticleSystem);
}

template <class Archive>
void ShellObjectDesc::serialize(Archive& ar, unsigned version) {
  descs::CheckClassVersion<ShellObjectDesc>(ar, version, "ShellObjectDesc");
  ar& boost::serialization::make_nvp("GameObjectDesc", boost::serialization::base_object<GameObjectDesc>(*this));
  PerSecondField(ar, "Speed", Speed);
  ar& boost::serialization::make_nvp("Traces", Traces);
}

int ShellObjectDesc::ToLua(scripts::LuaState& state, const std::wstring& fileName) {
  const int result = GameObjectDesc::ToLua(state, fileName);
  // Only a result of 1 is taken to mean that the base left its table on top of the stack, where
  // the setters below write.
  if (result != 1) return result;
  lua_State* L = RawState(state);
  SetNumber(L, "Speed", convert::PerTickToPerSecond(Speed));
  lua_createtable(L, static_cast<int>(Traces.size()), 0);
  for (std::size_t i = 0; i < Traces.size(); ++i) {
    lua_createtable(L, 0, 3);
    SetString(L, "Name", Traces[i].Name);
    SetString(L, "Particles", Traces[i].ParticleSystem);
    SetInt(L, "Locator", Traces[i].Locator);
    // Stores the entry under its 0-based number and pops it, so the list is on top again for the
    // next trace.
    lua_rawseti(L, -2, static_cast<int>(i));
  }
  lua_setfield(L, -2, "Traces");
  return result;
}

void ShellObjectDesc::FromLua(scripts::LuaState& state) {
  GameObjectDesc::FromLua(state);
  lua_State* L = RawState(state);
  StackGuard guard(L);
  // Converts only a value just read. Without the field, Speed is still per tick, and converting it
  // would scale it a second time.
  if (GetFloat(L, 1, "Speed", Speed)) Speed = convert::PerSecondToPerTick(Speed);
  // The list read replaces the descriptor's; a field that is no table empties it.
  std::vector<TraceDescriptor> traces;
  if (PushSubTable(L, 1, "Traces")) {
    // A fixed index stays valid while entries are pushed above the list.
    const int table = lua_gettop(L);
    for (int i = 0;; ++i) {
      lua_rawgeti(L, table, i);
      if (!lua_istable(L, -1)) break;
      const int entry = lua_gettop(L);
      TraceDescriptor trace;
      GetString(L, entry, "Name", trace.Name);
      GetString(L, entry, "Particles", trace.ParticleSystem);
      GetInt(L, entry, "Locator", trace.Locator);
      traces.push_back(std::move(trace));
      // Drops the entry, so the stack does not grow with each trace. The value that ends the loop
      // is left to the guard.
      lua_settop(L, table);
    }
  }
  Traces.swap(traces);
}

const std::wstring& ShellDesc::GetClassName() const {
  static const std::wstring name = L"Shell";
  return name;
}

template <class Archive>
void ShellDesc::serialize(Archive& ar, unsigned version) {
  descs::CheckClassVersion<ShellDesc>(ar, version, "ShellDesc");
  ar& boost::serialization::make_nvp("BaseType", boost::serialization::base_object<ShellObjectDesc>(*this));
  // The first shell files named their explosion here; the firing weapon names it now.
  if (version == 0) DroppedField<std::wstring>(ar, "DetonationDescName");
}

// The base is not registered as a descriptor itself, so its serialize, defined in this file, is
// instantiated here for derived classes elsewhere.
DESCS_INSTANTIATE_SERIALIZE(ShellObjectDesc)

}  // namespace objects

DESCS_REGISTER_DESC(objects::ShellDesc, L"Shell", "ShellDesc")
