#include "GameComponents/GameMap/Water.h"

#include "Foundation/geometry/Mesh.h"

namespace map {

void Water::Append(const geometry::Mesh& mesh) {
  ++meshes_;
  vertices_ += mesh.vertices.Count();
}

}  // namespace map
