#include "Engine/d3dMesh/d3dMesh.h"

#include "Foundation/common/Exception.h"
#include "Foundation/common/Log.h"

namespace render {
namespace d3dRender {

namespace {

// Failures name this file and the lines its error table gives them.
common::SourceLocation MeshAt(int line) { return common::SourceLocation{L"Common/Engine/d3dMesh", line}; }

}  // namespace

d3dMesh::d3dMesh(MeshOwnerProxy* owner, d3dRenderer* renderer) : RenderMesh(owner), renderer_(renderer) {
  if (renderer_ != nullptr) renderer_->Register(*this);
}

d3dMesh::~d3dMesh() {
  Release();
  if (renderer_ != nullptr) renderer_->Unregister(*this);
}

void d3dMesh::Release() {
  if (verticesLocked_ && vertices_) vertices_->Unlock();
  if (indicesLocked_ && indices_) indices_->Unlock();
  verticesLocked_ = indicesLocked_ = false;
  vertices_.reset();
  indices_.reset();
}

void d3dMesh::DetachRenderer() {
  Release();
  renderer_ = nullptr;
}

void d3dMesh::Bind(const geometry::DrawRange&) {
  if (renderer_ != nullptr) renderer_->SetMesh(RenderMeshPtr(this));
}

void d3dMesh::Draw(const geometry::DrawRange& range) {
  if (renderer_ != nullptr) renderer_->DrawSubset(RenderMeshPtr(this), range);
}

void d3dMesh::SetFormat(std::uint32_t fvf, int stride, int primitiveType) {
  fvf_ = fvf;
  stride_ = stride;
  if (primitiveType != 0) primitiveType_ = primitiveType;
}

void d3dMesh::Create() {
  Release();
  const MeshBufferDesc desc = OwnerBufferDesc();
  fvf_ = desc.Fvf;
  stride_ = desc.Stride;
  vertexCount_ = desc.VertexCount;
  indexCount_ = desc.IndexCount;
  primitiveType_ = desc.PrimitiveType;
  bufferKind_ = desc.BufferKind;
  gfx::Device* device = renderer_ != nullptr ? renderer_->GetDevice() : nullptr;
  if (device == nullptr) throw common::failure(MeshAt(47), L"Failed To Create VertexBuffer");

  std::uint32_t usage = gfx::UsageWriteOnly;
  if (primitiveType_ == geometry::PointList) usage |= gfx::UsagePoints;
  if (bufferKind_ == 1) usage |= gfx::UsageDynamic;
  const gfx::Pool pool = bufferKind_ == 1 ? gfx::PoolDefault : bufferKind_ == 3 ? gfx::PoolSystemMem : gfx::PoolManaged;
  if (stride_ >= 1 && vertexCount_ >= 1) {
    const auto bytes = static_cast<std::uint32_t>(vertexCount_) * static_cast<std::uint32_t>(stride_);
    if (gfx::Failed(device->CreateVertexBuffer(bytes, usage, fvf_, pool, vertices_.out()))) {
      Release();
      throw common::failure(MeshAt(47), L"Failed To Create VertexBuffer");
    }
  }
  if (indexCount_ > 0) {
    const auto bytes = static_cast<std::uint32_t>(indexCount_) * 2u;
    if (gfx::Failed(device->CreateIndexBuffer(bytes, gfx::UsageWriteOnly, gfx::FormatIndex16, gfx::PoolManaged,
                                               indices_.out()))) {
      Release();
      throw common::failure(MeshAt(55), L"Failed To Create IndexBuffer");
    }
  }
  drawRange_.type = primitiveType_;
  drawRange_.startIndex = 0;
  drawRange_.startVertex = 0;
  drawRange_.vertexCount = vertexCount_;
  drawRange_.primitiveCount = geometry::PrimitiveCount(primitiveType_, indexCount_ > 0 ? indexCount_ : vertexCount_);
}

MeshLock d3dMesh::LockVertices(int first, int count) {
  if (verticesLocked_) throw common::failure(MeshAt(63), L"Vertices already locked");
  if (!vertices_) throw common::failure(MeshAt(75), L"No Vertex Buffer");
  if (first != 0 && count == 0) throw common::failure(MeshAt(65), L"trying to lock 0 vertices from offset specified");
  // A range outside the buffer would hand out memory the mesh does not own.
  if (first < 0 || count < 0 || static_cast<long long>(first) + count > vertexCount_)
    throw common::failure(MeshAt(69), L"d3dMesh::LockVertices failed (%X)\n") % static_cast<std::uint32_t>(gfx::ResultInvalidCall);
  void* data = nullptr;
  const gfx::Result r = vertices_->Lock(static_cast<std::uint32_t>(first * stride_),
                                        static_cast<std::uint32_t>(count * stride_), &data,
                                        bufferKind_ == 1 ? gfx::LockDiscard : 0u);
  if (gfx::Failed(r)) throw common::failure(MeshAt(69), L"d3dMesh::LockVertices failed (%X)\n") % static_cast<std::uint32_t>(r);
  verticesLocked_ = true;
  return MeshLock{data, first == 0 && count == 0 ? vertexCount_ : count, stride_};
}

void d3dMesh::UnlockVertices() {
  if (!verticesLocked_ || !vertices_) return;
  vertices_->Unlock();
  verticesLocked_ = false;
}

MeshLock d3dMesh::LockIndices(int first, int count) {
  if (indicesLocked_) throw common::failure(MeshAt(88), L"Indices already locked");
  if (!indices_) throw common::failure(MeshAt(100), L"No Index Buffer");
  if (first != 0 && count == 0) throw common::failure(MeshAt(90), L"trying to lock 0 indices from offset specified");
  if (first < 0 || count < 0 || static_cast<long long>(first) + count > indexCount_)
    throw common::failure(MeshAt(94), L"d3dMesh::LockIndices failed (%X)\n") % static_cast<std::uint32_t>(gfx::ResultInvalidCall);
  void* data = nullptr;
  const gfx::Result r =
      indices_->Lock(static_cast<std::uint32_t>(first * 2), static_cast<std::uint32_t>(count * 2), &data, 0u);
  if (gfx::Failed(r)) throw common::failure(MeshAt(94), L"d3dMesh::LockIndices failed (%X)\n") % static_cast<std::uint32_t>(r);
  indicesLocked_ = true;
  return MeshLock{data, first == 0 && count == 0 ? indexCount_ : count, 0};
}

void d3dMesh::UnlockIndices() {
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
    owner->FillRenderMesh();
  } catch (const common::exception& error) {
    debug::LogLine(error.message());
    Release();
  }
}

}  // namespace d3dRender
}  // namespace render
