#pragma once
// One batch of the GUI's draw buffers (Gui/BufferPool.h): a dynamic render mesh of 1024 vertices and
// 1632 16-bit indices, bound from its first request in a frame until its flush to one effect instance,
// with a fixed vertex layout and primitive kind. Its buffers stay locked from the first write until
// the flush; the flush draws what was written with the bound instance and frees the buffer for the
// next frame. It holds at most 1023 vertices and 1631 indices, one less than the mesh in each.
//
// The bound instance is not owned: its owner (the pool, a control) keeps it alive at least until the
// frame has been drawn.
#include <cstdint>
#include <cstring>
#include <new>
#include <string>

#include "Engine/render/Effect.h"
#include "Engine/render/Mesh.h"

namespace gui {

// The vertex layouts, named by their flexible-vertex-format codes; positions in screen pixels, z the
// window's depth, colours ARGB.
struct ColorVertex {
  static constexpr std::uint32_t Fvf = 66;
  static constexpr int Stride = 16;
  float x, y, z;
  std::uint32_t color;
};

struct TextureVertex {
  static constexpr std::uint32_t Fvf = 258;
  static constexpr int Stride = 20;
  float x, y, z;
  float u, v;
};

struct PatternVertex {
  static constexpr std::uint32_t Fvf = 322;
  static constexpr int Stride = 24;
  float x, y, z;
  std::uint32_t color;
  float u, v;
};

static_assert(sizeof(ColorVertex) == ColorVertex::Stride, "colour vertex layout");
static_assert(sizeof(TextureVertex) == TextureVertex::Stride, "texture vertex layout");
static_assert(sizeof(PatternVertex) == PatternVertex::Stride, "pattern vertex layout");

// Constructs vertex i of a run reserved with Buffer::AllocVertices.
template <class Vertex>
inline void WriteVertex(std::uint8_t* run, int i, const Vertex& vertex) {
  new (run + static_cast<std::size_t>(i) * Vertex::Stride) Vertex(vertex);
}

class Buffer : public render::MeshOwnerProxy {
 public:
  static constexpr int VertexCapacity = 1024;
  static constexpr int IndexCapacity = 1632;

  // Binds the instance, has the global renderer make the render mesh and creates its buffers.
  Buffer(render::EffectInstance* instance, std::uint32_t fvf, int stride, int primitiveType);
  // Unlocks what is locked and lets the render mesh go (a draw still queued may hold it).
  ~Buffer() override;
  Buffer(const Buffer&) = delete;
  Buffer& operator=(const Buffer&) = delete;

  // The format and kind are this buffer's, and it is free or its instance batches with the given one
  // (HasSameEffect).
  // Asked for every request: the common answers (the same layout and kind, then free or the very
  // same instance) come without a call.
  bool IsCompatible(const render::EffectInstance& instance, std::uint32_t fvf, int primitiveType) const {
    return fvf == fvf_ && primitiveType == primitiveType_ &&
           (instance_ == nullptr || instance_ == &instance || instance_->HasSameEffect(instance));
  }
  // Room for n more vertices and m more indices within 1023 and 1631.
  bool HasRoom(int vertices, int indices) const {
    return vertexCount_ + vertices < VertexCapacity && indexCount_ + indices < IndexCapacity;
  }

  // Reserves n vertices of the buffer's layout, locking the vertex buffer on the first call, and
  // returns where they go; the caller constructs them there (WriteVertex).
  template <class Vertex>
  std::uint8_t* AllocVertices(int n) {
    std::uint8_t* out = LockVertices() + static_cast<std::size_t>(vertexCount_) * Vertex::Stride;
    vertexCount_ += n;
    return out;
  }
  // The write cursor of the vertex buffer, locked on the first call.
  std::uint8_t* LockVertices() {
    if (vertices_ == nullptr) LockVertexBuffer();
    return vertices_;
  }
  // Reserves n indices, locking the index buffer on the first call, and returns where they go.
  std::uint16_t* AllocIndices(int n) {
    if (indices_ == nullptr) LockIndexBuffer();
    std::uint16_t* out = indices_ + indexCount_;
    indexCount_ += n;
    return out;
  }
  // The two triangles of a quad whose first vertex is base: base, +1, +2, +2, +3, base. Written
  // straight into the locked buffer: requests are many and small.
  void AddQuadIndices(std::uint16_t base) {
    std::uint16_t* out = AllocIndices(6);
    out[0] = base;
    out[1] = static_cast<std::uint16_t>(base + 1);
    out[2] = static_cast<std::uint16_t>(base + 2);
    out[3] = static_cast<std::uint16_t>(base + 2);
    out[4] = static_cast<std::uint16_t>(base + 3);
    out[5] = base;
  }

  // Draws what was written with the bound instance (if any vertices were), empties the buffer and
  // frees it. A free buffer only stays free.
  void Flush();
  // "%s (%s) : V : %d, I : %d": the bound effect's name, the bound instance's name, the counts.
  std::wstring GetStatistics() const;

  void Bind(render::EffectInstance* instance) { instance_ = instance; }
  render::EffectInstance* GetInstance() const { return instance_; }
  const render::RenderMeshPtr& GetRenderMesh() const { return renderMesh_; }
  std::uint32_t GetFvf() const { return fvf_; }
  int GetStride() const { return stride_; }
  int GetPrimitiveType() const { return primitiveType_; }
  int GetVertexCount() const { return vertexCount_; }
  int GetIndexCount() const { return indexCount_; }
  bool VerticesLocked() const { return vertices_ != nullptr; }
  bool IndicesLocked() const { return indices_ != nullptr; }

  // The mesh was made again (the device was restored): what was written is gone with the old
  // buffers, so the buffer starts empty and unlocked, still bound.
  void FillRenderMesh() override;
  // The format, the stride, 1024 vertices, 1632 indices, the primitive kind, dynamic buffers.
  void GetBufferDesc(render::MeshBufferDesc& out) const override;

 private:
  void LockVertexBuffer();
  void LockIndexBuffer();
  void Unlock();

  render::EffectInstance* instance_;
  render::RenderMeshPtr renderMesh_;
  int primitiveType_;
  int vertexCount_ = 0;
  int indexCount_ = 0;
  std::uint32_t fvf_;
  int stride_;
  std::uint8_t* vertices_ = nullptr;
  std::uint16_t* indices_ = nullptr;
};

}  // namespace gui
