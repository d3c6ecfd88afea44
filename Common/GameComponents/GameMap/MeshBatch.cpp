/*
 * Packs geometry into a list of batches through a forward-moving cursor. FindRoom picks or opens
 * the batch, and the append and add methods then write into it and mark its buffers dirty.
 * AppendMesh calls FindRoom itself, while AddVertex and AddTriangle rely on an earlier call.
 */
#include "GameComponents/GameMap/MeshBatch.h"

#include "Foundation/common/Exception.h"

namespace map {

void AppendShifted(geometry::IndexBuffer& target, const std::uint16_t* begin, const std::uint16_t* end, int shift) {
  // The range must not lie in the target's own buffer, because reserve can move that storage and
  // leave begin and end dangling.
  target.indices.reserve(target.indices.size() + static_cast<std::size_t>(end - begin));
  for (const std::uint16_t* index = begin; index != end; ++index)
    target.indices.push_back(static_cast<std::uint16_t>(*index + shift));
  target.dirty = true;
}

void AppendMeshTo(geometry::Mesh& target, const geometry::Mesh& source) {
  // Vertices go first: their start index is the shift, and if Append throws, no index has been
  // added.
  const int base = target.vertices.Append(source.vertices, 0, source.vertices.Count());
  const std::vector<std::uint16_t>& indices = source.indices.indices;
  AppendShifted(target.indices, indices.data(), indices.data() + indices.size(), base);
}

int MeshBatchList::FindRoom(int n) {
  // With 32700 vertices in the batch and n = 100, 32800 exceeds 32768 and the cursor moves on.
  // Batches passed over are not tried again before Clear. A request above the limit still gets a
  // new, empty batch.
  while (cursor_ != batches_.end() && cursor_->vertices.Count() + n > BatchVertices) {
    ++cursor_;
    ++cursorIndex_;
  }
  if (cursor_ == batches_.end()) {
    render::Mesh& batch = batches_.emplace_back(BatchFormat, geometry::TriangleList, 0, 0);
    batch.vertices.Data().reserve(static_cast<std::size_t>(128 * batch.vertices.Stride()));
    batch.indices.indices.reserve(128);
    batch.SetDirty();
    cursor_ = std::prev(batches_.end());
    cursorIndex_ = static_cast<int>(batches_.size()) - 1;
  }
  return cursorIndex_;
}

render::Mesh& MeshBatchList::Cursor() {
  if (cursor_ == batches_.end()) throw common::failure(COMMON_HERE, L"No mesh batch to add to");
  return *cursor_;
}

void MeshBatchList::AppendMesh(const geometry::Mesh& mesh) {
  FindRoom(mesh.vertices.Count());
  AppendMeshTo(Cursor(), mesh);
}

int MeshBatchList::AddVertex(const math::vec3& position, const math::vec3& normal, const math::vec3& direction,
                             float depth) {
  geometry::VertexBuffer& vertices = Cursor().vertices;
  // The index counts within the cursor batch, so reserve room for all vertices of a shape in one
  // FindRoom call; a later call may switch batches and make earlier indices meaningless.
  const int index = vertices.AddVertex();
  vertices.Element<math::vec3>(index, geometry::SlotPosition) = position;
  vertices.Element<math::vec3>(index, geometry::SlotNormal) = normal;
  vertices.Element<float>(index, geometry::SlotTexCoord0) = depth;
  vertices.Element<math::vec3>(index, geometry::SlotTexCoord0 + 1) = direction;
  vertices.dirty = true;
  return index;
}

void MeshBatchList::AddTriangle(int i0, int i1, int i2) {
  geometry::IndexBuffer& indices = Cursor().indices;
  for (const int i : {i0, i1, i2}) indices.indices.push_back(static_cast<std::uint16_t>(i));
  indices.dirty = true;
}

void MeshBatchList::Clear() {
  batches_.clear();
  // Clearing the list invalidates a cursor that pointed at a batch, so it must be reset before the
  // next FindRoom.
  cursor_ = batches_.end();
  cursorIndex_ = 0;
}

}  // namespace map
