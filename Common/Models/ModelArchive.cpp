// Archive forms of the model records, for the four archives of the data files. Writing always uses
// the current class versions; reading also takes every older layout and brings it up to the current
// records (see the notes at each version gate).

#include <boost/serialization/collection_size_type.hpp>
#include <boost/serialization/item_version_type.hpp>
#include <boost/serialization/library_version_type.hpp>

#include "Engine/render/MeshArchive.h"
#include "Engine/render/Texture.h"
#include "Foundation/common/Format.h"
#include "Foundation/common/Log.h"
#include "Foundation/common/PointerListArchive.h"
#include "Foundation/common/Serialization.h"
#include "Foundation/geometry/GeometryArchive.h"
#include "Foundation/geometry/MeshArchive.h"
#include "Models/ModelArchive.h"
#include "Models/Model.h"

namespace models {

// The bone list of a bone: the library's collection form of a list of bone pointers.
struct ChildList {
  std::list<BonePtr>* list;
};

// A subset's draw range: five int32 in a record of their own.
struct RangeRecord {
  geometry::MeshSubset* range;
};

}  // namespace models

// Both are values inside their owners.
BOOST_CLASS_TRACKING(models::ChildList, boost::serialization::track_never)
BOOST_CLASS_TRACKING(models::RangeRecord, boost::serialization::track_never)

namespace models {

using boost::serialization::make_nvp;

namespace {

// The reading of one model file on this thread, for what its records report.
thread_local const std::wstring* readingPath = nullptr;

// A bone has one owner, its parent (or the model): a pointer must name a bone built by its own read,
// never one read before nor an ancestor still being read. Each level of bones counts one nesting
// level of the archive.
template <class Archive>
void LoadOwnedBone(Archive& ar, const char* name, BonePtr& holder) {
  common::LoadPointer(ar, name, holder, common::PointerOwnership::Owned);
}

}  // namespace

ModelReadScope::ModelReadScope(const std::wstring& path) : outer_(readingPath) { readingPath = &path; }
ModelReadScope::~ModelReadScope() { readingPath = outer_; }

// Each child is owned by its parent bone.
template <class Archive>
void serialize(Archive& ar, ChildList& childs, const unsigned int version) {
  common::CheckClassVersion(version, 0, "models::Bone::Childs");
  common::SerializeOwnedPointers(ar, *childs.list, "null child bone");
}

template <class Archive>
void ModelFrameState::serialize(Archive& ar, unsigned version) {
  common::CheckClassVersion(version, 0, "models::ModelFrameState");
  ar& make_nvp("Visible", Visible);
  ar& make_nvp("Damage", Damage);
}

template <class Archive>
void Bone::serialize(Archive& ar, unsigned version) {
  common::CheckClassVersion(version, 1, "models::Bone");
  ar& make_nvp("Name", Name);
  ar& make_nvp("Id", Id);
  if (version == 0) {
    math::box dropped;
    ar& make_nvp("Box", dropped);
  }
  ar& make_nvp("DefTransform", DefTransform);
  ChildList childs{&Childs};
  ar& make_nvp("Childs", childs);
  if (version == 0) {
    std::int32_t dropped = 0;
    ar& make_nvp("AnimationSetId", dropped);
  }
  ar& make_nvp("Animated", Animated);
}

template <class Archive>
void Frame::serialize(Archive& ar, unsigned version) {
  common::CheckClassVersion(version, 1, "models::Frame");
  if (version >= 1) ar& make_nvp("FrameName", FrameName);
  ar& make_nvp("BoneName", BoneName);
  ar& make_nvp("BoneId", BoneId);
  ar& make_nvp("Box", Box);
  ar& make_nvp("DefFrameState", DefFrameState);
  ar& make_nvp("BonePaletteId", BonePaletteId);
}

template <class Archive>
void serialize(Archive& ar, RangeRecord& record, const unsigned int version) {
  common::CheckClassVersion(version, 0, "geometry::MeshSubset");
  ar& make_nvp("Type", record.range->type);
  ar& make_nvp("StartIndex", record.range->startIndex);
  ar& make_nvp("PrimitiveCount", record.range->primitiveCount);
  ar& make_nvp("StartVertex", record.range->startVertex);
  ar& make_nvp("VertexCount", record.range->vertexCount);
}

template <class Archive>
void Subset::serialize(Archive& ar, unsigned version) {
  common::CheckClassVersion(version, 3, "models::Subset");
  RangeRecord range{&GeometryMeshSubset};
  ar& make_nvp("GeometryMeshSubset", range);
  ar& make_nvp("MeshId", MeshId);
  if (version == 0) {
    // The first files wrote the material's fields into the subset, after a version of their own.
    std::uint32_t materialVersion = 0;
    ar& make_nvp("Version", materialVersion);
    ar& make_nvp("Ambient", Material.Ambient);
    ar& make_nvp("Diffuse", Material.Diffuse);
    ar& make_nvp("Specular", Material.Specular);
    ar& make_nvp("Emissive", Material.Emissive);
    ar& make_nvp("Power", Material.Power);
  } else {
    ar& make_nvp("Material", Material);
  }
  ar& make_nvp("StartFrame", StartFrame);
  ar& make_nvp("FrameCount", FrameCount);
  ar& make_nvp("BonePalette", BonePalette);
  ar& make_nvp("EffectClass", EffectClass);
  if (version >= 2) ar& make_nvp("DamageTexture", DamageTexture);
  if (version == 2) {
    render::TexturePtr bump;
    ar& make_nvp("BumpTexture", bump);
  }
  if (Archive::is_loading::value && !DamageTexture) DamageTexture = new render::Texture();
}

template <class Archive>
void FrameGroup::serialize(Archive& ar, unsigned version) {
  common::CheckClassVersion(version, 0, "models::FrameGroup");
  ar& make_nvp("Name", Name);
  ar& make_nvp("SubFrames", SubFrames);
}

template <class Archive>
void Locator::serialize(Archive& ar, unsigned version) {
  common::CheckClassVersion(version, 1, "models::Locator");
  if (version == 0) {
    ar& make_nvp("LocatorName", Name);
    ar& make_nvp("LocatorTransform", Transform);
    return;
  }
  ar& make_nvp("Name", Name);
  ar& make_nvp("Type", Type);
  ar& make_nvp("ParentBone", ParentBone);
  ar& make_nvp("Transform", Transform);
}

template <class Archive>
void DamageZone::serialize(Archive& ar, unsigned version) {
  common::CheckClassVersion(version, 1, "models::DamageZone");
  ar& make_nvp("Name", Name);
  ar& make_nvp("Box", Box);
  if (version >= 1) ar& make_nvp("Locator", Locator);
}

template <class Archive>
void AnimationKey::serialize(Archive& ar, unsigned version) {
  common::CheckClassVersion(version, 0, "models::AnimationKey");
  ar& make_nvp("Time", Time);
  ar& make_nvp("Translation", Translation);
  ar& make_nvp("Rotation", Rotation);
}

template <class Archive>
void AnimationSet::serialize(Archive& ar, unsigned version) {
  common::CheckClassVersion(version, 0, "models::AnimationSet");
  ar& make_nvp("Target", Target);
  ar& make_nvp("Keys", Keys);
}

template <class Archive>
void AnimationTrack::serialize(Archive& ar, unsigned version) {
  common::CheckClassVersion(version, 2, "models::AnimationTrack");
  ar& make_nvp("Name", Name);
  ar& make_nvp("Loop", Loop);
  if (version == 0) {
    float dropped = 0.0f;
    ar& make_nvp("TimeScale", dropped);
  }
  if (version >= 2) ar& make_nvp("TrackTime", TrackTime);
  ar& make_nvp("Sets", Sets);
  if (version < 2) TrackTime = ComputeTrackTime(Sets);
}

template <class Archive>
void Animation::serialize(Archive& ar, unsigned version) {
  common::CheckClassVersion(version, 0, "models::Animation");
  ar& make_nvp("Tracks", Tracks);
}

namespace {

// Old files: a frame without a name takes the name of the first group that lists it.
void NameFramesFromGroups(Model& model) {
  for (const FrameGroup& group : model.Groups) {
    for (const std::int32_t index : group.SubFrames) {
      if (index < 0 || static_cast<std::size_t>(index) >= model.Frames.size()) continue;
      Frame& frame = model.Frames[index];
      if (frame.FrameName.empty()) frame.FrameName = group.Name;
    }
  }
}

}  // namespace

template <class Archive>
void Model::serialize(Archive& ar, unsigned version) {
  common::CheckClassVersion(version, 3, "models::Model");
  if (version == 0) ar& make_nvp("ModelName", ModelName);
  if constexpr (Archive::is_saving::value) {
    Bone* const root = RootBone.get();
    ar << make_nvp("RootBone", root);
  } else {
    LoadOwnedBone(ar, "RootBone", RootBone);
  }
  ar& make_nvp("Frames", Frames);
  ar& make_nvp("Meshes", Meshes);
  if constexpr (Archive::is_loading::value) {
    // A mesh copied while its list grew has left its render mesh behind.
    for (render::Mesh& mesh : Meshes) {
      if (!mesh.GetRenderMesh()) mesh.RecreateRenderMesh();
    }
  }
  ar& make_nvp("Subsets", Subsets);
  ar& make_nvp("Groups", Groups);
  if (version <= 1) {
    std::vector<Locator> hits, warps;
    ar& make_nvp("Hits", hits);
    ar& make_nvp("Warps", warps);
    NameFramesFromGroups(*this);
    AddLocatorsFromBones();
  } else {
    ar& make_nvp("Locators", Locators);
  }
  ar& make_nvp("Animation", Animation);
  ar& make_nvp("BoneCount", BoneCount);
  ar& make_nvp("Box", Box);
  if (version <= 1) {
    std::vector<geometry::Mesh> meta;
    ar& make_nvp("Meta", meta);
    if (meta.size() >= 2) {
      PathSurface = meta[1];
    } else {
      debug::LogFormat(common::format(L"Model %s: no path surface in Meta (%d meshes)") %
                       (readingPath != nullptr ? *readingPath : ModelName) % meta.size());
    }
  } else {
    ar& make_nvp("PathSurface", PathSurface);
  }
  ar& make_nvp("DamageZones", DamageZones);
}

#define MODELS_INSTANTIATE_SERIALIZE(Archive)                        \
  template void serialize(Archive&, ChildList&, const unsigned int); \
  template void serialize(Archive&, RangeRecord&, const unsigned int); \
  template void ModelFrameState::serialize(Archive&, unsigned);      \
  template void Bone::serialize(Archive&, unsigned);                 \
  template void Frame::serialize(Archive&, unsigned);                \
  template void Subset::serialize(Archive&, unsigned);               \
  template void FrameGroup::serialize(Archive&, unsigned);           \
  template void Locator::serialize(Archive&, unsigned);              \
  template void DamageZone::serialize(Archive&, unsigned);           \
  template void AnimationKey::serialize(Archive&, unsigned);         \
  template void AnimationSet::serialize(Archive&, unsigned);         \
  template void AnimationTrack::serialize(Archive&, unsigned);       \
  template void Animation::serialize(Archive&, unsigned);            \
  template void Model::serialize(Archive&, unsigned);

MODELS_INSTANTIATE_SERIALIZE(boost::archive::xml_woarchive)
MODELS_INSTANTIATE_SERIALIZE(common::xml_wiarchive)
MODELS_INSTANTIATE_SERIALIZE(boost::archive::binary_oarchive)
MODELS_INSTANTIATE_SERIALIZE(common::binary_iarchive)

}  // namespace models
