#pragma once
// What the descriptors know of a model: lookups of its named parts. The models library implements it
// (models::Model) and registers where models come from, so the descriptors never include that library,
// which may grow renderer dependencies of its own. Grow this interface by what the descriptors need,
// not by what the models hold.
#include <functional>
#include <string>

#include <boost/intrusive_ptr.hpp>

#include "Foundation/common/Counted.h"

namespace common {

class ModelInfo : public basic_counted {
 public:
  // The index of the first locator, animation or frame group whose name equals the given one by the
  // game's case folding (common/CaseFold.h); -1 when none.
  virtual int GetLocatorId(const std::wstring& name) const = 0;
  virtual int GetAnimationId(const std::wstring& name) const = 0;
  virtual int GetFrameGroupId(const std::wstring& name) const = 0;
  // The model's name as stored in its file; it names the model in log lines.
  virtual const std::wstring& GetModelName() const = 0;
};

using ModelInfoPtr = boost::intrusive_ptr<ModelInfo>;

// Registration hook: where models come from (the models library's cache). Returns the previous source.
using ModelSource = std::function<ModelInfoPtr(const std::wstring& fileName)>;
ModelSource SetModelSource(ModelSource source);
// The model of the file (relative to "Models/"); null for an empty name, a model the source does not
// have, or when no source is registered. A file that fails to load raises the source's error.
ModelInfoPtr FindModel(const std::wstring& fileName);

}  // namespace common
