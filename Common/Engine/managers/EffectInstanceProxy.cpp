/*
 * Forwards applying, merging and the level 0 reset to a target instance held by bare pointer, so
 * that several proxies can stand for one target.
 */
#include "Engine/managers/EffectInstanceProxy.h"

#include <utility>

namespace managers {

EffectInstanceProxy::EffectInstanceProxy(render::EffectInstance& target)
    : EffectInstance(target.GetEffect()), target_(&target) {}

EffectInstanceProxy::EffectInstanceProxy(render::EffectInstance& target, render::BasicEffectPtr effect)
    : EffectInstance(std::move(effect)), target_(&target) {}

EffectInstanceProxy::EffectInstanceProxy(const EffectInstanceProxy& other)
    : EffectInstance(other.GetEffect()), Entries(other.Entries), target_(other.target_) {
  // The base is built from the effect alone, so the two flags are copied by hand.
  InstancingEnabled = other.InstancingEnabled;
  InstancingReady = other.InstancingReady;
}

void EffectInstanceProxy::Apply() { target_->Apply(); }

bool EffectInstanceProxy::IsCompatible(int level, const render::EffectInstance& other) {
  if (level != 0) return false;
  const auto* proxy = dynamic_cast<const EffectInstanceProxy*>(&other);
  // The cast gives null for an instance that is no proxy, which is then not compatible.
  return proxy != nullptr && target_->Merge(*proxy->target_);
}

int EffectInstanceProxy::PreparePass(int level) {
  if (level == 0) target_->Reset();
  return level;
}

bool EffectInstanceProxy::Merge(render::EffectInstance& other) { return target_->Merge(other); }

}  // namespace managers
