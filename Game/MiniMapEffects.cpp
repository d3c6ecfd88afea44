/*
 * Gives both minimap effects one shared start-up and binds each instance class to its own shared
 * effect. Each effect passes itself twice to BeginFogged, once as the fog source and once as the
 * view helper.
 */
#include "Game/MiniMapEffects.h"

namespace {

int BeginFogged(render::EffectImpl& impl, const render::WarFogHelper& fog, render::TLHelper& view) {
  impl.SetTechnique(0);
  const int passes = impl.Begin();
  fog.Apply(impl);
  view.SetTLParams(impl);
  return passes;
}

}  // namespace

// The pointer has been moved into the base by then, so the fog helper takes Impl() and not the
// emptied parameter.
MiniMapEffect::MiniMapEffect(render::EffectImplPtr impl)
    : ScreenEffect(std::move(impl), RegistryName, Priority, true), WarFogHelper(Impl()) {}

int MiniMapEffect::Begin() { return BeginFogged(Impl(), *this, *this); }

StrategicMiniMapEffect::StrategicMiniMapEffect(render::EffectImplPtr impl)
    : ScreenEffect(std::move(impl), RegistryName, Priority, true), WarFogHelper(Impl()) {}

int StrategicMiniMapEffect::Begin() { return BeginFogged(Impl(), *this, *this); }

MiniMapEffectInstance::MiniMapEffectInstance() : TexturedEffectInstance(render::GetSharedEffect<MiniMapEffect>()) {}

StrategicMiniMapEffectInstance::StrategicMiniMapEffectInstance()
    : TexturedEffectInstance(render::GetSharedEffect<StrategicMiniMapEffect>()) {}
