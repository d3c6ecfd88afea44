#pragma once
// The renderer's device state cache. Every compiled effect gets it as its state manager, and the
// renderer's own state setters go through it too, so that a state already in place costs no device
// call: it keeps the last value of every render, sampler and stage state, the bound textures, streams,
// shaders, index buffer, declaration and FVF. It also keeps the effect being run, whose pending
// parameter changes the renderer commits before each draw.
//
// Pointers are compared, not held: the device holds a reference on whatever is bound, so a cached
// pointer cannot be freed and reused while the device still has it. After a draw from memory the device
// unbinds stream 0 and the indices; ForgetUserStreams drops them from the cache to match.
//
// A skipped call answers success; a passed call answers what the device answers. Nothing throws.
#include <cstdint>
#include <vector>

#include "Platform/Fx/EffectStateManager.h"
#include "Platform/Gfx/Device.h"

namespace render {
namespace d3dRender {

class d3dStateManager final : public fx::EffectStateManager {
 public:
  d3dStateManager() = default;
  d3dStateManager(const d3dStateManager&) = delete;
  d3dStateManager& operator=(const d3dStateManager&) = delete;

  // Takes the device (not held) and sends it every default state; run when the device is made and
  // after every reset. Nothing happens for no device.
  void SetDevice(gfx::Device* device);
  gfx::Device* GetDevice() const { return device_; }

  gfx::Result QueryInterface(const void* id, void** object) override;
  std::uint32_t AddRef() override { return 0; }
  std::uint32_t Release() override { return 0; }
  gfx::Result SetTransform(gfx::TransformState state, const gfx::Matrix* matrix) override;
  gfx::Result SetMaterial(const gfx::Material* material) override;
  gfx::Result SetLight(std::uint32_t index, const gfx::Light* light) override;
  gfx::Result LightEnable(std::uint32_t index, bool enable) override;
  gfx::Result SetRenderState(gfx::RenderState state, std::uint32_t value) override;
  gfx::Result SetTexture(std::uint32_t stage, gfx::BaseTexture* texture) override;
  gfx::Result SetTextureStageState(std::uint32_t stage, gfx::TextureStageState type, std::uint32_t value) override;
  gfx::Result SetSamplerState(std::uint32_t sampler, gfx::SamplerState type, std::uint32_t value) override;
  gfx::Result SetNPatchMode(float segments) override;
  gfx::Result SetFVF(std::uint32_t fvf) override;
  gfx::Result SetVertexShader(gfx::VertexShader* shader) override;
  gfx::Result SetVertexShaderConstantF(std::uint32_t start, const float* data, std::uint32_t count) override;
  gfx::Result SetVertexShaderConstantI(std::uint32_t start, const std::int32_t* data, std::uint32_t count) override;
  gfx::Result SetVertexShaderConstantB(std::uint32_t start, const std::int32_t* data, std::uint32_t count) override;
  gfx::Result SetPixelShader(gfx::PixelShader* shader) override;
  gfx::Result SetPixelShaderConstantF(std::uint32_t start, const float* data, std::uint32_t count) override;
  gfx::Result SetPixelShaderConstantI(std::uint32_t start, const std::int32_t* data, std::uint32_t count) override;
  gfx::Result SetPixelShaderConstantB(std::uint32_t start, const std::int32_t* data, std::uint32_t count) override;

  gfx::Result SetStreamSource(std::uint32_t stream, gfx::VertexBuffer* buffer, std::uint32_t offset,
                              std::uint32_t stride);
  gfx::Result SetIndices(gfx::IndexBuffer* buffer);
  // The renderer's declaration setter: a new declaration is cached and clears the cached FVF.
  gfx::Result SetVertexDeclaration(gfx::VertexDeclaration* declaration);

  void SetCurrentEffect(fx::Effect* effect) { effect_ = effect; }
  fx::Effect* GetCurrentEffect() const { return effect_; }
  // The current effect's CommitChanges; success without one.
  gfx::Result CommitEffectChanges();
  // Stream 0 and the index buffer as a draw from memory leaves them: unset.
  void ForgetUserStreams();

  // The cache, for the renderer's getters and for tests.
  std::uint32_t GetRenderState(gfx::RenderState state) const { return state < gfx::RenderStateCount ? renderStates_[state] : 0; }
  std::uint32_t GetFVF() const { return fvf_; }  // For tests.
  gfx::VertexDeclaration* GetVertexDeclaration() const { return declaration_; }

 private:
  struct StreamRecord {
    gfx::VertexBuffer* buffer = nullptr;
    std::uint32_t offset = 0;
    std::uint32_t stride = 0;
  };

  gfx::Device* device_ = nullptr;
  std::uint32_t renderStates_[gfx::RenderStateCount] = {};
  std::vector<std::uint32_t> samplerStates_;  // gfx::SamplerStateCount per sampler
  std::vector<std::uint32_t> stageStates_;    // gfx::StageStateCount per stage
  std::vector<gfx::BaseTexture*> textures_;
  std::vector<StreamRecord> streams_;
  gfx::PixelShader* pixelShader_ = nullptr;
  gfx::VertexShader* vertexShader_ = nullptr;
  gfx::IndexBuffer* indices_ = nullptr;
  fx::Effect* effect_ = nullptr;
  gfx::VertexDeclaration* declaration_ = nullptr;
  std::uint32_t fvf_ = 0;
};

}  // namespace d3dRender
}  // namespace render
