#pragma once
// Modifier meshes: textured meshes laid over a relief patch's ground, such as roads and tracks along
// splines. Where one lies above the relief it raises the ground (the patch's spline height), gives
// its own terrain type, and rays and segments hit it. They are read with their patch and never
// built by the game.
//
// Each mesh is a drawable mesh: its geometry, the render mesh made from it and the mode handed
// with it ("Location"). The patch draws them after its terrain layers, each with its own spline
// effect instance (the texture), and in its passes with an instance it is given.
//
// Records (class version 0): the container holds "Modifiers"; a mesh holds "Mesh" (the drawable
// mesh record), "Texture" (its instance's texture name; reading makes a new instance for it) and
// "TerrainId".
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Engine/render/Mesh.h"
#include "Engine/render/RenderTypes.h"
#include "Foundation/geometry/Primitives.h"

namespace render {
class EffectInstance;
}

namespace map {

class SplineEffectInstance;

// A debug line from every vertex of the mesh along its normal (meshes without normals draw none),
// through the global renderer.
void DrawVertexNormals(const geometry::Mesh& mesh, float length, const render::ColorValue& colour);

struct ModifierMesh : public render::Mesh {
  // Shared by copies of the element; the container's Clear drops it.
  std::shared_ptr<SplineEffectInstance> Instance;
  int TerrainId = 0;  // terrain type of the ground this mesh covers
  std::uint32_t Words[6] = {};  // travel with the element; not stored

  template <class Archive>
  void serialize(Archive& archive, const unsigned int version);
};

class ModifierMeshContainer {
 public:
  // The highest hit of a vertical ray down from (x, 1000, z): a mesh above 1000 is not found. False,
  // and the height untouched, when no mesh is hit.
  bool GetTopHeight(const math::vec3& point, float& height) const;
  // The TerrainId of the mesh with the highest hit there (the first of equal ones); -1 when none.
  int GetTopTerrainId(const math::vec3& point) const;
  // The hit nearest to the ray's origin over every mesh.
  bool IntersectRay(const math::ray& ray, math::vec3& hit) const;

  // Every mesh with its own instance (one without is left out), through the global renderer.
  void Render() const;
  // Every mesh with the given instance (a lighting or shadow pass).
  void RenderWith(render::EffectInstance& instance) const;
  // A line from every vertex along twice its normal.
  void DrawNormals() const;
  // The meshes' device copies follow the patch's: made when it is drawn, dropped when no view sees it.
  void AcquireDrawn();
  void ReleaseDrawn();

  // Drops every mesh and its instance; false when there was none.
  bool Clear();
  bool Empty() const { return Modifiers.empty(); }

  template <class Archive>
  void serialize(Archive& archive, const unsigned int version);

  std::vector<ModifierMesh> Modifiers;
};

}  // namespace map
