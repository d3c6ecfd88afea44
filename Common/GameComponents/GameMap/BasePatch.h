#pragma once
// A terrain patch: one node of the map's square patch grid, PatchSize units on a side. The grid
// owns one patch per node, links the neighbours and asks the patches for heights, normals, terrain
// types and ray and segment hits; every unit, shell and line of fire does so many times per tick, so
// all of it is simulation input and answers the same on every run.
//
// BasePatch holds the neighbour links and gives the behaviour of a patch without data; its leaves
// are ReliefPatch (a height field with level-of-detail meshes, water and modifier meshes) and
// OceanPatch (flat sea). Sides of a patch: 0 the +z side, 1 -z, 2 -x, 3 +x. Heights are found in
// world coordinates (the y of a point is ignored) into an out parameter, the call returning whether
// one was found.
//
// Ray and segment modes: 0 relief, modifier meshes and water; 1 relief only; 2 relief and modifier
// meshes; 3 water only.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include <boost/intrusive_ptr.hpp>
#include <boost/serialization/version.hpp>

#include "Foundation/common/Counted.h"
#include "Foundation/geometry/Box.h"
#include "Foundation/geometry/Primitives.h"
#include "GameComponents/GameMap/TerrainMap.h"

namespace geometry {
class Mesh;
struct ClipPolygon;
}
namespace poly {
class PolyContext;
}
namespace render {
class EffectInstance;
}

namespace map {

class HeightFunction;
class MapInfoData;
class ModifierMeshContainer;
struct BinTriangle;

enum PatchSide { SidePlusZ = 0, SideMinusZ = 1, SideMinusX = 2, SidePlusX = 3, NoSide = 4 };
enum PatchType { ReliefPatchType = 0, OceanPatchType = 1, BasePatchType = 3 };
enum RayMode { RayAll = 0, RayReliefOnly = 1, RayReliefAndModifiers = 2, RayWaterOnly = 3 };

// 0 <-> 1, 2 <-> 3; any other side has none (4).
int OppositeSide(int side);
// The grid lists neighbours +z, +x, -z, -x: that order as sides.
int GridOrderToSide(int order);

// Terrain type of water, shared with the path cells and the detonation effects.
constexpr int WaterTerrain = 9;

// Receives leaf relief triangles (decals), after its own test chose the subtrees to walk.
class TriangleCollector {
 public:
  virtual ~TriangleCollector() = default;
  // False skips the triangle and everything below it.
  virtual bool Test(const math::triangle& triangle) = 0;
  virtual void Collect(const math::triangle& triangle) = 0;
};

class MeshCollector {
 public:
  virtual ~MeshCollector() = default;
  virtual void Collect(const geometry::Mesh& mesh) = 0;
};

// Gathers the water surfaces of the visible patches into one mesh.
class WaterMeshBuilder {
 public:
  virtual ~WaterMeshBuilder() = default;
  virtual void Reserve(int vertices) = 0;
  virtual void Append(const geometry::Mesh& mesh) = 0;
};

// A further height over the ground (objects standing on it) for the precomputed table.
class HeightSource {
 public:
  virtual ~HeightSource() = default;
  virtual bool GetHeight(float x, float z, float& height) const = 0;
};

// The roots of a patch's trees along one side, and the link code of their leg on it.
struct EdgeTriangles {
  BinTriangle* relief = nullptr;
  BinTriangle* water = nullptr;
  int code = 0;
};

// Patches are counted so that a patch file's reader can hand the patch it built to its slot through
// the checked pointer load; a slot is the only holder of its patch.
class BasePatch : public common::basic_counted {
 public:
  BasePatch() = default;
  BasePatch(const BasePatch&) = delete;
  BasePatch& operator=(const BasePatch&) = delete;
  virtual ~BasePatch();

  virtual void LoadHeights(const poly::PolyContext& context, const std::wstring& fileName);
  virtual void SaveHeights(const poly::PolyContext& context, const std::wstring& fileName);
  virtual int GetTerrainType(const math::vec3& point);
  virtual int GetLayerAt(const math::vec3& point);
  virtual void SetBounds(const math::box& nodeBox);
  virtual int GetPatchType() const { return BasePatchType; }
  virtual void SetNeighbour(int side, BasePatch* patch);
  // A path cell's ground around (x, z): extreme heights, normal, water depth and terrain type.
  virtual void SampleCell(float x, float z, float radius, float& minHeight, float& maxHeight, math::vec3& normal,
                          float& waterDepth, int& terrainType);
  virtual void Render() {}
  virtual void RenderPass(int /*flags*/) {}
  virtual bool IntersectBoxRay(const math::box& nodeBox, const math::ray& ray, math::vec3& hit, int mode);
  virtual bool IntersectBoxSegment(const math::box& nodeBox, const math::segment& segment, math::vec3& hit, int mode);
  virtual bool IntersectRay(const math::ray& ray, math::vec3& hit, int mode);
  virtual bool IntersectSegment(const math::segment& segment, math::vec3& hit, int mode);
  virtual float GetSurfaceLevel(float x, float z);
  // The four height queries raise common::failure on a patch of the base type.
  virtual bool GetBaseHeight(const math::vec3& point, float& height);
  virtual float GetMeshHeight(float x, float z);
  virtual bool GetPrecomputedHeight(const math::vec3& point, float& height);
  virtual bool GetGroundHeight(const math::vec3& point, float& height);
  virtual bool GetSplineHeight(const math::vec3& point, float& height);
  virtual void GetHeightRange(float& /*minHeight*/, float& /*maxHeight*/) {}
  virtual void CollectTriangles(TriangleCollector& /*collector*/) {}
  virtual void AddWaterMesh(WaterMeshBuilder& /*builder*/) {}
  virtual void InitFlat(float /*height*/, int /*layerId*/) {}
  virtual bool EditHeights(const math::box& /*area*/, HeightFunction& /*function*/) { return false; }
  virtual bool PaintLayers(const math::box& /*area*/, TerrainBrush& /*brush*/) { return false; }
  virtual bool PaintColors(const math::box& /*area*/, TerrainBrush& /*brush*/) { return false; }
  virtual void BuildLod(int /*threshold*/, int /*unused*/) {}
  virtual void UpdateVariance() {}
  virtual void SetDirty(int /*bits*/) {}
  virtual void RebuildMesh() {}
  virtual bool MatchEdge(BasePatch* /*neighbour*/, int /*direction*/) { return false; }
  virtual bool IsRelief() const { return false; }
  virtual void CopyLayersTo(LayerTable& table);
  virtual void ClearLayers() {}
  virtual void ValidateLayers() {}
  virtual void SetEffectInstance(render::EffectInstance* /*instance*/) {}
  virtual bool GetLayerIndex(int layerId, std::uint8_t& index);
  virtual void RebuildInstances() {}
  virtual bool ReplaceLayers(const std::map<int, int>& /*replacement*/) { return false; }
  virtual bool HasLayer(int /*layerId*/) { return false; }
  virtual ModifierMeshContainer* GetModifiers() { return nullptr; }
  // Fills the precomputed height table once; `range` (min, max) widens to the heights met. True when
  // the range changed.
  virtual bool PrecomputeHeights(const HeightSource* /*extra*/, float* /*range*/) { return false; }
  virtual void AddPolygon(const geometry::ClipPolygon& /*polygon*/, const math::box& /*rectangle*/) {}
  virtual void ClearPrecomputed() {}
  virtual void DebugDrawHeights() {}
  virtual int GetLayerCount() { return 0; }
  virtual void GetLayerNames(std::vector<std::wstring>& names);
  virtual void CollectMeshes(MeshCollector& /*collector*/) {}
  virtual void ExportData(int kind, std::string& text);
  virtual void ImportData(int /*kind*/, const std::string& /*text*/) {}
  virtual void Resample(const MapInfoData& /*parameters*/) {}
  virtual void GetEdge(int /*direction*/, std::vector<float>& /*heights*/) {}
  virtual void SetEdge(int /*direction*/, const std::vector<float>& /*heights*/) {}
  virtual void GetEdgeTriangles(int side, EdgeTriangles& out);
  virtual void ClearNeighbour(int side);
  virtual void ClearNeighbours();
  // What only drawing needs (render meshes, device textures, blend instances): made when a view
  // first shows the patch and dropped when no view has shown it for a while. The ground answers
  // nothing from them.
  virtual void AcquireDrawn() {}
  virtual void ReleaseDrawn() {}

  // Class version 0, no fields: the base record of both leaves.
  template <class Archive>
  void serialize(Archive& archive, const unsigned int version);

  BasePatch* GetNeighbour(int side) const { return side >= 0 && side < 4 ? Neighbours[side] : nullptr; }

  // The patch differs from its files and must be saved before it is dropped.
  std::int32_t Changed = 0;
  BasePatch* Neighbours[4] = {nullptr, nullptr, nullptr, nullptr};
};

// A flat sea patch: ground SeaLevel - 200, water at SeaLevel, terrain type 9.
class OceanPatch : public BasePatch {
 public:
  ~OceanPatch() override;

  int GetTerrainType(const math::vec3&) override { return WaterTerrain; }
  void SetBounds(const math::box& nodeBox) override { Bounds = nodeBox; }
  int GetPatchType() const override { return OceanPatchType; }
  void SampleCell(float x, float z, float radius, float& minHeight, float& maxHeight, math::vec3& normal,
                  float& waterDepth, int& terrainType) override;
  bool IntersectBoxRay(const math::box& nodeBox, const math::ray& ray, math::vec3& hit, int mode) override;
  bool IntersectBoxSegment(const math::box& nodeBox, const math::segment& segment, math::vec3& hit,
                           int mode) override;
  bool IntersectRay(const math::ray& ray, math::vec3& hit, int mode) override;
  bool IntersectSegment(const math::segment& segment, math::vec3& hit, int mode) override;
  float GetSurfaceLevel(float x, float z) override;
  bool GetBaseHeight(const math::vec3& point, float& height) override;
  bool GetPrecomputedHeight(const math::vec3& point, float& height) override { return GetBaseHeight(point, height); }
  bool GetGroundHeight(const math::vec3& point, float& height) override { return GetBaseHeight(point, height); }
  bool GetSplineHeight(const math::vec3&, float&) override { return false; }
  void GetHeightRange(float& minHeight, float& maxHeight) override;
  void AddWaterMesh(WaterMeshBuilder& builder) override;

  // Class version 0: "BasePatch", the base record.
  template <class Archive>
  void serialize(Archive& archive, const unsigned int version);

  math::box Bounds;
};

using PatchPtr = boost::intrusive_ptr<BasePatch>;

}  // namespace map
