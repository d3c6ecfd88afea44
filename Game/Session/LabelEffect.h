#pragma once
// The effect of the labels (managers::LabelRender): textured quads that face the camera. Each vertex
// carries the label's world point and its corner's offset, which the shader spreads along the
// camera's right and up vectors, so a label keeps its screen shape however the camera turns. One
// effect is shared by every batch through the renderer's registry; each batch has its own instance
// for its texture.
#include <string>

#include "Engine/render/Effect.h"
#include "Engine/render/Mesh.h"
#include "Engine/render/Texture.h"

namespace managers {

class LabelEffect : public render::BasicEffect {
 public:
  static constexpr const wchar_t* RegistryName = L"ObjectLabelEffect";
  static constexpr const wchar_t* EffectFile = L"Effects/labels";
  static constexpr int Priority = 800;

  // Looks up "vBillBrdUp", "vBillBrdRight", "tTexture", "mViewProj" and "vEyePos", in this order.
  explicit LabelEffect(render::EffectImplPtr impl);
  // Technique 0, then the implementation's Begin.
  int Begin() override;
  int GetPriority() const override { return Priority; }
  int GetInstancedPriority() const override { return Priority; }
  std::wstring GetResourceName() const override { return RegistryName; }

  // The current camera's view-projection, right and up vectors and eye, and the texture.
  void SetParameters(const render::TexturePtr& texture);

 private:
  int up_;
  int right_;
  int texture_;
  int viewProjection_;
  int eye_;
};

class LabelEffectInstance : public render::EffectInstance {
 public:
  explicit LabelEffectInstance(const render::TexturePtr& texture);
  void Apply() override;
  // A batch draws alone: its texture is its own.
  bool IsCompatible(int, const render::EffectInstance& other) override { return &other == this; }
  int GetBatchMode(int level) override { return CommonBatchMode(level); }
  int PreparePass(int level) override;
  void GetName(std::wstring& out) const override;

  render::TexturePtr Texture;
};

// The vertex and index buffers of one label batch, grown to the largest frame it has seen.
class LabelBatchMesh : public render::MeshOwnerProxy {
 public:
  // Position, then two pairs of texture coordinates (the corner's offset, the texel).
  static constexpr std::uint32_t Fvf = 0x002 | 0x200;
  static constexpr int Stride = 28;

  LabelBatchMesh() = default;
  ~LabelBatchMesh() override;
  LabelBatchMesh(const LabelBatchMesh&) = delete;
  LabelBatchMesh& operator=(const LabelBatchMesh&) = delete;

  // Copies the quads into the buffers (made or grown first) and has the renderer draw them.
  void Draw(const void* vertices, int vertexCount, const std::uint16_t* indices, int indexCount,
            render::EffectInstance& instance);
  int GetCapacity() const { return capacity_; }

  // The contents are written again by the next frame's Draw.
  void FillRenderMesh() override {}
  void GetBufferDesc(render::MeshBufferDesc& out) const override;

 private:
  render::RenderMeshPtr mesh_;
  int capacity_ = 0;  // quads
};

}  // namespace managers
