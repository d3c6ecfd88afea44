#pragma once
// The GUI resources of the running game: the id map that names the dialogs and controls, and every
// dialog resource of the GUI folder with its control resources, read once at start-up and kept by id
// until exit. Dialogs are built from them on demand (Dialog::Create).
//
// Ids 1 to 999 name dialog files; control ids share one table with them and the first resource
// stored under an id wins (dialog files are read in increasing id order). The manager owns every
// dialog resource it read, also one whose id was already taken, since its controls may be stored;
// resources of other types are freed at once.
//
// Initialize is all or nothing: when the id map or a dialog file is missing or damaged, the error
// (naming the file) reaches the caller and the manager keeps what it held before.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "Foundation/common/Singleton.h"
#include "Foundation/poly/PolyContext.h"
#include "Gui/Resource.h"
#include "Gui/ResourceIdMap.h"

namespace gui {

// The ids of the standard message box's controls, entered in the id map under these names.
struct MessageBoxIds {
  enum : std::uint32_t {
    Text = 10001,
    Scroll = 10002,
    Ok = 10003,
    Cancel = 10004,
    Yes = 10005,
    No = 10006,
    Prev = 10007,
    Next = 10008,
  };
};

class ResourceManager {
 public:
  static ResourceManager& Instance();

  // Back to the state of a new manager. For tests.
  void Reset();

  // Reads the id map `idMapFile` of the folder (root item "ResourceManager"), keeps the folder,
  // reads the dialog files and enters the message-box ids. Returns the first dialog id (0: none).
  int Initialize(const std::wstring& idMapFile, const poly::PolyContext& folder);
  // The id map alone; the manager changes only when it read.
  void LoadIdMap(const std::wstring& fileName, const poly::PolyContext& folder);
  // Every dialog file of the id map (ids 1 to 999, in increasing order, the name followed by ".xml")
  // of the kept folder; returns the first dialog id (0: none). All or nothing, as Initialize.
  int LoadResources();
  void RegisterMessageBoxIds();

  // The resource stored under the id; null for none.
  GUIBaseResource* Find(std::uint32_t id) const;
  // A counted copy of the folder: screens load their own textures from it.
  poly::PolyContext GetContext() const { return folder_; }
  const poly::PolyContext& GetFolder() const { return folder_; }
  const std::wstring& GetIdMapFile() const { return idMapFile_; }  // For tests.
  const detail::ResourceIDMap& GetIdMap() const { return idMap_; }  // For tests.
  const std::map<std::uint32_t, GUIBaseResource*>& GetResources() const { return resources_; }  // For tests.

 private:
  friend struct Loki::CreateUsingNew<ResourceManager>;
  ResourceManager();
  ResourceManager(const ResourceManager&) = delete;
  ResourceManager& operator=(const ResourceManager&) = delete;

  struct Table {
    std::map<std::uint32_t, GUIBaseResource*> resources;
    std::vector<DialogResourcePtr> dialogs;  // owns what resources names
  };
  // Reads every dialog of the map from the folder into a new table; raises on any failure.
  static Table ReadResources(const detail::ResourceIDMap& map, const poly::PolyContext& folder, int& firstDialog);

  std::map<std::uint32_t, GUIBaseResource*> resources_;
  std::vector<DialogResourcePtr> dialogs_;
  detail::ResourceIDMap idMap_;
  poly::PolyContext folder_;
  std::wstring idMapFile_;
};

}  // namespace gui
