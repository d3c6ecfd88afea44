#pragma once
// Decals: textures laid onto the ground (craters, scorch marks, tracks), each a small mesh cut out of
// the terrain's triangles under it. The map places new decals, at most four on a path cell, and
// hands each to the patches under its footprint; the decal manager keeps the decals, the descriptors
// they are made from and the decals of every patch, and draws the visible ones.
//
// This is the manager's least form: decals are made, sized, placed, read from the map's "Decals.dat"
// and registered with their patches, and the map begins and ends each decal's mesh around the
// patches' cuts. Reading the descriptor files from "Decals/", cutting the meshes, texturing, batching
// and drawing come with map rendering. Decals are presentation: nothing the simulation reads.
#include <cfloat>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "Foundation/geometry/Box.h"
#include "Foundation/geometry/Mesh.h"

namespace poly {
class PolyContext;
}

namespace map {

// What a decal is made from: its texture's rectangle, the sizes it may take and its draw order.
struct DecalDesc {
  std::wstring Name;
  std::wstring Texture;
  std::wstring Bump = L"Decals/null_bump.dds";
  math::vec2 TexOrigin{0.0f, 0.0f};
  math::vec2 TexSize{1.0f, 1.0f};
  math::vec2 SizeRange{0.0f, FLT_MAX};  // minimum, maximum
  float DefSize = 1.0f;
  std::int32_t Priority = 0;
};

class Decal {
 public:
  // Vertex format of the cut mesh: position, normal, texture coordinate, tangent.
  static constexpr std::uint32_t MeshFormat = 0x40212;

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

class DecalManager {
 public:
  DecalManager();
  ~DecalManager();
  DecalManager(const DecalManager&) = delete;
  DecalManager& operator=(const DecalManager&) = delete;

  // The descriptor of that name, made on first use.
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
  void Render();

  // Forgets descriptors, decals and patch sets.
  void Clear();

  // The decals lying on a patch, in the order they were made.
  std::vector<const Decal*> GetPatchDecals(int patch) const;
  std::size_t GetCreatedCount() const { return created_.size(); }
  std::size_t GetStoredCount() const { return stored_.size(); }
  std::size_t GetVisibleCount() const { return visible_.size(); }

 private:
  struct BySerial {
    bool operator()(const Decal* a, const Decal* b) const { return a->Serial < b->Serial; }
  };
  using DecalSet = std::set<Decal*, BySerial>;

  std::map<int, DecalSet> patchDecals_;
  std::map<std::wstring, std::unique_ptr<DecalDesc>> descs_;
  std::vector<std::unique_ptr<Decal>> stored_;
  std::vector<std::unique_ptr<Decal>> created_;
  DecalSet visible_;
  std::uint32_t nextSerial_ = 0;
};

}  // namespace map
