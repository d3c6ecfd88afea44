#pragma once
#include <string>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "Foundation/common/Counted.h"
#include "Foundation/common/ModelInfo.h"
#include "Foundation/geometry/Box.h"

namespace models {

// The run-time (and saved) state of one drawable frame.
struct ModelFrameState {
  float Damage = 0.0f;
  bool Visible = true;
};

// One bone of the model's skeleton. Bone ids are their indices in Model::Bones and are numbered depth
// first, so a parent always comes before its children.
struct Bone {
  std::wstring Name;
  int Parent = -1;             // -1 for the root
  math::mat4x4 DefTransform;   // rest transform relative to the parent bone
  bool Animated = false;       // true: the pose's local matrix replaces DefTransform instead of preceding it
};

// A drawable piece placed by one bone.
struct Frame {
  std::wstring FrameName;
  int BoneId = 0;
  ModelFrameState DefFrameState;
  math::box Box;               // in the space of its bone
};

// The placement of the locator of LocatorNames with the same index.
struct Locator {
  math::mat4x4 Transform;      // relative to ParentBone, or in object space when ParentBone is -1
  int ParentBone = -1;
  int Type = 2;                // 0: the locator reports ParentBone as its frame; any other: detached (-1)
};

// A named box that takes hits, in object space.
struct DamageZone {
  std::wstring Name;
  math::box Box;
  int Locator = -1;
};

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
  int GetDamageZoneId(const std::wstring& name) const;
  // The length in seconds of animation n; 0 for an index outside AnimationNames or without a length.
  float GetAnimationLength(int n) const;

  // The model's name as stored in its file; it names the model in log lines.
  std::wstring ModelName;
  std::vector<std::wstring> LocatorNames;
  std::vector<std::wstring> AnimationNames;
  std::vector<std::wstring> FrameGroupNames;
  // The frames of each group of FrameGroupNames (same index), switched together.
  std::vector<std::vector<int>> FrameGroupFrames;

  // Bounding box in object space, rest pose.
  math::box Box;
  std::vector<Bone> Bones;
  std::vector<Frame> Frames;
  // By the index of LocatorNames; a locator without an entry sits at the object's origin, detached.
  std::vector<Locator> Locators;
  std::vector<DamageZone> DamageZones;
  // Seconds, by the index of AnimationNames.
  std::vector<float> AnimationLengths;
};

typedef boost::intrusive_ptr<Model> ModelPtr;

// Whether two names are equal ignoring case, by the game's one folding rule (common/CaseFold.h), the
// same on every machine.
bool EqualNoCase(const std::wstring& a, const std::wstring& b);

}  // namespace models
