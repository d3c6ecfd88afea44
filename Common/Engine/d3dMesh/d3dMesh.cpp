/*
 * Keeps a mesh's vertices and 16-bit indices in device buffers and lends them out through locks.
 * Create sizes the buffers from the owner's layout, the lock calls check the range and hand out a
 * pointer, and the matching unlock must follow before the same buffer can be locked again. Binding
 * and drawing are passed to the renderer. RecreateBuffers makes the buffers anew and has the owner
 * fill them.
 */
#include "Engine/d3dMesh/d3dMesh.h"

#include "Foundation/common/Exception.h"
#include "Foundation/common/Log.h"

namespace render {
namespace d3dRender {

namespace {

// Failures name this file and the lines its error table gives them.
common::SourceLocation MeshAt(int line) { return common::SourceLocation{L"Common/Engine/d3dMesh", line}; }

// The failures of one buffer's lock, with their lines.
struct LockTexts {
  int busyLine;
  const wchar_t* busy;
  int noneLine;
  const wchar_t* none;
  int emptyLine;
  const wchar_t* empty;
  int failedLine;
  const wchar_t* failed;
};
constexpr LockTexts VertexLock{63, L"Vertices already locked", 75, L"No Vertex Buffer",
                               65, L"trying to lock 0 vertices from offset specified",
                               69, L"d3dMesh::LockVertices failed (%X)\n"};
constexpr LockTexts IndexLock{88, L"Indices already locked", 100, L"No Index Buffer",
                              90, L"trying to lock 0 indices from offset specified",
                              94, L"d3dMesh::LockIndices failed (%X)\n"};

// Locks count elements of unit bytes from first ((0, 0): all of them) and sets the locked flag.
template <class Buffer>
void* LockRange(Buffer* buffer, bool& locked, int first, int count, int total, int unit, std::uint32_t flags,
                const LockTexts& t) {
  // The busy check comes first, so a second lock is reported as such before the buffer or the
  // range is looked at.
  if (locked) throw common::failure(MeshAt(t.busyLine), t.busy);
  if (buffer == nullptr) throw common::failure(MeshAt(t.noneLine), t.none);
  // Only (0, 0) means the whole buffer; a count of 0 from another offset is refused, because the
  // device also reads a size of 0 in a special way.
  if (first != 0 && count == 0) throw common::failure(MeshAt(t.emptyLine), t.empty);
  // A range outside the buffer would hand out memory the mesh does not own: refused as the device does.
  gfx::Result r = gfx::ResultInvalidCall;
  void* data = nullptr;
  // The sum is made in 64 bits so that two large ints cannot overflow and pass. With 100 elements,
  // first 90 and count 20 give 110 and are refused.
  if (first >= 0 && count >= 0 && static_cast<long long>(first) + count <= total) {
    r = buffer->Lock(static_cast<std::uint32_t>(first * unit), static_cast<std::uint32_t>(count * unit), &data, flags);
  }
  if (gfx::Failed(r)) throw common::failure(MeshAt(t.failedLine), t.failed) % static_cast<std::uint32_t>(r);
  // Set only after success, so a failed lock leaves the buffer free for another try.
  locked = true;
  return data;
}

}  // namespace

d3dMesh::d3dMesh(MeshOwnerProxy* owner, d3dRenderer* renderer) : RenderMesh(owner), renderer_(renderer) {
  if (renderer_ != nullptr) renderer_->Register(*this);
}

d3dMesh::~d3dMesh() {
  Release();
  if (renderer_ != nullptr) renderer_->Unregister(*this);
}

void d3dMesh::Release() {
  // A buffer still locked is unlocked before it is let go, and the flags are cleared so that new
  // buffers start unlocked.
  if (verticesLocked_ && vertices_) vertices_->Unlock();
  if (indicesLocked_ && indices_) indices_->Unlock();
  verticesLocked_ = indicesLocked_ = false;
  vertices_.reset();
  indices_.reset();
}

void d3dMesh::DetachRenderer() {
  // The buffers are let go while the renderer is still there; with renderer_ null the destructor
  // no longer unregisters.
  Release();
  renderer_ = nullptr;
}

void d3dMesh::Bind(const geometry::DrawRange&) {
  if (renderer_ != nullptr) renderer_->SetMesh(RenderMeshPtr(this));
}

void d3dMesh::Draw(const geometry::DrawRange& range) {
  if (renderer_ != nullptr) renderer_->DrawSubset(RenderMeshPtr(this), range);
}

void d3dMesh::Create() {
  Release();
  bufferKind_ = TakeOwnerLayout().BufferKind;
  const int stride = GetStride(), vertexCount = GetVertexCount(), indexCount = GetIndexCount();
  gfx::Device* device = renderer_ != nullptr ? renderer_->GetDevice() : nullptr;
  if (device == nullptr) throw common::failure(MeshAt(47), L"Failed To Create VertexBuffer");

  std::uint32_t usage = gfx::UsageWriteOnly;
  if (GetPrimitiveType() == geometry::PointList) usage |= gfx::UsagePoints;
  if (bufferKind_ == 1) usage |= gfx::UsageDynamic;
  // Kind 1 is dynamic and must use the default pool, since Direct3D 9 does not allow dynamic
  // buffers in the managed pool. Kind 3 uses system memory and other kinds the managed pool.
  const gfx::Pool pool = bufferKind_ == 1 ? gfx::PoolDefault : bufferKind_ == 3 ? gfx::PoolSystemMem : gfx::PoolManaged;
  // An empty mesh gets no vertex buffer and no failure here; a later LockVertices raises "No
  // Vertex Buffer" instead.
  if (stride >= 1 && vertexCount >= 1) {
    const auto bytes = static_cast<std::uint32_t>(vertexCount) * static_cast<std::uint32_t>(stride);
    if (gfx::Failed(device->CreateVertexBuffer(bytes, usage, GetFvf(), pool, vertices_.out()))) {
      Release();
      throw common::failure(MeshAt(47), L"Failed To Create VertexBuffer");
    }
  }
  if (indexCount > 0) {
    // Two bytes an index, so 36 indices take 72 bytes. The index buffer is managed whatever the
    // buffer kind.
    const auto bytes = static_cast<std::uint32_t>(indexCount) * 2u;
    if (gfx::Failed(device->CreateIndexBuffer(bytes, gfx::UsageWriteOnly, gfx::FormatIndex16, gfx::PoolManaged,
                                               indices_.out()))) {
      Release();
      throw common::failure(MeshAt(55), L"Failed To Create IndexBuffer");
    }
  }
}

MeshLock d3dMesh::LockVertices(int first, int count) {
  const int stride = GetStride();
  // Discard goes only with the dynamic buffers of kind 1. It drops the old contents of the whole
  // buffer, so the writer must supply again everything that will be drawn.
  void* data = LockRange(vertices_.get(), verticesLocked_, first, count, GetVertexCount(), stride,
                         bufferKind_ == 1 ? gfx::LockDiscard : 0u, VertexLock);
  // A (0, 0) lock reports the real vertex count, so the caller knows how much it may write.
  return MeshLock{data, first == 0 && count == 0 ? GetVertexCount() : count, stride};
}

void d3dMesh::UnlockVertices() {
  if (!verticesLocked_ || !vertices_) return;
  vertices_->Unlock();
  verticesLocked_ = false;
}

MeshLock d3dMesh::LockIndices(int first, int count) {
  void* data = LockRange(indices_.get(), indicesLocked_, first, count, GetIndexCount(), 2, 0u, IndexLock);
  return MeshLock{data, first == 0 && count == 0 ? GetIndexCount() : count, 0};
}

void d3dMesh::UnlockIndices() {
  // Does nothing without a lock, so an extra unlock is harmless.
  if (!indicesLocked_ || !indices_) return;
  indices_->Unlock();
  indicesLocked_ = false;
}

void d3dMesh::ReleaseBuffers() { Release(); }

void d3dMesh::RecreateBuffers() {
  MeshOwnerProxy* owner = GetOwner();
  if (owner == nullptr) return;
  try {
    Create();
    // The new buffers hold no mesh data, so the owner has to write it again, and only after Create
    // has made them.
    owner->FillRenderMesh();
  } catch (const common::exception& error) {
    debug::LogLine(error.message());
    // A failure is logged and not passed on. Release also undoes a lock left open by a fill that
    // broke off, and the mesh is left with no buffers instead of half-filled ones.
    Release();
  }
}

}  // namespace d3dRender
}  // namespace render
