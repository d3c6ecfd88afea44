/*
 * Gives trees their crown and effect data on top of StandingObjectDesc, through a model binding, a
 * Lua table and the archive. ToLua and FromLua use the same four keys, and the archive holds the
 * same four fields from version 1 on. BindModel looks up the crown in the model and preloads the
 * effects those fields name, so it has to run after the names have been read.
 */
#include "Descs/objects/TreeDesc.h"

#include "Descs/descs/DescArchive.h"
#include "Descs/descs/DescCache.h"
#include "Descs/descs/DescRegistry.h"
#include "Descs/objects/LuaFields.h"
#include "Foundation/common/Exception.h"
#include "Foundation/common/Log.h"

namespace objects {

using namespace luafields;

const std::wstring& TreeDesc::GetClassName() const {
  static const std::wstring name = L"Tree";
  return name;
}

void TreeDesc::BindModel(const common::ModelInfoPtr& boundModel) {
  GameObjectDesc::BindModel(boundModel);
  CrownGroup = boundModel->GetFrameGroupId(L"Crown");
  // A missing effect costs the tree its effect, not its model: the failure is logged and the tree
  // goes on, as a ruin or an effect that cannot be loaded does.
  for (const std::wstring* effect : {&WaveEffect, &DestructionEffect, &LeavesEffect}) {
    // An empty name means that the tree has no such effect, so nothing is loaded or logged.
    if (effect->empty()) continue;
    try {
      descs::DescCache::Instance().Preload(*effect);
    } catch (const common::exception& e) {
      debug::LogFormat(common::format(L"Incorrect tree effect %s: %s") % *effect % e.message());
    } catch (const std::exception& e) {
      debug::LogFormat(common::format(L"Incorrect tree effect %s: %s") % *effect % e.what());
    }
  }
}

int TreeDesc::ToLua(scripts::LuaState& state, const std::wstring& fileName) {
  const int result = StandingObjectDesc::ToLua(state, fileName);
  // The setters below need the base's table on top of the stack, so a result other than 1 is
  // passed on with nothing added.
  if (result != 1) return result;
  lua_State* L = RawState(state);
  SetInt(L, "CrownLevel", CrownLevel);
  SetString(L, "WaveEffect", WaveEffect);
  SetString(L, "DestructionEffect", DestructionEffect);
  SetString(L, "LeavesEffect", LeavesEffect);
  return result;
}

void TreeDesc::FromLua(scripts::LuaState& state) {
  StandingObjectDesc::FromLua(state);
  lua_State* L = RawState(state);
  GetInt(L, 1, "CrownLevel", CrownLevel);
  GetString(L, 1, "WaveEffect", WaveEffect);
  GetString(L, 1, "DestructionEffect", DestructionEffect);
  GetString(L, 1, "LeavesEffect", LeavesEffect);
}

template <class Archive>
void TreeDesc::serialize(Archive& ar, unsigned version) {
  descs::CheckClassVersion<TreeDesc>(ar, version, "TreeDesc");
  using boost::serialization::make_nvp;
  ar& make_nvp("BaseType", boost::serialization::base_object<StandingObjectDesc>(*this));
  // Version 0 files end after the base part, so a new descriptor keeps its member defaults, such
  // as a CrownLevel of 20.
  if (version >= 1) {
    ar& make_nvp("CrownLevel", CrownLevel);
    ar& make_nvp("WaveEffect", WaveEffect);
    ar& make_nvp("DestructionEffect", DestructionEffect);
    ar& make_nvp("LeavesEffect", LeavesEffect);
  }
}

}  // namespace objects

DESCS_REGISTER_DESC(objects::TreeDesc, L"Tree", "TreeDesc")
