// Mesh records: geometry meshes, drawable meshes (their render mesh made again on the null renderer)
// and a patch's modifier meshes, through both readers. A mesh that loads must be safe to use: every
// index names a vertex, and the ray and height queries of the terrain run on it.
#include <cstdint>
#include <string>

#include "Engine/render/MeshArchive.h"
#include "Foundation/geometry/MeshArchive.h"
#include "Foundation/geometry/MeshClip.h"
#include "GameComponents/GameMap/ModifierMesh.h"
#include "NullRenderer.h"
#include "RecordReaders.h"

namespace {

void CheckIndices(const geometry::Mesh& mesh) {
  const int count = mesh.vertices.Count();
  for (const std::uint16_t index : mesh.indices.indices) {
    if (index >= count) fuzz::Finding("a mesh index beyond its vertices loaded");
  }
  const math::ray down(math::vec3(1.0f, 1000.0f, 1.0f), math::AxisNegY);
  math::vec3 hit;
  geometry::IntersectTriangles(hit, mesh, down);
  geometry::IntersectTriangles(hit, mesh, math::segment(math::vec3(-5, -5, -5), math::vec3(5, 5, 5)));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::MakeNullRenderer();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  // The first byte chooses the record; the rest is the file.
  const std::string bytes = fuzz::Bytes(data + 1, size - 1);
  switch (data[0] % 3) {
    case 0:
      fuzz::ReadWithBoth<geometry::Mesh>(bytes, "Mesh", CheckIndices);
      break;
    case 1:
      fuzz::ReadWithBoth<render::Mesh>(bytes, "Relief", [](const render::Mesh& mesh) { CheckIndices(mesh); });
      break;
    default:
      fuzz::ReadWithBoth<map::ModifierMeshContainer>(bytes, "Modifiers", [](const map::ModifierMeshContainer& meshes) {
        for (const map::ModifierMesh& mesh : meshes.Modifiers) CheckIndices(mesh);
        float height = 0.0f;
        meshes.GetTopHeight(math::vec3(1.0f, 0.0f, 1.0f), height);
        meshes.GetTopTerrainId(math::vec3(1.0f, 0.0f, 1.0f));
        math::vec3 hit;
        meshes.IntersectRay(math::ray(math::vec3(0.0f, 50.0f, 0.0f), math::vec3(0.3f, -1.0f, 0.2f)), hit);
      });
      break;
  }
  return 0;
}
