#pragma once
// An effect instance standing for another, shared one inside instancing batches: the batches hold
// proxies and a proxy hands the work to the instance it stands for. Groups whose targets merge share
// the parameters set at level 0; below it nothing is set, each record carries its own values. The
// target is not owned: it outlives the batches that hold proxies of it.
#include <vector>

#include "Engine/render/Effect.h"
#include "Foundation/math/Matrix.h"

namespace managers {

class EffectInstanceProxy : public render::EffectInstance {
 public:
  // Under the target's own effect.
  explicit EffectInstanceProxy(render::EffectInstance& target);
  // Under another effect (the instancing batches' proxy effect).
  EffectInstanceProxy(render::EffectInstance& target, render::BasicEffectPtr effect);
  // The flags, the effect (one more holder), the target and the entries.
  EffectInstanceProxy(const EffectInstanceProxy& other);
  EffectInstanceProxy& operator=(const EffectInstanceProxy&) = delete;

  // The target's Apply.
  void Apply() override;
  // Only at level 0, with another proxy whose target the target merges with.
  bool IsCompatible(int level, const render::EffectInstance& other) override;
  int GetBatchMode(int level) override { return CommonBatchMode(level); }
  // Level 0 resets the target; the level is returned.
  int PreparePass(int level) override;
  // The target's Merge.
  bool Merge(render::EffectInstance& other) override;

  render::EffectInstance& GetTarget() const { return *target_; }

  std::vector<math::mat4x4> Entries;

 private:
  render::EffectInstance* target_;
};

}  // namespace managers
