/*
 * Keeps a mesh's geometry in memory and copies it into a device mesh made by the global renderer.
 * RecreateRenderMesh drives the path: the renderer makes the render mesh, Create builds its
 * buffers, and FillRenderMesh copies the geometry in. The two sides point at each other, the mesh
 * by a counted handle and the render mesh by a plain pointer, so the mesh must detach itself
 * before it lets go.
 */
#include "Engine/render/Mesh.h"

#include <algorithm>
#include <cstring>

#include "Engine/render/Renderer.h"

namespace render {

MeshInterface::~MeshInterface() = default;
MeshOwnerProxy::~MeshOwnerProxy() = default;
RenderMesh::~RenderMesh() = default;

int RenderMesh::Reserved() { return 0; }

MeshBufferDesc RenderMesh::TakeOwnerLayout() {
  // The owner is null once DetachOwner has run, so a render mesh still held elsewhere cannot be
  // laid out again.
  if (owner_ == nullptr) throw common::failure(COMMON_HERE, L"RenderMesh without its mesh");
  MeshBufferDesc desc;
  owner_->GetBufferDesc(desc);
  fvf_ = desc.Fvf;
  stride_ = desc.Stride;
  vertexCount_ = desc.VertexCount;
  indexCount_ = desc.IndexCount;
  primitiveType_ = desc.PrimitiveType;
  drawRange_ = geometry::DrawRange();
  drawRange_.type = primitiveType_;
  drawRange_.vertexCount = vertexCount_;
  // Indices decide the count when there are some: with 24 vertices and 36 indices, 36 is passed
  // on; without indices, 24.
  drawRange_.primitiveCount = geometry::PrimitiveCount(primitiveType_, indexCount_ > 0 ? indexCount_ : vertexCount_);
  return desc;
}

void RenderMesh::SetFormat(std::uint32_t fvf, int stride, int primitiveType) {
  fvf_ = fvf;
  stride_ = stride;
  if (primitiveType != 0) primitiveType_ = primitiveType;
}

// ---- Mesh

Mesh::Mesh(const Mesh& other) : geometry::Mesh(other), MeshOwnerProxy(), renderMeshMode_(other.renderMeshMode_) {}

Mesh& Mesh::operator=(const Mesh& other) {
  geometry::Mesh::operator=(other);
  renderMeshMode_ = other.renderMeshMode_;
  return *this;
}

Mesh::~Mesh() { DropRenderMesh(); }

void Mesh::DropRenderMesh() {
  // Another holder may keep the render mesh alive after the reset; without this its owner pointer
  // would dangle.
  if (renderMesh_) renderMesh_->DetachOwner();
  renderMesh_.reset();
}

void Mesh::RecreateRenderMesh(int bufferKind) {
  // Stored before anything is created, because GetBufferDesc reports this mode to the new render
  // mesh.
  if (bufferKind != 0) renderMeshMode_ = bufferKind;
  DropRenderMesh();
  Renderer* renderer = GetRenderer();
  if (renderer == nullptr) return;
  RenderMeshPtr created;
  renderer->CreateRenderMesh(created, this);
  if (!created) return;
  try {
    created->Create();
    // Set before the fill, which writes through renderMesh_ and returns at once when it is empty.
    renderMesh_ = created;
    FillRenderMesh();
  } catch (...) {
    // Detaches through the local handle, since renderMesh_ is still empty when Create throws. The
    // mesh keeps its geometry and ends without a device copy.
    created->DetachOwner();
    renderMesh_.reset();
    throw;
  }
}

void Mesh::FillRenderMesh() {
  if (!renderMesh_) return;
  const int vertexCount = vertices.Count();
  if (vertexCount >= 1) {
    const MeshLock lock = renderMesh_->LockVertices(0, 0);
    // The smaller count bounds the copy: 24 vertices against a lock of 20 copy 20.
    const int copied = std::min(vertexCount, lock.Count);
    // One block copy, so the buffer must have the geometry's own stride; lock.Stride is not
    // consulted.
    if (lock.Data != nullptr && copied > 0) {
      std::memcpy(lock.Data, vertices.Data().data(), static_cast<std::size_t>(copied) * vertices.Stride());
    }
    renderMesh_->UnlockVertices();
  }
  const int indexCount = indices.Count();
  if (indexCount >= 1) {
    const MeshLock lock = renderMesh_->LockIndices(0, 0);
    const int copied = std::min(indexCount, lock.Count);
    if (lock.Data != nullptr && copied > 0) {
      std::memcpy(lock.Data, indices.indices.data(), static_cast<std::size_t>(copied) * sizeof(std::uint16_t));
    }
    renderMesh_->UnlockIndices();
  }
}

void Mesh::GetBufferDesc(MeshBufferDesc& out) const {
  out.Fvf = vertices.Fvf();
  out.Stride = vertices.Stride();
  out.VertexCount = vertices.Count();
  out.IndexCount = indices.Count();
  out.PrimitiveType = type;
  out.BufferKind = renderMeshMode_;
}

// ---- GeometryMeshProxy

void GeometryMeshProxy::Bind(const geometry::DrawRange&) {}

void GeometryMeshProxy::Draw(const geometry::DrawRange& range) {
  // Without a global renderer the draw does nothing.
  if (Renderer* renderer = GetRenderer()) renderer->DrawUserPrimitives(mesh_, range);
}

}  // namespace render
