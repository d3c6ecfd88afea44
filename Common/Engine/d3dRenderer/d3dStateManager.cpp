/*
 * Filters repeated device state calls by comparing them with a local copy. SetDevice brings both
 * sides to one starting point: it sizes the tables from the device's caps and writes each default
 * to table and device alike. After that the setters for render, sampler and stage states, bindings
 * and vertex format compare, record and forward, while transforms, material, lights, N-patch mode
 * and shader constants go straight through. SetDevice must have run with a real device before a
 * call is forwarded, since the setters use device_ unchecked. State changed on the device by
 * another route leaves the copy out of step.
 */
#include "Engine/d3dRenderer/d3dStateManager.h"

namespace render {
namespace d3dRender {

void d3dStateManager::SetDevice(gfx::Device* device) {
  device_ = device;
  // With no device the tables keep their old contents and sizes; only device_ changes.
  if (!device_) return;
  gfx::Caps caps;
  device_->GetDeviceCaps(&caps);

  // A reported maximum of 1 or less is replaced by 64, so the point size default is always built
  // from a limit above 1.
  const float pointSizeMax = caps.MaxPointSize > 1.0f ? caps.MaxPointSize : 64.0f;
  // State numbers that are not in DefinedRenderStates stay 0 in the table and are not sent.
  for (auto& v : renderStates_) v = 0;
  for (gfx::RenderState s : gfx::DefinedRenderStates) {
    renderStates_[s] = gfx::DefaultRenderState(s, pointSizeMax);
    device_->SetRenderState(s, renderStates_[s]);
  }

  const unsigned samplers = caps.MaxSimultaneousTextures;
  // One flat row of SamplerStateCount slots per sampler. If a row had 14 slots, sampler 2 with
  // type 5 would sit at 2 * 14 + 5 = 33. Types start at 1, so slot 0 of each row keeps its 0.
  samplerStates_.assign(static_cast<std::size_t>(samplers) * gfx::SamplerStateCount, 0);
  for (unsigned i = 0; i < samplers; ++i)
    for (unsigned t = 1; t <= gfx::DefinedSamplerStateCount; ++t) {
      const auto type = static_cast<gfx::SamplerState>(t);
      const std::uint32_t value = gfx::DefaultSamplerState(type);
      samplerStates_[static_cast<std::size_t>(i) * gfx::SamplerStateCount + t] = value;
      device_->SetSamplerState(i, type, value);
    }

  const unsigned stages = caps.MaxTextureBlendStages;
  stageStates_.assign(static_cast<std::size_t>(stages) * gfx::StageStateCount, 0);
  for (unsigned s = 0; s < stages; ++s)
    for (gfx::TextureStageState t : gfx::DefinedStageStates) {
      // The stage takes part because Direct3D 9 gives stage 0 other defaults than the later ones:
      // its colour operation modulates, theirs is disabled.
      const std::uint32_t value = gfx::DefaultStageState(s, t);
      stageStates_[static_cast<std::size_t>(s) * gfx::StageStateCount + t] = value;
      device_->SetTextureStageState(s, t, value);
    }

  // The bindings are only recorded as empty; nothing is unbound on the device. This holds for a
  // new or freshly reset device. With a texture still bound, a later SetTexture(stage, nullptr)
  // would match the table and be skipped. effect_ is left as it was.
  textures_.assign(samplers, nullptr);
  streams_.assign(caps.MaxStreams, StreamRecord{});
  pixelShader_ = nullptr;
  vertexShader_ = nullptr;
  indices_ = nullptr;
  declaration_ = nullptr;
  fvf_ = 0;
}

gfx::Result d3dStateManager::QueryInterface(const void*, void** object) {
  // Cleared so that a caller who ignores the failure does not go on with an uninitialised pointer.
  if (object) *object = nullptr;
  return gfx::ResultFail;
}

// Not recorded, so a repeated transform still costs a device call.
gfx::Result d3dStateManager::SetTransform(gfx::TransformState state, const gfx::Matrix* matrix) {
  return device_->SetTransform(state, matrix);
}

gfx::Result d3dStateManager::SetMaterial(const gfx::Material* material) { return device_->SetMaterial(material); }

gfx::Result d3dStateManager::SetLight(std::uint32_t index, const gfx::Light* light) {
  return device_->SetLight(index, light);
}

gfx::Result d3dStateManager::LightEnable(std::uint32_t index, bool enable) { return device_->LightEnable(index, enable); }

gfx::Result d3dStateManager::SetRenderState(gfx::RenderState state, std::uint32_t value) {
  // A number past the table cannot be compared, so the device decides on it.
  if (state >= gfx::RenderStateCount) return device_->SetRenderState(state, value);
  if (renderStates_[state] == value) return gfx::ResultOk;
  renderStates_[state] = value;
  return device_->SetRenderState(state, value);
}

gfx::Result d3dStateManager::SetTexture(std::uint32_t stage, gfx::BaseTexture* texture) {
  // The table covers MaxSimultaneousTextures stages. Higher numbers, such as the Direct3D 9 vertex
  // texture samplers from 257 up, are forwarded without being recorded.
  if (stage >= textures_.size()) return device_->SetTexture(stage, texture);
  if (textures_[stage] == texture) return gfx::ResultOk;
  textures_[stage] = texture;
  return device_->SetTexture(stage, texture);
}

gfx::Result d3dStateManager::SetTextureStageState(std::uint32_t stage, gfx::TextureStageState type,
                                                  std::uint32_t value) {
  const std::size_t at = static_cast<std::size_t>(stage) * gfx::StageStateCount + type;
  // Both tests are needed. With rows of 33 slots, stage 0 with type 35 would give slot 35, which
  // is inside the table but belongs to stage 1, type 2.
  if (type >= gfx::StageStateCount || at >= stageStates_.size()) return device_->SetTextureStageState(stage, type, value);
  if (stageStates_[at] == value) return gfx::ResultOk;
  stageStates_[at] = value;
  return device_->SetTextureStageState(stage, type, value);
}

gfx::Result d3dStateManager::SetSamplerState(std::uint32_t sampler, gfx::SamplerState type, std::uint32_t value) {
  const std::size_t at = static_cast<std::size_t>(sampler) * gfx::SamplerStateCount + type;
  if (type >= gfx::SamplerStateCount || at >= samplerStates_.size()) return device_->SetSamplerState(sampler, type, value);
  if (samplerStates_[at] == value) return gfx::ResultOk;
  samplerStates_[at] = value;
  return device_->SetSamplerState(sampler, type, value);
}

gfx::Result d3dStateManager::SetNPatchMode(float segments) { return device_->SetNPatchMode(segments); }

gfx::Result d3dStateManager::SetFVF(std::uint32_t fvf) {
  if (fvf_ == fvf) return gfx::ResultOk;
  fvf_ = fvf;
  // FVF and declaration replace each other on the device, so setting one forgets the other. After
  // declaration A and then an FVF, setting A again no longer matches and reaches the device.
  declaration_ = nullptr;
  return device_->SetFVF(fvf);
}

gfx::Result d3dStateManager::SetVertexDeclaration(gfx::VertexDeclaration* declaration) {
  if (declaration_ == declaration) return gfx::ResultOk;
  declaration_ = declaration;
  fvf_ = 0;
  return device_->SetVertexDeclaration(declaration);
}

gfx::Result d3dStateManager::SetVertexShader(gfx::VertexShader* shader) {
  if (vertexShader_ == shader) return gfx::ResultOk;
  vertexShader_ = shader;
  return device_->SetVertexShader(shader);
}

gfx::Result d3dStateManager::SetPixelShader(gfx::PixelShader* shader) {
  if (pixelShader_ == shader) return gfx::ResultOk;
  pixelShader_ = shader;
  return device_->SetPixelShader(shader);
}

// Constants are forwarded uncompared. As in Direct3D 9, count is in registers of four floats, so a
// count of 3 reads 12 floats from data.
gfx::Result d3dStateManager::SetVertexShaderConstantF(std::uint32_t start, const float* data, std::uint32_t count) {
  return device_->SetVertexShaderConstantF(start, data, count);
}
gfx::Result d3dStateManager::SetVertexShaderConstantI(std::uint32_t start, const std::int32_t* data,
                                                      std::uint32_t count) {
  return device_->SetVertexShaderConstantI(start, data, count);
}
gfx::Result d3dStateManager::SetVertexShaderConstantB(std::uint32_t start, const std::int32_t* data,
                                                      std::uint32_t count) {
  return device_->SetVertexShaderConstantB(start, data, count);
}
gfx::Result d3dStateManager::SetPixelShaderConstantF(std::uint32_t start, const float* data, std::uint32_t count) {
  return device_->SetPixelShaderConstantF(start, data, count);
}
gfx::Result d3dStateManager::SetPixelShaderConstantI(std::uint32_t start, const std::int32_t* data,
                                                     std::uint32_t count) {
  return device_->SetPixelShaderConstantI(start, data, count);
}
gfx::Result d3dStateManager::SetPixelShaderConstantB(std::uint32_t start, const std::int32_t* data,
                                                     std::uint32_t count) {
  return device_->SetPixelShaderConstantB(start, data, count);
}

gfx::Result d3dStateManager::SetStreamSource(std::uint32_t stream, gfx::VertexBuffer* buffer, std::uint32_t offset,
                                             std::uint32_t stride) {
  if (stream >= streams_.size()) return device_->SetStreamSource(stream, buffer, offset, stride);
  StreamRecord& r = streams_[stream];
  // All three must match: the same buffer at another offset or stride is a different binding.
  if (r.buffer == buffer && r.offset == offset && r.stride == stride) return gfx::ResultOk;
  r = StreamRecord{buffer, offset, stride};
  return device_->SetStreamSource(stream, buffer, offset, stride);
}

gfx::Result d3dStateManager::SetIndices(gfx::IndexBuffer* buffer) {
  if (indices_ == buffer) return gfx::ResultOk;
  indices_ = buffer;
  return device_->SetIndices(buffer);
}

// Effects that use this object as their state manager may call back into the setters above from
// here.
gfx::Result d3dStateManager::CommitEffectChanges() { return effect_ ? effect_->CommitChanges() : gfx::ResultOk; }

void d3dStateManager::ForgetUserStreams() {
  // Only the record changes, so the next SetStreamSource on stream 0 with a real buffer reaches
  // the device even if it names the buffer used before. The table is empty until SetDevice has
  // run.
  if (!streams_.empty()) streams_[0] = StreamRecord{};
  indices_ = nullptr;
}

}  // namespace d3dRender
}  // namespace render
