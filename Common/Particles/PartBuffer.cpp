/*
 * Turns particles into indexed quads in a mesh that is refilled for each draw. The cycle is
 * Accepts, Lock, a run of AddParticle calls, then Flush, which unlocks, draws and empties the
 * buffer. particleCount_ ties the steps together: it places the next particle's data, sizes the
 * draw and decides whether the buffer may change its texture and technique. Without a mesh the
 * same cycle runs with the writes left out.
 */
#include "Particles/PartBuffer.h"

#include "Engine/render/Renderer.h"
#include "Engine/render/Texture.h"
#include "Foundation/common/Exception.h"

namespace partsys {

// AddParticle writes whole PartVertex objects while GetBufferDesc tells the mesh the Stride, so
// the two sizes must agree or every vertex after the first is misread.
static_assert(sizeof(PartVertex) == PartBuffer::Stride, "particle vertex layout");

PartBuffer::PartBuffer() : PartBuffer(render::TexturePtr(), 0) {}

PartBuffer::PartBuffer(const render::TexturePtr& texture, int technique) {
  instance_.SetTexture(texture);
  instance_.SetTechnique(technique);
  // Without a renderer (headless runs) the buffer counts its particles and draws nothing.
  if (render::Renderer* renderer = render::GetRenderer()) {
    renderer->CreateRenderMesh(mesh_, this);
    if (!mesh_) throw common::failure(COMMON_HERE, L"The renderer made no mesh for the particles");
    mesh_->Create();
  }
}

PartBuffer::~PartBuffer() {
  if (mesh_) {
    Unlock();
    // A draw still queued may hold the mesh.
    mesh_->DetachOwner();
  }
}

void PartBuffer::GetBufferDesc(render::MeshBufferDesc& out) const {
  out.Fvf = Fvf;
  out.Stride = Stride;
  out.VertexCount = MaxParticles * 4;
  out.IndexCount = MaxParticles * 6;
  out.PrimitiveType = geometry::TriangleList;
  out.BufferKind = 1;
}

bool PartBuffer::Accepts(const render::TexturePtr& texture, int technique) {
  if (particleCount_ > 0) {
    return render::SameResource(instance_.GetTexture(), texture) && instance_.GetTechnique() == technique;
  }
  instance_.SetTexture(texture);
  instance_.SetTechnique(technique);
  return true;
}

void PartBuffer::Lock() {
  // Several batches may fill one buffer before it is flushed; resetting the count on a second Lock
  // would let them overwrite each other.
  if (locked_) return;
  locked_ = true;
  particleCount_ = 0;
  if (!mesh_) return;
  vertices_ = static_cast<PartVertex*>(mesh_->LockVertices(0, MaxParticles * 4).Data);
  indices_ = static_cast<std::uint16_t*>(mesh_->LockIndices(0, MaxParticles * 6).Data);
}

int PartBuffer::AddParticle(const math::vec3& centre, float size, float angle, float image, std::uint32_t color) {
  if (particleCount_ >= MaxParticles) return particleCount_;
  // With two particles in, the third starts at vertex 8 and index 12 and gets the indices 8, 9,
  // 10, 10, 11, 8. The highest vertex, 1023 * 4 + 3 = 4095, fits a 16-bit index.
  const int first = particleCount_ * 4;
  if (vertices_ != nullptr && indices_ != nullptr) {
    PartVertex* v = vertices_ + first;
    for (int corner = 0; corner < 4; ++corner) v[corner] = {centre, color, static_cast<float>(corner), image, size, angle};
    std::uint16_t* i = indices_ + particleCount_ * 6;
    const std::uint16_t base = static_cast<std::uint16_t>(first);
    for (const int corner : {0, 1, 2, 2, 3, 0}) *i++ = static_cast<std::uint16_t>(base + corner);
  }
  return ++particleCount_;
}

void PartBuffer::Unlock() {
  if (!locked_) return;
  locked_ = false;
  if (vertices_ != nullptr) mesh_->UnlockVertices();
  if (indices_ != nullptr) mesh_->UnlockIndices();
  vertices_ = nullptr;
  indices_ = nullptr;
}

void PartBuffer::Flush() {
  Unlock();
  if (particleCount_ == 0) {
    ++idleFrames_;
    return;
  }
  render::Renderer* renderer = render::GetRenderer();
  if (renderer != nullptr && mesh_) {
    geometry::DrawRange range;
    range.type = geometry::TriangleList;
    range.startIndex = 0;
    range.primitiveCount = 2 * particleCount_;
    range.startVertex = 0;
    range.vertexCount = 4 * particleCount_;
    renderer->DrawMesh(mesh_, range, instance_);
  }
  idleFrames_ = 0;
  // Only at 0 will Accepts give the buffer to another texture or technique.
  particleCount_ = 0;
}

}  // namespace partsys
