/*
 * Supplies the default behaviour of effects, their implementations and their instances, plus the
 * free functions that share effects through the renderer. BasicEffect forwards its begin, pass and
 * end calls to the EffectImpl it holds, while an EffectInstance holds the effect it draws with and
 * supplies parameter values. Finding, loading and registering shared effects go through
 * RequireRenderer, so a renderer must exist before any of them is called.
 */
#include "Engine/render/Effect.h"

#include "Engine/render/RenderError.h"
#include "Engine/render/Renderer.h"
#include "Engine/render/Texture.h"
#include "Engine/render/TextureImpl.h"
#include "Foundation/math/Matrix.h"

namespace render {

namespace {

// Being noreturn lets the value-returning functions below consist of this call alone, without a
// return statement.
[[noreturn]] void Generic() { throw ApiDependentError(L"Calling function of Generic EffectImpl"); }

// Turns a missing renderer into an exception, so the callers below can use the reference without a
// check.
Renderer& RequireRenderer() {
  Renderer* renderer = GetRenderer();
  if (renderer == nullptr) throw common::failure(COMMON_HERE, L"No renderer for effects");
  return *renderer;
}

}  // namespace

EffectException::EffectException(const common::SourceLocation& location, const std::wstring& effect,
                                 const std::wstring& text)
    : common::failure(location, L"Error in effect %s\n %s") {
  // Bind fills the placeholders in order: the effect name must come first, then the text.
  Bind(effect);
  Bind(text);
}

// ---- EffectImpl

EffectImpl::EffectImpl() = default;
EffectImpl::~EffectImpl() = default;
// The base implementation reports no passes, so a loop over the passes does nothing. The begin and
// end functions are harmless defaults, unlike the lookups and setters below, which throw.
int EffectImpl::Begin() { return 0; }
void EffectImpl::BeginPass(int) {}
void EffectImpl::EndPass() {}
void EffectImpl::End() {}
// From here on, a derived implementation must override whatever its effects use; a function left
// out fails at its first call instead of silently losing a value.
int EffectImpl::GetTechnique(const std::string&) { Generic(); }
void EffectImpl::GetTechniqueNames(std::vector<std::string>&) { Generic(); }
void EffectImpl::GetParameterNames(std::vector<std::string>&) { Generic(); }
bool EffectImpl::HasParameter(const std::string&) { Generic(); }
EffectParameterInfo EffectImpl::GetParameterInfo(const std::string&) { Generic(); }
int EffectImpl::GetParameter(const std::string&) { Generic(); }
void EffectImpl::SetTechnique(int) { Generic(); }
void EffectImpl::SetValue(int, const void*, int) { Generic(); }
void EffectImpl::SetTexture(int, const TexturePtr&) { Generic(); }
void EffectImpl::SetMatrixPointerArrayN(int, const math::mat4x4* const*, int) { Generic(); }
void EffectImpl::SetMatrixPointerArray(int, const math::mat4x4* const*) { Generic(); }
void EffectImpl::SetMatrixArray(int, const math::mat4x4*) { Generic(); }
void EffectImpl::SetMatrix(int, const math::mat4x4&) { Generic(); }
void EffectImpl::SetVectorArrayN(int, const math::vec4*, int) { Generic(); }
void EffectImpl::SetVectorArray(int, const math::vec4*) { Generic(); }
void EffectImpl::SetVector(int, const math::vec4&) { Generic(); }
void EffectImpl::SetVector3Array(int, const float*) { Generic(); }
void EffectImpl::SetVector3(int, const math::vec3&) { Generic(); }
void EffectImpl::SetVector2Array(int, const float*) { Generic(); }
void EffectImpl::SetVector2(int, const math::vec2&) { Generic(); }
void EffectImpl::SetFloatArray(int, const float*) { Generic(); }
void EffectImpl::SetFloat(int, float) { Generic(); }
void EffectImpl::SetIntArray(int, const int*) { Generic(); }
void EffectImpl::SetInt(int, int) { Generic(); }
void EffectImpl::SetBoolArray(int, const unsigned char*) { Generic(); }
void EffectImpl::SetBool(int, bool) { Generic(); }

// ---- BasicEffect

BasicEffect::BasicEffect(EffectImplPtr impl) : impl_(std::move(impl)) {}

BasicEffect::~BasicEffect() {
  // Lookups by name give out plain pointers, so a registered effect has to leave the registry
  // before it is gone. An effect with no registry set skips this.
  if (registry_ != nullptr) registry_->UnregisterEffect(*this);
}

void BasicEffect::ReleaseInstances() {}
int BasicEffect::Begin() { return impl_->Begin(); }
// Calls the implementation directly, not the virtual Begin. An effect that sets parameters in its
// Begin, as ColoringEffect does with the camera matrix, must override this too if it needs them
// for instanced drawing.
int BasicEffect::BeginInstanced() { return impl_->Begin(); }
void BasicEffect::BeginPass(int pass) { impl_->BeginPass(pass); }
void BasicEffect::EndPass() { impl_->EndPass(); }
void BasicEffect::End() { impl_->End(); }
InstanceStreamImpl* BasicEffect::GetInstanceStream() { return nullptr; }
void* BasicEffect::GetReserved() { return nullptr; }
// With the draw queue's ascending order, an effect that keeps this default is drawn before one of
// priority 1000.
int BasicEffect::GetPriority() const { return 0; }
// Goes through the virtual call, so overriding GetPriority alone changes both priorities.
int BasicEffect::GetInstancedPriority() const { return GetPriority(); }
bool BasicEffect::IsSameEffect(const BasicEffect* other) const { return other == this; }
std::wstring BasicEffect::GetResourceName() const { return std::wstring(); }
void BasicEffect::SetTexture(int parameter, const TexturePtr& texture) { impl_->SetTexture(parameter, texture); }

// ---- EffectInstance

EffectInstance::EffectInstance(BasicEffectPtr effect) : effect_(std::move(effect)) {}
EffectInstance::~EffectInstance() = default;
bool EffectInstance::Merge(EffectInstance&) { return false; }
void EffectInstance::Reset() {}
// Compares the effect objects themselves, not their class or resource name.
bool EffectInstance::HasSameEffect(const EffectInstance& other) const { return effect_ == other.effect_; }
int EffectInstance::GetInstanceDataSize() const { return 0; }
int EffectInstance::WriteInstanceData(InstanceStreamImpl&) { return 0; }
void EffectInstance::GetName(std::wstring& out) const { out.clear(); }
BasicEffectPtr EffectInstance::GetEffect() const { return effect_; }

int EffectInstance::CommonPreparePass(int level) {
  // Everything is applied at level 0 and nothing deeper. Instances that share a level 0 group
  // through this are drawn with the representative's values, so IsCompatible must accept only
  // those whose Apply would set the same.
  if (level == 0) Apply();
  return 0;
}

// ---- TLHelper

TLHelper::TLHelper(EffectImpl& impl) : tlParameters_(impl.GetParameter("TLParameters")) {}

// Reads the renderer's current values at each call. The handle was looked up in the constructor's
// implementation, so the same one should be passed here.
void TLHelper::SetTLParams(EffectImpl& impl) { impl.SetVector(tlParameters_, RequireRenderer().GetTLParams()); }

// ---- sharing

BasicEffect* FindRegisteredEffect(const std::wstring& registryName) {
  return RequireRenderer().FindEffect(registryName);
}

EffectImplPtr LoadSharedEffectImpl(const std::wstring& effectFile) {
  EffectImplPtr impl;
  RequireRenderer().LoadEffectImpl(impl, effectFile);
  // The loader reports through the out parameter; an empty result becomes an exception, so callers
  // never receive a null implementation.
  if (!impl) throw common::failure(COMMON_HERE, L"Effect %s not loaded") % effectFile;
  return impl;
}

void RegisterSharedEffect(BasicEffect& effect) { RequireRenderer().RegisterEffect(effect); }

void ThrowEffectClassMismatch(const std::wstring& registryName) {
  throw common::failure(COMMON_HERE, L"Effect %s is registered by another class") % registryName;
}

}  // namespace render
