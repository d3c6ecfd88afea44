/*
 * Looks up models in a map by file name, calls the installed loader on a miss, and hands this
 * lookup to the descriptors during static initialisation.
 */
#include "GameComponents/Model/ModelCache.h"

#include <utility>

namespace models {

namespace {

// The descriptors find models through this registration (common/ModelInfo.h).
const bool registered = (common::SetModelSource([](const std::wstring& fileName) -> common::ModelInfoPtr {
                           return ModelCache::Instance().GetModel(fileName);
                         }),
                         true);

}  // namespace

ModelPtr ModelCacheImpl::GetModel(const std::wstring& fileName) {
  if (fileName.empty()) return ModelPtr();
  const auto found = models_.find(fileName);
  if (found != models_.end()) return found->second;
  // Without a loader a miss gives an empty reference, while models already stored are still found.
  ModelPtr model = loader_ ? loader_(fileName) : ModelPtr();
  if (model) models_.emplace(fileName, model);
  return model;
}

ModelCacheImpl::Loader ModelCacheImpl::SetLoader(Loader loader) {
  std::swap(loader, loader_);
  return loader;
}

}  // namespace models
