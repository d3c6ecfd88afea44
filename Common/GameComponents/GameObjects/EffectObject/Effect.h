#pragma once
// A visual effect placed on the map: smoke, fire or dust a destroyed object leaves, or one a script or
// a tree throws up. It shows one particle system picked from its descriptor, follows its own
// transform, stops emitting when its TimeToLive runs out and dies once its particles are gone.
//
// When the particles are gone is fixed when the effect is made, from the template's emitter timings
// (as for detonations): the simulation never waits on drawing or on the particles' own random draws,
// so every peer removes the effect on the same tick.
#include <cstdint>
#include <string>

#include "Descs/objects/EffectDesc.h"
#include "GameComponents/GameObjects/GameObject/GameObject.h"
#include "GameComponents/GameObjects/GameObject/GameObjectLeaf.h"
#include "Particles/ParticleSystem.h"

namespace objects {

struct EffectState : GameObjectState {};

class Effect : public GameObjectLeaf<Effect, GameObject, EffectState, EffectDesc, 7> {
 public:
  static constexpr wchar_t TypeName[] = L"Effect";
  static constexpr std::int32_t LeafKind = KindTransient;
  static constexpr std::uint32_t LeafFlags = flags::Mobile;
  static constexpr std::uint32_t LeafOptions = 0;
  // Ticks of a particle system's life that never ends.
  static constexpr std::int32_t Endless = -1;

  // Fails with "ParticleSystem name not defined (%i)" when the picked name is empty.
  Effect(const std::wstring& descName, std::int32_t id, const Transformation& placement);
  // Before reading from an archive.
  Effect() = default;

  const partsys::ParticleSystemPtr& GetParticleSystem() const { return particleSystem_; }
  // Ticks left before emission stops (or, without particles, the effect dies); 0 for no limit.
  std::int32_t GetTimeToLive() const { return countdown_; }
  // Ticks the particles still last: until emission ends while it runs, then until the last particle
  // is gone; Endless while a looping emitter runs.
  std::int32_t GetParticleTicks() const { return particleTicks_; }

  // Plays the descriptor's idle sound, left to itself; no script start.
  void Start() override;
  void ApplyChanges() override;
  void Live(int tick) override;
  // The particle system draws itself.
  void Render() override {}
  void RenderShadow() override {}
  void RenderEditor() override;
  void ReinitializeFromDesc() override;
  void Die() override;
  void WriteStateCheck(StateWriter& out) const override;

  template <class Archive>
  void serialize(Archive& archive, unsigned version);

 private:
  partsys::ParticleSystemPtr particleSystem_;
  bool hasParticles_ = false;
  std::int32_t countdown_ = 0;
  std::int32_t particleTicks_ = 0;
};

}  // namespace objects
