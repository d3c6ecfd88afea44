#pragma once
// The state manager an effect sends every device state of its passes to (the renderer's state cache
// implements it), and the effect whose pending parameter changes are committed before each draw
// (fx::Effect, Effect.h).
#include <cstdint>

#include "Platform/Fx/Effect.h"
#include "Platform/Gfx/Device.h"

namespace fx {

// In the slot order effects call it. Not counted: the owner keeps it for the effects' whole life.
class EffectStateManager {
 public:
  virtual ~EffectStateManager() = default;
  virtual gfx::Result QueryInterface(const void* id, void** object) = 0;
  virtual std::uint32_t AddRef() = 0;
  virtual std::uint32_t Release() = 0;
  virtual gfx::Result SetTransform(gfx::TransformState state, const gfx::Matrix* matrix) = 0;
  virtual gfx::Result SetMaterial(const gfx::Material* material) = 0;
  virtual gfx::Result SetLight(std::uint32_t index, const gfx::Light* light) = 0;
  virtual gfx::Result LightEnable(std::uint32_t index, bool enable) = 0;
  virtual gfx::Result SetRenderState(gfx::RenderState state, std::uint32_t value) = 0;
  virtual gfx::Result SetTexture(std::uint32_t stage, gfx::BaseTexture* texture) = 0;
  virtual gfx::Result SetTextureStageState(std::uint32_t stage, gfx::TextureStageState type, std::uint32_t value) = 0;
  virtual gfx::Result SetSamplerState(std::uint32_t sampler, gfx::SamplerState type, std::uint32_t value) = 0;
  virtual gfx::Result SetNPatchMode(float segments) = 0;
  virtual gfx::Result SetFVF(std::uint32_t fvf) = 0;
  virtual gfx::Result SetVertexShader(gfx::VertexShader* shader) = 0;
  virtual gfx::Result SetVertexShaderConstantF(std::uint32_t start, const float* data, std::uint32_t count) = 0;
  virtual gfx::Result SetVertexShaderConstantI(std::uint32_t start, const std::int32_t* data, std::uint32_t count) = 0;
  virtual gfx::Result SetVertexShaderConstantB(std::uint32_t start, const std::int32_t* data, std::uint32_t count) = 0;
  virtual gfx::Result SetPixelShader(gfx::PixelShader* shader) = 0;
  virtual gfx::Result SetPixelShaderConstantF(std::uint32_t start, const float* data, std::uint32_t count) = 0;
  virtual gfx::Result SetPixelShaderConstantI(std::uint32_t start, const std::int32_t* data, std::uint32_t count) = 0;
  virtual gfx::Result SetPixelShaderConstantB(std::uint32_t start, const std::int32_t* data, std::uint32_t count) = 0;
};

}  // namespace fx
