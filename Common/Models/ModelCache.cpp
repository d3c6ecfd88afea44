#include "Models/ModelCache.h"

#include <utility>

#include "Models/ModelSerial.h"

namespace models {

namespace {

// The descriptors find models through this registration (common/ModelInfo.h); load failures reach
// them as they reach every caller of GetModel.
const bool registered = (common::SetModelSource([](const std::wstring& fileName) -> common::ModelInfoPtr {
                           return ModelCache::Instance().GetModel(fileName);
                         }),
                         true);

}  // namespace

ModelPtr ModelCacheImpl::GetModel(const std::wstring& fileName) {
  if (fileName.empty()) return ModelPtr();
  const auto found = models_.find(fileName);
  if (found != models_.end()) return found->second;
  return Load(fileName);
}

ModelPtr ModelCacheImpl::Load(const std::wstring& fileName) {
  ModelPtr model;
  if (loader_) {
    model = loader_(fileName);
  } else {
    LoadModel(model, fileName);
  }
  if (model) models_.emplace(fileName, model);
  return model;
}

ModelCacheImpl::Loader ModelCacheImpl::SetLoader(Loader loader) {
  std::swap(loader, loader_);
  return loader;
}

}  // namespace models
