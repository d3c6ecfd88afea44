#pragma once
#include <string>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "Foundation/common/Counted.h"
#include "Foundation/common/ModelInfo.h"

namespace models {

// The shared record of one model file. Objects and descriptors hold it by counted reference and
// look its locators and animations up by name; descriptors see it through common::ModelInfo.
class Model : public common::ModelInfo {
 public:
  Model() = default;
  explicit Model(const std::wstring& modelName) : ModelName(modelName) {}

  // The index of the first locator whose name equals the given one ignoring case; -1 when none.
  int GetLocatorId(const std::wstring& name) const override;
  // The same lookup over the animations and over the frame groups.
  int GetAnimationId(const std::wstring& name) const override;
  int GetFrameGroupId(const std::wstring& name) const override;
  const std::wstring& GetModelName() const override { return ModelName; }

  // The model's name as stored in its file; it names the model in log lines.
  std::wstring ModelName;
  std::vector<std::wstring> LocatorNames;
  std::vector<std::wstring> AnimationNames;
  std::vector<std::wstring> FrameGroupNames;
};

typedef boost::intrusive_ptr<Model> ModelPtr;

// Whether two names are equal ignoring case, by the game's one folding rule (common/CaseFold.h), the
// same on every machine.
bool EqualNoCase(const std::wstring& a, const std::wstring& b);

}  // namespace models
