#pragma once
// One input of the mesh target, also replayed by the map tests: its first byte chooses the record (0
// geometry mesh, 1 drawable mesh, 2 a patch's modifier meshes), the rest is read through both
// readers. A mesh that loads must be safe to use: every index names a vertex, and the ray and height
// queries of the terrain run on it.
#include <cstdint>
#include <string>

#include "Engine/render/MeshArchive.h"
#include "Foundation/geometry/MeshArchive.h"
#include "Foundation/geometry/MeshClip.h"
#include "GameComponents/GameMap/ModifierMesh.h"
#include "RecordReaders.h"

namespace fuzz {

inline void UseMesh(const geometry::Mesh& mesh) {
  const int count = mesh.vertices.Count();
  for (const std::uint16_t index : mesh.indices.indices) {
    if (index >= count) Finding("a mesh index beyond its vertices loaded");
  }
  math::vec3 hit;
  geometry::IntersectTriangles(hit, mesh, math::ray(math::vec3(1.0f, 1000.0f, 1.0f), math::AxisNegY));
  geometry::IntersectTriangles(hit, mesh, math::segment(math::vec3(-5, -5, -5), math::vec3(5, 5, 5)));
}

inline void UseModifiers(const map::ModifierMeshContainer& meshes) {
  for (const map::ModifierMesh& mesh : meshes.Modifiers) UseMesh(mesh);
  float height = 0.0f;
  meshes.GetTopHeight(math::vec3(1.0f, 0.0f, 1.0f), height);
  meshes.GetTopTerrainId(math::vec3(1.0f, 0.0f, 1.0f));
  math::vec3 hit;
  meshes.IntersectRay(math::ray(math::vec3(0.0f, 50.0f, 0.0f), math::vec3(0.3f, -1.0f, 0.2f)), hit);
}

inline void ReadMeshRecord(const std::string& input) {
  if (input.empty()) return;
  const std::string bytes = input.substr(1);
  switch (static_cast<std::uint8_t>(input[0]) % 3) {
    case 0:
      ReadWithBoth<geometry::Mesh>(bytes, "Mesh", UseMesh);
      break;
    case 1:
      ReadWithBoth<render::Mesh>(bytes, "Relief", [](const render::Mesh& mesh) { UseMesh(mesh); });
      break;
    default:
      ReadWithBoth<map::ModifierMeshContainer>(bytes, "Modifiers", UseModifiers);
      break;
  }
}

}  // namespace fuzz
