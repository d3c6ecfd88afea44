#pragma once
// The process-wide cache of shared models: one Model per name, exactly as descriptors give it (names
// differing in case or in '/' versus '\' are different entries). A model is loaded on its first
// request and shared by every later one until Clear (the game session's mission release); holders keep
// their models alive past it, and the next request reads the file again.
//
// Loading goes through LoadModel (ModelSerial.h). Its failures reach the caller and nothing is cached,
// so a later request tries the file again. Tests of other libraries install a loader of their own.
#include <functional>
#include <map>
#include <string>

#include "Foundation/common/Singleton.h"
#include "Models/Model.h"

namespace models {

class ModelCacheImpl {
 public:
  // Makes the model of a name; may throw. An empty reference means there is no such model, and is not
  // cached either.
  typedef std::function<ModelPtr(const std::wstring& fileName)> Loader;

  // Null for an empty name, without any lookup or load; the cached model when there is one; otherwise
  // Load.
  ModelPtr GetModel(const std::wstring& fileName);
  // Loads the model of the name, caches it and returns it.
  ModelPtr Load(const std::wstring& fileName);

  // Installs a loader in place of LoadModel and returns the previous one; an empty one brings LoadModel
  // back.
  Loader SetLoader(Loader loader);  // For tests.
  // Forgets every cached model; holders keep theirs.
  void Clear() { models_.clear(); }

 private:
  Loader loader_;
  std::map<std::wstring, ModelPtr> models_;
};

typedef common::Singleton<ModelCacheImpl> ModelCache;

}  // namespace models
