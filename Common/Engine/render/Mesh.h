#pragma once
// Meshes as the renderer sees them. Everything drawable is a MeshInterface: the batch queue and
// Renderer::DrawMesh only bind it, draw ranges of it and ask its counts. A render::Mesh keeps its
// geometry in memory and its device copy in a RenderMesh made by the renderer; it describes its
// buffers to the render mesh and fills them after every re-creation.
#include <cstdint>

#include "Engine/render/RenderFwd.h"
#include "Foundation/common/Counted.h"
#include "Foundation/geometry/Mesh.h"

namespace render {

class MeshInterface : public common::basic_counted {
 public:
  ~MeshInterface() override;
  // Makes the mesh's buffers current.
  virtual void Bind(const geometry::DrawRange& range) = 0;
  // One draw call of the range.
  virtual void Draw(const geometry::DrawRange& range) = 0;
  virtual int GetVertexCount() const = 0;
  virtual int GetIndexCount() const = 0;
  virtual int GetPrimitiveType() const = 0;
  // The range covering the whole mesh.
  virtual geometry::DrawRange GetDrawRange() const = 0;
};

// How the owner wants its device buffers: vertex format code, stride, vertex count, 16-bit index
// count, primitive type and buffer kind (1 dynamic, 2 managed, 3 system memory; others managed).
struct MeshBufferDesc {
  std::uint32_t Fvf = 0;
  int Stride = 0;
  int VertexCount = 0;
  int IndexCount = 0;
  int PrimitiveType = geometry::TriangleList;
  int BufferKind = 2;
};

// What a render mesh knows of the mesh it was made for.
class MeshOwnerProxy {
 public:
  virtual ~MeshOwnerProxy();
  // Copies the geometry into the render mesh's buffers.
  virtual void FillRenderMesh() = 0;
  virtual void GetBufferDesc(MeshBufferDesc& out) const = 0;
};

// A locked buffer: the first element, the number locked and (vertices) the bytes per vertex.
struct MeshLock {
  void* Data = nullptr;
  int Count = 0;
  int Stride = 0;
};

// The format, counts and full draw range every back end's render mesh keeps from its owner's
// description; the buffers and their locks are the back end's.
class RenderMesh : public MeshInterface {
 public:
  explicit RenderMesh(MeshOwnerProxy* owner) : owner_(owner) {}
  ~RenderMesh() override;

  int GetVertexCount() const override { return vertexCount_; }
  int GetIndexCount() const override { return indexCount_; }
  int GetPrimitiveType() const override { return primitiveType_; }
  geometry::DrawRange GetDrawRange() const override { return drawRange_; }

  // Releases any buffers and makes them from the owner's description.
  virtual void Create() = 0;
  // Locks count vertices from first; (0, 0) locks them all. Misuse raises common::failure.
  virtual MeshLock LockVertices(int first, int count) = 0;
  virtual void UnlockVertices() = 0;
  virtual MeshLock LockIndices(int first, int count) = 0;
  virtual void UnlockIndices() = 0;
  // Stores the format and stride, and the primitive type when it is not 0.
  virtual void SetFormat(std::uint32_t fvf, int stride, int primitiveType);
  virtual int Reserved();  // 0

  std::uint32_t GetFvf() const { return fvf_; }
  int GetStride() const { return stride_; }
  MeshOwnerProxy* GetOwner() const { return owner_; }
  // The owner is going away while the render mesh may still be held (a queued draw).
  void DetachOwner() { owner_ = nullptr; }

 protected:
  // The owner's description, taken as the format, the counts and the full range (the whole index
  // list, or the whole vertex list without indices); common::failure when the owner has gone.
  MeshBufferDesc TakeOwnerLayout();

 private:
  MeshOwnerProxy* owner_;
  geometry::DrawRange drawRange_;
  int vertexCount_ = 0;
  int indexCount_ = 0;
  int primitiveType_ = geometry::TriangleList;
  std::uint32_t fvf_ = 0;
  int stride_ = 0;
};

class Mesh : public geometry::Mesh, public MeshOwnerProxy {
 public:
  Mesh() = default;
  Mesh(std::uint32_t fvf, int type, int vertexCount, int indexCount)
      : geometry::Mesh(fvf, type, vertexCount, indexCount) {}
  // The copy has the geometry and the mode; its render mesh is made by RecreateRenderMesh.
  Mesh(const Mesh& other);
  // Takes the geometry and the mode; the render mesh stays and is filled again by the next
  // RecreateRenderMesh.
  Mesh& operator=(const Mesh& other);
  ~Mesh() override;

  // Stores a buffer kind other than 0, drops the render mesh, has the global renderer make a new one,
  // lets it create its buffers and fills them. Without a renderer the mesh has no render mesh.
  void RecreateRenderMesh(int bufferKind = 0);
  // Lets go of the device copy (a mesh no view draws for a while); the geometry stays, and the
  // next RecreateRenderMesh makes the copy again.
  void DropRenderMesh();
  // Copies all vertices and indices into the render mesh's buffers.
  void FillRenderMesh() override;
  void GetBufferDesc(MeshBufferDesc& out) const override;

  const RenderMeshPtr& GetRenderMesh() const { return renderMesh_; }
  int GetRenderMeshMode() const { return renderMeshMode_; }

 private:
  RenderMeshPtr renderMesh_;
  int renderMeshMode_ = 4;
};

// A mesh held only in memory, drawn through Renderer::DrawUserPrimitives; binds nothing. The
// geometry must outlive the proxy.
class GeometryMeshProxy : public MeshInterface {
 public:
  explicit GeometryMeshProxy(const geometry::Mesh& mesh) : mesh_(mesh) {}

  void Bind(const geometry::DrawRange& range) override;
  void Draw(const geometry::DrawRange& range) override;
  int GetVertexCount() const override { return mesh_.vertices.Count(); }
  int GetIndexCount() const override { return mesh_.indices.Count(); }
  int GetPrimitiveType() const override { return mesh_.type; }
  geometry::DrawRange GetDrawRange() const override { return mesh_.drawRange; }

 private:
  const geometry::Mesh& mesh_;
};

}  // namespace render
