#include "Gui/ResourceManager.h"

namespace gui {

ResourceManager& ResourceManager::Instance() { return common::Singleton<ResourceManager>::Instance(); }

ResourceManager::ResourceManager() : folder_(boost::intrusive_ptr<poly::PolyContext::Impl>()) {}

void ResourceManager::Reset() {
  idMapFile_.clear();
  folder_ = poly::PolyContext(boost::intrusive_ptr<poly::PolyContext::Impl>());
}

int ResourceManager::Initialize(const std::wstring& idMapFile, const poly::PolyContext& folder) {
  idMapFile_ = idMapFile;
  folder_ = folder;
  return 0;
}

}  // namespace gui
