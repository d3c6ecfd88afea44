#include "GameComponents/GroupManager/Group.h"

#include <algorithm>
#include <string>

#include "Foundation/common/Format.h"
#include "Foundation/common/Serialization.h"
#include "GameComponents/GameMap/GameMap.h"
#include "GameComponents/GameObjects/GameObject/GameObject.h"
#include "GameComponents/GameObjects/Unit/Unit.h"
#include "GameComponents/ObjectManager/ObjectManager.h"
#include "GameComponents/ObjectManager/Player.h"
#include "Scripts/GlobalFunctions.h"
#include "Scripts/LuaApi.h"
#include "Scripts/LuaBind.h"
#include "Scripts/LuaRunScope.h"
#include "Scripts/LuaValueSerialization.h"
#include "Scripts/ScriptGlobals.h"

namespace scripts {

namespace {

const std::wstring GroupClassName = L"Group";

// Argument 1 of every method (named `method`): a group's table. Anything else is the script's error,
// raised at the level given (2 for the two hooks the class table calls itself). In a state the group has
// let go of for good (a new script given while the old one still runs) its methods refuse, as an object's
// do once its host has let go of the state.
Group& GroupArgument(LuaState& state, int level, const char* method) {
  lua_State* L = state.GetState();
  boost::intrusive_ptr<common::basic_counted> object;
  if (lua_istable(L, 1)) {
    lua_pushstring(L, "__Pointer");
    lua_rawget(L, 1);
    if (state.GetClassName(-1) == GroupClassName) object = state.ToObject(-1);
    lua_pop(L, 1);
  }
  auto* group = dynamic_cast<Group*>(object.get());
  if (group == nullptr) state.Error("incorrect object", level);
  if (OwnerGoneFrom(L, group->GetScriptState())) {
    state.Error(std::string("group.") + method + ": its object has left the game", level);
  }
  // The table's userdata holds a count for as long as the call can reach the group.
  return *group;
}

int PushGroupUnitList(LuaState& state, const std::vector<objects::GameObjectPtr>& members) {
  lua_State* L = state.GetState();
  lua_createtable(L, static_cast<int>(members.size()), 0);
  int n = 0;
  for (const objects::GameObjectPtr& member : members) {
    if (member->IsDyingOrDead()) continue;
    PushObjectHandle(state, member.get());
    lua_rawseti(L, -2, ++n);
  }
  return 1;
}

int GroupGetCount(LuaState& state) {
  return state.PushInteger(static_cast<std::int32_t>(GroupArgument(state, 1, "GetCount").GetMembers().size()));
}

int GroupAddUnit(LuaState& state) {
  Group& group = GroupArgument(state, 1, "AddUnit");
  if (state.GetTop() < 2) return 0;
  const auto unit = boost::dynamic_pointer_cast<objects::GameObject>(GetObjectRef(state, 2));
  if (!unit || unit->GetKind() != objects::KindUnit) state.ErrorW(L"Incorrect argument");
  group.AddUnit(unit);
  return 0;
}

int GroupGetUnitList(LuaState& state) {
  return PushGroupUnitList(state, GroupArgument(state, 1, "GetUnitList").GetMembers());
}

int GroupAssignToPlayer(LuaState& state) {
  Group& group = GroupArgument(state, 1, "AssignToPlayer");
  objects::PlayerPtr player;
  managers::ObjectManager& manager = managers::ObjectManager::Instance();
  if (state.GetTop() >= 2 && state.IsString(2)) {
    player = manager.FindPlayerByName(state.ToString(2));
  } else if (state.GetTop() >= 2 && state.IsNumber(2)) {
    player = manager.FindPlayerById(state.ToInteger(2));
  } else {
    state.ErrorW(L"Incorrect argument");
  }
  group.AssignToPlayer(player);
  return 0;
}

int GroupGetCenterPosition(LuaState& state) {
  const std::vector<objects::GameObjectPtr>& members = GroupArgument(state, 1, "GetCenterPosition").GetMembers();
  // An empty group has no centre: nothing, rather than a position of NaNs that an order would take.
  if (members.empty()) return 0;
  math::vec3 sum;
  for (const objects::GameObjectPtr& member : members) {
    const math::vec3 p = member->CurrentState().GetPosition();
    sum.x += p.x;
    sum.y += p.y;
    sum.z += p.z;
  }
  const float scale = 1.0f / static_cast<float>(members.size());
  return PushPosition(state, sum.x * scale, sum.y * scale, sum.z * scale);
}

int GroupGetValue(LuaState& state) {
  Group& group = GroupArgument(state, 2, ToNarrowString(state.GetState(), 2).c_str());
  if (!state.IsString(2)) return 0;
  const std::wstring key = state.ToString(2);
  if (key == L"Name") return state.PushString(group.Name);
  if (key == L"UnitList") return PushGroupUnitList(state, group.GetMembers());
  if (key == L"UnitListCount") return state.PushInteger(static_cast<std::int32_t>(group.GetMembers().size()));
  return 0;
}

int GroupSetValue(LuaState& state) {
  GroupArgument(state, 2, ToNarrowString(state.GetState(), 2).c_str());
  const std::wstring key = state.ToString(2);
  if (key == L"Name" || key == L"UnitList" || key == L"UnitListCount") {
    state.ErrorW(L"write protected value(" + key + L")", 2);
  }
  return state.PushBoolean(true);
}

// What changes the group's members or player is marked: every call is in every tick's check.
void FillGroupStatic(LuaState& state) {
  state.SetFunctionField("__GetValue", &GroupGetValue);
  state.SetFunctionField("__SetValue", &GroupSetValue);
  state.SetFunctionField("GetCount", &GroupGetCount);
  state.SetFunctionField("AddUnit", &GroupAddUnit, Effect::Changes);
  state.SetFunctionField("GetUnitList", &GroupGetUnitList);
  state.SetFunctionField("AssignToPlayer", &GroupAssignToPlayer, Effect::Changes);
  state.SetFunctionField("GetCenterPosition", &GroupGetCenterPosition);
}

// Puts the unit into the group through its own group link, which first takes it out of the group it
// linked to before. An object of the unit kind without a link is kept as a plain member.
void AttachRestoredUnit(Group& group, const objects::GameObjectPtr& unit) {
  if (auto* linked = dynamic_cast<objects::Unit*>(unit.get())) {
    linked->SetGroup(GroupPtr(&group));
  } else {
    group.AddUnit(unit);
  }
}

}  // namespace

Group::Group() = default;

Group::Group(const std::wstring& name) : Name(name) {}

Group::~Group() { state_.Close(); }

void Group::AddUnit(const objects::GameObjectPtr& unit) {
  if (!unit) return;
  members_.push_back(unit);
  CallOnAddUnit(*unit);
}

void Group::RemoveUnit(const objects::GameObjectPtr& unit) {
  if (!unit) return;
  // The hook may drop the last other count on the unit: keep it through the call.
  const objects::GameObjectPtr kept = unit;
  members_.erase(std::remove(members_.begin(), members_.end(), kept), members_.end());
  CallOnRemoveUnit(*kept);
}

void Group::ReleaseMembers() { members_.clear(); }

void Group::Abandon() {
  const GroupPtr self(this);
  state_.Close();
  const std::vector<objects::GameObjectPtr> members = members_;
  for (const objects::GameObjectPtr& member : members) {
    auto* unit = dynamic_cast<objects::Unit*>(member.get());
    if (unit != nullptr && unit->GetGroup() == self) unit->SetGroup(nullptr);
  }
  members_.clear();
}

void Group::AssignToPlayer(const objects::PlayerPtr& player) {
  // A copy: the owner change may run scripts that change the members.
  const std::vector<objects::GameObjectPtr> members = members_;
  for (const objects::GameObjectPtr& member : members) member->SetPlayer(player);
  CallOnAssignPlayer(player ? player->Id : 0);
}

void Group::SetScript(const std::wstring& text) {
  Script = text;
  if (text.empty()) return;
  CreateScriptState();
  const int top = state_.GetTop();
  state_.DoString(text, (common::format(L"Group(%s)") % Name).str());
  state_.SetTop(top);
}

void Group::CreateScriptState() {
  // Closing the former state lets go of its count on the group, which may be the last but the caller's.
  const boost::intrusive_ptr<Group> self(this);
  state_.Create();
  const int top = state_.GetTop();
  RegisterGlobalFunctions(state_);
  PushToLua(state_);
  SetGlobalGuarded(state_, "group");
  state_.SetTop(top);
}

int Group::PushToLua(LuaState& state) {
  return PushObjectTable(state, boost::intrusive_ptr<common::basic_counted>(this), GroupClassName, &FillGroupStatic);
}

template <class PushArguments>
void Group::CallHook(const char* name, int argumentCount, PushArguments push) {
  if (!state_.IsOpen()) return;
  const int top = state_.GetTop();
  GetGlobalGuarded(state_, name);
  if (state_.IsFunction(-1)) {
    push();
    state_.Call(argumentCount, 0, name);
  }
  state_.SetTop(top);
}

void Group::CallMain() {
  CallHook("Main", 0, [] {});
}

void Group::CallInitialize() {
  CallHook("Initialize", 0, [] {});
}

void Group::CallOnAddUnit(const objects::GameObject& unit) {
  CallHook("OnAddUnit", 1, [&] { PushObjectHandle(state_, &unit); });
}

void Group::CallOnRemoveUnit(const objects::GameObject& unit) {
  CallHook("OnRemoveUnit", 1, [&] { PushObjectHandle(state_, &unit); });
}

void Group::CallOnAssignPlayer(std::int32_t playerId) {
  CallHook("OnAssignPlayer", 1, [&] { state_.PushInteger(playerId); });
}

void Group::PreSave() {
  if (!state_.IsOpen()) {
    LuaData = LuaValue();
  } else {
    const int top = state_.GetTop();
    GetGlobalGuarded(state_, "PreSave");
    if (!state_.IsFunction(-1)) {
      LuaData = LuaValue();
    } else if (state_.Call(0, 1, "PreSave")) {
      // A hook that failed gave no value: the former one stays rather than a stray stack slot.
      ReadLuaValue(LuaData, state_, -1);
    }
    state_.SetTop(top);
  }
  if (members_.empty()) {
    pendingUnitIds_.reset();
    return;
  }
  auto ids = std::make_unique<std::vector<std::int32_t>>();
  ids->reserve(members_.size());
  for (const objects::GameObjectPtr& member : members_) ids->push_back(member->GetId());
  pendingUnitIds_ = std::move(ids);
}

void Group::PostLoad() {
  if (pendingUnitIds_) {
    const std::unique_ptr<std::vector<std::int32_t>> ids = std::move(pendingUnitIds_);
    members_.clear();
    members_.reserve(ids->size());
    const map::GameMap& gameMap = map::GameMap::Instance();
    for (const std::int32_t id : *ids) {
      const objects::GameObjectPtr object = gameMap.GetObjectById(id);
      // Units gone from the map since the save are dropped silently.
      if (object && object->GetId() == id && object->GetKind() == objects::KindUnit) AttachRestoredUnit(*this, object);
    }
  }
  if (Script.empty()) return;
  CreateScriptState();
  const int top = state_.GetTop();
  state_.DoString(Script, (common::format(L"Group(%s)") % Name).str());
  state_.SetTop(top);
  CallHook("PostLoad", 1, [&] { PushLuaValue(LuaData, state_); });
}

template <class Archive>
void Group::save(Archive& archive, unsigned /*version*/) const {
  archive << boost::serialization::make_nvp("Id", Id);
  archive << boost::serialization::make_nvp("Name", Name);
  archive << boost::serialization::make_nvp("Script", Script);
  archive << boost::serialization::make_nvp("LuaData", LuaData);
  std::vector<std::int32_t> ids;
  if (pendingUnitIds_) ids = std::move(*pendingUnitIds_);
  pendingUnitIds_.reset();
  archive << boost::serialization::make_nvp("UnitIds", ids);
}

template <class Archive>
void Group::load(Archive& archive, unsigned version) {
  common::CheckClassVersion(version, boost::serialization::version<Group>::value, "scripts::Group");
  archive >> boost::serialization::make_nvp("Id", Id);
  archive >> boost::serialization::make_nvp("Name", Name);
  archive >> boost::serialization::make_nvp("Script", Script);
  LoadLuaData(archive, LuaData, version);
  std::vector<std::int32_t> ids;
  archive >> boost::serialization::make_nvp("UnitIds", ids);
  if (ids.empty()) {
    pendingUnitIds_.reset();
  } else {
    pendingUnitIds_ = std::make_unique<std::vector<std::int32_t>>(std::move(ids));
  }
}

template void Group::save(boost::archive::binary_oarchive&, unsigned) const;
template void Group::save(boost::archive::xml_woarchive&, unsigned) const;
template void Group::load(common::binary_iarchive&, unsigned);
template void Group::load(common::xml_wiarchive&, unsigned);

}  // namespace scripts
