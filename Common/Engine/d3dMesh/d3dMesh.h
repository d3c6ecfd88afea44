#pragma once
// The main renderer's render mesh: one vertex buffer and one 16-bit index buffer on the device, made
// from the description its mesh gives, with strict lock rules (one lock at a time per buffer, every
// misuse a common::failure that leaves the mesh usable). It binds and draws through the renderer, so
// every draw goes through the renderer's state cache.
//
// Buffer kinds: 1 dynamic (default pool, lost with the device: released before a reset and made and
// filled again after it), 2 managed (the default), 3 system memory.
#include <cstdint>

#include "Engine/d3dRenderer/d3dRenderer.h"
#include "Engine/render/Mesh.h"
#include "Platform/Gfx/Device.h"

namespace render {
namespace d3dRender {

class d3dMesh final : public RenderMesh, public d3dMeshResource {
 public:
  // Entered in the renderer's mesh registry until the destructor.
  d3dMesh(MeshOwnerProxy* owner, d3dRenderer* renderer);
  ~d3dMesh() override;

  void Bind(const geometry::DrawRange& range) override;
  void Draw(const geometry::DrawRange& range) override;

  // Releases any buffers and makes them from the owner's description: "Failed To Create
  // VertexBuffer" or "Failed To Create IndexBuffer", the mesh then without either.
  void Create() override;
  MeshLock LockVertices(int first, int count) override;
  void UnlockVertices() override;
  MeshLock LockIndices(int first, int count) override;
  void UnlockIndices() override;

  // Device loss.
  bool IsDefaultPool() const override { return bufferKind_ == 1; }
  void ReleaseBuffers() override;
  // Makes the buffers again and has the owner fill them; a failure is logged and the mesh stays
  // without buffers (it draws nothing) until the next restore.
  void RecreateBuffers() override;
  void DetachRenderer() override;

  gfx::VertexBuffer* GetVertexBuffer() const { return vertices_.get(); }
  gfx::IndexBuffer* GetIndexBuffer() const { return indices_.get(); }
  int GetBufferKind() const { return bufferKind_; }
  bool VerticesLocked() const { return verticesLocked_; }
  bool IndicesLocked() const { return indicesLocked_; }

 private:
  void Release();

  d3dRenderer* renderer_;
  int bufferKind_ = 2;
  gfx::Ptr<gfx::VertexBuffer> vertices_;
  gfx::Ptr<gfx::IndexBuffer> indices_;
  bool verticesLocked_ = false;
  bool indicesLocked_ = false;
};

}  // namespace d3dRender
}  // namespace render
