#pragma once
// A particle buffer: dynamic vertex and index buffers of up to 1024 particles of one texture and
// blend technique, filled by the emitters during a frame and drawn with one call. The particle-system
// pool owns and recycles them.
#include <cstdint>

#include "Engine/render/Mesh.h"
#include "Foundation/common/Counted.h"
#include "Foundation/math/Vector.h"
#include "Particles/PartEffect.h"

namespace partsys {

// One of a particle's four vertices (32 bytes): every vertex carries the whole particle and its
// corner number; the vertex shader makes the quad.
struct PartVertex {
  math::vec3 Centre;
  std::uint32_t Color;  // ARGB
  float Corner;         // 0 to 3
  float Image;          // the particle's frame index
  float Size;
  float Angle;
};

class PartBuffer : public common::basic_counted, public render::MeshOwnerProxy {
 public:
  static constexpr int MaxParticles = 1024;
  // Position, diffuse colour, one set of four texture coordinates.
  static constexpr std::uint32_t Fvf = 131394;
  static constexpr int Stride = 32;

  // No texture, technique 0.
  PartBuffer();
  PartBuffer(const render::TexturePtr& texture, int technique);
  ~PartBuffer() override;
  PartBuffer(const PartBuffer&) = delete;
  PartBuffer& operator=(const PartBuffer&) = delete;

  // Whether the particles of the texture and technique may go in: a buffer holding particles takes
  // only its own; an empty one takes the texture and technique given and says yes.
  bool Accepts(const render::TexturePtr& texture, int technique);
  // Locks the buffers for writing unless they are locked; the particle count starts at 0.
  void Lock();
  // Writes the particle's four vertices and six indices; the new particle count. A full buffer takes
  // nothing more.
  int AddParticle(const math::vec3& centre, float size, float angle, float image, std::uint32_t color);
  // Unlocks; draws the particles with one call, or counts an idle frame when there are none.
  void Flush();

  int GetParticleCount() const { return particleCount_; }
  int GetIdleFrames() const { return idleFrames_; }
  bool IsLocked() const { return locked_; }
  PartEffectInstance& GetInstance() { return instance_; }
  const render::RenderMeshPtr& GetRenderMesh() const { return mesh_; }

  // Written anew every frame.
  void FillRenderMesh() override {}
  void GetBufferDesc(render::MeshBufferDesc& out) const override;

 private:
  void Unlock();

  int idleFrames_ = 0;
  PartEffectInstance instance_;
  render::RenderMeshPtr mesh_;
  int particleCount_ = 0;
  bool locked_ = false;
  PartVertex* vertices_ = nullptr;     // the locked vertices; none without a renderer
  std::uint16_t* indices_ = nullptr;  // the locked indices
};

using PartBufferPtr = boost::intrusive_ptr<PartBuffer>;

}  // namespace partsys
