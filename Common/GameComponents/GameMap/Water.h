#pragma once
// The map's water surface: the water meshes of the visible patches gathered between Begin and End
// whenever the set of visible patches changes. Its batching and drawing with the water effect come
// with map rendering; until then it only counts what it was given.
#include "GameComponents/GameMap/BasePatch.h"

namespace map {

class Water : public WaterMeshBuilder {
 public:
  // A new set of visible patches starts.
  void Begin() {
    meshes_ = 0;
    vertices_ = 0;
  }
  void Reserve(int /*vertices*/) override {}
  void Append(const geometry::Mesh& mesh) override;
  // The set is complete.
  void End() {}
  // Cleared with the map.
  void Clear() { Begin(); }

  int GetMeshCount() const { return meshes_; }
  int GetVertexCount() const { return vertices_; }

 private:
  int meshes_ = 0;
  int vertices_ = 0;
};

}  // namespace map
