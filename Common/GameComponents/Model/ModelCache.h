#pragma once
#include <functional>
#include <map>
#include <string>

#include "Foundation/common/Singleton.h"
#include "GameComponents/Model/Model.h"

namespace models {

// The process-wide cache of shared models, keyed by file name relative to "Models/". A model is
// loaded on its first request and shared afterwards.
class ModelCacheImpl {
 public:
  // Reads the model file of a name; an empty reference when there is no such model.
  typedef std::function<ModelPtr(const std::wstring& fileName)> Loader;

  // An empty name gives an empty reference; a model that cannot be loaded gives an empty
  // reference and is asked for again on the next request.
  ModelPtr GetModel(const std::wstring& fileName);

  // Installs the reader of model files; returns the previous one.
  Loader SetLoader(Loader loader);
  // Forgets every cached model; holders keep theirs.
  void Clear() { models_.clear(); }

 private:
  Loader loader_;
  std::map<std::wstring, ModelPtr> models_;
};

typedef common::Singleton<ModelCacheImpl> ModelCache;

}  // namespace models
