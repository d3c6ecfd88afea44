/*
 * Collects GUI vertices and indices in a locked mesh and submits them as a single draw per flush.
 * The header's Alloc methods lock on demand and move the counts; Flush unlocks, draws with the
 * bound instance and leaves the buffer free to bind again. The pointers vertices_ and indices_
 * double as lock flags, so they must stay in step with the mesh's real lock state.
 */
#include "Gui/GuiBuffer.h"

#include "Engine/render/Effect.h"
#include "Engine/render/Renderer.h"
#include "Foundation/common/Exception.h"
#include "Foundation/common/Format.h"

namespace gui {

Buffer::Buffer(render::EffectInstance* instance, std::uint32_t fvf, int stride, int primitiveType)
    : instance_(instance), primitiveType_(primitiveType), fvf_(fvf), stride_(stride) {
  render::Renderer* renderer = render::GetRenderer();
  if (renderer == nullptr) throw common::failure(COMMON_HERE, L"No renderer for the GUI buffers");
  renderer->CreateRenderMesh(renderMesh_, this);
  if (!renderMesh_) throw common::failure(COMMON_HERE, L"The renderer made no mesh for a GUI buffer");
  renderMesh_->Create();
}

Buffer::~Buffer() {
  if (!renderMesh_) return;
  try {
    Unlock();
  } catch (...) {
    // A destructor must not throw; the mesh is let go either way.
  }
  // A queued draw can keep the mesh alive longer than this buffer, which the mesh was given as its
  // owner.
  renderMesh_->DetachOwner();
}

void Buffer::LockVertexBuffer() {
  const render::MeshLock lock = renderMesh_->LockVertices(0, 0);
  // Writers step by their vertex type's stride, so a lock with another stride would misplace each
  // vertex after the first. HasRoom admits 1020 + 3 vertices but refuses 1020 + 4, hence 1023 is
  // enough. On failure vertices_ is still null, so Unlock won't release the lock a second time.
  if (lock.Data == nullptr || lock.Count < VertexCapacity - 1 || lock.Stride != stride_) {
    renderMesh_->UnlockVertices();
    throw common::failure(COMMON_HERE, L"A GUI buffer locked %d vertices of %d bytes, not %d of %d") % lock.Count %
        lock.Stride % (VertexCapacity - 1) % stride_;
  }
  vertices_ = static_cast<std::uint8_t*>(lock.Data);
}

void Buffer::LockIndexBuffer() {
  const render::MeshLock lock = renderMesh_->LockIndices(0, 0);
  if (lock.Data == nullptr || lock.Count < IndexCapacity - 1) {
    renderMesh_->UnlockIndices();
    throw common::failure(COMMON_HERE, L"A GUI buffer locked %d indices, not %d") % lock.Count % (IndexCapacity - 1);
  }
  indices_ = static_cast<std::uint16_t*>(lock.Data);
}

void Buffer::Unlock() {
  if (vertices_ != nullptr) {
    // Cleared before the call, so an unlock that raises isn't tried again by the destructor.
    vertices_ = nullptr;
    renderMesh_->UnlockVertices();
  }
  if (indices_ != nullptr) {
    indices_ = nullptr;
    renderMesh_->UnlockIndices();
  }
}

void Buffer::Flush() {
  if (instance_ == nullptr) return;
  Unlock();
  if (vertexCount_ != 0) {
    geometry::DrawRange range;
    range.type = primitiveType_;
    range.startIndex = 0;
    range.primitiveCount = geometry::PrimitiveCount(primitiveType_, indexCount_);
    range.startVertex = 0;
    range.vertexCount = vertexCount_;
    render::Renderer* renderer = render::GetRenderer();
    // The buffer is empty and free afterwards even when the draw raises.
    render::EffectInstance& instance = *instance_;
    vertexCount_ = indexCount_ = 0;
    instance_ = nullptr;
    if (renderer != nullptr) renderer->DrawMesh(renderMesh_, range, instance);
  }
  // Needed for a buffer that was bound but got no vertices: it is freed without a draw.
  instance_ = nullptr;
}

std::wstring Buffer::GetStatistics() const {
  std::wstring effectName;
  std::wstring instanceName;
  // A free buffer has no names to show and gives " () : V : 0, I : 0" after a drawn flush.
  if (instance_ != nullptr) {
    effectName = instance_->Effect().GetResourceName();
    instance_->GetName(instanceName);
  }
  return (common::format(L"%s (%s) : V : %d, I : %d") % effectName % instanceName % vertexCount_ % indexCount_).str();
}

void Buffer::FillRenderMesh() {
  // Nulled without unlocking, because the locks belonged to the old buffers; the next write locks
  // afresh.
  vertices_ = nullptr;
  indices_ = nullptr;
  vertexCount_ = indexCount_ = 0;
}

void Buffer::GetBufferDesc(render::MeshBufferDesc& out) const {
  out.Fvf = fvf_;
  out.Stride = stride_;
  out.VertexCount = VertexCapacity;
  out.IndexCount = IndexCapacity;
  out.PrimitiveType = primitiveType_;
  out.BufferKind = 1;
}

}  // namespace gui
