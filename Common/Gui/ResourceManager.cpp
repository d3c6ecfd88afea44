/*
 * Loads the dialog resources named by an id map into a table keyed by id and hands them out
 * through Find. ReadResources builds a fresh table from a map and a folder; Initialize and
 * LoadResources swap it in only once it is complete, so an exception on the way leaves the manager
 * as it was. The table holds plain pointers, kept alive by the list of dialogs beside it, so the
 * two must be replaced together.
 */
#include "Gui/ResourceManager.h"

#include "Gui/ResourceFile.h"

namespace gui {

namespace {

const std::pair<const wchar_t*, std::uint32_t> MessageBoxIdNames[] = {
    {L"ID_MSGBOX_TEXT", MessageBoxIds::Text},     {L"ID_MSGBOX_SCROLL", MessageBoxIds::Scroll},
    {L"ID_MSGBOX_OK", MessageBoxIds::Ok},         {L"ID_MSGBOX_CANCEL", MessageBoxIds::Cancel},
    {L"ID_MSGBOX_YES", MessageBoxIds::Yes},       {L"ID_MSGBOX_NO", MessageBoxIds::No},
    {L"ID_MSGBOX_PREV", MessageBoxIds::Prev},     {L"ID_MSGBOX_NEXT", MessageBoxIds::Next},
};

void AddMessageBoxIds(detail::ResourceIDMap& map) {
  for (const auto& [name, id] : MessageBoxIdNames) map.Add(id, name, 0);
}

}  // namespace

ResourceManager& ResourceManager::Instance() { return common::Singleton<ResourceManager>::Instance(); }

ResourceManager::ResourceManager() : folder_(boost::intrusive_ptr<poly::PolyContext::Impl>()) {
  AddMessageBoxIds(idMap_);
}

void ResourceManager::Reset() {
  resources_.clear();
  dialogs_.clear();
  idMap_ = detail::ResourceIDMap();
  AddMessageBoxIds(idMap_);
  folder_ = poly::PolyContext(boost::intrusive_ptr<poly::PolyContext::Impl>());
  idMapFile_.clear();
}

int ResourceManager::Initialize(const std::wstring& idMapFile, const poly::PolyContext& folder) {
  detail::ResourceIDMap map;
  LoadIdMapFile(map, idMapFile, folder);
  // Entered after the file is read, so the message-box ids are in the map whatever the file holds.
  AddMessageBoxIds(map);
  int firstDialog = 0;
  Table table = ReadResources(map, folder, firstDialog);
  // Everything read: only now does the manager change.
  idMap_ = std::move(map);
  folder_ = folder;
  idMapFile_ = idMapFile;
  resources_ = std::move(table.resources);
  dialogs_ = std::move(table.dialogs);
  return firstDialog;
}

// Replaces the id map alone; the loaded resources stay until LoadResources reads again.
void ResourceManager::LoadIdMap(const std::wstring& fileName, const poly::PolyContext& folder) {
  detail::ResourceIDMap map;
  LoadIdMapFile(map, fileName, folder);
  AddMessageBoxIds(map);
  idMap_ = std::move(map);
}

int ResourceManager::LoadResources() {
  int firstDialog = 0;
  Table table = ReadResources(idMap_, folder_, firstDialog);
  resources_ = std::move(table.resources);
  dialogs_ = std::move(table.dialogs);
  return firstDialog;
}

ResourceManager::Table ResourceManager::ReadResources(const detail::ResourceIDMap& map,
                                                      const poly::PolyContext& folder, int& firstDialog) {
  Table table;
  firstDialog = 0;
  for (const auto& [id, name] : map.GetIds()) {
    if (id < 1 || id > 999) continue;
    GUIBaseResourcePtr resource = LoadResourceFile(name + L".xml", folder);
    if (resource->GetResourceType() != ResourceType::Dialog) continue;  // freed here
    DialogResourcePtr dialog(static_cast<DialogResource*>(resource.get()));
    if (firstDialog == 0) firstDialog = static_cast<int>(id);
    // emplace keeps an entry already there: if dialog 5 has a control with id 7, that id goes on
    // naming the control and dialog 7 does not replace it, though its own controls are still
    // entered.
    table.resources.emplace(id, dialog.get());
    for (const ControlResourcePtr& control : dialog->controls) {
      table.resources.emplace(static_cast<std::uint32_t>(control->controlId), control.get());
    }
    table.dialogs.push_back(std::move(dialog));
  }
  return table;
}

void ResourceManager::RegisterMessageBoxIds() { AddMessageBoxIds(idMap_); }

// The pointer is borrowed: Reset, Initialize and LoadResources let go of the dialogs behind it.
GUIBaseResource* ResourceManager::Find(std::uint32_t id) const {
  const auto it = resources_.find(id);
  return it != resources_.end() ? it->second : nullptr;
}

}  // namespace gui
