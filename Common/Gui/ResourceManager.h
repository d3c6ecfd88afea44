#pragma once
// The GUI resources: the id map that names the dialogs and controls, and the dialog resources, all in
// one folder chosen by the application at start-up. For now the folder and the id map's name are
// kept; the resources are read with the dialogs that are built from them.
#include <string>

#include "Foundation/common/Singleton.h"
#include "Foundation/poly/PolyContext.h"

namespace gui {

class ResourceManager {
 public:
  static ResourceManager& Instance();

  // Back to the state of a new manager. For tests.
  void Reset();

  // The folder replaces the one kept before. Returns the first dialog id (0: none).
  int Initialize(const std::wstring& idMapFile, const poly::PolyContext& folder);

  const poly::PolyContext& GetFolder() const { return folder_; }
  const std::wstring& GetIdMapFile() const { return idMapFile_; }

 private:
  friend struct Loki::CreateUsingNew<ResourceManager>;
  ResourceManager();
  ResourceManager(const ResourceManager&) = delete;
  ResourceManager& operator=(const ResourceManager&) = delete;

  std::wstring idMapFile_;
  poly::PolyContext folder_;
};

}  // namespace gui
