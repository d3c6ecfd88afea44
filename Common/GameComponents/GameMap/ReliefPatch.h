#pragma once
// A height-field patch: 16-bit height samples, the two level-of-detail trees of its relief and the
// two of its water surface (stitched to the neighbours' trees), the relief and water meshes made
// from them, modifier meshes laid over the ground, its texturing, and the precomputed height table
// (one height per world unit) that answers ground heights with one bilinear lookup.
//
// Heights come from the relief trees' surface; only patches without a table answer from the trees.
// An index outside the patch's sample arrays raises std::out_of_range and never reads outside.
//
// The relief mesh is a drawable mesh whose render mesh is made again whenever the relief changes.
// The patch draws it once per group of three terrain layers and then its modifier meshes; its passes
// (RenderPass) draw that, or the relief and the modifier meshes with the instance it was given (the
// map's colouring instance), or the relief's vertex normals as debug lines.
#include <vector>

#include "Foundation/geometry/Mesh.h"
#include "Foundation/geometry/MeshClip.h"
#include "GameComponents/GameMap/BasePatch.h"
#include "GameComponents/GameMap/HeightMap.h"
#include "GameComponents/GameMap/ModifierMesh.h"
#include "GameComponents/GameMap/PatchLod.h"
#include "GameComponents/GameMap/TerrainMap.h"

namespace map {

// Fills a vertex of a piece cut from a relief triangle: position, normal and the first texture
// coordinates blended by the weights.
class ReliefInterpolator : public geometry::VertexInterpolator {
 public:
  void Fill(geometry::VertexBuffer& target, int vertex, const geometry::VertexBuffer& source, int first, int second,
            int third, float w0, float w1, float w2) const override;
};

class ReliefPatch : public BasePatch {
 public:
  // Bits of DirtyBits.
  enum Dirty { ReliefDirty = 1, HeightsDirty = 2, TerrainMapDirty = 4 };
  // Flags of RenderPass: each pass is drawn when all its bits are set.
  enum Pass { PassLayers = 0x11, PassInstance = 0x21, PassNormals = 0x41 };
  // Vertex formats of the relief and water meshes.
  static constexpr std::uint32_t ReliefFormat = 0x112;
  static constexpr std::uint32_t WaterFormat = 0x70212;

  // Without heights, for loading from a file.
  ReliefPatch();
  // Heights sized by the parameters, all at code 0.
  explicit ReliefPatch(const MapInfoData& parameters);
  ~ReliefPatch() override;

  // Reads the heights file (root "HeightMap") unless heights are already held. Any failure raises
  // common::failure "Missing heights (%s). Load map unavailable", as does a file whose grid does
  // not fit the map's parameters.
  void LoadHeights(const poly::PolyContext& context, const std::wstring& fileName) override;
  void SaveHeights(const poly::PolyContext& context, const std::wstring& fileName) override;
  int GetTerrainType(const math::vec3& point) override;
  int GetLayerAt(const math::vec3& point) override;
  void SetBounds(const math::box& nodeBox) override;
  int GetPatchType() const override { return ReliefPatchType; }
  void SampleCell(float x, float z, float radius, float& minHeight, float& maxHeight, math::vec3& normal,
                  float& waterDepth, int& terrainType) override;
  void Render() override;
  void RenderPass(int flags) override;
  bool IntersectBoxRay(const math::box& nodeBox, const math::ray& ray, math::vec3& hit, int mode) override;
  bool IntersectBoxSegment(const math::box& nodeBox, const math::segment& segment, math::vec3& hit,
                           int mode) override;
  bool IntersectRay(const math::ray& ray, math::vec3& hit, int mode) override;
  bool IntersectSegment(const math::segment& segment, math::vec3& hit, int mode) override;
  bool GetBaseHeight(const math::vec3& point, float& height) override;
  float GetMeshHeight(float x, float z) override;
  bool GetPrecomputedHeight(const math::vec3& point, float& height) override;
  bool GetGroundHeight(const math::vec3& point, float& height) override;
  bool GetSplineHeight(const math::vec3& point, float& height) override;
  void GetHeightRange(float& minHeight, float& maxHeight) override { Heights.GetRange(minHeight, maxHeight); }
  void CollectTriangles(TriangleCollector& collector) override;
  void AddWaterMesh(WaterMeshBuilder& builder) override;
  void InitFlat(float height, int layerId) override;
  bool EditHeights(const math::box& area, HeightFunction& function) override;
  bool PaintLayers(const math::box& area, TerrainBrush& brush) override;
  bool PaintColors(const math::box& area, TerrainBrush& brush) override;
  void BuildLod(int threshold, int unused) override;
  void UpdateVariance() override;
  void SetDirty(int bits) override { DirtyBits |= bits; }
  void RebuildMesh() override;
  bool MatchEdge(BasePatch* neighbour, int direction) override;
  bool IsRelief() const override { return true; }
  void CopyLayersTo(LayerTable& table) override { Terrain.CopyLayersTo(table); }
  void ClearLayers() override { Terrain.Clear(); }
  void ValidateLayers() override { Terrain.Validate(); }
  void SetEffectInstance(render::EffectInstance* instance) override { EffectInstance = instance; }
  bool GetLayerIndex(int layerId, std::uint8_t& index) override { return Terrain.GetLayerIndex(layerId, index); }
  void RebuildInstances() override { Terrain.RebuildInstances(); }
  bool ReplaceLayers(const std::map<int, int>& replacement) override;
  bool HasLayer(int layerId) override;
  ModifierMeshContainer* GetModifiers() override { return &Modifiers; }
  bool PrecomputeHeights(const HeightSource* extra, float* range) override;
  void AddPolygon(const geometry::ClipPolygon& polygon, const math::box& rectangle) override;
  void ClearPrecomputed() override;
  void DebugDrawHeights() override;
  int GetLayerCount() override { return Terrain.GetLayerCount(); }
  void GetLayerNames(std::vector<std::wstring>& names) override { Terrain.GetLayerNames(names); }
  void CollectMeshes(MeshCollector& collector) override;
  void ExportData(int kind, std::string& text) override;
  void ImportData(int kind, const std::string& text) override;
  void Resample(const MapInfoData& parameters) override;
  void GetEdge(int direction, std::vector<float>& heights) override { Heights.GetEdge(direction, heights); }
  void SetEdge(int direction, const std::vector<float>& heights) override { Heights.SetEdge(direction, heights); }
  void GetEdgeTriangles(int side, EdgeTriangles& out) override;
  void ClearNeighbour(int side) override;
  void AcquireDrawn() override;
  void ReleaseDrawn() override;

  // Class version 5 (older records are upgraded after reading): "BasePatch"; up to version 3 the
  // heights inline ("HeightMap"); from version 4 "Relief" and "Water"; "TerrainMap"; "HasOcean"
  // (from 1); "Modifiers" (from 2); "HM" (from 3); "TM" (only 3 and 4, dropped).
  template <class Archive>
  void serialize(Archive& archive, const unsigned int version);

  // The water mesh from the water trees; empty when the patch has no water.
  void RebuildWaterMesh();
  // Whether the trees exist (from the first BuildLod on).
  bool HasTrees() const { return ReliefRoots[0] != nullptr; }

  render::EffectInstance* EffectInstance = nullptr;  // of the lighting pass; not owned
  BinTriangle* ReliefRoots[2] = {nullptr, nullptr};  // A = (corner 3, corner 2, corner 0), B = (0, 1, 3)
  BinTriangle* WaterRoots[2] = {nullptr, nullptr};
  TerrainMap Terrain;
  HeightMap Heights;
  render::Mesh Relief;
  geometry::Mesh Water;
  math::vec3 Origin;  // the corner of lowest x and z, y 0
  int DirtyBits = 0;
  bool HasOcean = false;
  ModifierMeshContainer Modifiers;
  std::vector<float> PrecomputedHeights;  // empty, or HeightTableSide squared heights, row by row in z

 private:
  friend class PatchTrees;

  // An edit: the bits set and the patch to be saved.
  void MarkChanged(int bits) {
    DirtyBits |= bits;
    Changed = 1;
  }
  void RecreateRenderMesh() { Relief.RecreateRenderMesh(); }
  // The trees' surface height at a world point; false outside both roots.
  bool TreeHeight(float x, float z, float& height) const;
  // The precomputed table's hit along a segment (patch-local walk over its unit cells).
  bool TableHit(const math::segment& segment, math::vec3& hit) const;
  // Relief geometry and (unless the mode is relief only) the modifier meshes; the nearer wins.
  bool MeshHit(const math::ray& ray, math::vec3& hit, int mode) const;

  TrianglePool pool_;
};

}  // namespace map

BOOST_CLASS_VERSION(map::ReliefPatch, 5)
