#pragma once
// Decals: textures laid onto the ground (craters, scorch marks, tracks), each a small mesh cut out of
// the terrain's triangles under it. The map places new decals, at most four on a path cell, and
// hands each to the patches under its footprint; the decal manager keeps the decals, the descriptors
// they are made from and the decals of every patch, and draws the visible ones.
//
// Descriptors are read from "Decals/" + name through the confined root (names come from data). The
// visible decals are appended, in ascending descriptor priority, into one batch per colour texture;
// a batch that would reach the 16-bit vertex limit is followed by a further batch of that texture.
// Decals are presentation: nothing the simulation reads.
#include <cfloat>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <boost/serialization/version.hpp>

#include "Engine/render/Mesh.h"
#include "Engine/render/Texture.h"
#include "Foundation/geometry/Box.h"
#include "Foundation/geometry/Mesh.h"

namespace poly {
class PolyContext;
}

namespace map {

class DecalEffectInstance;

// What a decal is made from: its texture's rectangle, the sizes it may take and its draw order.
struct DecalDesc {
  render::TexturePtr ColorTexture;  // loaded from Texture after reading
  render::TexturePtr BumpTexture;   // loaded from Bump after reading
  std::wstring Name;
  std::wstring Texture;
  std::wstring Bump = L"Decals/null_bump.dds";
  math::vec2 TexOrigin{0.0f, 0.0f};
  math::vec2 TexSize{1.0f, 1.0f};
  math::vec2 SizeRange{0.0f, FLT_MAX};  // minimum, maximum
  float DefSize = 1.0f;
  std::int32_t Priority = 0;

  // The descriptor file's root "DecalDesc", class version 1: "Priority", "Texture", "Bump" (from
  // version 1), "TexOrigin", "TexSize", "DefSize", "SizeRange". Reading loads the two textures.
  template <class Archive>
  void serialize(Archive& archive, const unsigned int version);
};

// One draw batch: the decals of one colour texture (with the bump texture of the first), as many as
// stay below the 16-bit vertex limit.
struct DecalBatch {
  DecalBatch(const render::TexturePtr& texture, const render::TexturePtr& bump);
  ~DecalBatch();
  DecalBatch(const DecalBatch&) = delete;
  DecalBatch& operator=(const DecalBatch&) = delete;

  std::unique_ptr<DecalEffectInstance> Instance;  // none without a renderer
  render::TexturePtr Texture;
  render::TexturePtr Bump;
  render::Mesh Mesh;
};

class Decal {
 public:
  // Vertex format of the cut mesh: position, normal, texture coordinate, tangent.
  static constexpr std::uint32_t MeshFormat = 0x40212;
  // How far the finished mesh is raised off the ground it was cut from.
  static constexpr float LiftHeight = 0.05f;

  // Size (1, 1) at the origin, unturned, with an empty mesh; `serial` orders decals of one manager.
  Decal(const DecalDesc* desc, std::uint32_t serial);

  // Without a descriptor (s, s), s = 1 when s <= 0. With one: s <= 0 takes DefSize, s is held to
  // SizeRange (minimum first) and shaped by the aspect of TexSize. False when the size stays the
  // same (within the tolerance).
  bool SetSize(float size);
  // Turned about the vertical by Rotation, then moved to Position.
  math::mat4x4 GetTransform() const;
  // The footprint in the decal's frame: half of Size across, unbounded in height.
  math::box GetLocalBox() const;

  // Begins a new mesh: empty.
  void ClearMesh();
  // Appends the part of a ground mesh (relief or modifier mesh) lying under the decal.
  void CutFrom(const geometry::Mesh& ground);
  // Texture coordinates, tangents and the lift off the ground, after the last cut.
  void FinishMesh();

  // The record of "Decals.dat", class version 0: "Position", "Size", "Rotation", "Mesh".
  template <class Archive>
  void serialize(Archive& archive, const unsigned int version);

  const DecalDesc* Desc;
  std::uint32_t Serial;
  math::vec3 Position;
  math::vec2 Size{1.0f, 1.0f};
  float Rotation = 0.0f;
  geometry::Mesh Mesh;
};

// A decal as it is exchanged in XML, by hand or between tools: the name of its descriptor, its centre,
// its size (the longer side, as SetSize takes it) and its turn about the vertical. Record: "Desc",
// "Position", "Size", "Angle". The map places one as it places a decal made in play.
struct DecalExchangeStruct {
  std::wstring Desc;
  math::vec3 Position;
  float Size = 0.0f;
  float Angle = 0.0f;

  DecalExchangeStruct() = default;
  DecalExchangeStruct(const std::wstring& desc, const math::vec3& position, float size, float angle)
      : Desc(desc), Position(position), Size(size), Angle(angle) {}
  // The decal as exchanged: its descriptor's name (none without one) and the longer side of its size.
  explicit DecalExchangeStruct(const Decal& decal);

  template <class Archive>
  void serialize(Archive& archive, const unsigned int version);
};

class DecalManager {
 public:
  DecalManager();
  ~DecalManager();
  DecalManager(const DecalManager&) = delete;
  DecalManager& operator=(const DecalManager&) = delete;

  // The descriptor of that name, read from "Decals/" + name on first use; a missing or damaged file
  // raises common::failure "Invalid decal desc <name>" and leaves no entry.
  DecalDesc* GetDesc(const std::wstring& name);
  // A new decal made during play, sized, turned by the angle and placed at the position.
  Decal* CreateDecal(const std::wstring& name, const math::vec3& position, float size, float angle);
  // Reads the map's decal file: "Count", then for each decal "Desc" (its descriptor's name) and
  // "Decal". Each decal read is kept and handed to `registered`. A decal whose descriptor cannot be
  // had is dropped. A file that does not open leaves no decals; one that stops reading keeps the
  // decals read before it. The map loads on either way: nothing is raised.
  void Load(const std::wstring& path, const poly::PolyContext& folder, const std::function<void(Decal*)>& registered);
  // The decal lies on the patch.
  void AddToPatch(Decal* decal, int patch);
  // Around the patches' cuts of a decal: its mesh begun empty, then finished.
  void BeginDecal(Decal& decal);
  void EndDecal(Decal& decal);

  // The visible decals: emptied, then filled patch by patch; the batches are made from them.
  void ClearBatches();
  void ShowPatchDecals(int patch);
  void RebuildBatches();
  // Every batch, in ascending texture path (the batches of one path in the order they opened).
  void Render();
  const std::map<std::wstring, std::vector<std::unique_ptr<DecalBatch>>>& GetBatches() const { return batches_; }

  // Forgets descriptors, decals and patch sets.
  void Clear();

  // The decals lying on a patch, in the order they were made.
  std::vector<const Decal*> GetPatchDecals(int patch) const;
  std::size_t GetCreatedCount() const { return created_.size(); }  // For tests.
  std::size_t GetStoredCount() const { return stored_.size(); }
  std::size_t GetVisibleCount() const { return visible_.size(); }  // For tests.

 private:
  struct BySerial {
    bool operator()(const Decal* a, const Decal* b) const { return a->Serial < b->Serial; }
  };
  // Drawing order: ascending priority, then the order decals were made.
  struct ByPriority {
    bool operator()(const Decal* a, const Decal* b) const;
  };
  using DecalSet = std::set<Decal*, BySerial>;

  std::map<int, DecalSet> patchDecals_;
  std::map<std::wstring, std::unique_ptr<DecalDesc>> descs_;
  std::vector<std::unique_ptr<Decal>> stored_;
  std::vector<std::unique_ptr<Decal>> created_;
  std::set<Decal*, ByPriority> visible_;
  std::map<std::wstring, std::vector<std::unique_ptr<DecalBatch>>> batches_;
  std::uint32_t nextSerial_ = 0;
  // A batch's vertices stay below this (16-bit indices).
  static constexpr int BatchVertexLimit = 0xFFFF;
};

}  // namespace map

BOOST_CLASS_VERSION(map::DecalDesc, 1)
