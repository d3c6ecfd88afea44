#pragma once
// The base of the projectiles: shells, tracers and torpedoes. They are mobile from their creation.
// A gun that fires one launches it: the flight is a ballistic curve computed once at launch, so every
// tick's position is closed-form (no integration error, nothing to drift between peers), and each
// tick's step is traced against the terrain and the objects; what happens on impact is the leaf's.
#include <cstdint>
#include <string>
#include <vector>

#include "GameComponents/GameObjects/GameObject/GameObject.h"
#include "Particles/ParticleSystem.h"

namespace objects {

class Unit;

// The state of a projectile. The launch velocity the state would carry is the flight's own
// (ShellObject::GetVelocity): it never changes in flight and is not saved.
struct ShellObjectState : GameObjectState {};
// The state record of the projectile leaves (shells, torpedoes, tracers), which add nothing to it:
// class version 1 holds "ShellObjectState", version 0 files "GameObjectState" (ShellObjectArchive.h).
struct ShellLeafState : ShellObjectState {};

class ShellObject : public GameObject {
 public:
  // Starts the flight from the present position: the unit that fired, its gun, the detonation
  // descriptor to leave on impact, the unit launch direction and the point aimed at. The carrier's
  // speed at the launch is read from the unit's current state.
  virtual void Launch(Unit& unit, std::int32_t gun, const std::wstring& detonationDesc, const math::vec3& direction,
                      const math::vec3& aim);

  // One flight step. A projectile loaded mid-flight has lost its launch data (it is not stored): it
  // dies at once, without impact, instead of flying from zeroed data. One made but never launched
  // stays where it is.
  void Live(int tick) override;
  // Impact: terrainHit is true when no object was hit. The base only dies.
  virtual void Hit(bool terrainHit);
  // The object's death, then the remains its descriptor names: shells, torpedoes and tracers alike.
  void Die() override;

  // Set-up from the descriptor: the acceleration and one trail particle system per descriptor trace,
  // at its model locator. Raises common::failure for traces without a model ("%s should be model
  // object") and for a locator the model does not have ("Incorrect TraceLocator(%i) in %s"). A
  // template that cannot be found leaves its trail empty; the shell flies without it.
  void ReinitializeFromDesc() override;
  // Per frame: the base's, then the trails follow their locators.
  void DoUpdateAnimation(float factor) override;
  // Each trail at its locator through the render transform, shown while the shell is drawn and in view.
  void UpdateTraces();
  // In descriptor order; an entry is null where its template could not be found.
  const std::vector<partsys::ParticleSystemPtr>& GetTraceSystems() const { return traceSystems_; }  // For tests.

  bool IsLaunched() const { return launched_; }
  std::int32_t GetLauncherId() const { return launcherId_; }  // For tests.
  std::int32_t GetGun() const { return gun_; }  // For tests.
  const std::wstring& GetDetonationDesc() const { return detonationDesc_; }
  const math::vec3& GetDirection() const { return direction_; }  // For tests.
  const math::vec3& GetAimPoint() const { return aim_; }  // For tests.
  float GetCarrierSpeed() const { return carrierSpeed_; }
  std::int32_t GetLaunchTick() const { return launchTick_; }  // For tests.
  const math::vec3& GetStartPosition() const { return startPosition_; }  // For tests.
  // Half the acceleration during flight, in units per tick squared.
  const math::vec3& GetAcceleration() const { return acceleration_; }  // For tests.
  // The launch velocity, in units per tick; it stays the same for the whole flight.
  const math::vec3& GetVelocity() const { return velocity_; }
  // The position the curve gives t ticks after the launch.
  math::vec3 PositionAt(float t) const { return startPosition_ + (velocity_ + acceleration_ * t) * t; }

 protected:
  // Keeps the launched flight at one height: no climb, no fall.
  void LevelFlight(float height);

  ShellObject(const std::wstring& descName, std::int32_t id, std::int32_t kind, std::uint32_t flagBits,
              std::uint32_t optionBits)
      : GameObject(descName, id, kind, flagBits | flags::Mobile, optionBits) {}
  ShellObject(std::int32_t kind, std::uint32_t flagBits, std::uint32_t optionBits)
      : GameObject(kind, flagBits | flags::Mobile, optionBits), loaded_(true) {}

 private:
  bool launched_ = false;
  // Read from an archive: the launch data is not stored, so such a projectile cannot go on flying.
  bool loaded_ = false;
  std::int32_t launcherId_ = 0;
  std::int32_t gun_ = -1;
  std::wstring detonationDesc_;
  math::vec3 direction_;
  math::vec3 aim_;
  float carrierSpeed_ = 0.0f;
  std::int32_t launchTick_ = 0;
  math::vec3 startPosition_;
  math::vec3 acceleration_{0.0f, -0.5f, 0.0f};
  math::vec3 velocity_;
  std::vector<partsys::ParticleSystemPtr> traceSystems_;
};

}  // namespace objects
