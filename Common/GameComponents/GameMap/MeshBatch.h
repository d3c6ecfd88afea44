#pragma once
// Many small meshes of the map (the water of the visible patches, the decals of one texture) drawn as
// a few large ones. A batch list keeps render meshes of at most BatchVertices vertices and a cursor:
// geometry goes into the cursor batch, and a batch that cannot take more moves the cursor on, opening
// a new batch at the end. Batches are rebuilt, not edited: they hold copies of the geometry.
#include <cstdint>
#include <list>

#include "Engine/render/Mesh.h"
#include "Foundation/math/Vector.h"

namespace map {

// Appends the indices [begin, end) each raised by `shift` (16-bit, as the buffer holds them).
void AppendShifted(geometry::IndexBuffer& target, const std::uint16_t* begin, const std::uint16_t* end, int shift);
// Appends a whole mesh's vertices and its indices shifted past the vertices already there; raises
// geometry::VertexBuffer_AppendException (nothing appended) when the vertices would reach 65535.
void AppendMeshTo(geometry::Mesh& target, const geometry::Mesh& source);

class MeshBatchList {
 public:
  // Vertex format of the batches: position, normal, a 1-float and a 3-float texture coordinate.
  static constexpr std::uint32_t BatchFormat = 0x70212;
  static constexpr int BatchVertices = 32768;

  // Makes the cursor a batch that can take n more vertices; returns the number of batches before it.
  int FindRoom(int n);
  // A whole mesh of the batch format into the cursor batch (FindRoom first, here).
  void AppendMesh(const geometry::Mesh& mesh);
  // One vertex or triangle into the cursor batch; the caller called FindRoom for the vertices.
  int AddVertex(const math::vec3& position, const math::vec3& normal, const math::vec3& direction, float depth);
  void AddTriangle(int i0, int i1, int i2);
  // Deletes all batches; the cursor is at the end.
  void Clear();

  std::list<render::Mesh>& GetBatches() { return batches_; }
  const std::list<render::Mesh>& GetBatches() const { return batches_; }
  int GetCursorIndex() const { return cursorIndex_; }

 private:
  render::Mesh& Cursor();

  std::list<render::Mesh> batches_;
  std::list<render::Mesh>::iterator cursor_ = batches_.end();
  int cursorIndex_ = 0;
};

}  // namespace map
