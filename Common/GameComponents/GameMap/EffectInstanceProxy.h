#pragma once
// An effect instance standing for another, shared one inside a view's instancing batches: the batches
// hold proxies, each with the world matrices of the draws it carries, and a proxy hands the work to
// the instance it stands for. The target is not owned: it outlives the batches that hold proxies of it.
#include <vector>

#include "Engine/render/Effect.h"
#include "Foundation/math/Matrix.h"

namespace managers {

class EffectInstanceProxy : public render::EffectInstance {
 public:
  explicit EffectInstanceProxy(render::EffectInstance& target);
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

  render::EffectInstance& GetTarget() const { return *target_; }

  std::vector<math::mat4x4> Entries;

 private:
  render::EffectInstance* target_;
};

}  // namespace managers
