#pragma once
// The base of the projectiles: shells, tracers and torpedoes. They are mobile from their creation.
// A gun that fires one launches it: the shell's flight, and the detonation it leaves where it lands,
// belong to the projectile itself; so far the launch is only recorded for it.
#include <cstdint>
#include <string>

#include "GameComponents/GameObjects/GameObject/GameObject.h"

namespace objects {

class Unit;

class ShellObject : public GameObject {
 public:
  // Starts the flight from the present position: the unit that fired, its gun, the detonation
  // descriptor to leave on impact, the unit launch direction and the point aimed at. The carrier's
  // speed at the launch is read from the unit's current state.
  virtual void Launch(Unit& unit, std::int32_t gun, const std::wstring& detonationDesc, const math::vec3& direction,
                      const math::vec3& aim);

  bool IsLaunched() const { return launched_; }
  std::int32_t GetLauncherId() const { return launcherId_; }
  std::int32_t GetGun() const { return gun_; }
  const std::wstring& GetDetonationDesc() const { return detonationDesc_; }
  const math::vec3& GetDirection() const { return direction_; }
  const math::vec3& GetAimPoint() const { return aim_; }
  float GetCarrierSpeed() const { return carrierSpeed_; }

 protected:
  ShellObject(const std::wstring& descName, std::int32_t id, std::int32_t kind, std::uint32_t flagBits,
              std::uint32_t optionBits)
      : GameObject(descName, id, kind, flagBits | flags::Mobile, optionBits) {}
  ShellObject(std::int32_t kind, std::uint32_t flagBits, std::uint32_t optionBits)
      : GameObject(kind, flagBits | flags::Mobile, optionBits) {}

 private:
  bool launched_ = false;
  std::int32_t launcherId_ = 0;
  std::int32_t gun_ = -1;
  std::wstring detonationDesc_;
  math::vec3 direction_;
  math::vec3 aim_;
  float carrierSpeed_ = 0.0f;
};

}  // namespace objects
