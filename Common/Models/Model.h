#pragma once
// The shared, read-only data of one model file: the bone tree, the drawable frames placed by the
// bones, the geometry meshes and the subsets that draw ranges of them, named frame groups, locators
// and damage zones, the skeletal animations, the bounding box and the path surface. One Model exists
// per file; the model loader (ModelSerial.h) builds it, the model cache shares it, and nothing
// changes it afterwards. Everything that varies per object lives in a ModelState (ModelState.h),
// which the operations below read and write on the model's behalf.
//
// Failure policy: name lookups answer -1 when nothing matches. Index-taking queries throw
// common::failure naming the model and the index when the index lies outside its list; the loader
// guarantees that the indices stored in the data itself are valid (see CheckModel in ModelSerial.h).
#include <cstdint>
#include <list>
#include <string>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "Engine/render/Material.h"
#include "Engine/render/Mesh.h"
#include "Foundation/common/Counted.h"
#include "Foundation/common/ModelInfo.h"
#include "Foundation/geometry/Box.h"
#include "Foundation/geometry/Mesh.h"
#include "Foundation/geometry/Primitives.h"
#include "Foundation/math/Matrix.h"
#include "Models/Animation.h"

namespace managers {
class InstancingManager;
}

namespace models {

class ModelState;

// One bone of the simulation's pose (ModelState::SimBones): its local transform as the simulation set
// it, and the object-space transform made from it. Only rays need the inverse: it is made when one
// asks for it after the bone was posed (Model::SimInverse).
struct SimBoneState {
  math::mat4x4 Local;
  math::mat4x4 Transform;
  // Transform changed: its inverse is to be made again.
  void Posed() { inverseMade_ = false; }

 private:
  friend class Model;
  // Kept away from readers: between a pose and a ray it is stale.
  math::mat4x4 inverse_;
  bool inverseMade_ = false;
};

// A damage zone a sphere touches: the zone's index and the zone box's point nearest to the sphere's
// centre (object space).
struct DamageZoneHit {
  std::int32_t Zone = 0;
  math::vec3 Point;
};

// The run-time and saved state of one frame; saved games store them as "ModelFrames".
struct ModelFrameState {
  float Damage = 0.0f;  // handed to the skinning shader
  bool Visible = true;

  // Archive form: "Visible", then "Damage".
  template <class Archive>
  void serialize(Archive& ar, unsigned version);
};

inline bool operator==(const ModelFrameState& a, const ModelFrameState& b) {
  return a.Damage == b.Damage && a.Visible == b.Visible;
}

class Bone;
using BonePtr = boost::intrusive_ptr<Bone>;

// One node of the bone tree, owned by its parent (the model owns the root). Counted so that an archive
// reader can take each bone over safely; nothing but the parent ever holds one. Ids are numbered depth
// first in child order: a bone's subtree holds the ids from its own up to, not including, its next
// sibling's.
class Bone : public common::basic_counted {
 public:
  std::wstring Name;
  std::int32_t Id = 0;
  math::mat4x4 DefTransform;  // rest transform relative to the parent bone
  std::list<BonePtr> Childs;  // in file order
  bool Animated = false;      // true: the state's Local replaces DefTransform instead of preceding it

  // The bone of the id in this subtree, null when there is none; descends into one child only.
  const Bone* FindBone(int id) const;
  // The object-space transforms of this bone and its subtree in the state, from the parent's.
  void UpdateBoneTransforms(ModelState& state, const math::mat4x4& parent) const;
  // The same for the simulation's pose (ModelState::SimBones).
  void UpdateSimTransforms(const ModelState& state, const math::mat4x4& parent) const;

  template <class Archive>
  void serialize(Archive& ar, unsigned version);
};

// A drawable piece placed by one bone.
struct Frame {
  std::wstring FrameName;
  std::wstring BoneName;
  std::int32_t BoneId = 0;
  std::int32_t BonePaletteId = 0;  // the frame's slot in the skinning shader's bone palette
  ModelFrameState DefFrameState;   // the frame's state when an object takes the model
  math::box Box;                   // in the space of its bone

  template <class Archive>
  void serialize(Archive& ar, unsigned version);
};

// One draw call: a primitive range of one mesh with one material, drawing consecutive frames.
struct Subset {
  // A damage texture over the default texture data.
  Subset();

  geometry::MeshSubset GeometryMeshSubset;
  std::int32_t MeshId = 0;
  render::Material Material;
  std::int32_t StartFrame = 0;
  std::int32_t FrameCount = 0;
  render::TexturePtr DamageTexture;
  std::vector<std::int32_t> BonePalette;  // bone ids, in palette order
  std::int32_t EffectClass = 0;           // 0: skinned mesh; any other: skinned billboards

  template <class Archive>
  void serialize(Archive& ar, unsigned version);
};

// Frames switched together (visibility, damage).
struct FrameGroup {
  std::wstring Name;
  std::vector<std::int32_t> SubFrames;  // indices into Model::Frames

  template <class Archive>
  void serialize(Archive& ar, unsigned version);
};

// A named attachment point (pivots, turrets, fire positions, unload points, effect positions).
struct Locator {
  std::wstring Name = L"Unnamed";
  math::mat4x4 Transform;        // relative to ParentBone; object space when it is negative
  std::int32_t ParentBone = -1;  // the bone it moves with
  std::wstring ParentBoneName;   // only for locators made from bones; not stored
  std::int32_t Type = 2;         // 0: reports ParentBone as its frame id; any other: frame id -1

  template <class Archive>
  void serialize(Archive& ar, unsigned version);
};

// A named box that takes hits.
struct DamageZone {
  std::wstring Name;
  math::box Box;               // object space; its centre is the zone's centre
  std::int32_t Locator = -1;   // carried with the zone

  template <class Archive>
  void serialize(Archive& ar, unsigned version);
};

// Descriptors see a model through common::ModelInfo: its name lookups and its name.
class Model : public common::ModelInfo {
 public:
  // Empty, named "Model": no bones, empty lists, a zero box, an empty path surface.
  Model();
  explicit Model(const std::wstring& modelName);
  ~Model() override;
  Model(const Model&) = delete;
  Model& operator=(const Model&) = delete;

  // ---- name lookups: the first name equal ignoring case (EqualNoCase), in stored order; -1 when none
  int GetFrameGroupId(const std::wstring& name) const override;
  int GetDamageZoneId(const std::wstring& name) const;
  int FindDamageZone(const std::wstring& name) const { return GetDamageZoneId(name); }
  int GetAnimationId(const std::wstring& name) const override;
  int GetLocatorId(const std::wstring& name) const override;
  const std::wstring& GetModelName() const override { return ModelName; }

  // ---- index access; an index outside its list throws common::failure naming the model
  const Bone* FindBone(int id) const;  // null when absent
  const Frame& GetFrame(int index) const;
  const FrameGroup& GetFrameGroup(int id) const;
  const Locator& GetLocator(int index) const;
  const DamageZone& GetDamageZone(int index) const;
  // The track's length in seconds; 0 for an index outside the tracks.
  float GetAnimationLength(int track) const;

  // ---- operations on an object's state
  // Sizes the state for this model and puts it at rest: bones in their rest pose, frames at their file
  // defaults (both kept when the state already has this model's bone and frame counts), every damage
  // zone active, one new effect instance per subset.
  void InitState(ModelState& state) const;
  // Runs the state's animation at the game clock's time, recomputes bone transforms and refreshes the
  // effect instances' frame data where they changed; returns the animation position in seconds.
  float UpdateState(ModelState& state) const;
  void SetGroupVisible(ModelState& state, int group, bool visible) const;
  void SetGroupDamage(ModelState& state, int group, float damage) const;
  // 0 hidden, 1 visible, 2 mixed; a group without frames reads as 0.
  int GetGroupVisible(const ModelState& state, int group) const;
  // The damage of the group's first frame; 0 for a group without frames.
  float GetGroupDamage(const ModelState& state, int group) const;
  // The locator in object space, through its parent bone's transform in the simulation's pose when it
  // has one.
  void GetLocatorTransform(const ModelState& state, int locator, math::mat4x4& out) const;
  void GetLocatorPosition(const ModelState& state, int locator, math::vec3& out) const;
  // The locator's x axis as a direction.
  void GetLocatorDirection(const ModelState& state, int locator, math::vec3& out) const;
  // The locator as drawn: through its parent bone's drawn transform (presentation only).
  void GetDrawnLocatorTransform(const ModelState& state, int locator, math::mat4x4& out) const;
  // The simulation's pose of the state, its transforms brought up to date.
  const std::vector<SimBoneState>& SimPose(const ModelState& state) const;
  // The inverse of a bone's transform in the simulation's pose (object space into the bone's); the
  // bone must lie within the pose.
  const math::mat4x4& SimInverse(const ModelState& state, std::size_t bone) const;

  // ---- drawing (presentation only)
  // Each subset's effect instance takes the world matrix and the renderer's cull code, and the
  // subset's range of its mesh goes to the global renderer's DrawMesh. Render leaves out the subsets
  // the last instancing pass took (Instanced and SkipIndividual both set); RenderAll draws them all.
  // A subset whose mesh has no render mesh yet is placed but not drawn; nothing without a renderer.
  // Both return the number of subsets handed to the renderer.
  int Render(ModelState& state, const math::mat4x4& world) const;
  int RenderAll(ModelState& state, const math::mat4x4& world) const;
  // The instanceable subsets go to the manager with both flags of their instances set; the others
  // have both cleared and are left to Render. A subset the manager could not take (a back end
  // without instance streams) stays with Render too. Returns the number the manager took.
  int AddToInstancing(ModelState& state, managers::InstancingManager& manager, const math::mat4x4& world) const;
  // One palette bone that is not animated, fewer than five frames (the record carries four), and the
  // renderer's instancing switch on.
  bool IsInstanceable(const Subset& subset) const;

  // ---- picking, in object space
  // The model box, then the visible frames' boxes placed by their bones (in the simulation's pose, as
  // every ray test); a model without frames answers by its box.
  bool IntersectsBox(const ModelState& state, const math::ray& ray) const;
  // The segment against the model box, then against the active damage zones (part = the zone) or,
  // for a model without zones, the visible frames (part = -1); the hit nearest to p0, the first on
  // ties.
  bool IntersectRay(const ModelState& state, const math::segment& segment, int& part, math::vec3& point) const;
  // The active zones the sphere touches, in zone order, with their points nearest to its centre. True
  // when any; a model without zones answers true with no hits when the sphere touches its box.
  bool CollectDamageZones(const ModelState& state, const math::sphere& sphere, std::vector<DamageZoneHit>& hits) const;

  // ---- for the loader
  // Box = the union of the visible frames' boxes in the rest pose.
  void ComputeBox();
  // Appends one locator per bone, depth first: named after the bone, identity transform, type 0.
  void AddLocatorsFromBones();

  template <class Archive>
  void serialize(Archive& ar, unsigned version);

  BonePtr RootBone;  // null when the model has no bones
  std::vector<Frame> Frames;
  std::vector<render::Mesh> Meshes;
  std::vector<Subset> Subsets;
  std::vector<FrameGroup> Groups;
  std::vector<DamageZone> DamageZones;
  models::Animation Animation;
  // The last component of the name the model was loaded by; names the model in messages.
  std::wstring ModelName = L"Model";
  std::int32_t BoneCount = 0;  // bone ids run from 0 to BoneCount - 1
  math::box Box;               // object space, rest pose
  std::vector<Locator> Locators;
  // The surface units stand on (a bridge's deck), in object space; empty for most models.
  geometry::Mesh PathSurface;

  // The hit of a ray in object space on the path surface nearest to the ray's origin.
  bool IntersectPathSurface(const math::ray& ray, math::vec3& hit) const;

 private:
  // Rest pose of every bone and their transforms, without touching frames or effect instances.
  void InitPose(ModelState& state) const;
};

typedef boost::intrusive_ptr<Model> ModelPtr;

// Whether two names are equal ignoring case, by the game's one folding rule (common/CaseFold.h), the
// same on every machine.
bool EqualNoCase(const std::wstring& a, const std::wstring& b);

}  // namespace models
