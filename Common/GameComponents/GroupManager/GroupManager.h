#pragma once
// The registry of the mission's script groups, by name. The global script functions make and find
// groups through it; the tick driver runs every group's "Initialize" at the mission's start and its
// "Main" every tick, in name order (the ordinary order of wide strings: capitals before small
// letters); the saved game writes and reads every group through it; the mission's end empties it.
// Main thread only.
#include <cstdint>
#include <map>
#include <string>

#include "Foundation/common/ArchiveFwd.h"
#include "Foundation/common/Singleton.h"
#include "GameComponents/GroupManager/Group.h"

namespace managers {

class GroupManager {
 public:
  // Made on first use; an access after its destruction at exit raises std::logic_error
  // "Dead Reference Detected".
  static GroupManager& Instance();

  // A new group of that name, registered unless the name is taken (the registered group stays, and
  // the new one is returned all the same).
  scripts::GroupPtr AddGroup(const std::wstring& name);
  // The registered group; an unknown name raises common::failure "Unknown group name(%s)".
  scripts::GroupPtr GetGroup(const std::wstring& name) const;
  const std::map<std::wstring, scripts::GroupPtr>& GetGroups() const { return groups_; }  // For tests.

  // Every group's "Main" (each tick) and "Initialize" (the mission's start), in name order.
  void RunMain();
  void InitializeAll();

  // The record of saved games: "Count", then every group ("Group") in name order, each after its
  // PreSave.
  void Save(boost::archive::binary_oarchive& archive);
  void Save(boost::archive::xml_woarchive& archive);
  // Reads the groups and adds them to those registered (a taken name keeps its group). A group whose
  // restoring fails is logged ("Error loading group(%s): ...") and left out; a damaged record ends
  // the load with the archive's error.
  void Load(common::binary_iarchive& archive);
  void Load(common::xml_wiarchive& archive);

  // The mission's end: every group's state closed and its members let go, then every entry removed.
  void Clear();

 private:
  friend struct Loki::CreateUsingNew<GroupManager>;
  template <class Archive>
  void SaveGroups(Archive& archive);
  template <class Archive>
  void LoadGroups(Archive& archive);
  GroupManager() = default;
  ~GroupManager();
  GroupManager(const GroupManager&) = delete;
  GroupManager& operator=(const GroupManager&) = delete;

  std::map<std::wstring, scripts::GroupPtr> groups_;
};

}  // namespace managers
