/*
 * Reads and writes model archives, and checks the indices and ranges of a loaded model before
 * handing it out. LoadModel chooses XML or binary by extension and fills a fresh Model through
 * LoadModelArchive, which reads the items in order, runs CheckModel, then completes the box and,
 * for older versions, the textures. CheckModel starts with the bone tree, because the later rules
 * use BoneCount as their bound. A broken rule throws through Rules::Require, so the first one
 * found ends the load. Saving picks the format by the same extension test, so a saved file is read
 * back by the matching archive.
 */
#include "Models/ModelSerial.h"

#include <cstdint>
#include <string>
#include <vector>

#include "Engine/render/Texture.h"
#include "Foundation/common/Exception.h"
#include "Foundation/common/PathText.h"
#include "Foundation/common/Serialization.h"
#include "Foundation/poly/PolyContext.h"
#include "Models/ModelArchive.h"
#include "Models/ModelEffectInstance.h"

namespace models {

namespace {

const std::wstring XmlExtension = L".xmdl";

// The elements a draw of `primitives` primitives of the type reads; -1 for a type no device draws.
std::int64_t ElementsDrawn(int type, std::int64_t primitives) {
  // Zero primitives read nothing whatever the type; without this an empty triangle strip would
  // count 0 + 2 elements. For example, a strip of 4 primitives reads 6 elements and a list of 4
  // triangles reads 12.
  if (primitives == 0) return 0;
  switch (type) {
    case 1: return primitives;      // point list
    case 2: return primitives + 1;  // line strip
    case 3: return primitives * 2;  // line list
    case 4: return primitives * 3;  // triangle list
    case 5:                          // triangle strip
    case 6: return primitives + 2;  // triangle fan
    default: return -1;
  }
}

class Rules {
 public:
  explicit Rules(const std::wstring& path) : path_(path) {}

  // Raises the archive error naming the file and the rule unless `kept`.
  void Require(bool kept, const std::string& rule) const {
    // Callers build the rule text before the call even when the rule holds, so a message may use
    // only values that are valid either way.
    if (!kept) throw common::archive_error(path_, boost::archive::archive_exception::other_exception, rule);
  }
  // With a size of 3 the indices 0 to 2 pass while -1 and 3 fail; an empty list refuses every
  // index.
  static bool Index(std::int64_t index, std::size_t size) {
    return index >= 0 && static_cast<std::uint64_t>(index) < size;
  }

 private:
  // A reference, not a copy: the path must outlive this object, as it does for the local one in
  // CheckModel.
  const std::wstring& path_;
};

std::string Named(const char* what, std::size_t index) { return std::string(what) + " " + std::to_string(index); }

// Walks the tree with its own stack instead of recursion, so a deep tree does not use up the call
// stack. A model without a root passes only with a BoneCount of 0.
void CheckBones(const Model& model, const Rules& rules) {
  std::int64_t next = 0;
  if (model.RootBone) {
    // Depth first, each bone before its children: the ids must come out as 0, 1, 2, ...
    std::vector<const Bone*> pending{model.RootBone.get()};
    while (!pending.empty()) {
      const Bone* bone = pending.back();
      pending.pop_back();
      rules.Require(bone->Id == next, "bone \"" + std::to_string(next) + "\" of the depth-first order has id " +
                                          std::to_string(bone->Id) + ": bone ids must run 0 to BoneCount - 1 depth first");
      ++next;
      // Pushed last to first because the stack pops the newest entry: for children A and B, A and
      // its whole subtree are numbered before B.
      for (auto child = bone->Childs.rbegin(); child != bone->Childs.rend(); ++child) pending.push_back(child->get());
    }
  }
  // A negative BoneCount fails here too, since the walk counts up from 0. The casts of BoneCount
  // to an unsigned size in the later checks depend on this.
  rules.Require(next == model.BoneCount, "the bone tree holds " + std::to_string(next) + " bones, BoneCount is " +
                                             std::to_string(model.BoneCount));
}

// Expects CheckBones to have passed, because the palette rule casts BoneCount to an unsigned size.
void CheckSubset(const Model& model, std::size_t index, const Rules& rules) {
  const Subset& subset = model.Subsets[index];
  const std::string name = Named("subset", index);
  // Must come before the mesh is looked up by MeshId further down.
  rules.Require(Rules::Index(subset.MeshId, model.Meshes.size()),
                name + ": MeshId " + std::to_string(subset.MeshId) + " outside the meshes");
  // Summed in 64 bits so that large values cannot wrap round to a small sum. Start 3 with count 2
  // needs at least 5 frames; a count of 0 may start right at the end of the list.
  rules.Require(subset.StartFrame >= 0 && subset.FrameCount >= 0 &&
                    std::int64_t(subset.StartFrame) + subset.FrameCount <= std::int64_t(model.Frames.size()),
                name + ": frames " + std::to_string(subset.StartFrame) + " + " + std::to_string(subset.FrameCount) +
                    " outside the frames");
  rules.Require(subset.FrameCount <= ModelEffectInstance::MaxFrames,
                name + ": more than " + std::to_string(ModelEffectInstance::MaxFrames) + " frames");
  rules.Require(subset.BonePalette.size() <= static_cast<std::size_t>(ModelEffectInstance::MaxBones),
                name + ": more than " + std::to_string(ModelEffectInstance::MaxBones) + " palette bones");
  for (const std::int32_t bone : subset.BonePalette) {
    rules.Require(Rules::Index(bone, std::size_t(model.BoneCount)),
                  name + ": palette bone " + std::to_string(bone) + " outside the bones");
  }

  const geometry::MeshSubset& range = subset.GeometryMeshSubset;
  const render::Mesh& mesh = model.Meshes[subset.MeshId];
  const std::int64_t elements = ElementsDrawn(range.type, range.primitiveCount);
  // The primitive count needs its own test: a strip of -1 primitives yields -1 + 2 = 1 element,
  // which would pass as drawable.
  rules.Require(elements >= 0 && range.primitiveCount >= 0 && range.startIndex >= 0 && range.startVertex >= 0 &&
                    range.vertexCount >= 0,
                name + ": draw range of primitive type " + std::to_string(range.type) + " is not drawable");
  const std::int64_t vertices = mesh.vertices.Count();
  const std::int64_t indices = mesh.indices.Count();
  // With indices, the elements are counted in the index list and the vertex range is checked
  // separately: 2 listed triangles from startIndex 6 read 6 indices and need 12 in the mesh.
  if (indices > 0) {
    rules.Require(range.startIndex + elements <= indices && range.startVertex + std::int64_t(range.vertexCount) <= vertices,
                  name + ": draw range outside its mesh");
  } else {
    // Without indices, the elements are vertices themselves: 2 listed triangles from startVertex 3
    // need 9 vertices.
    rules.Require(range.startVertex + elements <= vertices, name + ": draw range outside its mesh");
  }
}

}  // namespace

void CheckModel(const Model& model, const std::wstring& path) {
  const Rules rules(path);
  CheckBones(model, rules);
  const std::size_t bones = static_cast<std::size_t>(model.BoneCount);
  for (std::size_t i = 0; i < model.Frames.size(); ++i) {
    rules.Require(Rules::Index(model.Frames[i].BoneId, bones), Named("frame", i) + ": BoneId outside the bones");
  }
  for (std::size_t i = 0; i < model.Subsets.size(); ++i) CheckSubset(model, i, rules);
  for (std::size_t i = 0; i < model.Groups.size(); ++i) {
    for (const std::int32_t frame : model.Groups[i].SubFrames) {
      rules.Require(Rules::Index(frame, model.Frames.size()),
                    Named("group", i) + ": frame " + std::to_string(frame) + " outside the frames");
    }
  }
  for (std::size_t i = 0; i < model.Locators.size(); ++i) {
    const std::int32_t parent = model.Locators[i].ParentBone;
    // Any negative parent is accepted, unlike a frame's BoneId, which must name an existing bone.
    rules.Require(parent < 0 || Rules::Index(parent, bones), Named("locator", i) + ": ParentBone outside the bones");
  }
  for (std::size_t i = 0; i < model.Animation.Tracks.size(); ++i) {
    for (const AnimationSet& set : model.Animation.Tracks[i].Sets) {
      rules.Require(Rules::Index(set.Target, bones),
                    Named("track", i) + ": target bone " + std::to_string(set.Target) + " outside the bones");
    }
  }
}

render::TexturePtr LoadLegacyTexture(const std::wstring& name, const std::wstring& folder) {
  if (name.empty()) return new render::Texture();
  const std::wstring path = folder + L"/" + name;
  // The name comes from the file: it may not leave the mounts.
  const poly::PolyContext files = poly::PolyContext().Confined();
  // Tests the joined path rather than the bare name, and does so before a Texture is constructed
  // on it.
  if (!files->IsInside(poly::PolyPath(path), poly::Confinement())) throw common::access_violation_error(path);
  return new render::Texture(path, files);
}

template <class Archive>
void LoadModelArchive(Model& model, const std::wstring& path, common::ArchiveFile<Archive>& file) {
  const ModelReadScope scope(path);
  std::uint32_t version = 0;
  common::LoadItem(file, "Version", version);
  common::LoadItem(file, "Model", model);
  // Checked before the box and the legacy textures are worked out, so both start from a model
  // whose indices hold.
  CheckModel(model, path);
  if (model.Box.half.x == 0.0f) model.ComputeBox();
  if (version >= CurrentModelFileVersion) return;

  std::vector<std::wstring> names;
  common::LoadItem(file, "Textures", names);
  // Subset i owns the names from 3 * i on: subset 2 takes names 6 and 7, and name 8 is not used.
  if (names.size() != 3 * model.Subsets.size()) {
    throw common::failure(COMMON_HERE, L"Model %s: incorrect TextureNames size") % path;
  }
  const std::wstring folder = common::GetDirectory(path);
  for (std::size_t i = 0; i < model.Subsets.size(); ++i) {
    model.Subsets[i].Material.Texture = LoadLegacyTexture(names[3 * i], folder);
    model.Subsets[i].DamageTexture = LoadLegacyTexture(names[3 * i + 1], folder);
  }
}

// The template body is visible only in this source file, so each archive type callers use needs an
// instantiation here or it will not link.
template void LoadModelArchive(Model&, const std::wstring&, common::XmlIArchiveFile&);
template void LoadModelArchive(Model&, const std::wstring&, common::BinaryIArchiveFile&);

// The new model stays in a local pointer until everything has succeeded; an exception frees it and
// never reaches the assignment to `out`.
void LoadModel(ModelPtr& out, const std::wstring& name) {
  const ModelPtr model(new Model());
  const std::wstring path = L"Models/" + name;
  // The name comes from data: it may not leave the mounts.
  const poly::PolyContext files = poly::PolyContext().Confined();
  if (common::GetFileExtension(name) == XmlExtension) {
    common::XmlIArchiveFile file(path, files);
    LoadModelArchive(*model, path, file);
  } else {
    common::BinaryIArchiveFile file(path, files);
    LoadModelArchive(*model, path, file);
  }
  // Drops the folders: "vehicles/tank.mdl" gives the name "tank.mdl".
  model->ModelName = common::GetFileName(name);
  out = model;
}

// Writes the items in the order LoadModelArchive reads them. No "Textures" item follows, because
// at this version the reader returns before asking for one.
template <class Archive>
void SaveModelArchive(const Model& model, common::ArchiveFile<Archive>& file) {
  common::SaveItem(file, "Version", CurrentModelFileVersion);
  common::SaveItem(file, "Model", model);
}

template void SaveModelArchive(const Model&, common::XmlOArchiveFile&);
template void SaveModelArchive(const Model&, common::BinaryOArchiveFile&);

void SaveModel(const Model& model, const std::wstring& path, const poly::PolyContext& context) {
  if (common::GetFileExtension(path) == XmlExtension) {
    common::XmlOArchiveFile file(path, context);
    SaveModelArchive(model, file);
    // Closed explicitly rather than left to the destructor, so that a failure to finish the file
    // can still be raised to the caller.
    file.Close();
  } else {
    common::BinaryOArchiveFile file(path, context);
    SaveModelArchive(model, file);
    file.Close();
  }
}

}  // namespace models
