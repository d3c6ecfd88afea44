/*
 * Begins the fogged map effects and binds the two instance types to the shared effect that each
 * draws with.
 */
#include "Game/Maps/MiniMapEffects.h"

// The fog helper is given Impl() and not the parameter, which has already been moved into
// ScreenEffect, the base built first.
FoggedScreenEffect::FoggedScreenEffect(render::EffectImplPtr impl, const wchar_t* name, int priority)
    : ScreenEffect(std::move(impl), name, priority, true), WarFogHelper(Impl()) {}

int FoggedScreenEffect::Begin() {
  Impl().SetTechnique(0);
  const int passes = Impl().Begin();
  Apply(Impl());
  SetTLParams(Impl());
  return passes;
}

MiniMapEffectInstance::MiniMapEffectInstance() : TexturedEffectInstance(render::GetSharedEffect<MiniMapEffect>()) {}

StrategicMiniMapEffectInstance::StrategicMiniMapEffectInstance()
    : TexturedEffectInstance(render::GetSharedEffect<StrategicMiniMapEffect>()) {}
