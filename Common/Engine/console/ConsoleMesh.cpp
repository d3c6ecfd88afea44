/*
 * Keeps a mesh's vertices and indices in plain vectors, so that callers can lock, fill and unlock
 * them without a device. Create sizes both and must come before a lock, which otherwise finds no
 * buffer. A lock hands out a pointer into the vector and sets a flag that refuses a second lock
 * until the matching unlock; vertices and indices are flagged separately.
 */
#include "Engine/console/ConsoleMesh.h"

#include <algorithm>

#include "Engine/console/ConsoleRenderer.h"

namespace render {

ConsoleMesh::ConsoleMesh(MeshOwnerProxy* owner, ConsoleRenderer* renderer) : RenderMesh(owner), renderer_(renderer) {
  if (renderer_ != nullptr) renderer_->Register(*this);
}

ConsoleMesh::~ConsoleMesh() {
  if (renderer_ != nullptr) renderer_->Unregister(*this);
}

void ConsoleMesh::Create() {
  // Emptied first, so that a count that is now zero leaves no buffer from an earlier Create.
  // Pointers from earlier locks are invalid from here on.
  vertices_.clear();
  indices_.clear();
  verticesLocked_ = indicesLocked_ = false;
  TakeOwnerLayout();
  const int stride = GetStride(), vertexCount = GetVertexCount(), indexCount = GetIndexCount();
  if (stride > 0 && vertexCount > 0) vertices_.assign(static_cast<std::size_t>(stride) * vertexCount, 0);
  if (indexCount > 0) indices_.assign(static_cast<std::size_t>(indexCount), 0);
}

namespace {

// The range first, count of a buffer of total elements; (0, 0) is all of it.
int CheckedLockCount(int first, int count, int total, const wchar_t* what) {
  if (first == 0 && count == 0) return total;
  // Compared with total - first, because first + count could overflow. Of 10 elements, 3 from 8
  // fails since 3 > 2, while 2 from 8 passes.
  if (first < 0 || count < 0 || first > total || count > total - first) {
    throw common::failure(COMMON_HERE, L"trying to lock %d %s from %d of %d") % count % what % first % total;
  }
  return count;
}

}  // namespace

MeshLock ConsoleMesh::LockVertices(int first, int count) {
  if (verticesLocked_) throw common::failure(COMMON_HERE, L"Vertices already locked");
  if (vertices_.empty()) throw common::failure(COMMON_HERE, L"No Vertex Buffer");
  if (first != 0 && count == 0) throw common::failure(COMMON_HERE, L"trying to lock 0 vertices from offset specified");
  // A format set since the memory was made may have changed the stride: lock only whole vertices of it.
  const int stride = GetStride();
  // With 1200 bytes made for 100 vertices of 12 bytes, a stride of 16 leaves 75 whole vertices,
  // and a lock of (0, 0) returns 75.
  const int held = stride > 0 ? static_cast<int>(vertices_.size() / static_cast<std::size_t>(stride)) : 0;
  const int locked = CheckedLockCount(first, count, std::min(GetVertexCount(), held), L"vertices");
  verticesLocked_ = true;
  return MeshLock{vertices_.data() + static_cast<std::size_t>(first) * stride, locked, stride};
}

void ConsoleMesh::UnlockVertices() {
  if (!vertices_.empty()) verticesLocked_ = false;
}

MeshLock ConsoleMesh::LockIndices(int first, int count) {
  if (indicesLocked_) throw common::failure(COMMON_HERE, L"Indices already locked");
  if (indices_.empty()) throw common::failure(COMMON_HERE, L"No Index Buffer");
  if (first != 0 && count == 0) throw common::failure(COMMON_HERE, L"trying to lock 0 indices from offset specified");
  const int locked = CheckedLockCount(first, count, GetIndexCount(), L"indices");
  indicesLocked_ = true;
  return MeshLock{indices_.data() + first, locked, static_cast<int>(sizeof(std::uint16_t))};
}

void ConsoleMesh::UnlockIndices() {
  if (!indices_.empty()) indicesLocked_ = false;
}

}  // namespace render
