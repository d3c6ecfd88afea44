#pragma once
// An explosion that deals splash damage. It starts its particles, crater and sound for the terrain
// under it at once, damages everything in its radius exactly once after a short delay, and dies a
// fixed number of ticks later: its lifetime is taken from the particle template's data when it is
// made, so the simulation never waits on drawing or on the particles' own random draws.
#include <cstdint>
#include <string>
#include <vector>

#include "Descs/objects/DetonationDesc.h"
#include "GameComponents/GameObjects/GameObject/GameObject.h"
#include "GameComponents/GameObjects/GameObject/GameObjectLeaf.h"
#include "Particles/ParticleSystem.h"

namespace objects {

struct DetonationState : GameObjectState {};

class Detonation : public GameObjectLeaf<Detonation, GameObject, DetonationState, DetonationDesc, 6> {
 public:
  static constexpr wchar_t TypeName[] = L"Detonation";
  static constexpr std::int32_t LeafKind = KindTransient;
  static constexpr std::uint32_t LeafFlags = flags::Mobile;
  static constexpr std::uint32_t LeafOptions = 0;
  // Ticks from creation to the splash damage.
  static constexpr std::int32_t DefaultDelay = 2;
  // Terrain codes with their own effects; any other code takes the object-hit effects.
  static constexpr int LastTerrainCode = DetonationDesc::TerrainCount - 1;

  Detonation(const std::wstring& descName, std::int32_t id, const Transformation& placement);
  // Before reading from an archive.
  Detonation() = default;

  // Starts the effects for the terrain code (0 to 12; any other code is a hit on an object) and keeps
  // the caliber of the weapon behind it (-1 for none) for the damage. Draws from the object's own
  // generator in a fixed order: particles, decal, decal angle (only with a decal); an empty list
  // still takes its draw. Called once, before Start.
  void Detonate(int terrainType, float caliber);
  int GetTerrainType() const { return terrainType_; }
  float GetCaliber() const { return caliber_; }  // For tests.
  // The ticks before the damage (a shot's travel time); less than 1 counts as 1.
  void SetDelay(std::int32_t ticks) { delay_ = ticks > 0 ? ticks : 1; }
  std::int32_t GetDelay() const { return delay_; }  // For tests.
  // The ticks the detonation lasts after its damage for its particles; -1 while they never end.
  std::int32_t GetBurnTicks() const { return burnTicks_; }  // For tests.
  const partsys::ParticleSystemPtr& GetParticleSystem() const { return particleSystem_; }

  // Plays the descriptor's sound at the explosion point; nothing else of an object's start.
  void Start() override;
  // Counts the delay down, deals the damage once, then burns out and dies.
  void Live(int tick) override;
  // The object's death, then the remains its descriptor names.
  void Die() override;
  // Damages every object within the radius once, in ascending id order, through CheckSplashDamage.
  void ApplyDamage();
  // The objects whose box meets the sphere, in ascending id order, each once; transient ones skipped.
  static std::vector<GameObjectPtr> QueryObjectsInSphere(const math::sphere& sphere);
  // A detonation's model is never drawn.
  void Render() override {}
  void RenderShadow() override {}
  // In the editor a detonation shows as the white debug sign, model or not.
  void RenderEditor() override;
  void ReinitializeFromDesc() override;

 private:
  void StartParticles(const std::wstring& name);

  int terrainType_ = -1;
  float caliber_ = -1.0f;
  std::int32_t delay_ = DefaultDelay;
  std::int32_t burnTicks_ = 0;
  partsys::ParticleSystemPtr particleSystem_;
};

// The explosion an impact leaves: the object of the descriptor made at the placement, a detonation
// set off on the terrain code with the caliber, started and handed to the map. One that cannot be
// made is logged ("Incorrect ExplosionDesc(%s): %s" with the error's message or text, or
// "Incorrect ExplosionDesc(%s)" for any other fault) and play goes on; null then.
GameObjectPtr SpawnExplosion(const std::wstring& name, const Transformation& placement, int terrainCode, float caliber);

}  // namespace objects
