/*
 * Answers height, terrain and ray queries over a patch's modifier meshes, draws them, and reads
 * and writes their records. The vertical queries share TopMesh, while IntersectRay keeps the
 * nearest hit along a free ray. Drawing depends on render meshes, which AcquireDrawn makes from
 * the geometry and ReleaseDrawn drops; a mesh without one is skipped. The two draw paths differ in
 * whose effect instance they use: the mesh's own or the caller's.
 */
#include "GameComponents/GameMap/ModifierMesh.h"

#include <cfloat>

#include "Engine/render/MeshArchive.h"
#include "Engine/render/Renderer.h"
#include "Foundation/common/Serialization.h"
#include "Foundation/geometry/MeshClip.h"
#include "GameComponents/GameMap/MapEffects.h"

namespace map {

namespace {

// The ray the height and terrain queries cast straight down.
constexpr float kRayStart = 1000.0f;

// The index of the mesh with the highest hit under the point, or -1.
int TopMesh(const std::vector<ModifierMesh>& meshes, const math::vec3& point, float& height) {
  // Only x and z of the point matter; its y is ignored, so a mesh above the point counts as well.
  const math::ray down(math::vec3(point.x, kRayStart, point.z), math::AxisNegY);
  float best = -FLT_MAX;
  int top = -1;
  for (std::size_t k = 0; k < meshes.size(); ++k) {
    math::vec3 hit;
    // The strict comparison keeps the first mesh when two are hit at the same height, so the order
    // of the vector decides ties.
    if (geometry::IntersectTriangles(hit, meshes[k], down) && hit.y > best) {
      best = hit.y;
      top = static_cast<int>(k);
    }
  }
  if (top >= 0) height = best;
  return top;
}

}  // namespace

bool ModifierMeshContainer::GetTopHeight(const math::vec3& point, float& height) const {
  return TopMesh(Modifiers, point, height) >= 0;
}

int ModifierMeshContainer::GetTopTerrainId(const math::vec3& point) const {
  float height = 0.0f;
  const int top = TopMesh(Modifiers, point, height);
  return top < 0 ? -1 : Modifiers[static_cast<std::size_t>(top)].TerrainId;
}

bool ModifierMeshContainer::IntersectRay(const math::ray& ray, math::vec3& hit) const {
  float best = FLT_MAX;
  bool found = false;
  for (const ModifierMesh& mesh : Modifiers) {
    math::vec3 point;
    if (!geometry::IntersectTriangles(point, mesh, ray)) continue;
    // Squared distances order the hits as true distances would, without a square root. The
    // caller's hit is written only when a mesh is struck.
    const float distance = math::DistanceSq(point, ray.origin);
    if (distance < best) {
      best = distance;
      hit = point;
      found = true;
    }
  }
  return found;
}

void ModifierMeshContainer::Render() const {
  render::Renderer* renderer = render::GetRenderer();
  if (renderer == nullptr) return;
  for (const ModifierMesh& mesh : Modifiers) {
    if (mesh.Instance && mesh.GetRenderMesh()) renderer->DrawMeshInstance(mesh.GetRenderMesh(), *mesh.Instance);
  }
}

void ModifierMeshContainer::RenderWith(render::EffectInstance& instance) const {
  render::Renderer* renderer = render::GetRenderer();
  if (renderer == nullptr) return;
  for (const ModifierMesh& mesh : Modifiers) {
    // The mesh's own instance is not needed here, so meshes that Render leaves out for want of one
    // are drawn in this pass.
    if (mesh.GetRenderMesh()) renderer->DrawMeshInstance(mesh.GetRenderMesh(), instance);
  }
}

void DrawVertexNormals(const geometry::Mesh& mesh, float length, const render::ColorValue& colour) {
  render::Renderer* renderer = render::GetRenderer();
  const geometry::VertexFormat* format = mesh.vertices.Format();
  // The format check must come before the loop, since reading a normal slot the format lacks would
  // not give a normal.
  if (renderer == nullptr || format == nullptr || !format->Has(geometry::SlotNormal)) return;
  const math::mat4x4 identity;
  for (int v = 0; v < mesh.vertices.Count(); ++v) {
    const math::vec3& p = mesh.vertices.Element<math::vec3>(v, geometry::SlotPosition);
    const math::vec3& n = mesh.vertices.Element<math::vec3>(v, geometry::SlotNormal);
    renderer->DrawLine(p, p + n * length, colour, identity);
  }
}

void ModifierMeshContainer::DrawNormals() const {
  for (const ModifierMesh& mesh : Modifiers) DrawVertexNormals(mesh, 2.0f, render::ColorValue(0.0f, 1.0f, 1.0f, 1.0f));
}

void ModifierMeshContainer::AcquireDrawn() {
  for (ModifierMesh& mesh : Modifiers) {
    // A mesh that already has its render mesh keeps it, so repeated calls are cheap; one without
    // indices has nothing to draw and gets none.
    if (!mesh.GetRenderMesh() && mesh.indices.Count() > 0) mesh.RecreateRenderMesh();
  }
}

void ModifierMeshContainer::ReleaseDrawn() {
  for (ModifierMesh& mesh : Modifiers) mesh.DropRenderMesh();
}

bool ModifierMeshContainer::Clear() {
  if (Modifiers.empty()) return false;
  for (ModifierMesh& mesh : Modifiers) mesh.Instance.reset();
  // Swapping with an empty temporary gives up the vector's storage too, which clear() would keep
  // as capacity.
  std::vector<ModifierMesh>().swap(Modifiers);
  return true;
}

template <class Archive>
void ModifierMesh::serialize(Archive& archive, const unsigned int version) {
  common::CheckClassVersion(version, 0, "map::ModifierMesh");
  // The order of the items is part of the record: binary archives store no names, so reading must
  // meet them in the order in which they were written.
  archive& boost::serialization::make_nvp("Mesh", static_cast<render::Mesh&>(*this));
  std::wstring texture = Instance ? Instance->TextureName() : std::wstring();
  archive& boost::serialization::make_nvp("Texture", texture);
  // Reading gives each mesh a new instance of its own, so meshes with the same texture name do not
  // share one after loading.
  if constexpr (Archive::is_loading::value) Instance = std::make_shared<SplineEffectInstance>(texture);
  archive& boost::serialization::make_nvp("TerrainId", TerrainId);
}

template <class Archive>
void ModifierMeshContainer::serialize(Archive& archive, const unsigned int version) {
  common::CheckClassVersion(version, 0, "map::ModifierMeshContainer");
  archive& boost::serialization::make_nvp("Modifiers", Modifiers);
}

// The serialize templates are defined in this source file, so they must be instantiated here for
// each archive type in use; a further archive type needs its own line below, or its callers fail
// to link.
#define MAP_MODIFIER_ARCHIVE(Archive)                                           \
  template void ModifierMesh::serialize(Archive&, const unsigned int);        \
  template void ModifierMeshContainer::serialize(Archive&, const unsigned int);

MAP_MODIFIER_ARCHIVE(boost::archive::xml_woarchive)
MAP_MODIFIER_ARCHIVE(common::xml_wiarchive)
MAP_MODIFIER_ARCHIVE(boost::archive::binary_oarchive)
MAP_MODIFIER_ARCHIVE(common::binary_iarchive)

}  // namespace map
