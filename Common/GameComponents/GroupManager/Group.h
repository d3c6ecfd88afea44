#pragma once
// A script group: a named list of units that a mission drives with a script of its own. Mission
// scripts make groups by name ("AddGroup"), put units into them and give each a script text; the
// script runs in a state of the group's own, where the group is the global "group", hears units join
// ("OnAddUnit") and leave ("OnRemoveUnit") and the group being given to a player ("OnAssignPlayer"),
// runs "Initialize" at the mission's start and "Main" every tick, and keeps its data through a saved
// game ("PreSave" returns it, "PostLoad" gets it back). Hooks are optional: a global that is no
// function is passed over, and a hook's error goes to the state's _ALERT, never into the engine.
//
// The group registry (managers::GroupManager) holds the groups under their names, runs them and saves
// them. A unit's group link (objects::Unit::SetGroup) also holds its group; the group's own state
// holds it through "group", so a group lives until its state is closed. Main thread only.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <boost/intrusive_ptr.hpp>
#include <boost/serialization/split_member.hpp>
#include <boost/serialization/version.hpp>

#include "Foundation/common/Counted.h"
#include "Scripts/LuaState.h"
#include "Scripts/LuaValue.h"

namespace objects {
class GameObject;
class Player;
using GameObjectPtr = boost::intrusive_ptr<GameObject>;
using PlayerPtr = boost::intrusive_ptr<Player>;
}  // namespace objects

namespace scripts {

class Group : public common::basic_counted {
 public:
  // For the loader: no name until the record is read.
  Group();
  explicit Group(const std::wstring& name);
  // Closes the group's state; no hook runs.
  ~Group() override;
  Group(const Group&) = delete;
  Group& operator=(const Group&) = delete;

  // ---- Members --------------------------------------------------------------------------------
  // Appends the unit (a unit may stand more than once), then "OnAddUnit" with it.
  void AddUnit(const objects::GameObjectPtr& unit);
  // Removes every entry of the unit, then "OnRemoveUnit" with it, also when it was no member.
  void RemoveUnit(const objects::GameObjectPtr& unit);
  // Gives every entry (dying, dead and repeated ones too) to the player, then "OnAssignPlayer" with
  // the player's id.
  void AssignToPlayer(const objects::PlayerPtr& player);
  const std::vector<objects::GameObjectPtr>& GetMembers() const { return members_; }
  // Lets go of every member without a hook: the registry does so at the mission's end, since a unit
  // linked to its group and the group listing the unit would otherwise keep each other forever.
  void ReleaseMembers();
  // A group left out of the registry (a restored group whose name is taken, or whose restoring
  // failed): its state closed, its units unlinked and let go, so that nothing keeps it.
  void Abandon();

  // ---- Script ---------------------------------------------------------------------------------
  // Stores the text; a non-empty one runs in a new state (chunk "Group(<name>)"). An empty text leaves
  // a running state as it is: the group comes back without a state after a save and load.
  void SetScript(const std::wstring& text);
  // A new state with the global functions and "group".
  void CreateScriptState();
  // Closes the group's state: the registry does so at the mission's end, so that the state's
  // reference on the group goes.
  void CloseScriptState() { state_.Close(); }
  bool HasScriptState() const { return state_.IsOpen(); }  // For tests.
  LuaState& GetScriptState() { return state_; }
  // Pushes the group's script table onto any state; 1.
  int PushToLua(LuaState& state);

  void CallMain();
  void CallInitialize();
  void CallOnAddUnit(const objects::GameObject& unit);
  void CallOnRemoveUnit(const objects::GameObject& unit);
  void CallOnAssignPlayer(std::int32_t playerId);

  // ---- Saved games ----------------------------------------------------------------------------
  // Before the record is written: "PreSave"'s value becomes LuaData (a hook that fails keeps the
  // former value), and the members' ids are noted for the record.
  void PreSave();
  // After the record was read: the noted units re-attached (through their group links), then the
  // script run again in a new state and "PostLoad" given LuaData. "Initialize" does not run again.
  void PostLoad();

  template <class Archive>
  void save(Archive& archive, unsigned version) const;
  template <class Archive>
  void load(Archive& archive, unsigned version);
  BOOST_SERIALIZATION_SPLIT_MEMBER()

  std::int32_t Id = 0;
  std::wstring Name;
  std::wstring Script;
  LuaValue LuaData;

 private:
  // Runs the hook with the arguments its pusher pushes (nothing without a state or a function).
  template <class PushArguments>
  void CallHook(const char* name, int argumentCount, PushArguments push);

  std::vector<objects::GameObjectPtr> members_;
  LuaState state_;
  // The members' ids between PreSave and the writing of the record, and between the reading of the
  // record and PostLoad; null otherwise. Writing takes them out.
  mutable std::unique_ptr<std::vector<std::int32_t>> pendingUnitIds_;
};

using GroupPtr = boost::intrusive_ptr<Group>;

}  // namespace scripts

BOOST_CLASS_VERSION(scripts::Group, 2)
