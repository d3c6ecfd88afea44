#include "GameComponents/GroupManager/GroupManager.h"

#include <vector>

#include "Foundation/common/Exception.h"
#include "Foundation/common/Format.h"
#include "Foundation/common/Log.h"
#include "Foundation/common/Serialization.h"

namespace managers {

namespace {

// A copy of the registry's groups in name order: a hook may add groups while the walk goes on.
std::vector<scripts::GroupPtr> GroupsInNameOrder(const std::map<std::wstring, scripts::GroupPtr>& groups) {
  std::vector<scripts::GroupPtr> list;
  list.reserve(groups.size());
  for (const auto& entry : groups) list.push_back(entry.second);
  return list;
}

}  // namespace

GroupManager& GroupManager::Instance() { return common::Singleton<GroupManager>::Instance(); }

GroupManager::~GroupManager() { Clear(); }

scripts::GroupPtr GroupManager::AddGroup(const std::wstring& name) {
  scripts::GroupPtr group(new scripts::Group(name));
  groups_.emplace(name, group);
  return group;
}

scripts::GroupPtr GroupManager::GetGroup(const std::wstring& name) const {
  const auto found = groups_.find(name);
  if (found == groups_.end()) throw common::failure(COMMON_HERE, (common::format(L"Unknown group name(%s)") % name).str());
  return found->second;
}

void GroupManager::RunMain() {
  for (const scripts::GroupPtr& group : GroupsInNameOrder(groups_)) group->CallMain();
}

void GroupManager::InitializeAll() {
  for (const scripts::GroupPtr& group : GroupsInNameOrder(groups_)) group->CallInitialize();
}

template <class Archive>
void GroupManager::SaveGroups(Archive& archive) {
  const std::vector<scripts::GroupPtr> groups = GroupsInNameOrder(groups_);
  const auto count = static_cast<std::int32_t>(groups.size());
  archive << boost::serialization::make_nvp("Count", count);
  for (const scripts::GroupPtr& group : groups) {
    group->PreSave();
    archive << boost::serialization::make_nvp("Group", group);
  }
}

template <class Archive>
void GroupManager::LoadGroups(Archive& archive) {
  std::int32_t count = 0;
  archive >> boost::serialization::make_nvp("Count", count);
  for (std::int32_t i = 0; i < count; ++i) {
    scripts::GroupPtr group;
    archive >> boost::serialization::make_nvp("Group", group);
    if (!group) continue;
    try {
      group->PostLoad();
      // A name already registered keeps its group; the one read goes.
      if (!groups_.emplace(group->Name, group).second) group->Abandon();
    } catch (const common::exception& e) {
      debug::LogFormat(common::format(L"Error loading group(%s): %s") % group->Name % e.message());
      group->Abandon();
    } catch (...) {
      debug::LogFormat(common::format(L"Error loading group(%s): Unknown!") % group->Name);
      group->Abandon();
    }
  }
}

void GroupManager::Save(boost::archive::binary_oarchive& archive) { SaveGroups(archive); }
void GroupManager::Save(boost::archive::xml_woarchive& archive) { SaveGroups(archive); }
void GroupManager::Load(common::binary_iarchive& archive) { LoadGroups(archive); }
void GroupManager::Load(common::xml_wiarchive& archive) { LoadGroups(archive); }

void GroupManager::Clear() {
  // Each state holds its group through "group": closing them first lets groups nobody else holds go
  // with their entries. A group still linked from its units lives on, empty, until they go.
  for (const auto& entry : groups_) {
    entry.second->CloseScriptState();
    entry.second->ReleaseMembers();
  }
  groups_.clear();
}

}  // namespace managers
